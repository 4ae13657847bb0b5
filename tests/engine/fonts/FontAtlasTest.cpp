/*
 * Drives a FreeType-backed atlas with small requests and compares the cells it hands out with the
 * glyphs the font renders directly. A test typically makes a font, wraps its atlas in OwnedAtlas,
 * asks for letters with prepareLetterDefinitions, then reads back letter definitions, page
 * textures, upload calls or log lines. Packing is the common thread: cells run left to right in
 * rows, rows run down a page, and a new page starts when a cell has no room below. Several tests
 * pick tiny pages to force a wrap, a page change or a refusal. Counters and log captures must
 * exist before the call they observe.
 */
#include "engine/fonts/FontAtlas.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/StringUtils.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontFreeType.h"
#include "engine/renderer/Texture2D.h"
#include "tests/engine/fonts/FontTestSupport.h"
#include "tests/support/GLCallCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace vorn::test;

// 62 different characters, none of them a space, so a whole-set request yields a visible cell for
// each one and overflows the small pages used below.
const std::u32string kLatin = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// ON_DEMAND keeps a new atlas free of letters, so a test decides by its own prepare calls what
// gets rendered and when.
ax::FontFreeType* makeFont(const std::string& path, int size, float outline = 0.0f,
                           bool distanceField = false)
{
    return ax::FontFreeType::create(path, size, ax::GlyphSet::ON_DEMAND, "", distanceField, outline);
}

// The atlas alone, owned by the test; the font lives as long as the atlas.
struct OwnedAtlas
{
    // Takes over the reference that createFontAtlas returned without retaining it again; the
    // destructor gives back that one reference.
    explicit OwnedAtlas(ax::FontAtlas* a) : atlas(a) {}
    ~OwnedAtlas()
    {
        if (atlas)
            atlas->release();
    }
    // A copy would release the same reference a second time, so copying is ruled out.
    OwnedAtlas(const OwnedAtlas&) = delete;
    OwnedAtlas& operator=(const OwnedAtlas&) = delete;
    ax::FontAtlas* operator->() const { return atlas; }
    ax::FontAtlas* atlas;
};

// Pads to at least four hex digits, so 'W' becomes U+0057. The tests look for this same spelling
// in the atlas's log lines.
std::string codeName(char32_t c)
{
    return fmt::format("U+{:04X}", static_cast<uint32_t>(c));
}

// What the font itself reports for a character. The tests take it as the reference against which
// the atlas's cell, offsets and pixels are measured.
struct Glyph
{
    const uint8_t* bitmap;
    int width;
    int rows;
    // The size is the glyph without padding; the origin is its offset from the pen, which the
    // atlas shifts by half the padding.
    ax::Rect rect;
    int advance;
};

Glyph glyphOf(ax::FontFreeType* font, char32_t c)
{
    // Zeroed first, so a glyph the font cannot deliver shows up with defined numbers instead of
    // leftovers.
    Glyph g{};
    g.bitmap = font->getGlyphBitmap(c, g.width, g.rows, g.rect, g.advance);
    return g;
}

// Drops the found flag. For a character the atlas has never met the result is a
// default-constructed definition, so tests that care about presence call
// getLetterDefinitionForChar themselves.
ax::FontLetterDefinition letterOf(const OwnedAtlas& atlas, char32_t c)
{
    ax::FontLetterDefinition letter;
    atlas->getLetterDefinitionForChar(c, letter);
    return letter;
}

class FontAtlasTest : public FontGLFixture
{
};

// Pages are made lazily: the atlas has no texture until the first prepare call, and then gets page
// 0 even for an empty string. Other tests use that empty call to get page creation out of the way
// before they count uploads.
TEST_F(FontAtlasTest, FirstPrepareMakesAZeroedPageEvenWithoutNewCharacters)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 24);
    ASSERT_NE(font, nullptr);
    OwnedAtlas atlas(font->createFontAtlas());
    EXPECT_EQ(atlas->getTextures().size(), 0u);
    // False means that the request contained no character new to the atlas, not that the call
    // failed.
    EXPECT_FALSE(atlas->prepareLetterDefinitions(U""));
    ASSERT_EQ(atlas->getTextures().size(), 1u);
    ax::Texture2D* page = atlas->getTexture(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getPixelsWide(), 512);
    EXPECT_EQ(page->getPixelsHigh(), 512);
    EXPECT_EQ(page->getPixelFormat(), ax::backend::PixelFormat::R8);
    const std::vector<uint8_t> pixels = readTexture(page, 1);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p == 0; }));
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), static_cast<float>(font->getFontLineHeight()));
}

