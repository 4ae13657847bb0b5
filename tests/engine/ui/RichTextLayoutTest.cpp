/*
 * Formats rich texts and checks which texts share a line, where each renderer stands, which links
 * open and how much the layout costs. Tests build a RichTextProbe with wrapping or singleFlow,
 * push elements, and read the lines back, often through format, which forces the formatting. Many
 * numbers rest on a monospace font that is 10 wide per character at size 16, so a width of 100
 * holds ten characters. Tests of the RichTextLayoutChild suite cap the address space of their
 * process; they skip unless an environment variable is set, as their partners in the main suite do
 * when starting them as child processes.
 */
#include "engine/2d/Sprite.h"
#include "engine/base/Application.h"
#include "engine/base/StringUtils.h"
#include "engine/fonts/LabelTextureBudget.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/opengl/CommandBufferGL.h"
#include "engine/ui/UrlTouchListenerComponent.h"
#include "platform/shellopen/ShellOpen.h"
#include "tests/engine/ui/RichTextTestSupport.h"
#include "tests/support/ChineseText.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using ax::ui::RichElementCustomNode;
using ax::ui::RichElementImage;
using ax::ui::RichElementNewLine;
using ax::ui::RichElementText;
using ax::ui::RichText;
using vorn::test::fixedNode;
using vorn::test::kMonoFont;
using vorn::test::RichTextProbe;
using Lines = std::vector<std::vector<std::string>>;

const ax::Color3B kWhite(255, 255, 255);

// The one application openUrl hands allowed links to; its opener goes through ShellOpen.
class LinkApplication : public ax::Application
{
public:
    // The overrides do nothing and report success. The object has to exist for a link to be handed
    // on, but no test launches it.
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void applicationReservedNotification() override {}
    bool initCommandLine(std::string_view) override { return true; }
    bool isCommandLineInited() override { return true; }
};

class RichTextLayoutTest : public vorn::test::SimpleWidgetTest
{
protected:
    void TearDown() override
    {
        // Both settings are static and outlive a test. The spawn function refers to a vector on
        // the stack of the test that set it, and a later test would find the scheme list replaced,
        // so both go back before the scene is taken down.
        ax::ShellOpen::setSpawnFunction(nullptr);
        RichText::setOpenUrlSchemes({"http", "https"});
        vorn::test::SimpleWidgetTest::TearDown();
    }

    // A rich text that wraps at the given width, anchored at its lower left in the scene.
    RichTextProbe* wrapping(float width, int mode = RichText::WRAP_PER_WORD)
    {
        RichTextProbe* widget = RichTextProbe::create();
        // This switch selects the wrapping layout: the content width becomes the line width.
        // Without it, as in singleFlow, the widget takes the size of its content instead. The
        // height of 100 is just a start value; formatting replaces it with the height of the
        // lines.
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(ax::Size(width, 100.0f));
        widget->setWrapMode(mode);
        widget->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
        scene->addChild(widget);
        return widget;
    }

    RichTextProbe* singleFlow()
    {
        // The adapt flag is left at its default here, which is what makes a single flow: no line
        // width applies, while new-line elements still start new lines.
        RichTextProbe* widget = RichTextProbe::create();
        widget->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
        scene->addChild(widget);
        return widget;
    }

    static RichElementText* text(const std::string& content, float size = 16.0f, const char* font = kMonoFont)
    {
        return RichElementText::create(0, kWhite, 255, content, font, size);
    }

    static Lines format(RichText* widget)
    {
        // The argument forces the formatting even when nothing has marked the text as changed; the
        // test that changes the size alone relies on that.
        widget->formatText(true);
        return vorn::test::richTextLineTexts(widget);
    }

    // Content width of a one-run label.
    static float measure(const std::string& content, float size = 16.0f, const char* font = kMonoFont)
    {
        ax::Label* label = ax::Label::createWithTTF(content, font, size);
        // The -1 for a label that could not be made can't be mistaken for a width, since widths
        // are not negative.
        return label ? label->getContentSize().width : -1.0f;
    }

    static float labelHeight(float size = 16.0f)
    {
        return ax::Label::createWithTTF("a", kMonoFont, size)->getContentSize().height;
    }

    // A member, so it is destroyed with the fixture, after TearDown has reset the spawn function.
    std::unique_ptr<LinkApplication> application;
};

TEST_F(RichTextLayoutTest, MonospaceAdvanceIsTenPixels)
{
    // Many expectations in the other tests count characters in tens. If this fails after a change
    // of font or rasteriser, look here before reading the other failures.
    ASSERT_EQ(measure("a"), 10.0f);
    ASSERT_EQ(measure("aaaaaaaaaa"), 100.0f);
}

TEST_F(RichTextLayoutTest, TextBreaksAtTheCustomWidth)
{
    ASSERT_EQ(measure("a"), 10.0f);
    struct Case
    {
        const char* name;
        int mode;
        std::vector<std::string> runs;
        // One inner list for each line, with one string for each renderer on it.
        Lines lines;
    };
    // Each row is laid out at width 100, so ten characters. In "aaaaaaaa bbbbbbbb" the first word
    // and its space take 90 and the second word's 80 no longer fit, so it moves down. In
    // "aaaaaaaaaaaa bb" the twelve letters can't fit on one line: ten fill the first, and the
    // remaining two share the second with the next word.
    const std::vector<Case> cases = {
        {"ten characters fit", RichText::WRAP_PER_CHAR, {"aaaaaaaaaa"}, {{"aaaaaaaaaa"}}},
        {"eleven per character", RichText::WRAP_PER_CHAR, {"aaaaaaaaaab"}, {{"aaaaaaaaaa"}, {"b"}}},
        {"first word with its space",
         RichText::WRAP_PER_WORD,
         {"aaaaaaaa bbbbbbbb"},
         {{"aaaaaaaa "}, {"bbbbbbbb"}}},
        // A word longer than the line breaks at characters, on a line of its own.
        {"long word on a fresh line",
         RichText::WRAP_PER_WORD,
         {"aaaaaaaaaaaaaaa"},
         {{"aaaaaaaaaa"}, {"aaaaa"}}},
        {"long word moves, then breaks",
         RichText::WRAP_PER_WORD,
         {"aaaaa", "bbbbbbbbbbbbbbb"},
         {{"aaaaa"}, {"bbbbbbbbbb"}, {"bbbbb"}}},
        {"long word then a word", RichText::WRAP_PER_WORD, {"aaaaaaaaaaaa bb"}, {{"aaaaaaaaaa"}, {"aa bb"}}},
        {"leading spaces dropped", RichText::WRAP_PER_CHAR, {"aaaaaaaaaa   bbb"}, {{"aaaaaaaaaa"}, {"bbb"}}},
        {"remainder of spaces kept", RichText::WRAP_PER_CHAR, {"aaaaaaaaaa   "}, {{"aaaaaaaaaa"}, {"   "}}},
        {"line feed", RichText::WRAP_PER_WORD, {"a\nb"}, {{"a"}, {"b"}}},
        {"runs share a line",
         RichText::WRAP_PER_WORD,
         {"aaa", "bbb", "cccccc"},
         {{"aaa", "bbb"}, {"cccccc"}}},
        {"per character across runs",
         RichText::WRAP_PER_CHAR,
         {"aaaaaaa", "bbbbbb"},
         {{"aaaaaaa", "bbb"}, {"bbb"}}},
        {"punctuation separates", RichText::WRAP_PER_WORD, {"aaaaaaa,bbbbbbb"}, {{"aaaaaaa,"}, {"bbbbbbb"}}},
    };
    for (const Case& c : cases)
    {
        RichTextProbe* widget = wrapping(100.0f, c.mode);
        for (const std::string& run : c.runs)
            widget->pushBackElement(text(run));
        EXPECT_EQ(format(widget), c.lines) << c.name;
        widget->removeFromParent();
    }
}

TEST_F(RichTextLayoutTest, LineFeedsOpenLinesAsHighAsTheirRun)
{
    // The text's own height at size 18, measured so that the sums below don't depend on the font's
    // metrics.
    const float high = labelHeight(18.0f);
    RichTextProbe* trailing = wrapping(100.0f);
    trailing->pushBackElement(text("x\n", 18.0f));
    EXPECT_EQ(format(trailing), (Lines{{"x"}}));
    // The line after the feed has no renderer and so doesn't show in the list of texts, but it
    // counts with the run's size, 18.
    EXPECT_FLOAT_EQ(trailing->getContentSize().height, high + 18.0f);
    EXPECT_FLOAT_EQ(trailing->getCustomSize().height, high + 18.0f);

    // A new-line element's empty line is as high as the default font size.
    RichTextProbe* element = wrapping(100.0f);
    element->pushBackElement(text("x", 18.0f));
    element->pushBackElement(RichElementNewLine::create(0, kWhite, 255));
    // Set after the elements are pushed and still in time, because the height is worked out when
    // the text is formatted.
    element->setFontSize(30.0f);
    format(element);
    EXPECT_FLOAT_EQ(element->getContentSize().height, high + 30.0f);

    RichTextProbe* empty = wrapping(100.0f);
    empty->pushBackElement(text("\n\n", 18.0f));
    format(empty);
    // Two feeds make three empty lines: the first counts 12, and each line a feed opens counts the
    // run's 18, 48 in all.
    EXPECT_FLOAT_EQ(empty->getContentSize().height, 12.0f + 18.0f + 18.0f);
}

