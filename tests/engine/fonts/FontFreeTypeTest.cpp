// FreeType fonts checked against independent readers of the same files: fontTools for the
// metrics and kerning tables, freetype-py (its own binding of the library) for glyphs.

#include "engine/fonts/FontFreeType.h"
#include "engine/base/Data.h"
#include "engine/base/Log.h"
#include "engine/base/StringUtils.h"
#include "tests/engine/fonts/FontTestSupport.h"
#include "tests/support/LogCapture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace vorn::test;

// Fonts come back autoreleased: a test that clears the pool early must retain its font first, and
// the others leave it to the clear in the fixture's teardown. A font that cannot be opened comes
// back as null, so callers check before use.
ax::FontFreeType* makeFont(const std::string& path, int size, float outline = 0.0f,
                           bool distanceField = false)
{
    return ax::FontFreeType::create(path, size, ax::GlyphSet::ON_DEMAND, "", distanceField, outline);
}

// Reads two digits at a time, so "ff0a" gives 255 and 10. An odd digit at the end is dropped. The
// bound is written as i + 1 < size because size - 1 would wrap around for an empty string.
std::vector<uint8_t> fromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The inherited teardown clears the pool, purges the font caches and shuts FreeType down after
// each test. No face and no shared bytes carry over, which the use counts checked below depend on.
class FontFreeTypeTest : public FontFixture
{
};

// Ascender and line height from the hhea values, scaled and rounded as FreeType does
// (FT_DivFix, FT_MulFix, then +32 with the low 6 bits cleared).
const char* const kHheaMetricsScript = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1]); size = int(sys.argv[2])
upem = f['head'].unitsPerEm
def divfix(a, b): return ((a << 16) + (b >> 1)) // b
def mulfix(a, b):
    ab = a * b
    return (ab + 0x8000 - (1 if ab < 0 else 0)) >> 16
ys = divfix(size * 64, upem)
asc = (mulfix(f['hhea'].ascent, ys) + 32) & ~63
desc = (mulfix(f['hhea'].descent, ys) + 32) & ~63
print(asc >> 6, (asc - desc) >> 6)
)";

TEST_F(FontFreeTypeTest, TrueTypeMetricsFollowTheHheaValuesWithRounding)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 24);
    ASSERT_NE(font, nullptr);
    // With 2048 units per em, size 24 scales by 0.75. An ascent of 1901 units becomes 1426 in 26.6
    // and rounds to 22 pixels; a descent of -483 becomes -362 and rounds to -6, which makes a line
    // height of 28. Each value is rounded before the subtraction, so rounding the sum instead can
    // differ by a pixel.
    const CommandResult expected = runPython(_dir, kHheaMetricsScript, shellQuote(kDejaVuSans) + " 24");
    ASSERT_EQ(expected.status, 0) << expected.output;
    std::istringstream in(expected.output);
    int ascender = 0;
    int lineHeight = 0;
    in >> ascender >> lineHeight;
    // Output that does not parse leaves zeros behind, so this check also keeps the comparisons
    // below from passing as zero against zero.
    EXPECT_GT(lineHeight, 24);
    EXPECT_EQ(font->getFontAscender(), ascender);
    EXPECT_EQ(font->getFontLineHeight(), lineHeight);
    EXPECT_EQ(font->getFontSize(), 24);
    // The name is the path the font was opened with, not the family name stored in the file.
    EXPECT_EQ(font->getFontName(), kDejaVuSans);
}

// For fonts that are not TrueType the expected values come from the face's scaled size metrics
// instead of the hhea table. The descender is negative below the baseline, so subtracting it adds
// its depth to the line height, and the shift to whole pixels comes after that subtraction.
TEST_F(FontFreeTypeTest, OtherFormatsTakeTheSizeMetrics)
{
    const char* script = R"(
import sys, freetype
face = freetype.Face(sys.argv[1]); face.set_char_size(0, int(sys.argv[2]) * 64, 72, 72)
print(face.size.ascender >> 6, (face.size.ascender - face.size.descender) >> 6)
)";
    for (const std::string& path : {kNimbusSansOtf, kNimbusSansType1})
    {
        SCOPED_TRACE(path);
        ax::FontFreeType* font = makeFont(path, 24);
        ASSERT_NE(font, nullptr);
        // Makes sure that the font really takes the other path. If FreeType reported TrueType
        // here, the test would only repeat the hhea case.
        EXPECT_STRNE(FT_Get_Font_Format(font->getFontFace()), "TrueType");
        const CommandResult expected = runPython(_dir, script, shellQuote(path) + " 24");
        ASSERT_EQ(expected.status, 0) << expected.output;
        std::istringstream in(expected.output);
        int ascender = 0;
        int lineHeight = 0;
        in >> ascender >> lineHeight;
        EXPECT_EQ(font->getFontAscender(), ascender);
        EXPECT_EQ(font->getFontLineHeight(), lineHeight);
    }
}

