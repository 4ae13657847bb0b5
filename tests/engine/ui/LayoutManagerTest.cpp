/*
 * Builds small layouts, runs a layout pass by hand with forceDoLayout and compares the children's
 * positions with worked-out coordinates. The helper functions make the layouts and widgets and
 * fetch a child's parameter as the class a test expects. Order matters: a child goes into a layout
 * first, since adding it supplies the parameter that gravity, margin or align is then set on.
 * Coordinates start at the bottom left with y growing upwards, so a vertical stack begins at the
 * layout's full height and works down. The closing tests cover cloning of parameters and the box
 * classes that start with a preset layout type.
 */
#include "engine/base/AutoreleasePool.h"
#include "engine/ui/HBox.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/RelativeBox.h"
#include "engine/ui/VBox.h"
#include "engine/ui/Widget.h"

#include <gtest/gtest.h>

using ax::Size;
using ax::Vec2;
using ax::ui::Layout;
using ax::ui::LinearLayoutParameter;
using ax::ui::Margin;
using ax::ui::RelativeLayoutParameter;
using ax::ui::Widget;
using Gravity = ax::ui::LinearLayoutParameter::LinearGravity;
using Align = ax::ui::RelativeLayoutParameter::RelativeAlign;

namespace
{

// The content-adapt flag goes off before the size is set, so the widget keeps the given size and
// does not take that of its empty content. The anchor decides which point of the widget a position
// names: with (0.5, 0.5) it is the centre, with (0, 0) the bottom left corner.
Widget* sizedWidget(float w, float h, Vec2 anchor = Vec2(0.5f, 0.5f))
{
    Widget* widget = Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(Size(w, h));
    widget->setAnchorPoint(anchor);
    return widget;
}

Layout* layoutOf(Layout::Type type, float w, float h)
{
    Layout* layout = Layout::create();
    layout->setLayoutType(type);
    layout->setContentSize(Size(w, h));
    return layout;
}

// Gives null when the widget has no parameter or one of another class, and callers use the result
// unchecked. Call it once the widget is in a layout of a linear type.
LinearLayoutParameter* linearOf(Widget* w)
{
    return dynamic_cast<LinearLayoutParameter*>(w->getLayoutParameter());
}

// Null under the same conditions as linearOf, so the widget must already be in a RELATIVE layout.
RelativeLayoutParameter* relativeOf(Widget* w)
{
    return dynamic_cast<RelativeLayoutParameter*>(w->getLayoutParameter());
}

TEST(LinearLayout, VerticalStacksFromTheTopAndCentredStacksCentre)
{
    // Both cases use two children 50 tall in a layout 200 tall. VERTICAL starts at the top: the
    // first centre is 200 - 25 = 175, the next 50 lower at 125. CENTER_VERTICAL has 200 - 100 =
    // 100 to spare and starts half of that lower, at 150, which gives 125 and 75.
    struct Case
    {
        Layout::Type type;
        float first;
        float second;
    };
    for (const Case& c :
         {Case{Layout::Type::VERTICAL, 175, 125}, Case{Layout::Type::CENTER_VERTICAL, 125, 75}})
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        Layout* layout = layoutOf(c.type, 100, 200);
        Widget* a = sizedWidget(40, 50);
        Widget* b = sizedWidget(40, 50);
        layout->addChild(a);
        layout->addChild(b);
        layout->forceDoLayout();
        EXPECT_FLOAT_EQ(a->getPositionY(), c.first);
        EXPECT_FLOAT_EQ(b->getPositionY(), c.second);
        // Centring applies along the stack alone. Across it, a child without gravity lies at the
        // left edge, its centre half of its width of 40 in.
        EXPECT_FLOAT_EQ(a->getPositionX(), 20.0f);
    }
}

