/*
 * Checks how a timed action turns steps into progress, how the base action keeps its targets, and
 * how a Speed drives the action it wraps. The tests call startWithTarget, step and stop
 * themselves, with no manager in between, and read the outcome from getters or from the progress
 * list that a RecordingInterval fills. Objects made with new go into an Owned holder, apart from
 * one Speed whose release is itself under test. A test that gets a Speed from create opens a local
 * AutoreleasePool first, so that the pooled objects end with the test.
 */
#include "engine/2d/Action.h"

#include "engine/2d/ActionInterval.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "tests/engine/2d/ActionTestSupport.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using vorn::test::newNode;
using vorn::test::Owned;
using vorn::test::RecordingInterval;
using vorn::test::ScriptedAction;

// The base action's own behaviour, with nothing overridden but clone.
class PlainAction : public ax::Action
{
public:
    // No test here clones this type, so a null result is enough.
    PlainAction* clone() const override { return nullptr; }
};

// A plain action counts as done before it has ever been started, so code that waits for isDone
// does not wait on it.
TEST(Action, NewActionHasNoTagFlagsOrTargets)
{
    Owned<PlainAction> action(new PlainAction());
    EXPECT_EQ(action->getTag(), -1);
    EXPECT_EQ(action->getFlags(), 0u);
    EXPECT_EQ(action->getTarget(), nullptr);
    EXPECT_EQ(action->getOriginalTarget(), nullptr);
    EXPECT_EQ(action->reverse(), nullptr);
    EXPECT_TRUE(action->isDone());
}

TEST(Action, DescriptionWritesTheTagAndNothingAfterIt)
{
    Owned<PlainAction> action(new PlainAction());
    action->setTag(7);
    EXPECT_EQ(action->getDescription(), "<Action | Tag = 7");
    action->setTag(-1);
    EXPECT_EQ(action->getDescription(), "<Action | Tag = -1");
}

TEST(Action, StopClearsTheTargetAndKeepsTheOriginalTarget)
{
    Owned<ax::Node> node = newNode();
    Owned<PlainAction> action(new PlainAction());
    // The count is read before the start and compared afterwards, so the check does not depend on
    // how many references newNode leaves. As the action takes none, whoever starts it has to keep
    // the node alive while it runs.
    const uint32_t countBefore = node->getReferenceCount();

    action->startWithTarget(node.get());
    EXPECT_EQ(action->getTarget(), node.get());
    EXPECT_EQ(action->getOriginalTarget(), node.get());
    EXPECT_EQ(node->getReferenceCount(), countBefore) << "an action never retains its target";

    action->stop();
    EXPECT_EQ(action->getTarget(), nullptr);
    EXPECT_EQ(action->getOriginalTarget(), node.get());
}