TEST_F(FontFreeTypeTest, CollectionOpensItsFirstFace)
{
    ax::FontFreeType* font = makeFont(kWqyMicroHei, 24);
    ASSERT_NE(font, nullptr);
    // num_faces counts the faces in the whole file, whichever one is open, while face_index tells
    // which one was opened.
    EXPECT_EQ(font->getFontFace()->num_faces, 2);
    EXPECT_EQ(font->getFontFace()->face_index, 0);
    int width = 0;
    int height = 0;
    ax::Rect rect;
    int advance = 0;
    EXPECT_NE(font->getGlyphBitmap(U'\u4e2d', width, height, rect, advance), nullptr);
    EXPECT_GT(width, 0);
    EXPECT_GT(advance, 0);
}

// The script starts from a working font, replaces its character maps with a single one for codes
// 32 to 126, and drops the glyph names with post format 3.0. The outlines stay intact, so the face
// itself opens and only the search for a Unicode map fails.
TEST_F(FontFreeTypeTest, FaceWithoutUnicodeMapGivesNullAndTheInfoLine)
{
    // Only a Macintosh Roman map and no glyph names, so FreeType cannot build a Unicode one.
    const char* script = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
f = TTFont(sys.argv[1])
best = f.getBestCmap()
mac = CmapSubtable.newSubtable(6)
mac.platformID = 1; mac.platEncID = 0; mac.language = 0
mac.cmap = {c: n for c, n in best.items() if 32 <= c < 127}
f['cmap'].tables = [mac]
f['post'].formatType = 3.0
f.save(sys.argv[2])
)";
    const std::string path = _dir.file("mac-only.ttf");
    const CommandResult made = runPython(_dir, script, shellQuote(kDejaVuSansMono) + " " + shellQuote(path));
    ASSERT_EQ(made.status, 0) << made.output;

    // The capture starts after the script has run and just before the load, so that the count
    // below covers this one attempt.
    LogCapture log;
    EXPECT_EQ(makeFont(path, 24), nullptr);
    EXPECT_TRUE(log.contains("Init font '" + path + "' failed, only unicode ttf/ttc was supported.\n",
                             static_cast<int>(ax::LogLevel::Info)))
        << log.text();
    // The failure is reported once, with no second message from a caller further up.
    EXPECT_EQ(log.count("Init font"), 1u);
    // The failed font took the shared bytes and gave them back.
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(path), 0);
}

// Four ways to fail: no content, a font cut short, noise, and no file at all. Each must end in
// null, and the three that have a file must also leave no hold on its bytes.
TEST_F(FontFreeTypeTest, BadFilesGiveNull)
{
    std::ifstream real(kDejaVuSans, std::ios::binary);
    // The first 4096 bytes keep a real signature and table directory, so FreeType recognises the
    // format and then finds tables that lie past the end of the data.
    std::string head(4096, '\0');
    real.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::string random(5000, '\0');
    // A fixed seed gives the same noise on every run, so a failure can be repeated. The
    // multiplication wraps modulo 2^32, and the top byte is taken because the low bits of such a
    // generator repeat after very few steps.
    uint32_t seed = 12345;
    for (char& c : random)
    {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    const struct
    {
        const char* name;
        std::string content;
    } cases[] = {{"empty.ttf", ""}, {"truncated.ttf", head}, {"random.ttf", random}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = _dir.write(c.name, c.content);
        EXPECT_EQ(makeFont(path, 24), nullptr);
        // A count that stayed above zero would keep the bytes of a broken file in memory with no
        // font left to release them.
        EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(path), 0);
    }
    EXPECT_EQ(makeFont(_dir.file("missing.ttf"), 24), nullptr);
}

