/*
 * Draws a TMX tile layer from one vertex buffer with a quad per filled cell and an index buffer
 * listing the cells in view. Initialisation takes or copies the tile array and sets the
 * cell-to-node matrix; setupTiles then reads the texture size, properties and animated cells. In
 * draw, buildAllQuads remakes vertices when _quadsDirty is set, rebuildVisibleCells fills the
 * indices, and refreshDrawCommands points one command per vertex Z at its range. A cell handed out
 * as a sprite moves from _tiles to _spriteContainer, so lookups consult both.
 */
#include "engine/2d/FastTMXLayer.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/TMXMapInfo.h"
#include "engine/2d/TMXTileAnimManager.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ax
{

namespace
{

// A tile entry packs its orientation flags in the top three bits and the gid in the low 29. The
// entry 0x80000005 is gid 5 with the topmost flag set.
constexpr uint32_t kFastTMXFlagsMask = 0xE0000000u;
constexpr uint32_t kFastTMXGidMask = 0x1FFFFFFFu;

float fastTMXScale()
{
    return Director::getInstance()->getContentScaleFactor();
}

// A float count or coordinate of cells as a whole number in [0, limit]: sizes a script set (or
// the geometry of tiles of no size) may be huge or NaN, which gives 0 here.
int64_t fastTMXWholeCells(float value, int64_t limit)
{
    if (!(value > 0.0f))
        return 0;
    // The cap comes before the cast, because converting a float that does not fit the integer type
    // is undefined. Infinity ends up here and gives the limit.
    if (double(value) >= double(limit))
        return limit;
    return static_cast<int64_t>(value);
}

// A float as an int for vertex Z, inside a range no sum of two of them leaves; NaN gives 0.
int fastTMXVertexZ(float value)
{
    constexpr float kLimit = 1 << 30;
    if (!(value == value))
        return 0;
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

} // namespace

FastTMXLayer* FastTMXLayer::create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    auto* layer = new FastTMXLayer();
    if (layer->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo))
    {
        layer->autorelease();
        return layer;
    }
    layer->release();
    return nullptr;
}

FastTMXLayer::FastTMXLayer() = default;

FastTMXLayer::~FastTMXLayer()
{
    if (_tileAnimManager)
    {
        // No callback of a task may outlive the layer it draws into.
        _tileAnimManager->stopAll();
        _tileAnimManager->release();
    }
    if (_tileSet)
        _tileSet->release();
    if (_texture)
        _texture->release();
    releaseTiles();
    for (auto& [z, command] : _renderCommands)
    {
        // The layer holds the reference to the program state, so it is released here and the
        // pointer cleared before the command is destroyed.
        if (auto* state = command->getPipelineDescriptor().programState)
            state->release();
        command->getPipelineDescriptor().programState = nullptr;
        delete command;
    }
    _renderCommands.clear();
    if (_vertexBuffer)
        _vertexBuffer->release();
    if (_indexBuffer)
        _indexBuffer->release();
}

// Ends the layer's hold on its tile array, whether taken from a description or copied, and resets
// the count with it. It may be called repeatedly, as initWithTilesetInfo does for a layer that is
// set up again.
void FastTMXLayer::releaseTiles()
{
    if (_tilesSource)
    {
        // The description still pointing at the array takes it back rather than keep a
        // pointer into freed memory; later layers made from it take or copy it again.
        if (_tilesSource->_tiles == _tiles && !_tilesSource->_ownTiles)
        {
            _tilesSource->_ownTiles = true;
            _tiles = nullptr;
        }
        _tilesSource->release();
        _tilesSource = nullptr;
    }
    // Does nothing when the array has just been handed back, since _tiles is null then. Otherwise
    // the memory must have come from malloc or a relative, as the copy made in initWithTilesetInfo
    // does.
    free(_tiles);
    _tiles = nullptr;
    _tileCount = 0;
}

void FastTMXLayer::setTileSet(TMXTilesetInfo* info)
{
    if (info == _tileSet)
        return;
    // The new set is retained before the old one is released, so it survives even if the old set
    // was what kept it alive.
    if (info)
        info->retain();
    if (_tileSet)
        _tileSet->release();
    _tileSet = info;
}

