/*
 * Drives a scroll view by direct calls, with no touches: a test builds a view through makeView,
 * calls its public or opened protected steps, passes time by calling update with chosen seconds,
 * then checks the container's position and the recorded events. Vertical positions run from view
 * height minus container height (top aligned) up to 0 (bottom aligned), so a 100-high view over a
 * 300-high container moves between -200 and 0. The recorded events are shared by all views that
 * one test makes, so they are cleared just before the step under test.
 */
#include "engine/ui/ScrollView.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/ui/Widget.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/support/BackendGLFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::ui::ScrollView;
using ax::ui::Widget;
using Event = ax::ui::ScrollView::EventType;
using Direction = ax::ui::ScrollView::Direction;

namespace
{

// Opens the protected steps to the tests.
class OpenScrollView : public ScrollView
{
public:
    // Builds the derived type, which ScrollView::create would not. The first reference goes to the
    // autorelease pool, so tests keep a plain pointer and must not release it.
    static OpenScrollView* create()
    {
        auto* view = new OpenScrollView();
        view->init();
        view->autorelease();
        return view;
    }
    using ScrollView::moveInnerContainer;
    using ScrollView::startAttenuatingAutoScroll;
    using ScrollView::startAutoScroll;
    using ScrollView::startBounceBackIfNeeded;
};

// The view clips with the stencil, which needs the renderer's programs: each test gets a GL
// context of its own, made before the scene and dropped after it.
class ScrollViewTest : public vorn::test::WidgetSceneTest
{
protected:
    // The context has to exist before the driver is asked for and before the base class builds its
    // scene. When the context fails, the assertion returns early, so no scene is built on top of
    // it.
    void SetUp() override
    {
        vorn::test::BackendGLFixture::dropBackend();
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        ASSERT_TRUE(_context->ok());
        ax::backend::DriverBase::getInstance()->resetState();
        WidgetSceneTest::SetUp();
    }

    // Runs SetUp backwards: the scene goes first, then the backend, and the context last, because
    // GL objects can only be freed while their context still exists.
    void TearDown() override
    {
        WidgetSceneTest::TearDown();
        vorn::test::BackendGLFixture::dropBackend();
        _context.reset();
    }

    std::unique_ptr<vorn::test::HiddenGLContext> _context;

    // A view of the given size whose container has the given size, with its events recorded.
    OpenScrollView* makeView(Size view, Size inner, Direction direction = Direction::Vertical)
    {
        auto* scroll = OpenScrollView::create();
        scroll->setDirection(direction);
        scroll->setContentSize(view);
        scroll->setInnerContainerSize(inner);
        // Attached last, so the move made by sizing the container is not recorded. The lambda
        // captures the fixture, so the view must raise no events once the fixture is gone.
        scroll->addEventListener([this](ax::Object*, Event type) { events.push_back(type); });
        return scroll;
    }

