/*
 * Builds a font from a single image holding a grid of equal cells. The create overloads taking a
 * path or a property list load the image through the director's texture cache, then meet in the
 * overload taking a texture, so the null check there covers a failed load too. createFontAtlas
 * later turns the grid into letter definitions and hands the same texture to the atlas as page 0.
 */
#include "engine/fonts/FontCharMap.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <cstdint>
#include <string>

namespace ax
{

namespace
{

// Gives null when the director has no texture cache, which create then treats like an image that
// did not load.
Texture2D* charMapImage(std::string_view path)
{
    TextureCache* textures = Director::getInstance()->getTextureCache();
    return textures ? textures->addImage(path) : nullptr;
}

} // namespace

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
{
    if (!texture)
        return nullptr;
    auto* font = new FontCharMap(texture, itemWidth, itemHeight, startCharMap);
    font->autorelease();
    return font;
}

FontCharMap* FontCharMap::create(std::string_view charMapFile, int itemWidth, int itemHeight,
                                 int startCharMap)
{
    return create(charMapImage(charMapFile), itemWidth, itemHeight, startCharMap);
}

FontCharMap* FontCharMap::create(std::string_view plistFile)
{
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(plistFile))
    {
        // Without its list the grid would name the list's folder as its image.
        AXLOGW("{}FontCharMap: can't find the property list \"{}\"\n", plistFile);
        return nullptr;
    }
    // The full path is resolved first because the image is looked up beside the list: a list at
    // "a/b/list.plist" naming "x.png" loads "a/b/x.png".
    const std::string fullPath = files->fullPathForFilename(plistFile);
    const size_t slash = fullPath.rfind('/');
    const std::string folder = (slash == std::string::npos ? fullPath : fullPath.substr(0, slash)) + "/";

    ValueMap dict = files->getValueMapFromFile(fullPath);
    const std::string imagePath = folder + dict["textureFilename"].asString();
    const int width = dict["itemWidth"].asInt();
    const int height = dict["itemHeight"].asInt();
    const int startChar = dict["firstChar"].asInt();
    return create(charMapImage(imagePath), width, height, startChar);
}

FontCharMap::FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
    : _texture(texture), _mapStartChar(startCharMap), _itemWidth(itemWidth), _itemHeight(itemHeight)
{
}

FontAtlas* FontCharMap::createFontAtlas()
{
    const Size& size = _texture->getContentSizeInPixels();
    // Only whole cells count: an image 100 pixels wide with cells of 32 has 3 columns, and the
    // last 4 pixels are ignored. A cell size of zero or less gives no columns instead of a
    // division by zero, and the atlas then has no letters.
    const int columns = _itemWidth > 0 ? static_cast<int>(size.width / static_cast<float>(_itemWidth)) : 0;
    const int rows = _itemHeight > 0 ? static_cast<int>(size.height / static_cast<float>(_itemHeight)) : 0;
    // Every cell becomes a letter definition: tiny cells on a large image would make millions.
    const int64_t cells = static_cast<int64_t>(columns) * rows;
    if (cells > MaxCells)
    {
        AXLOGW("{}FontCharMap: refused the {} x {} cells of {} x {} pixels in '{}': at most {} cells\n",
               columns, rows, _itemWidth, _itemHeight, _texture->getPath(), MaxCells);
        return nullptr;
    }

    auto* atlas = new FontAtlas(this);
    atlas->setLineHeight(static_cast<float>(_itemHeight));

    const float scale = Director::getInstance()->getContentScaleFactor();
    FontLetterDefinition letter;
    // Cell size goes from pixels to points here, while xAdvance below stays in pixels: at scale 2
    // a 32-pixel cell is 16 wide with an advance of 32.
    letter.width = static_cast<float>(_itemWidth) / scale;
    letter.height = static_cast<float>(_itemHeight) / scale;
    letter.offsetX = 0.0f;
    letter.offsetY = 0.0f;
    letter.pageIndex = 0;
    letter.valid = true;
    letter.xAdvance = _itemWidth;
    letter.rotated = false;

    // Codes run on across rows: with 16 columns and a first character of 32, the second row starts
    // at 48.
    char32_t code = static_cast<char32_t>(_mapStartChar);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
        {
            letter.U = static_cast<float>(column * _itemWidth) / scale;
            letter.V = static_cast<float>(row * _itemHeight) / scale;
            atlas->addLetterDefinition(code++, letter);
        }

    atlas->addTexture(_texture, 0);
    return atlas;
}

} // namespace ax