TEST_F(RichTextLayoutTest, CjkBreaksBetweenAnyTwoCharacters)
{
    const std::string one = "\xe6\xbc\xa2";
    // Measured and not assumed, since the 10 of the monospace font needn't hold for this one.
    const float advance = measure(one, 16.0f, vorn::test::kCjkFont);
    ASSERT_GT(advance, 0.0f);
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += one;
    RichTextProbe* widget = wrapping(100.0f, RichText::WRAP_PER_WORD);
    widget->pushBackElement(RichElementText::create(0, kWhite, 255, text, vorn::test::kCjkFont, 16.0f));
    const Lines lines = format(widget);
    // As many whole characters as fit: an advance of 16, say, gives floor(6.25) = 6, and the first
    // line then holds 6 * 3 = 18 bytes.
    const size_t perLine = static_cast<size_t>(std::floor(100.0f / advance));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0][0].size(), perLine * one.size());
    std::string joined;
    for (const auto& line : lines)
        for (const auto& part : line)
            joined += part;
    // Joined again, the lines give the text back: no character is lost or doubled at a break.
    EXPECT_EQ(joined, text);
}

TEST_F(RichTextLayoutTest, WrappingPlacementFollowsTheVerticalAlignment)
{
    struct Case
    {
        int alignment;
        ax::Vec2 anchor;
        float firstY;
        float secondY;
    };
    const std::vector<Case> cases = {
        {static_cast<int>(RichText::VerticalAlignment::BOTTOM), {0.0f, 0.0f}, 35.0f, 0.0f},
        {static_cast<int>(RichText::VerticalAlignment::TOP), {0.0f, 1.0f}, 55.0f, 30.0f},
        {static_cast<int>(RichText::VerticalAlignment::CENTER), {0.0f, 0.5f}, 45.0f, 15.0f},
        {7, {0.0f, 0.0f}, 35.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        RichTextProbe* widget = wrapping(100.0f);
        ax::Node* first = fixedNode(10.0f, 20.0f);
        ax::Node* second = fixedNode(10.0f, 30.0f);
        widget->pushBackElement(RichElementCustomNode::create(0, kWhite, 255, first, "first"));
        widget->pushBackElement(RichElementNewLine::create(0, kWhite, 255));
        widget->pushBackElement(RichElementCustomNode::create(0, kWhite, 255, second));
        widget->setVerticalSpace(5.0f);
        widget->setVerticalAlignment(c.alignment);
        widget->formatText();
        EXPECT_FLOAT_EQ(widget->getContentSize().height, 55.0f) << c.alignment;
        EXPECT_FLOAT_EQ(widget->getCustomSize().height, 55.0f) << c.alignment;
        // The width stays as set in this mode, while the height follows the lines.
        EXPECT_FLOAT_EQ(widget->getContentSize().width, 100.0f) << c.alignment;
        EXPECT_FLOAT_EQ(first->getPositionY(), c.firstY) << c.alignment;
        EXPECT_FLOAT_EQ(second->getPositionY(), c.secondY) << c.alignment;
        EXPECT_EQ(first->getAnchorPoint(), c.anchor) << c.alignment;
        // The custom node itself becomes a child of the rich text and takes the element's name; no
        // copy is made.
        EXPECT_EQ(first->getName(), "first");
        EXPECT_EQ(first->getParent(), widget);
        EXPECT_EQ(first->getLocalZOrder(), 1);
        widget->removeFromParent();
    }
}

TEST_F(RichTextLayoutTest, SingleFlowTakesTheSizeOfItsContent)
{
    RichTextProbe* one = singleFlow();
    ax::Node* a = fixedNode(30.0f, 10.0f);
    ax::Node* b = fixedNode(40.0f, 20.0f);
    one->pushBackElement(RichElementCustomNode::create(0, ax::Color3B(1, 2, 3), 77, a));
    one->pushBackElement(RichElementCustomNode::create(0, kWhite, 255, b));
    one->setVerticalAlignment(static_cast<int>(RichText::VerticalAlignment::TOP));
    one->formatText();
    // The widths add up, 30 + 40, and the height is that of the tallest node.
    EXPECT_EQ(one->getContentSize(), ax::Size(70.0f, 20.0f));
    // Every alignment puts each renderer's bottom at the line's y.
    EXPECT_FLOAT_EQ(a->getPositionY(), 10.0f);
    EXPECT_FLOAT_EQ(b->getPositionY(), 20.0f);
    EXPECT_FLOAT_EQ(b->getPositionX(), 30.0f);
    EXPECT_EQ(a->getColor(), ax::Color3B(1, 2, 3));
    EXPECT_EQ(a->getOpacity(), 77);
    // This value is measured when wrapping; in a single flow it stays 0.
    EXPECT_EQ(one->get_AllNodeWidth(), 0.0f);

    RichTextProbe* two = singleFlow();
    ax::Node* c = fixedNode(50.0f, 10.0f);
    ax::Node* d = fixedNode(30.0f, 10.0f);
    two->pushBackElement(RichElementCustomNode::create(0, kWhite, 255, c));
    two->pushBackElement(RichElementNewLine::create(0, kWhite, 255));
    two->pushBackElement(RichElementCustomNode::create(0, kWhite, 255, d));
    two->setHorizontalAlignment(static_cast<int>(RichText::HorizontalAlignment::RIGHT));
    two->formatText();
    // The width is the sum over all lines.
    EXPECT_EQ(two->getContentSize(), ax::Size(80.0f, 20.0f));
    EXPECT_FLOAT_EQ(d->getPositionY(), -10.0f);
    // Right-aligned to that width of 80: the nodes start at 80 - 50 = 30 and 80 - 30 = 50. The
    // second line lies below the first, at -10.
    EXPECT_FLOAT_EQ(c->getPositionX(), 30.0f);
    EXPECT_FLOAT_EQ(d->getPositionX(), 50.0f);
}

TEST_F(RichTextLayoutTest, WidestLineAndCustomNodesWiderThanTheLine)
{
    RichTextProbe* widget = wrapping(100.0f);
    widget->pushBackElement(RichElementCustomNode::create(0, kWhite, 255, fixedNode(80.0f, 10.0f)));
    widget->pushBackElement(RichElementNewLine::create(0, kWhite, 255));
    widget->pushBackElement(RichElementCustomNode::create(0, kWhite, 255, fixedNode(95.0f, 10.0f)));
    widget->formatText();
    // The larger of 80 and 95, not their sum as in a single flow.
    EXPECT_FLOAT_EQ(widget->get_AllNodeWidth(), 95.0f);

    // A node wider than the line leaves the line it did not fit on, even an empty one.
    RichTextProbe* wide = wrapping(100.0f);
    ax::Node* node = fixedNode(150.0f, 10.0f);
    wide->pushBackElement(RichElementCustomNode::create(0, kWhite, 255, node));
    wide->formatText();
    // The line left empty counts 12, and the node's own 10 come below it. The node keeps its 150
    // and overhangs the box.
    EXPECT_FLOAT_EQ(wide->getContentSize().height, 12.0f + 10.0f);
    EXPECT_FLOAT_EQ(node->getPositionY(), 0.0f);
    EXPECT_FLOAT_EQ(wide->get_AllNodeWidth(), 150.0f);
}

TEST_F(RichTextLayoutTest, HorizontalAlignmentStripsTrailingWhitespaceExceptLeft)
{
    RichTextProbe* centred = wrapping(100.0f);
    centred->pushBackElement(text("abc  "));
    centred->setHorizontalAlignment(static_cast<int>(RichText::HorizontalAlignment::CENTER));
    // The comma operator formats first and then reads the lines, so that the list is taken from
    // the new layout.
    auto lines = (centred->formatText(), vorn::test::richTextLines(centred));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0].text, "abc");
    // The two spaces are gone before centring: (100 - 30) / 2 = 35. With them the text would start
    // at 25.
    EXPECT_FLOAT_EQ(lines[0][0].node->getPositionX(), 35.0f);

    RichTextProbe* left = wrapping(100.0f);
    left->pushBackElement(text("abc  "));
    EXPECT_EQ(format(left), (Lines{{"abc  "}}));

    // Any other value shifts nothing but still strips.
    RichTextProbe* other = wrapping(100.0f);
    other->pushBackElement(text("abc  "));
    other->setHorizontalAlignment(9);
    lines = (other->formatText(), vorn::test::richTextLines(other));
    EXPECT_EQ(lines[0][0].text, "abc");
    EXPECT_FLOAT_EQ(lines[0][0].node->getPositionX(), 0.0f);
}

TEST_F(RichTextLayoutTest, ASizeChangeAloneDoesNotReformat)
{
    RichTextProbe* widget = wrapping(100.0f, RichText::WRAP_PER_CHAR);
    widget->pushBackElement(text("aaaaaaaaaaa"));
    // A drawn frame formats a text that has changed. Eleven characters at width 100 give ten and
    // one.
    frame();
    EXPECT_EQ(vorn::test::richTextLineTexts(widget), (Lines{{"aaaaaaaaaa"}, {"a"}}));
    widget->setContentSize(ax::Size(200.0f, 100.0f));
    frame();
    // Still the old lines, though 110 would fit into 200; the forced formatting that follows puts
    // them on one line.
    EXPECT_EQ(vorn::test::richTextLineTexts(widget).size(), 2u);
    EXPECT_EQ(format(widget), (Lines{{"aaaaaaaaaaa"}}));

    // Formatting removes every protected child first, also ones a caller added.
    ax::Node* stranger = ax::Node::create();
    widget->addProtectedChild(stranger);
    widget->formatText(true);
    // The pointer is still good here, because the autorelease pool that holds the node isn't
    // cleared before the check.
    EXPECT_EQ(stranger->getParent(), nullptr);
}

