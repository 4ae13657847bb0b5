/*
 * Drives a ScrollView through its public calls and simulated touches, then checks its offsets,
 * zoom, container and the reports its delegate gets. A typical test builds a view in the fixture's
 * scene, sends touches or asks for an offset, advances time with step() and compares exact
 * positions. Time moves only when a test steps it, so each animated result follows from the steps
 * taken. Only the last two tests run whole director frames, because they depend on more than
 * timers and actions. The delegate's counters run on through a test, so reports are measured
 * against an earlier reading.
 */
#include "engine/ui/extension/ScrollView.h"

#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scheduler.h"
#include "engine/fonts/Device.h"
#include "engine/ui/extension/ScrollViewDelegate.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::extension::ScrollView;

namespace
{

class CountingScrollDelegate : public ax::extension::ScrollViewDelegate
{
public:
    void scrollViewDidScroll(ScrollView*) override { ++scrolls; }
    void scrollViewDidZoom(ScrollView*) override { ++zooms; }
    int scrolls = 0;
    int zooms = 0;
};

// A view at the scene's origin over a plain container; frames are stepped through the
// scheduler alone (timers and actions, no drawing).
class ExtensionScrollViewTest : public vorn::test::WidgetSceneTest
{
protected:
    // The scene keeps the view alive and the returned pointer is borrowed: once a test removes the
    // view from its parent, the pointer may dangle unless the test holds its own reference. The
    // delegate is attached after the sizes and flags are set, so anything those calls might report
    // is not counted.
    ScrollView* makeView(Size viewSize, Size contentSize, int direction, bool bounceable)
    {
        ScrollView* view = ScrollView::create(viewSize);
        view->setContentSize(contentSize);
        view->setDirection(direction);
        view->setBounceable(bounceable);
        view->setDelegate(&delegate);
        scene->addChild(view);
        return view;
    }

    void step(float dt = 1.0f / 60.0f) { director->getScheduler()->update(dt); }

    // Points a finger must travel before a drag starts (plus one).
    float pastThreshold() const
    {
        // The distance is worked out in device pixels from the DPI and divided by the mean of the
        // two view scales to get points. At 160 DPI and scale 1 that is 7, and the added point
        // makes it 8. So the returned value lies one point past the threshold, and the value less
        // 2 lies one point short of it.
        const ax::GLView* glView = director->getGLView();
        const float scale = (glView->getScaleX() + glView->getScaleY()) / 2.0f;
        return 0.04375f * static_cast<float>(ax::Device::getDPI()) / scale + 1.0f;
    }

