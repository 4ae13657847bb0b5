/*
 * Checks text, atlas, bitmap-font and tab widgets by setting values and reading them back from the
 * widget and from the label that draws it. The tab tests share one geometry: a 200 by 200 control
 * with headers of 50 by 20, so with the top dock header i stands at x = 25 + 50 * i, y = 180, and
 * the containers fill the 200 by 180 below. Selection, placement and refusal of bad arguments are
 * all judged against these numbers. Where a refit or a tap matters, the test runs a frame first.
 */
#include "engine/base/GLView.h"
#include "engine/fonts/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TabControl.h"
#include "engine/ui/TabHeader.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextAtlas.h"
#include "engine/ui/TextBMFont.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::ui::Layout;
using ax::ui::TabControl;
using ax::ui::TabHeader;
using ax::ui::Text;

namespace
{

// Adds nothing to the fixture; it gives the text tests a suite name of their own.
class TextTabTest : public vorn::test::SimpleWidgetTest
{
};

TEST_F(TextTabTest, NewTextDefaultsAndFontSwitches)
{
    Text* text = Text::create();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getDescription(), "Label");
    EXPECT_EQ(text->getFontName(), "Thonburi");
    EXPECT_FLOAT_EQ(text->getFontSize(), 10.0f);
    EXPECT_EQ(text->getType(), Text::Type::SYSTEM);

    // The font package the fonts tests use.
    const std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    text->setFontSize(18);
    // The name alone decides the kind of font: a path to a font file switches the widget to TTF,
    // and a plain family name switches it back to SYSTEM. The size of 18 was set while the system
    // font was active and must carry over into the TTF configuration.
    text->setFontName(fontFile);
    EXPECT_EQ(text->getType(), Text::Type::TTF);
    EXPECT_EQ(text->getLabelRenderer()->getTTFConfig().fontFilePath, fontFile);
    EXPECT_FLOAT_EQ(text->getLabelRenderer()->getTTFConfig().fontSize, 18.0f);
    text->setFontName("Sans");
    EXPECT_EQ(text->getType(), Text::Type::SYSTEM);
    EXPECT_EQ(text->getLabelRenderer()->getSystemFontName(), "Sans");

    // Glow is refused on a system font.
    text->enableGlow(ax::Color4B(255, 0, 0, 255));
    EXPECT_NE(text->getLabelEffectType(), ax::LabelEffect::GLOW);

    text->setString("hello");
    EXPECT_EQ(text->getString(), "hello");
    EXPECT_EQ(text->getStringLength(), 5);
}

TEST_F(TextTabTest, TextAreaCarriesTheRealSizeZoomAndTouchGrowsTheLabel)
{
    director->getGLView()->setDesignResolutionSize(240, 160, ax::ResolutionPolicy::FIXED_HEIGHT);
    // The sizes below are multiples of this zoom, so it is asserted before anything is derived
    // from it.
    ASSERT_FLOAT_EQ(director->getGLView()->getRealSizeZoom(), 2.0f);
    Text* text = Text::create("some words", "Sans", 12);
    ASSERT_FLOAT_EQ(text->getViewScaleX(), 2.0f);
    text->ignoreContentAdaptWithSize(false);
    // The setter multiplies by the zoom and the getter does not divide it out again: 100 by 40
    // reads back as 200 by 80. Passing a read value back in would therefore scale it a second
    // time.
    text->setTextAreaSize(Size(100, 40));
    EXPECT_EQ(text->getLabelRenderer()->getDimensions(), Size(200, 80));
    EXPECT_EQ(text->getCustomSize(), Size(200, 80));
    EXPECT_EQ(text->getTextAreaSize(), Size(200, 80));
    // The refit hands the label the content size times the zoom; the auto size does not.
    scene->addChild(text);
    // The refit happens during the frame: 200 by 80 times 2 gives 400 by 160.
    frame();
    EXPECT_EQ(text->getLabelRenderer()->getDimensions(), Size(400, 160));
    // Called for its side effect on the label's dimensions; the returned size is not needed.
    text->getAutoRenderSize();
    EXPECT_EQ(text->getLabelRenderer()->getDimensions(), Size(200, 80));

    // Touch scale change: pressed adds 0.5 to the fitted scales, release restores them.
    Text* grow = Text::create("press", "Sans", 12);
    scene->addChild(grow);
    grow->setTouchScaleChangeEnabled(true);
    frame();
    const float fittedX = grow->getLabelRenderer()->getScaleX();
    // Setting the highlight directly brings on the pressed look without a touch. The x scale is
    // compared with the fitted value read before, while the y check takes the fitted scale to be
    // 1, so 1 + 0.5 = 1.5.
    grow->setHighlighted(true);
    EXPECT_FLOAT_EQ(grow->getLabelRenderer()->getScaleX(), fittedX + 0.5f);
    EXPECT_FLOAT_EQ(grow->getLabelRenderer()->getScaleY(), 1.5f);
    grow->setHighlighted(false);
    EXPECT_FLOAT_EQ(grow->getLabelRenderer()->getScaleX(), fittedX);
}