TEST(ActionInterval, StepRuleProgressAndDone)
{
    struct Case
    {
        const char* name;
        float duration;
        // The dt passed to each step in turn; progress holds the value update must receive for the
        // same step, so both lists have equal length.
        std::vector<float> steps;
        std::vector<float> progress;
        // 1-based step after which isDone first reports true.
        size_t doneAfter;
    };
    const float nan = std::nanf("");
    // In the first case the opening 0.5 is ignored and gives 0. After that the elapsed time is
    // 0.5, 1.5 and 2.5 of 2 seconds, so progress is 0.25, 0.75 and, capped, 1. A duration of zero
    // reports 1 on its first step, a negative one reports 0, and both are done right then. The 0
    // in the last row means isDone never turns true, although progress has reached 1.
    const std::vector<Case> cases = {
        {"two seconds in halves and wholes", 2.0f, {0.5f, 0.5f, 1.0f, 1.0f}, {0.0f, 0.25f, 0.75f, 1.0f}, 4},
        {"zero duration finishes at once", 0.0f, {0.5f}, {1.0f}, 1},
        {"negative duration finishes at once", -1.0f, {0.5f}, {0.0f}, 1},
        {"the first step ignores even a huge dt", 1.0f, {100.0f, 0.5f, 0.5f}, {0.0f, 0.5f, 1.0f}, 3},
        {"an overshooting step gives exactly 1", 1.0f, {0.1f, 0.4f, 5.0f}, {0.0f, 0.4f, 1.0f}, 3},
        {"a not-a-number dt lands on 1", 1.0f, {0.0f, nan}, {0.0f, 1.0f}, 0},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Owned<ax::Node> node = newNode();
        Owned<RecordingInterval> action(RecordingInterval::make(c.duration));
        EXPECT_FLOAT_EQ(action->getDuration(), c.duration) << "the duration is stored unclamped";
        action->startWithTarget(node.get());

        // Stays 0 if no step finishes the action; only the first step that does is kept.
        size_t firstDone = 0;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            action->step(c.steps[i]);
            if (firstDone == 0 && action->isDone())
                firstDone = i + 1;
        }
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // expected length.
        ASSERT_EQ(action->progress.size(), c.progress.size());
        for (size_t i = 0; i < c.progress.size(); ++i)
            EXPECT_EQ(action->progress[i], c.progress[i]) << "step " << i + 1;
        EXPECT_EQ(firstDone, c.doneAfter);
    }
}

TEST(ActionInterval, StartingAgainBeginsFromTheStart)
{
    Owned<ax::Node> node = newNode();
    Owned<RecordingInterval> action(RecordingInterval::make(1.0f));
    action->startWithTarget(node.get());
    // Uses up the ignored first step, so the 2.0 that follows counts in full. The elapsed time
    // then reads 2.0 and is not cut to the duration of 1.
    action->step(0.0f);
    action->step(2.0f);
    ASSERT_TRUE(action->isDone());
    EXPECT_FLOAT_EQ(action->getElapsed(), 2.0f);

    action->stop();
    action->startWithTarget(node.get());
    EXPECT_FALSE(action->isDone());
    EXPECT_EQ(action->getElapsed(), 0.0f);
    // The recorder keeps its list across restarts, so the old entries must go before the new run
    // is compared. The 0.7 gives progress 0 because a restart also brings back the ignored first
    // step.
    action->progress.clear();
    action->step(0.7f);
    EXPECT_EQ(action->progress, std::vector<float>{0.0f});
}

TEST(ActionInterval, AmplitudeRateIsAlwaysZero)
{
    Owned<RecordingInterval> action(RecordingInterval::make(1.0f));
    action->setAmplitudeRate(3.5f);
    EXPECT_EQ(action->getAmplitudeRate(), 0.0f);
}

TEST(Speed, DoublesTheInnerActionsTime)
{
    Owned<ax::Node> node = newNode();
    // Declared before inner, so it is destroyed after it: the holder lets go first, and the speed
    // in the pool still has its own reference to the inner action until the pool drains.
    ax::AutoreleasePool pool("SpeedTest");
    Owned<RecordingInterval> inner(RecordingInterval::make(1.0f));
    ax::Speed* speed = ax::Speed::create(inner.get(), 2.0f);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->getInnerAction(), inner.get());
    EXPECT_EQ(speed->getSpeed(), 2.0f);

    // Starting the speed starts the inner action on the same node. Each step of 0.25 then arrives
    // inside as 0.5, giving progress 0, 0.5 and 1 over three steps.
    speed->startWithTarget(node.get());
    EXPECT_EQ(speed->getTarget(), node.get());
    EXPECT_EQ(inner->getTarget(), node.get());

    speed->step(0.25f); // the inner action's ignored first step
    speed->step(0.25f);
    EXPECT_FALSE(speed->isDone());
    speed->step(0.25f);
    EXPECT_TRUE(speed->isDone()) << "0.5 s of steps at speed 2 is the inner action's 1 s";
    EXPECT_EQ(inner->progress, (std::vector<float>{0.0f, 0.5f, 1.0f}));

    speed->stop();
    EXPECT_EQ(inner->stops, 1);
    EXPECT_EQ(speed->getTarget(), nullptr);
    EXPECT_EQ(inner->getTarget(), nullptr);
}

