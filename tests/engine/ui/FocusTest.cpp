/*
 * Checks how keyboard focus moves between widgets, by d-pad keys, by clicks and by direct calls,
 * and who is told about it. The fixture listens for focus events and records each as a pair of
 * losing and getting widget, while most tests simply compare the name of the focused widget after
 * a key. Rows and columns of named widgets are laid out at once, without a frame. The focused
 * widget and the navigation controller are reached through static functions of Widget, so they
 * belong to no single test and must be cleared between tests.
 */
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerFocus.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widget.h"
#include "tests/engine/ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::ui::Layout;
using ax::ui::Widget;

namespace
{

constexpr int kDpadLeft = 159;
constexpr int kDpadRight = 160;
constexpr int kDpadUp = 161;
constexpr int kDpadDown = 162;

class FocusTest : public vorn::test::WidgetSceneTest
{
protected:
    void SetUp() override
    {
        WidgetSceneTest::SetUp();
        focusListener = ax::EventListenerFocus::create();
        // The callback captures the fixture, so it must not be reachable after the fixture is
        // gone; TearDown removes the listener first.
        focusListener->onFocusChanged = [this](Widget* lost, Widget* got) { events.emplace_back(lost, got); };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(focusListener, 1);
    }
    void TearDown() override
    {
        // Null when a test has already removed the listener, as the one that destroys the Director
        // does.
        if (focusListener)
            director->getEventDispatcher()->removeEventListener(focusListener);
        // The focused widget is shared by the whole process, and a leftover one would change the
        // starting point of the next test.
        if (Widget* focused = Widget::getCurrentFocusedWidget())
            focused->setFocused(false);
        WidgetSceneTest::TearDown();
    }

    // Sends a release unless told otherwise, because navigation acts on release. The event lives
    // on the stack and is dispatched before the function returns, so a test can check the focus on
    // the next line.
    void key(int code, bool pressed = false)
    {
        ax::EventKeyboard event(code, pressed);
        director->getEventDispatcher()->dispatchEvent(&event);
    }

    // A layout of the type with n 40 x 40 widgets named prefix0.., placed by the layout.
    Layout* row(ax::Node* parent, Layout::Type type, int n, const std::string& prefix,
                std::vector<Widget*>* out)
    {
        Layout* layout = Layout::create();
        layout->setLayoutType(type);
        const bool vertical = type == Layout::Type::VERTICAL;
        // The layout is just large enough for its children: three widgets in a column give 40 x
        // 120, in a row 120 x 40.
        layout->setContentSize(vertical ? Size(40, 40.0f * n) : Size(40.0f * n, 40));
        for (int i = 0; i < n; ++i)
        {
            Widget* w = Widget::create();
            // Without this the widget would take its size from its content and not keep the 40 x
            // 40 set next.
            w->ignoreContentAdaptWithSize(false);
            w->setContentSize(Size(40, 40));
            w->setName(prefix + std::to_string(i));
            layout->addChild(w);
            out->push_back(w);
        }
        parent->addChild(layout);
        // Places the children now; these tests run no frame that would do it, and the search for a
        // neighbour needs positions.
        layout->forceDoLayout();
        return layout;
    }

    static std::string focusedName()
    {
        Widget* w = Widget::getCurrentFocusedWidget();
        return w ? w->getName() : "none";
    }