bool FastTMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo,
                                       TMXMapInfo* mapInfo)
{
    // Scripts reach this with whatever they hold: a layer needs its description and its map's.
    if (!layerInfo || !mapInfo)
    {
        AXLOGW("{}FastTMXLayer::initWithTilesetInfo: no {} description\n", layerInfo ? "map" : "layer");
        return false;
    }
    // A layer initialised again lets go of the texture of its earlier tileset.
    Texture2D* texture = nullptr;
    if (tilesetInfo && !tilesetInfo->_sourceImage.empty())
    {
        if (TextureCache* cache = Director::getInstance()->getTextureCache())
            texture = cache->addImage(tilesetInfo->_sourceImage);
    }
    // Retain comes before release because the cache may return the same texture again; the other
    // order could destroy it in between.
    if (texture)
        texture->retain();
    if (_texture)
        _texture->release();
    _texture = texture;

    _layerName = layerInfo->_name;
    _layerSize = layerInfo->_layerSize;
    // Must run before the description's tiles are examined. When a layer is initialised again from
    // the same description, this hands the array back first, so that the ownership test below
    // finds it available and takes it again. It also zeroes _tileCount, which is set anew just
    // after.
    releaseTiles();
    // The parser gives int(width x height) entries; the layer size may change later (a plain
    // setter), the array does not.
    {
        const Vec2& size = layerInfo->_layerSize;
        const double cells = double(size.x) * double(size.y);
        // The product is checked in double for finiteness, sign and the map's cell limit before it
        // becomes an integer. A description that fails the checks counts 0 cells, and cellIndex
        // then refuses any coordinate.
        _tileCount = layerInfo->_tiles && std::isfinite(cells) && size.x >= 0 && size.y >= 0 &&
                             cells <= double(TMXMapInfo::kMaxCells)
                         ? static_cast<size_t>(static_cast<int64_t>(size.x * size.y))
                         : 0;
    }
    // One owner per array: the first layer made from a description takes its array, every
    // later one (scripts can make several from one description) works on a copy.
    if (layerInfo->_tiles && layerInfo->_ownTiles)
    {
        // Taking the array transfers the duty to free it, while the retained description lets
        // releaseTiles give it back later. Edits made by this layer are thus visible through the
        // description's pointer.
        _tiles = layerInfo->_tiles;
        layerInfo->_ownTiles = false;
        _tilesSource = layerInfo;
        _tilesSource->retain();
    }
    else if (layerInfo->_tiles && _tileCount > 0)
    {
        _tiles = static_cast<uint32_t*>(malloc(_tileCount * sizeof(uint32_t)));
        if (!_tiles)
        {
            AXLOGW("{}FastTMXLayer::initWithTilesetInfo: no memory for the {} cells of layer \"{}\"\n",
                   _tileCount, _layerName);
            _tileCount = 0;
            return false;
        }
        memcpy(_tiles, layerInfo->_tiles, _tileCount * sizeof(uint32_t));
    }
    else
    {
        _tileCount = 0;
    }
    _quadsDirty = true;
    setOpacity(layerInfo->_opacity);
    setProperties(layerInfo->getProperties());
    setTileSet(tilesetInfo);

    _mapTileSize = mapInfo->getTileSize();
    _layerOrientation = mapInfo->getOrientation();
    _staggerAxis = mapInfo->getStaggerAxis();
    _staggerIndex = mapInfo->getStaggerIndex();

    float s = fastTMXScale();
    const Vec2& offset = layerInfo->_offset;
    // Offsets are given in cells and y grows downwards there but upwards in node space, hence the
    // minus signs. With 32 x 32 tiles and offset (2, 3), an orthogonal layer moves to (64, -96)
    // and an isometric one to (-16, -80), before division by the content scale.
    Vec2 position;
    if (_layerOrientation == TMXMapInfo::TMXOrientationOrtho)
        position = Vec2(_mapTileSize.x * offset.x, -_mapTileSize.y * offset.y);
    else if (_layerOrientation == TMXMapInfo::TMXOrientationIso)
        position =
            Vec2(_mapTileSize.x / 2 * (offset.x - offset.y), _mapTileSize.y / 2 * (-offset.x - offset.y));
    setPosition(position.x / s, position.y / s);
    setContentSize(Size(_layerSize.x * _mapTileSize.x / s, _layerSize.y * _mapTileSize.y / s));

    // Rows of the matrix are x' and y'; cell (x, y, 0, 1) goes in as the column vector.
    float w = _mapTileSize.x / s;
    float h = _mapTileSize.y / s;
    float W = _layerSize.x;
    float H = _layerSize.y;
    Mat4 t;
    // Row 0 is the top row, so y' falls as the cell's y grows: with 10 rows of height 32, row 0
    // lands at 288 and row 9 at 0. In the isometric case a step in x goes right and down by half a
    // tile, and a step in y goes left and down, with the (W - 1) term shifting the layer right so
    // that a square map starts at x' = 0.
    switch (_layerOrientation)
    {
    case TMXMapInfo::TMXOrientationOrtho:
        t.m[0] = w;
        t.m[4] = 0;
        t.m[12] = 0;
        t.m[1] = 0;
        t.m[5] = -h;
        t.m[13] = (H - 1) * h;
        break;
    case TMXMapInfo::TMXOrientationIso:
        t.m[0] = w / 2;
        t.m[4] = -w / 2;
        t.m[12] = w / 2 * (W - 1);
        t.m[1] = -h / 2;
        t.m[5] = -h / 2;
        t.m[13] = (H - 1) * h;
        break;
    case TMXMapInfo::TMXOrientationHex:
        t.m[0] = h * 0.8660254f;
        t.m[4] = 0;
        t.m[12] = 0;
        t.m[1] = -h / 2;
        t.m[5] = -h;
        t.m[13] = (H - 1) * h;
        break;
    default:
        break;
    }
    _tileToNodeTransform = t;

    _useAutomaticVertexZ = false;
    _vertexZvalue = 0;
    return true;
}