    std::vector<Event> events;
};

TEST_F(ScrollViewTest, ChildrenLiveInTheInnerContainer)
{
    ScrollView* view = ScrollView::create();
    EXPECT_EQ(view->getDescription(), "ScrollView");
    EXPECT_TRUE(view->isTouchEnabled());
    EXPECT_FALSE(view->isPropagateTouchEvents());
    EXPECT_TRUE(view->isClippingEnabled());
    EXPECT_FALSE(view->getInnerContainer()->isTouchEnabled());

    Widget* a = Widget::create();
    a->setName("a");
    Widget* b = Widget::create();
    // Set before the children join, so the check on b below shows that adding a child hands it the
    // view's global order.
    view->setGlobalZOrder(7.0f);
    view->addChild(a);
    view->addChild(b, 3, 42);
    EXPECT_EQ(a->getParent(), view->getInnerContainer());
    // Counts and lookups on the view answer for the inner container: the result is 2, and the
    // container itself is not counted.
    EXPECT_EQ(view->getChildrenCount(), 2u);
    EXPECT_EQ(view->getChildByTag(42), b);
    EXPECT_EQ(view->getChildByName("a"), a);
    EXPECT_EQ(b->getLocalZOrder(), 3);
    EXPECT_FLOAT_EQ(b->getGlobalZOrder(), 7.0f);

    view->setLayoutType(ax::ui::Layout::Type::VERTICAL);
    EXPECT_EQ(view->getInnerContainer()->getLayoutType(), ax::ui::Layout::Type::VERTICAL);
    view->removeChild(a);
    EXPECT_EQ(view->getChildrenCount(), 1u);
    view->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(view->getChildrenCount(), 0u);
}

TEST_F(ScrollViewTest, ContainerIsNeverSmallerThanTheViewAndTopAligned)
{
    // Each axis of the expected size is the larger of view and requested size, and y is the view
    // height minus the resulting container height. For the second case that is 200 - 500 = -300;
    // the third widens to 300 but is raised from 50 to 200 high, so y is 0.
    struct Case
    {
        Size inner;
        Size expected;
        float y;
    };
    const Case cases[] = {
        {Size(10, 10), Size(100, 200), 0.0f},
        {Size(100, 500), Size(100, 500), -300.0f},
        {Size(300, 50), Size(300, 200), 0.0f},
    };
    for (const Case& c : cases)
    {
        OpenScrollView* view = makeView(Size(100, 200), c.inner);
        EXPECT_EQ(view->getInnerContainerSize().width, c.expected.width);
        EXPECT_EQ(view->getInnerContainerSize().height, c.expected.height);
        EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, c.y);
    }

    // A resize of the view keeps the container at least as large and aligns its top again.
    OpenScrollView* view = makeView(Size(100, 100), Size(100, 300));
    // The view grows past the 300-high container, which must follow to 400; the top alignment then
    // moves from 100 - 300 = -200 to 400 - 400 = 0.
    view->setContentSize(Size(100, 400));
    EXPECT_FLOAT_EQ(view->getInnerContainerSize().height, 400.0f);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 0.0f);
}

TEST_F(ScrollViewTest, MovesRoundToWholeUnitsAndUnchangedPositionsRaiseNothing)
{
    OpenScrollView* view = makeView(Size(100, 100), Size(100, 300));
    events.clear();
    view->setInnerContainerPosition(view->getInnerContainerPosition());
    // Adding 0.4 to -200 gives -199.6, which rounds back to -200. The position counts as
    // unchanged, so no event may follow.
    view->moveInnerContainer(Vec2(0.4f, 0.4f), true);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0.0f, -200.0f));

    // x is flattened away on a vertical view; -189.5 rounds away from zero.
    view->moveInnerContainer(Vec2(30.0f, 10.5f), true);
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0.0f, -190.0f));
    EXPECT_EQ(events, std::vector<Event>{Event::ContainerMoved});
}

TEST_F(ScrollViewTest, BounceEventsComeBeforeContainerMoved)
{
    // With a 100 x 100 view and a 300 x 300 container, x and y each stay in bounds between -200
    // and 0.
    OpenScrollView* view = makeView(Size(100, 100), Size(300, 300), Direction::Both);
    view->setBounceEnabled(true);
    events.clear();
    // 30 below the top alignment: the container's top edge is inside the view.
    view->setInnerContainerPosition(Vec2(-100.0f, -230.0f));
    EXPECT_EQ(events, (std::vector<Event>{Event::BounceTop, Event::ContainerMoved}));
    events.clear();
    // Out on two axes at once: y is 20 above 0 and x is 50 below -200. The vertical bounce is
    // reported before the horizontal one, and the move comes last.
    view->setInnerContainerPosition(Vec2(-250.0f, 20.0f));
    EXPECT_EQ(events, (std::vector<Event>{Event::BounceBottom, Event::BounceRight, Event::ContainerMoved}));
    events.clear();
    view->setInnerContainerPosition(Vec2(10.0f, -100.0f));
    EXPECT_EQ(events, (std::vector<Event>{Event::BounceLeft, Event::ContainerMoved}));
    // The result is the correction that brings the container back, not the overshoot: x is 10 too
    // far right, so it is -10. y at -100 is in bounds and gives 0.
    EXPECT_EQ(view->getHowMuchOutOfBoundary(), Vec2(-10.0f, 0.0f));
}

