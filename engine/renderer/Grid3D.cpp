/*
 * Draws a texture over a mesh whose corners can each be moved. calculateVertexPoints builds the
 * flat mesh with its texture coordinates and indices, the accessors read and move corners, and
 * blit copies the positions into the interleaved buffer and queues the draw. _originalVertices
 * holds the shape before those moves. beforeBlit and afterBlit share saved depth settings and have
 * to be called as a pair.
 */
#include "engine/renderer/Grid3D.h"

#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

#include <cmath>

namespace ax
{

namespace
{

// Picks the initWithSize overload that fits the arguments; a grid that fails to initialise is
// deleted and the caller gets null.
template <typename Grid, typename... Args>
Grid* grid3DCreate(Args&&... args)
{
    auto* grid = new Grid();
    if (grid->initWithSize(args...))
    {
        grid->autorelease();
        return grid;
    }
    delete grid;
    return nullptr;
}

} // namespace

Grid3D* Grid3D::create(const Size& gridSize)
{
    return grid3DCreate<Grid3D>(gridSize, Rect());
}

Grid3D* Grid3D::create(const Size& gridSize, const Rect& rect)
{
    return grid3DCreate<Grid3D>(gridSize, rect);
}

Grid3D* Grid3D::create(const Size& gridSize, Texture2D* texture, bool flipped)
{
    return grid3DCreate<Grid3D>(gridSize, texture, flipped, Rect());
}

Grid3D* Grid3D::create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect)
{
    return grid3DCreate<Grid3D>(gridSize, texture, flipped, rect);
}

bool Grid3D::acceptsSize(const Size& gridSize) const
{
    // The limit matters because calculateVertexPoints numbers corners in 16 bits: past 65536
    // corners the numbers would wrap and join the wrong ones.
    return isAcceptedSize(gridSize, kMaxVertices, false, "Grid3D::initWithSize");
}

int64_t Grid3D::vertexIndex(const Vec2& pos) const
{
    // The negated tests also turn away NaN before the casts. Both far edges are included, since a
    // width of 2 has corner columns 0, 1 and 2.
    if (!(pos.x >= 0.0f) || !(pos.y >= 0.0f) || pos.x > _gridSize.width || pos.y > _gridSize.height)
        return -1;
    const auto x = static_cast<int64_t>(pos.x);
    const auto y = static_cast<int64_t>(pos.y);
    // Corners are numbered along y first: with a height of 3 each column has 4, so (1, 2) is 1 x 4
    // + 2 = 6. Fractions are cut off, so (1.9, 2) gives 6 too.
    const int64_t index = x * (static_cast<int64_t>(_gridSize.height) + 1) + y;
    // The grid size can change after the arrays were built, so the corner's last float is checked
    // against the real length.
    if (index < 0 || static_cast<uint64_t>(index) * 3 + 2 >= _vertices.size())
        return -1;
    return index;
}

Vec3 Grid3D::getVertex(const Vec2& pos) const
{
    const int64_t i = vertexIndex(pos);
    // A position off the grid reads as a zero vector, which the caller cannot tell from a corner
    // at the origin.
    if (i < 0)
        return Vec3();
    return Vec3(_vertices[i * 3], _vertices[i * 3 + 1], _vertices[i * 3 + 2]);
}

Vec3 Grid3D::getOriginalVertex(const Vec2& pos) const
{
    const int64_t i = vertexIndex(pos);
    if (i < 0)
        return Vec3();
    return Vec3(_originalVertices[i * 3], _originalVertices[i * 3 + 1], _originalVertices[i * 3 + 2]);
}

void Grid3D::setVertex(const Vec2& pos, const Vec3& vertex)
{
    const int64_t i = vertexIndex(pos);
    if (i < 0)
        return;
    // Changes the array only; blit carries it to the vertex buffer.
    _vertices[i * 3] = vertex.x;
    _vertices[i * 3 + 1] = vertex.y;
    _vertices[i * 3 + 2] = vertex.z;
}

void Grid3D::beforeBlit()
{
    // The flag must not change before afterBlit, or the saved values would be stale or never be
    // put back.
    if (!_needDepthTestForBlit)
        return;
    Renderer* renderer = Director::getInstance()->getRenderer();
    _oldDepthTestValue = renderer->getDepthTest();
    _oldDepthWriteValue = renderer->getDepthWrite();
    renderer->setDepthTest(true);
    renderer->setDepthWrite(true);
}

void Grid3D::afterBlit()
{
    if (!_needDepthTestForBlit)
        return;
    Renderer* renderer = Director::getInstance()->getRenderer();
    renderer->setDepthTest(_oldDepthTestValue);
    renderer->setDepthWrite(_oldDepthWriteValue);
}