    ax::EventListenerFocus* focusListener = nullptr;
    // Losing widget first, getting widget second, in the order of dispatch; null as the first
    // means nothing was focused before.
    std::vector<std::pair<Widget*, Widget*>> events;
};

TEST_F(FocusTest, VerticalLayoutMovesDownAndLoopsOnlyWhenAsked)
{
    struct Case
    {
        // Whether moving past the last child wraps to the first; without it the focus stays at the
        // end.
        bool loop;
        // The names expected after each of three presses of down, starting from v1. With the loop
        // the path is v2, v0, v1; without it v2 is reached at once and kept.
        std::vector<std::string> afterDowns;
    };
    for (const Case& c : {Case{true, {"v2", "v0", "v1"}}, Case{false, {"v2", "v2", "v2"}}})
    {
        SCOPED_TRACE(c.loop ? "loop" : "no loop");
        std::vector<Widget*> w;
        Layout* column = row(scene, Layout::Type::VERTICAL, 3, "v", &w);
        column->setLoopFocus(c.loop);
        w[1]->requestFocus();
        Widget::enableDpadNavigation(true);
        for (const std::string& expected : c.afterDowns)
        {
            key(kDpadDown);
            EXPECT_EQ(focusedName(), expected);
        }
        // The last down left v1 with the loop and v2 without it, so one step up gives v0 or v1.
        key(kDpadUp);
        EXPECT_EQ(focusedName(), c.loop ? "v0" : "v1");
        // Each pass switches navigation off and drops its column, so the second case starts with a
        // new controller and new widgets.
        Widget::enableDpadNavigation(false);
        column->removeFromParent();
    }
}

TEST_F(FocusTest, HorizontalLayoutLeavesUpAndDownToTheEnclosingLayouts)
{
    std::vector<Widget*> w;
    Layout* line = row(scene, Layout::Type::HORIZONTAL, 3, "h", &w);
    w[0]->requestFocus();
    Widget::enableDpadNavigation(true);
    // Up and down are not along the axis of a row, and no enclosing layout takes them over here,
    // so h0 keeps the focus.
    key(kDpadUp);
    EXPECT_EQ(focusedName(), "h0");
    key(kDpadDown);
    EXPECT_EQ(focusedName(), "h0");
    key(kDpadLeft);
    EXPECT_EQ(focusedName(), "h0");
    // Only now does left from the first child wrap to h2, and right from the last wrap back to h0.
    line->setLoopFocus(true);
    key(kDpadLeft);
    EXPECT_EQ(focusedName(), "h2");
    key(kDpadRight);
    EXPECT_EQ(focusedName(), "h0");
}

TEST_F(FocusTest, ChildrenThatRefuseFocusAreSkipped)
{
    std::vector<Widget*> w;
    row(scene, Layout::Type::HORIZONTAL, 3, "h", &w);
    // The middle widget is passed over in both directions: right from h0 lands on h2, and left
    // from h2 lands on h0.
    w[1]->setFocusEnabled(false);
    w[0]->requestFocus();
    Widget::enableDpadNavigation(true);
    key(kDpadRight);
    EXPECT_EQ(focusedName(), "h2");
    key(kDpadLeft);
    EXPECT_EQ(focusedName(), "h0");
}

TEST_F(FocusTest, ANestedLayoutIsEnteredAndLeftByTheEdgeRule)
{
    // A column: a0, then a row of b0 b1, then a2.
    Layout* column = Layout::create();
    column->setLayoutType(Layout::Type::VERTICAL);
    column->setContentSize(Size(80, 120));
    scene->addChild(column);
    // Returns the widget so that a caller can keep it; only a0 is needed by pointer, the others
    // are checked by name.
    auto add = [](Layout* parent, const std::string& name)
    {
        Widget* w = Widget::create();
        w->ignoreContentAdaptWithSize(false);
        w->setContentSize(Size(40, 40));
        w->setName(name);
        parent->addChild(w);
        return w;
    };
    Widget* a0 = add(column, "a0");
    Layout* inner = Layout::create();
    inner->setLayoutType(Layout::Type::HORIZONTAL);
    inner->setContentSize(Size(80, 40));
    column->addChild(inner);
    add(inner, "b0");
    add(inner, "b1");
    add(column, "a2");
    // The column goes first, as it places the row, and then the row places its own children.
    column->forceDoLayout();
    inner->forceDoLayout();

    a0->requestFocus();
    Widget::enableDpadNavigation(true);
    // The next child of the column is a layout, so the focus passes into it and lands on b0, not
    // on the layout itself.
    key(kDpadDown);
    EXPECT_EQ(focusedName(), "b0");
    key(kDpadRight);
    EXPECT_EQ(focusedName(), "b1");
    // Down from the row: the row is no vertical layout, the column takes over.
    key(kDpadDown);
    EXPECT_EQ(focusedName(), "a2");
    key(kDpadUp);
    // Going up must enter the row again; which of its two children gets the focus is left open.
    EXPECT_TRUE(focusedName() == "b0" || focusedName() == "b1") << focusedName();
}

TEST_F(FocusTest, KeysActOnReleaseOnlyWhileNavigationIsOnAndSomethingIsFocused)
{
    std::vector<Widget*> w;
    row(scene, Layout::Type::HORIZONTAL, 3, "h", &w);
    Widget::enableDpadNavigation(true);
    // Nothing focused yet: the keys do nothing.
    key(kDpadRight);
    EXPECT_EQ(focusedName(), "none");
    w[0]->requestFocus();
    // Navigation was switched on before anything had the focus, so the controller takes its start
    // from the first widget focused afterwards.
    EXPECT_EQ(Widget::getFocusNavigationController()->getFirstFocusedWidget(), w[0]);
    // The press moves nothing and the release that follows moves one step, so a full key stroke
    // counts once.
    key(kDpadRight, true);
    EXPECT_EQ(focusedName(), "h0");
    key(kDpadRight);
    EXPECT_EQ(focusedName(), "h1");
    // A key code outside the four directions leaves the focus where it is.
    key(27);
    EXPECT_EQ(focusedName(), "h1");

    Widget::enableDpadNavigation(false);
    // Switching navigation off removes the controller but not the focus: h1 stays focused and the
    // keys no longer move it.
    EXPECT_EQ(Widget::getFocusNavigationController(), nullptr);
    key(kDpadRight);
    EXPECT_EQ(focusedName(), "h1");
    Widget::enableDpadNavigation(true);
    // The new controller starts from the widget focused now, h1, and not from the start of the
    // earlier one.
    EXPECT_EQ(Widget::getFocusNavigationController()->getFirstFocusedWidget(), w[1]);
    key(kDpadRight);
    EXPECT_EQ(focusedName(), "h2");
}

TEST_F(FocusTest, AClickFocusesOnceAndDispatchesOneFocusEvent)
{
    Widget* first = place(Widget::create(), scene, 0, 0, 50, 50, "first");
    Widget* second = place(Widget::create(), scene, 100, 0, 50, 50, "second");
    first->setTouchEnabled(true);
    second->setTouchEnabled(true);
    begin(10, 10);
    end(10, 10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(static_cast<Widget*>(nullptr), first));
    EXPECT_TRUE(first->isFocused());
    // A second click on the widget that already has the focus must add no event, so the count
    // stays at one.
    begin(10, 10);
    end(10, 10);
    EXPECT_EQ(events.size(), 1u);
    begin(110, 10);
    end(110, 10);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], std::make_pair(first, second));
    EXPECT_FALSE(first->isFocused());

    // A losing widget that is not focused stands for the focused one.
    Widget* third = Widget::create();
    // First gave up the focus to second above, so the event must name second as the loser although
    // first was passed in.
    first->dispatchFocusEvent(first, third);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2], std::make_pair(second, third));
    EXPECT_TRUE(third->isFocused());
    // Third has no parent, so it gives up the focus here rather than leaving it to TearDown.
    third->setFocused(false);
}

