#include "engine/2d/GridAction.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/NodeGrid.h"
#include "engine/base/Log.h"
#include "engine/renderer/GridBase.h"

namespace ax
{

bool GridAction::initWithDuration(float duration, const Size& gridSize)
{
    if (!acceptsGridSize(gridSize))
        return false;
    ActionInterval::initWithDuration(duration);
    _gridSize = gridSize;
    return true;
}

void GridAction::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _gridNodeTarget = dynamic_cast<NodeGrid*>(target);
    if (!_gridNodeTarget)
    {
        AXLOGW("{}GridAction::startWithTarget: the target is not a NodeGrid; the effect does nothing\n");
        return;
    }

    GridBase* grid = _gridNodeTarget->getGrid();
    if (grid && grid->getReuseGrid() > 0)
    {
        // A grid of the other kind is never reused: its vertices are not the ones this action
        // reads and writes.
        if (grid->isActive() && grid->getGridSize().width == _gridSize.width &&
            grid->getGridSize().height == _gridSize.height && isOwnKind(grid))
            grid->reuse();
        return;
    }
    if (grid && grid->isActive())
        grid->setActive(false);

    GridBase* fresh = getGrid();
    if (!fresh)
    {
        AXLOGW("{}GridAction::startWithTarget: no {} x {} grid could be built; the effect does nothing\n",
               _gridSize.width, _gridSize.height);
        return;
    }
    _gridNodeTarget->setGrid(fresh);
    fresh->setActive(true);
}

ActionInterval* GridAction::reverse() const
{
    // ReverseTime holds a clone of what it is given.
    return ReverseTime::create(const_cast<GridAction*>(this));
}

} // namespace ax