    CountingScrollDelegate delegate;
};

TEST_F(ExtensionScrollViewTest, InitialStateFollowsInitWithViewSize)
{
    ScrollView* view = ScrollView::create();
    scene->addChild(view);
    EXPECT_EQ(view->getViewSize(), Size(200, 200));
    EXPECT_EQ(view->getDirection(), ScrollView::BOTH);
    EXPECT_TRUE(view->isBounceable());
    EXPECT_TRUE(view->isClippingToBounds());
    EXPECT_TRUE(view->isTouchEnabled());
    EXPECT_EQ(view->getZoomScale(), 1.0f);
    ASSERT_NE(view->getContainer(), nullptr);
    EXPECT_EQ(view->getContainer()->getParent(), view);
    EXPECT_EQ(view->getContainer()->getAnchorPoint(), Vec2(0, 0));

    // Children other than the container go into it; removing finds them there.
    ax::Node* child = ax::Node::create();
    view->addChild(child, 3, 7);
    EXPECT_EQ(child->getParent(), view->getContainer());
    EXPECT_EQ(child->getLocalZOrder(), 3);
    EXPECT_EQ(child->getTag(), 7);
    // The child was made by create() and the pool has not been cleared yet, so the pointer stays
    // valid after the removal and can be added again below.
    view->removeChild(child);
    EXPECT_EQ(child->getParent(), nullptr);

    // The view's content size is the container's; its node size stays the view size.
    view->setContentSize(Size(300, 500));
    EXPECT_EQ(view->getContentSize(), Size(300, 500));
    EXPECT_EQ(view->getViewSize(), Size(200, 200));
    // Passing null must not leave the view without a container, since sizes, offsets and children
    // all go through it.
    view->setContainer(nullptr);
    EXPECT_NE(view->getContainer(), nullptr);

    // Clearing the view clears the container and keeps it; so does a container taken out.
    view->addChild(ax::Node::create());
    view->removeAllChildren();
    ASSERT_EQ(view->getContainer()->getParent(), view);
    EXPECT_EQ(view->getContainer()->getChildrenCount(), 0u);
    view->addChild(child);
    EXPECT_EQ(child->getParent(), view->getContainer());
    view->getContainer()->removeFromParent();
    // Clearing the pool drops the reference left by create(), so the container taken out survives
    // only if the view holds one of its own. The offset calls that follow would otherwise reach a
    // destroyed node.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    view->setContentOffset(Vec2(0, -10));
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -10));
    ax::Node* replacement = ax::Node::create();
    view->setContainer(replacement);
    EXPECT_EQ(view->getContainer(), replacement);
    EXPECT_EQ(replacement->getParent(), view);
    view->setTouchEnabled(false);
    EXPECT_FALSE(view->isTouchEnabled());
}

TEST_F(ExtensionScrollViewTest, NonAnimatedOffsetsAreClampedOnlyWhenNotBounceable)
{
    struct Case
    {
        Size view;
        Size content;
        int direction;
        bool bounceable;
        Vec2 asked;
        Vec2 expected;
    };
    // The lower limit is the view size less the content size and the upper limit is 0. For height
    // 200 over 600 the range is -400 to 0, so 50 becomes 0 and -500 becomes -400, while a
    // bounceable view keeps 50. When the content is smaller the limits cross and the lower one
    // wins: 500 is cut to 0 and then raised to 100, and -40 is raised to 100 as well.
    const std::vector<Case> cases = {
        {Size(200, 200), Size(200, 600), ScrollView::VERTICAL, false, Vec2(0, 50), Vec2(0, 0)},
        {Size(200, 200), Size(200, 600), ScrollView::VERTICAL, false, Vec2(0, -500), Vec2(0, -400)},
        {Size(200, 200), Size(200, 600), ScrollView::VERTICAL, true, Vec2(0, 50), Vec2(0, 50)},
        // A container smaller than the view: min (100, 100) lies above max (0, 0).
        {Size(200, 400), Size(100, 300), ScrollView::BOTH, false, Vec2(0, 0), Vec2(100, 100)},
        {Size(200, 400), Size(100, 300), ScrollView::BOTH, false, Vec2(-40, 30), Vec2(100, 100)},
        {Size(200, 400), Size(100, 300), ScrollView::BOTH, false, Vec2(500, -500), Vec2(100, 100)},
    };
    for (const Case& c : cases)
    {
        ScrollView* view = makeView(c.view, c.content, c.direction, c.bounceable);
        // The delegate is shared by the views of all cases, so the count is compared with its
        // value just before the call. One offset set without animation gives exactly one report,
        // even when the offset is clamped.
        const int before = delegate.scrolls;
        view->setContentOffset(c.asked, false);
        EXPECT_EQ(view->getContentOffset(), c.expected) << c.asked.x << ", " << c.asked.y;
        EXPECT_EQ(delegate.scrolls, before + 1);
        view->removeFromParent();
    }
    ScrollView* small = makeView(Size(200, 400), Size(100, 300), ScrollView::BOTH, false);
    EXPECT_EQ(small->minContainerOffset(), Vec2(100, 100));
    EXPECT_EQ(small->maxContainerOffset(), Vec2(0, 0));
}