TEST_F(TextTabTest, CloneCopiesFontTextAlignmentAndOutline)
{
    const std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    Text* text = Text::create("copied", fontFile, 16);
    text->setTextHorizontalAlignment(ax::TextHAlignment::RIGHT);
    text->setTextColor(ax::Color4B(10, 20, 30, 255));
    text->enableOutline(ax::Color4B(255, 0, 0, 255), 2);
    text->setTouchScaleChangeEnabled(true);
    // The cast shows that the clone is a Text and not just a base widget. Its TTF type and size 16
    // differ from a new widget's SYSTEM and 10, so a clone that copied nothing would fail the
    // checks below.
    auto* copy = dynamic_cast<Text*>(text->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getType(), Text::Type::TTF);
    EXPECT_FLOAT_EQ(copy->getFontSize(), 16.0f);
    EXPECT_EQ(copy->getString(), "copied");
    EXPECT_EQ(copy->getTextHorizontalAlignment(), ax::TextHAlignment::RIGHT);
    EXPECT_EQ(copy->getTextColor(), ax::Color4B(10, 20, 30, 255));
    EXPECT_TRUE(copy->isTouchScaleChangeEnabled());
    EXPECT_EQ(copy->getLabelEffectType(), ax::LabelEffect::OUTLINE);
    EXPECT_EQ(copy->getOutlineSize(), 2);
    EXPECT_EQ(copy->getEffectColor(), ax::Color4B(255, 0, 0, 255));
}

TEST_F(TextTabTest, AtlasAndBitmapFontWidgetsKeepTheirValues)
{
    // A strip of 100 by 10 holds ten cells of the 10 by 10 passed to the atlas.
    const std::string digits = picture("rose:", "digits.png", "100x10");
    auto* atlas = ax::ui::TextAtlas::create("123", digits, 10, 10, "");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getDescription(), "TextAtlas");
    EXPECT_EQ(atlas->getString(), "123");
    EXPECT_EQ(atlas->getRenderFile().file, digits);
    EXPECT_EQ(atlas->getRenderFile().type, 0);
    auto* atlasCopy = dynamic_cast<ax::ui::TextAtlas*>(atlas->clone());
    ASSERT_NE(atlasCopy, nullptr);
    EXPECT_EQ(atlasCopy->getString(), "123");

    // An empty start string maps the first cell to character 0.
    auto* zeroStart = ax::ui::TextAtlas::create("", digits, 10, 10, "");
    EXPECT_EQ(zeroStart->getLabelRenderer()->getLabelType(), ax::LabelType::CHARMAP);

    auto* bm = ax::ui::TextBMFont::create();
    EXPECT_EQ(bm->getDescription(), "TextBMFont");
    bm->setString("kept");
    // Kept only for comparing addresses: resetRender replaces the label, so this pointer must not
    // be followed afterwards.
    ax::Label* before = bm->getLabelRenderer();
    bm->setFntFile("");
    EXPECT_EQ(bm->getRenderFile().file, "");
    // The new label is not given the stored text, so the widget and its label disagree after this
    // call.
    bm->resetRender();
    EXPECT_NE(bm->getLabelRenderer(), before);
    EXPECT_EQ(bm->getLabelRenderer()->getString(), "");
    EXPECT_EQ(bm->getString(), "kept") << "the stored string stays";
}

