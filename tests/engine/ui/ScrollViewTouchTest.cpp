#include "engine/ui/ScrollView.h"

#include "engine/ui/Widget.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/support/BackendGLFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::ui::ScrollView;
using ax::ui::Widget;
using Event = ax::ui::ScrollView::EventType;

namespace
{

// A 200 x 100 scroll view at the scene's origin over a 200 x 300 container, timed by a clock
// the test sets. The view clips with the stencil: each test has a GL context of its own.
class ScrollViewTouchTest : public vorn::test::WidgetSceneTest
{
protected:
    void SetUp() override
    {
        vorn::test::BackendGLFixture::dropBackend();
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        ASSERT_TRUE(_context->ok());
        ax::backend::DriverBase::getInstance()->resetState();
        WidgetSceneTest::SetUp();

        view = ScrollView::create();
        view->setContentSize(Size(200, 100));
        view->setInnerContainerSize(Size(200, 300));
        view->setBounceEnabled(false);
        view->setInertiaScrollEnabled(false);
        view->setClock([this] { return clockMs; });
        view->addEventListener([this](ax::Object*, Event type) { events.push_back(type); });
        scene->addChild(view);
    }

    void TearDown() override
    {
        WidgetSceneTest::TearDown();
        vorn::test::BackendGLFixture::dropBackend();
        _context.reset();
    }

    float containerY() const { return view->getInnerContainerPosition().y; }

    std::unique_ptr<vorn::test::HiddenGLContext> _context;
    ScrollView* view = nullptr;
    int64_t clockMs = 0;
    std::vector<Event> events;
};

TEST_F(ScrollViewTouchTest, DragMovesTheContainerByTheDraggedDistance)
{
    begin(100, 50);
    move(100, 60);
    EXPECT_FLOAT_EQ(containerY(), -190.0f);
    EXPECT_TRUE(view->isScrolling());
    move(100, 75);
    EXPECT_FLOAT_EQ(containerY(), -175.0f);
    end(100, 75);
    EXPECT_FALSE(view->isScrolling());
    EXPECT_EQ(events, (std::vector<Event>{Event::ContainerMoved, Event::ScrollingBegan, Event::Scrolling,
                                          Event::ContainerMoved, Event::Scrolling, Event::ScrollingEnded}));

    // A step from or to a point outside the view is not followed.
    events.clear();
    begin(100, 20);
    move(100, 20 + 500);
    EXPECT_FLOAT_EQ(containerY(), -175.0f);
    move(100, 90);
    EXPECT_FLOAT_EQ(containerY(), -175.0f);
    move(100, 95);
    EXPECT_FLOAT_EQ(containerY(), -170.0f);
    end(100, 95);
}

TEST_F(ScrollViewTouchTest, EdgesStopTheDragWithoutBounceAndReportScrollToBottom)
{
    view->jumpToPercentVertical(99.0f);
    const float start = containerY();
    events.clear();
    begin(100, 10);
    move(100, 90);
    EXPECT_FLOAT_EQ(containerY(), 0.0f);
    EXPECT_LT(start, 0.0f);
    EXPECT_EQ(events.back(), Event::ScrollToBottom);
    end(100, 90);
}

TEST_F(ScrollViewTouchTest, FiveTimedStepsFlingAtTheirVelocity)
{
    view->setInertiaScrollEnabled(true);
    begin(100, 20);
    for (int i = 1; i <= 4; ++i)
    {
        clockMs += 50;
        move(100, 20.0f + 4.0f * i);
    }
    EXPECT_FLOAT_EQ(containerY(), -184.0f);
    end(100, 36);
    // 16 units in 0.2 s: 80 per second, so 2 s and 56 units further.
    ASSERT_TRUE(view->isAutoScrolling());
    view->update(1.0f);
    EXPECT_TRUE(view->isAutoScrolling());
    view->update(1.0f);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_FLOAT_EQ(containerY(), -184.0f + 56.0f);

    // A press stops a fling without AutoscrollEnded.
    view->jumpToTop();
    begin(100, 20);
    clockMs += 50;
    move(100, 40);
    end(100, 40);
    ASSERT_TRUE(view->isAutoScrolling());
    events.clear();
    begin(100, 40);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_TRUE(events.empty());
    end(100, 40);

    // A slow drag (half a second or more) gives no fling.
    begin(100, 20);
    clockMs += 600;
    move(100, 40);
    end(100, 40);
    EXPECT_FALSE(view->isAutoScrolling());
}

TEST_F(ScrollViewTouchTest, ChildTouchIsTakenOverOnlyBeyondTheCancelDistance)
{
    Widget* child = place(Widget::create(), view, 50, 210, 100, 50, "child");
    child->setTouchEnabled(true);
    ASSERT_FLOAT_EQ(containerY(), -200.0f);
    // The child sits at y 10..60 of the view; 0.04 inch at 96 dpi is 3.84 units.
    begin(100, 30);
    EXPECT_TRUE(child->isHighlighted());
    move(100, 33.84f);
    EXPECT_TRUE(child->isHighlighted());
    EXPECT_FLOAT_EQ(containerY(), -200.0f);
    move(100, 40);
    EXPECT_FALSE(child->isHighlighted());
    EXPECT_FLOAT_EQ(containerY(), -194.0f);
    end(100, 40);
}

} // namespace
