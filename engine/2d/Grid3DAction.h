#pragma once

#include "engine/2d/GridAction.h"
#include "engine/base/Vec3.h"

namespace ax
{

class Grid3D;

// The base of the vertex effects; its accessors forward to the Grid3D the grid node holds.
// Without a grid node, or with a grid of the other kind, reads give (0, 0, 0) and writes
// change nothing; positions beyond the held grid are skipped.
class Grid3DAction : public GridAction
{
public:
    GridBase* getGrid() override;

    Rect getGridRect() const;
    Vec3 getVertex(const Vec2& position) const;
    Vec3 getOriginalVertex(const Vec2& position) const;
    void setVertex(const Vec2& position, const Vec3& vertex);

protected:
    bool acceptsGridSize(const Size& gridSize) const override;
    bool isOwnKind(const GridBase* grid) const override;
    // The grid node's grid when it is a Grid3D, else null.
    Grid3D* currentGrid() const;
};

} // namespace ax
