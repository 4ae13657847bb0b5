/*
 * Renders missing glyphs of a FreeType font and packs them in rows, left to right and top to
 * bottom, into fixed-size page textures. One CPU buffer holds the current page; glyphs are drawn
 * into it, and the changed band of rows is then uploaded to that page's texture. The packing
 * position, the row height and the buffer persist between calls, so later texts continue where
 * earlier ones stopped. Fonts of other kinds skip this machinery and have their letters and
 * textures added from outside.
 */
#include "engine/fonts/FontAtlas.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Geometry.h"
#include "engine/base/Log.h"
#include "engine/fonts/FontFreeType.h"
#include "engine/renderer/Texture2D.h"

#include <algorithm>
#include <cstring>

namespace ax
{

FontAtlas::FontAtlas(Font* font)
    : FontAtlas(font, DefaultPageWidth, DefaultPageHeight, Director::getInstance()->getContentScaleFactor())
{
}

FontAtlas::FontAtlas(Font* font, int pageWidth, int pageHeight, float scaleFactor)
    : _font(font), _width(pageWidth), _height(pageHeight), _scaleFactor(scaleFactor)
{
    // Retained before the type check, so the release in the destructor is balanced for every kind
    // of font. The font must not be null.
    _font->retain();
    _fontFreeType = dynamic_cast<FontFreeType*>(font);
    // For other fonts the line height stays 0 and the pixel format NONE until someone fills the
    // atlas; prepareLetterDefinitions and reinit then do nothing.
    if (!_fontFreeType)
        return;

    _lineHeight = static_cast<float>(_font->getFontLineHeight());
    _fontAscender = _fontFreeType->getFontAscender();
    // Two extra pixels per cell, one on each side of the glyph. A distance field adds its spread
    // on both sides as well.
    _letterEdgeExtend = 2;
    if (_fontFreeType->isDistanceFieldEnabled())
        _letterPadding = 2 * FontFreeType::DistanceMapSpread;
    const float outline = _fontFreeType->getOutlineSize();
    if (outline > 0.0f)
    {
        // The outline extends the line both above and below. Outlined glyphs take two bytes a
        // pixel, hence the stride shift of 1, which doubles sizes and offsets into the buffer.
        _lineHeight += 2.0f * outline;
        _pixelFormat = backend::PixelFormat::RG8;
        _strideShift = 1;
    }
    else
    {
        _pixelFormat = backend::PixelFormat::R8;
        _strideShift = 0;
    }
}

FontAtlas::~FontAtlas()
{
    _font->release();
    releaseTextures();
}

void FontAtlas::releaseTextures()
{
    for (auto& page : _atlasTextures)
        page.second->release();
    _atlasTextures.clear();
}

void FontAtlas::ensurePageBuffer()
{
    // Allocates only once; later pages reuse the buffer. A 512x512 page takes 262144 bytes in R8
    // and twice that in RG8. Negative sides count as 0 rather than wrapping to a huge size.
    if (_currentPageData.empty())
        _currentPageData.resize(
            (static_cast<size_t>(std::max(_width, 0)) * static_cast<size_t>(std::max(_height, 0)))
            << _strideShift);
}

void FontAtlas::addNewPage()
{
    ensurePageBuffer();
    // Wipes the only CPU copy of the previous page, so its pending rows must be uploaded before
    // this call.
    std::fill(_currentPageData.begin(), _currentPageData.end(), uint8_t{0});

    auto* texture = new Texture2D();
    texture->initWithData(_currentPageData.data(), _currentPageData.size(), _pixelFormat, _pixelFormat,
                          _width, _height, false);
    // A new page follows the filtering chosen for the atlas so far, so that pages do not differ.
    if (_antialiasEnabled)
        texture->setAntiAliasTexParameters();
    else
        texture->setAliasTexParameters();

    ++_currentPage;
    auto it = _atlasTextures.find(_currentPage);
    if (it != _atlasTextures.end())
        it->second->release();
    _atlasTextures[_currentPage] = texture;
    // Only the vertical position is reset here; callers reset the horizontal position and the row
    // height themselves.
    _currentPageOrigY = 0.0f;
}

void FontAtlas::findNewCharacters(const std::u32string& u32Text, std::set<char32_t>& charset) const
{
    // Nothing is known yet, so the lookups can be skipped. In both branches the set removes
    // repeated characters.
    if (_letterDefinitions.empty())
    {
        charset.insert(u32Text.begin(), u32Text.end());
        return;
    }
    for (char32_t c : u32Text)
        if (_letterDefinitions.find(c) == _letterDefinitions.end())
            charset.insert(c);
}

bool FontAtlas::prepareLetterDefinitions(const std::u32string& utf32Text)
{
    if (!_fontFreeType)
        return false;

    // An empty buffer means that no page has been started. The page number goes to -1 so that
    // addNewPage makes page 0.
    if (_currentPageData.empty())
    {
        ensurePageBuffer();
        _currentPage = -1;
        addNewPage();
    }

    std::set<char32_t> newChars;
    findNewCharacters(utf32Text, newChars);
    // The result tells whether new characters were processed, not whether they could be rendered:
    // true is also returned when they all failed.
    if (newChars.empty())
        return false;

    // The upload band starts at the top of the current row, which may already hold glyphs from
    // earlier calls. They are still in the buffer, so uploading them again changes nothing.
    int startY = static_cast<int>(_currentPageOrigY);
    const int halfPadding = _letterPadding / 2;
    const int halfEdge = _letterEdgeExtend / 2;

    // A page is finished when the next cell no longer fits on it: uploaded (from where
    // this call started on it), then packing goes on at the top of a fresh page.
    auto startNewPage = [&]()
    {
        // Must come before addNewPage, which clears the buffer and advances the page number that
        // the upload uses.
        updateTextureContent(_pixelFormat, startY);
        startY = 0;
        addNewPage();
        _currentPageOrigX = 0.0f;
        _currLineHeight = 0;
    };

    for (char32_t c : newChars)
    {
        int bitmapWidth = 0;
        int bitmapHeight = 0;
        Rect rect;
        int xAdvance = 0;
        const uint8_t* bitmap = _fontFreeType->getGlyphBitmap(c, bitmapWidth, bitmapHeight, rect, xAdvance);

        FontLetterDefinition letter;
        // A character without pixels, such as a space, has no cell but stays valid if it moves the
        // pen. The entry is stored even when invalid, so the character is not requested from the
        // font again.
        if (!bitmap || bitmapWidth < 1 || bitmapHeight < 1)
        {
            letter.valid = xAdvance != 0;
            letter.xAdvance = xAdvance;
            _currentPageOrigX += 1.0f;
            _letterDefinitions[c] = letter;
            continue;
        }

        // The cell is the glyph plus its margins: without a distance field, a 20x24 glyph takes a
        // 22x26 cell.
        const float cellWidth = static_cast<float>(_letterPadding) + rect.size.width + _letterEdgeExtend;
        const float cellHeight = static_cast<float>(_letterPadding) + rect.size.height + _letterEdgeExtend;
        // Such a cell would not fit even on an empty page, so starting new pages could not help.
        // Past this check, a fresh page has room for the cell.
        if (cellWidth > static_cast<float>(_width) || cellHeight > static_cast<float>(_height))
        {
            AXLOGW(
                "{}FontAtlas: left out U+{:04X} of font '{}': its {}x{} cell is larger than the {}x{} page\n",
                static_cast<uint32_t>(c), _fontFreeType->getFontName(), cellWidth, cellHeight, _width,
                _height);
            _letterDefinitions[c] = letter;
            _leftOutLetters.insert(c);
            continue;
        }

        // The cell begins before the glyph by half the margins, so the offsets move back by the
        // same amount. Without a distance field, an ascender of 20 and an origin y of -15 give 20
        // - 15 - 0 - 1 = 4.
        letter.offsetX = rect.origin.x - halfPadding - halfEdge;
        letter.offsetY = _fontAscender + rect.origin.y - halfPadding - halfEdge;

        // On a 512-pixel page, a 22-pixel cell at x 500 would end at 522, so it opens a new row. A
        // new row also needs space for a whole line, or packing moves to the next page.
        if (_currentPageOrigX + cellWidth > static_cast<float>(_width))
        {
            _currentPageOrigX = 0.0f;
            _currentPageOrigY += static_cast<float>(_currLineHeight);
            _currLineHeight = 0;
            if (_currentPageOrigY + _lineHeight + _letterPadding + _letterEdgeExtend >=
                static_cast<float>(_height))
                startNewPage();
        }
        // Catches a cell taller than the rest of the page, which the line-height test above can
        // miss and which does not run at all when the row continues.
        if (_currentPageOrigY + cellHeight > static_cast<float>(_height))
            startNewPage();

        _currLineHeight = std::max(_currLineHeight, _letterEdgeExtend + _letterPadding + bitmapHeight);
        _fontFreeType->renderCharAt(_currentPageData.data(), static_cast<int>(_currentPageOrigX) + halfEdge,
                                    static_cast<int>(_currentPageOrigY) + halfEdge, bitmap, bitmapWidth,
                                    bitmapHeight, _width, _height);

        // Cell position and size are divided by the scale factor: pixel 100 at factor 2 is stored
        // as 50. The offsets and the advance are stored without this division.
        letter.U = _currentPageOrigX / _scaleFactor;
        letter.V = _currentPageOrigY / _scaleFactor;
        letter.width = cellWidth / _scaleFactor;
        letter.height = cellHeight / _scaleFactor;
        letter.pageIndex = _currentPage;
        letter.valid = true;
        letter.xAdvance = xAdvance;
        letter.rotated = false;
        _letterDefinitions[c] = letter;

        // One free column separates neighbouring cells.
        _currentPageOrigX += cellWidth + 1.0f;
    }

    // Uploads the last page's rows; pages filled earlier in this call were uploaded when they were
    // finished.
    updateTextureContent(_pixelFormat, startY);
    return true;
}

void FontAtlas::updateTextureContent(backend::PixelFormat /*format*/, int startY)
{
    auto it = _atlasTextures.find(_currentPage);
    if (it == _atlasTextures.end() || _currentPageData.empty() || startY < 0 || startY >= _height)
        return;
    // The band reaches from startY to the bottom of the current row. With startY 52, the row at
    // 104 and a row height of 26, that is 78 rows. The second limit keeps it inside the page.
    int height = std::min(_height, static_cast<int>(_currentPageOrigY) + _currLineHeight - startY);
    height = std::min(height, _height - startY);
    if (height <= 0)
        return;
    // Rows are uploaded at full page width, so the source offset is whole rows: row 52 of a
    // 512-wide page begins at byte 26624 in R8 and 53248 in RG8.
    const size_t offset = (static_cast<size_t>(startY) * static_cast<size_t>(_width)) << _strideShift;
    it->second->updateWithSubData(_currentPageData.data() + offset, 0, startY, _width, height);
}

void FontAtlas::addTexture(Texture2D* texture, int slot)
{
    if (!texture)
        return;
    // Retained before the old page is released, so adding the texture already in this slot cannot
    // destroy it.
    texture->retain();
    auto it = _atlasTextures.find(slot);
    if (it != _atlasTextures.end())
        it->second->release();
    _atlasTextures[slot] = texture;
}

Texture2D* FontAtlas::getTexture(int slot) const
{
    // The pointer is lent without a new reference; a caller that keeps it past reinit or the
    // atlas's life must retain it.
    auto it = _atlasTextures.find(slot);
    return it == _atlasTextures.end() ? nullptr : it->second;
}

bool FontAtlas::getLetterDefinitionForChar(char32_t utf32Char, FontLetterDefinition& letterDefinition) const
{
    auto it = _letterDefinitions.find(utf32Char);
    if (it == _letterDefinitions.end())
        return false;
    letterDefinition = it->second;
    return letterDefinition.valid;
}

void FontAtlas::addLetterDefinition(char32_t utf32Char, const FontLetterDefinition& letterDefinition)
{
    // Replaces an existing entry. A character stored here counts as known, so
    // prepareLetterDefinitions will not render it.
    _letterDefinitions[utf32Char] = letterDefinition;
}

void FontAtlas::scaleFontLetterDefinition(float scaleFactor)
{
    // Multiplies the stored values in place, so repeated calls compound, and letters added later
    // are not affected. The advance loses its fraction: 7 at a factor of 1.5 becomes 10.
    for (auto& entry : _letterDefinitions)
    {
        FontLetterDefinition& letter = entry.second;
        letter.width *= scaleFactor;
        letter.height *= scaleFactor;
        letter.offsetX *= scaleFactor;
        letter.offsetY *= scaleFactor;
        letter.xAdvance = static_cast<int>(static_cast<float>(letter.xAdvance) * scaleFactor);
    }
}

void FontAtlas::setAliasTexParameters()
{
    if (!_antialiasEnabled)
        return;
    // Nothing here switches it back on. Later pages read the flag in addNewPage.
    _antialiasEnabled = false;
    for (auto& page : _atlasTextures)
        page.second->setAliasTexParameters();
}

std::string FontAtlas::getFontName() const
{
    if (!_fontFreeType)
        return {};
    const std::string& name = _fontFreeType->getFontName();
    // Keeps what follows the last slash, so "fonts/a.ttf" gives "a.ttf". A backslash is considered
    // only when the name has no forward slash.
    size_t pos = name.rfind('/');
    if (pos == std::string::npos)
        pos = name.rfind('\\');
    return pos == std::string::npos ? name : name.substr(pos + 1);
}

void FontAtlas::reinit()
{
    if (!_fontFreeType)
        return;
    // The old pages go before the numbering restarts. Texture pointers taken from this atlas
    // earlier are no longer kept alive by it.
    releaseTextures();
    _currentPageOrigX = 0.0f;
    _currentPageOrigY = 0.0f;
    _currLineHeight = 0;
    _letterDefinitions.clear();
    _leftOutLetters.clear();
    ensurePageBuffer();
    _currentPage = -1;
    addNewPage();

    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (dispatcher)
    {
        // Sent last, when an empty page 0 is in place, so a listener can prepare its text again
        // from inside the event.
        dispatcher->dispatchCustomEvent(CMD_PURGE_FONTATLAS, this);
        dispatcher->dispatchCustomEvent(CMD_RESET_FONTATLAS, this);
    }
}

} // namespace ax