TEST_F(FontFreeTypeTest, FontsOfOnePathShareTheBytesUntilTheLastGoes)
{
    ax::FontFreeType* first = makeFont(kDejaVuSans, 20);
    ax::FontFreeType* second = makeFont(kDejaVuSans, 30);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The test takes its own references before the pool is cleared. After that they are the only
    // ones, so each release below destroys its font at once and the counts can be checked right
    // away.
    first->retain();
    second->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // The two fonts differ in size, yet they count as two users of one entry: the size is not part
    // of the key.
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(kDejaVuSans), 2);
    // The key is the path exactly as passed.
    const std::string samePlace = "/usr/share/fonts/truetype/dejavu/../dejavu/DejaVuSans.ttf";
    // Both spellings lead to the same file, but this one gets an entry of its own, with a count of
    // 1, and leaves the other at 2. The font is not retained and goes with the pool at teardown.
    ax::FontFreeType* third = makeFont(samePlace, 20);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(samePlace), 1);
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(kDejaVuSans), 2);

    first->release();
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(kDejaVuSans), 1);
    // The remaining face still reads its glyphs from the shared bytes.
    int width = 0;
    int height = 0;
    ax::Rect rect;
    int advance = 0;
    // FreeType does not copy a font it is given in memory, and a face loads its glyphs on demand.
    // Freeing the bytes together with the first font would make this call read freed memory.
    EXPECT_NE(second->getGlyphBitmap(U'g', width, height, rect, advance), nullptr);
    second->release();
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(kDejaVuSans), 0);
}

TEST_F(FontFreeTypeTest, FontFromBeforeShutdownLeavesTheNewLibraryAlone)
{
    ax::FontFreeType* old = makeFont(kDejaVuSans, 20);
    ASSERT_NE(old, nullptr);
    // Keeps the font alive across the shutdown, so that its destructor runs only after a new
    // library and a new entry for the same path exist.
    old->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::FontFreeType::shutdownFreeType();
    ax::FontFreeType::shutdownFreeType(); // the second one does nothing

    ax::FontFreeType* fresh = makeFont(kDejaVuSans, 20);
    ASSERT_NE(fresh, nullptr);
    // The count is 1 and not 2, because the shutdown dropped the entry that the old font was
    // using.
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(kDejaVuSans), 1);
    // The old font's face went with the old library, so its destructor must neither close that
    // face again nor lower the count of the new entry under the same path. Doing the latter would
    // bring the count to 0 and take the bytes away from the new font.
    old->release();
    // The new font's bytes stay: the old font's hold went with the old library.
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(kDejaVuSans), 1);
    int width = 0;
    int height = 0;
    ax::Rect rect;
    int advance = 0;
    EXPECT_NE(fresh->getGlyphBitmap(U'g', width, height, rect, advance), nullptr);
}

// One line per code: bitmap width, rows, bearing x, -bearing y, metric width, height,
// advance (all >> 6) and the bitmap bytes in hex.
const char* const kGlyphScript = R"(
import sys, freetype
face = freetype.Face(sys.argv[1]); face.set_char_size(0, int(sys.argv[2]) * 64, 72, 72)
for code in sys.argv[3].split(','):
    face.load_char(int(code), freetype.FT_LOAD_RENDER | freetype.FT_LOAD_NO_AUTOHINT)
    s = face.glyph; m = s.metrics; b = s.bitmap
    assert b.pitch == b.width
    print(b.width, b.rows, m.horiBearingX >> 6, -(m.horiBearingY >> 6), m.width >> 6, m.height >> 6,
          m.horiAdvance >> 6, bytes(b.buffer).hex() or '-')
)";

// One line of kGlyphScript's output, in whole pixels. width and rows describe the bitmap, while w
// and h come from the glyph metrics and need not equal them. y is the negated bearing, so a glyph
// that rises 18 pixels above the baseline has y = -18.
struct ReferenceGlyph
{
    int width = 0, rows = 0, x = 0, y = 0, w = 0, h = 0, advance = 0;
    std::vector<uint8_t> bytes;
};

