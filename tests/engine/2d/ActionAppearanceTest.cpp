/*
 * Checks the values that fade, tint, blink and float-callback actions produce at a given progress,
 * and how reversed and cloned actions relate to their source. Tests either drive an action by
 * hand, with startWithTarget first, then update with a chosen progress, then stop where the end
 * matters, or hand it to an ActionManager and advance time. Start values are captured when an
 * action starts, so the node's opacity, colour or visibility is set before that call. Actions made
 * by create are left to the autorelease pool, which the fixture clears after each test.
 */
#include "engine/2d/ActionAppearance.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"

#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace
{

using vorn::test::newNode;
using vorn::test::Owned;

class ActionAppearanceTest : public ::testing::Test
{
protected:
    // The locals of a test body are already destroyed when this runs, so actions still in the pool
    // outlive the nodes and captured variables of their test. Clearing here keeps them from piling
    // up across tests.
    void TearDown() override { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

// Starts the action on the node and runs it from progress 0 to its end.
void runToEnd(ax::ActionInterval* action, ax::Node* node)
{
    action->startWithTarget(node);
    // Progress is passed directly, so the duration plays no part: a 2 s action finishes here just
    // as a 1 s one does.
    action->update(0.0f);
    action->update(1.0f);
    action->stop();
}

TEST_F(ActionAppearanceTest, FadesTruncateTowardTheirTarget)
{
    struct Case
    {
        const char* label;
        // A factory rather than a pointer, so each action is created inside the loop, right before
        // it is used.
        std::function<ax::FadeTo*()> make;
        uint8_t startOpacity;
        float t;
        // Opacity after a single update(t), already reduced to the range 0 to 255.
        int expected;
    };
    // The expected numbers follow start + (target - start) * t, cut toward zero. Past the end, 0 +
    // 255 * 2 = 510 leaves 254; before the start, -255 leaves 1. In the last row the product is
    // about 2.55e11, too large for 32 bits, so the expected value is masked as an int64_t.
    const std::vector<Case> cases = {
        {"FadeTo 0 from 255, half: 127.5 truncates", [] { return ax::FadeTo::create(1.0f, 0); }, 255, 0.5f,
         127},
        {"FadeTo 255 from 0, half", [] { return ax::FadeTo::create(1.0f, 255); }, 0, 0.5f, 127},
        {"FadeTo 100 from 50, end", [] { return ax::FadeTo::create(1.0f, 100); }, 50, 1.0f, 100},
        {"FadeIn from 100 at start", [] { return ax::FadeIn::create(1.0f); }, 100, 0.0f, 100},
        {"FadeIn ends at 255", [] { return ax::FadeIn::create(1.0f); }, 100, 1.0f, 255},
        {"FadeOut ends at 0", [] { return ax::FadeOut::create(1.0f); }, 100, 1.0f, 0},
        // Eased progress can leave [0, 1]: the low 8 bits are kept, nothing is clamped.
        {"past the end wraps", [] { return ax::FadeTo::create(1.0f, 255); }, 0, 2.0f, 510 & 0xFF},
        {"before the start wraps", [] { return ax::FadeTo::create(1.0f, 255); }, 0, -1.0f, -255 & 0xFF},
        {"far past the end", [] { return ax::FadeTo::create(1.0f, 255); }, 0, 1.0e9f,
         static_cast<int>(static_cast<int64_t>(255.0f * 1.0e9f) & 0xFF)},
    };
    for (const Case& c : cases)
    {
        Owned<ax::Node> node = newNode();
        node->setOpacity(c.startOpacity);
        ax::FadeTo* fade = c.make();
        ASSERT_NE(fade, nullptr) << c.label;
        // The opacity must be set before this call, which is where the fade takes its start value:
        // FadeIn from 100 gives 100 at progress 0, not 0.
        fade->startWithTarget(node.get());
        fade->update(c.t);
        EXPECT_EQ(node->getOpacity(), c.expected) << c.label;
    }
}

// A fade and its reverse return the node to the opacity it had before the first fade.
TEST_F(ActionAppearanceTest, ReversedFadeReturnsToTheOpacityBeforeThePair)
{
    struct Case
    {
        const char* label;
        std::function<ax::FadeTo*()> make;
        // Opacity between the two runs; the opacity after the second run is 100 in both cases.
        int afterFirst;
    };
    const std::vector<Case> cases = {
        {"FadeIn then its reverse", [] { return ax::FadeIn::create(1.0f); }, 255},
        {"FadeOut then its reverse", [] { return ax::FadeOut::create(1.0f); }, 0},
    };
    for (const Case& c : cases)
    {
        Owned<ax::Node> node = newNode();
        node->setOpacity(100);
        ax::FadeTo* first = c.make();
        // The reverse is made before the first fade has run, so the opacity to return to cannot be
        // known yet. It has to be looked up when the second fade starts, which is why the order of
        // the two runs below matters.
        ax::FadeTo* second = first->reverse();
        ASSERT_NE(second, nullptr) << c.label;
        EXPECT_FLOAT_EQ(second->getDuration(), 1.0f) << c.label;
        runToEnd(first, node.get());
        EXPECT_EQ(node->getOpacity(), c.afterFirst) << c.label;
        runToEnd(second, node.get());
        // An unpaired fade would end at 0 after the FadeIn and at 255 after the FadeOut; 100
        // proves that the link was used.
        EXPECT_EQ(node->getOpacity(), 100) << c.label;
    }

    // Without the pairing a fade out ends at 0, and a clone carries no link.
    Owned<ax::Node> node = newNode();
    node->setOpacity(100);
    ax::FadeIn* fadeIn = ax::FadeIn::create(1.0f);
    runToEnd(fadeIn, node.get());
    ax::FadeTo* unlinked = fadeIn->reverse()->clone();
    runToEnd(unlinked, node.get());
    EXPECT_EQ(node->getOpacity(), 0);
    // A plain FadeTo has no reverse, so callers must expect null here.
    EXPECT_EQ(ax::FadeTo::create(1.0f, 10)->reverse(), nullptr);
}

TEST_F(ActionAppearanceTest, SequenceOfAFadeAndItsReverseEndsWhereItBegan)
{
    Owned<ax::ActionManager> manager(new ax::ActionManager());
    Owned<ax::Node> node = newNode();
    node->setOpacity(100);
    ax::FadeIn* fadeIn = ax::FadeIn::create(1.0f);
    // Both halves last 1 s, so the pair lasts 2 s and changes over at progress 0.5.
    ax::Sequence* pair = ax::Sequence::createWithTwoActions(fadeIn, fadeIn->reverse());
    ASSERT_NE(pair, nullptr);
    manager->addAction(pair, node.get(), false);
    // The tick of zero length puts the pair at progress 0, so that the later ticks add up to
    // exactly 1 s, 1.5 s and 2 s.
    manager->update(0.0f);
    manager->update(1.0f);
    EXPECT_EQ(node->getOpacity(), 255);
    manager->update(0.5f);
    // Halfway through the second fade: 255 + (100 - 255) * 0.5 = 177.5, cut to 177.
    EXPECT_EQ(node->getOpacity(), 177);
    manager->update(0.5f);
    EXPECT_EQ(node->getOpacity(), 100);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
}

// The reversed fade holds the fade it was made from: kept and restarted after everything
// else let go of the first fade, it still reads that fade's start opacity.
TEST_F(ActionAppearanceTest, ReversedFadeOutlivesTheFadeItWasMadeFrom)
{
    Owned<ax::Node> node = newNode();
    node->setOpacity(60);

    // Made with new instead of create, so the test owns one reference itself and can give it up at
    // a chosen moment.
    auto* fadeOut = new ax::FadeOut();
    ASSERT_TRUE(fadeOut->initWithDuration(1.0f, 0));
    runToEnd(fadeOut, node.get());
    ax::FadeTo* reversed = fadeOut->reverse();
    ASSERT_NE(reversed, nullptr);
    // The reversed fade is in the pool that is cleared below; without this reference it would go
    // with it, and the link would go too.
    reversed->retain();
    // One reference comes from new, the other from the reversed fade.
    EXPECT_EQ(fadeOut->getReferenceCount(), 2u);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // From here on the reversed fade alone keeps fadeOut alive, so the raw pointer is not used
    // again.
    fadeOut->release();

    runToEnd(reversed, node.get());
    EXPECT_EQ(node->getOpacity(), 60);
    // The second run starts from a fresh 0 and must reach 60 again, so the value read from the
    // first fade is not used up by one run.
    node->setOpacity(0);
    runToEnd(reversed, node.get());
    EXPECT_EQ(node->getOpacity(), 60);
    reversed->release();
}

TEST_F(ActionAppearanceTest, SetReverseActionRetainsAndNullDropsTheLink)
{
    Owned<ax::Node> node = newNode();
    ax::FadeTo* source = ax::FadeTo::create(1.0f, 0);
    // Source starts at 90 and ends at 0. The 90 it remembers is what a linked fade later returns
    // to.
    node->setOpacity(90);
    runToEnd(source, node.get());

    ax::FadeIn* fadeIn = ax::FadeIn::create(1.0f);
    // A baseline is taken instead of a fixed count, because the pool may hold references too.
    const uint32_t before = source->getReferenceCount();
    fadeIn->setReverseAction(source);
    // Setting the same action twice must leave one added reference, not two, and must not drop the
    // link in between.
    fadeIn->setReverseAction(source);
    EXPECT_EQ(source->getReferenceCount(), before + 1);
    runToEnd(fadeIn, node.get());
    EXPECT_EQ(node->getOpacity(), 90);

    fadeIn->setReverseAction(nullptr);
    EXPECT_EQ(source->getReferenceCount(), before);
    // With no link the FadeIn is back to its own target, 255.
    runToEnd(fadeIn, node.get());
    EXPECT_EQ(node->getOpacity(), 255);
}

TEST_F(ActionAppearanceTest, TintsComputePerChannelAndTintByWraps)
{
    struct Case
    {
        const char* label;
        std::function<ax::ActionInterval*()> make;
        ax::Color3B start;
        float t;
        ax::Color3B expected;
    };
    // A TintBy adds its delta per channel and keeps the low 8 bits: 200 + 100 = 300 gives 44, and
    // 50 - 100 = -50 gives 206. Fractions are cut: 0 + 1.5 gives 1 and 10 - 1.5 = 8.5 gives 8.
    const std::vector<Case> cases = {
        {"TintTo black from white, half", [] { return ax::TintTo::create(1.0f, 0, 0, 0); },
         ax::Color3B(255, 255, 255), 0.5f, ax::Color3B(127, 127, 127)},
        {"TintTo colour form, end", [] { return ax::TintTo::create(1.0f, ax::Color3B(10, 20, 30)); },
         ax::Color3B(255, 0, 100), 1.0f, ax::Color3B(10, 20, 30)},
        {"TintBy past 255 wraps", [] { return ax::TintBy::create(1.0f, 100, 0, 0); }, ax::Color3B(200, 5, 6),
         1.0f, ax::Color3B(44, 5, 6)},
        {"TintBy below 0 wraps", [] { return ax::TintBy::create(1.0f, 0, -100, 0); }, ax::Color3B(0, 50, 0),
         1.0f, ax::Color3B(0, 206, 0)},
        {"TintBy truncates", [] { return ax::TintBy::create(1.0f, 3, -3, 0); }, ax::Color3B(0, 10, 7), 0.5f,
         ax::Color3B(1, 8, 7)},
    };
    for (const Case& c : cases)
    {
        Owned<ax::Node> node = newNode();
        node->setColor(c.start);
        ax::ActionInterval* tint = c.make();
        ASSERT_NE(tint, nullptr) << c.label;
        tint->startWithTarget(node.get());
        tint->update(c.t);
        const ax::Color3B& color = node->getColor();
        EXPECT_EQ(color.r, c.expected.r) << c.label;
        EXPECT_EQ(color.g, c.expected.g) << c.label;
        EXPECT_EQ(color.b, c.expected.b) << c.label;
    }
}

TEST_F(ActionAppearanceTest, TintCloneAndReverse)
{
    Owned<ax::Node> node = newNode();
    node->setColor(ax::Color3B(100, 100, 100));
    ax::TintBy* tintBy = ax::TintBy::create(1.0f, 30, -40, 50);
    runToEnd(tintBy, node.get());
    EXPECT_EQ(node->getColor(), ax::Color3B(130, 60, 150));
    // The reverse negates the deltas to -30, 40 and -50. The three runs are chained, each starting
    // from the colour the previous one left, so their order counts.
    ax::TintBy* back = tintBy->reverse();
    ASSERT_NE(back, nullptr);
    runToEnd(back, node.get());
    EXPECT_EQ(node->getColor(), ax::Color3B(100, 100, 100));
    runToEnd(tintBy->clone(), node.get());
    EXPECT_EQ(node->getColor(), ax::Color3B(130, 60, 150));

    ax::TintTo* tintTo = ax::TintTo::create(2.0f, 1, 2, 3);
    // TintTo knows its target but not a fixed start, so it offers no reverse.
    EXPECT_EQ(tintTo->reverse(), nullptr);
    ax::TintTo* copy = tintTo->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->getDuration(), 2.0f);
    runToEnd(copy, node.get());
    EXPECT_EQ(node->getColor(), ax::Color3B(1, 2, 3));
}

TEST_F(ActionAppearanceTest, BlinkHidesInTheFirstHalfOfEachSliceAndStopRestores)
{
    struct Case
    {
        int blinks;
        bool visibleAtStart;
        // Pairs of progress and expected visibility, applied in order to one running blink.
        std::vector<std::pair<float, bool>> samples;
    };
    // Two blinks make slices of 0.5, hidden for the first 0.25 of each. Progress 0.6 is 0.1 into
    // the second slice, so hidden; 0.9 is 0.4 into it, so visible. The visibility at the start
    // does not change this pattern.
    const std::vector<Case> cases = {
        {2, true, {{0.2f, false}, {0.3f, true}, {0.6f, false}, {0.9f, true}}},
        {2, false, {{0.2f, false}, {0.3f, true}}},
        // No blinks: the slice is infinite and the node stays hidden until stop.
        {0, true, {{0.0f, false}, {0.7f, false}, {1.0f, false}}},
    };
    for (const Case& c : cases)
    {
        Owned<ax::Node> node = newNode();
        node->setVisible(c.visibleAtStart);
        ax::Blink* blink = ax::Blink::create(1.0f, c.blinks);
        ASSERT_NE(blink, nullptr);
        blink->startWithTarget(node.get());
        for (const auto& [t, visible] : c.samples)
        {
            blink->update(t);
            EXPECT_EQ(node->isVisible(), visible) << c.blinks << " blinks at t " << t;
        }
        blink->stop();
        EXPECT_EQ(node->isVisible(), c.visibleAtStart) << c.blinks << " blinks after stop";
    }
}

TEST_F(ActionAppearanceTest, BlinkRunByTheManagerEndsWithTheStartVisibility)
{
    Owned<ax::ActionManager> manager(new ax::ActionManager());
    Owned<ax::Node> node = newNode();
    node->setVisible(false);
    manager->addAction(ax::Blink::create(1.0f, 3), node.get(), false);
    manager->update(0.0f);
    // Three blinks make slices of about 0.333; 0.25 lies past the middle at 0.167, so the node
    // shows although it started hidden.
    manager->update(0.25f);
    EXPECT_TRUE(node->isVisible());
    // This overshoots the end, 1.25 s of 1 s. The manager then stops and removes the blink, and
    // the stop brings back the hidden state.
    manager->update(1.0f);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(node->isVisible());
}

TEST_F(ActionAppearanceTest, NegativeBlinksAreRefused)
{
    vorn::test::LogCapture cap;
    EXPECT_EQ(ax::Blink::create(1.0f, -1), nullptr);
    EXPECT_TRUE(cap.contains("Blink::initWithDuration error:blinks should be >= 0\n", 4));
    ax::Blink* blink = ax::Blink::create(1.0f, 4);
    ASSERT_NE(blink, nullptr);
    // A blink played backwards is again a blink, so clone and reverse are held to the same checks:
    // a new object of equal length.
    for (ax::Blink* other : {blink->clone(), blink->reverse()})
    {
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, blink);
        EXPECT_FLOAT_EQ(other->getDuration(), 1.0f);
    }
}

TEST_F(ActionAppearanceTest, ActionFloatHandsTheValueToItsCallback)
{
    std::vector<float> seen;
    // The callback refers to seen, and the actions holding it stay in the pool longer than seen
    // exists. That holds up because it is called from update alone.
    auto record = [&seen](float value) { seen.push_back(value); };
    Owned<ax::Node> node = newNode();

    ax::ActionFloat* forward = ax::ActionFloat::create(1.0f, 10.0f, 20.0f, record);
    ASSERT_NE(forward, nullptr);
    ax::ActionFloat* backward = forward->reverse();
    ax::ActionFloat* copy = forward->clone();
    ASSERT_NE(backward, nullptr);
    ASSERT_NE(copy, nullptr);

    const std::vector<std::pair<ax::ActionFloat*, std::vector<float>>> cases = {
        {forward, {10.0f, 15.0f, 20.0f}},
        {backward, {20.0f, 15.0f, 10.0f}},
        {copy, {10.0f, 15.0f, 20.0f}},
    };
    for (const auto& [action, expected] : cases)
    {
        // The reverse and the clone keep the callback of the original, so all three write into the
        // same vector.
        seen.clear();
        action->startWithTarget(node.get());
        for (float t : {0.0f, 0.5f, 1.0f})
            action->update(t);
        // An assertion that ends the test, since the loop below indexes seen by the expected size.
        ASSERT_EQ(seen.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_FLOAT_EQ(seen[i], expected[i]) << "call " << i;
    }
}

TEST_F(ActionAppearanceTest, ActionFloatWithoutCallbackRunsItsDuration)
{
    Owned<ax::ActionManager> manager(new ax::ActionManager());
    Owned<ax::Node> node = newNode();
    // A null callback is accepted; the action then merely takes up its time, like a delay.
    ax::ActionFloat* tween = ax::ActionFloat::create(1.0f, 0.0f, 1.0f, nullptr);
    ASSERT_NE(tween, nullptr);
    manager->addAction(tween, node.get(), false);
    manager->update(0.0f);
    manager->update(0.5f);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 1u);
    manager->update(0.5f);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionAppearanceTest, UpdateWithoutATargetTouchesNothing)
{
    int calls = 0;
    Owned<ax::Node> node = newNode();
    node->setOpacity(33);
    node->setColor(ax::Color3B(1, 2, 3));
    std::vector<ax::ActionInterval*> actions = {
        ax::FadeTo::create(1.0f, 200),
        ax::FadeIn::create(1.0f),
        ax::FadeOut::create(1.0f),
        ax::TintTo::create(1.0f, 9, 9, 9),
        ax::TintBy::create(1.0f, 9, 9, 9),
        ax::Blink::create(1.0f, 2),
        ax::ActionFloat::create(1.0f, 0.0f, 1.0f, [&calls](float) { ++calls; }),
    };
    // None of these actions was started, so none has a target. The float action would need no node
    // to call its callback, yet it stays silent as well.
    for (ax::ActionInterval* action : actions)
    {
        ASSERT_NE(action, nullptr);
        action->update(0.7f);
    }
    EXPECT_EQ(node->getOpacity(), 33);
    EXPECT_EQ(node->getColor(), ax::Color3B(1, 2, 3));
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(calls, 0);
}

} // namespace