TEST_F(RichTextLayoutTest, ImagesInBothModes)
{
    // 100 x 50 is the picture's own size, from which the scales below follow.
    const std::string file = picture("rose:", "rose.png", "100x50");

    RichTextProbe* flow = singleFlow();
    RichElementImage* plain =
        RichElementImage::create(0, ax::Color3B(255, 0, 0), 255, file, "u", {}, "plain");
    RichElementImage* sized =
        RichElementImage::create(0, ax::Color3B(0, 255, 0), 255, file, "v", {}, "sized");
    // Setting a size is what makes the element's colour, name and link count in a single flow; the
    // plain image next to it has all three as well, and its sprite stays white, unnamed and
    // without a link component.
    sized->setWidth(50);
    sized->setScaleX(3.0f);
    flow->pushBackElement(plain);
    flow->pushBackElement(sized);
    flow->formatText();
    auto lines = vorn::test::richTextLines(flow);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 2u);
    ax::Node* first = lines[0][0].node;
    ax::Node* second = lines[0][1].node;
    EXPECT_EQ(first->getColor(), kWhite);
    EXPECT_EQ(first->getName(), "");
    EXPECT_EQ(first->getScaleX(), 1.0f);
    EXPECT_EQ(first->getComponent(ax::ui::UrlTouchListenerComponent::COMPONENT_NAME), nullptr);
    // Width 50 times scale 3 is 150, which is 1.5 of the picture's 100.
    EXPECT_FLOAT_EQ(second->getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ(second->getContentSize().width, 150.0f);
    EXPECT_EQ(second->getColor(), ax::Color3B(0, 255, 0));
    EXPECT_EQ(second->getName(), "sized");
    EXPECT_NE(second->getComponent(ax::ui::UrlTouchListenerComponent::COMPONENT_NAME), nullptr);

    // Wrapping: the scaled size becomes the content size at scale 1, without colour.
    RichTextProbe* wrap = wrapping(100.0f);
    RichElementImage* wrapped = RichElementImage::create(0, ax::Color3B(255, 0, 0), 255, file);
    wrapped->setWidth(50);
    wrapped->setScaleY(0.5f);
    wrap->pushBackElement(wrapped);
    // A picture that can't be loaded makes no renderer, so the line checked below holds one node
    // and not two.
    wrap->pushBackElement(RichElementImage::create(0, kWhite, 255, "missing.png"));
    wrap->formatText();
    lines = vorn::test::richTextLines(wrap);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 1u);
    ax::Node* sprite = lines[0][0].node;
    EXPECT_EQ(sprite->getContentSize(), ax::Size(50.0f, 25.0f));
    EXPECT_EQ(sprite->getScaleX(), 1.0f);
    EXPECT_EQ(sprite->getScaleY(), 1.0f);
    EXPECT_EQ(sprite->getColor(), kWhite);
    // In wrapping mode the component is there even for an element that names no link.
    EXPECT_NE(sprite->getComponent(ax::ui::UrlTouchListenerComponent::COMPONENT_NAME), nullptr);
}

TEST_F(RichTextLayoutTest, LinkTapsReachTheHandler)
{
    RichTextProbe* widget = singleFlow();
    widget->setPosition(ax::Vec2(120.0f, 160.0f));
    std::vector<std::string> opened;
    widget->setOpenUrlHandler([&](std::string_view url) { opened.emplace_back(url); });
    ASSERT_TRUE(widget->setString("<font face=\"" + std::string(kMonoFont) +
                                  "\" size=\"16\"><a href=\"https://example.com/a?t=1\">link</a></font>"));
    frame();
    auto lines = vorn::test::richTextLines(widget);
    ASSERT_EQ(lines.size(), 1u);
    const ax::Size size = lines[0][0].node->getContentSize();
    // Four characters of 10, so the link covers x 120 to 160 and starts at y 160; the taps below
    // are placed by these edges.
    ASSERT_FLOAT_EQ(size.width, 40.0f);

    tap(140.0f, 160.0f + size.height / 2);
    // The edges belong to the link. The window-to-scene conversion rounds the lower left
    // corner to just outside, so that edge is tapped a hair inside.
    tap(120.01f, 160.01f);
    // The upper right corner still counts; half a unit past the right edge or below the bottom
    // does not.
    tap(160.0f, 160.0f + size.height);
    tap(160.5f, 160.0f + size.height / 2);
    tap(140.0f, 159.5f);
    // Claimed at began, opened at the end wherever it ends; a cancel opens nothing.
    begin(130.0f, 165.0f);
    end(400.0f, 300.0f);
    begin(130.0f, 165.0f);
    cancel(130.0f, 165.0f);
    // Four openings: three taps on the link and the touch that began on it and ended elsewhere.
    // The two taps outside and the cancelled touch add nothing.
    EXPECT_EQ(opened, std::vector<std::string>(4, "https://example.com/a?t=1"));

    // An empty link still reaches the handler.
    opened.clear();
    widget->openUrl("");
    EXPECT_EQ(opened, std::vector<std::string>{""});
}

TEST_F(RichTextLayoutTest, AHandlerMayDestroyTheRichTextItTapped)
{
    RichTextProbe* widget = singleFlow();
    int opened = 0;
    widget->setOpenUrlHandler(
        [&](std::string_view url)
        {
            ++opened;
            // The scene holds the only reference: the widget, its label and the link go.
            widget->removeFromParent();
            // The widget that held the link's text is gone by now, so this checks that the
            // handler's view still points to living memory.
            EXPECT_EQ(url, "https://x/");
        });
    ASSERT_TRUE(widget->setString("<font face=\"" + std::string(kMonoFont) +
                                  "\"><a href=\"https://x/\">xx</a></font>"));
    frame();
    // The pool's references to the new objects are dropped here. Otherwise the widget would
    // survive its removal in the handler and the test would not see it destroyed during the tap.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    tap(5.0f, 5.0f);
    EXPECT_EQ(opened, 1);
    // One more frame runs after the destruction, so that a pointer left behind in the scene or the
    // event system would be used.
    frame();
}

TEST_F(RichTextLayoutTest, WithoutAHandlerOnlyAllowedSchemesReachTheOpener)
{
    std::vector<std::vector<std::string>> spawned;
    // Records the command line instead of starting a process, and reports success with 0.
    ax::ShellOpen::setSpawnFunction(
        [&](const std::vector<std::string>& arguments)
        {
            spawned.push_back(arguments);
            return 0;
        });
    application = std::make_unique<LinkApplication>();

    RichTextProbe* widget = singleFlow();
    ASSERT_TRUE(widget->setString("<font face=\"" + std::string(kMonoFont) +
                                  "\"><a href=\"https://example.com/p?token=secret\">go</a></font>"));
    frame();
    tap(5.0f, 5.0f);
    ASSERT_EQ(spawned.size(), 1u);
    // The link is one argument of its own, with its query unchanged.
    EXPECT_EQ(spawned[0], (std::vector<std::string>{"xdg-open", "https://example.com/p?token=secret"}));

    vorn::test::LogCapture log;
    // Four calls, three log lines: the last two, both without a scheme, share one between them.
    // The number of started commands stays at 1.
    widget->openUrl("file:///etc/passwd");
    widget->openUrl("javascript:x");
    widget->openUrl("no scheme at all");
    widget->openUrl("");
    EXPECT_EQ(spawned.size(), 1u);
    EXPECT_EQ(log.count("RichText::openUrl: link of scheme \"file\" dropped"), 1u) << log.text();
    EXPECT_EQ(log.count("RichText::openUrl: link of scheme \"javascript\" dropped"), 1u) << log.text();
    EXPECT_EQ(log.count("RichText::openUrl: link of scheme \"\" dropped"), 1u) << log.text();
    EXPECT_EQ(log.lines().size(), 3u) << log.text();
    // The log names the dropped link's scheme but not its path.
    EXPECT_EQ(log.text().find("passwd"), std::string::npos);

    // Schemes compare without case; the setter replaces the list.
    widget->openUrl("HTTP://Example.com/");
    // After this the list holds one scheme. The mailto link matches MailTo in spite of its case,
    // and https, allowed by the earlier list, is now dropped. That makes three commands in all:
    // the first https link, HTTP and mailto.
    RichText::setOpenUrlSchemes({"MailTo"});
    widget->openUrl("mailto:a@b.c");
    widget->openUrl("https://example.com/");
    ASSERT_EQ(spawned.size(), 3u);
    EXPECT_EQ(spawned[1][1], "HTTP://Example.com/");
    EXPECT_EQ(spawned[2][1], "mailto:a@b.c");
    EXPECT_TRUE(log.contains("link of scheme \"https\" dropped")) << log.text();
}

TEST_F(RichTextLayoutTest, HostileSizesAndWidthsEndWithoutCrashing)
{
    // A NaN width never equals the free width of a fresh line.
    RichTextProbe* nan = wrapping(100.0f, RichText::WRAP_PER_CHAR);
    nan->setContentSize(ax::Size(std::numeric_limits<float>::quiet_NaN(), 100.0f));
    nan->pushBackElement(text("aaaa bbbb"));
    // The result is not pinned beyond being non-empty; what counts is that the call returns.
    nan->formatText();
    EXPECT_FALSE(vorn::test::richTextLineTexts(nan).empty());

    RichTextProbe* nanWord = wrapping(100.0f, RichText::WRAP_PER_WORD);
    nanWord->setContentSize(ax::Size(std::numeric_limits<float>::quiet_NaN(), 100.0f));
    nanWord->pushBackElement(text("aaaa bbbb"));
    nanWord->formatText();

    RichTextProbe* infinite = wrapping(100.0f);
    infinite->setContentSize(ax::Size(std::numeric_limits<float>::infinity(), 100.0f));
    infinite->pushBackElement(text("aaaa bbbb"));
    // No text is too wide for an infinite line, so no break is made.
    EXPECT_EQ(format(infinite), (Lines{{"aaaa bbbb"}}));

    // A width of 0 still keeps a character or a word per line.
    RichTextProbe* zeroChar = wrapping(0.0f, RichText::WRAP_PER_CHAR);
    zeroChar->pushBackElement(text("abc"));
    EXPECT_EQ(format(zeroChar), (Lines{{"a"}, {"b"}, {"c"}}));
    RichTextProbe* zeroWord = wrapping(0.0f, RichText::WRAP_PER_WORD);
    zeroWord->pushBackElement(text("ab cd"));
    // Each word is wider than the line and so breaks at characters; the space would start a line
    // and is dropped.
    EXPECT_EQ(format(zeroWord), (Lines{{"a"}, {"b"}, {"c"}, {"d"}}));

    // A font size of 0 measures 0 wide; NaN and negative free widths estimate nothing.
    RichTextProbe* zeroSize = wrapping(100.0f);
    zeroSize->pushBackElement(text("abc", 0.0f));
    // The node is 150 wider than the line, so the next text starts with less than nothing left of
    // it.
    zeroSize->pushBackElement(RichElementCustomNode::create(0, kWhite, 255, fixedNode(250.0f, 5.0f)));
    zeroSize->pushBackElement(text("def"));
    zeroSize->formatText();
}