TEST_F(FontAtlasTest, SpaceIsAValidLetterWithoutCellThatMovesPackingByOne)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 24);
    OwnedAtlas atlas(font->createFontAtlas());
    // Packing leaves one pixel after each cell. The space has width 0, so the next cell starts at
    // 0 + 0 + 1 = 1; without the space 'A' would start at 0.
    EXPECT_TRUE(atlas->prepareLetterDefinitions(U" A"));
    ax::FontLetterDefinition space;
    EXPECT_TRUE(atlas->getLetterDefinitionForChar(U' ', space));
    EXPECT_EQ(space.width, 0.0f);
    EXPECT_EQ(space.height, 0.0f);
    EXPECT_EQ(space.xAdvance, glyphOf(font, U' ').advance);
    EXPECT_GT(space.xAdvance, 0);
    // The space comes first in the set's order; 'A' starts one pixel further on.
    EXPECT_EQ(letterOf(atlas, U'A').U, 1.0f);
}

TEST_F(FontAtlasTest, KnownLettersReturnFalseAndUploadNothing)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 24);
    OwnedAtlas atlas(font->createFontAtlas());
    EXPECT_TRUE(atlas->prepareLetterDefinitions(U"AB"));
    // Created after the first prepare, so the upload of "AB" is not counted.
    GLCallCounter counter;
    // Reversed order and repeats make no difference: both letters are already in the definitions,
    // so there is nothing to render or send.
    EXPECT_FALSE(atlas->prepareLetterDefinitions(U"BABA"));
    EXPECT_EQ(counter.uploads().size(), 0u);
}

// A glyph that fails to load still gets an entry, marked not valid. That entry makes later
// requests treat the character as known, which is what prevents another attempt.
TEST_F(FontAtlasTest, FailedGlyphIsStoredNotValidAndNeverRetried)
{
    // 'A' gets a glyph record that FreeType refuses to load.
    const char* script = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph
f = TTFont(sys.argv[1], recalcBBoxes=False)
f['glyf'].glyphs[f.getBestCmap()[ord('A')]] = Glyph(b'\x00\x01' + b'\x00' * 8 + b'\xff\xff')
f.save(sys.argv[2])
)";
    // In the script recalcBBoxes is off so that fontTools writes the damaged record as it stands;
    // recalculating the boxes would make it parse the record while saving.
    const std::string path = _dir.file("broken-A.ttf");
    const CommandResult made = runPython(_dir, script, shellQuote(kDejaVuSans) + " " + shellQuote(path));
    ASSERT_EQ(made.status, 0) << made.output;
    ax::FontFreeType* font = makeFont(path, 24);
    ASSERT_NE(font, nullptr);
    OwnedAtlas atlas(font->createFontAtlas());
    // True although 'A' fails, because new characters were handled; the failure must not stop 'B'
    // from being placed.
    EXPECT_TRUE(atlas->prepareLetterDefinitions(U"AB"));

    ax::FontLetterDefinition letter;
    // Values no result would have by chance, so the zeros below prove that the lookup overwrote
    // the output even while returning false.
    letter.xAdvance = 99;
    letter.width = 99.0f;
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(U'A', letter));
    EXPECT_EQ(letter.xAdvance, 0); // filled all the same
    EXPECT_EQ(letter.width, 0.0f);
    EXPECT_FALSE(letter.valid);
    EXPECT_TRUE(letterOf(atlas, U'B').valid);

    GLCallCounter counter;
    // False here shows that the failed 'A' counts as already handled, and the empty upload list
    // that no pixels were sent for it.
    EXPECT_FALSE(atlas->prepareLetterDefinitions(U"A"));
    EXPECT_EQ(counter.uploads().size(), 0u);

    // A character never met leaves the output alone.
    ax::FontLetterDefinition untouched;
    // Contrast with the failed glyph above: without an entry there is nothing to copy, so the
    // marker 7 must survive.
    untouched.xAdvance = 7;
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(U'Z', untouched));
    EXPECT_EQ(untouched.xAdvance, 7);
}