// Completes the layer after initWithTilesetInfo and belongs before the first draw: the image size
// stored here is what buildAllQuads divides by for texture coordinates, and the properties decide
// vertex Z and the shader. An unsupported orientation is logged but does not stop the setup.
void FastTMXLayer::setupTiles()
{
    if (_tileSet && _texture)
    {
        const Size& pixels = _texture->getContentSizeInPixels();
        _tileSet->_imageSize = Vec2(pixels.width, pixels.height);
        _texture->setAliasTexParameters();
    }

    readLayerProperties();

    if (_layerOrientation != TMXMapInfo::TMXOrientationOrtho &&
        _layerOrientation != TMXMapInfo::TMXOrientationIso)
        AXLOGE("{}FastTMX does not support type {}\n", _layerOrientation);

    if (!_tileSet || _tileSet->_animationInfo.empty() || !_tiles)
        return;
    const int64_t cells = static_cast<int64_t>(_tileCount);
    const auto [columns, rows] = arrayGrid();
    const float W = static_cast<float>(columns);
    const bool interleaved = _layerOrientation == TMXMapInfo::TMXOrientationHex && _staggerAxis == 0;
    for (float y = 0; y < rows; ++y)
    {
        for (float x = 0; x < columns; ++x)
        {
            float storedX = x;
            if (interleaved)
            {
                // Converts a running column number to the stored one for maps that list alternate
                // columns together. With W = 5 and stagger index 0, x = 0..4 becomes 0, 2, 4, 1,
                // 3; with another index it becomes 1, 3, 0, 2, 4. Both orders visit a column once.
                if (_staggerIndex == 0)
                    storedX = x < W / 2
                                  ? 2 * x
                                  : static_cast<float>(static_cast<int>((x - std::ceil(W / 2)) * 2 + 1));
                else
                    storedX = x < static_cast<int>(W / 2) ? 2 * x + 1 : (x - static_cast<int>(W / 2)) * 2;
            }
            int64_t index = static_cast<int64_t>(y * W + storedX);
            // arrayGrid rounds the row count up, so the last row can reach past the end of the
            // array.
            if (index < 0 || index >= cells)
                continue;
            uint32_t entry = _tiles[index];
            uint32_t gid = entry & kFastTMXGidMask;
            // Cells are grouped by bare gid, with their flags kept beside the position, so
            // differently flipped copies of one animated tile share a group.
            if (gid != 0 && _tileSet->getAnimationInfo(gid))
                _animTileCoord[gid].push_back(TMXTileAnimFlag{Vec2(storedX, y), entry & kFastTMXFlagsMask});
        }
    }
    if (!_animTileCoord.empty() && !_tileAnimManager)
        _tileAnimManager = new TMXTileAnimManager(this);
}

void FastTMXLayer::readLayerProperties()
{
    // The property holds either the word "automatic", which makes Z depend on the cell and also
    // enables the alpha test value, or one integer used for the whole layer.
    auto it = _properties.find(std::string("ax_vertexz"));
    if (it == _properties.end())
        return;
    if (it->second.asString() == "automatic")
    {
        _useAutomaticVertexZ = true;
        auto alpha = _properties.find(std::string("ax_alpha_func"));
        _alphaFuncValue = alpha == _properties.end() ? 0.0f : alpha->second.asFloat();
    }
    else
    {
        _vertexZvalue = it->second.asInt();
    }
}

// Gives the depth of a cell, rising towards the bottom of the map: in an orthogonal layer of 10
// rows, row 0 gets -10 and row 9 gets -1. buildAllQuads counts cells by this value and
// rebuildVisibleCells fills index slots by it, so both must obtain the same result for a cell.
int FastTMXLayer::vertexZAt(const Vec2& pos) const
{
    if (!_useAutomaticVertexZ)
        return _vertexZvalue;
    switch (_layerOrientation)
    {
    case TMXMapInfo::TMXOrientationOrtho:
        return fastTMXVertexZ(pos.y - _layerSize.y);
    case TMXMapInfo::TMXOrientationIso:
        return fastTMXVertexZ((pos.x + pos.y) -
                              static_cast<float>(fastTMXVertexZ(_layerSize.x + _layerSize.y)));
    default:
        return 0;
    }
}

// Shared gate for the calls that read or change a tile: returns x + y * width, or -1 after logging
// a warning. Fractions are cut off, so (3.7, 2) in a layer 10 wide gives 23. A result of 0 or more
// is a valid index into _tiles.
int FastTMXLayer::cellIndex(const Vec2& pos, const char* operation) const
{
    // The negated comparisons also catch NaN.
    if (!_tiles || !(pos.x >= 0) || !(pos.y >= 0) || !(pos.x < _layerSize.x) || !(pos.y < _layerSize.y))
    {
        AXLOGW("{}FastTMXLayer::{}: cell ({},{}) is outside layer '{}' ({} x {})\n", operation, pos.x, pos.y,
               _layerName, _layerSize.x, _layerSize.y);
        return -1;
    }
    // A size set beyond the tile array reaches cells the array does not hold.
    const int64_t cells = static_cast<int64_t>(_tileCount);
    const int64_t index = fastTMXWholeCells(pos.x, cells) +
                          fastTMXWholeCells(pos.y, cells) * fastTMXWholeCells(_layerSize.x, cells);
    if (index >= cells)
    {
        AXLOGW("{}FastTMXLayer::{}: cell ({},{}) of layer '{}' lies beyond its {} tiles\n", operation, pos.x,
               pos.y, _layerName, cells);
        return -1;
    }
    return static_cast<int>(index);
}

