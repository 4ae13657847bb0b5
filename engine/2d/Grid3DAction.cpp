/*
 * Ties the grid actions to the Grid3D kind: it builds one when an action starts, and afterwards
 * reads and writes whatever grid the node holds.
 */
#include "engine/2d/Grid3DAction.h"

#include "engine/2d/NodeGrid.h"
#include "engine/base/Log.h"
#include "engine/renderer/Grid3D.h"

namespace ax
{

// Makes a new grid on each call and does not install it; startWithTarget does that. For the grid
// in use, call currentGrid.
GridBase* Grid3DAction::getGrid()
{
    if (!_gridNodeTarget)
    {
        AXLOGW("{}Grid3DAction::getGrid: no grid node to build a grid for\n");
        return nullptr;
    }
    return Grid3D::create(_gridSize, _gridNodeTarget->getGridRect());
}

bool Grid3DAction::acceptsGridSize(const Size& gridSize) const
{
    return GridBase::isAcceptedSize(gridSize, Grid3D::kMaxVertices, false, "Grid3DAction::initWithDuration");
}

bool Grid3DAction::isOwnKind(const GridBase* grid) const
{
    return dynamic_cast<const Grid3D*>(grid) != nullptr;
}

Grid3D* Grid3DAction::currentGrid() const
{
    // Looked up on every call and never cached, since the node's grid can be replaced while the
    // action exists.
    return _gridNodeTarget ? dynamic_cast<Grid3D*>(_gridNodeTarget->getGrid()) : nullptr;
}

Rect Grid3DAction::getGridRect() const
{
    // Asks through GridBase, so unlike the vertex accessors it answers for either kind of grid.
    GridBase* grid = _gridNodeTarget ? _gridNodeTarget->getGrid() : nullptr;
    return grid ? grid->getGridRect() : Rect();
}

Vec3 Grid3DAction::getVertex(const Vec2& position) const
{
    Grid3D* grid = currentGrid();
    return grid ? grid->getVertex(position) : Vec3();
}

Vec3 Grid3DAction::getOriginalVertex(const Vec2& position) const
{
    Grid3D* grid = currentGrid();
    return grid ? grid->getOriginalVertex(position) : Vec3();
}

void Grid3DAction::setVertex(const Vec2& position, const Vec3& vertex)
{
    if (Grid3D* grid = currentGrid())
        grid->setVertex(position, vertex);
}

} // namespace ax