// Pins the wrap condition to the pixel. With cells 20 and 18 wide, 'B' starts at 20 + 1 = 21 and
// ends at 39: a page 39 wide keeps it in the row, one 38 wide sends it to the next.
TEST_F(FontAtlasTest, CellEndingOnThePageWidthStaysInItsRow)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 24);
    const Glyph a = glyphOf(font, U'A');
    const Glyph b = glyphOf(font, U'B');
    // The 2 is the padding of a plain glyph, one pixel on each side.
    const int cellA = static_cast<int>(a.rect.size.width) + 2;
    const int cellB = static_cast<int>(b.rect.size.width) + 2;
    // Only the gap between the cells counts; no further pixel is required after the last one.
    const int exact = cellA + 1 + cellB;

    OwnedAtlas fits(font->createFontAtlas(exact, 256));
    fits->prepareLetterDefinitions(U"AB");
    EXPECT_EQ(letterOf(fits, U'B').U, static_cast<float>(cellA + 1));
    EXPECT_EQ(letterOf(fits, U'B').V, 0.0f);

    OwnedAtlas wraps(font->createFontAtlas(exact - 1, 256));
    wraps->prepareLetterDefinitions(U"AB");
    EXPECT_EQ(letterOf(wraps, U'B').U, 0.0f);
    EXPECT_GT(letterOf(wraps, U'B').V, 0.0f);
}

// Ties the stored definition to the font's own glyph for three render modes. The cell grows by pad
// on each axis and the offsets move back by half of it, so the glyph itself stays where it would
// be drawn without padding.
TEST_F(FontAtlasTest, LetterCellsAndOffsets)
{
    const struct
    {
        const char* name;
        float outline;
        bool distanceField;
        // With 14, a glyph 10 wide gets a cell 24 wide and its offsetX moves left by 7; with 2 the
        // cell is 12 wide and the shift is 1.
        int pad; // padding plus edge on each axis
        ax::backend::PixelFormat format;
    } cases[] = {{"plain", 0.0f, false, 2, ax::backend::PixelFormat::R8},
                 {"distance field", 0.0f, true, 14, ax::backend::PixelFormat::R8},
                 {"outline", 2.0f, false, 2, ax::backend::PixelFormat::RG8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ax::FontFreeType* font = makeFont(kDejaVuSans, 24, c.outline, c.distanceField);
        ASSERT_NE(font, nullptr);
        OwnedAtlas atlas(font->createFontAtlas());
        ASSERT_TRUE(atlas->prepareLetterDefinitions(U"Ag"));
        EXPECT_EQ(atlas->getPixelFormat(), c.format);
        EXPECT_EQ(atlas->getTexture(0)->getPixelFormat(), c.format);
        EXPECT_FLOAT_EQ(atlas->getLineHeight(), font->getFontLineHeight() + 2.0f * c.outline);
        // 'A' stands on the baseline while 'g' reaches below it, so the vertical offset is checked
        // for both shapes.
        for (char32_t ch : {U'A', U'g'})
        {
            const Glyph g = glyphOf(font, ch);
            const ax::FontLetterDefinition letter = letterOf(atlas, ch);
            EXPECT_TRUE(letter.valid);
            EXPECT_EQ(letter.width, g.rect.size.width + c.pad);
            EXPECT_EQ(letter.height, g.rect.size.height + c.pad);
            EXPECT_EQ(letter.offsetX, g.rect.origin.x - c.pad / 2);
            // Measured down from the top of the line. With an ascender of 22, an origin of -17 and
            // pad 2 this gives 22 - 17 - 1 = 4.
            EXPECT_EQ(letter.offsetY, font->getFontAscender() + g.rect.origin.y - c.pad / 2);
            EXPECT_EQ(letter.xAdvance, g.advance);
            EXPECT_EQ(letter.pageIndex, 0);
            EXPECT_FALSE(letter.rotated);
        }
    }
}

// Every valid cell lies inside its page, and cells of a page never overlap.
void expectCellsInsidePagesAndApart(const ax::FontAtlas* atlas)
{
    std::vector<std::pair<char32_t, ax::FontLetterDefinition>> cells;
    // Failed glyphs and spaces own no area, so they can neither leave the page nor overlap.
    for (const auto& entry : atlas->getLetterDefinitions())
        if (entry.second.valid && entry.second.width > 0.0f)
            cells.push_back(entry);
    // Compares each pair once. That is quadratic, about 4.5 million pairs for the 3000 letters of
    // the CJK test.
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const ax::FontLetterDefinition& a = cells[i].second;
        EXPECT_GE(a.U, 0.0f);
        EXPECT_GE(a.V, 0.0f);
        EXPECT_LE(a.U + a.width, static_cast<float>(atlas->getPageWidth())) << codeName(cells[i].first);
        EXPECT_LE(a.V + a.height, static_cast<float>(atlas->getPageHeight())) << codeName(cells[i].first);
        EXPECT_NE(atlas->getTexture(a.pageIndex), nullptr);
        for (size_t j = i + 1; j < cells.size(); ++j)
        {
            const ax::FontLetterDefinition& b = cells[j].second;
            // Cells on different pages may share coordinates, so only cells of the same page are
            // compared.
            if (a.pageIndex != b.pageIndex)
                continue;
            // Two rectangles are disjoint when one ends at or before the start of the other on
            // either axis. The comparison lets edges touch: a cell from 0 to 10 and one starting
            // at 10 are apart.
            const bool apart = a.U + a.width <= b.U || b.U + b.width <= a.U || a.V + a.height <= b.V ||
                               b.V + b.height <= a.V;
            EXPECT_TRUE(apart) << codeName(cells[i].first) << " and " << codeName(cells[j].first);
        }
    }
}

