/*
 * Does all its work in startWithTarget, where the target is cast to a grid node and its grid's
 * active flag is cleared.
 */
#include "engine/2d/StopGrid.h"

#include "engine/2d/NodeGrid.h"
#include "engine/base/Log.h"
#include "engine/renderer/GridBase.h"

namespace ax
{

StopGrid* StopGrid::create()
{
    auto* action = new StopGrid();
    action->autorelease();
    return action;
}

void StopGrid::startWithTarget(Node* target)
{
    ActionInstant::startWithTarget(target);
    _gridNodeTarget = dynamic_cast<NodeGrid*>(target);
    if (!_gridNodeTarget)
    {
        AXLOGW("{}StopGrid::startWithTarget: the target is not a NodeGrid; nothing to stop\n");
        return;
    }
    GridBase* grid = _gridNodeTarget->getGrid();
    if (grid && grid->isActive())
        grid->setActive(false);
}

StopGrid* StopGrid::clone() const
{
    return StopGrid::create();
}

StopGrid* StopGrid::reverse() const
{
    // Stopping a grid has no opposite action here, so the reverse is simply another stop.
    return clone();
}

} // namespace ax
