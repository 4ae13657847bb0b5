/*
 * Drives tween and coroutine actions by hand, through startWithTarget and then update or step, or
 * through an ActionManager, and checks what reaches the target and when. The tween test records
 * the delivered values with their keys. The coroutine tests cover the frame in which a body
 * resumes, actions without a body, the destruction of a suspended frame and an exception thrown by
 * the body. Objects made with new are released by hand, while those from create are left to the
 * autorelease pool.
 */
#include "engine/2d/ActionTween.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionCoroutine.h"
#include "engine/2d/ActionInterval.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/ActionTransform.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{

using ax::Vec2;

// The tween looks for its delegate in the target itself, so this class has to be both node and
// delegate.
class TweenedNode : public ax::Node, public ax::ActionTweenDelegate
{
public:
    // The key comes as a string_view; it is copied into a string that stays valid after the call.
    void updateTweenAction(float value, std::string_view key) override { values.emplace_back(value, key); }
    std::vector<std::pair<float, std::string>> values;
};

class ActionTweenTest : public ::testing::Test
{
protected:
    // No main loop drains the pool here, so autoreleased actions would otherwise live on into the
    // next test.
    void TearDown() override { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(ActionTweenTest, HandsTheValueWithItsKeyAndLandsExactlyOnTheEnd)
{
    auto* node = new TweenedNode();
    auto* tween = ax::ActionTween::create(2.0f, "zoomScale", 0.0f, 100.0f);
    tween->startWithTarget(node);
    // The argument is the fraction of the duration, not seconds: 0.5 of the way from 0 to 100
    // gives 50, whatever the 2 seconds.
    tween->update(0.5f);
    tween->update(1.0f);
    ASSERT_EQ(node->values.size(), 2u);
    EXPECT_FLOAT_EQ(node->values[0].first, 50.0f);
    EXPECT_EQ(node->values[0].second, "zoomScale");
    // Compared exactly, without float tolerance: at time 1 no rounding of the interpolation may
    // remain.
    EXPECT_EQ(node->values[1].first, 100.0f);

    node->values.clear();
    // Reversing swaps the two ends and keeps the key, so 10 to 20 runs from 20 to 10.
    auto* reversed = ax::ActionTween::create(1.0f, "width", 10.0f, 20.0f)->reverse();
    reversed->startWithTarget(node);
    reversed->update(0.0f);
    reversed->update(1.0f);
    ASSERT_EQ(node->values.size(), 2u);
    EXPECT_EQ(node->values[0], (std::pair<float, std::string>{20.0f, "width"}));
    EXPECT_EQ(node->values[1], (std::pair<float, std::string>{10.0f, "width"}));

    // A plain node is no delegate: the tween runs without effect.
    auto* plain = new ax::Node();
    auto* clone = tween->clone();
    clone->startWithTarget(plain);
    clone->update(0.5f);
    EXPECT_FLOAT_EQ(clone->getDuration(), 2.0f);
    plain->release();
    node->release();
}

// A guard in the coroutine frame counts its destruction.
struct FrameGuard
{
    // Points to a counter of the test, which must outlive the coroutine frame.
    int* destroyed;
    ~FrameGuard() { ++*destroyed; }
};

TEST_F(ActionTweenTest, ACoroutineResumesTheFrameAfterItsActionReportedDone)
{
    auto* node = new ax::Node();
    std::vector<std::string> journal;
    int frame = 0;
    // Captures live in the closure object, not in the coroutine frame, so the closure must exist
    // for as long as the body can resume.
    auto body = [&]() -> ax::Coroutine
    {
        journal.push_back("start " + std::to_string(frame));
        co_await ax::MoveBy::create(0.25f, Vec2(10, 0));
        journal.push_back("moved " + std::to_string(frame));
        // Waits for no action, just for the next step, hence the move from frame 6 to 7.
        co_await std::suspend_always{};
        journal.push_back("one frame later " + std::to_string(frame));
    };
    ax::ActionManager manager;
    auto* action = ax::ActionCoroutine::create(body);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(journal.empty()) << "made suspended";
    manager.addAction(action, node, false);
    // The limit of 10 ends the loop even if the coroutine never finishes.
    for (frame = 1; frame <= 10 && manager.getNumberOfRunningActions() > 0; ++frame)
        manager.update(0.1f);
    // Frame 1 starts the body and the move; the move's first step (frame 2) starts its clock,
    // frames 3 to 5 bring it to 0.3 s >= 0.25 s, done in frame 5; the body resumes in frame 6.
    EXPECT_EQ(journal, (std::vector<std::string>{"start 1", "moved 6", "one frame later 7"}));
    EXPECT_EQ(node->getPosition(), Vec2(10, 0));
    EXPECT_EQ(manager.getNumberOfRunningActions(), 0u);
    node->release();
}

TEST_F(ActionTweenTest, CoroutineActionsWithoutABodyAreDoneAndCannotBeCopied)
{
    EXPECT_EQ(ax::ActionCoroutine::create(std::function<ax::Coroutine()>()), nullptr);
    auto* empty = new ax::ActionCoroutine();
    EXPECT_TRUE(empty->isDone());
    empty->step(0.1f);
    EXPECT_EQ(empty->reverse(), nullptr);
    EXPECT_EQ(empty->clone(), nullptr);
    empty->release();
}

TEST_F(ActionTweenTest, DestroyingTheActionDestroysASuspendedFrame)
{
    int destroyed = 0;
    auto body = [&destroyed]() -> ax::Coroutine
    {
        FrameGuard guard{&destroyed};
        co_await ax::DelayTime::create(100.0f);
    };
    auto* node = new ax::Node();
    auto* action = new ax::ActionCoroutine();
    ASSERT_TRUE(action->initWithCoroutine(body));
    action->startWithTarget(node);
    // Runs the body up to its co_await; the guard now lives in the suspended frame, held there by
    // the 100 second delay.
    action->step(0.0f);
    EXPECT_EQ(destroyed, 0);
    // A second body replaces the first: the old frame goes first.
    ASSERT_TRUE(action->initWithCoroutine(body));
    EXPECT_EQ(destroyed, 1);
    // The new body is made suspended, so without this step its guard would not exist yet and the
    // count would stay at 1.
    action->step(0.0f);
    action->release();
    EXPECT_EQ(destroyed, 2);
    node->release();
}

TEST_F(ActionTweenTest, AnExceptionEndsTheCoroutineWithOneLine)
{
    auto body = []() -> ax::Coroutine
    {
        // Splits the run in two: the first step stops here and the second reaches the throw.
        co_await std::suspend_always{};
        throw std::runtime_error("broken script step");
    };
    auto* node = new ax::Node();
    auto* action = ax::ActionCoroutine::create(body);
    action->startWithTarget(node);
    vorn::test::LogCapture log;
    action->step(0.0f);
    EXPECT_FALSE(action->isDone());
    // The exception must not leave step(); it becomes a log line and the action counts as done.
    action->step(0.0f);
    EXPECT_TRUE(action->isDone());
    EXPECT_TRUE(log.contains("Coroutine: the body ended with an exception: broken script step"));
    node->release();
}

} // namespace