// Renders all codes in one Python run, passed as a list of decimal numbers: U"Ag" becomes
// "65,103". The glyphs come back in the order of the codes. A failed run is recorded with EXPECT,
// since ASSERT cannot be used in a function that returns a value, so callers must compare the size
// of the result before they index it.
std::vector<ReferenceGlyph> referenceGlyphs(const TempDir& dir, const std::string& path, int size,
                                            const std::u32string& codes)
{
    std::string list;
    for (char32_t c : codes)
        list += (list.empty() ? "" : ",") + std::to_string(static_cast<uint32_t>(c));
    const CommandResult result =
        runPython(dir, kGlyphScript, shellQuote(path) + " " + std::to_string(size) + " " + list);
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<ReferenceGlyph> glyphs;
    for (const std::string& line : splitLines(result.output))
    {
        std::istringstream in(line);
        ReferenceGlyph g;
        std::string hex;
        in >> g.width >> g.rows >> g.x >> g.y >> g.w >> g.h >> g.advance >> hex;
        // The script prints "-" for a glyph with no pixels, which keeps the number of fields the
        // same on each line.
        g.bytes = hex == "-" ? std::vector<uint8_t>() : fromHex(hex);
        glyphs.push_back(g);
    }
    return glyphs;
}

TEST_F(FontFreeTypeTest, GlyphsMatchTheIndependentBinding)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 24);
    ASSERT_NE(font, nullptr);
    // U+4E2D is missing from DejaVu Sans: the face's glyph 0 stands in for it.
    const std::u32string codes = U"Ag,\u00e9W\u4e2d ";
    // Results are matched by position: index 5 is the missing U+4E2D and index 6 the space.
    const std::vector<ReferenceGlyph> expected = referenceGlyphs(_dir, kDejaVuSans, 24, codes);
    ASSERT_EQ(expected.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i)
    {
        SCOPED_TRACE(static_cast<uint32_t>(codes[i]));
        // The outputs start at -1 because 0 is a valid answer for the space. A call that never
        // wrote them would otherwise pass.
        int width = -1;
        int height = -1;
        ax::Rect rect;
        int advance = -1;
        const uint8_t* bitmap = font->getGlyphBitmap(codes[i], width, height, rect, advance);
        const ReferenceGlyph& g = expected[i];
        EXPECT_EQ(width, g.width);
        EXPECT_EQ(height, g.rows);
        EXPECT_EQ(rect.origin.x, g.x);
        EXPECT_EQ(rect.origin.y, g.y);
        EXPECT_EQ(rect.size.width, g.w);
        EXPECT_EQ(rect.size.height, g.h);
        EXPECT_EQ(advance, g.advance);
        if (g.bytes.empty())
        {
            EXPECT_EQ(width, 0); // the space: an advance and no pixels
            EXPECT_GT(advance, 0);
            continue;
        }
        ASSERT_NE(bitmap, nullptr);
        // The script asserts that pitch equals width, so the reference rows carry no padding and
        // the two buffers can be compared as one run of width * rows bytes.
        EXPECT_EQ(std::vector<uint8_t>(bitmap, bitmap + g.bytes.size()), g.bytes);
    }
    // The stand-in for the missing character is glyph 0, not an empty cell.
    EXPECT_FALSE(expected[5].bytes.empty());
}