// Gives the columns and rows that the tile array can back, whatever _layerSize says now. With 25
// entries and a size of 10 x 8 it returns 10 columns and 3 rows, the third only half filled, so
// loops over it still have to test the index. Zero columns return early to avoid dividing by zero.
std::pair<int64_t, int64_t> FastTMXLayer::arrayGrid() const
{
    const int64_t cells = static_cast<int64_t>(_tileCount);
    const int64_t columns = fastTMXWholeCells(_layerSize.x, cells);
    if (columns == 0)
        return {0, 0};
    const int64_t rows = fastTMXWholeCells(std::ceil(_layerSize.y), cells);
    return {columns, std::min(rows, (cells + columns - 1) / columns)};
}

Rect FastTMXLayer::tileRectInPoints(uint32_t gid) const
{
    Rect rect = _tileSet ? _tileSet->getRectForGID(gid) : Rect();
    float s = fastTMXScale();
    return Rect(rect.origin.x / s, rect.origin.y / s, rect.size.width / s, rect.size.height / s);
}

// Remakes the quads of the whole layer, packed in cell order. _tileToQuadIndex records which quad
// a cell got, or -1 for none. The vectors are sized for all cells rather than the filled ones, so
// filling an empty cell later does not outgrow the GPU buffers. The indices are only zeroed here;
// rebuildVisibleCells writes them.
void FastTMXLayer::buildAllQuads()
{
    if (!_quadsDirty)
        return;
    const int64_t cells = _tiles ? static_cast<int64_t>(_tileCount) : 0;
    _tileToQuadIndex.assign(static_cast<size_t>(cells), -1);
    _quads.assign(static_cast<size_t>(cells) * 4, PosColorTexVertex{});
    _indices.assign(static_cast<size_t>(cells) * 6, 0);
    _indicesVertexZOffsets.clear();

    uint8_t alpha = getDisplayedOpacity();
    Color4B color(255, 255, 255, alpha);
    // Premultiplied textures need the colour scaled along with alpha, so an opacity of 128 gives
    // (128, 128, 128, 128). refreshDrawCommands picks the blend function by the same test.
    if (_texture && _texture->hasPremultipliedAlpha())
        color = Color4B(alpha, alpha, alpha, alpha);

    const float s = fastTMXScale();
    const float tw = _tileSet ? _tileSet->_tileSize.x / s : 0.0f;
    const float th = _tileSet ? _tileSet->_tileSize.y / s : 0.0f;
    const double iw = _tileSet ? _tileSet->_imageSize.x : 0.0;
    const double ih = _tileSet ? _tileSet->_imageSize.y : 0.0;
    // A small inset that keeps sampling inside the tile's own rectangle, away from its neighbours
    // in the image. For a 32-point tile in a 256-pixel image it is 1/8192, or 1/32 of a pixel.
    // Without a tileset the divisor is 0, but the loop using the value is then skipped.
    const float px = static_cast<float>(1.0 / (double(tw) * iw));
    const float py = static_cast<float>(1.0 / (double(th) * ih));
    const auto [width, rows] = arrayGrid();

    int quad = 0;
    if (_tileSet && iw > 0 && ih > 0)
    {
        for (int y = 0; y < rows; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                int64_t i = int64_t(x) + int64_t(y) * width;
                if (i >= cells || _tiles[i] == 0)
                    continue;
                uint32_t entry = _tiles[i];
                _tileToQuadIndex[i] = quad;
                Vec2 p = getPositionAt(Vec2(float(x), float(y)));
                int z = vertexZAt(Vec2(float(x), float(y)));
                // A count of cells per Z for now; the loop after the quads turns the counts into
                // starting offsets.
                ++_indicesVertexZOffsets[z];

                bool diagonal = entry & kTMXTileDiagonalFlag;
                float x0 = p.x, y0 = p.y;
                float x1 = p.x + (diagonal ? th : tw);
                float y1 = p.y + (diagonal ? tw : th);
                // Flips exchange corner positions, while the texture coordinates assigned below
                // keep one fixed order of left-bottom, left-top, right-bottom, right-top.
                if (entry & kTMXTileVerticalFlag)
                    std::swap(y0, y1);
                if (entry & kTMXTileHorizontalFlag)
                    std::swap(x0, x1);
                PosColorTexVertex* v = &_quads[size_t(quad) * 4];
                const float fz = float(z);
                if (!diagonal)
                {
                    v[0].position = Vec3(x0, y0, fz);
                    v[1].position = Vec3(x0, y1, fz);
                    v[2].position = Vec3(x1, y0, fz);
                    v[3].position = Vec3(x1, y1, fz);
                }
                else
                {
                    // The diagonal flag exchanges the places of the left-bottom and right-top
                    // texture corners and leaves the other two, which mirrors the tile across a
                    // diagonal. That is also why the extents above are swapped.
                    v[0].position = Vec3(x1, y1, fz);
                    v[1].position = Vec3(x0, y1, fz);
                    v[2].position = Vec3(x1, y0, fz);
                    v[3].position = Vec3(x0, y0, fz);
                }
                Rect r = _tileSet->getRectForGID(entry);
                float left = float(r.origin.x / iw) + px;
                float right = float(r.size.width / iw) + float(r.origin.x / iw) - px;
                float top = float(r.origin.y / ih) + py;
                float bottom = float(r.size.height / ih) + float(r.origin.y / ih) - py;
                v[0].texCoord = Tex2F{left, bottom};
                v[1].texCoord = Tex2F{left, top};
                v[2].texCoord = Tex2F{right, bottom};
                v[3].texCoord = Tex2F{right, top};
                for (int k = 0; k < 4; ++k)
                    v[k].color = color;
                ++quad;
            }
        }
    }

    int offset = 0;
    // Replaces the counts with running totals, giving each Z its own contiguous range of index
    // slots: counts of 4, 6 and 2 become offsets 0, 4 and 10.
    for (auto& [z, count] : _indicesVertexZOffsets)
    {
        int cellsOfZ = count;
        count = offset;
        offset += cellsOfZ;
    }

    if (!_vertexBuffer && !_quads.empty())
        _vertexBuffer = backend::DriverBase::getInstance()->newBuffer(
            _quads.size() * sizeof(PosColorTexVertex), backend::BufferType::VERTEX,
            backend::BufferUsage::STATIC);
    if (_vertexBuffer && !_quads.empty())
        _vertexBuffer->updateData(_quads.data(), _quads.size() * sizeof(PosColorTexVertex));
    _quadsDirty = false;
}