void Grid3D::blit()
{
    if (!isReady("blit"))
        return;
    const size_t count = _vertices.size() / 3;
    for (size_t i = 0; i < count; ++i)
    {
        // A corner takes 5 floats here, position then texture coordinates. Corner 2 goes from
        // floats 6 to 8 into 10 to 12, while 13 and 14 keep the coordinates from
        // calculateVertexPoints.
        _vertexBuffer[i * 5] = _vertices[i * 3];
        _vertexBuffer[i * 5 + 1] = _vertices[i * 3 + 1];
        _vertexBuffer[i * 5 + 2] = _vertices[i * 3 + 2];
    }
    _drawCommand.updateVertexBuffer(_vertexBuffer.data(), _vertexBuffer.size() * sizeof(float));
    _drawCommand.updateIndexBuffer(_indices.data(), _indices.size() * sizeof(uint16_t));
    _drawCommand.init(0.0f, _blendFunc);
    Director::getInstance()->getRenderer()->addCommand(&_drawCommand);
    applyUniforms();
}

void Grid3D::reuse()
{
    if (_reuseGrid > 0)
    {
        // Makes the present shape the new starting shape; each call uses up one count.
        _originalVertices = _vertices;
        --_reuseGrid;
    }
}

void Grid3D::calculateVertexPoints()
{
    // The grid size is a plain setter: a size the grid kind refuses builds nothing.
    if (!isReady("calculateVertexPoints") || !acceptsSize(_gridSize))
        return;
    const float width = static_cast<float>(_texture->getPixelsWide());
    const float height = static_cast<float>(_texture->getPixelsHigh());
    const float imageH = _texture->getContentSizeInPixels().height;
    const int columns = static_cast<int>(_gridSize.width);
    const int rows = static_cast<int>(_gridSize.height);
    // 2 by 3 cells have 3 x 4 = 12 corners and 2 x 3 x 6 = 36 indices.
    const size_t count = static_cast<size_t>(columns + 1) * static_cast<size_t>(rows + 1);

    _vertices.assign(count * 3, 0.0f);
    _originalVertices.assign(count * 3, 0.0f);
    _texCoordinates.assign(count * 2, 0.0f);
    _vertexBuffer.assign(count * 5, 0.0f);
    _indices.assign(static_cast<size_t>(columns) * rows * 6, 0);

    for (int x = 0; x < columns; ++x)
    {
        for (int y = 0; y < rows; ++y)
        {
            // Cells are stored row by row, unlike corners. In the 2 by 3 grid, cell (1, 2) starts
            // at (2 x 2 + 1) x 6 = 30.
            const size_t idx = (static_cast<size_t>(y) * columns + x) * 6;
            const float x1 = static_cast<float>(x) * _step.x + _gridRect.origin.x;
            const float x2 = x1 + _step.x;
            const float y1 = static_cast<float>(y) * _step.y + _gridRect.origin.y;
            const float y2 = y1 + _step.y;
            // The numbering must match vertexIndex, or the accessors would move other corners than
            // those drawn. For cell (1, 2) it gives a = 6, b = 10, c = 11 and d = 7.
            const auto a = static_cast<uint16_t>(x * (rows + 1) + y);
            const auto b = static_cast<uint16_t>((x + 1) * (rows + 1) + y);
            const auto c = static_cast<uint16_t>((x + 1) * (rows + 1) + (y + 1));
            const auto d = static_cast<uint16_t>(x * (rows + 1) + (y + 1));
            const uint16_t cell[6] = {a, b, d, b, c, d};
            for (int k = 0; k < 6; ++k)
                _indices[idx + k] = cell[k];

            const uint16_t corners[4] = {a, b, c, d};
            const float positions[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
            for (int k = 0; k < 4; ++k)
            {
                // Inner corners belong to several cells and are written by each of them; the last
                // write stays.
                const size_t v = corners[k];
                _vertices[v * 3] = positions[k][0];
                _vertices[v * 3 + 1] = positions[k][1];
                _vertices[v * 3 + 2] = 0.0f;
                _texCoordinates[v * 2] = positions[k][0] / width;
                // Flipping counts from the content height but divides by the full texture height:
                // with 100 and 128, y = 25 gives 75 / 128 instead of 25 / 128.
                _texCoordinates[v * 2 + 1] =
                    (_isTextureFlipped ? imageH - positions[k][1] : positions[k][1]) / height;
            }
        }
    }

    for (size_t i = 0; i < count; ++i)
    {
        _vertexBuffer[i * 5] = _vertices[i * 3];
        _vertexBuffer[i * 5 + 1] = _vertices[i * 3 + 1];
        _vertexBuffer[i * 5 + 2] = _vertices[i * 3 + 2];
        _vertexBuffer[i * 5 + 3] = _texCoordinates[i * 2];
        _vertexBuffer[i * 5 + 4] = _texCoordinates[i * 2 + 1];
    }
    // 20 bytes are the 5 floats of a corner. DYNAMIC suits the refill at each blit.
    _drawCommand.createVertexBuffer(20, count, CustomCommand::BufferUsage::DYNAMIC);
    _drawCommand.updateVertexBuffer(_vertexBuffer.data(), _vertexBuffer.size() * sizeof(float));
    _drawCommand.createIndexBuffer(CustomCommand::IndexFormat::U_SHORT, _indices.size(),
                                   CustomCommand::BufferUsage::DYNAMIC);
    _drawCommand.updateIndexBuffer(_indices.data(), _indices.size() * sizeof(uint16_t));
    // No corner has moved yet, so both shapes start out equal.
    _originalVertices = _vertices;
}

} // namespace ax
