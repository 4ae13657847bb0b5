// Chinese text as players see it: system-font labels that wrap between characters, labels
// given cut messages, atlases that labels no longer use, and the line-break rules of closing
// and opening marks in the TrueType and system-font layouts.

#include "tests/support/ChineseText.h"
#include "engine/2d/Sprite.h"
#include "engine/base/StringUtils.h"
#include "engine/fonts/BitmapDC.h"
#include "engine/fonts/Device.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontDefinition.h"
#include "engine/fonts/Label.h"
#include "platform/gditext/GdiText.h"
#include "tests/engine/fonts/FontTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace vorn::test;
namespace gdi = vorn::gditext;

const std::string kWqyFace = "WenQuanYi Micro Hei";
const std::string kParagraph =
    "玩家们请注意，今晚八点在城门口集合，带上足够的药水和卷轴，我们一起去攻打北方那座城堡吧。";

std::u32string utf32Of(const std::string& text)
{
    std::u32string out;
    EXPECT_TRUE(ax::StringUtils::UTF8ToUTF32(text, out));
    return out;
}

// The rows of a rendering that hold ink, as bands of consecutive rows.
int inkBands(const std::vector<uint8_t>& rgba, int width, int height)
{
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < height; ++y)
    {
        bool ink = false;
        for (int x = 0; x < width && !ink; ++x)
            ink = rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] > 0;
        if (ink && !inBand)
            ++bands;
        inBand = ink;
    }
    return bands;
}

// The lines of a TrueType label, read off its letters.
std::vector<std::u32string> labelLines(ax::Label* label)
{
    label->getContentSize(); // lays the letters out
    std::vector<std::u32string> lines;
    const auto& letters = label->getLettersInfo();
    for (int i = 0; i < label->getStringLength(); ++i)
    {
        const ax::LetterInfo& info = letters[static_cast<size_t>(i)];
        if (!info.valid)
            continue;
        if (lines.size() <= static_cast<size_t>(info.lineIndex))
            lines.resize(static_cast<size_t>(info.lineIndex) + 1);
        lines[static_cast<size_t>(info.lineIndex)] += info.utf32Char;
    }
    return lines;
}

size_t heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class ChineseTextTest : public FontGLFixture
{
};

TEST_F(ChineseTextTest, ASystemFontParagraphWrapsBetweenCharactersInsideItsBox)
{
    ax::Label* label = ax::Label::createWithSystemFont(kParagraph, kWqyFace, 24, ax::Size(380.0f, 0.0f));
    ASSERT_NE(label, nullptr);
    label->updateContent();
    ASSERT_NE(label->getTextSprite(), nullptr);
    const int lines = label->getStringNumLines();
    EXPECT_GE(lines, 3);

    // The pixels the label's texture holds: every band of ink is one line, all inside the box.
    ax::FontDefinition def = label->getFontDefinition();
    int width = 0, height = 0;
    bool premultiplied = false;
    const ax::Data data =
        ax::Device::getTextureDataForText(kParagraph, def, 0x11, width, height, premultiplied);
    ASSERT_FALSE(data.isNull());
    EXPECT_LE(width, 380);
    const std::vector<uint8_t> rgba(data.getBytes(), data.getBytes() + data.getSize());
    EXPECT_EQ(inkBands(rgba, width, height), lines);

    // Every character is drawn on one of the lines, none cut.
    ASSERT_TRUE(ax::BitmapDC::getInstance().setFont(kWqyFace, 24));
    gdi::TextFont* font = ax::BitmapDC::getInstance().getDC();
    ASSERT_NE(font, nullptr);
    const std::vector<std::u32string> laid =
        gdi::textLines(*font, gdi::widenUtf8(kParagraph), gdi::DT_WORDBREAK, 380);
    EXPECT_EQ(static_cast<int>(laid.size()), lines);
    EXPECT_EQ(lineBreakFaults(utf32Of(kParagraph), laid), "");
    for (const std::u32string& line : laid)
    {
        gdi::TextRect rect{0, 0, 380, 0};
        gdi::drawText(*font, gdi::widenUtf8(utf8Of(line)), rect, gdi::DT_CALCRECT | gdi::DT_SINGLELINE,
                      nullptr);
        EXPECT_LE(rect.right, 380) << utf8Of(line);
    }
}