TEST_F(ExtensionScrollViewTest, AnimatedOffsetMovesInTheGivenTimeAndReportsEveryFrame)
{
    ScrollView* view = makeView(Size(200, 200), Size(200, 600), ScrollView::VERTICAL, true);
    view->setContentOffsetInDuration(Vec2(0, -300), 0.5f);
    // The zero step lets the move begin before any time counts. The six steps after it add up to
    // 0.6 seconds against a duration of 0.5, so rounding in the sums cannot leave the move
    // unfinished.
    step(0.0f);
    for (int i = 0; i < 5; ++i)
        step(0.1f);
    step(0.1f);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -300));
    const int settled = delegate.scrolls;
    EXPECT_GE(settled, 5);
    step(0.1f);
    EXPECT_EQ(delegate.scrolls, settled) << "the per-frame report stops with the move";

    // Stopping a running move reports once and leaves the container where it was.
    view->setContentOffset(Vec2(0, -100), true);
    step(0.05f);
    const float halfway = view->getContentOffset().y;
    view->stopAnimatedContentOffset();
    // Were the move still running, this extra time would carry the container on and the comparison
    // with the halfway position would fail.
    step(0.2f);
    EXPECT_EQ(view->getContentOffset().y, halfway);
    // Stopping again with no move running has to be harmless; getting through the call is the
    // whole check.
    view->stopAnimatedContentOffset();
}

TEST_F(ExtensionScrollViewTest, TheFirstMovePastTheThresholdOnlyStartsTheDrag)
{
    ScrollView* view = makeView(Size(200, 200), Size(200, 600), ScrollView::VERTICAL, true);
    view->setContentOffset(Vec2(0, -200));
    const float threshold = pastThreshold();
    begin(100, 100);
    move(100, 100 + threshold - 2.0f);
    EXPECT_FALSE(view->isTouchMoved());
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -200));
    move(100, 100 + threshold);
    EXPECT_TRUE(view->isTouchMoved());
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -200)) << "the crossing move is swallowed";
    // The offset changes by 20, from -200 to -180, although the finger is much further from where
    // it went down. Travel counts from the move that crossed the threshold, so the content does
    // not jump when the drag starts.
    move(100, 100 + threshold + 20.0f);
    EXPECT_FLOAT_EQ(view->getContentOffset().y, -180.0f);
    end(100, 100 + threshold + 20.0f);
}

TEST_F(ExtensionScrollViewTest, PastTheLimitsADragIsDampedTo35Percent)
{
    ScrollView* view = makeView(Size(200, 200), Size(200, 600), ScrollView::VERTICAL, true);
    // The upper limit is 0, so the drag starts with the container already 10 past it, which a
    // bounceable view allows. Of the 20 points dragged, 7 are applied, giving 17.
    view->setContentOffset(Vec2(0, 10));
    begin(100, 100);
    const float threshold = pastThreshold();
    move(100, 100 + threshold);
    ASSERT_TRUE(view->isTouchMoved());
    move(100, 100 + threshold + 20.0f);
    EXPECT_NEAR(view->getContentOffset().y, 10.0f + 20.0f * 0.35f, 1e-4f);
    end(100, 100 + threshold + 20.0f);
}

