#pragma once

#include "engine/2d/ActionInterval.h"
#include "engine/base/Geometry.h"

namespace ax
{

class GridBase;
class NodeGrid;

// The base of the grid effects: at start it installs a grid of its own kind and size on the
// grid node it runs on (or continues on a grid marked for reuse), and every update writes
// displaced positions computed from the grid's original ones.
//
// - The target must be a NodeGrid; any other target writes one line at start, and the
//   action then changes nothing.
// - initWithDuration refuses a grid size that is not whole and positive or whose grid would
//   not fit 16-bit indices (one line); create then gives null.
// - When no grid can be built the action installs nothing (one line) and its updates write
//   nothing.
// - A node grid of the other kind (left by a reuse) is never reused nor written.
class GridAction : public ActionInterval
{
public:
    bool initWithDuration(float duration, const Size& gridSize);

    void startWithTarget(Node* target) override;
    ActionInterval* reverse() const override;

    // A new autoreleased grid for the grid node target's grid rectangle, or null. Only
    // meaningful while the action has a grid node target.
    virtual GridBase* getGrid() = 0;

    const Size& getGridSize() const { return _gridSize; }
    NodeGrid* getGridNodeTarget() const { return _gridNodeTarget; }

protected:
    // Whether the grid kind of the action accepts the size; logs one line when not.
    virtual bool acceptsGridSize(const Size& gridSize) const = 0;
    // Whether the grid is of the kind this action reads and writes.
    virtual bool isOwnKind(const GridBase* grid) const = 0;

    Size _gridSize;
    NodeGrid* _gridNodeTarget = nullptr;
};

} // namespace ax
