/*
 * Lays out UTF-16 text and draws it as grey levels into a bitmap, with fontconfig choosing font
 * files and FreeType rendering them. Opening a font builds a sorted list of candidate files; the
 * first that opens sets the line metrics and the others stand in for characters it lacks.
 * Measuring, drawing and line splitting share one layout pass, which turns text into code points,
 * sums cached advances and cuts lines. A font's faces, glyph slots and caches change even while
 * measuring and are not locked, so one font must not be used from two threads at once.
 */
#include "platform/gditext/GdiText.h"

#include "engine/base/StringUtils.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace vorn::gditext
{

namespace
{

// Negative, so setSize reads it as an em of 11 pixels and not as a cell height.
constexpr int kStockFontHeight = -11;

// A FreeType library of our own: GDI shares nothing with the engine's font state, and this
// one lives until the process ends.
FT_Library gdiFreeTypeLibrary()
{
    // Initialised once, on first use. A failure is kept as null too, so later fonts fail to open
    // without another try.
    static FT_Library library = []
    {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0)
            return static_cast<FT_Library>(nullptr);
        return lib;
    }();
    return library;
}

// Converts to UTF-8 for fontconfig, which takes byte strings. Surrogate pairs are joined first; a
// surrogate without its partner is dropped.
std::string narrowUtf16(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step
            // past the low half keeps it from being read again.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            // Six payload bits go in each trailing byte, the rest in the lead: U+00E9 becomes C3
            // A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

// One candidate from the sorted set. The path is a copy, but the charset pointer is borrowed and
// stays valid as long as the TextFont keeps its set.
struct GdiFaceFile
{
    std::string path;
    int index = 0;
    FcCharSet* charset = nullptr; // owned by the font set
};

// Owns the font set and the faces opened from it. The other methods expect open to have succeeded,
// which createFont ensures by handing out no font that failed.
class TextFont
{
public:
    ~TextFont()
    {
        // Null entries mark files that failed to open, so they are skipped. FT_Done_Face needs a
        // live library; the shared one is not torn down, so this also works for the stock font at
        // exit.
        for (auto& [slot, face] : _faces)
            if (face)
                FT_Done_Face(face);
        if (_set)
            FcFontSetDestroy(_set);
    }

    // Meant to run once per object. A false return may leave the set and some faces in place; the
    // destructor releases them.
    bool open(const LogFont& description)
    {
        _description = description;
        FT_Library library = gdiFreeTypeLibrary();
        if (!library || !FcInit())
            return false;
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
            return false;
        const std::string family = narrowUtf16(description.faceName);
        // Without a family the pattern leaves the choice to fontconfig's configured defaults.
        if (!family.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        // Weight has two levels here: anything below kWeightBold adds no weight request.
        if (description.weight >= kWeightBold)
            FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
        // Both substitutions must run before the sort: the first applies the configured rules and
        // aliases, the second fills in properties still unset.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // FcTrue trims the list, leaving out fonts that add no characters beyond those of the
        // fonts before them, which keeps the fallback search short.
        _set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        FcPatternDestroy(pattern);
        if (!_set)
            return false;
        for (int i = 0; i < _set->nfont; ++i)
        {
            // Entries without a file path are skipped, so positions in _files may differ from
            // those in the set. Later code uses _files positions.
            GdiFaceFile file;
            FcChar8* path = nullptr;
            if (FcPatternGetString(_set->fonts[i], FC_FILE, 0, &path) != FcResultMatch || !path)
                continue;
            file.path = reinterpret_cast<const char*>(path);
            FcPatternGetInteger(_set->fonts[i], FC_INDEX, 0, &file.index);
            FcPatternGetCharSet(_set->fonts[i], FC_CHARSET, 0, &file.charset);
            _files.push_back(std::move(file));
        }
        // The first face that opens is the font's own; its metrics set the line height.
        for (size_t i = 0; i < _files.size(); ++i)
        {
            if (FT_Face face = faceAt(i))
            {
                _primary = i;
                // Metrics are in 1/64 pixel. The ascender rounds up and the negative descender
                // rounds down, so glyphs fit: 10.25 gives 11, -2.5 gives -3, and the line height
                // is 14.
                _ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
                _descender = static_cast<int>(face->size->metrics.descender >> 6);
                return true;
            }
        }
        return false;
    }

    const LogFont& description() const { return _description; }
    std::string primaryPath() const { return _files.empty() ? std::string() : _files[_primary].path; }
    int ascender() const { return _ascender; }
    int lineHeight() const { return _ascender - _descender; }

    // The face that draws the character: the font's own when it has it, else the first of
    // the fallback list that does, else the font's own (its missing-glyph box).
    FT_Face faceFor(uint32_t c)
    {
        // Not null after a successful open: this face was already opened there and comes from the
        // cache.
        FT_Face primary = faceAt(_primary);
        if (FT_Get_Char_Index(primary, c) != 0)
            return primary;
        auto cached = _fallbackByChar.find(c);
        if (cached != _fallbackByChar.end())
            return cached->second;
        FT_Face chosen = primary;
        for (size_t i = 0; i < _files.size(); ++i)
        {
            // The charset rules a file out without opening it. A file with no charset has to be
            // opened and asked.
            if (i == _primary || (_files[i].charset && !FcCharSetHasChar(_files[i].charset, c)))
                continue;
            FT_Face face = faceAt(i);
            if (face && FT_Get_Char_Index(face, c) != 0)
            {
                chosen = face;
                break;
            }
        }
        // The primary is stored as well when no file has the character, so a missing character
        // costs one search of the list.
        _fallbackByChar.emplace(c, chosen);
        return chosen;
    }

    // The hinted advance in whole pixels; kept per character, since measuring and drawing
    // ask for every character again.
    int advanceOf(uint32_t c)
    {
        auto found = _advances.find(c);
        if (found != _advances.end())
            return found->second;
        FT_Face face = faceFor(c);
        int advance = 0;
        // Apart from rendering, these are the load flags drawText uses, and the rounding is the
        // same, so measured widths match the drawn pen steps. 7.5 pixels is 480 units, and (480 +
        // 32) >> 6 gives 8. A failed load counts as 0.
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT | FT_LOAD_NO_AUTOHINT) == 0)
            advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
        _advances.emplace(c, advance);
        return advance;
    }

private:
    // Opens a file on first need and remembers the outcome, null included, so a bad file is not
    // tried again.
    FT_Face faceAt(size_t i)
    {
        auto found = _faces.find(i);
        if (found != _faces.end())
            return found->second;
        FT_Face face = nullptr;
        if (FT_New_Face(gdiFreeTypeLibrary(), _files[i].path.c_str(), _files[i].index, &face) != 0)
            face = nullptr;
        // A face that cannot take the requested size, such as a bitmap font without it, is treated
        // like one that failed to open.
        if (face && !setSize(face))
        {
            FT_Done_Face(face);
            face = nullptr;
        }
        _faces.emplace(i, face);
        return face;
    }

    // Height follows the GDI convention: negative is the em size in pixels, positive the cell
    // height, and zero takes the stock height.
    bool setSize(FT_Face face) const
    {
        const int height = _description.height == 0 ? kStockFontHeight : _description.height;
        if (height < 0)
            return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(-height)) == 0;
        // A cell height: scale so that ascender - descender equals it.
        const long cell = FT_IS_SCALABLE(face) ? face->ascender - face->descender : 0;
        // Bitmap fonts have no design units to scale by, so the height is used directly as the
        // pixel size.
        if (cell <= 0)
            return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height)) == 0;
        // The em in 1/64 pixel. For height 20, 2048 units per em and a cell of 2400 units: 20 *
        // 2048 * 64 / 2400 = 1092, about 17 pixels.
        const long em26 = static_cast<long>(static_cast<double>(height) * face->units_per_EM * 64.0 / cell);
        // At 72 dpi a point equals a pixel, so the value passes through unscaled. The floor of 64
        // keeps the em at one pixel or more.
        return FT_Set_Char_Size(face, 0, std::max(em26, 64L), 72, 72) == 0;
    }

    LogFont _description;
    FcFontSet* _set = nullptr;
    std::vector<GdiFaceFile> _files;
    // Keyed by position in _files. This map owns the faces; _fallbackByChar holds plain copies of
    // the same pointers and must not free them.
    std::map<size_t, FT_Face> _faces;
    std::map<uint32_t, FT_Face> _fallbackByChar;
    std::unordered_map<uint32_t, int> _advances;
    size_t _primary = 0;
    int _ascender = 0;
    int _descender = 0;
};