TEST_F(RichTextLayoutTest, LinesAndBreakPointsStayOnATableOfTexts)
{
    // Inputs whose lines and break points were recorded from the layout that measured a label
    // per candidate split; measuring the characters once has to give the same.
    struct Run
    {
        std::string text;
        const char* font;
        float size;
        uint32_t flags;
    };
    struct Case
    {
        const char* name;
        float width;
        int mode;
        std::vector<Run> runs;
        Lines lines;
    };
    using vorn::test::kCjkFont;
    using vorn::test::kSansFont;
    // A family name instead of a font file, which sends the text through the system font.
    const char* const system = "Verdana";
    // Pairs such as AV, Ty, LT and Yo are commonly kerned: their width then differs from the sum
    // of the letters, so a split worked out letter by letter could land elsewhere.
    const std::string paragraph =
        "Hello there, traveller. The caravan to Westmarch leaves at dawn; bring 12 gold, "
        "a torch and your own AV-gear. Tomorrow we try again: WAVE, Ty, LT, Yo, P.A. ok?";
    // The literal is cut in front of abc because a hex escape takes in all hex digits that follow
    // it; written on, the letters would become part of the escape. The table below cuts several
    // literals for the same reason.
    const std::string cjk = "\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\x96\xe7\x95\x8c\xe3\x80\x82"
                            "\xe4\xbb\x8a\xe5\xa4\xa9\xe5\xa4\xa9\xe6\xb0\x94\xe5\xbe\x88\xe5\xa5\xbd"
                            "abc\xe6\x88\x91\xe4\xbb\xac\xe5\x8e\xbb\xe5\x85\xac\xe5\x9b\xad";
    const uint32_t bold =
        RichElementText::BOLD_FLAG | RichElementText::UNDERLINE_FLAG | RichElementText::ITALICS_FLAG;
    const uint32_t outline = RichElementText::OUTLINE_FLAG;
    const uint32_t glow = RichElementText::GLOW_FLAG;
    // Twelve times "ab ", which the table expects as six lines of two words.
    std::string abs;
    for (int i = 0; i < 12; ++i)
        abs += "ab ";
    // Characters DejaVu has no cell for take no room: runs of them at a break that fits exactly.
    std::string noWidth;
    // Six times five letters and two control characters. The table pins on which side of a break
    // the control characters go, and a pair may be parted, as in the fourth and fifth lines.
    for (int i = 0; i < 6; ++i)
        noWidth += "aaaaa\x01\x01";
    // The lines are recorded results, not worked out by hand. The rows in the monospace font can
    // still be followed: at width 50 per word, "aaaaa" fills the line and its space stays with it,
    // while per character the space falls to the next line and is dropped at its start, so that
    // "aaaa " comes next.
    const std::vector<Case> cases = {
        {"sans per word",
         120.0f,
         RichText::WRAP_PER_WORD,
         {{paragraph, kSansFont, 16.0f, 0}},
         {{"Hello there, "},
          {"traveller. The "},
          {"caravan to "},
          {"Westmarch "},
          {"leaves at "},
          {"dawn; bring "},
          {"12 gold, a "},
          {"torch and "},
          {"your own AV-"},
          {"gear. "},
          {"Tomorrow we "},
          {"try again: "},
          {"WAVE, Ty, LT, "},
          {"Yo, P.A. ok?"}}},
        {"sans per char",
         120.0f,
         RichText::WRAP_PER_CHAR,
         {{paragraph, kSansFont, 16.0f, 0}},
         {{"Hello there, tr"},
          {"aveller. The ca"},
          {"ravan to West"},
          {"march leaves "},
          {"at dawn; bring "},
          {"12 gold, a torc"},
          {"h and your ow"},
          {"n AV-gear. To"},
          {"morrow we try"},
          {"again: WAVE, T"},
          {"y, LT, Yo, P.A. o"},
          {"k?"}}},
        {"kerning pairs per char",
         47.0f,
         RichText::WRAP_PER_CHAR,
         {{"AVAVAVAV WAWAWA ToToTo TyTyTy LTLTLT", kSansFont, 20.0f, 0}},
         {{"AVA"},
          {"VAV"},
          {"AV "},
          {"WA"},
          {"WA"},
          {"WA "},
          {"ToTo"},
          {"To T"},
          {"yTyT"},
          {"y LT"},
          {"LTLT"}}},
        {"kerning pairs per word",
         47.0f,
         RichText::WRAP_PER_WORD,
         {{"AVAVAVAV WAWAWA ToToTo TyTyTy LTLTLT", kSansFont, 20.0f, 0}},
         // Each word is wider than the line: it breaks at characters.
         {{"AVA"},
          {"VAV"},
          {"AV "},
          {"WA"},
          {"WA"},
          {"WA "},
          {"ToTo"},
          {"To "},
          {"TyTy"},
          {"Ty "},
          {"LTLT"},
          {"LT"}}},
        {"cjk per word",
         50.0f,
         RichText::WRAP_PER_WORD,
         {{cjk, kCjkFont, 16.0f, 0}},
         {{"\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c"},
          {"\xe4\xb8\x96\xe7\x95\x8c\xe3\x80\x82"},
          {"\xe4\xbb\x8a\xe5\xa4\xa9\xe5\xa4\xa9"},
          {"\xe6\xb0\x94\xe5\xbe\x88\xe5\xa5\xbd"},
          {"abc\xe6\x88\x91"},
          {"\xe4\xbb\xac\xe5\x8e\xbb\xe5\x85\xac"},
          {"\xe5\x9b\xad"}}},
        {"cjk per char",
         75.0f,
         RichText::WRAP_PER_CHAR,
         {{cjk, kCjkFont, 16.0f, 0}},
         {{"\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\x96"},
          {"\xe7\x95\x8c\xe3\x80\x82\xe4\xbb\x8a\xe5\xa4\xa9"},
          {"\xe5\xa4\xa9\xe6\xb0\x94\xe5\xbe\x88\xe5\xa5\xbd"
           "a"},
          {"bc\xe6\x88\x91\xe4\xbb\xac\xe5\x8e\xbb"},
          {"\xe5\x85\xac\xe5\x9b\xad"}}},
        {"letters the font lacks",
         50.0f,
         RichText::WRAP_PER_WORD,
         {{cjk, kSansFont, 16.0f, 0}},
         // The full stop never starts a line: the character before it goes along.
         {{"\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\x96"},
          {"\xe7\x95\x8c\xe3\x80\x82\xe4\xbb\x8a\xe5\xa4\xa9\xe5\xa4\xa9"},
          {"\xe6\xb0\x94\xe5\xbe\x88\xe5\xa5\xbd"},
          {"abc\xe6\x88\x91\xe4\xbb\xac"},
          {"\xe5\x8e\xbb\xe5\x85\xac\xe5\x9b\xad"}}},
        {"control characters per char",
         30.0f,
         RichText::WRAP_PER_CHAR,
         {{"ab\bcd\ref gh\b\bij k\bl mn\b", kSansFont, 16.0f, 0}},
         {{"ab\x08"
           "cd"},
          {"ef "},
          {"gh\x08\x08"
           "ij "},
          {"k\x08"
           "l m"},
          {"n\x08"}}},
        {"control characters per word",
         30.0f,
         RichText::WRAP_PER_WORD,
         {{"ab\bcd\ref gh\b\bij k\bl mn\b", kSansFont, 16.0f, 0}},
         {{"ab\x08"
           "cd\x0d"},
          {"ef "},
          {"gh\x08\x08"
           "ij "},
          {"k\x08"
           "l "},
          {"mn\x08"}}},
        {"runs of spaces",
         40.0f,
         RichText::WRAP_PER_WORD,
         {{"   lots   of    spaces   here    ", kSansFont, 16.0f, 0}},
         {{"   "}, {"lots  "}, {"of    "}, {"spac"}, {"es   "}, {"here "}, {"   "}}},
        {"system font per word",
         100.0f,
         RichText::WRAP_PER_WORD,
         {{paragraph, system, 16.0f, 0}},
         {{"Hello there, "},
          {"traveller. "},
          {"The "},
          {"caravan to "},
          {"Westmarch "},
          {"leaves at "},
          {"dawn; bring "},
          {"12 gold, a "},
          {"torch and "},
          {"your own "},
          {"AV-gear. "},
          {"Tomorrow "},
          {"we try "},
          {"again: "},
          {"WAVE, Ty, "},
          {"LT, Yo, P.A. "},
          {"ok?"}}},
        {"system font per char",
         100.0f,
         RichText::WRAP_PER_CHAR,
         {{paragraph + " & && &x", system, 16.0f, 0}},
         {{"Hello there, "},
          {"traveller. Th"},
          {"e caravan t"},
          {"o Westmarc"},
          {"h leaves at "},
          {"dawn; bring "},
          {"12 gold, a to"},
          {"rch and you"},
          {"r own AV-ge"},
          {"ar. Tomorro"},
          {"w we try ag"},
          {"ain: WAVE, "},
          {"Ty, LT, Yo, P"},
          {".A. ok? & &&"},
          {"&x"}}},
        {"system font cjk and controls",
         50.0f,
         RichText::WRAP_PER_WORD,
         {{cjk + "\r\x01"
                 "x\ry",
           system, 14.0f, 0}},
         {{"\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c"},
          {"\xe4\xb8\x96\xe7\x95\x8c\xe3\x80\x82"},
          {"\xe4\xbb\x8a\xe5\xa4\xa9\xe5\xa4\xa9"},
          {"\xe6\xb0\x94\xe5\xbe\x88\xe5\xa5\xbd"},
          {"abc\xe6\x88\x91"},
          {"\xe4\xbb\xac\xe5\x8e\xbb\xe5\x85\xac"},
          {"\xe5\x9b\xad\x0d\x01"
           "x\x0d"
           "y"}}},
        {"bold underlined italics",
         80.0f,
         RichText::WRAP_PER_WORD,
         {{paragraph, kSansFont, 16.0f, bold}},
         {{"Hello "}, {"there, "},  {"traveller"}, {". The "},    {"caravan "}, {"to "},    {"Westmar"},
          {"ch "},    {"leaves "},  {"at dawn;"},  {"bring 12 "}, {"gold, a "}, {"torch "}, {"and "},
          {"your "},  {"own AV-"},  {"gear. "},    {"Tomorro"},   {"w we "},    {"try "},   {"again: "},
          {"WAVE, "}, {"Ty, LT, "}, {"Yo, P.A. "}, {"ok?"}}},
        {"outline",
         80.0f,
         RichText::WRAP_PER_CHAR,
         {{paragraph, kSansFont, 16.0f, outline}},
         {{"Hello ther"},
          {"e, travelle"},
          {"r. The car"},
          {"avan to "},
          {"Westmar"},
          {"ch leaves "},
          {"at dawn; "},
          {"bring 12 "},
          {"gold, a to"},
          {"rch and y"},
          {"our own "},
          {"AV-gear. "},
          {"Tomorro"},
          {"w we try "},
          {"again: WA"},
          {"VE, Ty, LT"},
          {", Yo, P.A. "},
          {"ok?"}}},
        {"glow",
         80.0f,
         RichText::WRAP_PER_WORD,
         {{paragraph, kSansFont, 16.0f, glow}},
         {{"Hello "},  {"there, "},   {"traveller."}, {"The "},   {"caravan "},  {"to "},
          {"Westmar"}, {"ch "},       {"leaves at "}, {"dawn; "}, {"bring 12 "}, {"gold, a "},
          {"torch "},  {"and your "}, {"own AV-"},    {"gear. "}, {"Tomorrow "}, {"we try "},
          {"again: "}, {"WAVE, Ty,"}, {"LT, Yo, P."}, {"A. ok?"}}},
        {"bold system font",
         90.0f,
         RichText::WRAP_PER_CHAR,
         {{paragraph, system, 12.0f, bold}},
         {{"Hello there, tra"},
          {"veller. The car"},
          {"avan to West"},
          {"march leaves "},
          {"at dawn; bring"},
          {"12 gold, a torc"},
          {"h and your ow"},
          {"n AV-gear. To"},
          {"morrow we try"},
          {"again: WAVE, "},
          {"Ty, LT, Yo, P.A."},
          {"ok?"}}},
        {"runs and line feeds",
         90.0f,
         RichText::WRAP_PER_WORD,
         {{"first run\nends ", kSansFont, 16.0f, 0},
          {"second, in a bigger size,\n\nafter an empty line", kSansFont, 22.0f, 0},
          {"Wa", system, 16.0f, 0}},
         {{"first run"},
          {"ends "},
          {"second,"},
          {"in a "},
          {"bigger "},
          {"size,"},
          {"after "},
          {"an "},
          {"empty "},
          {"line", "Wa"}}},
        {"long words",
         50.0f,
         RichText::WRAP_PER_WORD,
         {{"ab", kSansFont, 16.0f, 0}, {"supercalifragilistic expialidocious x", kSansFont, 16.0f, 0}},
         {{"ab"}, {"super"}, {"califra"}, {"gilistic"}, {"expial"}, {"idocio"}, {"us x"}}},
        {"ill-formed bytes",
         30.0f,
         RichText::WRAP_PER_CHAR,
         {{"ab\xff\xfe"
           "cd e\xc3"
           "fg hi\xe4\xbd",
           kSansFont, 16.0f, 0}},
         // Drawn as it would be with U+FFFD for each bad sequence.
         {{"ab"},
          {"\xef\xbf\xbd"},
          {"\xef\xbf\xbd"
           "c"},
          {"d e"},
          {"\xef\xbf\xbd"
           "f"},
          {"g hi"},
          {"\xef\xbf\xbd"}}},
        {"narrower than a letter per word",
         5.0f,
         RichText::WRAP_PER_WORD,
         {{"ab cd, e", kSansFont, 16.0f, 0}},
         {{"a"}, {"b"}, {"c"}, {"d"}, {","}, {"e"}}},
        {"narrower than a letter per char",
         5.0f,
         RichText::WRAP_PER_CHAR,
         {{"ab cd, e", kSansFont, 16.0f, 0}},
         {{"a"}, {"b"}, {"c"}, {"d"}, {","}, {"e"}}},
        {"zero width",
         0.0f,
         RichText::WRAP_PER_CHAR,
         {{"ab cd", kSansFont, 16.0f, 0}},
         {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"exact fits",
         50.0f,
         RichText::WRAP_PER_WORD,
         {{"aaaaa aaaa a aaaaaaaaaa aaaaa", kMonoFont, 16.0f, 0}},
         {{"aaaaa "}, {"aaaa "}, {"a "}, {"aaaaa"}, {"aaaaa "}, {"aaaaa"}}},
        {"exact fits per char",
         50.0f,
         RichText::WRAP_PER_CHAR,
         {{"aaaaa aaaa a aaaaaaaaaa aaaaa", kMonoFont, 16.0f, 0}},
         {{"aaaaa"}, {"aaaa "}, {"a aaa"}, {"aaaaa"}, {"aa aa"}, {"aaa"}}},
        {"zero font size", 50.0f, RichText::WRAP_PER_CHAR, {{"abc def", kSansFont, 0.0f, 0}}, {{"abc def"}}},
        {"sans exact fits per char at 50",
         50.0f,
         RichText::WRAP_PER_CHAR,
         {{std::string(23, 'a'), kSansFont, 16.0f, 0}},
         {{"aaaaa"}, {"aaaaa"}, {"aaaaa"}, {"aaaaa"}, {"aaa"}}},
        {"sans exact fits per char at 100",
         100.0f,
         RichText::WRAP_PER_CHAR,
         {{std::string(43, 'a'), kSansFont, 16.0f, 0}},
         {{"aaaaaaaaaa"}, {"aaaaaaaaaa"}, {"aaaaaaaaaa"}, {"aaaaaaaaaa"}, {"aaa"}}},
        {"sans exact fits per char at 200",
         200.0f,
         RichText::WRAP_PER_CHAR,
         {{std::string(83, 'a'), kSansFont, 16.0f, 0}},
         {{std::string(20, 'a')},
          {std::string(20, 'a')},
          {std::string(20, 'a')},
          {std::string(20, 'a')},
          {"aaa"}}},
        {"sans exact fits per word",
         50.0f,
         RichText::WRAP_PER_WORD,
         {{abs, kSansFont, 16.0f, 0}},
         {{"ab ab "}, {"ab ab "}, {"ab ab "}, {"ab ab "}, {"ab ab "}, {"ab ab "}}},
        {"sans exact fits with letters of no width",
         50.0f,
         RichText::WRAP_PER_CHAR,
         {{noWidth, kSansFont, 16.0f, 0}},
         {{"aaaaa"},
          {"\x01\x01"
           "aaa"},
          {"aa\x01\x01"
           "a"},
          {"aaaa\x01"},
          {"\x01"
           "aaaa"},
          {"a\x01\x01"
           "aa"},
          {"aaa\x01\x01"},
          {"aaaaa"},
          {"\x01\x01"}}},
    };

    for (const Case& c : cases)
    {
        RichTextProbe* widget = wrapping(c.width, c.mode);
        for (const Run& run : c.runs)
            widget->pushBackElement(
                RichElementText::create(0, kWhite, 255, run.text, run.font, run.size, run.flags));
        // A failure names the row; the lines compare by bytes, so a control character that moves
        // to another line shows too.
        EXPECT_EQ(format(widget), c.lines) << c.name;
        widget->removeFromParent();
    }
}

TEST_F(RichTextLayoutTest, LongTextsAreLaidOutWholeOnlyAFewTimes)
{
    // A pass lays out all the text left only on the first line and where the rest is about a
    // line long; elsewhere it measures a prefix of about a line, also where the widths read
    // off the whole piece cannot decide its split (a width a whole number of letters fills).
    // The system-font texts start wider than any texture: their label is refused (one line
    // in the log) and measures 0, which the rows of the table test pin.
    std::string latin;
    std::string ampersands;
    // Words of 2 to 9 letters are added until 3,000 characters are reached; each seventh is
    // followed by a comma. Nothing here is random, so the text is the same in every run.
    for (int word = 0; latin.size() < 3000; ++word)
    {
        for (int i = 0; i < 2 + word % 8; ++i)
            latin.push_back(static_cast<char>('a' + (word * 7 + i * 3) % 26));
        latin += word % 7 == 6 ? ", " : " ";
    }
    // Each comma becomes one ampersand, or two when its position is a multiple of 3; the other
    // characters are copied.
    for (size_t i = 0; i < latin.size(); ++i)
        ampersands += latin[i] == ',' ? (i % 3 ? "&" : "&&") : std::string(1, latin[i]);
    std::string shortWords;
    for (int i = 0; i < 1000; ++i)
        shortWords += "ab ";
    std::string cjk;
    // Two characters take turns, and each 23rd place holds a third one instead.
    for (int i = 0; i < 3000; ++i)
        cjk += i % 23 == 22 ? "\xe3\x80\x82" : (i % 2 ? "\xe4\xbd\xa0" : "\xe5\xa5\xbd");
    struct Case
    {
        const char* name;
        std::string text;
        const char* font;
        float width;
        int mode;
    };
    const Case cases[] = {
        {"latin per word", latin, vorn::test::kSansFont, 300.0f, RichText::WRAP_PER_WORD},
        {"latin per char", latin, vorn::test::kSansFont, 300.0f, RichText::WRAP_PER_CHAR},
        {"cjk per word", cjk, vorn::test::kCjkFont, 50.0f, RichText::WRAP_PER_WORD},
        {"cjk per char", cjk, vorn::test::kCjkFont, 50.0f, RichText::WRAP_PER_CHAR},
        {"system latin per word", latin, "Verdana", 300.0f, RichText::WRAP_PER_WORD},
        {"system latin per char", ampersands, "Verdana", 300.0f, RichText::WRAP_PER_CHAR},
        {"system cjk per word", cjk, "Verdana", 50.0f, RichText::WRAP_PER_WORD},
        {"system cjk per char", cjk, "Verdana", 50.0f, RichText::WRAP_PER_CHAR},
        // Widths a whole number of letters fills, where the widths of the rests prove nothing.
        {"exact fits at 50", std::string(3000, 'a'), vorn::test::kSansFont, 50.0f, RichText::WRAP_PER_CHAR},
        {"exact fits at 100", std::string(3000, 'a'), vorn::test::kSansFont, 100.0f, RichText::WRAP_PER_CHAR},
        {"exact fits at 200", std::string(3000, 'a'), vorn::test::kSansFont, 200.0f, RichText::WRAP_PER_CHAR},
        {"exact fits per word", shortWords, vorn::test::kSansFont, 50.0f, RichText::WRAP_PER_WORD},
    };
    for (const Case& c : cases)
    {
        vorn::test::LogCapture log;
        RichTextProbe* widget = wrapping(c.width, c.mode);
        widget->pushBackElement(RichElementText::create(0, kWhite, 255, c.text, c.font, 16.0f));
        const Lines lines = format(widget);
        // Lets the bound below say something: with more than 50 lines, at most 8 layouts of all
        // the remaining text means that the number doesn't grow with the lines. The row of 3,000
        // letters at width 50, five to a line, makes 600 lines.
        EXPECT_GT(lines.size(), 50u) << c.name;
        EXPECT_GE(widget->restLayouts(), 2u) << c.name;
        EXPECT_LE(widget->restLayouts(), 8u) << c.name;
        EXPECT_LE(log.count("too large"), 1u) << c.name;
        // Nothing is lost but the spaces a line starts with.
        std::string joined;
        for (const auto& line : lines)
            for (const std::string& piece : line)
                joined += piece;
        // Spaces are taken out of both texts before they are compared, because a line drops the
        // ones it would start with.
        std::string spaced = c.text;
        std::erase(spaced, ' ');
        std::erase(joined, ' ');
        EXPECT_EQ(joined, spaced) << c.name;
        widget->removeFromParent();
    }
}

TEST_F(RichTextLayoutTest, SplitsMeasureAFewPrefixesALine)
{
    // Marks of no width (combining accents of chat's "zalgo" text) after a few wide letters:
    // the estimate read off the whole piece lands thousands of characters from the split, and
    // the last line holds them all. The splits measure a few prefixes a line wherever the
    // estimate lands.
    std::string marks = "WWWWWW";
    // Each W takes a line of its own at width 20, which gives the six lines in the table; the
    // 4,000 marks, two bytes each, stay with the last one.
    for (int i = 0; i < 4000; ++i)
        marks += "\xcc\x81";
    struct Case
    {
        const char* name;
        const char* font;
        int mode;
        size_t lines;
    };
    const std::vector<Case> cases = {
        {"per char", vorn::test::kSansFont, RichText::WRAP_PER_CHAR, 6},
        {"per word", vorn::test::kSansFont, RichText::WRAP_PER_WORD, 6},
        {"system font per char", "Verdana", RichText::WRAP_PER_CHAR, 6},
    };
    for (const Case& c : cases)
    {
        RichTextProbe* widget = wrapping(20.0f, c.mode);
        widget->pushBackElement(RichElementText::create(0, kWhite, 255, marks, c.font, 16.0f));
        const Lines lines = format(widget);
        ASSERT_EQ(lines.size(), c.lines) << c.name;
        std::string joined;
        for (const auto& line : lines)
            for (const std::string& piece : line)
                joined += piece;
        EXPECT_EQ(joined, marks) << c.name;
        // For six lines that is 240 layouts at most, where measuring at each of the 4,000 marks
        // would take thousands.
        EXPECT_LE(widget->splitLayouts(), 40u * lines.size()) << c.name;
        widget->removeFromParent();
    }
}

TEST_F(RichTextLayoutTest, AWordLongerThanTheLineStaysInsideTheBox)
{
    std::string link = "https://game.example.com/share?item=";
    // Padded to 80 characters: at 10 each, 800 units, twice the width of the box. The link has no
    // space to break at.
    while (link.size() < 80)
        link += "x";
    const std::string word(5000, 'w');
    struct Case
    {
        const char* name;
        std::vector<std::string> runs;
        const char* font;
    };
    const Case cases[] = {
        {"an 80-character link after words", {"see ", link, " now"}, kMonoFont},
        {"a 5,000-character word", {word}, kMonoFont},
        {"a long word after Chinese", {"城门口等你", word.substr(0, 300)}, vorn::test::kCjkFont},
    };
    for (const Case& c : cases)
    {
        for (const int mode : {RichText::WRAP_PER_WORD, RichText::WRAP_PER_CHAR})
        {
            RichTextProbe* widget = wrapping(400.0f, mode);
            std::string all;
            for (const std::string& run : c.runs)
            {
                widget->pushBackElement(text(run, 16.0f, c.font));
                all += run;
            }
            const Lines lines = format(widget);
            EXPECT_GT(lines.size(), 1u) << c.name;
            for (const auto& line : vorn::test::richTextLines(widget))
                for (const auto& renderer : line)
                {
                    // The box is in the rich text's coordinates, so 0 and 400 are the edges of the
                    // line whatever the widget's place in the scene.
                    const ax::Rect box = renderer.node->getBoundingBox();
                    EXPECT_LE(box.getMaxX(), 400.0f) << c.name << ": " << renderer.text.substr(0, 40);
                    EXPECT_GE(box.getMinX(), 0.0f) << c.name;
                }
            std::string joined;
            for (const auto& line : lines)
                for (const std::string& piece : line)
                    joined += piece;
            // The spaces around the link may be dropped at a line's start, so both sides are
            // compared without them.
            std::erase(all, ' ');
            std::erase(joined, ' ');
            EXPECT_EQ(joined, all) << c.name;
            widget->removeFromParent();
        }
    }
}

TEST_F(RichTextLayoutTest, ClosingMarksNeverStartALineNorOpeningMarksEndOne)
{
    const float advance = measure("城", 24.0f, vorn::test::kCjkFont);
    ASSERT_GT(advance, 0.0f);
    // A new seed for each run; the trace prints it with a failure, so the same paragraphs can be
    // made again by putting the number here.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> characters(5, 30);
    for (int round = 0; round < 30; ++round)
    {
        const std::u32string paragraph = vorn::test::chineseParagraph(random);
        const std::string content = vorn::test::utf8Of(paragraph);
        // Room for 5 to 30 characters. The extra unit keeps a line that is exactly full from
        // failing to fit through rounding.
        const float width = static_cast<float>(characters(random)) * advance + 1.0f;
        // Half the rounds cut the paragraph into elements, so that marks begin and end them.
        std::vector<size_t> cuts = {0, paragraph.size()};
        // Cuts lie strictly inside the paragraph, from 1 to its length minus 1, which needs at
        // least two characters.
        if (round % 2 == 1)
            for (int cut = 0; cut < 4; ++cut)
                cuts.push_back(std::uniform_int_distribution<size_t>(1, paragraph.size() - 1)(random));
        std::sort(cuts.begin(), cuts.end());
        // Two equal cuts would make an empty element. Sorted and freed of doubles, {0, 40, 12, 7,
        // 12, 30} becomes {0, 7, 12, 30, 40}: four elements, each from one cut to the next.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        for (const int mode : {RichText::WRAP_PER_WORD, RichText::WRAP_PER_CHAR})
        {
            SCOPED_TRACE(content + " at " + std::to_string(width) +
                         (mode == RichText::WRAP_PER_WORD ? " per word" : " per char") + " in " +
                         std::to_string(cuts.size() - 1) + " elements");
            RichTextProbe* widget = wrapping(width, mode);
            for (size_t i = 0; i + 1 < cuts.size(); ++i)
                widget->pushBackElement(RichElementText::create(
                    0, kWhite, 255, vorn::test::utf8Of(paragraph.substr(cuts[i], cuts[i + 1] - cuts[i])),
                    vorn::test::kCjkFont, 24.0f));
            std::vector<std::u32string> lines;
            for (const auto& line : format(widget))
            {
                std::string joined;
                for (const std::string& piece : line)
                    joined += piece;
                std::u32string decoded;
                // Back in UTF-32, one place in the string is one code point, which lets the
                // checker compare the lines with the paragraph. The assertion also catches a
                // character cut in two by a break.
                ASSERT_TRUE(ax::StringUtils::UTF8ToUTF32(joined, decoded));
                lines.push_back(decoded);
            }
            EXPECT_EQ(vorn::test::lineBreakFaults(paragraph, lines), "");
            // Moving a mark along with its neighbour must not push a line over the width; 0.01
            // allows for float rounding.
            for (const auto& line : vorn::test::richTextLines(widget))
                for (const auto& renderer : line)
                    EXPECT_LE(renderer.node->getBoundingBox().getMaxX(), width + 0.01f);
            widget->removeFromParent();
        }
    }
}

TEST_F(RichTextLayoutTest, CutTextDrawsItsValidPart)
{
    vorn::test::LogCapture log;
    RichTextProbe* widget = wrapping(400.0f);
    widget->pushBackElement(
        RichElementText::create(0, kWhite, 255, "玩家乙：今晚八点攻城\xe4\xb8", vorn::test::kCjkFont, 16.0f));
    // The last two bytes open a three-byte character that never ends. Together they become one
    // U+FFFD, and the text before them is kept.
    EXPECT_EQ(format(widget), (Lines{{"玩家乙：今晚八点攻城\xef\xbf\xbd"}}));
    EXPECT_EQ(log.count("ill-formed UTF-8"), 1u) << log.text();

    RichTextProbe* bad = wrapping(400.0f);
    bad->pushBackElement(RichElementText::create(0, kWhite, 255, "\xff\xfe", vorn::test::kCjkFont, 16.0f));
    // Neither byte can start a character, so each gets a U+FFFD of its own.
    EXPECT_EQ(format(bad), (Lines{{"\xef\xbf\xbd\xef\xbf\xbd"}}));
}

// Runs in a child under an address-space cap.
// The child half: its own suite, so that ctest leaves it to its parent.
class RichTextLayoutChild : public RichTextLayoutTest
{
};

TEST_F(RichTextLayoutChild, HostileMarkup)
{
    // Started directly, the test would cap the process it shares with other tests, so it skips
    // unless the parent test has set the variable.
    if (!std::getenv("VORN_RICHTEXT_CHILD"))
        GTEST_SKIP() << "run by HostileMarkupStaysWithinAMemoryBudget";
    // 512 << 20 bytes are 512 MiB. An allocation past the cap fails instead of filling the
    // machine's memory.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));
    vorn::test::LogCapture log;

    RichTextProbe* outlined = singleFlow();
    ASSERT_TRUE(outlined->setString("<font face=\"" + std::string(vorn::test::kSansFont) +
                                    "\"><outline color=\"#ff0000\" size=\"100000\">text</outline></font>"));
    frame();
    auto lines = vorn::test::richTextLines(outlined);
    ASSERT_EQ(lines.size(), 1u);
    // The outline is refused, but the text itself is still laid out.
    EXPECT_GT(lines[0][0].node->getContentSize().width, 0.0f);
    EXPECT_TRUE(log.contains("refused outline size 100000")) << log.text();

    log.clear();
    RichTextProbe* huge = singleFlow();
    ASSERT_TRUE(huge->setString("<font size=\"1e30\">x</font>"));
    frame();
    EXPECT_TRUE(log.contains("RichText: <font> font size 1e+30 held to 512")) << log.text();

    RichTextProbe* negative = singleFlow();
    ASSERT_TRUE(negative->setString("<font size=\"-5\">x</font>"));
    frame();
    lines = vorn::test::richTextLines(negative);
    ASSERT_EQ(lines.size(), 1u);
    // A cell height of 5; the system-font stand-in rounds its line metrics up by up to a pixel.
    EXPECT_NEAR(lines[0][0].node->getContentSize().height, 5.0f, 1.0f);

    // Huge sizes and effects under a TrueType face.
    log.clear();
    // An unfinished tag: each use below adds its attributes, if any, and the closing bracket.
    const std::string face = "<font face=\"" + std::string(vorn::test::kSansFont) + "\"";
    RichTextProbe* effects = wrapping(100.0f, RichText::WRAP_PER_CHAR);
    EXPECT_TRUE(
        effects->setString(face + " size=\"100000\">big</font>" + face +
                           "><shadow blurRadius=\"100000000\" offsetWidth=\"1e30\" offsetHeight=\"nan\">"
                           "s</shadow><glow color=\"#fff\">g</glow><font size=\"nan\">n</font>"
                           "<font size=\"-inf\">i</font></font>"));
    // Nothing is checked after this frame: the shadow, the glow and the sizes, among them nan and
    // -inf, have to be got through within the cap.
    frame();

    // A script's line break count is bounded before the lines are made.
    RichTextProbe* breaks = wrapping(100.0f);
    breaks->pushBackElement(RichElementNewLine::create(0, std::numeric_limits<int>::max(), kWhite, 255));
    breaks->pushBackElement(text("x"));
    frame();
    EXPECT_TRUE(log.contains("RichText::addNewLine: 2147483647 line breaks cut to 4096")) << log.text();

    // Long attributes, deep nesting and many tags.
    RichTextProbe* many = wrapping(100.0f, RichText::WRAP_PER_CHAR);
    // 200 times two tags makes 400 levels, past the parser's 256, so setString answers false. The
    // attributes of 1 MiB and 100,000 characters come after them.
    std::string markup;
    for (int i = 0; i < 200; ++i)
        markup += "<b><i>";
    markup += "x";
    for (int i = 0; i < 200; ++i)
        markup += "</i></b>";
    markup +=
        "<a href=\"" + std::string(1 << 20, 'h') + "\">y</a><img src=\"" + std::string(100000, 'p') + "\"/>";
    EXPECT_FALSE(many->setString(markup));
    frame();

    // 100,000 nested tags end at the parser's depth bound with one line, without a stack
    // walk per level.
    log.clear();
    RichTextProbe* nested = wrapping(100.0f);
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<font size=\"12\">t";
    for (int i = 0; i < 100000; ++i)
        deep += "</font>";
    EXPECT_FALSE(nested->setString(deep));
    // The first check finds the message once and the second shows that nothing else was logged. A
    // failure prints 300 characters of the log at most.
    EXPECT_EQ(log.count("element nesting deeper than 256 levels"), 1u) << log.text().substr(0, 300);
    EXPECT_EQ(log.lines().size(), 1u) << log.text().substr(0, 300);
    frame();
}

TEST_F(RichTextLayoutChild, ExactFits)
{
    if (!std::getenv("VORN_RICHTEXT_CHILD"))
        GTEST_SKIP() << "run by ExactFitsStayWithinAMemoryBudget";
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));
    // 6,000 lines of 5 letters: each line's label holds its own 5 letters, and past the first
    // only the passes over the last two lines lay out all that is left.
    RichTextProbe* widget = wrapping(50.0f, RichText::WRAP_PER_CHAR);
    widget->pushBackElement(text(std::string(30000, 'a'), 16.0f, vorn::test::kSansFont));
    const Lines lines = format(widget);
    // 30,000 / 5 = 6,000 full lines, the last one included.
    ASSERT_EQ(lines.size(), 6000u);
    EXPECT_EQ(lines.front(), (std::vector<std::string>{"aaaaa"}));
    EXPECT_EQ(lines.back(), (std::vector<std::string>{"aaaaa"}));
    // One pass for the first line and one each for the last two; the lines between are split from
    // a prefix, so the count doesn't follow the 6,000 lines.
    EXPECT_EQ(widget->restLayouts(), 3u);
}

