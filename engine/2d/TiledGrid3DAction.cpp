#include "engine/2d/TiledGrid3DAction.h"

#include "engine/2d/NodeGrid.h"
#include "engine/base/Log.h"

namespace ax
{

GridBase* TiledGrid3DAction::getGrid()
{
    if (!_gridNodeTarget)
    {
        AXLOGW("{}TiledGrid3DAction::getGrid: no grid node to build a grid for\n");
        return nullptr;
    }
    return TiledGrid3D::create(_gridSize, _gridNodeTarget->getGridRect());
}

bool TiledGrid3DAction::acceptsGridSize(const Size& gridSize) const
{
    return GridBase::isAcceptedSize(gridSize, TiledGrid3D::kMaxTiles, true,
                                    "TiledGrid3DAction::initWithDuration");
}

bool TiledGrid3DAction::isOwnKind(const GridBase* grid) const
{
    return dynamic_cast<const TiledGrid3D*>(grid) != nullptr;
}

TiledGrid3D* TiledGrid3DAction::currentGrid() const
{
    return _gridNodeTarget ? dynamic_cast<TiledGrid3D*>(_gridNodeTarget->getGrid()) : nullptr;
}

Quad3 TiledGrid3DAction::getTile(const Vec2& position) const
{
    TiledGrid3D* grid = currentGrid();
    return grid ? grid->getTile(position) : Quad3();
}

Quad3 TiledGrid3DAction::getOriginalTile(const Vec2& position) const
{
    TiledGrid3D* grid = currentGrid();
    return grid ? grid->getOriginalTile(position) : Quad3();
}

void TiledGrid3DAction::setTile(const Vec2& position, const Quad3& coords)
{
    if (TiledGrid3D* grid = currentGrid())
        grid->setTile(position, coords);
}

} // namespace ax