TEST(Speed, NullInnerActionPaths)
{
    vorn::test::LogCapture log;
    EXPECT_EQ(ax::Speed::create(nullptr, 1.0f), nullptr);
    EXPECT_TRUE(log.contains("Speed::initWithAction error: action is nullptr!\n"));

    // Built without initWithAction, so it has no inner action; every call below has to cope with
    // that.
    Owned<ax::Speed> empty(new ax::Speed());
    EXPECT_EQ(empty->reverse(), nullptr);
    EXPECT_EQ(empty->clone(), nullptr);
    empty->step(1.0f);
    empty->stop();
    EXPECT_TRUE(empty->isDone()) << "nothing to run";

    Owned<ax::Node> node = newNode();
    log.clear();
    empty->startWithTarget(node.get());
    // Matched in two pieces, so the text between the parentheses is left open.
    EXPECT_TRUE(log.contains("Speed::startWithTarget error: target("));
    EXPECT_TRUE(log.contains(") is nullptr!\n"));
    EXPECT_EQ(empty->getTarget(), nullptr) << "a refused start sets no target";
    EXPECT_EQ(empty->getOriginalTarget(), nullptr);
}

TEST(Speed, NullTargetIsRefusedWithoutStartingTheInnerAction)
{
    vorn::test::LogCapture log;
    ax::AutoreleasePool pool("SpeedTest");
    Owned<RecordingInterval> inner(RecordingInterval::make(1.0f));
    ax::Speed* speed = ax::Speed::create(inner.get(), 1.0f);
    speed->startWithTarget(nullptr);
    EXPECT_TRUE(log.contains("Speed::startWithTarget error: target(", int(ax::LogLevel::Error)));
    EXPECT_EQ(inner->getOriginalTarget(), nullptr);
}

TEST(Speed, CloneAndReverseWrapCopiesAtTheSameSpeed)
{
    ax::AutoreleasePool pool("SpeedTest");
    Owned<RecordingInterval> inner(RecordingInterval::make(1.5f));
    ax::Speed* speed = ax::Speed::create(inner.get(), 3.0f);

    ax::Speed* copy = speed->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getSpeed(), 3.0f);
    ASSERT_NE(copy->getInnerAction(), nullptr);
    // The copy must wrap an inner action of its own; sharing one would let two speeds drive the
    // same elapsed time.
    EXPECT_NE(copy->getInnerAction(), inner.get());
    EXPECT_FLOAT_EQ(copy->getInnerAction()->getDuration(), 1.5f);

    ax::Speed* reversed = speed->reverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(reversed->getSpeed(), 3.0f);
    // The cast is needed to reach the reversed flag, which only RecordingInterval has.
    auto* reversedInner = dynamic_cast<RecordingInterval*>(reversed->getInnerAction());
    ASSERT_NE(reversedInner, nullptr);
    EXPECT_TRUE(reversedInner->reversed);
}

TEST(Speed, HoldsOneReferenceToItsInnerAction)
{
    Owned<RecordingInterval> first(RecordingInterval::make(1.0f));
    Owned<RecordingInterval> second(RecordingInterval::make(1.0f));
    // Kept as a raw pointer so that the test can release it and watch its reference to the inner
    // action go.
    auto* speed = new ax::Speed();
    ASSERT_TRUE(speed->initWithAction(first.get(), 1.0f));
    // One reference is the holder's, taken over from new, and one is the speed's.
    EXPECT_EQ(first->getReferenceCount(), 2u);

    speed->setInnerAction(first.get());
    EXPECT_EQ(first->getReferenceCount(), 2u) << "setting the held action again changes nothing";

    speed->setInnerAction(second.get());
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 2u);

    speed->release();
    EXPECT_EQ(second->getReferenceCount(), 1u);
}

} // namespace
