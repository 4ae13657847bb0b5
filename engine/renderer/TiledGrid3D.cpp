/*
 * Builds a grid of separate quads over a texture and keeps it in step with its draw command.
 * calculateVertexPoints sizes the buffers and lays the tiles out flat; setTile then moves corners
 * in _vertices, and blit copies those positions into the interleaved buffer, uploads it and queues
 * the draw. _originalVertices holds the reference shape that getOriginalTile reads, until reuse
 * replaces it with the current one. Tiles are stored column by column, 12 floats each, so the
 * methods that touch a tile depend on that order.
 */
#include "engine/renderer/TiledGrid3D.h"

#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

#include <cstring>

namespace ax
{

namespace
{

// The grid is handed to the autorelease pool only after initWithSize succeeds, so a caller that
// wants to keep it must retain it. On failure it is deleted and null is returned.
template <typename... Args>
TiledGrid3D* tiledGridCreate(Args&&... args)
{
    auto* grid = new TiledGrid3D();
    if (grid->initWithSize(args...))
    {
        grid->autorelease();
        return grid;
    }
    delete grid;
    return nullptr;
}

} // namespace

TiledGrid3D* TiledGrid3D::create(const Size& gridSize)
{
    return tiledGridCreate(gridSize, Rect());
}

TiledGrid3D* TiledGrid3D::create(const Size& gridSize, const Rect& rect)
{
    return tiledGridCreate(gridSize, rect);
}

TiledGrid3D* TiledGrid3D::create(const Size& gridSize, Texture2D* texture, bool flipped)
{
    return tiledGridCreate(gridSize, texture, flipped, Rect());
}

TiledGrid3D* TiledGrid3D::create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect)
{
    return tiledGridCreate(gridSize, texture, flipped, rect);
}

bool TiledGrid3D::acceptsSize(const Size& gridSize) const
{
    return isAcceptedSize(gridSize, kMaxTiles, true, "TiledGrid3D::initWithSize");
}

int64_t TiledGrid3D::tileIndex(const Vec2& pos) const
{
    // The negated comparisons also reject NaN, which would pass a plain "less than zero" test and
    // make the casts below undefined.
    if (!(pos.x >= 0.0f) || !(pos.y >= 0.0f) || pos.x >= _gridSize.width || pos.y >= _gridSize.height)
        return -1;
    const auto x = static_cast<int64_t>(pos.x);
    const auto y = static_cast<int64_t>(pos.y);
    // Column-major, matching the loops in calculateVertexPoints: in a grid of height 3, position
    // (2, 1) is tile 2 * 3 + 1 = 7, at floats 84 to 95.
    const int64_t index = x * static_cast<int64_t>(_gridSize.height) + y;
    // The grid size can change without the buffers being rebuilt, so the tile must also lie within
    // what was actually allocated.
    if (index < 0 || static_cast<uint64_t>(index + 1) * 12 > _vertices.size())
        return -1;
    return index;
}

Quad3 TiledGrid3D::readTile(const std::vector<float>& from, int64_t index) const
{
    Quad3 quad;
    // An index of -1 from tileIndex yields a default quad, so reading outside the grid is
    // harmless.
    if (index < 0)
        return quad;
    const float* p = &from[static_cast<size_t>(index) * 12];
    quad.bl = Vec3(p[0], p[1], p[2]);
    quad.br = Vec3(p[3], p[4], p[5]);
    quad.tl = Vec3(p[6], p[7], p[8]);
    quad.tr = Vec3(p[9], p[10], p[11]);
    return quad;
}

Quad3 TiledGrid3D::getTile(const Vec2& pos) const
{
    return readTile(_vertices, tileIndex(pos));
}

Quad3 TiledGrid3D::getOriginalTile(const Vec2& pos) const
{
    return readTile(_originalVertices, tileIndex(pos));
}

// Changes only the CPU copy, in the corner order readTile expects; the new shape is uploaded by
// the next blit. A position outside the grid is ignored.
void TiledGrid3D::setTile(const Vec2& pos, const Quad3& coords)
{
    const int64_t i = tileIndex(pos);
    if (i < 0)
        return;
    float* p = &_vertices[static_cast<size_t>(i) * 12];
    for (const Vec3* corner : {&coords.bl, &coords.br, &coords.tl, &coords.tr})
    {
        *p++ = corner->x;
        *p++ = corner->y;
        *p++ = corner->z;
    }
}

void TiledGrid3D::blit()
{
    if (!isReady("blit"))
        return;
    // Only x, y and z are refreshed. The two texture coordinates that end each five-float vertex
    // stay as calculateVertexPoints wrote them, so a moved tile keeps its part of the image.
    const size_t count = _vertices.size() / 3;
    for (size_t i = 0; i < count; ++i)
    {
        _vertexBuffer[i * 5] = _vertices[i * 3];
        _vertexBuffer[i * 5 + 1] = _vertices[i * 3 + 1];
        _vertexBuffer[i * 5 + 2] = _vertices[i * 3 + 2];
    }
    _drawCommand.updateVertexBuffer(_vertexBuffer.data(), _vertexBuffer.size() * sizeof(float));
    _drawCommand.updateIndexBuffer(_indices.data(), _indices.size() * sizeof(uint16_t));
    Director::getInstance()->getRenderer()->addCommand(&_drawCommand);
    applyUniforms();
}