TEST_F(ScrollViewTest, JumpsAndPercentages)
{
    OpenScrollView* view = makeView(Size(100, 100), Size(300, 300));
    view->jumpToBottom();
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(view->getScrolledPercentVertical(), 100.0f);
    view->jumpToTop();
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, -200.0f);
    EXPECT_FLOAT_EQ(view->getScrolledPercentVertical(), 0.0f);
    // The percentage counts from the top over the 200 units of travel: -200 + 200 x 0.25 = -150.
    view->jumpToPercentVertical(25.0f);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, -150.0f);

    // Corner and both-way jumps need direction Both.
    const Vec2 before = view->getInnerContainerPosition();
    view->jumpToTopLeft();
    view->jumpToBottomRight();
    view->jumpToPercentBothDirection(Vec2(50.0f, 50.0f));
    EXPECT_EQ(view->getInnerContainerPosition(), before);

    view->setDirection(Direction::Both);
    view->jumpToBottomRight();
    // The right edges meet at x = 100 - 300 = -200 and the bottom edges at y = 0. Halfway along
    // both axes is therefore (-100, -100), as checked next.
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(-200.0f, 0.0f));
    view->jumpToPercentBothDirection(Vec2(50.0f, 50.0f));
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(-100.0f, -100.0f));
    EXPECT_FLOAT_EQ(view->getScrolledPercentHorizontal(), 50.0f);
    view->jumpToTopLeft();
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0.0f, -200.0f));

    // Nothing to scroll: both percentages report -1 instead of dividing by zero.
    OpenScrollView* flat = makeView(Size(100, 100), Size(100, 100));
    EXPECT_FLOAT_EQ(flat->getScrolledPercentVertical(), -1.0f);
    EXPECT_FLOAT_EQ(flat->getScrolledPercentHorizontal(), -1.0f);
}

TEST_F(ScrollViewTest, TimedScrollsRunOnTheUpdateAndEndOnce)
{
    OpenScrollView* linear = makeView(Size(100, 100), Size(100, 300));
    // Not eased, so the way covered is in step with the time: 0.5 s of 1 s covers 100 of the 200
    // units.
    linear->scrollToBottom(1.0f, false);
    EXPECT_TRUE(linear->isAutoScrolling());
    events.clear();
    linear->update(0.5f);
    EXPECT_FLOAT_EQ(linear->getInnerContainerPosition().y, -100.0f);
    linear->update(0.5f);
    EXPECT_FLOAT_EQ(linear->getInnerContainerPosition().y, 0.0f);
    EXPECT_FALSE(linear->isAutoScrolling());
    // The first update gives one ContainerMoved. The finishing update reports AutoscrollEnded
    // before its own ContainerMoved, and the comparison fixes that order.
    EXPECT_EQ(events,
              (std::vector<Event>{Event::ContainerMoved, Event::AutoscrollEnded, Event::ContainerMoved}));

    // Eased out: half the time gives 1 + (-0.5)^5 of the way.
    OpenScrollView* eased = makeView(Size(100, 100), Size(100, 300));
    eased->scrollToBottom(1.0f, true);
    eased->update(0.5f);
    // The eased share is 1 - 0.03125 = 0.96875, so the raw position is -200 + 193.75 = -6.25,
    // which the view rounds to -6.
    EXPECT_FLOAT_EQ(eased->getInnerContainerPosition().y, std::roundf(-200.0f + 200.0f * 0.96875f));

    // stopAutoScroll raises the end once; a jump stops silently.
    events.clear();
    eased->stopAutoScroll();
    eased->stopAutoScroll();
    EXPECT_EQ(events, std::vector<Event>{Event::AutoscrollEnded});
    eased->scrollToTop(1.0f, true);
    // Cleared after the new scroll has started, so the list holds just what the jump raises: the
    // move, without AutoscrollEnded.
    events.clear();
    eased->jumpToBottom();
    EXPECT_FALSE(eased->isAutoScrolling());
    EXPECT_EQ(events, std::vector<Event>{Event::ContainerMoved});
}