class TabControlTest : public vorn::test::SimpleWidgetTest
{
protected:
    // Both objects come autoreleased, so a test has to insert or retain them before the pool is
    // next cleared.
    std::pair<TabHeader*, Layout*> tab(const std::string& title)
    {
        TabHeader* header = TabHeader::create();
        header->setTitleText(title);
        return {header, Layout::create()};
    }
};

TEST_F(TabControlTest, InsertingPlacesSelectsAndDeactivates)
{
    TabControl* control = TabControl::create();
    scene->addChild(control);
    EXPECT_EQ(control->getContentSize(), Size(200, 200));
    // Pairs of tab index and event type, in the order the listener heard them.
    std::vector<std::pair<int, int>> heard;
    control->setTabChangedEventListener([&](int index, TabControl::EventType type)
                                        { heard.emplace_back(index, static_cast<int>(type)); });

    auto [h0, c0] = tab("one");
    control->insertTab(0, h0, c0);
    // The anchor is the middle of the lower edge, so a header covering x 0..50 and y 180..200 has
    // its position at (25, 180). The container gets the height that is left: 200 - 20 = 180.
    EXPECT_EQ(h0->getPosition(), Vec2(25, 180));
    EXPECT_EQ(h0->getAnchorPoint(), Vec2(0.5f, 0));
    EXPECT_EQ(h0->getContentSize(), Size(50, 20));
    EXPECT_EQ(c0->getPosition(), Vec2(0, 0));
    EXPECT_EQ(c0->getContentSize(), Size(200, 180));
    // The selected header lies in front, at -1 against -2 for an unselected one, and is scaled by
    // 1.1: its 50 units become 55 and overlap the neighbour.
    EXPECT_EQ(h0->getLocalZOrder(), -1);
    EXPECT_FLOAT_EQ(h0->getScaleX(), 1.1f);
    EXPECT_TRUE(h0->isSelected());
    // The first tab inserted is selected without a call to setSelectTab, and the listener is told.
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, 0}}));

    auto [h1, c1] = tab("two");
    // A later insertion leaves the selection where it was, so the new container starts hidden.
    control->insertTab(1, h1, c1);
    EXPECT_EQ(h1->getPosition(), Vec2(75, 180));
    EXPECT_EQ(h1->getLocalZOrder(), -2);
    EXPECT_FLOAT_EQ(h1->getScaleX(), 1.0f);
    EXPECT_FALSE(c1->isVisible());

    vorn::test::LogCapture log;
    auto [h5, c5] = tab("bad");
    // An index equal to the count appends, as the two insertions above did. With two tabs, 5 lies
    // beyond that and is refused, leaving the count alone.
    control->insertTab(5, h5, c5);
    EXPECT_TRUE(log.contains("insert index error\n"));
    EXPECT_EQ(control->getTabCount(), 2);
    control->removeTab(7);
    EXPECT_TRUE(log.contains("no tab or remove index error\n"));
    // Index 2 would be a valid append here, so it is the null header that gets this call refused.
    control->insertTab(2, nullptr, Layout::create());
    EXPECT_TRUE(log.contains("TabControl::insertTab: a tab needs a header and a container"));
    EXPECT_EQ(control->getTabCount(), 2);
    // Lookups outside the range give null, on either side of it.
    EXPECT_EQ(control->getTabHeader(2), nullptr);
    EXPECT_EQ(control->getTabContainer(-1), nullptr);

    heard.clear();
    // An index of -1 clears the selection, and the listener hears of that as well.
    control->setSelectTab(-1);
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{-1, 0}}));
    EXPECT_EQ(control->getSelectedTabIndex(), -1);
    control->setSelectTab(1);
    EXPECT_EQ(control->getSelectedTabIndex(), 1);
    // Emptied again because selecting tab 1 may have been recorded; what follows must come from
    // the removal alone.
    heard.clear();
    control->removeTab(1);
    // Removing the selected tab does not pass the selection on to a neighbour.
    EXPECT_EQ(control->getSelectedTabIndex(), -1);
    EXPECT_TRUE(heard.empty()) << "removing the selected tab tells no one";

    // Clones are plain widgets.
    ax::ui::Widget* copy = control->clone();
    EXPECT_EQ(dynamic_cast<TabControl*>(copy), nullptr);
}