void expectCellsInsidePagesAndApart(const OwnedAtlas& atlas)
{
    expectCellsInsidePagesAndApart(atlas.atlas);
}

// Runs the same mixed text over eight size and page combinations. The room check has to use each
// glyph's own height: a check against the line height alone would let a tall mark run past the
// bottom edge.
TEST_F(FontAtlasTest, GlyphsTallerOrWiderThanTheRoomLeftMoveOnInsteadOfOverflowing)
{
    // Tall marks, brackets and accented capitals next to ordinary letters, on pages whose
    // height leaves less room than such a glyph needs after a row or two.
    const std::u32string text = U"a|Å[Ǻ]{j}ÉgÇ(q)∫y" + kLatin;
    const struct
    {
        int size;
        float outline;
        int width;
        int height;
    } cases[] = {{32, 0.0f, 64, 70}, {32, 0.0f, 64, 84}, {32, 0.0f, 80, 100}, {40, 0.0f, 90, 100},
                 {32, 3.0f, 96, 90}, {24, 0.0f, 40, 60}, {48, 0.0f, 72, 72},  {40, 0.0f, 128, 101}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " outline " << c.outline << " page "
                                          << c.width << "x" << c.height);
        ax::FontFreeType* font = makeFont(kDejaVuSans, c.size, c.outline);
        ASSERT_NE(font, nullptr);
        OwnedAtlas atlas(font->createFontAtlas(c.width, c.height));
        // Has to start before the prepare call, since that is when glyphs are refused and logged.
        LogCapture log;
        ASSERT_TRUE(atlas->prepareLetterDefinitions(text));
        expectCellsInsidePagesAndApart(atlas);
        // Whatever fits an empty page is kept; what does not is left out with a line.
        for (char32_t ch : text)
        {
            const Glyph g = glyphOf(font, ch);
            const float padding = 2.0f;
            // The same bound the atlas must apply to an empty page, on both axes and with equality
            // allowed: on a page 40 wide a glyph of 38 fits and one of 39 does not.
            const bool fits =
                g.rect.size.width + padding <= c.width && g.rect.size.height + padding <= c.height;
            ax::FontLetterDefinition letter;
            // Checks both directions: a glyph that fits must not be dropped, and one that does not
            // must not be reported as present.
            EXPECT_EQ(atlas->getLetterDefinitionForChar(ch, letter), fits) << codeName(ch);
            if (!fits)
            {
                EXPECT_TRUE(log.contains(codeName(ch)));
            }
        }
    }
}