TEST_F(ExtensionScrollViewTest, InertiaDecaysBy95PercentAFrame)
{
    // The content is tall enough to keep the limits out of the way: offsets range from -5800 to 0,
    // and a first step of 10 shrinking by 0.95 each time adds up to less than 200 points.
    ScrollView* view = makeView(Size(200, 200), Size(200, 6000), ScrollView::VERTICAL, true);
    view->setContentOffset(Vec2(0, -3000));
    begin(100, 100);
    const float threshold = pastThreshold();
    move(100, 100 + threshold);
    move(100, 100 + threshold + 10.0f);
    end(100, 100 + threshold + 10.0f);
    ASSERT_FLOAT_EQ(view->getContentOffset().y, -2990.0f);

    std::vector<float> steps;
    float last = view->getContentOffset().y;
    for (int frame = 0; frame < 90; ++frame)
    {
        step();
        const float now = view->getContentOffset().y;
        // Frames before the first movement are skipped, so steps[0] is the first inertia step
        // whichever frame it falls on. After that every frame is recorded, still ones included,
        // because the end of the motion is checked too.
        if (now != last || !steps.empty())
            steps.push_back(now - last);
        last = now;
    }
    ASSERT_GE(steps.size(), 50u);
    for (int n = 0; n < 10; ++n)
        EXPECT_NEAR(steps[n], 10.0f * std::pow(0.95f, static_cast<float>(n)), 1e-3f) << "frame " << n;
    // It stops after the step that leaves at most 1 for the next: 10 x 0.95^45 < 1.
    EXPECT_NEAR(steps[44], 10.0f * std::pow(0.95f, 44.0f), 1e-3f);
    for (size_t n = 45; n < steps.size(); ++n)
        ASSERT_EQ(steps[n], 0.0f) << "frame " << n;
}

TEST_F(ExtensionScrollViewTest, AFlingLeavesASmallContainerSettledAtTheLeftAndTop)
{
    ScrollView* view = makeView(Size(200, 400), Size(100, 300), ScrollView::BOTH, false);
    begin(50, 50);
    const float threshold = pastThreshold();
    move(50 + threshold, 50);
    move(50 + threshold + 30.0f, 50 + 30.0f);
    end(50 + threshold + 30.0f, 50 + 30.0f);
    // The limits are crossed here, with the lower at (100, 100) and the upper at (0, 0), so the
    // drag itself is held at the lower one on both axes.
    EXPECT_EQ(view->getContentOffset(), Vec2(100, 100));
    for (int frame = 0; frame < 30; ++frame)
        step();
    // After the release x settles at its upper limit, 0, which is the left edge. With y pointing
    // up, y stays at its lower limit, 400 - 300 = 100, where the container's top meets the view's
    // top.
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 100));
}

TEST_F(ExtensionScrollViewTest, TwoTouchesZoomByTheirSpreadWithinTheLimits)
{
    ScrollView* view = makeView(Size(400, 300), Size(400, 300), ScrollView::BOTH, true);
    // Default limits 1 and 1: nothing changes.
    begin(100, 100, 1);
    begin(200, 100, 2);
    // The second touch ends the drag, so one finger's movement no longer scrolls while two are
    // down.
    EXPECT_FALSE(view->isDragging());
    move(250, 100, 2);
    EXPECT_EQ(view->getZoomScale(), 1.0f);
    end(250, 100, 2);
    end(100, 100, 1);

    view->setMinScale(0.5f);
    view->setMaxScale(3.0f);
    const int zooms = delegate.zooms;
    begin(100, 100, 1);
    begin(200, 100, 2);
    move(250, 100, 2);
    // The scale follows the ratio of the spreads: 100 points at the start and 150 now give 1.5.
    EXPECT_FLOAT_EQ(view->getZoomScale(), 1.5f);
    EXPECT_EQ(delegate.zooms, zooms + 1);
    // A third touch is taken but neither drags nor zooms.
    begin(300, 200, 3);
    move(350, 250, 3);
    EXPECT_FLOAT_EQ(view->getZoomScale(), 1.5f);
    end(350, 250, 3);
    end(250, 100, 2);
    end(100, 100, 1);

    // Limits given the wrong way round: the lower one wins, nothing breaks.
    view->setMinScale(2.0f);
    view->setMaxScale(0.5f);
    view->setZoomScale(1.0f);
    // The request for 1 is cut to the upper limit 0.5 and then raised to the lower limit 2, the
    // same precedence as for crossed offset limits.
    EXPECT_EQ(view->getZoomScale(), 2.0f);
}