// Decodes UTF-8 strictly: truncated, overlong, surrogate and out-of-range sequences become U+FFFD,
// so the output holds no lone surrogates.
std::u16string widenUtf8(std::string_view text)
{
    std::u16string out;
    // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b = s[i];
        uint32_t c = 0;
        size_t len = 0;
        // Smallest value the length may encode. E0 80 80 decodes to 0, below 0x800, and is
        // rejected as overlong.
        uint32_t min = 0;
        if (b < 0x80)
        {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        // Lead bytes outside these ranges, such as a stray continuation byte or C0, leave len at 0
        // and are replaced one byte at a time.
        if (b >= 0xC2 && b <= 0xDF)
            len = 2, c = b & 0x1F, min = 0x80;
        else if (b >= 0xE0 && b <= 0xEF)
            len = 3, c = b & 0x0F, min = 0x800;
        else if (b >= 0xF0 && b <= 0xF4)
            len = 4, c = b & 0x07, min = 0x10000;
        size_t used = 1;
        bool ok = len != 0;
        for (; ok && used < len; ++used)
        {
            // The byte that breaks a sequence is not consumed: E2 82 41 stops with used at 2,
            // gives one U+FFFD, and 41 is then read as "A".
            if (i + used >= n || (s[i + used] & 0xC0) != 0x80)
            {
                ok = false;
                break;
            }
            c = (c << 6) | (s[i + used] & 0x3F);
        }
        if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        {
            // One replacement per bad sequence: the lead byte and the continuation bytes
            // read so far.
            out += u'\uFFFD';
            i += std::max<size_t>(used, 1);
            continue;
        }
        if (c >= 0x10000)
        {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else
            out += static_cast<char16_t>(c);
        i += len;
    }
    return out;
}

std::shared_ptr<TextFont> createFont(const LogFont& description)
{
    // The name is cut before opening, so fontDescription reports the shortened name, the one that
    // was searched for.
    LogFont kept = description;
    if (kept.faceName.size() > static_cast<size_t>(kFaceNameUnits))
        kept.faceName.resize(kFaceNameUnits);
    auto font = std::make_shared<TextFont>();
    if (!font->open(kept))
        return nullptr;
    return font;
}

std::shared_ptr<TextFont> stockFont()
{
    // Created once and shared by all callers. If it cannot be opened, the null result is kept.
    static std::shared_ptr<TextFont> stock = []
    {
        LogFont description;
        description.height = kStockFontHeight;
        return createFont(description);
    }();
    return stock;
}

const LogFont& fontDescription(const TextFont& font)
{
    return font.description();
}

std::string fontFilePath(const TextFont& font)
{
    return font.primaryPath();
}

int fontLineHeight(const TextFont& font)
{
    return font.lineHeight();
}

namespace
{

// Characters below 0x20 may stay in chars, but they add nothing to width.
struct GdiLine
{
    std::vector<uint32_t> chars;
    int width = 0;
};

// Control characters, tab included, take no space; drawText skips them too, so both sides agree.
int gdiAdvance(TextFont& font, uint32_t c)
{
    if (c < 0x20)
        return 0;
    return font.advanceOf(c);
}

// Prefix processing and decoding to code points: "&&" is one "&", "&x" is "x".
std::vector<uint32_t> gdiCodePoints(std::u16string_view text)
{
    std::vector<uint32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // A lone "&" at the end vanishes. The character after a prefix goes on to the surrogate
        // check, so a prefixed pair is still joined.
        if (c == u'&')
        {
            if (i + 1 >= text.size())
                break;
            c = text[++i];
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

std::vector<GdiLine> gdiLayout(TextFont& font, std::u16string_view text, uint32_t flags, int maxWidth)
{
    const std::vector<uint32_t> chars = gdiCodePoints(text);
    // Starts with one line, so lines.back() is valid and the result is not empty even when no
    // character remains.
    std::vector<GdiLine> lines(1);
    // Line breaks are dropped rather than turned into spaces, and no wrapping happens, even with
    // DT_WORDBREAK set.
    if (flags & DT_SINGLELINE)
    {
        for (uint32_t c : chars)
        {
            if (c == '\n' || c == '\r')
                continue;
            lines.back().chars.push_back(c);
            lines.back().width += gdiAdvance(font, c);
        }
        return lines;
    }
    const bool wrap = (flags & DT_WORDBREAK) && maxWidth > 0;
    const size_t n = chars.size();
    // The pen before each character: a line's width is a difference of two.
    std::vector<int64_t> pen(n + 1, 0);
    for (size_t k = 0; k < n; ++k)
        pen[k + 1] = pen[k] + gdiAdvance(font, chars[k]);
    // Fills the last line; the caller appends the next. Trailing spaces are trimmed at wrapped
    // ends but still count in the width before a hard break or the end of the text.
    const auto emit = [&](size_t begin, size_t end, bool trimSpaces)
    {
        if (trimSpaces)
            while (end > begin && chars[end - 1] == ' ')
                --end;
        GdiLine& line = lines.back();
        line.chars.assign(chars.begin() + static_cast<long>(begin), chars.begin() + static_cast<long>(end));
        line.width = static_cast<int>(std::min<int64_t>(pen[end] - pen[begin], INT32_MAX));
    };
    // A line may break after spaces, between two characters of which one is a CJK character
    // or a full-width mark, but never before a closing mark or after an opening one.
    const auto breaksAround = [](uint32_t c)
    {
        const char32_t ch = static_cast<char32_t>(c);
        return ax::StringUtils::isCJKUnicode(ch) ||
               (((c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xFE50 && c <= 0xFE6F)) &&
                (ax::StringUtils::isLineStartForbidden(ch) || ax::StringUtils::isLineEndForbidden(ch)));
    };
    // Needs k of at least 1. Refusing a break before a space puts the break after the whole run of
    // spaces.
    const auto mayBreakBefore = [&](size_t k)
    {
        const uint32_t before = chars[k - 1];
        const uint32_t after = chars[k];
        if (after == ' ' || ax::StringUtils::isLineStartForbidden(static_cast<char32_t>(after)) ||
            ax::StringUtils::isLineEndForbidden(static_cast<char32_t>(before)))
            return false;
        return before == ' ' || breaksAround(before) || breaksAround(after);
    };
    size_t begin = 0;
    size_t lastBreak = 0; // 0: none on this line
    size_t i = 0;
    while (i < n)
    {
        const uint32_t c = chars[i];
        if (c == '\r' || c == '\n')
        {
            emit(begin, i, false);
            i += (c == '\r' && i + 1 < n && chars[i + 1] == '\n') ? 2 : 1;
            // Added even when nothing follows, so "A\n" gives two lines, the second empty.
            lines.emplace_back();
            begin = i;
            lastBreak = 0;
            continue;
        }
        if (!wrap)
        {
            ++i;
            continue;
        }
        if (i > begin && mayBreakBefore(i))
            lastBreak = i;
        // Spaces never push a line over; a character that does ends the line at its last
        // break, or right before it when the line has none (a word longer than the line).
        if (c != ' ' && i > begin && pen[i + 1] - pen[begin] > maxWidth)
        {
            // With 5-pixel characters and a width of 20, "ab cde" overflows at "d" (25). The last
            // break is 3, so "ab" is emitted with width 10 and scanning restarts at "c".
            size_t end = i;
            bool kept = false;
            if (lastBreak > begin)
            {
                // A break with nothing but spaces before it would leave a blank line, so it is
                // ignored and the long word is cut instead.
                size_t content = lastBreak;
                while (content > begin && chars[content - 1] == ' ')
                    --content;
                kept = content > begin;
            }
            if (kept)
                end = lastBreak;
            else
            {
                // Inside a word the closing and opening marks still keep to their neighbours,
                // as long as one character stays on the line. A run of marks that leaves no
                // such place breaks before the character that overflows: the line stays full.
                const auto forbiddenAt = [&](size_t k)
                {
                    return ax::StringUtils::isLineStartForbidden(static_cast<char32_t>(chars[k])) ||
                           ax::StringUtils::isLineEndForbidden(static_cast<char32_t>(chars[k - 1]));
                };
                // Stopping at begin + 1 keeps one character on the line, so each pass moves
                // forward and the outer loop ends.
                while (end - 1 > begin && forbiddenAt(end))
                    --end;
                if (forbiddenAt(end))
                    end = i;
            }
            emit(begin, end, true);
            lines.emplace_back();
            // Spaces at the break belong to neither line. Scanning returns to the new begin, so
            // characters past the break are measured again for the new line.
            begin = end;
            while (begin < n && chars[begin] == ' ')
                ++begin;
            lastBreak = 0;
            i = begin;
            continue;
        }
        ++i;
    }
    emit(begin, n, false);
    return lines;
}

// Draws the part of the glyph lying inside its own box, the clip and the bitmap. If they do not
// overlap, the loops do not run.
void gdiBlit(const FT_Bitmap& glyph, int x0, int y0, const TextRect& clip, DibBitmap& bitmap)
{
    const int left = std::max({x0, clip.left, 0});
    const int top = std::max({y0, clip.top, 0});
    const int right = std::min({x0 + static_cast<int>(glyph.width), clip.right, bitmap.width()});
    const int bottom = std::min({y0 + static_cast<int>(glyph.rows), clip.bottom, bitmap.height()});
    auto& pixels = bitmap.pixels();
    for (int y = top; y < bottom; ++y)
    {
        const unsigned char* row = glyph.buffer + static_cast<long>(y - y0) * glyph.pitch;
        for (int x = left; x < right; ++x)
        {
            uint32_t coverage = 0;
            // One bit per pixel, highest bit first: column 10 is byte 1, mask 0x20.
            if (glyph.pixel_mode == FT_PIXEL_MODE_MONO)
                coverage = (row[(x - x0) >> 3] & (0x80 >> ((x - x0) & 7))) ? 255 : 0;
            else
                coverage = row[x - x0];
            uint32_t& pixel =
                pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.width()) + static_cast<size_t>(x)];
            // Glyph boxes may overlap, so the brighter value wins; plain writing would let an
            // empty corner erase a neighbour. The level is repeated in the three low bytes and the
            // top byte becomes 0.
            const uint32_t kept = std::max(pixel & 0xFF, coverage);
            pixel = kept | (kept << 8) | (kept << 16);
        }
    }
}

} // namespace

// Returns the text height in pixels. Empty text returns 0 and leaves rect as it was, even with
// DT_CALCRECT.
int drawText(TextFont& font, std::u16string_view text, TextRect& rect, uint32_t flags, DibBitmap* bitmap)
{
    if (text.empty())
        return 0;
    const int rectWidth = rect.right - rect.left;
    const std::vector<GdiLine> lines = gdiLayout(font, text, flags, rectWidth);
    const int lineHeight = font.lineHeight();
    const int height = static_cast<int>(lines.size()) * lineHeight;
    if (flags & DT_CALCRECT)
    {
        int widest = 0;
        for (const GdiLine& line : lines)
            widest = std::max(widest, line.width);
        // The old width has already served as the wrapping limit, so it can be replaced. Nothing
        // is drawn in this mode, even with a bitmap.
        rect.right = rect.left + widest;
        rect.bottom = rect.top + height;
        return height;
    }
    if (!bitmap)
        return height;
    TextRect clip = rect;
    if (flags & DT_NOCLIP)
        clip = TextRect{0, 0, bitmap->width(), bitmap->height()};
    int baseline = rect.top + font.ascender();
    for (const GdiLine& line : lines)
    {
        int pen = rect.left;
        // DT_RIGHT wins when both flags are set. Centring a 30-pixel line in a 100-pixel rectangle
        // starts it 35 pixels in.
        if (flags & DT_RIGHT)
            pen = rect.right - line.width;
        else if (flags & DT_CENTER)
            pen = rect.left + (rectWidth - line.width) / 2;
        for (uint32_t c : line.chars)
        {
            if (c < 0x20)
                continue;
            FT_Face face = font.faceFor(c);
            // A failed load leaves the pen in place, matching the 0 that advanceOf stored for it.
            if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT) != 0)
                continue;
            // The next load on this face overwrites the slot, so its bitmap and advance are used
            // before moving on.
            const FT_GlyphSlot slot = face->glyph;
            gdiBlit(slot->bitmap, pen + slot->bitmap_left, baseline - slot->bitmap_top, clip, *bitmap);
            pen += static_cast<int>((slot->advance.x + 32) >> 6);
        }
        baseline += lineHeight;
    }
    return height;
}

// Gives the lines drawText would produce for the same flags and width, with "&" prefixes already
// resolved. Empty text gives no lines at all.
std::vector<std::u32string> textLines(TextFont& font, std::u16string_view text, uint32_t flags, int maxWidth)
{
    std::vector<std::u32string> out;
    if (text.empty())
        return out;
    for (const GdiLine& line : gdiLayout(font, text, flags, maxWidth))
        out.emplace_back(line.chars.begin(), line.chars.end());
    return out;
}

} // namespace vorn::gditext