void TiledGrid3D::reuse()
{
    // Each call uses up one pending reuse and makes the current, possibly deformed shape the new
    // reference.
    if (_reuseGrid > 0)
    {
        _originalVertices = _vertices;
        --_reuseGrid;
    }
}

void TiledGrid3D::calculateVertexPoints()
{
    // The grid size is a plain setter: a size the grid kind refuses builds nothing.
    if (!isReady("calculateVertexPoints") || !acceptsSize(_gridSize))
        return;
    const float width = static_cast<float>(_texture->getPixelsWide());
    const float height = static_cast<float>(_texture->getPixelsHigh());
    // The content can be shorter than the texture, so flipping mirrors within the content height
    // while the division uses the full height. With content 300 in a texture of 512, y = 0 maps to
    // 300 / 512, not to 1.
    const float imageH = _texture->getContentSizeInPixels().height;
    const int columns = static_cast<int>(_gridSize.width);
    const int rows = static_cast<int>(_gridSize.height);
    const size_t tiles = static_cast<size_t>(columns) * static_cast<size_t>(rows);

    // Per tile: four corners of three floats, four texture coordinate pairs, six indices and four
    // vertices of five floats. Corners are not shared between tiles, which lets neighbours move
    // apart.
    _vertices.assign(tiles * 12, 0.0f);
    _originalVertices.assign(tiles * 12, 0.0f);
    _texCoordinates.assign(tiles * 8, 0.0f);
    _indices.assign(tiles * 6, 0);
    _vertexBuffer.assign(tiles * 20, 0.0f);

    size_t tile = 0;
    for (int x = 0; x < columns; ++x)
    {
        for (int y = 0; y < rows; ++y, ++tile)
        {
            const float x1 = static_cast<float>(x) * _step.x + _gridRect.origin.x;
            const float x2 = x1 + _step.x;
            const float y1 = static_cast<float>(y) * _step.y + _gridRect.origin.y;
            const float y2 = y1 + _step.y;
            const float corners[4][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}};
            for (int k = 0; k < 4; ++k)
            {
                const size_t v = tile * 4 + k;
                _vertices[v * 3] = corners[k][0];
                _vertices[v * 3 + 1] = corners[k][1];
                _vertices[v * 3 + 2] = 0.0f;
                _texCoordinates[v * 2] = corners[k][0] / width;
                _texCoordinates[v * 2 + 1] =
                    (_isTextureFlipped ? imageH - corners[k][1] : corners[k][1]) / height;
            }
            // Indices have 16 bits, so the last corner, tile * 4 + 3, fits only up to 16384 tiles.
            // The size check at the top must keep the count within that, which matters when
            // kMaxTiles is changed.
            const auto base = static_cast<uint16_t>(tile * 4);
            // Two triangles that share the diagonal from bottom right to top left.
            const uint16_t quad[6] = {base,
                                      static_cast<uint16_t>(base + 1),
                                      static_cast<uint16_t>(base + 2),
                                      static_cast<uint16_t>(base + 1),
                                      static_cast<uint16_t>(base + 2),
                                      static_cast<uint16_t>(base + 3)};
            std::memcpy(&_indices[tile * 6], quad, sizeof(quad));
        }
    }

    const size_t count = tiles * 4;
    for (size_t i = 0; i < count; ++i)
    {
        _vertexBuffer[i * 5] = _vertices[i * 3];
        _vertexBuffer[i * 5 + 1] = _vertices[i * 3 + 1];
        _vertexBuffer[i * 5 + 2] = _vertices[i * 3 + 2];
        _vertexBuffer[i * 5 + 3] = _texCoordinates[i * 2];
        _vertexBuffer[i * 5 + 4] = _texCoordinates[i * 2 + 1];
    }
    // A vertex takes 20 bytes: three position floats and two texture coordinates. The buffers are
    // dynamic because blit uploads into them again.
    _drawCommand.createVertexBuffer(20, count, CustomCommand::BufferUsage::DYNAMIC);
    _drawCommand.updateVertexBuffer(_vertexBuffer.data(), _vertexBuffer.size() * sizeof(float));
    _drawCommand.createIndexBuffer(CustomCommand::IndexFormat::U_SHORT, _indices.size(),
                                   CustomCommand::BufferUsage::DYNAMIC);
    _drawCommand.updateIndexBuffer(_indices.data(), _indices.size() * sizeof(uint16_t));
    // Copied last, so that the reference shape starts out as the finished flat grid.
    _originalVertices = _vertices;
}

} // namespace ax
