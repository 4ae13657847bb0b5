#include "engine/2d/TileMapAtlas.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/renderer/TGAlib.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"

#include <fmt/core.h>

#include <cmath>

namespace ax
{

TileMapAtlas* TileMapAtlas::create(std::string_view tile, std::string_view mapFile, int tileWidth,
                                   int tileHeight)
{
    auto* atlas = new TileMapAtlas();
    if (atlas->initWithTileFile(tile, mapFile, tileWidth, tileHeight))
    {
        atlas->autorelease();
        return atlas;
    }
    delete atlas;
    return nullptr;
}

TileMapAtlas::~TileMapAtlas()
{
    releaseMap();
}

bool TileMapAtlas::loadTGAfile(std::string_view file)
{
    const std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    TgaImage* image = full.empty() ? nullptr : loadTgaFile(full);
    const char* problem = nullptr;
    if (!image)
        problem = "it can't be read";
    else if (image->status != TGA_STATUS_OK || !image->imageData)
        problem = "it does not decode";
    else if (image->type != 2 && image->type != 10)
        problem = "it is not a true-colour image (type 2 or 10)";
    else if (image->pixelDepth != 24)
        problem = "it does not have 24 bits a pixel";
    else if (image->width <= 0 || image->height <= 0)
        problem = "it has no pixels";
    if (problem)
    {
        AXLOGE("{}TileMapAtlas: refused the map \"{}\": {}\n", file, problem);
        destroyTga(image);
        return false;
    }
    _tgaInfo = image;
    return true;
}

bool TileMapAtlas::initWithTileFile(std::string_view tile, std::string_view mapFile, int tileWidth,
                                    int tileHeight)
{
    if (!loadTGAfile(mapFile))
        return false;
    _itemsToRender = 0;
    const int64_t pixels = static_cast<int64_t>(_tgaInfo->width) * _tgaInfo->height;
    for (int64_t i = 0; i < pixels; ++i)
        if (_tgaInfo->imageData[i * 3] != 0)
            ++_itemsToRender;
    if (!AtlasNode::initWithTileFile(tile, tileWidth, tileHeight, _itemsToRender))
        return false;
    updateAtlasValues();
    setContentSize(Size(static_cast<float>(_tgaInfo->width * _itemWidth),
                        static_cast<float>(_tgaInfo->height * _itemHeight)));
    return true;
}

int64_t TileMapAtlas::pixelIndex(const Vec2& position, const char* operation) const
{
    if (!_tgaInfo)
    {
        AXLOGE("{}TileMapAtlas::{}: the map was released\n", operation);
        return -1;
    }
    // NaN fails both comparisons and is refused with the rest.
    if (!(position.x >= 0.0f && position.y >= 0.0f && position.x < _tgaInfo->width &&
          position.y < _tgaInfo->height))
    {
        AXLOGE("{}TileMapAtlas::{}: ({}, {}) lies outside the map of {} x {}\n", operation, position.x,
               position.y, _tgaInfo->width, _tgaInfo->height);
        return -1;
    }
    return static_cast<int64_t>(static_cast<float>(_tgaInfo->width) * position.y + position.x);
}

Color3B TileMapAtlas::getTileAt(const Vec2& position) const
{
    const int64_t index = pixelIndex(position, "getTileAt");
    if (index < 0)
        return Color3B(0, 0, 0);
    const uint8_t* p = _tgaInfo->imageData + index * 3;
    return Color3B(p[0], p[1], p[2]);
}

void TileMapAtlas::setTile(const Color3B& tile, const Vec2& position)
{
    const int64_t index = pixelIndex(position, "setTile");
    if (index < 0)
        return;
    uint8_t* p = _tgaInfo->imageData + index * 3;
    if (p[0] == 0)
        return;
    const std::string key = fmt::format("{},{}", position.x, position.y);
    auto it = _posToAtlasIndex.find(key);
    // A key that is not in the map would read as quad 0 and overwrite it.
    if (it == _posToAtlasIndex.end())
    {
        AXLOGE("{}TileMapAtlas::setTile: no tile quad at \"{}\"\n", key);
        return;
    }
    if (tile.r == 0)
        _indexMapCurrent = false;
    p[0] = tile.r;
    p[1] = tile.g;
    p[2] = tile.b;
    updateAtlasValueAt(static_cast<int>(position.x), static_cast<int>(position.y), tile, it->second.asInt());
}

void TileMapAtlas::releaseMap()
{
    destroyTga(_tgaInfo);
    _tgaInfo = nullptr;
}

void TileMapAtlas::updateAtlasValueAt(int x, int y, const Color3B& value, int index)
{
    if (!_textureAtlas || !_textureAtlas->getTexture() || _itemsPerRow <= 0 || index < 0 ||
        index >= _textureAtlas->getCapacity())
        return;
    Texture2D* texture = _textureAtlas->getTexture();
    const float scale = getDirector() ? getDirector()->getContentScaleFactor() : 1.0f;
    const float w = static_cast<float>(_itemWidth) * scale;
    const float h = static_cast<float>(_itemHeight) * scale;
    const auto textureWide = static_cast<float>(texture->getPixelsWide());
    const auto textureHigh = static_cast<float>(texture->getPixelsHigh());
    const int r = value.r;
    const float left = static_cast<float>(r % _itemsPerRow) * w / textureWide;
    const float top = static_cast<float>(r / _itemsPerRow) * h / textureHigh;
    const float right = left + w / textureWide;
    const float bottom = top + h / textureHigh;

    PosColorTexQuad& quad = _textureAtlas->getQuads()[index];
    const auto x0 = static_cast<float>(x * _itemWidth);
    const auto x1 = static_cast<float>((x + 1) * _itemWidth);
    const auto y0 = static_cast<float>(y * _itemHeight);
    const auto y1 = static_cast<float>((y + 1) * _itemHeight);
    // Vertex order: top-left, bottom-left, top-right, bottom-right.
    quad.vertices[0].position = Vec3(x0, y1, 0.0f);
    quad.vertices[1].position = Vec3(x0, y0, 0.0f);
    quad.vertices[2].position = Vec3(x1, y1, 0.0f);
    quad.vertices[3].position = Vec3(x1, y0, 0.0f);
    quad.vertices[0].texCoord = Tex2F{left, top};
    quad.vertices[1].texCoord = Tex2F{left, bottom};
    quad.vertices[2].texCoord = Tex2F{right, top};
    quad.vertices[3].texCoord = Tex2F{right, bottom};
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    for (auto& vertex : quad.vertices)
        vertex.color = color;

    if (_textureAtlas->getTotalQuads() < index + 1)
        _textureAtlas->increaseTotalQuadsWith(index + 1 - _textureAtlas->getTotalQuads());
}

void TileMapAtlas::updateAtlasValues()
{
    // An item wider than the texture leaves no cells to pick from.
    if (!_tgaInfo || _itemsPerRow <= 0)
        return;
    int n = 0;
    const int width = _tgaInfo->width;
    const int height = _tgaInfo->height;
    for (int x = 0; x < width && n < _itemsToRender; ++x)
    {
        for (int y = 0; y < height && n < _itemsToRender; ++y)
        {
            const uint8_t* p = _tgaInfo->imageData + (static_cast<int64_t>(y) * width + x) * 3;
            if (p[0] == 0)
                continue;
            updateAtlasValueAt(x, y, Color3B(p[0], p[1], p[2]), n);
            if (_indexMapCurrent)
            {
                ++n;
                continue;
            }
            char key[32];
            const auto written = fmt::format_to_n(key, sizeof(key), "{},{}", x, y);
            const std::string_view text(key, written.size);
            auto it = _posToAtlasIndex.find(text);
            if (it == _posToAtlasIndex.end())
                _posToAtlasIndex.emplace(std::string(text), Value(n));
            else
                it.value() = Value(n);
            ++n;
        }
    }
    _indexMapCurrent = true;
}

} // namespace ax
