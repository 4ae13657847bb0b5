#include "engine/fonts/FontAtlasCache.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontCharMap.h"
#include "engine/fonts/FontFNT.h"
#include "engine/fonts/FontFreeType.h"
#include "engine/renderer/Texture2D.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ax
{

std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::atlasMap()
{
    static std::unordered_map<std::string, FontAtlas*> table;
    return table;
}

FontAtlasCache::IdleList& FontAtlasCache::idleList()
{
    static IdleList list;
    return list;
}

namespace
{

// Where each atlas stands in the idle list, so that a lookup never walks it.
std::unordered_map<FontAtlas*, std::list<std::pair<std::string, FontAtlas*>>::iterator>& fontAtlasIdleIndex()
{
    static std::unordered_map<FontAtlas*, std::list<std::pair<std::string, FontAtlas*>>::iterator> index;
    return index;
}

} // namespace

FontAtlasCache::IdleList::iterator FontAtlasCache::idleFind(FontAtlas* atlas)
{
    auto& index = fontAtlasIdleIndex();
    auto it = index.find(atlas);
    return it == index.end() ? idleList().end() : it->second;
}

FontAtlasCache::IdleList::iterator FontAtlasCache::idleErase(IdleList::iterator it)
{
    fontAtlasIdleIndex().erase(it->second);
    return idleList().erase(it);
}

void FontAtlasCache::idleFront(const std::string& key, FontAtlas* atlas)
{
    IdleList& idle = idleList();
    auto it = idleFind(atlas);
    if (it != idle.end())
        idle.splice(idle.begin(), idle, it);
    else
    {
        idle.emplace_front(key, atlas);
        fontAtlasIdleIndex()[atlas] = idle.begin();
    }
}

size_t& FontAtlasCache::idleLimitValue()
{
    static size_t limit = DefaultIdleLimit;
    return limit;
}

const std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::getAtlasMap()
{
    return atlasMap();
}

void FontAtlasCache::setIdleLimit(size_t limit)
{
    idleLimitValue() = limit;
}

size_t FontAtlasCache::getIdleLimit()
{
    return idleLimitValue();
}

void FontAtlasCache::touch(const std::string& key, FontAtlas* atlas)
{
    // Most recently asked for first; whether anyone holds it is read when idle atlases go.
    idleFront(key, atlas);
}

FontAtlas* FontAtlasCache::found(std::unordered_map<std::string, FontAtlas*>::iterator it)
{
    touch(it->first, it->second);
    return it->second;
}

FontAtlas* FontAtlasCache::store(std::string key, FontAtlas* atlas)
{
    if (atlas)
    {
        touch(key, atlas);
        atlasMap().emplace(std::move(key), atlas);
    }
    return atlas;
}

size_t FontAtlasCache::releaseIdleAtlases()
{
    // Atlases that only the table holds are unused: the most recently used of them, up to
    // the limit, stay for the next label that asks; the rest are freed. Entries that are
    // in use leave the list; their last release brings them back.
    IdleList& idle = idleList();
    auto& table = atlasMap();
    const size_t limit = idleLimitValue();
    size_t kept = 0;
    size_t freed = 0;
    for (auto it = idle.begin(); it != idle.end();)
    {
        FontAtlas* atlas = it->second;
        auto entry = table.find(it->first);
        if (entry == table.end() || entry->second != atlas || atlas->getReferenceCount() != 1)
        {
            it = idleErase(it);
            continue;
        }
        if (kept < limit)
        {
            ++kept;
            ++it;
            continue;
        }
        table.erase(entry);
        it = idleErase(it);
        atlas->release();
        ++freed;
    }
    return freed;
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
        return found(it);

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
        return found(it);
    FontFNT* font = FontFNT::create(fontFileName, imageRect, imageRotated);
    return font ? store(std::move(key), font->createFontAtlas()) : nullptr;
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(std::string_view fontFileName, std::string_view subTextureKey)
{
    std::string key = fmt::format("{} {}", subTextureKey, fontFileName);
    auto& table = atlasMap();
    auto it = table.find(key);
    if (it != table.end())
        return found(it);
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
        return found(it);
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
        return found(it);
    FontCharMap* font = FontCharMap::create(texture, itemWidth, itemHeight, startCharMap);
    return font ? store(std::move(key), font->createFontAtlas()) : nullptr;
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(std::string_view plistFile)
{
    std::string key(plistFile);
    auto& table = atlasMap();
    auto it = table.find(key);
    if (it != table.end())
        return found(it);
    FontCharMap* font = FontCharMap::create(plistFile);
    return font ? store(std::move(key), font->createFontAtlas()) : nullptr;
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas)
{
    if (!atlas)
        return false;
    auto& table = atlasMap();
    IdleList& idle = idleList();
    auto owned = idleFind(atlas);
    std::string key;
    bool inTable = false;
    if (owned != idle.end())
    {
        key = owned->first;
        inTable = true;
    }
    else
    {
        for (const auto& entry : table)
            if (entry.second == atlas)
            {
                key = entry.first;
                inTable = true;
                break;
            }
    }
    if (inTable && atlas->getReferenceCount() == 1)
    {
        // The caller gives back the table's own reference: the entry goes with it.
        table.erase(key);
        if (owned != idle.end())
            idleErase(owned);
        atlas->release();
        return true;
    }
    atlas->release();
    // Held by the table alone now: idle, freed at the end of the frame unless among the
    // most recently used that the limit keeps.
    if (inTable && atlas->getReferenceCount() == 1)
        idleFront(key, atlas);
    return true;
}

void FontAtlasCache::purgeCachedData()
{
    // The table is swapped out first: listeners that release an atlas during its reinit
    // find no entry to erase, and atlases they re-request land in the new table.
    std::unordered_map<std::string, FontAtlas*> old;
    old.swap(atlasMap());
    idleList().clear();
    fontAtlasIdleIndex().clear();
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
