#pragma once

#include "engine/2d/ActionInstant.h"

namespace ax
{

class NodeGrid;

// Marks the active grid of the grid node it runs on for reuse by the next times grid
// actions of the same size and kind: they continue from the distortion the grid holds. A
// target that is not a NodeGrid writes one line; a missing or inactive grid is left alone.
class ReuseGrid : public ActionInstant
{
public:
    static ReuseGrid* create(int times);

    bool initWithTimes(int times);
    void startWithTarget(Node* target) override;
    ReuseGrid* clone() const override;
    ReuseGrid* reverse() const override;

    int getTimes() const { return _times; }

protected:
    NodeGrid* _gridNodeTarget = nullptr;
    int _times = 0;
};

} // namespace ax