TEST_F(ChineseTextTest, SystemFontLabelsCountTheLinesTheyDraw)
{
    struct Case
    {
        const char* text;
        float width;
        int lines;
    };
    // Mono 20: 12 pixels a character.
    for (const Case& c : {Case{"aaa bbb ccc", 60.0f, 3}, Case{"abcdefgh", 36.0f, 3}, Case{"a\nb", 0.0f, 2},
                          Case{"one line", 0.0f, 1}})
    {
        SCOPED_TRACE(c.text);
        ax::Label* label =
            ax::Label::createWithSystemFont(c.text, "DejaVu Sans Mono", 20, ax::Size(c.width, 0.0f));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getStringNumLines(), c.lines);
        ASSERT_NE(label->getTextSprite(), nullptr);
        EXPECT_LE(label->getTextSprite()->getContentSize().width, c.width == 0.0f ? 1e9f : c.width);
    }
}

TEST_F(ChineseTextTest, ACutMessageShowsItsValidTextAndNothingOfTheOldOne)
{
    const std::string before = "玩家甲：我在城门口等你";
    const std::string cut = "玩家乙：今晚八点攻城，带上药水\xe4\xb8";
    const std::string shown = "玩家乙：今晚八点攻城，带上药水\xef\xbf\xbd"; // U+FFFD for the cut character

    const auto frameOf = [&](ax::Label* label)
    {
        label->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
        label->setPosition(ax::Vec2(0.0f, 20.0f));
        _scene->addChild(label);
        frame();
        std::vector<uint8_t> pixels = windowPixels();
        label->removeFromParent();
        return pixels;
    };

    ax::Label* chat = ax::Label::createWithTTF(before, kWqyMicroHei, 12.0f);
    ASSERT_NE(chat, nullptr);
    chat->retain();
    const std::vector<uint8_t> old = frameOf(chat);
    LogCapture log;
    chat->setString(cut);
    EXPECT_EQ(chat->getString(), cut);
    const std::vector<uint8_t> reused = frameOf(chat);
    EXPECT_EQ(log.count("Label::setString"), 1u) << log.text();
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_EQ(chat->getStringLength(), static_cast<int>(utf32Of(shown).size()));

    ax::Label* fresh = ax::Label::createWithTTF(shown, kWqyMicroHei, 12.0f);
    ASSERT_NE(fresh, nullptr);
    const std::vector<uint8_t> expected = frameOf(fresh);
    EXPECT_NE(reused, old);
    EXPECT_EQ(reused, expected);

    // A fresh label given the cut text draws the same; one of only bad bytes draws its marks.
    ax::Label* freshCut = ax::Label::createWithTTF(cut, kWqyMicroHei, 12.0f);
    ASSERT_NE(freshCut, nullptr);
    EXPECT_EQ(frameOf(freshCut), expected);
    ax::Label* bad = ax::Label::createWithTTF("\xff\xfe\xe4\xb8", kWqyMicroHei, 12.0f);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->getStringLength(), 3);
    EXPECT_GT(bad->getContentSize().width, 0.0f);
    chat->release();
}

