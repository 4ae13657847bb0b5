#pragma once

#include "engine/base/Vec3.h"
#include "engine/renderer/GridBase.h"

#include <cstdint>
#include <vector>

namespace ax
{

// One continuous mesh of (columns + 1) x (rows + 1) shared vertices; vertex (x, y) lives at
// index x * (rows + 1) + y. Positions are truncated to whole numbers, and a position outside
// the grid reads (0, 0, 0) and writes nothing.
class Grid3D : public GridBase
{
public:
    static Grid3D* create(const Size& gridSize);
    static Grid3D* create(const Size& gridSize, const Rect& rect);
    static Grid3D* create(const Size& gridSize, Texture2D* texture, bool flipped);
    static Grid3D* create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect);

    Grid3D() = default;
    ~Grid3D() override = default;

    Vec3 getVertex(const Vec2& pos) const;
    Vec3 getOriginalVertex(const Vec2& pos) const;
    void setVertex(const Vec2& pos, const Vec3& vertex);

    void setNeedDepthTestForBlit(bool value) { _needDepthTestForBlit = value; }
    bool getNeedDepthTestForBlit() const { return _needDepthTestForBlit; }

    void beforeBlit() override;
    void afterBlit() override;
    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

    const std::vector<float>& getVertices() const { return _vertices; }
    const std::vector<float>& getOriginalVertices() const { return _originalVertices; }
    const std::vector<float>& getTexCoordinates() const { return _texCoordinates; }
    const std::vector<uint16_t>& getIndices() const { return _indices; }
    const std::vector<float>& getVertexBuffer() const { return _vertexBuffer; }

    static constexpr uint64_t kMaxVertices = 65536;

protected:
    bool acceptsSize(const Size& gridSize) const override;
    // The vertex index of a position, or -1 outside the grid.
    int64_t vertexIndex(const Vec2& pos) const;

    std::vector<float> _vertexBuffer;
    std::vector<float> _texCoordinates;
    std::vector<float> _vertices;
    std::vector<float> _originalVertices;
    std::vector<uint16_t> _indices;
    bool _needDepthTestForBlit = false;
    bool _oldDepthTestValue = false;
    bool _oldDepthWriteValue = false;
};

} // namespace ax