TEST_F(FontFreeTypeTest, OutlineGivesBorderAndFillOverTheUnionBox)
{
    // The border as FreeType strokes it with radius 128 (2 pixels in 26.6), grid-fitted box.
    const char* script = R"(
import sys, ctypes, freetype
from freetype.raw import FT_Glyph_StrokeBorder, FT_Glyph_Get_CBox
from freetype.ft_structs import FT_BBox
face = freetype.Face(sys.argv[1]); face.set_char_size(0, 24 * 64, 72, 72)
stroker = freetype.Stroker()
stroker.set(128, freetype.FT_STROKER_LINECAP_ROUND, freetype.FT_STROKER_LINEJOIN_ROUND, 0)
for code in sys.argv[2].split(','):
    face.load_char(int(code), freetype.FT_LOAD_NO_BITMAP)
    glyph = face.glyph.get_glyph()
    assert FT_Glyph_StrokeBorder(ctypes.byref(glyph._FT_Glyph), stroker._FT_Stroker, False, True) == 0
    box = FT_BBox(); FT_Glyph_Get_CBox(glyph._FT_Glyph, freetype.FT_GLYPH_BBOX_GRIDFIT, ctypes.byref(box))
    print(box.xMin >> 6, box.yMin >> 6, box.xMax >> 6, box.yMax >> 6)
)";
    ax::FontFreeType* font = makeFont(kDejaVuSans, 24, 2.0f);
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->getOutlineSize(), 2.0f);
    const std::u32string codes = U"AgW";
    // The reference fills are rendered without an outline; the script above supplies the border
    // boxes separately.
    const std::vector<ReferenceGlyph> fills = referenceGlyphs(_dir, kDejaVuSans, 24, codes);
    // These are the codes of "AgW" in the same order, because boxes[i] and fills[i] are paired by
    // index.
    const CommandResult borders = runPython(_dir, script, shellQuote(kDejaVuSans) + " 65,103,87");
    ASSERT_EQ(borders.status, 0) << borders.output;
    const std::vector<std::string> boxes = splitLines(borders.output);
    ASSERT_EQ(boxes.size(), codes.size());
    ASSERT_EQ(fills.size(), codes.size());

    for (size_t i = 0; i < codes.size(); ++i)
    {
        SCOPED_TRACE(static_cast<uint32_t>(codes[i]));
        int oxMin = 0, oyMin = 0, oxMax = 0, oyMax = 0;
        std::istringstream(boxes[i]) >> oxMin >> oyMin >> oxMax >> oyMax;
        const ReferenceGlyph& fill = fills[i];
        // Back to a y axis that points up, as in the border's box: fill.y = -18 means a top edge
        // at 18.
        const int fillTop = -fill.y;
        // The expected bitmap covers both shapes. A border box from (-2, -2) to (18, 20) and a
        // fill at x 0 that is 16 wide and 18 high, with its top at 18, give x from -2 to 18 and y
        // from -2 to 20: a bitmap of 20 by 22.
        const int minX = std::min(oxMin, fill.x);
        const int maxX = std::max(oxMax, fill.x + fill.width);
        const int maxY = std::max(oyMax, fillTop);
        const int minY = std::min(oyMin, fillTop - fill.rows);

        int width = 0;
        int height = 0;
        ax::Rect rect;
        int advance = 0;
        const uint8_t* bitmap = font->getGlyphBitmap(codes[i], width, height, rect, advance);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(width, maxX - minX);
        EXPECT_EQ(height, maxY - minY);
        EXPECT_EQ(rect.size.width, maxX - minX);
        EXPECT_EQ(rect.size.height, maxY - minY);
        EXPECT_EQ(rect.origin.x, minX);
        // The outline size is added back so that the border does not push the glyph up. With maxY
        // = 20 the origin is -18, the y the plain fill has when its top is at 18. The x origin
        // gets no such shift.
        EXPECT_EQ(rect.origin.y, 2.0f - maxY);
        EXPECT_EQ(advance, fill.advance);

        // Channel 1 is the plain fill at its place; channel 0 reaches beyond it.
        const int left = fill.x - minX;
        const int top = maxY - fillTop;
        // Gathers the result in one flag, so a misplaced fill gives one failure for the glyph and
        // not one for each pixel. Pixels are two interleaved bytes: with a width of 20 and left
        // and top both 2, the fill's first pixel is at (2 * 20 + 2) * 2 + 1 = 85.
        bool fillMatches = true;
        for (int y = 0; y < fill.rows; ++y)
            for (int x = 0; x < fill.width; ++x)
                fillMatches &=
                    bitmap[((top + y) * width + left + x) * 2 + 1] == fill.bytes[y * fill.width + x];
        EXPECT_TRUE(fillMatches);
        int borderOutsideFill = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Outside means outside the fill's rectangle, not merely outside the letter's
                // shape, so any border pixel counted here proves that the bitmap really grew.
                const bool inFill = x >= left && x < left + fill.width && y >= top && y < top + fill.rows;
                if (!inFill && bitmap[(y * width + x) * 2] > 0)
                    ++borderOutsideFill;
            }
        EXPECT_GT(borderOutsideFill, 0);
    }
}

TEST_F(FontFreeTypeTest, DistanceFieldGrowsTheBitmapBySixASide)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 24, 0.0f, true);
    ASSERT_NE(font, nullptr);
    // Set in pixels.
    EXPECT_EQ(font->getFontFace()->size->metrics.y_ppem, 24);
    const std::u32string codes = U"AgW.";
    const std::vector<ReferenceGlyph> plain = referenceGlyphs(_dir, kDejaVuSans, 24, codes);
    ASSERT_EQ(plain.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i)
    {
        SCOPED_TRACE(static_cast<uint32_t>(codes[i]));
        int width = 0;
        int height = 0;
        ax::Rect rect;
        int advance = 0;
        ASSERT_NE(font->getGlyphBitmap(codes[i], width, height, rect, advance), nullptr);
        // Six pixels are added on both sides, so a glyph 16 pixels wide gives a bitmap of 28. The
        // rect's width and the advance stay those of the plain glyph, so code that places the
        // bitmap has to allow for the margin itself.
        EXPECT_EQ(width, plain[i].width + 12);
        EXPECT_EQ(height, plain[i].rows + 12);
        EXPECT_EQ(rect.size.width, plain[i].w);
        EXPECT_EQ(advance, plain[i].advance);
    }
}