TEST_F(ChineseTextTest, AtlasesNoLabelUsesAreFreedAfterTheFrame)
{
    ASSERT_EQ(ax::FontAtlasCache::getIdleLimit(), ax::FontAtlasCache::DefaultIdleLimit);
    frame();
    const size_t start = heapBytes();
    ax::Label* label = ax::Label::createWithTTF("玩家甲：我在城门口等你", kWqyMicroHei, 10.0f);
    ASSERT_NE(label, nullptr);
    // Laid out each frame but not drawn: the software GL driver of the test machine keeps
    // about 400 KiB of every texture it has sampled after the texture is deleted, sprites' too,
    // which would hide what the font caches hold.
    label->setVisible(false);
    _scene->addChild(label);
    for (int size = 10; size < 210; ++size)
    {
        ax::TTFConfig config = label->getTTFConfig();
        config.fontSize = static_cast<float>(size);
        ASSERT_TRUE(label->setTTFConfig(config));
        label->getContentSize(); // its letters go on the atlas pages
        frame();
        // The one in use and the few most recent idle ones.
        ASSERT_LE(ax::FontAtlasCache::getAtlasMap().size(), ax::FontAtlasCache::DefaultIdleLimit + 1) << size;
    }
    label->removeFromParent();
    frame();
    frame();
    EXPECT_LE(ax::FontAtlasCache::getAtlasMap().size(), ax::FontAtlasCache::DefaultIdleLimit);
    const size_t end = heapBytes();
    EXPECT_LT(end, start + (size_t{20} << 20)) << "from " << start << " to " << end;

    // A limit of one keeps the most recent idle atlas; a label asking for it again shares it.
    ax::FontAtlasCache::setIdleLimit(1);
    frame();
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().size(), 1u);
    ax::Label* again = ax::Label::createWithTTF("等你", kWqyMicroHei, 209.0f);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().size(), 1u);
    ax::FontAtlasCache::setIdleLimit(ax::FontAtlasCache::DefaultIdleLimit);
}

TEST_F(ChineseTextTest, AnAtlasHeldByTwoLabelsStaysUntilTheLastGoes)
{
    ax::FontAtlasCache::setIdleLimit(0);
    ax::Label* first = ax::Label::createWithTTF("城门", kWqyMicroHei, 20.0f);
    ax::Label* second = ax::Label::createWithTTF("等你", kWqyMicroHei, 20.0f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->retain();
    second->retain();
    first->getContentSize();
    ASSERT_EQ(first->getFontAtlas(), second->getFontAtlas());
    frame();
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().size(), 1u);
    first->release();
    frame();
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().size(), 1u);
    // The survivor still draws from it.
    EXPECT_GT(second->getContentSize().width, 0.0f);
    second->release();
    frame();
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty());
    ax::FontAtlasCache::setIdleLimit(ax::FontAtlasCache::DefaultIdleLimit);
}

TEST_F(ChineseTextTest, ClosingMarksNeverStartALineNorOpeningMarksEndOne)
{
    ASSERT_TRUE(ax::BitmapDC::getInstance().setFont(kWqyFace, 24));
    gdi::TextFont* font = ax::BitmapDC::getInstance().getDC();
    ASSERT_NE(font, nullptr);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> characters(5, 30);
    for (int round = 0; round < 60; ++round)
    {
        const std::u32string paragraph = chineseParagraph(random);
        const std::string text = utf8Of(paragraph);
        const int chars = characters(random);
        SCOPED_TRACE(text + " at " + std::to_string(chars) + " characters");

        // The system font: 24 pixels a character.
        const std::vector<std::u32string> gdiLines =
            gdi::textLines(*font, gdi::widenUtf8(text), gdi::DT_WORDBREAK, chars * 24);
        EXPECT_EQ(lineBreakFaults(paragraph, gdiLines), "");

        // The TrueType layout, by word and by character.
        for (const bool perCharacter : {false, true})
        {
            ax::Label* label = ax::Label::createWithTTF(text, kWqyMicroHei, 24.0f);
            ASSERT_NE(label, nullptr);
            const float width = static_cast<float>(chars) * 24.0f + 1.0f;
            label->setDimensions(width, 0.0f);
            label->setLineBreakWithoutSpace(perCharacter);
            const std::vector<std::u32string> lines = labelLines(label);
            EXPECT_EQ(lineBreakFaults(paragraph, lines), "") << "per character " << perCharacter;
            for (const ax::LetterInfo& info : label->getLettersInfo())
            {
                if (info.valid)
                {
                    ASSERT_LE(info.positionX, width);
                }
            }
            EXPECT_LE(label->getContentSize().width, width);
        }
    }
}

