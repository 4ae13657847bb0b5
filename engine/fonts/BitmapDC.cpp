/*
 * Lays out one text in the selected system font and rasterises it into a bitmap kept for the
 * caller to read. Drawing first widens the text to UTF-16, then measures it, places the measured
 * box inside the requested one, and draws into a bitmap of the final size. The selected font is
 * shared state: measuring and drawing use whatever setFont left selected, and measuring may itself
 * select a smaller one. Callers therefore select the font first, then draw, then read the bitmap
 * and the line count.
 */
#include "engine/fonts/BitmapDC.h"

#include "engine/base/Log.h"
#include "platform/gditext/GdiText.h"

#include <cstdint>
#include <string>

namespace ax
{

namespace gdi = vorn::gditext;

namespace
{

gdi::LogFont bitmapDCStockDescription()
{
    // The stock font can be missing, so a plain description with a fixed height stands in and font
    // selection still has a base to start from.
    if (auto stock = gdi::stockFont())
        return gdi::fontDescription(*stock);
    gdi::LogFont description;
    description.height = -11;
    return description;
}

} // namespace

BitmapDC& BitmapDC::getInstance()
{
    // Never destroyed: the fonts it holds belong to a FreeType library that lives until exit.
    static BitmapDC* instance = new BitmapDC();
    return *instance;
}

BitmapDC::BitmapDC() : _font(gdi::stockFont()) {}

// Defined here because the header only forward-declares DibBitmap, and the unique_ptr needs the
// complete type to delete it.
BitmapDC::~BitmapDC() = default;

gdi::TextFont* BitmapDC::getDC() const
{
    return _font.get();
}

gdi::DibBitmap* BitmapDC::getBitmap() const
{
    return _bitmap.get();
}

bool BitmapDC::selectFont(std::string_view fontName, int size, bool bold)
{
    // Starts from the stock description, so an empty name keeps the stock face and a size of 0
    // keeps the stock height. The weight is replaced in either case.
    gdi::LogFont description = bitmapDCStockDescription();
    std::u16string face = gdi::widenUtf8(fontName);
    if (!face.empty())
    {
        // Cut before the comparison below, so a long name is compared and created in the same
        // shortened form. The limit counts UTF-16 units, not characters.
        if (face.size() > static_cast<size_t>(gdi::kFaceNameUnits))
            face.resize(gdi::kFaceNameUnits);
        description.faceName = std::move(face);
    }
    if (size != 0)
        description.height = -size;
    description.weight = bold ? gdi::kWeightBold : gdi::kWeightNormal;
    // Avoids creating the font again when nothing changed, which matters because the shrink loop
    // in sizeWithText selects once per trial size.
    if (_font && gdi::fontDescription(*_font).sameAs(description))
        return true;
    if (auto font = gdi::createFont(description))
    {
        _font = std::move(font);
        return true;
    }
    _font = gdi::stockFont();
    return false;
}

bool BitmapDC::setFont(std::string_view fontName, int size, bool bold)
{
    return selectFont(fontName, size, bold);
}

BitmapDCSize BitmapDC::sizeWithText(std::u16string_view text, uint32_t flags, std::string_view fontName,
                                    int fontSize, int maxWidth, int maxHeight, bool enableWrap, int overflow)
{
    if (text.empty())
        return {};
    uint32_t measureFlags = gdi::DT_CALCRECT;
    if (!enableWrap)
        measureFlags |= gdi::DT_SINGLELINE;
    // The rectangle starts at zero size and DT_CALCRECT makes the call write the text's extent
    // into it. Only a positive maxWidth sets a wrapping width and lets the alignment flags
    // through.
    gdi::TextRect rect;
    if (maxWidth > 0)
    {
        rect.right = maxWidth;
        measureFlags |= gdi::DT_WORDBREAK | (flags & (gdi::DT_CENTER | gdi::DT_RIGHT));
    }
    if (overflow == 2)
    {
        // Shrink from one pixel above the size until the text fits; the last font stays
        // selected for drawing.
        for (int height = fontSize + 1; height >= 1; --height)
        {
            selectFont(fontName, height, false);
            if (!_font)
                return {};
            // Reset for each trial, because the previous measurement overwrote it. With fontSize
            // 20 the trials run 21, 20, 19 and so on; if none fits, the result is the one measured
            // at height 1.
            rect = gdi::TextRect{0, 0, maxWidth, 0};
            gdi::drawText(*_font, text, rect, measureFlags, nullptr);
            if (rect.right <= maxWidth && rect.bottom <= maxHeight)
                break;
        }
    }
    else
    {
        if (!_font)
            return {};
        gdi::drawText(*_font, text, rect, measureFlags, nullptr);
    }
    return {rect.right, rect.bottom};
}

int BitmapDC::drawText(std::string_view text, BitmapDCSize& size, int align, std::string_view fontName,
                       int fontSize, bool enableWrap, int overflow)
{
    if (text.empty())
        return 0;
    // The two nibbles are independent: 0x32 gives horizontal 2 (right) and vertical 3 (centre).
    const int horizontal = align & 0x0F;
    const int vertical = (align >> 4) & 0x0F;
    uint32_t flags = gdi::DT_WORDBREAK;
    if (!enableWrap)
        flags |= gdi::DT_SINGLELINE;
    if (horizontal == 2)
        flags |= gdi::DT_RIGHT;
    else if (horizontal == 3)
        flags |= gdi::DT_CENTER;

    std::u16string wide = gdi::widenUtf8(text);
    if (wide.find(u'&') != std::u16string::npos)
    {
        // Doubled, so that the ampersand is drawn instead of marking a mnemonic.
        std::u16string doubled;
        doubled.reserve(wide.size() * 2);
        for (char16_t c : wide)
        {
            doubled += c;
            if (c == u'&')
                doubled += c;
        }
        wide = std::move(doubled);
    }

    // Measures the text with its ampersands already doubled, so that measuring and drawing
    // interpret the same string.
    const BitmapDCSize measured =
        sizeWithText(wide, flags, fontName, fontSize, size.width, size.height, enableWrap, overflow);
    gdi::TextRect rect{0, 0, measured.width, measured.height};
    if (size.width > 0)
    {
        // Moves the measured box inside the requested one. For a 200x50 request, a 120x20 text and
        // align 0x33, the shifts are 80 / 2 = 40 and 30 / 2 = 15, so the text is drawn in (40,
        // 15)-(160, 35).
        int shiftX = 0;
        int shiftY = 0;
        if (horizontal != 1 && measured.width < size.width)
        {
            shiftX = size.width - measured.width;
            if (horizontal != 2)
                shiftX /= 2;
        }
        // A height of 0 or less means "as tall as the text". A box shorter than the text keeps
        // clipping on and shows the text from its top, whatever the vertical alignment.
        if (size.height <= 0)
        {
            size.height = measured.height;
            flags |= gdi::DT_NOCLIP;
        }
        else if (size.height < measured.height)
            rect.bottom = size.height;
        else
        {
            flags |= gdi::DT_NOCLIP;
            const int diff = size.height - measured.height;
            shiftY = vertical == 2 ? diff : vertical == 3 ? diff / 2 : 0;
        }
        rect.left += shiftX;
        rect.right += shiftX;
        rect.top += shiftY;
        rect.bottom += shiftY;
    }
    else
        size = measured;

    // Dropped before the size checks, so a refused size cannot leave the previous text's bitmap
    // behind.
    _bitmap.reset();
    if (size.width >= 1 && size.height >= 1)
    {
        // Computed in 64 bits because two sides at the limit give 65536 x 65536, which overflows
        // an int. A 65536x256 bitmap is exactly at the pixel limit and passes; 65536x257 is
        // refused.
        const int64_t pixels = int64_t{size.width} * size.height;
        if (size.width > kMaxBitmapSide || size.height > kMaxBitmapSide || pixels > kMaxBitmapPixels)
        {
            AXLOGW("{}BitmapDC::drawText: a bitmap of {}x{} pixels is too large (at most {} pixels a side "
                   "and {} pixels)\n",
                   size.width, size.height, kMaxBitmapSide, kMaxBitmapPixels);
            return 0;
        }
        _bitmap = std::make_unique<gdi::DibBitmap>(size.width, size.height);
    }
    if (!_font)
        return 0;
    const int height = gdi::drawText(*_font, wide, rect, flags, _bitmap.get());
    const int lineHeight = gdi::fontLineHeight(*_font);
    // Derived from the drawn height: 48 pixels at a line height of 16 are 3 lines. The test guards
    // the division.
    _lineCount = lineHeight > 0 ? height / lineHeight : 0;
    return height;
}

int BitmapDC::takeLineCount()
{
    // Reading clears the count, so a second call without a new drawText in between gets 0.
    const int lines = _lineCount;
    _lineCount = 0;
    return lines;
}

} // namespace ax