TEST_F(FontFreeTypeTest, KerningsSitAtTheLetterEndingEachListedPair)
{
    // The kern table's value for each pair (previous, current) of the text, 0 when unlisted.
    const char* script = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1]); cmap = f.getBestCmap(); kern = {}
if 'kern' in f:
    for t in f['kern'].kernTables: kern.update(t.kernTable)
text = sys.argv[2]
print(1 if 'kern' in f else 0)
for i in range(1, len(text)):
    print(kern.get((cmap.get(ord(text[i - 1])), cmap.get(ord(text[i]))), 0))
)";
    // The text is plain ASCII, so the indexes in the UTF-32 string agree with those the script
    // uses.
    const std::string text = "AVATAWAYTaToTeLTLYP.F,VaWaYoAvfyr.ky\"A'LT";
    std::u32string u32;
    ASSERT_TRUE(ax::StringUtils::UTF8ToUTF32(text, u32));

    for (const std::string& path : {kDejaVuSans, kDejaVuSansMono})
    {
        SCOPED_TRACE(path);
        ax::FontFreeType* font = makeFont(path, 24);
        ASSERT_NE(font, nullptr);
        const CommandResult listed = runPython(_dir, script, shellQuote(path) + " " + shellQuote(text));
        ASSERT_EQ(listed.status, 0) << listed.output;
        const std::vector<std::string> lines = splitLines(listed.output);
        // One line for the flag and one for each of the n - 1 pairs make n lines, so lines[i]
        // belongs to the pair that ends at letter i.
        ASSERT_EQ(lines.size(), u32.size());
        const bool hasKernTable = lines[0] == "1";

        int count = -1;
        std::unique_ptr<int[]> kernings = font->getHorizontalKernings(u32, count);
        ASSERT_NE(kernings, nullptr);
        ASSERT_EQ(count, static_cast<int>(u32.size()));
        // The first letter has no letter before it, so its entry is 0 in any text.
        EXPECT_EQ(kernings[0], 0);
        int nonZero = 0;
        for (size_t i = 1; i < u32.size(); ++i)
        {
            const int value = std::stoi(lines[i]);
            // A listed pair may still come out as 0, because a small value can vanish in whole
            // pixels: -20 units at size 24 with 2048 units per em is about a quarter of a pixel.
            // For the rest only the presence of a table entry and the sign are compared.
            if (kernings[i] == 0)
                continue;
            ++nonZero;
            EXPECT_NE(value, 0) << "index " << i;
            EXPECT_EQ(kernings[i] < 0, value < 0) << "index " << i;
        }
        // The loop skips zeros, so an array of nothing but zeros would pass it. This lower limit
        // rules that out for a font with a table, and a font without one must give no kerning at
        // all.
        if (hasKernTable)
            EXPECT_GE(nonZero, 5);
        else
            EXPECT_EQ(nonZero, 0);
    }

    ax::FontFreeType* font = makeFont(kDejaVuSans, 24);
    int count = -1;
    // Empty text gives no array, and count is still written: it goes from -1 to 0.
    EXPECT_EQ(font->getHorizontalKernings(U"", count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(FontFreeTypeTest, OneBitBitmapGlyphsArrive8BitsAPixel)
{
    // A bitmap font whose glyphs FreeType hands over one bit a pixel, rows padded to bytes.
    const std::string path =
        _dir.write("mono.bdf", "STARTFONT 2.1\n"
                               "FONT -vorn-mono-medium-r-normal--16-160-72-72-c-80-iso10646-1\n"
                               "SIZE 16 72 72\n"
                               "FONTBOUNDINGBOX 10 16 0 -4\n"
                               "STARTPROPERTIES 5\n"
                               "PIXEL_SIZE 16\n"
                               "FONT_ASCENT 12\n"
                               "FONT_DESCENT 4\n"
                               "CHARSET_REGISTRY \"ISO10646\"\n"
                               "CHARSET_ENCODING \"1\"\n"
                               "ENDPROPERTIES\n"
                               "CHARS 1\n"
                               "STARTCHAR A\n"
                               "ENCODING 65\n"
                               "SWIDTH 500 0\n"
                               "DWIDTH 11 0\n"
                               "BBX 10 3 0 0\n"
                               "BITMAP\n"
                               "FFC0\n"
                               "8040\n"
                               "AAC0\n"
                               "ENDCHAR\n"
                               "ENDFONT\n");
    // The size equals the font's PIXEL_SIZE, the only size this bitmap font offers.
    ax::FontFreeType* font = makeFont(path, 16);
    ASSERT_NE(font, nullptr);
    int width = 0;
    int height = 0;
    ax::Rect rect;
    int advance = 0;
    const uint8_t* bitmap = font->getGlyphBitmap(U'A', width, height, rect, advance);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(width, 10);
    ASSERT_EQ(height, 3);
    // The advance comes from DWIDTH and is one more than the ten pixels of the bitmap.
    EXPECT_EQ(advance, 11);
    // Each row is ten bits padded to two bytes. FFC0 sets all ten, 8040 sets the first and the
    // last, and AAC0 is 10101010 11, which reads as "#.#.#.#.##".
    const char* rows[] = {"##########", "#........#", "#.#.#.#.##"};
    std::string seen;
    for (int y = 0; y < 3; ++y)
    {
        // Only 0 and 255 are accepted. A bit that was unpacked to 1 but not stretched to full
        // coverage would show up as '?'.
        for (int x = 0; x < 10; ++x)
            seen += bitmap[y * 10 + x] == 255 ? '#' : bitmap[y * 10 + x] == 0 ? '.' : '?';
        seen += '\n';
    }
    EXPECT_EQ(seen, std::string(rows[0]) + "\n" + rows[1] + "\n" + rows[2] + "\n");
}

// Zero and negative sizes are raised to one pixel rather than refused, with a distance field and
// without.
TEST_F(FontFreeTypeTest, SizesBelowOneGiveTheOnePixelFace)
{
    for (bool distanceField : {false, true})
        for (int size : {0, -5})
        {
            SCOPED_TRACE(::testing::Message() << "size " << size << " df " << distanceField);
            ax::FontFreeType* font = makeFont(kDejaVuSans, size, 0.0f, distanceField);
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(font->getFontFace()->size->metrics.y_ppem, 1);
        }
}

TEST_F(FontFreeTypeTest, GlyphSetTexts)
{
    // The byte counts follow from UTF-8: the 95 characters of the basic set take one byte each,
    // and the 94 that LATIN1 adds take two, so 95 + 188 = 283.
    const struct
    {
        ax::GlyphSet set;
        size_t characters;
        size_t bytes;
    } cases[] = {{ax::GlyphSet::ON_DEMAND, 0, 0},
                 {ax::GlyphSet::BASIC_LATIN, 95, 95},
                 {ax::GlyphSet::LATIN1, 189, 283}};
    for (const auto& c : cases)
    {
        // The custom text is passed to the named sets as well, to show that they leave it out of
        // their collection.
        ax::FontFreeType* font = ax::FontFreeType::create(kDejaVuSans, 12, c.set, "ignored", false, 0.0f);
        ASSERT_NE(font, nullptr);
        const std::string_view text = font->getGlyphCollection();
        std::u32string u32;
        ASSERT_TRUE(ax::StringUtils::UTF8ToUTF32(text, u32) || text.empty());
        EXPECT_EQ(text.size(), c.bytes);
        EXPECT_EQ(u32.size(), c.characters);
        // A std::set drops duplicates, so equal sizes mean that no character is listed twice.
        EXPECT_EQ(std::set<char32_t>(u32.begin(), u32.end()).size(), c.characters);
        if (!u32.empty())
        {
            // Space and tilde are the two ends of printable ASCII, where a range that is off by
            // one would lose a character.
            EXPECT_NE(u32.find(U' '), std::u32string::npos);
            EXPECT_NE(u32.find(U'~'), std::u32string::npos);
        }
    }
    ax::FontFreeType* custom =
        ax::FontFreeType::create(kDejaVuSans, 12, ax::GlyphSet::CUSTOM, "xyz", false, 0.0f);
    EXPECT_EQ(custom->getGlyphCollection(), "xyz");
}

} // namespace