// Finds the cells touching a rectangle in node space and writes their indices, grouped by Z. It
// relies on buildAllQuads having set the offsets and the cell-to-quad table. On return
// _indicesVertexZNumber holds the number of visible cells per Z, without entries for groups that
// have none.
void FastTMXLayer::rebuildVisibleCells(const Rect& nodeRect)
{
    Mat4 inverse = _tileToNodeTransform.getInversed();
    // Maps the four corners and takes their bounding box, since an isometric layer turns the
    // rectangle into a slanted shape in cell space. The box may include cells that are out of
    // view, which costs some indices but loses no tile.
    auto boundsUnder = [&inverse](const Rect& rect)
    {
        float xs[4] = {rect.origin.x, rect.origin.x + rect.size.width, rect.origin.x,
                       rect.origin.x + rect.size.width};
        float ys[4] = {rect.origin.y, rect.origin.y, rect.origin.y + rect.size.height,
                       rect.origin.y + rect.size.height};
        float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (int i = 0; i < 4; ++i)
        {
            const float* m = inverse.m;
            float x = m[0] * xs[i] + m[4] * ys[i] + m[12];
            float y = m[1] * xs[i] + m[5] * ys[i] + m[13];
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        return Rect(minX, minY, maxX - minX, maxY - minY);
    };
    Rect r = boundsUnder(nodeRect);
    // A cell's position is its lower edge, and y runs the other way in cell space. With 10 rows of
    // height 32, node y = 300 lies in row 0 but maps to -0.375; adding 1 gives 0.625, whose floor
    // is the right row.
    r.origin.y += 1;
    float visibleX = std::floor(r.origin.x);
    float visibleW = std::ceil(r.origin.x + r.size.width) - visibleX;
    float visibleY = std::floor(r.origin.y);
    float visibleH = std::ceil(r.origin.y + r.size.height) - visibleY;

    const float s = fastTMXScale();
    float tileMax = _tileSet ? std::max(_tileSet->_tileSize.y / s, _tileSet->_tileSize.x / s) : 0.0f;
    float mw = _mapTileSize.x / s;
    float mh = _mapTileSize.y / s;
    int mx = 0, my = 0;
    const auto [columns, rows] = arrayGrid();
    if (_layerOrientation == TMXMapInfo::TMXOrientationOrtho)
    {
        // Tiles larger than the map's cells stick out over their neighbours, so the range grows by
        // the overhang: a 64-point tile on 32-point cells adds one column and one row on either
        // side.
        mx = static_cast<int>(fastTMXWholeCells(std::ceil(tileMax / mw) - 1, columns));
        my = static_cast<int>(fastTMXWholeCells(std::ceil(tileMax / mh) - 1, rows));
    }
    else if (_layerOrientation == TMXMapInfo::TMXOrientationIso)
    {
        Rect b = boundsUnder(Rect(0, 0, std::max(0.0f, tileMax - mw), std::max(0.0f, tileMax - mh)));
        mx = static_cast<int>(
            fastTMXWholeCells(std::ceil(b.origin.x + b.size.width) - std::floor(b.origin.x), columns));
        my = static_cast<int>(
            fastTMXWholeCells(std::ceil(b.origin.y + b.size.height) - std::floor(b.origin.y), rows));
    }

    _indicesVertexZNumber.clear();
    // Each entry starts as a write position at the beginning of its Z range and advances as cells
    // are written.
    for (const auto& [z, offset] : _indicesVertexZOffsets)
        _indicesVertexZNumber[z] = offset;

    // Clamped in floats first, so a camera far away (or NaN geometry) never makes an
    // overflowing int, and within the rows and columns the tile array holds.
    int rowStart = static_cast<int>(fastTMXWholeCells(visibleY - my, rows));
    int rowEnd = static_cast<int>(fastTMXWholeCells(visibleY + visibleH + my, rows));
    int colStart = static_cast<int>(fastTMXWholeCells(visibleX - mx, columns));
    int colEnd = static_cast<int>(fastTMXWholeCells(visibleX + visibleW + mx, columns));
    const int width = static_cast<int>(columns);
    for (int y = rowStart; y < rowEnd; ++y)
    {
        for (int x = colStart; x < colEnd; ++x)
        {
            size_t i = size_t(x) + size_t(y) * size_t(width);
            if (i >= _tileToQuadIndex.size() || _tiles[i] == 0 || _tileToQuadIndex[i] < 0)
                continue;
            int z = vertexZAt(Vec2(float(x), float(y)));
            // The slot stays within the range of this Z, because buildAllQuads reserved room for
            // all cells with that depth and only some of them are visible.
            int slot = _indicesVertexZNumber[z]++;
            // Two triangles share the edge between corners 1 and 2: quad 2 starts at vertex 8 and
            // gives 8, 9, 10 and 11, 10, 9.
            uint32_t b = 4u * static_cast<uint32_t>(_tileToQuadIndex[i]);
            uint32_t* out = &_indices[size_t(slot) * 6];
            out[0] = b;
            out[1] = b + 1;
            out[2] = b + 2;
            out[3] = b + 3;
            out[4] = b + 2;
            out[5] = b + 1;
        }
    }
    for (const auto& [z, offset] : _indicesVertexZOffsets)
    {
        auto it = _indicesVertexZNumber.find(z);
        if (it == _indicesVertexZNumber.end())
            continue;
        // Turns the end position back into a count: a range starting at 4 whose position reached 7
        // holds 3 visible cells.
        it->second -= offset;
        if (it->second == 0)
            _indicesVertexZNumber.erase(it);
    }
}

// Matches the draw commands to the ranges just written, one command per Z. A command is made the
// first time its Z becomes visible and afterwards only gets a new range, so its shader, texture
// and blend function stay as chosen then. Both buffers must exist before this runs, as the command
// stores their pointers.
void FastTMXLayer::refreshDrawCommands()
{
    // Groups with nothing visible keep their command with no indices, so the draw skips them.
    for (auto& [z, command] : _renderCommands)
        if (!_indicesVertexZNumber.count(z))
            command->setIndexDrawInfo(0, 0);

    for (const auto& [z, count] : _indicesVertexZNumber)
    {
        int offset = _indicesVertexZOffsets[z];
        // The command takes a byte offset into the 32-bit index buffer.
        uint32_t byteOffset = static_cast<uint32_t>(6 * offset * sizeof(uint32_t));
        // Six indices per cell: an offset of 4 cells with 3 visible gives byte offset 96 and 18
        // indices.
        uint32_t indexCount = static_cast<uint32_t>(6 * count);
        auto it = _renderCommands.find(z);
        if (it != _renderCommands.end())
        {
            it->second->setIndexDrawInfo(byteOffset, indexCount);
            continue;
        }
        auto* command = new CustomCommand();
        command->setDrawType(CustomCommand::DrawType::ELEMENT);
        command->setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE);
        command->setVertexBuffer(_vertexBuffer);
        command->setIndexBuffer(_indexBuffer, CustomCommand::IndexFormat::U_INT);
        command->setIndexDrawInfo(byteOffset, indexCount);

        // Automatic Z sorts tiles by depth, so the shader drops nearly transparent pixels by the
        // layer's alpha value; otherwise they could write depth and hide tiles drawn behind them.
        auto* program = backend::Program::getBuiltinProgram(
            _useAutomaticVertexZ ? backend::ProgramType::POSITION_TEXTURE_COLOR_ALPHA_TEST
                                 : backend::ProgramType::POSITION_TEXTURE_COLOR);
        backend::ProgramState* state = program ? new backend::ProgramState(program) : nullptr;
        if (auto* old = command->getPipelineDescriptor().programState)
            old->release();
        command->getPipelineDescriptor().programState = state;
        if (state)
        {
            state->validateSharedVertexLayout(backend::VertexLayoutType::POS3_COLOR_TEX);
            if (_useAutomaticVertexZ)
            {
                _alphaValueLocation = state->getUniformLocation("u_alpha_value");
                state->setUniform(_alphaValueLocation, &_alphaFuncValue, sizeof(_alphaFuncValue));
            }
            _mvpMatrixLocation = state->getUniformLocation("u_MVPMatrix");
            _textureLocation = state->getUniformLocation("u_tex0");
            if (_texture)
                state->setTexture(_textureLocation, 0, _texture->getBackendTexture());
        }
        BlendFunc blend;
        if (_texture && _texture->hasPremultipliedAlpha())
            blend = BlendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
        else
            blend = BlendFunc{backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
        command->init(_globalZOrder, blend);
        _renderCommands.emplace(z, command);
    }
}

void FastTMXLayer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!renderer)
        return;
    buildAllQuads();
    Camera* camera = Camera::getVisitingCamera();
    Vec2 cameraPosition = camera ? Vec2(camera->getPosition()) : Vec2();
    float zoom = camera ? camera->getZoom() : 1.0f;
    float tileWidth = _tileSet ? _tileSet->_tileSize.x : 0.0f;
    // Small camera moves keep the existing indices, and a rebuild waits until the camera is more
    // than a tile width from where the last one happened. Comparisons with NaN are false, so a
    // stored position that is not finite forces the rebuild explicitly.
    bool moved = std::abs(cameraPosition.x - _cameraPositionDirty.x) > tileWidth ||
                 std::abs(cameraPosition.y - _cameraPositionDirty.y) > tileWidth ||
                 !(std::isfinite(_cameraPositionDirty.x) && std::isfinite(_cameraPositionDirty.y));
    if (flags != 0 || _dirty || _quadsDirty || moved || zoom != _cameraZoomDirty)
    {
        _cameraPositionDirty = cameraPosition;
        _cameraZoomDirty = zoom;
        Size visible = Director::getInstance()->getVisibleSize();
        Vec2 anchor = getAnchorPoint();
        // An anchor of 0 is treated as 0.5, which centres the view on the camera: at (400, 300)
        // with 800 x 600 visible and zoom 1, the view starts at (0, 0).
        float ax = anchor.x == 0 ? 0.5f : anchor.x;
        float ay = anchor.y == 0 ? 0.5f : anchor.y;
        Rect view(cameraPosition.x - visible.width * zoom * ax, cameraPosition.y - visible.height * zoom * ay,
                  visible.width * zoom, visible.height * zoom);
        // Brings the view into the layer's own space. All four corners are mapped because a
        // rotated or scaled node does not keep the rectangle aligned with its axes.
        Mat4 inverse = transform.getInversed();
        float xs[4] = {view.origin.x, view.origin.x + view.size.width, view.origin.x,
                       view.origin.x + view.size.width};
        float ys[4] = {view.origin.y, view.origin.y, view.origin.y + view.size.height,
                       view.origin.y + view.size.height};
        float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (int i = 0; i < 4; ++i)
        {
            const float* m = inverse.m;
            float x = m[0] * xs[i] + m[4] * ys[i] + m[12];
            float y = m[1] * xs[i] + m[5] * ys[i] + m[13];
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        rebuildVisibleCells(Rect(minX, minY, maxX - minX, maxY - minY));
        if (!_indexBuffer && !_indices.empty())
            _indexBuffer = backend::DriverBase::getInstance()->newBuffer(_indices.size() * sizeof(uint32_t),
                                                                         backend::BufferType::INDEX,
                                                                         backend::BufferUsage::DYNAMIC);
        if (_indexBuffer && !_indices.empty())
            _indexBuffer->updateData(_indices.data(), _indices.size() * sizeof(uint32_t));
        refreshDrawCommands();
        _dirty = false;
    }

    // Computed on each draw, outside the rebuild, because the projection can change while the
    // indices stay valid.
    Mat4 mvp;
    Mat4::multiply(Director::getInstance()->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION), transform,
                   &mvp);
    for (auto& [z, command] : _renderCommands)
    {
        if (command->getIndexDrawCount() == 0)
            continue;
        if (auto* state = command->getPipelineDescriptor().programState)
            state->setUniform(state->getUniformLocation("u_MVPMatrix"), mvp.m, sizeof(mvp.m));
        renderer->addCommand(command);
    }
}

