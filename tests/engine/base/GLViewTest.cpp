/*
 * Checks how a view turns a window size and a resolution policy into scales, a viewport and a
 * design size, and how raw touches become events in view coordinates. The first fixture's tests
 * build views on the stack and read the results back from the view, the Director and the camera
 * default. The touch fixture hands a heap view to the Director and records each delivered touch
 * event as a line of text, so a test can compare order, grouping and slot numbers at once.
 * Director, camera viewport, context attributes and touch table outlive a single test, so changes
 * to them are undone before the next one.
 */
#include "engine/base/GLView.h"

#include "engine/2d/Camera.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"
#include "tests/support/HeadlessGLView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// The tests own these views, on the stack or by their reference: ending one leaves it be.
class HeadlessView : public vorn::test::HeadlessGLView
{
public:
    void end() override {}
};

// A view's sizes reach the Director, made on first use, and its viewport becomes the cameras'
// default: the next test finds neither.
class GLViewTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ax::Director::destroyInstance();
        ax::Camera::setDefaultViewport(_viewport);
    }

    // Copied while the fixture is constructed, so it holds the value from before the test body
    // ran. GoogleTest builds a new fixture for each test.
    const ax::Viewport _viewport = ax::Camera::getDefaultViewport();
};

TEST_F(GLViewTest, StartsWithZeroSizesUnknownPolicyAndUnitScales)
{
    HeadlessView view;
    EXPECT_EQ(view.getFrameSize(), ax::Size(0.0f, 0.0f));
    EXPECT_EQ(view.getDesignResolutionSize(), ax::Size(0.0f, 0.0f));
    EXPECT_EQ(view.getResolutionPolicy(), ax::ResolutionPolicy::UNKNOWN);
    EXPECT_FLOAT_EQ(view.getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(view.getScaleY(), 1.0f);
    EXPECT_TRUE(view.isInteractive());
    EXPECT_FALSE(view.windowShouldClose());

    ax::GLContextAttrs attrs = ax::GLView::getGLContextAttrs();
    EXPECT_EQ(attrs.depthBits, 24);
    EXPECT_EQ(attrs.stencilBits, 8);
    EXPECT_TRUE(attrs.vsync);
    // The attributes are static and belong to no view, so the sample count is set to 0 below
    // instead of staying at 4 for later tests. EXPECT rather than ASSERT matters here: a failed
    // check still lets that reset run.
    attrs.multisamplingCount = 4;
    ax::GLView::setGLContextAttrs(attrs);
    EXPECT_EQ(ax::GLView::getGLContextAttrs().multisamplingCount, 4);
    attrs.multisamplingCount = 0;
    ax::GLView::setGLContextAttrs(attrs);
}

TEST_F(GLViewTest, DesignResolutionPoliciesOnA1920By1080Frame)
{
    struct Case
    {
        ax::ResolutionPolicy policy;
        float scaleX, scaleY;
        ax::Rect viewport;
        ax::Size design;
        ax::Size visibleSize;
        ax::Vec2 visibleOrigin;
    };
    // The frame is 2 times the design width and 1.6875 times its height. SHOW_ALL takes the
    // smaller scale: 960 * 1.6875 = 1620, leaving (1920 - 1620) / 2 = 150 at each side. NO_BORDER
    // takes the larger: 640 * 2 = 1280 overflows by 200, so y is -100 and the visible part starts
    // 100 / 2 = 50 design units up. FIXED_HEIGHT rounds the width 1920 / 1.6875 = 1137.78 up to
    // 1138, which makes the viewport 1920.375 wide and shifts it by half the excess, -0.1875.
    const Case cases[] = {
        {ax::ResolutionPolicy::EXACT_FIT, 2.0f, 1.6875f, {0, 0, 1920, 1080}, {960, 640}, {960, 640}, {0, 0}},
        {ax::ResolutionPolicy::SHOW_ALL,
         1.6875f,
         1.6875f,
         {150, 0, 1620, 1080},
         {960, 640},
         {960, 640},
         {0, 0}},
        {ax::ResolutionPolicy::NO_BORDER, 2.0f, 2.0f, {0, -100, 1920, 1280}, {960, 640}, {960, 540}, {0, 50}},
        {ax::ResolutionPolicy::FIXED_HEIGHT,
         1.6875f,
         1.6875f,
         {-0.1875f, 0, 1920.375f, 1080},
         {1138, 640},
         {1138, 640},
         {0, 0}},
        {ax::ResolutionPolicy::FIXED_WIDTH, 2.0f, 2.0f, {0, 0, 1920, 1080}, {960, 540}, {960, 540}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.policy));
        // A new view for each case, since the fixed policies rewrite the design size and that must
        // not carry over into the next row.
        HeadlessView view;
        view.setFrameSize(1920.0f, 1080.0f);
        view.setDesignResolutionSize(960.0f, 640.0f, c.policy);
        EXPECT_FLOAT_EQ(view.getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(view.getScaleY(), c.scaleY);
        const ax::Rect& vp = view.getViewPortRect();
        EXPECT_FLOAT_EQ(vp.origin.x, c.viewport.origin.x);
        EXPECT_FLOAT_EQ(vp.origin.y, c.viewport.origin.y);
        EXPECT_FLOAT_EQ(vp.size.width, c.viewport.size.width);
        EXPECT_FLOAT_EQ(vp.size.height, c.viewport.size.height);
        EXPECT_EQ(view.getDesignResolutionSize(), c.design);
        EXPECT_EQ(view.getVisibleSize(), c.visibleSize);
        EXPECT_EQ(view.getVisibleOrigin(), c.visibleOrigin);
        EXPECT_EQ(view.getVisibleRect(), ax::Rect(c.visibleOrigin, c.visibleSize));
        EXPECT_EQ(ax::Director::getInstance()->getWinSize(), c.design)
            << "the window size follows the design";
    }
}

TEST_F(GLViewTest, ZoomsFollowFixedPoliciesOnly)
{
    HeadlessView view;
    view.setFrameSize(1920.0f, 1080.0f);
    view.setDesignResolutionSize(960.0f, 640.0f, ax::ResolutionPolicy::FIXED_HEIGHT);
    EXPECT_FLOAT_EQ(view.getRealSizeZoom(), 1.6875f);
    // The inverse of the zoom above: 1 / 1.6875 = 0.5925926.
    EXPECT_FLOAT_EQ(view.getScaleSizeZoom(), 0.5925926f);
    view.setDesignResolutionSize(960.0f, 640.0f, ax::ResolutionPolicy::SHOW_ALL);
    EXPECT_FLOAT_EQ(view.getRealSizeZoom(), 1.6875f) << "other policies keep the previous zoom";
    EXPECT_FLOAT_EQ(view.getScaleSizeZoom(), 0.5925926f);
    view.setDesignResolutionSize(960.0f, 640.0f, ax::ResolutionPolicy::FIXED_WIDTH);
    EXPECT_FLOAT_EQ(view.getRealSizeZoom(), 2.0f);
    EXPECT_FLOAT_EQ(view.getScaleSizeZoom(), 0.5f);

    // Here the frame is half the design height, a scale of 0.5, yet both zooms stay at 1: a frame
    // smaller than the design does not zoom below one.
    HeadlessView small;
    small.setFrameSize(480.0f, 320.0f);
    small.setDesignResolutionSize(960.0f, 640.0f, ax::ResolutionPolicy::FIXED_HEIGHT);
    EXPECT_FLOAT_EQ(small.getRealSizeZoom(), 1.0f);
    EXPECT_FLOAT_EQ(small.getScaleSizeZoom(), 1.0f);
}

TEST_F(GLViewTest, FrameSizeSeedsTheDesignSizeOnceAndZeroDesignIsIgnored)
{
    HeadlessView view;
    view.setFrameSize(800.0f, 600.0f);
    EXPECT_EQ(view.getDesignResolutionSize(), ax::Size(800.0f, 600.0f));
    view.setFrameSize(1024.0f, 768.0f);
    EXPECT_EQ(view.getDesignResolutionSize(), ax::Size(800.0f, 600.0f));

    // One call for each dimension: a zero in either one rejects the whole call, so the policy
    // stays UNKNOWN too.
    view.setDesignResolutionSize(0.0f, 100.0f, ax::ResolutionPolicy::SHOW_ALL);
    view.setDesignResolutionSize(100.0f, 0.0f, ax::ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(view.getDesignResolutionSize(), ax::Size(800.0f, 600.0f));
    EXPECT_EQ(view.getResolutionPolicy(), ax::ResolutionPolicy::UNKNOWN);
}

TEST_F(GLViewTest, ViewportInPointsBecomesTheCamerasDefaultViewport)
{
    HeadlessView view;
    view.setFrameSize(1920.0f, 1080.0f);
    view.setDesignResolutionSize(960.0f, 640.0f, ax::ResolutionPolicy::SHOW_ALL);
    view.setViewPortInPoints(10.0f, 20.0f, 100.5f, 50.0f);
    const ax::Viewport& vp = ax::Camera::getDefaultViewport();
    EXPECT_EQ(vp.x, 166); // trunc(10 * 1.6875 + 150)
    EXPECT_EQ(vp.y, 33);  // trunc(20 * 1.6875)
    // Sizes are scaled without the 150 offset and truncated: 100.5 * 1.6875 = 169.59 gives 169,
    // and 50 * 1.6875 = 84.375 gives 84.
    EXPECT_EQ(vp.width, 169u);
    EXPECT_EQ(vp.height, 84u);

    // Values no integer can hold saturate instead of being undefined.
    view.setViewPortInPoints(-1e30f, 1e30f, -5.0f, 1e30f);
    EXPECT_EQ(ax::Camera::getDefaultViewport().x, INT32_MIN);
    EXPECT_EQ(ax::Camera::getDefaultViewport().y, INT32_MAX);
    // Width and height are unsigned, so a negative size clamps to 0, while a negative origin is
    // kept down to the signed minimum.
    EXPECT_EQ(ax::Camera::getDefaultViewport().width, 0u);
    EXPECT_EQ(ax::Camera::getDefaultViewport().height, UINT32_MAX);
}

// Touch cases run against the Director's dispatcher with a recording listener.
class GLViewTouchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = new HeadlessView();
        view->setFrameSize(1920.0f, 1080.0f);
        view->setDesignResolutionSize(960.0f, 640.0f, ax::ResolutionPolicy::SHOW_ALL);
        ax::Director::getInstance()->setGLView(view);
        dispatcher = ax::Director::getInstance()->getEventDispatcher();
        // A disabled dispatcher delivers nothing, which would leave the recording empty.
        dispatcher->setEnabled(true);
        listener = ax::EventListenerTouchAllAtOnce::create();
        // Builds one callback per phase. Each dispatch adds one line, so two touches in one event
        // give "began 0 1" and two separate events give two lines. The closures keep the fixture
        // pointer, so the listener must be removed before the fixture goes away.
        auto record = [this](const char* what)
        {
            return [this, what](const std::vector<ax::Touch*>& touches, ax::Event*)
            {
                std::string line = what;
                for (ax::Touch* touch : touches)
                {
                    line += " " + std::to_string(touch->getID());
                }
                events.push_back(line);
            };
        };
        listener->onTouchesBegan = record("began");
        listener->onTouchesMoved = record("moved");
        listener->onTouchesEnded = record("ended");
        listener->onTouchesCancelled = record("cancelled");
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
    }
    void TearDown() override
    {
        // Cancel whatever a test left down: the touch table is process-wide.
        view->setInteractive(false);
        view->setInteractive(true);
        // Removed before the pool is cleared, while the reference from create() still keeps the
        // listener alive. No main loop runs here to drain the pool, so that is done by hand.
        dispatcher->removeEventListener(listener);
        view->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // The Director ends the view with itself; the next test starts without either.
        ax::Director::destroyInstance();
    }

    // Presses all ids at one window point, which SHOW_ALL maps to (10, 20) in the view: (166.875 -
    // 150) / 1.6875 = 10 and 33.75 / 1.6875 = 20. The last argument is the touch type that
    // getTouchType() returns.
    void begin(std::vector<intptr_t> ids)
    {
        std::vector<float> xs(ids.size(), 150.0f + 16.875f);
        std::vector<float> ys(ids.size(), 33.75f);
        view->handleTouchesBegin(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data(), 1);
    }
    // Moves to the lower bound of the viewport on both axes, x = 150 and y = 0, which is (0, 0) in
    // view coordinates.
    void move(std::vector<intptr_t> ids)
    {
        std::vector<float> xs(ids.size(), 150.0f);
        std::vector<float> ys(ids.size(), 0.0f);
        view->handleTouchesMove(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }
    void end(std::vector<intptr_t> ids)
    {
        std::vector<float> xs(ids.size(), 0.0f);
        std::vector<float> ys(ids.size(), 0.0f);
        view->handleTouchesEnd(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }

    HeadlessView* view = nullptr;
    ax::EventDispatcher* dispatcher = nullptr;
    ax::EventListenerTouchAllAtOnce* listener = nullptr;
    std::vector<std::string> events;
};

TEST_F(GLViewTouchTest, TouchesGetViewCoordinatesAndTheLowestFreeSlot)
{
    begin({1001});
    // ASSERT, because the next line indexes the list and an empty one would be read out of bounds.
    ASSERT_EQ(view->getAllTouches().size(), 1u);
    ax::Touch* touch = view->getAllTouches()[0];
    EXPECT_EQ(touch->getLocationInView(), ax::Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch->getTouchType(), 1);

    begin({1001, 1002});
    EXPECT_EQ(events, (std::vector<std::string>{"began 0", "began 1"}))
        << "a touch already down does not begin";

    end({1001});
    begin({1003});
    EXPECT_EQ(events.back(), "began 0") << "the freed slot is reused first";
    EXPECT_EQ(view->getAllTouches().size(), 2u);
}

TEST_F(GLViewTouchTest, SixteenthTouchIsIgnored)
{
    std::vector<intptr_t> ids;
    for (intptr_t i = 0; i < 16; ++i)
    {
        ids.push_back(500 + i);
    }
    begin(ids);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(view->getAllTouches().size(), 15u);
    std::string expected = "began";
    for (int i = 0; i < 15; ++i)
    {
        expected += " " + std::to_string(i);
    }
    EXPECT_EQ(events[0], expected);
    // Id 515 is the last of 500 to 515, the one that found all 15 slots taken.
    end({515});
    EXPECT_EQ(events.size(), 1u) << "the ignored touch never ends";
}

TEST_F(GLViewTouchTest, MovesAndEndsSkipInactiveIds)
{
    begin({7});
    // The unknown id comes first, so this also shows that skipping it does not stop the loop
    // before 7.
    move({99, 7});
    end({99});
    EXPECT_EQ(events, (std::vector<std::string>{"began 0", "moved 0"}));
    EXPECT_EQ(view->getAllTouches()[0]->getLocationInView(), ax::Vec2(0.0f, 0.0f));
    end({7});
    EXPECT_EQ(events.back(), "ended 0");
    EXPECT_TRUE(view->getAllTouches().empty());
}

TEST_F(GLViewTouchTest, SwitchingInteractivityOffCancelsEveryTouch)
{
    begin({1, 2});
    view->setInteractive(false);
    EXPECT_EQ(events, (std::vector<std::string>{"began 0 1", "cancelled 0 1"}));
    EXPECT_TRUE(view->getAllTouches().empty());
    begin({3});
    move({1});
    EXPECT_EQ(events.size(), 2u) << "begins and moves are ignored while off";
    view->setInteractive(true);
    // Id 3 was also pressed while input was off. That it begins now, in slot 0, shows the earlier
    // press left no entry and the cancel freed the slots.
    begin({3});
    EXPECT_EQ(events.back(), "began 0");
}

// A listener that ends every touch from inside the began callback must not leave the
// event holding freed touches for the listeners after it.
TEST_F(GLViewTouchTest, TouchEndedFromInsideItsBeganDispatchStaysValid)
{
    auto* ender = ax::EventListenerTouchAllAtOnce::create();
    ender->onTouchesBegan = [this](const std::vector<ax::Touch*>&, ax::Event*) { end({42}); };
    // Lower priorities run first, so -1 puts this listener ahead of the recording one at 1. The
    // nested end is therefore dispatched in full before the recorder sees the outer began, which
    // gives "ended 0" before "began 0".
    dispatcher->addEventListenerWithFixedPriority(ender, -1);
    begin({42});
    // The fixture's teardown removes only its own listener, so this one has to go here.
    dispatcher->removeEventListener(ender);
    EXPECT_EQ(events, (std::vector<std::string>{"ended 0", "began 0"}));
    EXPECT_TRUE(view->getAllTouches().empty());
}

} // namespace