TEST_F(RichTextLayoutChild, HugeFontSizes)
{
    if (!std::getenv("VORN_RICHTEXT_CHILD"))
        GTEST_SKIP() << "run by HugeFontSizesStayWithinAMemoryBudget";
    // 256 MiB, half of what the other child tests get and well under the 888 MiB named below.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(256) << 20));
    vorn::test::LogCapture log;
    // 416 bytes of chat: sixteen glyphs of 3,400 points took 888 MiB of textures.
    std::string spans;
    for (int i = 0; i < 16; ++i)
        spans += "<font size=\"3400\">W</font>";
    // Each span is 26 bytes, and 16 * 26 = 416.
    ASSERT_EQ(spans.size(), 416u);
    RichTextProbe* chat = singleFlow();
    ASSERT_TRUE(chat->setString(spans));
    frame();
    const auto lines = vorn::test::richTextLines(chat);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 16u);
    // A glyph at the bound of 512 is over 400 high, so the size was held and not replaced by some
    // small default.
    EXPECT_GT(lines[0][0].node->getContentSize().height, 400.0f);
    // Sixteen spans pass the bound, but the log has one line for all of them.
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_EQ(log.count("RichText: <font> font size 3400 held to 512"), 1u) << log.text();

    // Relative sizes nested as deep as the parser goes stay at the bound too.
    log.clear();
    std::string nested;
    // 200 levels stay under the parser's 256, so the text is accepted. Doubled 200 times, a size
    // of 1 would be about 1.6e60, too large for a float; with the bound the size ends at 512.
    for (int i = 0; i < 200; ++i)
        nested += "<font size=\"200%\">";
    nested += "W";
    for (int i = 0; i < 200; ++i)
        nested += "</font>";
    RichTextProbe* deep = wrapping(300.0f);
    ASSERT_TRUE(deep->setString(nested));
    frame();
    ASSERT_EQ(deep->elements().size(), 1u);
    EXPECT_EQ(deep->element<RichElementText>(0)->getFontSize(), 512.0f);
    EXPECT_EQ(log.count("held to 512"), 1u) << log.text();
}

