/*
 * Loads images by name, copies them into large texture pages and makes sprites that show their
 * part of a page. A request first looks the name up; on a miss the image is decoded, checked,
 * uploaded at the cursor and recorded. pageTexture is the page being filled, and it joins
 * pageTextures once its first image is uploaded. Whoever releases pages must therefore ask whether
 * the current one is in that list.
 */
#include "game/world/AtlasBuilder.h"

#include "engine/2d/Sprite.h"
#include "engine/base/Log.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/ImageRgba.h"
#include "engine/renderer/Texture2D.h"

#include <algorithm>

namespace ax
{

namespace
{

AtlasBuilder* atlasBuilderInstance = nullptr;

} // namespace

AtlasBuilder* AtlasBuilder::GetInstance()
{
    if (!atlasBuilderInstance)
        atlasBuilderInstance = new AtlasBuilder();
    return atlasBuilderInstance;
}

AtlasBuilder* AtlasBuilder::GetExistingInstance()
{
    return atlasBuilderInstance;
}

void AtlasBuilder::DestroyInstance()
{
    delete atlasBuilderInstance;
    atlasBuilderInstance = nullptr;
}

// The zeroed pixels, 2048 * 2048 * 4 = 16,777,216 bytes, stay allocated to start later pages blank
// as well.
AtlasBuilder::AtlasBuilder() : pagePixels(static_cast<size_t>(2048) * 2048 * 4, 0)
{
    newPage();
}

AtlasBuilder::~AtlasBuilder()
{
    // Asked before the loop, since a current page that is in the list is released there and must
    // not be released twice.
    const bool currentHeld =
        std::find(pageTextures.begin(), pageTextures.end(), pageTexture) != pageTextures.end();
    for (Texture2D* texture : pageTextures)
        texture->release();
    if (pageTexture && !currentHeld)
        pageTexture->release();
}

void AtlasBuilder::newPage()
{
    // A page that received no image is nobody else's: it goes here.
    if (pageTexture && std::find(pageTextures.begin(), pageTextures.end(), pageTexture) == pageTextures.end())
        pageTexture->release();
    cursorX = 0;
    cursorY = 0;
    rowHeight = 0;
    auto* texture = new Texture2D();
    if (!texture->initWithData(pagePixels.data(), pagePixels.size(), backend::PixelFormat::RGBA8,
                               backend::PixelFormat::RGBA8, pageWidth, pageHeight, false))
        AXLOGW("{}AtlasBuilder: can't create a {}x{} page\n", pageWidth, pageHeight);
    pageTexture = texture;
}

const AtlasBuilder::Entry* AtlasBuilder::findEntry(std::string_view name) const
{
    const auto found = entries.find(name);
    return found == entries.end() ? nullptr : &found->second;
}

const AtlasBuilder::Entry* AtlasBuilder::placeImage(std::string_view name)
{
    Image image;
    if (!image.initWithImageFile(name))
    {
        AXLOGW("{}AtlasBuilder: can't load image \"{}\"\n", name);
        return nullptr;
    }
    const int32_t w = image.getWidth();
    const int32_t h = image.getHeight();
    if (w <= 0 || h <= 0 || w > pageWidth || h > pageHeight)
    {
        AXLOGW("{}AtlasBuilder: image \"{}\" of {}x{} does not fit a {}x{} page\n", name, w, h, pageWidth,
               pageHeight);
        return nullptr;
    }
    std::vector<uint8_t> rgba;
    if (!copyRgba8Pixels(image, rgba))
    {
        AXLOGW("{}AtlasBuilder: image \"{}\" has pixel format {}, not RGBA8, RGB8, grey or grey-alpha\n",
               name, static_cast<int>(image.getPixelFormat()));
        return nullptr;
    }
    // With the cursor at x 2000 and a row 64 high, an image 100 wide would end at 2100, past 2048,
    // so it starts a new row at x 0, 64 pixels lower.
    if (cursorX + w > pageWidth)
    {
        cursorY += rowHeight;
        cursorX = 0;
        rowHeight = 0;
    }
    // newPage puts the cursor back at (0, 0), where the size check above guarantees a fit. Space
    // left on the old page is not filled later.
    if (cursorY + h > pageHeight)
        newPage();
    if (!pageTexture->updateWithSubData(rgba.data(), cursorX, cursorY, w, h))
    {
        AXLOGW("{}AtlasBuilder: can't upload image \"{}\" into its page\n", name);
        return nullptr;
    }
    if (std::find(pageTextures.begin(), pageTextures.end(), pageTexture) == pageTextures.end())
        pageTextures.push_back(pageTexture);
    Entry entry;
    entry.name = std::string(name);
    entry.rect = Rect(static_cast<float>(cursorX), static_cast<float>(cursorY), static_cast<float>(w),
                      static_cast<float>(h));
    entry.texture = pageTexture;
    cursorX += w;
    rowHeight = std::max(rowHeight, h);
    // Map nodes keep their address, so the pointer stays good while other images are added, until
    // clearAtlas.
    return &(entries[entry.name] = std::move(entry));
}

Sprite* AtlasBuilder::genAtlasSprite(std::string_view name)
{
    const Entry* entry = findEntry(name);
    // A failed image leaves no entry, so asking for it again loads it again.
    if (!entry)
        entry = placeImage(name);
    if (!entry)
        return nullptr;
    return Sprite::createWithTexture(entry->texture, entry->rect, false);
}

void AtlasBuilder::clearAtlas()
{
    const bool currentHeld =
        std::find(pageTextures.begin(), pageTextures.end(), pageTexture) != pageTextures.end();
    for (Texture2D* texture : pageTextures)
        texture->release();
    pageTextures.clear();
    entries.clear();
    cursorX = 0;
    cursorY = 0;
    rowHeight = 0;
    // The loop has released this page, so the pointer is cleared before newPage, which would
    // release it again. A page without images is kept and reused.
    if (currentHeld)
    {
        pageTexture = nullptr;
        newPage();
    }
}

} // namespace ax