uint32_t FastTMXLayer::getTileGIDAt(const Vec2& tileCoordinate, uint32_t* flags)
{
    int index = cellIndex(tileCoordinate, "getTileGIDAt");
    uint32_t entry = 0;
    if (index >= 0)
    {
        entry = _tiles[index];
        // A zero entry is either an empty cell or one that getTileAt turned into a sprite; the
        // sprite's record then still knows the gid and flags.
        if (entry == 0)
        {
            auto it = _spriteContainer.find(index);
            if (it != _spriteContainer.end())
                entry = it->second.second;
        }
    }
    if (flags)
        *flags = entry & kFastTMXFlagsMask;
    return entry & kFastTMXGidMask;
}

// Hands out a cell as a sprite the caller can move or animate. The first call creates the sprite
// as a child, and later calls return the same one. Returns null for an empty cell, a cell outside
// the array or a layer without a texture.
Sprite* FastTMXLayer::getTileAt(const Vec2& tileCoordinate)
{
    int index = cellIndex(tileCoordinate, "getTileAt");
    if (index < 0 || !_texture)
        return nullptr;
    uint32_t flags = 0;
    uint32_t gid = getTileGIDAt(tileCoordinate, &flags);
    if (gid == 0)
        return nullptr;
    auto it = _spriteContainer.find(index);
    if (it != _spriteContainer.end())
        return it->second.first;

    Sprite* sprite = Sprite::createWithTexture(_texture, tileRectInPoints(gid), false);
    if (!sprite)
        return nullptr;
    setupTileSprite(sprite, tileCoordinate, gid | flags);
    // The tag links the sprite back to its cell: removeChild uses it to find the record in
    // _spriteContainer.
    sprite->setTag(index);
    addChild(sprite, index, index);
    _spriteContainer.emplace(index, std::make_pair(sprite, gid | flags));
    if (_tiles[index] != 0)
    {
        // Clearing the entry stops the cell from being drawn twice, once as a quad and once as the
        // sprite. The early test on the gid is done before this, while the entry is still there.
        _tiles[index] = 0;
        _quadsDirty = true;
        _dirty = true;
    }
    return sprite;
}

