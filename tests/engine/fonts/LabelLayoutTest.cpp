// Label layout on the block font (every glyph 10 x 20, advance 10, line height 20): the
// numbers below follow from those metrics alone.

#include "engine/2d/SpriteBatchNode.h"
#include "engine/base/Log.h"
#include "engine/base/StringUtils.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/TextureAtlas.h"
#include "tests/engine/fonts/LabelTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using namespace vorn::test;
using ax::Label;
using ax::TextHAlignment;
using ax::TextVAlignment;

class LabelLayoutTest : public LabelGLFixture
{
};

struct WrapCase
{
    const char* name;
    std::u32string text;
    // 0 means no limit, so only newlines end a line.
    float maxLineWidth;
    // True lets a line end after any character; false moves whole words and splits only those
    // wider than a line.
    bool breakWithoutSpaces;
    std::vector<float> linesWidth;
    // (index, line, x) of chosen letters.
    std::vector<std::tuple<int, int, float>> letters;
};

// Lets the cases be written as code points, so that a letter's index in them equals its index in
// getLettersInfo() even where a character such as U+00A0 takes two bytes.
std::string utf8(const std::u32string& text)
{
    std::string out;
    ax::StringUtils::UTF32ToUTF8(text, out);
    return out;
}

TEST_F(LabelLayoutTest, WrapsWordsAndCharacters)
{
    const std::vector<WrapCase> cases = {
        // The word that does not fit after others moves down; the line loses its trailing space.
        {"word moves down", U"AAAA BBBB CCCC", 100, false, {90, 40}, {{10, 1, 0}, {5, 0, 50}}},
        // A word wider than the line on its own is split where it reaches 100.
        {"long word split", U"ABCDEFGHIJKL", 100, false, {100, 20}, {{9, 0, 90}, {10, 1, 0}}},
        {"word wrap keeps words", U"AAAAAA BBBBBB", 100, false, {60, 60}, {{7, 1, 0}}},
        {"character wrap", U"AAAAAA BBBBBB", 100, true, {100, 30}, {{9, 0, 90}, {10, 1, 0}}},
        // A no-break space keeps its neighbours together and takes a space's width.
        {"no-break space", U"CC AA\u00A0BB", 70, false, {20, 50}, {{3, 1, 0}, {6, 1, 30}}},
        {"plain space", U"CC AA BB", 70, false, {50, 20}, {{3, 0, 30}, {6, 1, 0}}},
        // A newline ends a line and keeps its trailing whitespace.
        {"newline", U"AB \nC", 0, false, {30, 10}, {{4, 1, 0}}},
        // A single line keeps its trailing whitespace.
        {"single line", U"AB  ", 0, false, {40}, {{1, 0, 10}}},
    };
    for (const WrapCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Label* label = blockLabel(utf8(c.text));
        ASSERT_NE(label, nullptr);
        label->setMaxLineWidth(c.maxLineWidth);
        label->setLineBreakWithoutSpace(c.breakWithoutSpaces);
        label->updateContent();
        EXPECT_EQ(label->getLinesWidth(), c.linesWidth);
        EXPECT_EQ(label->getStringNumLines(), static_cast<int>(c.linesWidth.size()));
        for (const auto& [index, line, x] : c.letters)
        {
            SCOPED_TRACE(index);
            // at() throws on an index past the end, so a wrong table entry fails the test and does
            // not read foreign memory.
            const ax::LetterInfo& info = label->getLettersInfo().at(static_cast<size_t>(index));
            EXPECT_EQ(info.lineIndex, line);
            EXPECT_FLOAT_EQ(info.positionX, x);
            // Positions are measured from the top of the first line with y growing upwards, hence
            // the negative values.
            EXPECT_FLOAT_EQ(info.positionY, -20.0f * static_cast<float>(line));
        }
    }
}

TEST_F(LabelLayoutTest, NoBreakSpaceIsNotDrawnAndBackspaceHoldsThePen)
{
    Label* label = blockLabel(utf8(U"A\u00A0B"));
    label->updateContent();
    // A reference to the label's own list, so after the second updateContent() it shows the new
    // letters without being fetched again.
    const auto& info = label->getLettersInfo();
    EXPECT_FALSE(info[1].valid);
    EXPECT_FLOAT_EQ(info[2].positionX, 20.0f);
    EXPECT_EQ(label->getBatchNodes()[0]->getTextureAtlas()->getTotalQuads(), 2);

    // U+0008 suppresses the next advance: B and C share a position. U+000D takes no room.
    label->setString("A\bBC\rD");
    label->updateContent();
    // Indices count the control characters: A 0, U+0008 1, B 2, C 3, U+000D 4, D 5. The pen is at
    // 10 after A, stays there after B, and reaches 20 after C, where D is placed.
    EXPECT_FALSE(info[1].valid);
    EXPECT_FLOAT_EQ(info[2].positionX, 10.0f);
    EXPECT_FLOAT_EQ(info[3].positionX, 10.0f);
    EXPECT_FALSE(info[4].valid);
    EXPECT_FLOAT_EQ(info[5].positionX, 20.0f);
}