TEST_F(FocusTest, GettingSideHearsFirstThenLosingSideThenTheProgram)
{
    std::vector<std::string> order;
    Widget* lost = Widget::create();
    Widget* got = Widget::create();
    lost->setFocused(true);
    got->onFocusChanged = [&](Widget*, Widget*) { order.push_back("got"); };
    lost->onFocusChanged = [&](Widget*, Widget*) { order.push_back("lost"); };
    // Replaces the recording callback of the fixture, so events stays empty and all three hearers
    // write into one list, which shows their order.
    focusListener->onFocusChanged = [&](Widget*, Widget*) { order.push_back("event"); };
    got->dispatchFocusEvent(lost, got);
    EXPECT_EQ(order, (std::vector<std::string>{"got", "lost", "event"}));
    order.clear();
    // The custom callbacks moved no focus: lost is still the focused widget.
    got->dispatchFocusEvent(lost, lost);
    EXPECT_TRUE(order.empty());
    lost->setFocused(false);
}

TEST_F(FocusTest, DestroyingTheControllersStartingWidgetLeavesNoDanglingStart)
{
    std::vector<Widget*> w;
    row(scene, Layout::Type::HORIZONTAL, 2, "h", &w);
    Widget* doomed = Widget::create();
    // Create leaves one reference to the autorelease pool. Retaining and then clearing the pool
    // leaves this reference alone, so the release below destroys the widget right there. The
    // widgets of the row survive the clearing because their layout and the scene hold them.
    doomed->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    doomed->setFocused(true);
    Widget::enableDpadNavigation(true);
    // The focus was set before navigation was switched on, so the controller took the widget as
    // its start.
    ASSERT_EQ(Widget::getFocusNavigationController()->getFirstFocusedWidget(), doomed);
    // A script turns the focus off, then the widget goes away.
    doomed->setFocused(false);
    doomed->release();
    // The widget was no longer focused when it was destroyed, so the controller stays and merely
    // forgets its start; a key then finds nothing to move from.
    ASSERT_NE(Widget::getFocusNavigationController(), nullptr);
    EXPECT_EQ(Widget::getFocusNavigationController()->getFirstFocusedWidget(), nullptr);
    key(kDpadRight);
    EXPECT_EQ(focusedName(), "none");

    // The focused widget's destruction takes the controller with it.
    w[0]->requestFocus();
    Widget* focused = Widget::create();
    focused->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    focused->setFocused(true);
    // This time the widget still has the focus when its last reference goes, which ends both the
    // focus and the controller.
    focused->release();
    EXPECT_EQ(Widget::getFocusNavigationController(), nullptr);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), nullptr);
}