TEST_F(FontAtlasTest, GlyphTallerThanTheLineStartsANewPageWhenTheRowLacksRoom)
{
    // 'I' becomes a bar about two and a half lines tall; the face's line metrics stay.
    const char* script = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.ttGlyphPen import TTGlyphPen
f = TTFont(sys.argv[1])
name = f.getBestCmap()[ord('I')]
pen = TTGlyphPen(f.getGlyphSet())
pen.moveTo((100, -1500)); pen.lineTo((100, 3500)); pen.lineTo((500, 3500)); pen.lineTo((500, -1500))
pen.closePath()
f['glyf'][name] = pen.glyph()
f.save(sys.argv[2])
)";
    // The script's bar runs from -1500 to 3500 font units, 5000 in all. Only the outline of 'I' is
    // replaced, so the line height no longer predicts how much room the glyph needs.
    const std::string path = _dir.file("tall-I.ttf");
    const CommandResult made = runPython(_dir, script, shellQuote(kDejaVuSans) + " " + shellQuote(path));
    ASSERT_EQ(made.status, 0) << made.output;
    ax::FontFreeType* font = makeFont(path, 20);
    ASSERT_NE(font, nullptr);
    const Glyph tall = glyphOf(font, U'I');
    // Guards the setup: if the bar were not clearly taller than the line, the test would pass
    // without reaching the case it is about.
    ASSERT_GT(tall.rect.size.height, 2.0f * font->getFontLineHeight());

    // Two rows of ordinary letters, then the bar on the third row: it does not fit below.
    OwnedAtlas atlas(font->createFontAtlas(64, 80));
    ASSERT_TRUE(atlas->prepareLetterDefinitions(U"ABCDEFGHI"));
    expectCellsInsidePagesAndApart(atlas);
    const ax::FontLetterDefinition bar = letterOf(atlas, U'I');
    EXPECT_TRUE(bar.valid);
    EXPECT_EQ(bar.pageIndex, 1);
    EXPECT_EQ(bar.U, 0.0f);
    EXPECT_EQ(bar.V, 0.0f);
    // 'H' stays on page 0 below the first row, so the page change was caused by the bar itself and
    // not by an ordinary letter before it.
    EXPECT_EQ(letterOf(atlas, U'H').pageIndex, 0);
    EXPECT_GT(letterOf(atlas, U'H').V, 0.0f);
}

// A glyph that no page could hold must be refused once, instead of opening page after page in
// search of room.
TEST_F(FontAtlasTest, GlyphLargerThanAnEmptyPageIsLeftOutAndTheAtlasStaysUsable)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 48);
    OwnedAtlas atlas(font->createFontAtlas(32, 32));
    LogCapture log;
    // True because 'W' was new to the atlas, even though it ends up without a cell.
    ASSERT_TRUE(atlas->prepareLetterDefinitions(U"W"));
    ax::FontLetterDefinition letter;
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(U'W', letter));
    // Exactly one line for the refused letter; the following check wants the font's path in a
    // warning, so a reader can tell which font it came from.
    EXPECT_EQ(log.count("U+0057"), 1u);
    EXPECT_TRUE(log.contains(kDejaVuSans, static_cast<int>(ax::LogLevel::Warn))) << log.text();

    ASSERT_TRUE(atlas->prepareLetterDefinitions(U".-"));
    EXPECT_TRUE(atlas->getLetterDefinitionForChar(U'.', letter));
    // Still page 0: the refused 'W' did not use up a page, and packing goes on for glyphs that
    // fit.
    EXPECT_EQ(letter.pageIndex, 0);
    expectCellsInsidePagesAndApart(atlas);
}

// Compares page 0 byte for byte with the font's bitmaps, which catches cells whose coordinates
// look right but whose pixels were written elsewhere or overwritten by a neighbour.
TEST_F(FontAtlasTest, PagesFillRowByRowAndTheReadBackHoldsEachGlyphAtItsCell)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 12);
    OwnedAtlas atlas(font->createFontAtlas(128, 64));
    ASSERT_TRUE(atlas->prepareLetterDefinitions(kLatin));
    EXPECT_GE(atlas->getCurrentPage(), 1);
    expectCellsInsidePagesAndApart(atlas);

    int onPageOne = 0;
    for (const auto& entry : atlas->getLetterDefinitions())
        onPageOne += entry.second.pageIndex == 1 ? 1 : 0;
    EXPECT_GT(onPageOne, 0);

    // Each row starts where the last one ended: rows move down only when a cell would pass
    // the right edge, and a page ends only when the next line would not fit below.
    const std::vector<uint8_t> page0 = readTexture(atlas->getTexture(0), 1);
    int checked = 0;
    for (char32_t ch : kLatin)
    {
        const ax::FontLetterDefinition letter = letterOf(atlas, ch);
        if (letter.pageIndex != 0)
            continue;
        const Glyph g = glyphOf(font, ch);
        ASSERT_NE(g.bitmap, nullptr);
        // Steps over the one-pixel border inside the cell. For a cell at U 10, V 15 the bitmap
        // starts at column 11 of row 16, byte 16 * 128 + 11 = 2059.
        const int left = static_cast<int>(letter.U) + 1;
        const int top = static_cast<int>(letter.V) + 1;
        bool same = true;
        // The extra bounds keep the index inside the 128 x 64 read-back. A cell that sticks out is
        // reported by expectCellsInsidePagesAndApart, not by this comparison.
        for (int y = 0; y < g.rows && top + y < 64; ++y)
            for (int x = 0; x < g.width && left + x < 128; ++x)
                same &= page0[static_cast<size_t>(top + y) * 128 + left + x] == g.bitmap[y * g.width + x];
        EXPECT_TRUE(same) << codeName(ch);
        ++checked;
    }
    // Makes sure the loop compared something; if nearly all letters had landed on other pages it
    // would pass empty.
    EXPECT_GT(checked, 5);
}