TEST_F(ChineseTextTest, ALineOneCharacterWideStillBreaks)
{
    ASSERT_TRUE(ax::BitmapDC::getInstance().setFont(kWqyFace, 24));
    gdi::TextFont* font = ax::BitmapDC::getInstance().getDC();
    ASSERT_NE(font, nullptr);
    std::u32string commas(10000, U'，');
    const std::u32string text = U"我在" + commas + U"「城门」";
    const std::vector<std::u32string> gdiLines =
        gdi::textLines(*font, gdi::widenUtf8(utf8Of(text)), gdi::DT_WORDBREAK, 24);
    EXPECT_EQ(gdiLines.size(), text.size());
    std::u32string joined;
    for (const auto& line : gdiLines)
        joined += line;
    EXPECT_EQ(joined, text);

    ax::Label* label = ax::Label::createWithTTF(utf8Of(text), kWqyMicroHei, 24.0f);
    ASSERT_NE(label, nullptr);
    label->setDimensions(25.0f, 0.0f);
    const std::vector<std::u32string> lines = labelLines(label);
    EXPECT_EQ(lines.size(), text.size());
    joined.clear();
    for (const auto& line : lines)
        joined += line;
    EXPECT_EQ(joined, text);

    // An emoji inside a Chinese word of the system font is one character of its own.
    const std::vector<std::u32string> emoji =
        gdi::textLines(*font, gdi::widenUtf8("城门\xf0\x9f\x98\x80口等你"), gdi::DT_WORDBREAK, 50);
    joined.clear();
    for (const auto& line : emoji)
        joined += line;
    EXPECT_EQ(joined, U"城门\U0001F600口等你");
    EXPECT_GE(emoji.size(), 3u);
}

// A run of marks with no place where the rules allow a break fills each line and breaks
// before the character that overflows, in the system font as in the TrueType layout.
TEST_F(ChineseTextTest, ARunOfMarksWiderThanTheLineFillsEachLine)
{
    ASSERT_TRUE(ax::BitmapDC::getInstance().setFont(kWqyFace, 24));
    gdi::TextFont* font = ax::BitmapDC::getInstance().getDC();
    ASSERT_NE(font, nullptr);
    const std::u32string cases[] = {std::u32string(40, U'，'), std::u32string(40, U'（'),
                                    U"城" + std::u32string(39, U'。'), std::u32string(39, U'「') + U"城"};
    for (const std::u32string& text : cases)
    {
        SCOPED_TRACE(utf8Of(text));
        const std::vector<std::u32string> gdiLines =
            gdi::textLines(*font, gdi::widenUtf8(utf8Of(text)), gdi::DT_WORDBREAK, 10 * 24);
        ax::Label* label = ax::Label::createWithTTF(utf8Of(text), kWqyMicroHei, 24.0f);
        ASSERT_NE(label, nullptr);
        label->setDimensions(10 * 24 + 1, 0.0f);
        for (const auto& lines : {gdiLines, labelLines(label)})
        {
            ASSERT_EQ(lines.size(), 4u);
            std::u32string joined;
            for (const auto& line : lines)
            {
                EXPECT_EQ(line.size(), 10u);
                joined += line;
            }
            EXPECT_EQ(joined, text);
        }
    }
}