TEST_F(FocusTest, PassingIntoALayoutPicksTheNearestChildToTheFocusedWidget)
{
    Layout* layout = Layout::create();
    layout->setContentSize(Size(300, 100));
    scene->addChild(layout);
    std::vector<Widget*> kids;
    for (float x : {0.0f, 100.0f, 200.0f})
    {
        Widget* w = place(Widget::create(), layout, x, 0, 40, 40, "k" + std::to_string(static_cast<int>(x)));
        kids.push_back(w);
    }
    Widget* outside = place(Widget::create(), scene, 260, 200, 40, 40, "outside");
    // The widget outside is 60 to the right of the last child but 260 to the right of the first,
    // at the same height above all three. Nearest is therefore index 2 and farthest index 0.
    EXPECT_EQ(layout->findNearestChildWidgetIndex(Widget::FocusDirection::DOWN, outside), 2);
    EXPECT_EQ(layout->findFarthestChildWidgetIndex(Widget::FocusDirection::DOWN, outside), 0);
    // With no widget to measure from, or a direction cast from a bare number, the search falls
    // back to the first child.
    EXPECT_EQ(layout->findNearestChildWidgetIndex(Widget::FocusDirection::DOWN, nullptr), 0);
    EXPECT_EQ(layout->findNearestChildWidgetIndex(static_cast<Widget::FocusDirection>(9), outside), 0);
    outside->setFocused(true);
    EXPECT_EQ(layout->passFocusToChild(Widget::FocusDirection::DOWN, outside), kids[2]);
    EXPECT_EQ(focusedName(), "k200");

    // No focus-enabled child: the layout itself.
    Layout* empty = Layout::create();
    // A plain node is no widget and cannot take the focus, so it does not count as a child to
    // enter.
    empty->addChild(ax::Node::create());
    EXPECT_EQ(empty->passFocusToChild(Widget::FocusDirection::DOWN, outside), empty);
}

} // namespace

namespace
{

TEST_F(FocusTest, AWalkOverChildrenThatRefuseFocusEnds)
{
    // Only a widget that refuses focus, then a plain node: the walk from a layout that is no
    // child wraps back to the same widget over and over unless it is bounded.
    Layout* line = Layout::create();
    line->setLayoutType(Layout::Type::HORIZONTAL);
    Widget* refusing = Widget::create();
    refusing->setFocusEnabled(false);
    line->addChild(refusing);
    line->addChild(ax::Node::create());
    scene->addChild(line);
    Layout* stranger = Layout::create();
    // With no child to move to, the walk returns the widget it was given. An unbounded walk would
    // show up as a test that hangs, not as a failed comparison.
    EXPECT_EQ(line->findNextFocusedWidget(Widget::FocusDirection::RIGHT, stranger), stranger);
}

} // namespace

namespace
{

TEST_F(FocusTest, TheDirectorMayGoWhileAWidgetHoldsTheFocusAndNavigationIsOn)
{
    std::vector<Widget*> w;
    row(scene, Layout::Type::HORIZONTAL, 2, "h", &w);
    w[0]->requestFocus();
    Widget::enableDpadNavigation(true);
    // The dispatcher goes with the Director, so the listener is taken off while both exist, and
    // the null pointer tells TearDown to leave it alone.
    director->getEventDispatcher()->removeEventListener(focusListener);
    focusListener = nullptr;
    // The scene and its focused widget go with the Director; so does the controller.
    ax::Director::destroyInstance();
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), nullptr);
    EXPECT_EQ(Widget::getFocusNavigationController(), nullptr);
    // The member still points to the destroyed Director; TearDown needs a live one.
    director = ax::Director::getInstance();
}

} // namespace