TEST_F(ExtensionScrollViewTest, TwoTouchesAtOnePointDoNotZoom)
{
    ScrollView* view = makeView(Size(400, 300), Size(400, 300), ScrollView::BOTH, true);
    view->setMinScale(0.5f);
    view->setMaxScale(3.0f);
    begin(150, 100, 1);
    begin(150, 100, 2);
    // The starting spread is 0, so a plain ratio would be 50 / 0. The scale must stay at 1 and no
    // infinity may reach the offset.
    move(200, 100, 2);
    EXPECT_EQ(view->getZoomScale(), 1.0f);
    EXPECT_TRUE(std::isfinite(view->getContentOffset().x));
    end(200, 100, 2);
    end(150, 100, 1);
}

TEST_F(ExtensionScrollViewTest, AnimatedZoomTweensToTheScale)
{
    ScrollView* view = makeView(Size(200, 200), Size(200, 200), ScrollView::BOTH, true);
    // The limit has to be raised first: both default to 1, and a request for 2 would be clamped to
    // 1.
    view->setMaxScale(2.0f);
    view->setZoomScale(2.0f, true);
    step(0.0f);
    step(0.1f);
    const float between = view->getZoomScale();
    EXPECT_GT(between, 1.0f);
    EXPECT_LT(between, 2.0f);
    step(0.1f);
    EXPECT_FLOAT_EQ(view->getZoomScale(), 2.0f);
    // The zoom keeps the view's centre in place.
    EXPECT_NEAR(view->getContentOffset().x, -100.0f, 1e-3f);
    // The view's centre is at 100. At scale 2 the container point 100 lands at 200, so an offset
    // of -100 brings it back to the centre.
    EXPECT_NEAR(view->getContentOffset().y, -100.0f, 1e-3f);
}

TEST_F(ExtensionScrollViewTest, TouchesOutsideTheViewOrOnAHiddenViewAreNotTaken)
{
    ScrollView* view = makeView(Size(200, 200), Size(200, 600), ScrollView::VERTICAL, true);
    view->setPosition(Vec2(100, 50));
    // The view now covers x 100 to 300 and y 50 to 250, so this touch falls to its left and the
    // one at (150, 100) falls inside.
    begin(50, 100);
    EXPECT_FALSE(view->isDragging());
    end(50, 100);
    begin(150, 100);
    EXPECT_TRUE(view->isDragging());
    // Hidden while held: the held touch is kept and let go with the listener.
    view->setVisible(false);
    end(150, 100);
    view->setVisible(true);
    view->setTouchEnabled(false);
    EXPECT_FALSE(view->isDragging());
    EXPECT_FALSE(view->isNodeVisible(nullptr));
}

} // namespace

