/*
 * Makes a bitmap font from a parsed BMFont configuration and the place of its page image inside a
 * texture. Both create overloads end in the constructor, which converts the region from pixels to
 * points; one takes the region from the caller, the other from a cached sprite frame.
 * createFontAtlas then maps each character of the configuration into that region, and the kerning
 * lookup reads the same configuration.
 */
#include "engine/fonts/FontFNT.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Director.h"
#include "engine/fonts/BMFontConfiguration.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <cmath>

namespace ax
{

FontFNT* FontFNT::create(std::string_view fntFilePath, const Rect& imageRect, bool imageRotated)
{
    BMFontConfiguration* configuration = BMFontConfiguration::create(fntFilePath);
    if (!configuration)
        return nullptr;
    auto* font = new FontFNT(configuration, imageRect, imageRotated);
    font->autorelease();
    return font;
}

FontFNT* FontFNT::create(std::string_view fntFilePath, std::string_view subTextureKey)
{
    BMFontConfiguration* configuration = BMFontConfiguration::create(fntFilePath);
    if (!configuration)
        return nullptr;
    SpriteFrame* frame = SpriteFrameCache::getInstance()->findFrame(subTextureKey);
    if (!frame)
        return nullptr;
    // The rectangle and rotation are copied out of the frame, so the font does not depend on the
    // frame afterwards. Pixels are asked for because the constructor divides by the content scale
    // itself.
    auto* font = new FontFNT(configuration, frame->getRectInPixels(), frame->isRotated());
    font->autorelease();
    return font;
}

void FontFNT::purgeCachedData()
{
    BMFontConfiguration::purgeCache();
}

FontFNT::FontFNT(BMFontConfiguration* configuration, const Rect& imageRect, bool imageRotated)
    : _configuration(configuration), _imageRotated(imageRotated),
      _fontSize(static_cast<float>(configuration->getFontSize()))
{
    // The font's own reference, given back in the destructor, keeps the configuration alive after
    // the configuration cache is purged.
    _configuration->retain();
    const float scale = Director::getInstance()->getContentScaleFactor();
    _imageRectInPoints = Rect(imageRect.origin.x / scale, imageRect.origin.y / scale,
                              imageRect.size.width / scale, imageRect.size.height / scale);
}

FontFNT::~FontFNT()
{
    _configuration->release();
}

int FontFNT::getOriginalFontSize() const
{
    return _configuration->getFontSize();
}

std::unique_ptr<int[]> FontFNT::getHorizontalKernings(const std::u32string& text, int& outNumLetters) const
{
    outNumLetters = static_cast<int>(text.size());
    if (outNumLetters <= 0)
        return nullptr;
    // The parentheses zero the array, so pairs without an entry need no write.
    std::unique_ptr<int[]> kernings(new int[static_cast<size_t>(outNumLetters)]());
    const auto& pairs = _configuration->getKerningDictionary();
    if (pairs.empty())
        return kernings;
    // A pair's kerning is stored at its first letter: in "AVA" the pair A-V goes to index 0, V-A
    // to index 1, and index 2 stays 0.
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        auto it = pairs.find(BMFontConfiguration::kerningKey(text[i], text[i + 1]));
        if (it != pairs.end())
            kernings[i] = it->second;
    }
    return kernings;
}

FontAtlas* FontFNT::createFontAtlas()
{
    const auto& definitions = _configuration->getFontDefDictionary();
    const auto* characters = _configuration->getCharacterSet();
    // Checked before the atlas exists, so these early returns have nothing to release.
    if (definitions.empty() || !characters || characters->empty() ||
        _configuration->getCommonLineHeight() == 0)
        return nullptr;

    auto* atlas = new FontAtlas(this);
    const float originalSize = static_cast<float>(_configuration->getFontSize());
    // Nearly equal sizes give exactly 1, which also avoids dividing zero by zero when the
    // configuration's size is 0.
    const float factor =
        std::fabs(_fontSize - originalSize) < 1.1920929e-07f ? 1.0f : _fontSize / originalSize;
    atlas->setLineHeight(factor * static_cast<float>(_configuration->getCommonLineHeight()));

    const float scale = Director::getInstance()->getContentScaleFactor();
    const Rect& image = _imageRectInPoints;
    for (const auto& entry : definitions)
    {
        const BMFontDef& def = entry.second;
        FontLetterDefinition letter;
        if (_imageRotated)
        {
            // In a turned region the glyph's y runs backwards along U and its x runs along V. With
            // a region at x 100 and height 50, a glyph at y 10 with height 8 starts at U = 100 +
            // 50 - 10 - 8 = 132, at scale 1.
            letter.U =
                image.origin.x + image.size.height - def.rect.origin.y / scale - def.rect.size.height / scale;
            letter.V = image.origin.y + def.rect.origin.x / scale;
        }
        else
        {
            letter.U = image.origin.x + def.rect.origin.x / scale;
            letter.V = image.origin.y + def.rect.origin.y / scale;
        }
        letter.width = def.rect.size.width / scale;
        letter.height = def.rect.size.height / scale;
        // Offsets and advance are copied as the configuration gives them, without the division by
        // scale that the position and size get.
        letter.offsetX = def.xOffset;
        letter.offsetY = def.yOffset;
        letter.pageIndex = 0;
        letter.valid = true;
        letter.xAdvance = def.xAdvance;
        letter.rotated = _imageRotated;
        atlas->addLetterDefinition(def.charId, letter);
    }

    TextureCache* textures = Director::getInstance()->getTextureCache();
    Texture2D* texture = textures ? textures->addImage(_configuration->getAtlasName()) : nullptr;
    if (!texture)
    {
        // Drops the reference from new, so a page image that does not load leaves no half-built
        // atlas behind.
        atlas->release();
        return nullptr;
    }
    atlas->addTexture(texture, 0);
    return atlas;
}

} // namespace ax
