#pragma once

#include "engine/base/Vec3.h"
#include "engine/renderer/GridBase.h"

#include <cstdint>
#include <vector>

namespace ax
{

// The four corners of one tile: bottom-left, bottom-right, top-left, top-right.
struct Quad3
{
    Vec3 bl;
    Vec3 br;
    Vec3 tl;
    Vec3 tr;
};

// A mesh of separate quads, one per cell, that can move apart; tile (x, y) lives at index
// x * rows + y. Positions are truncated to whole numbers, and a position outside the grid
// reads a zero quad and writes nothing.
class TiledGrid3D : public GridBase
{
public:
    static TiledGrid3D* create(const Size& gridSize);
    static TiledGrid3D* create(const Size& gridSize, const Rect& rect);
    static TiledGrid3D* create(const Size& gridSize, Texture2D* texture, bool flipped);
    static TiledGrid3D* create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect);

    TiledGrid3D() = default;
    ~TiledGrid3D() override = default;

    Quad3 getTile(const Vec2& pos) const;
    Quad3 getOriginalTile(const Vec2& pos) const;
    void setTile(const Vec2& pos, const Quad3& coords);

    // Uploads the tiles and queues the command as it was constructed: the command is not
    // initialised here, so it keeps its construction-time global z and blending.
    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

    const std::vector<float>& getVertices() const { return _vertices; }
    const std::vector<float>& getOriginalVertices() const { return _originalVertices; }
    const std::vector<float>& getTexCoordinates() const { return _texCoordinates; }
    const std::vector<uint16_t>& getIndices() const { return _indices; }
    const std::vector<float>& getVertexBuffer() const { return _vertexBuffer; }

    static constexpr uint64_t kMaxTiles = 16384;

protected:
    bool acceptsSize(const Size& gridSize) const override;
    // The tile index of a position, or -1 outside the grid.
    int64_t tileIndex(const Vec2& pos) const;
    Quad3 readTile(const std::vector<float>& from, int64_t index) const;

    std::vector<float> _texCoordinates;
    std::vector<float> _vertices;
    std::vector<float> _originalVertices;
    std::vector<uint16_t> _indices;
    std::vector<float> _vertexBuffer;
};

} // namespace ax
