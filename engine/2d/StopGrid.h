#pragma once

#include "engine/2d/ActionInstant.h"

namespace ax
{

class NodeGrid;

// Switches off the active grid of the grid node it runs on; the grid stays installed, and
// the node draws its children directly again. A target that is not a NodeGrid writes one
// line; a missing or inactive grid is left alone.
class StopGrid : public ActionInstant
{
public:
    static StopGrid* create();

    void startWithTarget(Node* target) override;
    StopGrid* clone() const override;
    StopGrid* reverse() const override;

protected:
    NodeGrid* _gridNodeTarget = nullptr;
};

} // namespace ax