TEST_F(FontAtlasTest, ThousandsOfCjkLettersFillSeveralPages)
{
    ax::TTFConfig config(kWqyMicroHei, 24.0f);
    // This atlas comes from the cache, so the test does not wrap it in OwnedAtlas and does not
    // release it.
    ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasTTF(&config);
    ASSERT_NE(atlas, nullptr);
    std::u32string text;
    // A run of consecutive code points, 0x4E00 to 0x59B7. The lack of gaps is what lets the test
    // compute below which letter opens page 1.
    for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c)
        text.push_back(c);
    ASSERT_TRUE(atlas->prepareLetterDefinitions(text));
    EXPECT_GE(atlas->getCurrentPage(), 2);
    // Page numbers start at 0, so the count is one more than the current page; a spare or missing
    // page would break the equality.
    EXPECT_EQ(atlas->getTextures().size(), static_cast<size_t>(atlas->getCurrentPage() + 1));
    std::map<int, int> perPage;
    for (const auto& entry : atlas->getLetterDefinitions())
    {
        EXPECT_TRUE(entry.second.valid);
        ++perPage[entry.second.pageIndex];
    }
    EXPECT_EQ(atlas->getLetterDefinitions().size(), 3000u);
    EXPECT_GT(perPage[1], 100);
    expectCellsInsidePagesAndApart(atlas);
    // Letters run through the pages in order: page 1 holds the ones after page 0's.
    ax::FontLetterDefinition first;
    ax::FontLetterDefinition last;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(0x4E00, first));
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(0x4E00 + 2999, last));
    EXPECT_EQ(first.pageIndex, 0);
    EXPECT_EQ(last.pageIndex, atlas->getCurrentPage());
    ax::FontLetterDefinition next;
    // With n letters on page 0 the one after them is 0x4E00 + n; for n = 400 that is 0x4F90. This
    // holds because packing follows code point order and every letter was found valid above.
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(static_cast<char32_t>(0x4E00 + perPage[0]), next));
    EXPECT_EQ(next.pageIndex, 1);
    EXPECT_EQ(next.U, 0.0f);
    EXPECT_EQ(next.V, 0.0f);
}

// An upload covers full-width rows from the row where packing stood when the call began down to
// the lowest cell, not the whole page and not one upload per letter.
TEST_F(FontAtlasTest, EachPrepareUploadsTheBandFromWhereItStarted)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 24);
    OwnedAtlas atlas(font->createFontAtlas());
    // Creates page 0 before the counter exists, so that page creation does not mix with the
    // uploads counted below.
    atlas->prepareLetterDefinitions(U"");
    GLCallCounter counter;

    // Height of a letter's cell: the bitmap rows plus one pixel of padding above and below.
    auto rowsOf = [&](char32_t c) { return glyphOf(font, c).rows + 2; };
    ASSERT_TRUE(atlas->prepareLetterDefinitions(U"AB"));
    ASSERT_EQ(counter.uploads().size(), 1u);
    EXPECT_EQ(counter.uploads()[0].x, 0);
    EXPECT_EQ(counter.uploads()[0].y, 0);
    EXPECT_EQ(counter.uploads()[0].width, 512);
    EXPECT_EQ(counter.uploads()[0].height, std::max(rowsOf(U'A'), rowsOf(U'B')));

    counter.clear();
    ASSERT_TRUE(atlas->prepareLetterDefinitions(kLatin));
    // The largest V is the top of the last row. This presumes one page, because V starts again at
    // 0 on the next.
    float lastRow = 0.0f;
    for (const auto& entry : atlas->getLetterDefinitions())
        lastRow = std::max(lastRow, entry.second.V);
    ASSERT_GT(lastRow, 0.0f);
    int lastRowHeight = 0;
    for (const auto& entry : atlas->getLetterDefinitions())
        if (entry.second.V == lastRow)
            lastRowHeight = std::max(lastRowHeight, rowsOf(entry.first));
    ASSERT_EQ(counter.uploads().size(), 1u);
    // The call began on the first row, beside "AB", so the band starts at 0 again and includes
    // those two letters.
    EXPECT_EQ(counter.uploads()[0].y, 0);
    EXPECT_EQ(counter.uploads()[0].height, static_cast<int>(lastRow) + lastRowHeight);

    // The next call starts on the last row: only that band goes up.
    counter.clear();
    ASSERT_TRUE(atlas->prepareLetterDefinitions(U"\u03a9"));
    // Precondition for the numbers below: had the omega wrapped to a new row, the band would span
    // two rows.
    ASSERT_EQ(letterOf(atlas, U'\u03a9').V, lastRow);
    ASSERT_EQ(counter.uploads().size(), 1u);
    EXPECT_EQ(counter.uploads()[0].y, static_cast<int>(lastRow));
    // The band takes in the older letters of that row too. With the row at 60, older cells 24 high
    // and an omega cell 22 high, the upload is y 60, height 24.
    EXPECT_EQ(counter.uploads()[0].height, std::max(lastRowHeight, rowsOf(U'\u03a9')));
}