TEST_F(RichTextLayoutTest, HugeFontSizesStayWithinAMemoryBudget)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    // Runs this program again with the variable that unlocks the child test and with software GL,
    // and with that one test selected.
    const auto child = vorn::test::runSelf("VORN_RICHTEXT_CHILD=1 LIBGL_ALWAYS_SOFTWARE=1",
                                           "RichTextLayoutChild.HugeFontSizes");
    EXPECT_EQ(child.status, 0) << child.output.substr(0, 2000);
    // An exit status of 0 isn't enough: a run that skips the test or finds none by that name also
    // ends with 0, but then reports 0 tests passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output.substr(0, 2000);
#endif
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped on their own and don't count in uordblks, so the mapped bytes in
    // hblkhd are added.
    return info.uordblks + info.hblkhd;
}

// True when the window holds a lit pixel.
bool windowInked()
{
    ax::backend::PixelBufferDescriptor pixels;
    // Reads the whole 480 x 320 window, four bytes a pixel, so a row is 480 * 4 bytes.
    ax::backend::CommandBufferGL::readTargetPixels(
        ax::Director::getInstance()->getRenderer()->getDefaultRenderTarget(), 0, 0, 480, 320, 480 * 4, false,
        pixels);
    const uint8_t* bytes = pixels.data.getBytes();
    // The step of 4 looks at the first byte of each pixel. Without data the loop doesn't run and
    // the window counts as dark; the bound keeps i + 3 inside the buffer.
    for (size_t i = 0; bytes && i + 3 < pixels.data.getSize(); i += 4)
        if (bytes[i] > 127)
            return true;
    return false;
}

