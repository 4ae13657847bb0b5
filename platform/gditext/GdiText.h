#pragma once

// Stands in for the GDI text calls the system-font rasteriser makes on Windows: a font made
// from a LOGFONTW description (CreateFontIndirectW), text measured and drawn in a rectangle
// (DrawTextW) and a 32-bit top-down bitmap to draw into (a DIB section).
//
// Keeps: any face name succeeds, as CreateFontIndirectW does; fontconfig's match decides the
// face and its sorted fallback list supplies characters the face lacks. The description's
// face name holds at most 31 UTF-16 units. A negative height is the em height in pixels, a
// positive one the cell height (ascender - descender); weight 400 or 700. DrawTextW's flags
// DT_CALCRECT, DT_SINGLELINE, DT_WORDBREAK (lines break after spaces and between CJK
// characters, under the Chinese rules of closing and opening marks; a word longer than the
// line breaks between characters), DT_CENTER, DT_RIGHT and DT_NOCLIP; prefix
// processing ("&&" draws one "&", "&x" draws "x"). Text is drawn white on black: each drawn
// pixel's red, green and blue bytes are the glyph coverage. The height returned is
// lines x line height.
//
// LIMITATIONS: no mnemonic underline, no vertical alignment flags, no tab expansion, no
// kerning or shaping (pen advances are the hinted advances), no ellipses. C0 control
// characters neither draw nor advance.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::gditext
{

// DrawTextW's flag values.
enum : uint32_t
{
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
};

constexpr int kFaceNameUnits = 31;
constexpr int kWeightNormal = 400;
constexpr int kWeightBold = 700;

struct TextRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// What CreateFontIndirectW is given: height (negative = em height), weight and face name
// (at most kFaceNameUnits UTF-16 units).
struct LogFont
{
    int height = 0;
    int weight = kWeightNormal;
    std::u16string faceName;

    bool sameAs(const LogFont& other) const
    {
        return height == other.height && weight == other.weight && faceName == other.faceName;
    }
};

class TextFont;

// A 32-bit top-down bitmap, black when created.
class DibBitmap
{
public:
    DibBitmap(int width, int height)
        : _width(width), _height(height), _pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0)
    {
    }
    int width() const { return _width; }
    int height() const { return _height; }
    const std::vector<uint32_t>& pixels() const { return _pixels; }
    std::vector<uint32_t>& pixels() { return _pixels; }

private:
    int _width;
    int _height;
    std::vector<uint32_t> _pixels;
};

// MultiByteToWideChar with the UTF-8 code page and no MB_ERR_INVALID_CHARS: every ill-formed
// sequence becomes one U+FFFD.
std::u16string widenUtf8(std::string_view text);

// The stock default GUI font (11 pixels em height, the default face); null only when no
// font file at all can be opened.
std::shared_ptr<TextFont> stockFont();

// CreateFontIndirectW: null when no font file can be opened for the description.
std::shared_ptr<TextFont> createFont(const LogFont& description);

// The description a font was created from.
const LogFont& fontDescription(const TextFont& font);
// The path of the face fontconfig matched for the font (the first face drawn from).
std::string fontFilePath(const TextFont& font);
// Line height in whole pixels.
int fontLineHeight(const TextFont& font);

// DrawTextW: with DT_CALCRECT only measures, setting the rectangle's right and bottom edges;
// otherwise draws into the bitmap (which may be null: nothing is drawn). Returns the height
// of the text (lines x line height), 0 for an empty text.
int drawText(TextFont& font, std::u16string_view text, TextRect& rect, uint32_t flags, DibBitmap* bitmap);

// The lines drawText lays the text out in for a rectangle maxWidth wide, as code points after
// prefix processing: what each drawn line holds.
std::vector<std::u32string> textLines(TextFont& font, std::u16string_view text, uint32_t flags, int maxWidth);

} // namespace vorn::gditext
