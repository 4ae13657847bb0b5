/*
 * Adds a number of reuses to the grid of the node it starts on. The grid is touched in
 * startWithTarget alone; cloning and reversing both give a new action with the same count.
 */
#include "engine/2d/ReuseGrid.h"

#include "engine/2d/NodeGrid.h"
#include "engine/base/Log.h"
#include "engine/renderer/GridBase.h"

namespace ax
{

ReuseGrid* ReuseGrid::create(int times)
{
    auto* action = new ReuseGrid();
    action->initWithTimes(times);
    action->autorelease();
    return action;
}

bool ReuseGrid::initWithTimes(int times)
{
    _times = times;
    return true;
}

void ReuseGrid::startWithTarget(Node* target)
{
    ActionInstant::startWithTarget(target);
    _gridNodeTarget = dynamic_cast<NodeGrid*>(target);
    if (!_gridNodeTarget)
    {
        AXLOGW("{}ReuseGrid::startWithTarget: the target is not a NodeGrid; nothing to reuse\n");
        return;
    }
    GridBase* grid = _gridNodeTarget->getGrid();
    // Adds to the count already there: 1 left plus 2 gives 3.
    if (grid && grid->isActive())
        grid->setReuseGrid(grid->getReuseGrid() + _times);
}

ReuseGrid* ReuseGrid::clone() const
{
    return ReuseGrid::create(_times);
}

ReuseGrid* ReuseGrid::reverse() const
{
    return clone();
}

} // namespace ax