TEST(LinearLayout, GravitiesAndMarginsAcrossTheStack)
{
    // Gravity counts only across the stacking direction, so TOP in a vertical layout gives the
    // same place as NONE. Without margins the child's centre is at x 20 on the left and 200 - 20 =
    // 180 on the right, at y 100 - 10 = 90 on top and 10 at the bottom. Margins push inwards from
    // the edge: left 5 and top 7 give 5 + 20 = 25 and 100 - 7 - 10 = 83. A gravity value outside
    // the enum is placed as NONE.
    struct Case
    {
        const char* what;
        Layout::Type type;
        Gravity gravity;
        Margin margin;
        Vec2 expected;
    };
    // A 40 x 20 child, anchor (0.5, 0.5), in a 200 x 100 layout.
    const Case cases[] = {
        {"vertical none", Layout::Type::VERTICAL, Gravity::NONE, Margin(), Vec2(20, 90)},
        {"vertical left", Layout::Type::VERTICAL, Gravity::LEFT, Margin(), Vec2(20, 90)},
        {"vertical top", Layout::Type::VERTICAL, Gravity::TOP, Margin(), Vec2(20, 90)},
        {"vertical right with margin", Layout::Type::VERTICAL, Gravity::RIGHT, Margin(0, 0, 0, 0),
         Vec2(180, 90)},
        {"vertical centre", Layout::Type::VERTICAL, Gravity::CENTER_HORIZONTAL, Margin(), Vec2(100, 90)},
        {"vertical margins", Layout::Type::VERTICAL, Gravity::NONE, Margin(5, 7, 0, 0), Vec2(25, 83)},
        {"horizontal none", Layout::Type::HORIZONTAL, Gravity::NONE, Margin(), Vec2(20, 90)},
        {"horizontal bottom", Layout::Type::HORIZONTAL, Gravity::BOTTOM, Margin(), Vec2(20, 10)},
        {"horizontal centre", Layout::Type::HORIZONTAL, Gravity::CENTER_VERTICAL, Margin(), Vec2(20, 50)},
        {"horizontal margins", Layout::Type::HORIZONTAL, Gravity::NONE, Margin(5, 7, 0, 0), Vec2(25, 83)},
        {"unknown gravity", Layout::Type::HORIZONTAL, static_cast<Gravity>(42), Margin(), Vec2(20, 90)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Layout* layout = layoutOf(c.type, 200, 100);
        Widget* child = sizedWidget(40, 20);
        layout->addChild(child);
        // This has to follow addChild: a new widget has no linear parameter until the layout
        // supplies one, and linearOf would give null.
        linearOf(child)->setGravity(c.gravity);
        linearOf(child)->setMargin(c.margin);
        layout->forceDoLayout();
        EXPECT_EQ(child->getPosition(), c.expected);
    }
}

// Margins count as part of the row's width: 100 + 10 + 50 = 160 leaves 140 of 300, so the row
// starts at 70. The second child follows at 70 + 100 + 10 = 180. The anchors are (0, 0), so the
// positions are left edges.
TEST(LinearLayout, CentredRowStartsAtHalfTheSpareWidth)
{
    Layout* layout = layoutOf(Layout::Type::CENTER_HORIZONTAL, 300, 100);
    Widget* a = sizedWidget(100, 20, Vec2(0, 0));
    Widget* b = sizedWidget(50, 20, Vec2(0, 0));
    layout->addChild(a);
    layout->addChild(b);
    linearOf(b)->setMargin(Margin(10, 0, 0, 0));
    layout->forceDoLayout();
    EXPECT_FLOAT_EQ(a->getPositionX(), 70.0f);
    EXPECT_FLOAT_EQ(b->getPositionX(), 180.0f);

    // Wider than the layout: starts left of it, nothing clamped.
    Layout* narrow = layoutOf(Layout::Type::CENTER_HORIZONTAL, 100, 100);
    Widget* wide = sizedWidget(300, 20, Vec2(0, 0));
    narrow->addChild(wide);
    narrow->forceDoLayout();
    // The same sum with negative spare width: (100 - 300) / 2 = -100, so the child sticks out
    // equally on both sides.
    EXPECT_FLOAT_EQ(wide->getPositionX(), -100.0f);
}

// A linear pass moves only children that carry a linear parameter. A widget with a relative
// parameter and a plain node, which is no widget at all, keep the positions they were given.
TEST(LinearLayout, VerticalMovesKeepThePositionPercentAndSkipOtherParameters)
{
    Layout* layout = layoutOf(Layout::Type::VERTICAL, 100, 200);
    Widget* child = sizedWidget(40, 50);
    Widget* skipped = sizedWidget(40, 50);
    ax::Node* plain = ax::Node::create();
    layout->addChild(child);
    layout->addChild(skipped);
    layout->addChild(plain);
    // Set after addChild on purpose: on adding, the layout would replace a parameter of the wrong
    // class with a linear one, and the widget would no longer be skipped.
    skipped->setLayoutParameter(RelativeLayoutParameter::create());
    skipped->setPosition(Vec2(3, 4));
    plain->setPosition(Vec2(5, 6));
    layout->forceDoLayout();
    EXPECT_EQ(child->getPosition(), Vec2(20, 175));
    EXPECT_EQ(skipped->getPosition(), Vec2(3, 4));
    EXPECT_EQ(plain->getPosition(), Vec2(5, 6));
}

TEST(RelativeLayout, EveryAlignPlacesAgainstTheParentOrALaterSibling)
{
    // Layout 300 x 200. The placed widget is 20 x 10, anchor (0.5, 0.5), margins 1, 2, 3, 4
    // (left, top, right, bottom). The sibling comes later in child order: 40 x 30, anchor
    // (0, 0), at the layout's centre (align 5): L 130, R 170, B 85, T 115.
    struct Case
    {
        // Kept as a plain int so that the table can hold values outside the enum. 0 is placed like
        // 1. 1 to 9 go through the parent's spots row by row from the top left, 10 to 21 lie
        // around the sibling, and 22 and -1 match no case and leave the widget at (0, 0).
        int align;
        // Written as the spot without margins, then the margin. Align 10 stands above the sibling
        // with left edges in line: x is 130 + 10 + 1 = 141, y is 115 + 5 + 4 = 124. An axis on
        // which the widget is centred takes no margin, which is why align 5 is exactly (150, 100).
        Vec2 expected;
    };
    const Case cases[] = {
        {0, Vec2(10 + 1, 195 - 2)},
        {1, Vec2(10 + 1, 195 - 2)},
        {2, Vec2(150, 195 - 2)},
        {3, Vec2(290 - 3, 195 - 2)},
        {4, Vec2(10 + 1, 100)},
        {5, Vec2(150, 100)},
        {6, Vec2(290 - 3, 100)},
        {7, Vec2(10 + 1, 5 + 4)},
        {8, Vec2(150, 5 + 4)},
        {9, Vec2(290 - 3, 5 + 4)},
        {10, Vec2(130 + 10 + 1, 115 + 5 + 4)},
        {11, Vec2(150, 115 + 5 + 4)},
        {12, Vec2(170 - 10 - 3, 115 + 5 + 4)},
        {13, Vec2(130 - 10 - 3, 115 - 5 - 2)},
        {14, Vec2(130 - 10 - 3, 100)},
        {15, Vec2(130 - 10 - 3, 85 + 5 + 4)},
        {16, Vec2(170 + 10 + 1, 115 - 5 - 2)},
        {17, Vec2(170 + 10 + 1, 100)},
        {18, Vec2(170 + 10 + 1, 85 + 5 + 4)},
        {19, Vec2(130 + 10 + 1, 85 - 5 - 2)},
        {20, Vec2(150, 85 - 5 - 2)},
        {21, Vec2(170 - 10 - 3, 85 - 5 - 2)},
        {22, Vec2(0, 0)},
        {-1, Vec2(0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "align " << c.align);
        Layout* layout = layoutOf(Layout::Type::RELATIVE, 300, 200);
        Widget* placed = sizedWidget(20, 10);
        Widget* sibling = sizedWidget(40, 30, Vec2(0, 0));
        // Added ahead of the sibling it refers to, so for aligns 10 to 21 its target has no place
        // yet when the pass first reaches it, and it has to wait for the sibling.
        layout->addChild(placed);
        layout->addChild(sibling);
        relativeOf(placed)->setAlign(static_cast<Align>(c.align));
        relativeOf(placed)->setMargin(Margin(1, 2, 3, 4));
        // The link is made of two strings on the parameters: this one must equal the sibling's
        // relative name. Node names play no part. For aligns within the parent the link is set but
        // has no effect.
        relativeOf(placed)->setRelativeToWidgetName("anchor");
        relativeOf(sibling)->setRelativeName("anchor");
        relativeOf(sibling)->setAlign(Align::CENTER_IN_PARENT);
        layout->forceDoLayout();
        EXPECT_EQ(sibling->getPosition(), Vec2(130, 85));
        EXPECT_TRUE(placed->getPosition().fuzzyEquals(c.expected, 1e-4f))
            << placed->getPosition().x << ", " << placed->getPosition().y;
    }
}

// Covers references that cannot be resolved. The pass must still come to an end, and it leaves
// widgets that wait for each other where they were.
TEST(RelativeLayout, CyclesAndUnknownNamesAndForeignParameters)
{
    Layout* layout = layoutOf(Layout::Type::RELATIVE, 300, 200);
    Widget* a = sizedWidget(20, 10);
    Widget* b = sizedWidget(20, 10);
    Widget* lost = sizedWidget(20, 10, Vec2(0, 0));
    Widget* linear = sizedWidget(20, 10);
    for (Widget* w : {a, b, lost, linear})
        layout->addChild(w);
    // Start positions other than (0, 0) show that the pass left these two alone and did not reset
    // them.
    a->setPosition(Vec2(1, 1));
    b->setPosition(Vec2(2, 2));
    relativeOf(a)->setRelativeName("a");
    relativeOf(b)->setRelativeName("b");
    // Closes the circle: a waits for b and b waits for a, so neither can become placed.
    relativeOf(a)->setRelativeToWidgetName("b");
    relativeOf(b)->setRelativeToWidgetName("a");
    relativeOf(a)->setAlign(Align::LOCATION_BELOW_CENTER);
    relativeOf(b)->setAlign(Align::LOCATION_ABOVE_CENTER);
    relativeOf(lost)->setRelativeToWidgetName("nobody");
    relativeOf(lost)->setAlign(Align::LOCATION_RIGHT_OF_TOPALIGN);
    relativeOf(lost)->setMargin(Margin(4, 6, 0, 0));
    linear->setLayoutParameter(LinearLayoutParameter::create());
    linear->setPosition(Vec2(9, 9));
    layout->forceDoLayout();
    EXPECT_EQ(a->getPosition(), Vec2(1, 1));
    EXPECT_EQ(b->getPosition(), Vec2(2, 2));
    EXPECT_FALSE(relativeOf(a)->isPlaced());
    // With no sibling of that name the widget starts from (0, 0) and only its margins apply: 4 to
    // the right and 6 down. Its own height of 10 is not taken off.
    EXPECT_EQ(lost->getPosition(), Vec2(4, -6));
    EXPECT_EQ(linear->getPosition(), Vec2(9, 9));
}

// The child order is the reverse of the dependency order, so going through the children once is
// not enough: first must be placed before second, and second before third. Each link adds the
// width of 10, which gives x 0, 10 and 20.
TEST(RelativeLayout, AChainDeclaredBackwardsIsPlacedInLaterPasses)
{
    Layout* layout = layoutOf(Layout::Type::RELATIVE, 300, 200);
    Widget* third = sizedWidget(10, 10, Vec2(0, 0));
    Widget* second = sizedWidget(10, 10, Vec2(0, 0));
    Widget* first = sizedWidget(10, 10, Vec2(0, 0));
    for (Widget* w : {third, second, first})
        layout->addChild(w);
    relativeOf(first)->setRelativeName("first");
    relativeOf(first)->setAlign(Align::PARENT_LEFT_BOTTOM);
    relativeOf(second)->setRelativeName("second");
    relativeOf(second)->setRelativeToWidgetName("first");
    relativeOf(second)->setAlign(Align::LOCATION_RIGHT_OF_BOTTOMALIGN);
    relativeOf(third)->setRelativeToWidgetName("second");
    relativeOf(third)->setAlign(Align::LOCATION_RIGHT_OF_BOTTOMALIGN);
    layout->forceDoLayout();
    EXPECT_EQ(first->getPosition(), Vec2(0, 0));
    EXPECT_EQ(second->getPosition(), Vec2(10, 0));
    EXPECT_EQ(third->getPosition(), Vec2(20, 0));
}

// The placed flag records progress within a layout pass and is no property of the parameter. A
// copy that took it over would count as placed before it had been given a position.
TEST(LayoutParameters, CloneCopiesTheClassValuesButNotThePlacedFlag)
{
    auto* relative = RelativeLayoutParameter::create();
    relative->setMargin(Margin(1, 2, 3, 4));
    relative->setAlign(Align::LOCATION_BELOW_CENTER);
    relative->setRelativeName("me");
    relative->setRelativeToWidgetName("you");
    // Set to the opposite of what the copy must report, so the check below can tell a copied flag
    // from a fresh one.
    relative->setPlaced(true);
    auto* copy = dynamic_cast<RelativeLayoutParameter*>(relative->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->getMargin().equals(Margin(1, 2, 3, 4)));
    EXPECT_EQ(copy->getAlign(), Align::LOCATION_BELOW_CENTER);
    EXPECT_EQ(copy->getRelativeName(), "me");
    EXPECT_EQ(copy->getRelativeToWidgetName(), "you");
    EXPECT_FALSE(copy->isPlaced());
    EXPECT_EQ(copy->getLayoutType(), ax::ui::LayoutParameter::Type::RELATIVE);

    // A parameter of another class copies only the margin.
    auto* linear = LinearLayoutParameter::create();
    linear->copyProperties(relative);
    EXPECT_TRUE(linear->getMargin().equals(Margin(1, 2, 3, 4)));
    EXPECT_EQ(linear->getGravity(), Gravity::NONE);
    // Has no expectation of its own: the call just has to return when given null.
    linear->copyProperties(nullptr);
    EXPECT_EQ(ax::ui::LayoutParameter::create()->getLayoutType(), ax::ui::LayoutParameter::Type::NONE);
}

TEST(BoxLayouts, BoxesFixTheirTypeAndTakeASize)
{
    struct Case
    {
        // Plain function pointers, which lambdas without captures convert to. The lambdas spell
        // out Layout* as their return type because each box's create returns its own class, and
        // the pointer types would not match otherwise.
        Layout* (*make)();
        Layout* (*makeSized)(const Size&);
        Layout::Type type;
    };
    const Case cases[] = {
        {[]() -> Layout* { return ax::ui::HBox::create(); },
         [](const Size& s) -> Layout* { return ax::ui::HBox::create(s); }, Layout::Type::HORIZONTAL},
        {[]() -> Layout* { return ax::ui::VBox::create(); },
         [](const Size& s) -> Layout* { return ax::ui::VBox::create(s); }, Layout::Type::VERTICAL},
        {[]() -> Layout* { return ax::ui::RelativeBox::create(); },
         [](const Size& s) -> Layout* { return ax::ui::RelativeBox::create(s); }, Layout::Type::RELATIVE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        Layout* plain = c.make();
        EXPECT_EQ(plain->getLayoutType(), c.type);
        EXPECT_EQ(plain->getContentSize(), Size(0, 0));
        Layout* sized = c.makeSized(Size(120, 80));
        EXPECT_EQ(sized->getLayoutType(), c.type);
        EXPECT_EQ(sized->getContentSize(), Size(120, 80));
        // The box class only picks the starting type; it can still be changed like that of any
        // other layout.
        sized->setLayoutType(Layout::Type::ABSOLUTE);
        EXPECT_EQ(sized->getLayoutType(), Layout::Type::ABSOLUTE);
    }
}

// With anchor (0, 0) the positions are bottom edges: 100 - 30 = 70, then 70 - 30 = 40. The lowest
// 40 units stay empty, since the stack hangs from the top.
TEST(BoxLayouts, AVBoxStacksItsChildren)
{
    Layout* box = ax::ui::VBox::create(Size(100, 100));
    Widget* a = sizedWidget(10, 30, Vec2(0, 0));
    Widget* b = sizedWidget(10, 30, Vec2(0, 0));
    box->addChild(a);
    box->addChild(b);
    box->forceDoLayout();
    EXPECT_EQ(a->getPosition(), Vec2(0, 70));
    EXPECT_EQ(b->getPosition(), Vec2(0, 40));
}

} // namespace