TEST_F(RichTextLayoutChild, HostileChatLines)
{
    if (!std::getenv("VORN_RICHTEXT_CHILD"))
        GTEST_SKIP() << "run by HostileChatLinesStayWithinTheLabelsBudget";
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));
    const size_t budget = size_t{48} << 20;
    // The budget is static, so the old value is kept and put back at the end.
    const size_t before = ax::LabelTextureBudget::getBudget();
    ax::LabelTextureBudget::setBudget(budget);
    // A chat window of a hundred lines, each 130 spans of a size of its own: the system font
    // renders a texture for each span, a TrueType face an atlas for each size. The window
    // shows the newest line.
    for (const std::string& face : {std::string(), std::string(vorn::test::kSansFont)})
    {
        SCOPED_TRACE(face.empty() ? "system font" : face);
        std::vector<RichTextProbe*> lines;
        // The baseline is taken anew for each font, so the second round isn't charged with what
        // the first left in the heap.
        const size_t start = heapInUse();
        size_t peak = start;
        for (int line = 0; line < 100; ++line)
        {
            std::string markup;
            for (int span = 0; span < 130; ++span)
                markup += "<font " + (face.empty() ? std::string() : "face=\"" + face + "\" ") + "size=\"" +
                          std::to_string(40 + (line * 130 + span) % (face.empty() ? 160 : 800)) +
                          "\">W</font>";
            RichTextProbe* chat = singleFlow();
            ASSERT_TRUE(chat->setString(markup));
            // The line before is hidden and no longer drawn, which lets its textures be given up
            // for those of the new line.
            if (!lines.empty())
                lines.back()->setVisible(false);
            lines.push_back(chat);
            frame();
            // The budget has to hold after every single frame, not just at the end.
            EXPECT_LE(ax::LabelTextureBudget::getHeldBytes(), budget) << "line " << line;
            // The highest of the values read after each frame. Measured from this round's start,
            // it may grow by 48 + 288 = 336 MiB at most.
            peak = std::max(peak, heapInUse());
        }
        // The heap holds the renderer's copy of each texture: without the budget the system
        // font's lines pass the cap and the face's atlases take 420 MiB. The lines' labels,
        // and the atlases one line makes in its frame, come on top of the budget.
        EXPECT_LT(peak - start, budget + (size_t{288} << 20)) << (peak - start) / (1 << 20) << " MiB";
        EXPECT_TRUE(windowInked()) << "the newest line";
        // The oldest line let its textures go long ago; shown again, it draws.
        lines.back()->setVisible(false);
        // The newest line is hidden first: otherwise its pixels would pass for those of the
        // oldest.
        lines.front()->setVisible(true);
        frame();
        EXPECT_TRUE(windowInked()) << "the oldest line";
        EXPECT_LE(ax::LabelTextureBudget::getHeldBytes(), budget);
        // All lines leave the scene before the next font's round, whose baseline is read right
        // after.
        for (RichTextProbe* chat : lines)
            chat->removeFromParent();
        frame();
    }
    ax::LabelTextureBudget::setBudget(before);
}

