/*
 * Checks how a layout component places and sizes its owner inside a parent, and how the UI helper
 * finds widgets, cuts UTF-8 text and converts rectangles. The component tests build a parent and
 * an owner with pin, set edges, margins or percents, and then read the result from the owner's
 * position and size. Their nodes need no window; only the bounding box test attaches a headless
 * view to the Director. Tables of cases carry the expected numbers, with a setup function for each
 * layout case.
 */
#include "engine/ui/LayoutComponent.h"
#include "engine/base/Director.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Widget.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using ax::Size;
using ax::Vec2;
using ax::ui::Helper;
using ax::ui::LayoutComponent;
using HEdge = ax::ui::LayoutComponent::HorizontalEdge;

namespace
{

// Plain pointers that own nothing: the nodes come from create and stay alive through the
// autorelease pool, which these tests never clear.
struct Pinned
{
    ax::Node* parent;
    ax::Node* owner;
    LayoutComponent* component;
};

Pinned pin(float parentWidth, float ownerWidth, Vec2 anchor)
{
    ax::Node* parent = ax::Node::create();
    parent->setContentSize(Size(parentWidth, 100));
    ax::Node* owner = ax::Node::create();
    owner->setContentSize(Size(ownerWidth, 10));
    owner->setAnchorPoint(anchor);
    // The owner gets its parent before the component is bound, as margins and percents are
    // measured against the parent's size.
    parent->addChild(owner);
    return {parent, owner, LayoutComponent::bindLayoutComponent(owner)};
}

TEST(LayoutComponent, EdgesMarginsAndStretchPlaceTheOwner)
{
    struct Case
    {
        const char* what;
        float parentWidth;
        float ownerWidth;
        Vec2 anchor;
        // Applied to a new component before the refresh, so a case depends on no other case.
        void (*configure)(LayoutComponent*);
        // The position is that of the anchor point, not of the left side, so with anchor 0.5 it
        // includes half the width.
        float x;
        float width;
    };
    const Case cases[] = {
        {"left edge", 200, 40, Vec2(0.5f, 0.5f),
         [](LayoutComponent* c)
         {
             // Margin 10 plus half of the width 40 gives 30.
             c->setHorizontalEdge(HEdge::Left);
             c->setLeftMargin(10);
         },
         30, 40},
        {"right edge", 200, 40, Vec2(0.5f, 0.5f),
         [](LayoutComponent* c)
         {
             // Parent width 200 less margin 10 less half of the width 40 gives 170.
             c->setHorizontalEdge(HEdge::Right);
             c->setRightMargin(10);
         },
         170, 40},
        {"centre stretch", 100, 40, Vec2(0, 0),
         [](LayoutComponent* c)
         {
             // The stretched width is what the margins leave, 100 - 20 - 30 = 50, and the owner
             // begins at the left margin.
             c->setHorizontalEdge(HEdge::Center);
             c->setStretchWidthEnabled(true);
             c->setLeftMargin(20);
             c->setRightMargin(30);
         },
         20, 50},
        {"margins beyond the parent", 100, 40, Vec2(0, 0),
         [](LayoutComponent* c)
         {
             // The margins leave 100 - 70 - 60 = -30; the width stops at zero and the left margin
             // still sets the position.
             c->setHorizontalEdge(HEdge::Center);
             c->setStretchWidthEnabled(true);
             c->setLeftMargin(70);
             c->setRightMargin(60);
         },
         70, 0},
        {"percent only keeps the left edge from acting", 200, 40, Vec2(0, 0),
         [](LayoutComponent* c)
         {
             // The edge and its margin would give 10; the owner must stay at the 5 it had before.
             c->setHorizontalEdge(HEdge::Left);
             c->setLeftMargin(10);
             c->setPercentOnlyEnabled(true);
         },
         5, 40},
        {"percent only still applies the none edge's percents", 200, 40, Vec2(0, 0),
         [](LayoutComponent* c)
         {
             // With no edge chosen the percents do act: 0.25 * 200 = 50 for the position and 0.5 *
             // 200 = 100 for the width.
             c->setPercentOnlyEnabled(true);
             c->setPositionPercentXEnabled(true);
             c->setPositionPercentX(0.25f);
             c->setPercentWidthEnabled(true);
             c->setPercentWidth(0.5f);
         },
         50, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Pinned p = pin(c.parentWidth, c.ownerWidth, c.anchor);
        // A start that matches none of the other expected positions shows whether the refresh
        // moved the owner.
        p.owner->setPosition(5, 0);
        c.configure(p.component);
        p.component->refreshLayout();
        EXPECT_FLOAT_EQ(p.owner->getPositionX(), c.x);
        EXPECT_FLOAT_EQ(p.owner->getContentSize().width, c.width);
    }
}

TEST(LayoutComponent, VerticalEdgesMirrorTheHorizontalOnes)
{
    using VEdge = LayoutComponent::VerticalEdge;
    struct Case
    {
        const char* what;
        void (*configure)(LayoutComponent*);
        // Again the anchor point. For the first two cases, with half the height being 5, the
        // bottom edge gives 10 + 5 = 15 and the top edge 100 - 10 - 5 = 85.
        float y;
        float height;
    };
    // Owner 10 high, anchor (0.5, 0.5), in a parent 100 high.
    const Case cases[] = {
        {"bottom edge", [](LayoutComponent* c) { c->setVerticalEdge(VEdge::Bottom), c->setBottomMargin(10); },
         15, 10},
        {"top edge", [](LayoutComponent* c) { c->setVerticalEdge(VEdge::Top), c->setTopMargin(10); }, 85, 10},
        {"centre stretch",
         [](LayoutComponent* c)
         {
             // The height is 100 - 20 - 30 = 50, and the middle lies at 20 + 25 = 45.
             c->setVerticalEdge(VEdge::Center);
             c->setStretchHeightEnabled(true);
             c->setBottomMargin(20);
             c->setTopMargin(30);
         },
         45, 50},
        {"percent position and height",
         [](LayoutComponent* c)
         {
             // Of the parent's height 100, a quarter gives y 25 and half gives the height 50.
             c->setPositionPercentYEnabled(true);
             c->setPositionPercentY(0.25f);
             c->setPercentHeightEnabled(true);
             c->setPercentHeight(0.5f);
         },
         25, 50},
        {"percent height on the top edge",
         [](LayoutComponent* c)
         {
             c->setVerticalEdge(VEdge::Top);
             c->setPercentHeightEnabled(true);
             // The percent setter refreshes the margins: the top margin is set after it.
             c->setPercentHeight(0.2f);
             // The height is 0.2 * 100 = 20, so the anchor point lies at 100 - 10 - 10 = 80.
             c->setTopMargin(10);
         },
         80, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Pinned p = pin(200, 40, Vec2(0.5f, 0.5f));
        c.configure(p.component);
        p.component->refreshLayout();
        EXPECT_FLOAT_EQ(p.owner->getPositionY(), c.y);
        EXPECT_FLOAT_EQ(p.owner->getContentSize().height, c.height);
        // The horizontal placement is left alone.
        EXPECT_FLOAT_EQ(p.owner->getContentSize().width, 40.0f);
    }
}

TEST(LayoutComponent, SettersSwitchEachOtherOff)
{
    Pinned p = pin(200, 40, Vec2(0, 0));
    LayoutComponent* c = p.component;
    // An edge and a percent position both decide x, so they exclude each other and the later call
    // wins. Percent width and stretch width do the same for the width.
    c->setPositionPercentXEnabled(true);
    c->setHorizontalEdge(HEdge::Left);
    EXPECT_FALSE(c->isPositionPercentXEnabled());
    c->setPositionPercentXEnabled(true);
    EXPECT_EQ(c->getHorizontalEdge(), HEdge::None);
    c->setPercentWidthEnabled(true);
    c->setStretchWidthEnabled(true);
    EXPECT_FALSE(c->isPercentWidthEnabled());
    c->setPercentWidthEnabled(true);
    EXPECT_FALSE(c->isStretchWidthEnabled());
    // Percent width is still on here, yet the combined flag reads false: one axis is not enough.
    c->setPercentHeightEnabled(false);
    EXPECT_FALSE(c->getUsingPercentContentSize());
    c->setUsingPercentContentSize(true);
    EXPECT_TRUE(c->getUsingPercentContentSize());
    // Binding an owner a second time returns its existing component and adds no other.
    EXPECT_EQ(LayoutComponent::bindLayoutComponent(p.owner), c);
}

TEST(LayoutComponent, ZeroWidthParentGivesZeroPercentAndPosition)
{
    Pinned p = pin(0, 40, Vec2(0, 0));
    p.component->setPositionPercentXEnabled(true);
    // Dividing 50 by a parent width of 0 must not happen: the percent becomes 0 and so does x. The
    // vertical percent is worked out as usual, 20 / 100 = 0.2.
    p.component->setPosition(Vec2(50, 20));
    EXPECT_FLOAT_EQ(p.component->getPositionPercentX(), 0.0f);
    EXPECT_FLOAT_EQ(p.owner->getPositionX(), 0.0f);
    EXPECT_FLOAT_EQ(p.component->getPositionPercentY(), 0.2f);

    p.component->setPercentWidthEnabled(true);
    // The size follows the same rule: the width 30 collapses to 0, while the height gives 50 / 100
    // = 0.5.
    p.component->setSize(Size(30, 50));
    EXPECT_FLOAT_EQ(p.component->getPercentWidth(), 0.0f);
    EXPECT_FLOAT_EQ(p.owner->getContentSize().width, 0.0f);
    EXPECT_FLOAT_EQ(p.component->getPercentHeight(), 0.5f);
}

TEST(LayoutComponent, MarginsFollowPositionAndAnchorChanges)
{
    Pinned p = pin(200, 40, Vec2(0, 0));
    // The far margins are what remains beyond the 40 x 10 owner: 200 - 30 - 40 = 130 to the right
    // and 100 - 20 - 10 = 70 above.
    p.component->setPosition(Vec2(30, 20));
    EXPECT_FLOAT_EQ(p.component->getLeftMargin(), 30);
    EXPECT_FLOAT_EQ(p.component->getRightMargin(), 130);
    EXPECT_FLOAT_EQ(p.component->getBottomMargin(), 20);
    EXPECT_FLOAT_EQ(p.component->getTopMargin(), 70);
    // The box stays where it was when the anchor moves.
    p.component->setAnchorPosition(Vec2(0.5f, 0.5f));
    // Half the size is added to the old position, 30 + 20 and 20 + 5, so the left side stays at
    // 30.
    EXPECT_EQ(p.owner->getPosition(), Vec2(50, 25));
    EXPECT_FLOAT_EQ(p.component->getLeftMargin(), 30);
}

TEST(LayoutComponent, RefreshDescendsTheSubtreeUnlessTheSystemIsOff)
{
    Pinned p = pin(200, 40, Vec2(0, 0));
    p.owner->setContentSize(Size(100, 100));
    ax::Node* grandchild = ax::Node::create();
    grandchild->setContentSize(Size(10, 10));
    p.owner->addChild(grandchild);
    LayoutComponent* inner = LayoutComponent::bindLayoutComponent(grandchild);
    inner->setHorizontalEdge(HEdge::Right);
    inner->setRightMargin(0);
    p.component->setHorizontalEdge(HEdge::Left);
    p.component->setPercentWidthEnabled(true);
    p.component->setPercentWidth(0.5f);

    // The switch belongs to Helper and not to a component, so it affects the tests that follow too
    // and has to be turned on again.
    Helper::changeLayoutSystemActiveState(false);
    p.component->refreshLayout();
    EXPECT_FLOAT_EQ(grandchild->getPositionX(), 0.0f);
    Helper::changeLayoutSystemActiveState(true);
    p.component->refreshLayout();
    EXPECT_FLOAT_EQ(p.owner->getContentSize().width, 100.0f);
    // The owner is half of 200 wide; a grandchild of width 10 with no right margin therefore
    // begins at 90.
    EXPECT_FLOAT_EQ(grandchild->getPositionX(), 90.0f);

    // An inactive component leaves its owner alone, so x stays 3 although the left edge is still
    // set.
    p.component->setActiveEnabled(false);
    p.owner->setPositionX(3);
    p.component->refreshLayout();
    EXPECT_FLOAT_EQ(p.owner->getPositionX(), 3.0f);
}

TEST(UIHelper, SeeksWidgetsDepthFirstThroughWidgetsOnly)
{
    auto* root = ax::ui::Widget::create();
    root->setTag(1);
    auto* a = ax::ui::Widget::create();
    a->setName("a");
    a->setTag(2);
    auto* b = ax::ui::Widget::create();
    b->setName("b");
    b->setActionTag(5);
    auto* hidden = ax::ui::Widget::create();
    hidden->setName("hidden");
    ax::Node* plain = ax::Node::create();
    // A plain node stands between the root and this widget, and the search does not look below it.
    plain->addChild(hidden);
    a->addChild(b);
    root->addChild(a);
    root->addChild(plain);
    auto* later = ax::ui::Widget::create();
    // Shares its name with the deeper widget. The search goes down through the first child before
    // it tries the next one, so the deeper widget is found.
    later->setName("b");
    root->addChild(later);

    // The root itself is a candidate, not only its descendants.
    EXPECT_EQ(Helper::seekWidgetByTag(root, 1), root);
    EXPECT_EQ(Helper::seekWidgetByTag(root, 2), a);
    EXPECT_EQ(Helper::seekWidgetByName(root, "b"), b);
    EXPECT_EQ(Helper::seekWidgetByName(root, "hidden"), nullptr);
    // Names are compared with regard to case.
    EXPECT_EQ(Helper::seekWidgetByName(root, "B"), nullptr);
    EXPECT_EQ(Helper::seekActionWidgetByActionTag(root, 5), b);
    EXPECT_EQ(Helper::seekWidgetByTag(nullptr, 1), nullptr);
}

TEST(UIHelper, Utf8SubstringsCountCharactersAndLogBadInput)
{
    struct Case
    {
        const char* what;
        std::string text;
        // Start and length count characters, not bytes: from the second character of the first
        // text, two characters take three bytes.
        size_t start;
        size_t length;
        std::string expected;
        // The message expected in the log; an empty one means that nothing may be logged. A start
        // equal to the length is still in range and quiet, one beyond it is logged.
        std::string logged;
    };
    const Case cases[] = {
        {"middle", "h\xC3\xA9llo", 1, 2, "\xC3\xA9l", ""},
        {"length past the end", "abc", 1, 10, "bc", ""},
        {"start at the end", "\xE4\xB8\xAD\xE6\x96\x87!", 3, 1, "", ""},
        {"start beyond the end", "abc", 4, 1, "", "'start' is out of range: 4, abc\n"},
        {"invalid UTF-8", "ab\xFF", 0, 1, "", "Can't convert string to UTF-32: ab\xFF\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new capture for each case keeps the messages of earlier cases out of the count.
        vorn::test::LogCapture log;
        EXPECT_EQ(Helper::getSubStringOfUTF8String(c.text, c.start, c.length), c.expected);
        if (c.logged.empty())
        {
            EXPECT_TRUE(log.lines().empty()) << log.text();
        }
        else
        {
            EXPECT_TRUE(log.contains(c.logged, 4)) << log.text();
            EXPECT_EQ(log.lines().size(), 1u);
        }
    }
}

TEST(UIHelper, BoundingBoxesGoToWindowPixelsFromTheTopLeft)
{
    ax::Director* director = ax::Director::getInstance();
    vorn::test::HeadlessGLView::attachTo(director, 480, 320);
    ax::Node* node = ax::Node::create();
    node->setPosition(10, 20);
    node->setContentSize(Size(30, 40));
    // The top of the box is at 20 + 40 = 60 from the bottom, which in a window 320 high is 260
    // from the top.
    EXPECT_EQ(Helper::convertBoundingBoxToScreen(node), ax::Rect(10, 260, 30, 40));
    EXPECT_EQ(Helper::convertBoundingBoxToScreen(nullptr), ax::Rect());
    // Drops the Director with its headless view, so later tests do not inherit them.
    ax::Director::destroyInstance();
}

TEST(UIHelper, CapInsetsAreRestrictedToTheTexture)
{
    // Each axis is judged alone. A width of 100 exceeds the texture's 64, so the inset shrinks to
    // 1 at the middle, 32, while y and height stay.
    EXPECT_EQ(Helper::restrictCapInsetRect(ax::Rect(10, 5, 100, 20), Size(64, 64)), ax::Rect(32, 5, 1, 20));
    EXPECT_EQ(Helper::restrictCapInsetRect(ax::Rect(10, 5, 20, 100), Size(64, 64)), ax::Rect(10, 32, 20, 1));
    // With an empty texture the middle is 0 and the inset is 0 wide, not 1.
    EXPECT_EQ(Helper::restrictCapInsetRect(ax::Rect(10, 5, 20, 20), Size(0, 0)), ax::Rect(0, 0, 0, 0));
    EXPECT_EQ(Helper::restrictCapInsetRect(ax::Rect(10, 5, 20, 20), Size(64, 64)), ax::Rect(10, 5, 20, 20));
}

} // namespace