TEST_F(FontAtlasTest, AFullPageIsUploadedOnce)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 16);
    OwnedAtlas atlas(font->createFontAtlas(64, 64));
    atlas->prepareLetterDefinitions(U"");
    GLCallCounter counter;
    ASSERT_TRUE(atlas->prepareLetterDefinitions(kLatin));
    const int pages = atlas->getCurrentPage() + 1;
    ASSERT_GE(pages, 3);
    // One upload a finished page and one for the page packing stopped on, none past a page.
    ASSERT_EQ(static_cast<int>(counter.uploads().size()), pages);
    // Each page was empty when packing reached it, so each band starts at row 0.
    for (const auto& upload : counter.uploads())
    {
        EXPECT_EQ(upload.y, 0);
        EXPECT_LE(upload.height, 64);
        EXPECT_GT(upload.height, 0);
    }
}

// The sampling mode belongs to the atlas, not to a single texture: changing it must reach the
// pages that exist and be remembered for those still to come.
TEST_F(FontAtlasTest, AliasSamplingHoldsForPagesMadeLater)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 16);
    OwnedAtlas atlas(font->createFontAtlas(64, 64));
    // Page 0 has to exist before the switch, otherwise only the later pages would be tested.
    atlas->prepareLetterDefinitions(U"AB");
    EXPECT_TRUE(atlas->isAntialias());
    EXPECT_EQ(textureMinFilter(atlas->getTexture(0)), GL_LINEAR);
    atlas->setAliasTexParameters();
    EXPECT_FALSE(atlas->isAntialias());
    EXPECT_EQ(textureMinFilter(atlas->getTexture(0)), GL_NEAREST);
    atlas->prepareLetterDefinitions(kLatin);
    ASSERT_GE(atlas->getTextures().size(), 2u);
    for (const auto& page : atlas->getTextures())
        EXPECT_EQ(textureMinFilter(page.second), GL_NEAREST) << "page " << page.first;
}

TEST_F(FontAtlasTest, ReinitForgetsEverythingAndAnnouncesPurgeThenReset)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 16);
    OwnedAtlas atlas(font->createFontAtlas(64, 64));
    atlas->prepareLetterDefinitions(kLatin);
    ASSERT_GE(atlas->getTextures().size(), 2u);

    // Keeps the order of arrival together with the pointer sent along, so a listener can tell
    // which atlas is meant.
    std::vector<std::pair<std::string, void*>> events;
    ax::EventDispatcher* dispatcher = _director->getEventDispatcher();
    auto* purge = ax::EventListenerCustom::create(ax::FontAtlas::CMD_PURGE_FONTATLAS, [&](ax::EventCustom* e)
                                                  { events.emplace_back("purge", e->getUserData()); });
    auto* reset = ax::EventListenerCustom::create(ax::FontAtlas::CMD_RESET_FONTATLAS, [&](ax::EventCustom* e)
                                                  { events.emplace_back("reset", e->getUserData()); });
    dispatcher->addEventListenerWithFixedPriority(purge, 1);
    dispatcher->addEventListenerWithFixedPriority(reset, 1);

    atlas->reinit();
    // Both listeners capture the local vector by reference and a failing ASSERT returns at once,
    // so they are removed before the first check.
    dispatcher->removeEventListener(purge);
    dispatcher->removeEventListener(reset);

    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], std::make_pair(std::string("purge"), static_cast<void*>(atlas.atlas)));
    EXPECT_EQ(events[1], std::make_pair(std::string("reset"), static_cast<void*>(atlas.atlas)));
    EXPECT_TRUE(atlas->getLetterDefinitions().empty());
    ASSERT_EQ(atlas->getTextures().size(), 1u);
    EXPECT_EQ(atlas->getCurrentPage(), 0);
    const std::vector<uint8_t> pixels = readTexture(atlas->getTexture(0), 1);
    // Old glyph pixels must be gone as well as the definitions, or they would show through around
    // newly packed letters.
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p == 0; }));
    // Letters come back on demand, from the top of page 0.
    ASSERT_TRUE(atlas->prepareLetterDefinitions(U"A"));
    EXPECT_EQ(letterOf(atlas, U'A').U, 0.0f);
    EXPECT_EQ(letterOf(atlas, U'A').V, 0.0f);
}