TEST_F(LabelLayoutTest, AlignmentsPlaceLinesAndTheFirstTop)
{
    struct Case
    {
        TextHAlignment h;
        TextVAlignment v;
        float offsetX;
        float offsetY;
    };
    // The text is 60 x 20 in a box of 100 x 50. Horizontally the spare 40 gives 0, 20 or 40;
    // vertically the first line's top is at 50, at (50 + 20) / 2 = 35, or at 20.
    const std::vector<Case> cases = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0, 50},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, 20, 35},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 40, 20},
    };
    for (const Case& c : cases)
    {
        Label* label = blockLabel("AAAAAA");
        label->setDimensions(100, 50);
        label->setAlignment(c.h, c.v);
        label->updateContent();
        ASSERT_EQ(label->getLinesOffsetX().size(), 1u);
        EXPECT_FLOAT_EQ(label->getLinesOffsetX()[0], c.offsetX);
        EXPECT_FLOAT_EQ(label->getLetterOffsetY(), c.offsetY);
        EXPECT_EQ(label->getContentSize(), ax::Size(100, 50));
    }
}

TEST_F(LabelLayoutTest, LineSpacingAddsBetweenLines)
{
    Label* label = blockLabel("A\nB\nC");
    label->setLineSpacing(4);
    label->updateContent();
    // Three lines of 20 and two gaps of 4 make 68, with no gap after the last line. C has index 4,
    // because newlines count, and lies two steps of 24 down.
    EXPECT_FLOAT_EQ(label->getTextDesiredHeight(), 68.0f);
    EXPECT_FLOAT_EQ(label->getLettersInfo()[4].positionY, -48.0f);
    EXPECT_EQ(label->getContentSize(), ax::Size(10, 68));
}

TEST_F(LabelLayoutTest, ClampCutsLettersWhoseCentreLiesOutside)
{
    struct Case
    {
        float kerning;
        int index;
        bool drawn;
    };
    // Centres: index 4 with kerning 1 at 44 + 5 = 49; index 2 with kerning 13 at 46 + 5 = 51.
    for (const Case& c : {Case{1, 4, true}, Case{13, 2, false}})
    {
        SCOPED_TRACE(c.kerning);
        Label* label = blockLabel("ABCDE");
        label->setDimensions(50, 0);
        // With wrapping on, letters past 50 would move to a second line and there would be nothing
        // to cut.
        label->enableWrap(false);
        label->setOverflow(Label::Overflow::CLAMP);
        label->setAdditionalKerning(c.kerning);
        label->updateContent();
        // A cut letter keeps its entry but gets a negative atlasIndex. With kerning 1 the last
        // letter spans 44 to 54 and is still drawn whole, because its centre at 49 is inside.
        EXPECT_EQ(label->getLettersInfo()[static_cast<size_t>(c.index)].atlasIndex >= 0, c.drawn);
    }
}

TEST_F(LabelLayoutTest, ResizeHeightForcesWrapAndFollowsTheText)
{
    Label* label = blockLabel("AAAA BBBB CCCC");
    label->setDimensions(200, 50);
    label->enableWrap(false);
    label->setOverflow(Label::Overflow::RESIZE_HEIGHT);
    // This mode owns the height and resets it to 0. It also needs wrapping, so it turns that on
    // and ignores enableWrap(false) while it is active.
    EXPECT_EQ(label->getDimensions(), ax::Size(200, 0));
    EXPECT_TRUE(label->isWrapEnabled());
    label->enableWrap(false);
    EXPECT_TRUE(label->isWrapEnabled());

    label->setWidth(100);
    label->updateContent();
    // At width 100 the text takes two lines, "AAAA BBBB" and "CCCC", so the height becomes 2 x 20.
    EXPECT_EQ(label->getContentSize(), ax::Size(100, 40));
}

TEST_F(LabelLayoutTest, MissingLettersAreLoggedOncePerOccurrenceAndLayout)
{
    LogCapture log;
    Label* label = blockLabel("A~B~");
    label->updateContent();
    const std::string line =
        "LabelTextFormatter error: can't find letter definition in font file for letter: 0x7e";
    EXPECT_EQ(log.count(line), 2u);
    EXPECT_TRUE(log.contains(line, static_cast<int>(ax::LogLevel::Warn)));
    // A missing letter takes no room: B follows A directly at 10, and the width counts two glyphs.
    EXPECT_FLOAT_EQ(label->getLettersInfo()[2].positionX, 10.0f);
    EXPECT_EQ(label->getContentSize().width, 20.0f);

    // Changing the spacing forces a new layout of the same text, which logs both occurrences
    // again: 2 + 2 = 4.
    label->setLineSpacing(2);
    label->updateContent();
    EXPECT_EQ(log.count(line), 4u);
}

