/*
 * Turns each byte of a text into one textured quad cut from a grid image. The create functions
 * return an autoreleased label once its initWithString succeeds, and an initWithString that gets a
 * usable texture sets the start character and then calls setString. setString makes room in the
 * atlas, stores the text and has updateAtlasValues write positions, texture coordinates and
 * colours; updateColor later rewrites the colours alone. The text, the atlas quads and
 * _quadsToDraw have to agree, so a change of the shown text goes through setString.
 */
#include "engine/fonts/LabelAtlas.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdint>

namespace ax
{

LabelAtlas* LabelAtlas::create()
{
    auto* label = new LabelAtlas();
    label->autorelease();
    return label;
}

LabelAtlas* LabelAtlas::create(std::string_view text, std::string_view fntFile)
{
    auto* label = new LabelAtlas();
    if (label->initWithString(text, fntFile))
    {
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

LabelAtlas* LabelAtlas::create(std::string_view text, std::string_view charMapFile, int itemWidth,
                               int itemHeight, int startCharMap)
{
    // The label joins the autorelease pool only after a successful init. Until then no pool refers
    // to it, so the failure path can delete it directly.
    auto* label = new LabelAtlas();
    if (label->initWithString(text, charMapFile, itemWidth, itemHeight, startCharMap))
    {
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

LabelAtlas* LabelAtlas::create(std::string_view text, Texture2D* texture, int itemWidth, int itemHeight,
                               int startCharMap)
{
    auto* label = new LabelAtlas();
    if (label->initWithString(text, texture, itemWidth, itemHeight, startCharMap))
    {
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

LabelAtlas::~LabelAtlas() = default;

bool LabelAtlas::initWithString(std::string_view text, std::string_view charMapFile, int itemWidth,
                                int itemHeight, int startCharMap)
{
    // Having no director means having no texture cache, which ends in the same failure path as an
    // image that does not load.
    TextureCache* cache = getDirector() ? getDirector()->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(charMapFile) : nullptr;
    if (!texture)
    {
        AXLOGE("{}LabelAtlas: can't load the character map \"{}\"\n", charMapFile);
        return false;
    }
    return initWithString(text, texture, itemWidth, itemHeight, startCharMap);
}

bool LabelAtlas::initWithString(std::string_view text, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap)
{
    if (!AtlasNode::initWithTexture(texture, itemWidth, itemHeight, static_cast<int>(text.size())))
        return false;
    // updateAtlasValues, reached through setString, subtracts _mapStartChar to find each cell, so
    // it has to be set first.
    _mapStartChar = startCharMap;
    setString(text);
    return true;
}

bool LabelAtlas::initWithString(std::string_view text, std::string_view fntFile)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string full = files->fullPathForFilename(fntFile);
    // The image is looked up beside the property list: /fonts/score.plist with textureFilename
    // digits.png gives /fonts/digits.png.
    const size_t slash = full.rfind('/');
    const std::string folder = (slash == std::string::npos ? full : full.substr(0, slash)) + "/";

    const ValueMap dict = files->getValueMapFromFile(full);
    auto read = [&dict](const char* key) -> Value
    {
        auto it = dict.find(key);
        return it == dict.end() ? Value() : it->second;
    };
    // The cell size in the file is divided by the content scale and truncated: 32 at scale 2
    // becomes 16. Unless _countInPixels is set, updateAtlasValues multiplies by the scale again
    // and is back at 32 texture pixels.
    const float scale = getDirector() ? getDirector()->getContentScaleFactor() : 1.0f;
    const std::string image = folder + read("textureFilename").asString();
    const int width = static_cast<int>(static_cast<float>(read("itemWidth").asInt()) / scale);
    const int height = static_cast<int>(static_cast<float>(read("itemHeight").asInt()) / scale);
    const int start = read("firstChar").asInt();

    TextureCache* cache = getDirector() ? getDirector()->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(image) : nullptr;
    // Scripts rely on getting a label: a bad grid leaves one that draws nothing.
    if (!texture || !AtlasNode::initWithTexture(texture, width, height, static_cast<int>(text.size())))
    {
        AXLOGE("{}LabelAtlas: the character grid \"{}\" gives no image or cells; the label draws nothing\n",
               fntFile);
        // Keeps getString truthful although no quads are written; the start character is left as
        // it was.
        _string = text;
        return true;
    }
    _mapStartChar = start;
    setString(text);
    return true;
}

void LabelAtlas::setString(std::string_view text)
{
    // The length counts bytes, not letters: a character stored as two UTF-8 bytes takes two quads.
    const size_t length = text.size();
    if (length > static_cast<size_t>(TextureAtlas::MAX_CAPACITY))
    {
        AXLOGE("{}LabelAtlas::setString: refused a text of {} bytes: at most {}\n", length,
               TextureAtlas::MAX_CAPACITY);
        return;
    }
    const int n = static_cast<int>(length);
    // Growth comes before _string changes, so a failure leaves the earlier text, quads and size in
    // place. A shorter text does not shrink the atlas.
    if (_textureAtlas && n > _textureAtlas->getCapacity())
    {
        if (!_textureAtlas->resizeCapacity(n))
        {
            AXLOGE("{}LabelAtlas::setString: can't grow the atlas to {} quads\n", n);
            return;
        }
    }
    _string = text;
    updateAtlasValues();
    setContentSize(Size(itemsWidth(n), static_cast<float>(_itemHeight)));
    // Quads past n can still hold characters of a longer earlier text, since updateAtlasValues
    // never lowers the atlas total. This count carries the present length.
    _quadsToDraw = n;
}

std::string LabelAtlas::getDescription() const
{
    return fmt::format("<LabelAtlas | Tag = {}, Label = '{}'>", _tag, _string);
}

void LabelAtlas::updateAtlasValues()
{
    // _itemsPerRow is a divisor in the loop below, so zero has to stop here.
    if (_itemsPerRow == 0 || !_textureAtlas || !_textureAtlas->getTexture())
        return;
    const int n = static_cast<int>(_string.size());
    // The loop writes straight into the quad array, so a text longer than the capacity would run
    // past its end.
    if (n > _textureAtlas->getCapacity())
        return;
    Texture2D* texture = _textureAtlas->getTexture();
    const float textureWide = static_cast<float>(texture->getPixelsWide());
    const float textureHigh = static_cast<float>(texture->getPixelsHigh());
    // Texture coordinates are fractions of the texture's pixel size, so the cell size is brought
    // to pixels first, unless it is counted in pixels already.
    const float scale = _countInPixels || !getDirector() ? 1.0f : getDirector()->getContentScaleFactor();
    const float itemW = static_cast<float>(_itemWidth) * scale;
    const float itemH = static_cast<float>(_itemHeight) * scale;
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);

    PosColorTexQuad* quads = _textureAtlas->getQuads();
    for (int i = 0; i < n; ++i)
    {
        // With start character 32 and 16 cells per row, 'A' (65) gives 33, which is row 2, column
        // 1. Byte 31 wraps to 255, which is row 15, column 15.
        const auto a = static_cast<uint8_t>(static_cast<unsigned char>(_string[static_cast<size_t>(i)]) -
                                            static_cast<unsigned>(_mapStartChar));
        const int row = a / _itemsPerRow;
        const int column = a % _itemsPerRow;

        const float left = static_cast<float>(column) * itemW / textureWide;
        const float right = left + itemW / textureWide;
        const float top = static_cast<float>(row) * itemH / textureHigh;
        const float bottom = top + itemH / textureHigh;

        PosColorTexQuad& quad = quads[i];
        // Vertex order: top-left, bottom-left, top-right, bottom-right.
        quad.vertices[0].texCoord = Tex2F{left, top};
        quad.vertices[1].texCoord = Tex2F{left, bottom};
        quad.vertices[2].texCoord = Tex2F{right, top};
        quad.vertices[3].texCoord = Tex2F{right, bottom};

        // The right edge of quad i and the left edge of quad i + 1 come from the same call, so
        // neighbours meet without a gap.
        const float x0 = itemsWidth(i);
        const float x1 = itemsWidth(i + 1);
        const auto h = static_cast<float>(_itemHeight);
        quad.vertices[0].position = Vec3(x0, h, 0.0f);
        quad.vertices[1].position = Vec3(x0, 0.0f, 0.0f);
        quad.vertices[2].position = Vec3(x1, h, 0.0f);
        quad.vertices[3].position = Vec3(x1, 0.0f, 0.0f);
        for (auto& vertex : quad.vertices)
            vertex.color = color;
    }
    if (_textureAtlas->getTotalQuads() < n)
        _textureAtlas->increaseTotalQuadsWith(n - _textureAtlas->getTotalQuads());
}

void LabelAtlas::updateColor()
{
    if (!_textureAtlas)
        return;
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    // Premultiplies the colour for blending that expects it: red 200 at opacity 128 becomes 100,
    // the fraction being dropped.
    if (_opacityModifyRGB)
    {
        color.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        color.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        color.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    // A stored text may have fewer quads than bytes, for example when updateAtlasValues returned
    // early; the smaller count keeps the loop on quads that exist.
    const int n = std::min(static_cast<int>(_string.size()), _textureAtlas->getTotalQuads());
    PosColorTexQuad* quads = _textureAtlas->getQuads();
    for (int i = 0; i < n; ++i)
    {
        PosColorTexQuad quad = quads[i];
        for (auto& vertex : quad.vertices)
            vertex.color = color;
        _textureAtlas->updateQuad(&quad, i);
    }
}

} // namespace ax