void FastTMXLayer::setupTileSprite(Sprite* sprite, const Vec2& pos, uint32_t gid)
{
    if (!sprite)
    {
        AXLOGW("{}FastTMXLayer::setupTileSprite: no sprite for layer '{}'\n", _layerName);
        return;
    }
    Vec2 p = getPositionAt(pos);
    sprite->setPositionZ(static_cast<float>(vertexZAt(pos)));
    sprite->setOpacity(getOpacity());
    sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    const Size& size = sprite->getContentSize();
    // A cell turned by the diagonal bit swaps its extents; otherwise the sprite's own width
    // and height centre it on the cell's quad.
    if (gid & kTMXTileDiagonalFlag)
        sprite->setPosition(p.x + std::round(size.height * 0.5f), p.y + std::round(size.width * 0.5f));
    else
        sprite->setPosition(p.x + std::round(size.width * 0.5f), p.y + std::round(size.height * 0.5f));
    // Resets the orientation first, because setTileGID also passes sprites that already carry
    // flips or a rotation from their former tile.
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    sprite->setRotation(0.0f);

    bool horizontal = gid & kTMXTileHorizontalFlag;
    bool vertical = gid & kTMXTileVerticalFlag;
    // A sprite has no diagonal mirroring of its own, so the flag is expressed as a quarter turn,
    // with a horizontal flip added when the other two flags are equal.
    if (gid & kTMXTileDiagonalFlag)
    {
        if (horizontal && !vertical)
        {
            sprite->setRotation(90.0f);
        }
        else if (vertical && !horizontal)
        {
            sprite->setRotation(270.0f);
        }
        else if (horizontal && vertical)
        {
            sprite->setRotation(90.0f);
            sprite->setFlippedX(true);
        }
        else
        {
            sprite->setRotation(270.0f);
            sprite->setFlippedX(true);
        }
    }
    else
    {
        sprite->setFlippedX(horizontal);
        sprite->setFlippedY(vertical);
    }
}