TEST_F(TabControlTest, HeaderTitleFontNamesChooseTheirKind)
{
    struct Case
    {
        std::string name;
        bool isFile;
        ax::LabelType expected;
    };
    // The extension is matched without regard to case and need not end the name: both "Header.FNT"
    // and "header.fnt.txt" count as bitmap fonts. A name without it becomes a system font drawn
    // into a texture.
    const std::vector<Case> cases = {
        {"Header.FNT", true, ax::LabelType::BMFONT},
        {"header.fnt.txt", true, ax::LabelType::BMFONT},
        {"NoSuchFont", false, ax::LabelType::STRING_TEXTURE},
    };
    for (const Case& c : cases)
    {
        TabHeader* header = TabHeader::create();
        // The bitmap cases need a real font on disk, so the name that bitmapFont returns is used;
        // the last case passes its name as it is.
        const std::string name = c.isFile ? bitmapFont(c.name) : c.name;
        header->setTitleText("AB");
        header->setTitleFontName(name);
        EXPECT_EQ(header->getTitleRenderer()->getLabelType(), c.expected) << c.name;
        EXPECT_EQ(header->getTitleFontName(), name) << c.name;
    }
    // A bitmap-font header keeps its stored size and leaves the label alone.
    TabHeader* header = TabHeader::create();
    header->setTitleFontName(bitmapFont("size.fnt"));
    header->setTitleFontSize(30);
    EXPECT_FLOAT_EQ(header->getTitleFontSize(), 30.0f);
    EXPECT_EQ(header->getTitleRenderer()->getLabelType(), ax::LabelType::BMFONT);
}