TEST_F(RichTextLayoutTest, HostileChatLinesStayWithinTheLabelsBudget)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const auto child = vorn::test::runSelf("VORN_RICHTEXT_CHILD=1 LIBGL_ALWAYS_SOFTWARE=1",
                                           "RichTextLayoutChild.HostileChatLines");
    EXPECT_EQ(child.status, 0) << child.output.substr(0, 2000);
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output.substr(0, 2000);
#endif
}

TEST_F(RichTextLayoutTest, TextsPastTheTextureBudgetAreLeftOut)
{
    // A script sets any size: the texts of one rich text share one budget of glyph cells.
    struct Run
    {
        std::string text;
        float size;
        uint32_t flags = 0;
        int outline = -1;
    };
    struct Case
    {
        const char* name;
        std::vector<Run> runs;
        const char* font;
        Lines lines;
        // How many texts are left out, each with a log line.
        size_t refusals;
    };
    // A refused text doesn't end the formatting: in the first row the glyph of size 6,000 is left
    // out and the one of size 16 after it still shows. In the last row the first two runs need ten
    // glyphs plain and ten with glow, the third run shares the second's, and four new glyphs with
    // glow are too many.
    const std::vector<Case> cases = {
        {"one glyph too large", {{"W", 6000.0f}, {"a", 16.0f}}, vorn::test::kSansFont, {{"a"}}, 1},
        // Each system-font character is drawn again; the bitmap cap keeps these 0 wide.
        {"system-font characters add up",
         {{"ab", 3000.0f}, {"cd", 3000.0f}, {"e", 16.0f}},
         "Verdana",
         {{"ab", "e"}},
         1},
        // A TrueType glyph is drawn once however often it shows.
        {"the same glyphs count once",
         {{"WWWWWWWWWW", 1200.0f}, {"WWWWWWWWWW", 1200.0f}, {"W", 1200.0f}},
         vorn::test::kSansFont,
         {{"WWWWWWWWWW", "WWWWWWWWWW", "W"}},
         0},
        // Each outline size and the glow draw the same glyphs into an atlas of their own.
        {"outline sizes add up",
         {{"ABCDEFGHIJ", 1200.0f, RichElementText::OUTLINE_FLAG, 1},
          {"ABCDEFGHIJ", 1200.0f, RichElementText::OUTLINE_FLAG, 2},
          {"ABCDEFGHIJ", 1200.0f, RichElementText::OUTLINE_FLAG, 3}},
         vorn::test::kSansFont,
         {{"ABCDEFGHIJ", "ABCDEFGHIJ"}},
         1},
        {"the glow adds up",
         {{"ABCDEFGHIJ", 1200.0f},
          {"ABCDEFGHIJ", 1200.0f, RichElementText::GLOW_FLAG},
          {"ABCDEFGHIJ", 1200.0f, RichElementText::GLOW_FLAG},
          {"KLMN", 1200.0f, RichElementText::GLOW_FLAG}},
         vorn::test::kSansFont,
         {{"ABCDEFGHIJ", "ABCDEFGHIJ", "ABCDEFGHIJ"}},
         1},
    };
    for (const Case& c : cases)
    {
        vorn::test::LogCapture log;
        // A single flow puts all runs on one line, so a text that is left out shows as a gap in
        // that line and not as other breaks.
        RichTextProbe* widget = singleFlow();
        for (const Run& run : c.runs)
            widget->pushBackElement(RichElementText::create(0, kWhite, 255, run.text, c.font, run.size,
                                                            run.flags, "", kWhite, run.outline));
        EXPECT_EQ(format(widget), c.lines) << c.name;
        EXPECT_EQ(log.count("passes the texture budget"), c.refusals) << c.name << log.text();
        // The budget is the formatting's: formatting again refuses the same.
        EXPECT_EQ(format(widget), c.lines) << c.name;
        widget->removeFromParent();
    }
}

TEST_F(RichTextLayoutTest, ExactFitsStayWithinAMemoryBudget)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    // The partner of ExactFits above: started in a process of its own, its cap doesn't touch the
    // tests that share this one.
    const auto child =
        vorn::test::runSelf("VORN_RICHTEXT_CHILD=1 LIBGL_ALWAYS_SOFTWARE=1", "RichTextLayoutChild.ExactFits");
    EXPECT_EQ(child.status, 0) << child.output.substr(0, 2000);
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output.substr(0, 2000);
#endif
}

TEST_F(RichTextLayoutTest, HostileMarkupStaysWithinAMemoryBudget)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const auto child = vorn::test::runSelf("VORN_RICHTEXT_CHILD=1 LIBGL_ALWAYS_SOFTWARE=1",
                                           "RichTextLayoutChild.HostileMarkup");
    // Exit status and the count of passed tests are both needed, as in the other parents; here a
    // failure prints the child's whole output.
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

} // namespace