void FastTMXLayer::setTileGID(uint32_t gid, const Vec2& tileCoordinate)
{
    setTileGID(gid, tileCoordinate, 0);
}

void FastTMXLayer::setTileGID(uint32_t gid, const Vec2& tileCoordinate, uint32_t flags)
{
    int index = cellIndex(tileCoordinate, "setTileGID");
    if (index < 0)
        return;
    uint32_t currentFlags = 0;
    uint32_t currentGID = getTileGIDAt(tileCoordinate, &currentFlags);
    if (currentGID == gid && currentFlags == flags)
        return;
    // Gid 0 means an empty cell, so it goes through removeTileAt, which also takes away a sprite
    // standing in for the tile.
    if (gid == 0)
    {
        removeTileAt(tileCoordinate);
        return;
    }
    uint32_t gidAndFlags = gid | flags;
    auto it = _spriteContainer.find(index);
    if (currentGID != 0 && it != _spriteContainer.end())
    {
        // The cell lives on as a sprite: the same object gets the new picture, so pointers handed
        // out by getTileAt stay usable, and _tiles keeps its 0.
        Sprite* sprite = it->second.first;
        Rect rect = tileRectInPoints(gid);
        sprite->setTextureRect(rect, false, rect.size);
        reorderChild(sprite, index);
        if (flags)
            setupTileSprite(sprite, tileCoordinate, gidAndFlags);
        it->second.second = gidAndFlags;
    }
    else if (_tiles[index] != gidAndFlags)
    {
        _tiles[index] = gidAndFlags;
        // Both flags are needed: _quadsDirty remakes the vertices and renumbers the quads, and
        // _dirty makes draw rewrite the indices that refer to those numbers even when the camera
        // is still.
        _quadsDirty = true;
        _dirty = true;
    }
}

void FastTMXLayer::removeTileAt(const Vec2& tileCoordinate)
{
    int index = cellIndex(tileCoordinate, "removeTileAt");
    if (index < 0)
        return;
    if (getTileGIDAt(tileCoordinate) == 0)
        return;
    if (_tiles[index] != 0)
    {
        _tiles[index] = 0;
        _quadsDirty = true;
        _dirty = true;
    }
    auto it = _spriteContainer.find(index);
    // The removeChild of this class also erases the record, so the iterator must not be used after
    // the call.
    if (it != _spriteContainer.end())
        removeChild(it->second.first, true);
}

// Returns the lower-left corner of a cell's quad in points, not its centre. In an orthogonal layer
// of 10 rows with 32-point cells, cell (3, 2) is at (96, 224).
Vec2 FastTMXLayer::getPositionAt(const Vec2& tileCoordinate)
{
    const float* m = _tileToNodeTransform.m;
    float x = tileCoordinate.x;
    float y = tileCoordinate.y;
    return Vec2(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]);
}

Value FastTMXLayer::getProperty(std::string_view propertyName) const
{
    auto it = _properties.find(std::string(propertyName));
    return it == _properties.end() ? Value() : it->second;
}

std::string FastTMXLayer::getDescription() const
{
    return fmt::format("<FastTMXLayer | tag = {}, size = {},{}>", _tag, _mapTileSize.x, _mapTileSize.y);
}

void FastTMXLayer::removeChild(Node* child, bool cleanup)
{
    if (child)
    {
        // Done before the base call, which may destroy the child. The pointer is compared as well
        // as the tag, so removing an unrelated child that happens to share a cell's number leaves
        // the tile's record alone.
        auto it = _spriteContainer.find(child->getTag());
        if (it != _spriteContainer.end() && it->second.first == child)
            _spriteContainer.erase(it);
    }
    Node::removeChild(child, cleanup);
}

void FastTMXLayer::setOpacity(uint8_t opacity)
{
    Node::setOpacity(opacity);
    // Opacity is baked into the vertex colours, so they have to be remade. The quads keep their
    // numbering, so the uploaded indices remain valid and _dirty is left alone.
    _quadsDirty = true;
}

} // namespace ax
