#include "engine/2d/FastTMXLayer.h"

#include "engine/2d/Sprite.h"
#include "engine/2d/TMXMapInfo.h"
#include "engine/2d/TMXTileAnimManager.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <cmath>
#include <cstdlib>

namespace ax
{

namespace
{

constexpr uint32_t kFastTMXFlagsMask = 0xE0000000u;
constexpr uint32_t kFastTMXGidMask = 0x1FFFFFFFu;

float fastTMXScale()
{
    return Director::getInstance()->getContentScaleFactor();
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
    free(_tiles);
    _tiles = nullptr;
}

void FastTMXLayer::setTileSet(TMXTilesetInfo* info)
{
    if (info == _tileSet)
        return;
    if (info)
        info->retain();
    if (_tileSet)
        _tileSet->release();
    _tileSet = info;
}

bool FastTMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo,
                                       TMXMapInfo* mapInfo)
{
    if (tilesetInfo && !tilesetInfo->_sourceImage.empty())
    {
        if (TextureCache* cache = Director::getInstance()->getTextureCache())
        {
            _texture = cache->addImage(tilesetInfo->_sourceImage);
            if (_texture)
                _texture->retain();
        }
    }

    _layerName = layerInfo->_name;
    _layerSize = layerInfo->_layerSize;
    _tiles = layerInfo->_tiles;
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
    const float W = _layerSize.x;
    const float H = _layerSize.y;
    const int64_t cells = static_cast<int64_t>(W * H);
    const bool interleaved = _layerOrientation == TMXMapInfo::TMXOrientationHex && _staggerAxis == 0;
    for (float y = 0; y < H; ++y)
    {
        for (float x = 0; x < W; ++x)
        {
            float storedX = x;
            if (interleaved)
            {
                if (_staggerIndex == 0)
                    storedX = x < W / 2
                                  ? 2 * x
                                  : static_cast<float>(static_cast<int>((x - std::ceil(W / 2)) * 2 + 1));
                else
                    storedX = x < static_cast<int>(W / 2) ? 2 * x + 1 : (x - static_cast<int>(W / 2)) * 2;
            }
            int64_t index = static_cast<int64_t>(y * W + storedX);
            if (index < 0 || index >= cells)
                continue;
            uint32_t entry = _tiles[index];
            uint32_t gid = entry & kFastTMXGidMask;
            if (gid != 0 && _tileSet->getAnimationInfo(gid))
                _animTileCoord[gid].push_back(TMXTileAnimFlag{Vec2(storedX, y), entry & kFastTMXFlagsMask});
        }
    }
    if (!_animTileCoord.empty() && !_tileAnimManager)
        _tileAnimManager = new TMXTileAnimManager(this);
}

void FastTMXLayer::readLayerProperties()
{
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

int FastTMXLayer::vertexZAt(const Vec2& pos) const
{
    if (!_useAutomaticVertexZ)
        return _vertexZvalue;
    switch (_layerOrientation)
    {
    case TMXMapInfo::TMXOrientationOrtho:
        return static_cast<int>(pos.y - _layerSize.y);
    case TMXMapInfo::TMXOrientationIso:
        return static_cast<int>((pos.x + pos.y) - static_cast<int>(_layerSize.x + _layerSize.y));
    default:
        return 0;
    }
}

int FastTMXLayer::cellIndex(const Vec2& pos, const char* operation) const
{
    // The negated comparisons also catch NaN.
    if (!_tiles || !(pos.x >= 0) || !(pos.y >= 0) || !(pos.x < _layerSize.x) || !(pos.y < _layerSize.y))
    {
        AXLOGW("{}FastTMXLayer::{}: cell ({},{}) is outside layer '{}' ({} x {})\n", operation, pos.x, pos.y,
               _layerName, _layerSize.x, _layerSize.y);
        return -1;
    }
    int64_t index =
        static_cast<int64_t>(pos.x) + static_cast<int64_t>(pos.y) * static_cast<int64_t>(_layerSize.x);
    int64_t cells = static_cast<int64_t>(_layerSize.x * _layerSize.y);
    if (index < 0 || index >= cells)
        return -1;
    return static_cast<int>(index);
}

Rect FastTMXLayer::tileRectInPoints(uint32_t gid) const
{
    Rect rect = _tileSet ? _tileSet->getRectForGID(gid) : Rect();
    float s = fastTMXScale();
    return Rect(rect.origin.x / s, rect.origin.y / s, rect.size.width / s, rect.size.height / s);
}

uint32_t FastTMXLayer::getTileGIDAt(const Vec2& tileCoordinate, uint32_t* flags)
{
    int index = cellIndex(tileCoordinate, "getTileGIDAt");
    uint32_t entry = 0;
    if (index >= 0)
    {
        entry = _tiles[index];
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
    sprite->setTag(index);
    addChild(sprite, index, index);
    _spriteContainer.emplace(index, std::make_pair(sprite, gid | flags));
    if (_tiles[index] != 0)
    {
        _tiles[index] = 0;
        _quadsDirty = true;
        _dirty = true;
    }
    return sprite;
}

void FastTMXLayer::setupTileSprite(Sprite* sprite, const Vec2& pos, uint32_t gid)
{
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
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    sprite->setRotation(0.0f);

    bool horizontal = gid & kTMXTileHorizontalFlag;
    bool vertical = gid & kTMXTileVerticalFlag;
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
    if (gid == 0)
    {
        removeTileAt(tileCoordinate);
        return;
    }
    uint32_t gidAndFlags = gid | flags;
    auto it = _spriteContainer.find(index);
    if (currentGID != 0 && it != _spriteContainer.end())
    {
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
    if (it != _spriteContainer.end())
        removeChild(it->second.first, true);
}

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
        auto it = _spriteContainer.find(child->getTag());
        if (it != _spriteContainer.end() && it->second.first == child)
            _spriteContainer.erase(it);
    }
    Node::removeChild(child, cleanup);
}

void FastTMXLayer::setOpacity(uint8_t opacity)
{
    Node::setOpacity(opacity);
    _quadsDirty = true;
}

} // namespace ax