TEST_F(ScrollViewTest, NegativeDurationEndsAtTheDestinationOnTheNextUpdate)
{
    // Both settings must end alike: a single frame's update reaches the bottom and leaves no
    // scroll running.
    for (bool bounce : {true, false})
    {
        OpenScrollView* view = makeView(Size(100, 100), Size(100, 300));
        view->setBounceEnabled(bounce);
        view->scrollToBottom(-1.0f, true);
        view->update(1.0f / 60.0f);
        EXPECT_FALSE(view->isAutoScrolling()) << "bounce " << bounce;
        EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 0.0f) << "bounce " << bounce;
    }
}

TEST_F(ScrollViewTest, FlingAndSpringBack)
{
    // A release velocity of 80 flings for 2 s and moves 0.7 x 80.
    OpenScrollView* fling = makeView(Size(100, 100), Size(100, 300));
    fling->startAttenuatingAutoScroll(Vec2(0.0f, 56.0f), Vec2(0.0f, 80.0f));
    fling->update(1.0f);
    // After half of the 2 s the eased position is -200 + 54.25 = -145.75, rounded to -146. The
    // second update lands on the full distance, -200 + 56 = -144.
    EXPECT_FLOAT_EQ(fling->getInnerContainerPosition().y, std::roundf(-200.0f + 56.0f * 0.96875f));
    EXPECT_TRUE(fling->isAutoScrolling());
    fling->update(1.0f);
    EXPECT_FALSE(fling->isAutoScrolling());
    EXPECT_FLOAT_EQ(fling->getInnerContainerPosition().y, -144.0f);

    // Pulled 30 past the top, the container springs back in 1.0 s, eased.
    OpenScrollView* spring = makeView(Size(100, 100), Size(100, 300));
    spring->setBounceEnabled(true);
    spring->setInnerContainerPosition(Vec2(0.0f, -230.0f));
    // Returns true because the container is 30 out of bounds and a scroll back was started. The
    // same call at the end of this block returns false, as the container is back at -200.
    EXPECT_TRUE(spring->startBounceBackIfNeeded());
    spring->update(0.5f);
    // -230 + 30 x 0.96875 = -200.9375, which rounds to -201, one unit short of the edge.
    EXPECT_FLOAT_EQ(spring->getInnerContainerPosition().y, std::roundf(-230.0f + 30.0f * 0.96875f));
    spring->update(0.5f);
    EXPECT_FLOAT_EQ(spring->getInnerContainerPosition().y, -200.0f);
    EXPECT_FALSE(spring->isAutoScrolling());
    EXPECT_FALSE(spring->startBounceBackIfNeeded());

    // Without bounce a scroll past the edge stops at it.
    OpenScrollView* edge = makeView(Size(100, 100), Size(100, 300));
    // 500 units are asked for where 200 remain. The scroll has to end at y = 0 as soon as it meets
    // the edge, here within the first update.
    edge->startAttenuatingAutoScroll(Vec2(0.0f, 500.0f), Vec2(0.0f, 5.0f));
    edge->update(0.5f);
    EXPECT_FALSE(edge->isAutoScrolling());
    EXPECT_FLOAT_EQ(edge->getInnerContainerPosition().y, 0.0f);
}