// A backslash counts as a separator only when the path has no slash, so "dir/x\Dv.ttf" keeps
// "x\Dv.ttf" while "fonts\Dv.ttf" is cut to "Dv.ttf".
TEST_F(FontAtlasTest, FontNameIsCutAfterTheLastSlashElseBackslash)
{
    std::ifstream source(kDejaVuSans, std::ios::binary);
    // The extra parentheses around the first iterator stop the line from being parsed as a
    // function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    _dir.write("Dv.ttf", bytes);
    // Names with a backslash are also written with a slash, so the font is found whether or not
    // the path is converted on its way to the file.
    _dir.write("fonts\\Dv.ttf", bytes);
    _dir.write("fonts/Dv.ttf", bytes);
    _dir.write("dir/x\\Dv.ttf", bytes);
    _dir.write("dir/x/Dv.ttf", bytes);
    ax::FileUtils::getInstance()->addSearchPath(_dir.path(), true);

    const struct
    {
        std::string path;
        std::string name;
    } cases[] = {{_dir.file("Dv.ttf"), "Dv.ttf"},
                 {"Dv.ttf", "Dv.ttf"},
                 {"fonts\\Dv.ttf", "Dv.ttf"},
                 {"dir/x\\Dv.ttf", "x\\Dv.ttf"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        ax::FontFreeType* font = makeFont(c.path, 12);
        ASSERT_NE(font, nullptr);
        OwnedAtlas atlas(font->createFontAtlas());
        EXPECT_EQ(atlas->getFontName(), c.name);
    }
}

TEST_F(FontAtlasTest, ScalingLettersLeavesTheirPlace)
{
    ax::FontFreeType* font = makeFont(kDejaVuSans, 24);
    OwnedAtlas atlas(font->createFontAtlas());
    // 'W' is packed after 'A', so its U is not 0 and a wrongly scaled position would show.
    atlas->prepareLetterDefinitions(U"AW");
    const ax::FontLetterDefinition before = letterOf(atlas, U'W');
    atlas->scaleFontLetterDefinition(0.5f);
    const ax::FontLetterDefinition after = letterOf(atlas, U'W');
    EXPECT_EQ(after.U, before.U);
    EXPECT_EQ(after.V, before.V);
    EXPECT_FLOAT_EQ(after.width, before.width * 0.5f);
    EXPECT_FLOAT_EQ(after.height, before.height * 0.5f);
    EXPECT_FLOAT_EQ(after.offsetX, before.offsetX * 0.5f);
    EXPECT_FLOAT_EQ(after.offsetY, before.offsetY * 0.5f);
    // The advance is an integer and the product is truncated: 15 * 0.5 becomes 7.
    EXPECT_EQ(after.xAdvance, static_cast<int>(before.xAdvance * 0.5f));
}

// Here no prepare call follows: for a fixed set the letters must be there as soon as
// createFontAtlas returns, unlike the ON_DEMAND fonts of makeFont.
TEST_F(FontAtlasTest, GlyphSetsAreRenderedWhenTheAtlasIsBuilt)
{
    ax::FontFreeType* font = ax::FontFreeType::create(kDejaVuSans, 12, ax::GlyphSet::LATIN1, "", false, 0.0f);
    OwnedAtlas atlas(font->createFontAtlas());
    EXPECT_EQ(atlas->getLetterDefinitions().size(), 189u);
    ax::FontFreeType* custom =
        ax::FontFreeType::create(kDejaVuSans, 12, ax::GlyphSet::CUSTOM, "xy\u00e9", false, 0.0f);
    OwnedAtlas customAtlas(custom->createFontAtlas(128, 128));
    EXPECT_EQ(customAtlas->getLetterDefinitions().size(), 3u);
    EXPECT_TRUE(letterOf(customAtlas, U'\u00e9').valid);
}

} // namespace