TEST_F(TabControlTest, HeadersFollowTheirTexturesWhenNotIgnored)
{
    const std::string rose = picture("rose:", "rose.png");
    TabControl* control = TabControl::create();
    scene->addChild(control);
    TabHeader* header = TabHeader::create("t", rose, "");
    control->insertTab(0, header, Layout::create());
    // Insertion has imposed the control's header size on a header that was created with a larger
    // texture.
    EXPECT_EQ(header->getContentSize(), Size(50, 20));
    EXPECT_FALSE(header->isIgnoreContentAdaptWithSize());
    // The flag reaches the headers inverted: when the control stops ignoring texture sizes, each
    // header turns its own content adaptation on and takes the picture's 70 by 46.
    control->ignoreHeadersTextureSize(false);
    EXPECT_TRUE(header->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(header->getContentSize(), Size(70, 46)) << "the texture decides";
    control->ignoreHeadersTextureSize(true);
    EXPECT_EQ(header->getContentSize(), Size(50, 20));
}

TEST_F(TabControlTest, DocksAndHeaderSizes)
{
    TabControl* control = TabControl::create();
    scene->addChild(control);
    for (int i = 0; i < 3; ++i)
    {
        auto [h, c] = tab("t");
        control->insertTab(i, h, c);
    }
    control->setHeaderDockPlace(TabControl::Dock::LEFT);
    for (int i = 0; i < 3; ++i)
    {
        // The left dock stacks headers downwards from the top, anchored at the middle of their
        // right edge: 200 - 10 = 190 for the first, then 170 and 150. The containers start at the
        // header width of 50 and keep 200 - 50 = 150 of the width.
        EXPECT_EQ(control->getTabHeader(i)->getPosition(), Vec2(50, 190 - 20 * i)) << i;
        EXPECT_EQ(control->getTabHeader(i)->getAnchorPoint(), Vec2(1, 0.5f));
        EXPECT_EQ(control->getTabContainer(i)->getPosition(), Vec2(50, 0));
        EXPECT_EQ(control->getTabContainer(i)->getContentSize(), Size(150, 200));
    }
    control->setHeaderDockPlace(TabControl::Dock::TOP);
    // The fraction is cut off, not rounded: 30.9 becomes 30.
    control->setHeaderHeight(30.9f);
    EXPECT_EQ(control->getHeaderHeight(), 30);
    EXPECT_EQ(control->getTabHeader(1)->getPosition(), Vec2(75, 180))
        << "top dock: headers stay until re-placed";
    // Unlike the header positions, the container size follows the new height at once: 200 - 30 =
    // 170.
    EXPECT_EQ(control->getTabContainer(0)->getContentSize(), Size(200, 170));
}

TEST_F(TabControlTest, HeaderSizesTheIntCannotHoldAreRefusedWithALogLine)
{
    TabControl* control = TabControl::create();
    scene->addChild(control);
    for (int i = 0; i < 2; ++i)
    {
        auto [h, c] = tab("t");
        control->insertTab(i, h, c);
    }
    struct Case
    {
        const char* operation;
        // A member pointer lets one loop drive both setters.
        void (TabControl::*set)(float);
        float size;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // 2147483648 is 2^31, one more than the largest 32-bit int, and -3e9 lies below the smallest.
    // NaN compares false with every number, so a range check has to be written so that a false
    // comparison means refusal.
    const std::vector<Case> cases = {
        {"setHeaderWidth", &TabControl::setHeaderWidth, inf},
        {"setHeaderWidth", &TabControl::setHeaderWidth, -inf},
        {"setHeaderWidth", &TabControl::setHeaderWidth, std::nanf("")},
        {"setHeaderWidth", &TabControl::setHeaderWidth, 2147483648.0f},
        {"setHeaderHeight", &TabControl::setHeaderHeight, std::nanf("")},
        {"setHeaderHeight", &TabControl::setHeaderHeight, -3e9f},
        {"setHeaderHeight", &TabControl::setHeaderHeight, 1e30f},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case makes a count of 1 mean that this very call logged one
        // line.
        vorn::test::LogCapture log;
        (control->*c.set)(c.size);
        EXPECT_EQ(log.count(std::string("TabControl::") + c.operation + ": refused size "), 1u)
            << c.operation << " " << c.size;
        // Both sizes and the layout are checked whichever setter ran, so a refused value can
        // neither be stored nor move anything.
        EXPECT_EQ(control->getHeaderWidth(), 50) << c.operation << " " << c.size;
        EXPECT_EQ(control->getHeaderHeight(), 20) << c.operation << " " << c.size;
        EXPECT_EQ(control->getTabHeader(1)->getPosition(), Vec2(75, 180)) << c.operation << " " << c.size;
        EXPECT_EQ(control->getTabContainer(0)->getContentSize(), Size(200, 180))
            << c.operation << " " << c.size;
    }

    // The largest float below 2^31 still fits.
    vorn::test::LogCapture log;
    // Just below 2^31, floats are 128 apart: 2147483648 - 128 = 2147483520. It is a whole number,
    // so the conversion to int is exact.
    control->setHeaderWidth(2147483520.0f);
    EXPECT_EQ(control->getHeaderWidth(), 2147483520);
    // The refusal concerns the int range and not the sign, so this negative height is stored.
    control->setHeaderHeight(-2147483520.0f);
    EXPECT_EQ(control->getHeaderHeight(), -2147483520);
    EXPECT_FALSE(log.contains("refused size"));
}

TEST_F(TabControlTest, TappedHeaderSelectsItsTabAndOutlivesItsControl)
{
    TabControl* control = TabControl::create();
    // With the anchor and the position at the origin, control coordinates equal scene coordinates.
    // The tap at (75, 190) then hits the middle of the second header, which covers x 50..100 and y
    // 180..200.
    control->setAnchorPoint(Vec2(0, 0));
    control->setPosition(Vec2(0, 0));
    scene->addChild(control);
    auto [h0, c0] = tab("a");
    auto [h1, c1] = tab("b");
    control->insertTab(0, h0, c0);
    control->insertTab(1, h1, c1);
    frame();
    tap(75, 190);
    EXPECT_EQ(control->getSelectedTabIndex(), 1);
    EXPECT_EQ(h1->getIndexInTabControl(), 1);

    // A header held elsewhere after the control is gone reports to no one.
    h1->retain();
    scene->removeChild(control);
    // The scene has dropped its reference, and clearing the pool drops the one left from create,
    // which destroys the control. The retain above is what keeps the header alive through this.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(h1->getOwner(), nullptr);
    EXPECT_EQ(h1->getIndexInTabControl(), -1);
    // The earlier tap left the header selected, so it is deselected first; otherwise the last
    // check would pass without the second tap doing anything.
    h1->setSelected(false);
    scene->addChild(h1);
    h1->setPosition(Vec2(100, 100));
    // The header now covers x 75..125 and y 100..120, so this point lies inside it.
    tap(100, 105);
    EXPECT_TRUE(h1->isSelected());
    // Balances the retain; the scene holds the header from here on.
    h1->release();
}

} // namespace