// A line of marks is laid out in time that follows its length, not its length times the
// characters a line holds: a wide label takes no longer than a narrow one.
TEST_F(ChineseTextTest, ARunOfMarksLaysOutInTimeIndependentOfTheWidth)
{
    for (const char32_t mark : {U'，', U'（'})
    {
        const std::string text = utf8Of(std::u32string(30000, mark));
        const auto seconds = [&](float width)
        {
            double best = 1e9;
            for (int run = 0; run < 3; ++run)
            {
                ax::Label* label = ax::Label::createWithTTF(text, kWqyMicroHei, 24.0f);
                label->setDimensions(width, 0.0f);
                const auto start = std::chrono::steady_clock::now();
                label->getContentSize();
                best = std::min(
                    best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
            return best;
        };
        const double narrow = seconds(400.0f);
        const double wide = seconds(8000.0f);
        EXPECT_LT(wide, 4.0 * narrow + 0.02) << utf8Of(std::u32string(1, mark)) << ": " << narrow
                                             << " s at 400 px, " << wide << " s at 8000 px";
    }
}

TEST_F(ChineseTextTest, LabelAndSystemFontBreakAfterAFullWidthMarkInsideLatinText)
{
    ASSERT_TRUE(ax::BitmapDC::getInstance().setFont(kWqyFace, 24));
    gdi::TextFont* font = ax::BitmapDC::getInstance().getDC();
    ASSERT_NE(font, nullptr);
    const std::u32string text = U"ab hello，world";
    gdi::TextRect rect{0, 0, 0, 0};
    gdi::drawText(*font, u"ab hello，", rect, gdi::DT_CALCRECT | gdi::DT_SINGLELINE, nullptr);
    const int width = rect.right + 4;
    EXPECT_EQ(gdi::textLines(*font, gdi::widenUtf8(utf8Of(text)), gdi::DT_WORDBREAK, width),
              (std::vector<std::u32string>{U"ab hello，", U"world"}));

    // The label's lines hold its drawn letters: spaces are not among them.
    ax::Label* label = ax::Label::createWithTTF(utf8Of(text), kWqyMicroHei, 24.0f);
    ASSERT_NE(label, nullptr);
    label->setDimensions(static_cast<float>(width), 0.0f);
    EXPECT_EQ(labelLines(label), (std::vector<std::u32string>{U"abhello，", U"world"}));
}

// In a child with a capped address space: hostile text and sizes end with bounded memory.
TEST(ChineseTextHostile, HostileTextAndSizesStayWithinAMemoryBudget)
{
    runCappedChild("VORN_CHINESE_TEXT_CHILD", "ChineseTextChild.*");
}

class ChineseTextChild : public FontGLFixture
{
};

TEST_F(ChineseTextChild, HostileTextAndSizes)
{
    if (!inCappedChild("VORN_CHINESE_TEXT_CHILD"))
        GTEST_SKIP() << "runs in the child process of HostileTextAndSizesStayWithinAMemoryBudget";
    ASSERT_TRUE(capAddressSpace(size_t{512} << 20));

    // A message of only bad bytes, a megabyte long: each is one U+FFFD, with one line.
    LogCapture log;
    ax::Label* bad = ax::Label::createWithTTF(std::string(size_t{1} << 20, '\xff'), kWqyMicroHei, 12.0f);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->getStringLength(), 1 << 20);
    EXPECT_EQ(log.count("Label::setString"), 1u);

    // A size tween of thousands of steps keeps a few atlases.
    ax::Label* tween = ax::Label::createWithTTF("玩家甲：我在城门口等你", kWqyMicroHei, 10.0f);
    ASSERT_NE(tween, nullptr);
    tween->setVisible(false);
    _scene->addChild(tween);
    for (int step = 0; step < 2000; ++step)
    {
        ax::TTFConfig config = tween->getTTFConfig();
        config.fontSize = static_cast<float>(8 + step % 400);
        ASSERT_TRUE(tween->setTTFConfig(config));
        tween->getContentSize();
        frame();
        ASSERT_LE(ax::FontAtlasCache::getAtlasMap().size(), ax::FontAtlasCache::DefaultIdleLimit + 1);
    }

    // A line of 10,000 commas and a word of 100,000 letters in a system-font label one
    // character wide.
    ax::Label* commas = ax::Label::createWithSystemFont(utf8Of(std::u32string(10000, U'，')), kWqyFace, 12,
                                                        ax::Size(12.0f, 0.0f));
    ASSERT_NE(commas, nullptr);
    commas->updateContent();
    ASSERT_TRUE(ax::BitmapDC::getInstance().setFont(kWqyFace, 12));
    gdi::TextFont* font = ax::BitmapDC::getInstance().getDC();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(gdi::textLines(*font, std::u16string(100000, u'w'), gdi::DT_WORDBREAK, 12).size(), 100000u);
}

} // namespace
