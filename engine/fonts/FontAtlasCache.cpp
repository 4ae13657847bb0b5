#include "engine/fonts/FontAtlasCache.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontCharMap.h"
#include "engine/fonts/FontFNT.h"
#include "engine/fonts/FontFreeType.h"
#include "engine/renderer/Texture2D.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace ax
{

std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::atlasMap()
{
    static std::unordered_map<std::string, FontAtlas*> table;
    return table;
}

const std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::getAtlasMap()
{
    return atlasMap();
}

FontAtlas* FontAtlasCache::store(std::string key, FontAtlas* atlas)
{
    if (atlas)
        atlasMap().emplace(std::move(key), atlas);
    return atlas;
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(TTFConfig* config, int pageWidth, int pageHeight)
{
    if (!config)
        return nullptr;
    const float scale = Director::getInstance()->getContentScaleFactor();
    const bool distanceField = config->distanceFieldEnabled;

    // Sizes come from scripts and mark-up: what cannot become a face size is refused before
    // any conversion.
    const float requested = distanceField ? static_cast<float>(config->faceSize) : config->fontSize;
    const float pixels = requested * scale;
    if (!std::isfinite(requested) || !std::isfinite(pixels) || std::fabs(pixels) > MaxPixelSize)
    {
        AXLOGW("{}FontAtlasCache: refused font size {} of '{}': a finite size of at most {} pixels is "
               "expected\n",
               requested, config->fontFilePath, MaxPixelSize);
        return nullptr;
    }

    int outline = 0;
    if (!distanceField)
    {
        // The stroker's glyph bitmaps grow with the square of the outline: one call from a
        // script or mark-up could ask for gigabytes.
        const float outlinePixels = static_cast<float>(config->outlineSize) * scale;
        if (config->outlineSize < 0 || outlinePixels > MaxOutlinePixels)
        {
            AXLOGW("{}FontAtlasCache: refused outline size {} of '{}': 0 to {} pixels are expected\n",
                   config->outlineSize, config->fontFilePath, MaxOutlinePixels);
            return nullptr;
        }
        outline = config->outlineSize;
        config->faceSize = static_cast<int>(config->fontSize);
    }
    const int pixelSize = static_cast<int>(static_cast<float>(config->faceSize) * scale);

    std::string key =
        distanceField
            ? fmt::format("df {} {} {} {}", pixelSize, config->fontFilePath, pageWidth, pageHeight)
            : fmt::format("{} {} {} {} {}", pixelSize, outline, config->fontFilePath, pageWidth, pageHeight);
    auto& table = atlasMap();
    auto it = table.find(key);
    if (it != table.end())
        return it->second;

    FontFreeType* font =
        FontFreeType::create(config->fontFilePath, pixelSize, config->glyphs, config->customGlyphs,
                             distanceField, static_cast<float>(outline));
    if (!font)
        return nullptr;
    FontAtlas* atlas = (pageWidth == -1 || pageHeight == -1) ? font->createFontAtlas()
                                                             : font->createFontAtlas(pageWidth, pageHeight);
    return store(std::move(key), atlas);
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(std::string_view fontFileName)
{
    return getFontAtlasFNT(fontFileName, Rect(), false);
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(std::string_view fontFileName, const Rect& imageRect,
                                           bool imageRotated)
{
    // The rectangle's size and rotation are not part of the key.
    std::string key = fmt::format("{:.2f} {:.2f} {}", imageRect.origin.x, imageRect.origin.y, fontFileName);
    auto& table = atlasMap();
    auto it = table.find(key);
    if (it != table.end())
        return it->second;
    FontFNT* font = FontFNT::create(fontFileName, imageRect, imageRotated);
    return font ? store(std::move(key), font->createFontAtlas()) : nullptr;
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(std::string_view fontFileName, std::string_view subTextureKey)
{
    std::string key = fmt::format("{} {}", subTextureKey, fontFileName);
    auto& table = atlasMap();
    auto it = table.find(key);
    if (it != table.end())
        return it->second;
    FontFNT* font = FontFNT::create(fontFileName, subTextureKey);
    return font ? store(std::move(key), font->createFontAtlas()) : nullptr;
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(std::string_view charMapFile, int itemWidth, int itemHeight,
                                               int startCharMap)
{
    std::string key = fmt::format("{} {} {} {}", itemWidth, itemHeight, startCharMap, charMapFile);
    auto& table = atlasMap();
    auto it = table.find(key);
    if (it != table.end())
        return it->second;
    FontCharMap* font = FontCharMap::create(charMapFile, itemWidth, itemHeight, startCharMap);
    return font ? store(std::move(key), font->createFontAtlas()) : nullptr;
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight,
                                               int startCharMap)
{
    if (!texture)
        return nullptr;
    std::string key =
        fmt::format("name:{}_{}_{}_{}", reinterpret_cast<uintptr_t>(texture->getBackendTexture()), itemWidth,
                    itemHeight, startCharMap);
    auto& table = atlasMap();
    auto it = table.find(key);
    if (it != table.end())
        return it->second;
    FontCharMap* font = FontCharMap::create(texture, itemWidth, itemHeight, startCharMap);
    return font ? store(std::move(key), font->createFontAtlas()) : nullptr;
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(std::string_view plistFile)
{
    std::string key(plistFile);
    auto& table = atlasMap();
    auto it = table.find(key);
    if (it != table.end())
        return it->second;
    FontCharMap* font = FontCharMap::create(plistFile);
    return font ? store(std::move(key), font->createFontAtlas()) : nullptr;
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas)
{
    if (!atlas)
        return false;
    if (atlas->getReferenceCount() == 1)
    {
        auto& table = atlasMap();
        for (auto it = table.begin(); it != table.end(); ++it)
            if (it->second == atlas)
            {
                table.erase(it);
                break;
            }
    }
    atlas->release();
    return true;
}

void FontAtlasCache::purgeCachedData()
{
    // The table is swapped out first: listeners that release an atlas during its reinit
    // find no entry to erase, and atlases they re-request land in the new table.
    std::unordered_map<std::string, FontAtlas*> old;
    old.swap(atlasMap());
    for (auto& entry : old)
    {
        FontAtlas* atlas = entry.second;
        if (atlas->getReferenceCount() != 1)
        {
            // Held across its reinit, which may release the listeners' references.
            atlas->retain();
            atlas->reinit();
            atlas->release();
        }
    }
    for (auto& entry : old)
        entry.second->release();
}

} // namespace ax