TEST_F(ScrollViewTest, CloneKeepsFlagsButNotTheDurations)
{
    OpenScrollView* model = makeView(Size(100, 100), Size(300, 300), Direction::Both);
    model->setBounceEnabled(true);
    model->setInertiaScrollEnabled(false);
    model->setScrollDuration(3.0f);
    // A negative duration is ignored, so the 3.0 set before it stays.
    model->setScrollDuration(-1.0f);
    EXPECT_FLOAT_EQ(model->getScrollDuration(), 3.0f);
    model->setTouchTotalTimeThreshold(2.0f);
    model->jumpToBottomRight();

    auto* clone = dynamic_cast<ScrollView*>(model->clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getDirection(), Direction::Both);
    EXPECT_TRUE(clone->isBounceEnabled());
    EXPECT_FALSE(clone->isInertiaScrollEnabled());
    // The clone has the default 1.0 and not the model's 3.0; the touch threshold is likewise 0.5
    // and not 2.0.
    EXPECT_FLOAT_EQ(clone->getScrollDuration(), 1.0f);
    EXPECT_FLOAT_EQ(clone->getTouchTotalTimeThreshold(), 0.5f);
    EXPECT_FLOAT_EQ(clone->getInnerContainerSize().width, 300.0f);
    // The model was jumped to the bottom right, where y is 0, yet the clone stands top aligned at
    // 100 - 300 = -200: sizes are copied, the scrolled position is not.
    EXPECT_FLOAT_EQ(clone->getInnerContainerPosition().y, -200.0f);
}

TEST_F(ScrollViewTest, BrakingSetAtOnceStartsWhereTheContainerIs)
{
    // Pulled 30 past the top and asked to go further out: braking from the present position.
    OpenScrollView* view = makeView(Size(100, 100), Size(100, 300));
    view->setBounceEnabled(true);
    view->setInnerContainerPosition(Vec2(0.0f, -230.0f));
    view->startAutoScroll(Vec2(0.0f, -10.0f), 1.0f, false);
    view->update(0.01f);
    // After 10 ms the container may have moved by at most one unit. A scroll that began from
    // another point, such as the origin, would miss this by far.
    EXPECT_NEAR(view->getInnerContainerPosition().y, -230.0f, 1.0f);
}

TEST_F(ScrollViewTest, LeavingTheSceneStopsTheAutoScrollAndCreateInstanceMakesAView)
{
    OpenScrollView* view = makeView(Size(100, 100), Size(100, 300));
    scene->addChild(view);
    view->scrollToBottom(1.0f, true);
    events.clear();
    // The pool still holds the reference from create, so the view can be read after it has left
    // its parent.
    view->removeFromParent();
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_EQ(events, std::vector<Event>{Event::AutoscrollEnded});

    auto* made = dynamic_cast<Widget*>(ScrollView::createInstance());
    ASSERT_NE(dynamic_cast<ScrollView*>(made), nullptr);
    EXPECT_EQ(made->getDescription(), "ScrollView");
}

TEST_F(ScrollViewTest, CloneTakenMidScrollFinishesOnItsOwn)
{
    OpenScrollView* model = makeView(Size(100, 100), Size(100, 300));
    model->scrollToBottom(1.0f, false);
    model->update(0.5f);
    auto* clone = dynamic_cast<ScrollView*>(model->clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->isAutoScrolling());
    // Capped at ten updates, or 5 s, so a clone whose scroll never ends fails the next check and
    // does not hang the test.
    for (int i = 0; i < 10 && clone->isAutoScrolling(); ++i)
        clone->update(0.5f);
    EXPECT_FALSE(clone->isAutoScrolling());
    const Vec2 p = clone->getInnerContainerPosition();
    // Checked apart from the value, so that a NaN or infinite x is caught too; the line below
    // looks at y alone.
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_FLOAT_EQ(p.y, 0.0f);
}

TEST_F(ScrollViewTest, ZeroSizeViewsStayFinite)
{
    // Made without makeView, so no size is ever set and there is no distance to scroll.
    OpenScrollView* view = OpenScrollView::create();
    view->jumpToPercentVertical(50.0f);
    // A zero time on top of a zero distance: a plain division of either by itself would give NaN,
    // which the finite checks below would catch.
    view->scrollToPercentHorizontal(50.0f, 0.0f, true);
    view->update(0.1f);
    const Vec2 p = view->getInnerContainerPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_FLOAT_EQ(view->getScrolledPercentVertical(), -1.0f);
    Vec2 a = view->getHowMuchOutOfBoundary();
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y));
}

} // namespace