TEST_F(LabelLayoutTest, GlyphsTooLargeForThePageAreReportedOncePerLabel)
{
    // At 600 pixels a W is wider than the 512-pixel page; the full stop fits.
    LogCapture log;
    Label* label = Label::createWithTTF("W.W", kDejaVuSans, 600);
    ASSERT_NE(label, nullptr);
    label->updateContent();
    const std::string cause = "Label: U+0057 of font 'DejaVuSans.ttf' is not drawn: its glyph is larger than "
                              "the 512x512 atlas page";
    // W occurs twice in the text but is reported once, and by this message alone, not also as a
    // missing definition.
    EXPECT_EQ(log.count(cause), 1u) << log.text();
    EXPECT_TRUE(log.contains(cause, static_cast<int>(ax::LogLevel::Warn)));
    EXPECT_EQ(log.count("can't find letter definition"), 0u) << log.text();
    EXPECT_FALSE(label->getLettersInfo()[0].valid);
    EXPECT_TRUE(label->getLettersInfo()[1].valid);

    // The label's later layouts add nothing; another label says it once for itself.
    label->setLineSpacing(2);
    label->updateContent();
    EXPECT_EQ(log.count(cause), 1u) << log.text();
    Label* other = Label::createWithTTF("WW", kDejaVuSans, 600);
    ASSERT_NE(other, nullptr);
    other->updateContent();
    // The count is kept per label and not per font: the same font at the same size reports again
    // for a second label.
    EXPECT_EQ(log.count(cause), 2u) << log.text();
    EXPECT_EQ(log.count("can't find letter definition"), 0u) << log.text();
}

TEST_F(LabelLayoutTest, BadTextLaysOutSafely)
{
    // Empty, whitespace only, all missing, a line narrower than every glyph, and long text.
    Label* label = blockLabel("");
    label->updateContent();
    EXPECT_EQ(label->getContentSize(), ax::Size(0, 0));

    label->setString("   ");
    label->updateContent();
    EXPECT_EQ(label->getBatchNodes()[0]->getTextureAtlas()->getTotalQuads(), 0);
    // Spaces have no quads but still advance the pen, 3 x 10.
    EXPECT_FLOAT_EQ(label->getContentSize().width, 30.0f);

    {
        LogCapture log;
        label->setString("~~~");
        label->updateContent();
        EXPECT_EQ(label->getContentSize().width, 0.0f);
    }

    label->setString("ABC");
    label->setMaxLineWidth(5);
    label->updateContent();
    // Each line takes at least one letter even though a glyph of 10 exceeds the limit of 5;
    // without that rule wrapping could never move forward.
    EXPECT_EQ(label->getStringNumLines(), 3);

    std::string longText;
    for (int i = 0; i < 10000; ++i)
        longText += static_cast<char>(i % 13 == 12 ? ' ' : 'A' + i % 12);
    label->setMaxLineWidth(500);
    label->setString(longText);
    label->updateContent();
    // Words of 12 letters fit three to a line, since four with their spaces need 510. The 770
    // words give about 257 lines, and 10000 characters less 769 spaces leave 9231 quads, so both
    // bounds have room.
    EXPECT_GT(label->getStringNumLines(), 100);
    EXPECT_GT(label->getBatchNodes()[0]->getTextureAtlas()->getTotalQuads(), 9000);
}

TEST_F(LabelLayoutTest, BitmapKerningMatchesAnIndependentLayout)
{
    // Codes 65 to 67 are A to C. With an advance of 10 the pairs put the letters of the text at 0,
    // 7, 19, 28, 35, 45 and 55; BA and AC have no entry and keep the plain advance.
    const std::string fnt =
        writeBlockFont(_dir, "kerned",
                       {"kerning first=65 second=66 amount=-3", "kerning first=66 second=67 amount=2",
                        "kerning first=67 second=65 amount=-1"});
    const std::string text = "ABCABAC";
    // Under node -e the extra arguments start at process.argv[1]: the parser module, the layout
    // module, the font file and the text, in the order in which the command below appends them.
    const std::string script =
        "const font = require(process.argv[1])(require('fs').readFileSync(process.argv[3], 'utf8'));"
        "const layout = require(process.argv[2])({font, text: process.argv[4]});"
        "for (const g of layout.glyphs) console.log(g.position[0]);";
    const CommandResult laid = runCommand(
        "node -e " + shellQuote(script) + " " + shellQuote(npmModule("parse-bmfont-ascii")) + " " +
        shellQuote(npmModule("layout-bmfont-text")) + " " + shellQuote(fnt) + " " + shellQuote(text));
    ASSERT_EQ(laid.status, 0) << laid.output;
    std::vector<float> expected;
    std::istringstream in(laid.output);
    for (float x; in >> x;)
        expected.push_back(x);
    // Checked before the loop indexes expected; it also catches output that stopped being a number
    // partway.
    ASSERT_EQ(expected.size(), text.size());

    Label* label = Label::createWithBMFont(fnt, text);
    ASSERT_NE(label, nullptr);
    label->updateContent();
    for (size_t i = 0; i < text.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(label->getLettersInfo()[i].positionX, expected[i]);
    }
}

} // namespace