namespace
{

// A container that addChild would refuse is not taken: one line, and the view keeps its old
// container with its children; sizes and offsets still answer.
TEST_F(ExtensionScrollViewTest, ARefusedContainerLeavesTheOldOneInPlace)
{
    struct Case
    {
        const char* what;
        // The node to offer as `first`'s container; `second` is a view of no parent.
        ax::Node* (*offer)(ScrollView* first, ScrollView* second, ax::Node* elsewhere);
        const char* line;
    };
    // Each case reaches a refusal by its own route, told apart by the logged line. In the third,
    // the first view has no parent any more, so a walk up the parents finds nothing; the loop
    // shows only through the container that the second view still holds.
    const Case cases[] = {
        {"the view itself", [](ScrollView* first, ScrollView*, ax::Node*) -> ax::Node* { return first; },
         "ScrollView::setContainer: refused to add node tag 1 to itself"},
        {"the view it is the container of",
         [](ScrollView* first, ScrollView* second, ax::Node*) -> ax::Node*
         {
             first->removeFromParent();
             second->setContainer(first);
             return second;
         },
         "ScrollView::setContainer: refused child tag 2 named \"second\": it is an ancestor of node tag 1"},
        {"a view whose container it still is, though taken out",
         [](ScrollView* first, ScrollView* second, ax::Node*) -> ax::Node*
         {
             first->removeFromParent();
             second->setContainer(first);
             first->removeFromParent();
             return second;
         },
         "ScrollView::setContainer: refused node tag 2 named \"second\" as the container of node tag 1: its "
         "containers lead back to a view they hold; the old container stays"},
        {"a node with another parent",
         [](ScrollView*, ScrollView*, ax::Node* elsewhere) { return elsewhere; },
         "ScrollView::setContainer: refused child tag 3 named \"\": it already has a parent"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Some offers take the view out of the scene, so the test holds its own reference to keep
        // it alive through the checks.
        ax::RefPtr<ScrollView> first(makeView(Size(100, 100), Size(300, 400), ScrollView::BOTH, false));
        first->setTag(1);
        ax::RefPtr<ScrollView> second(ScrollView::create(Size(50, 50)));
        second->setTag(2);
        second->setName("second");
        ax::Node* holder = ax::Node::create();
        scene->addChild(holder);
        ax::Node* elsewhere = ax::Node::create();
        elsewhere->setTag(3);
        holder->addChild(elsewhere);
        ax::Node* old = first->getContainer();
        ax::Node* inside = ax::Node::create();
        first->addChild(inside);
        // The offer runs before the log capture starts, so nothing its own setup might log is
        // counted against the refusal.
        ax::Node* offered = c.offer(first.get(), second.get(), elsewhere);

        vorn::test::LogCapture log;
        first->setContainer(offered);
        EXPECT_EQ(log.count(c.line), 1u) << log.text();
        EXPECT_EQ(log.lines().size(), 1u) << log.text();
        // Initialised again with it: the same refusal, under the other name.
        first->initWithViewSize(Size(100, 100), offered);
        EXPECT_EQ(log.lines().size(), 2u) << log.text();
        EXPECT_EQ(first->getContainer(), old);
        EXPECT_EQ(old->getParent(), first.get());
        EXPECT_EQ(inside->getParent(), old);
        EXPECT_EQ(first->getContentSize(), Size(300, 400));
        // These limits come from the old container's size: 100 - 300 and 100 - 400.
        EXPECT_EQ(first->minContainerOffset(), Vec2(-200, -300));
        first->setContentOffset(Vec2(-10, -10));
        EXPECT_EQ(first->getContentOffset(), Vec2(-10, -10));
        director->mainLoop(1.0f / 60.0f);
        first->removeFromParent();
        holder->removeFromParent();
    }
}

// Drawn, then removed: after one more frame no draw step of the renderer holds a view. Several
// views, so that the frame's own clears cannot take over every draw step they left.
TEST_F(ExtensionScrollViewTest, RemovedViewsAreHeldByNothingAfterAFrame)
{
    std::vector<ScrollView*> views;
    for (int i = 0; i < 4; ++i)
    {
        views.push_back(ScrollView::create(Size(100, 100)));
        // The test's own reference keeps the pointers valid through the pool clear and the later
        // removal from the scene; the release at the end balances it.
        views.back()->retain();
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // With the pool cleared, the count no longer includes a pending release that a later frame
    // would carry out. The views are made alike, so the first one's count serves for all four.
    const uint32_t before = views.front()->getReferenceCount();
    for (ScrollView* view : views)
    {
        scene->addChild(view);
        // An animated move is started so that its action and per-frame report are in play too;
        // whatever they hold must also be gone once the view is removed.
        view->setContentOffset(Vec2(0, -10), true);
    }
    for (int frame = 0; frame < 3; ++frame)
        director->mainLoop(1.0f / 60.0f);
    for (ScrollView* view : views)
        view->removeFromParent();
    director->mainLoop(1.0f / 60.0f);
    for (ScrollView* view : views)
    {
        EXPECT_EQ(view->getReferenceCount(), before);
        view->release();
    }
}

} // namespace
