#pragma once

#include "engine/2d/GridAction.h"
#include "engine/renderer/TiledGrid3D.h"

namespace ax
{

// The base of the tile effects; its accessors forward to the TiledGrid3D the grid node holds.
// Without a grid node, or with a grid of the other kind, reads give a zero quad and writes
// change nothing; positions beyond the held grid are skipped.
class TiledGrid3DAction : public GridAction
{
public:
    GridBase* getGrid() override;

    Quad3 getTile(const Vec2& position) const;
    Quad3 getOriginalTile(const Vec2& position) const;
    void setTile(const Vec2& position, const Quad3& coords);

protected:
    bool acceptsGridSize(const Size& gridSize) const override;
    bool isOwnKind(const GridBase* grid) const override;
    // The grid node's grid when it is a TiledGrid3D, else null.
    TiledGrid3D* currentGrid() const;
};

} // namespace ax
