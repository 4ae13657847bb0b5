/*
 * Checks an action that moves a layer so that a followed node stays at a fixed screen point,
 * within the limits of a world rectangle. Most tests call startWithTarget() and step() directly,
 * while one runs the action through an ActionManager to see it removed when done. The expected
 * numbers all follow from a 960 x 640 window, whose centre is (480, 320). The remaining tests
 * cover the boundary values, null input, references to the followed node, and stepping without a
 * target.
 */
#include "engine/2d/Follow.h"

#include "engine/2d/ActionManager.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"

#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using vorn::test::newNode;
using vorn::test::Owned;

// Exposes the computed boundaries.
class FollowProbe : public ax::Follow
{
public:
    using Follow::_bottomBoundary;
    using Follow::_boundaryFullyCovered;
    using Follow::_leftBoundary;
    using Follow::_rightBoundary;
    using Follow::_topBoundary;
};

// Attaches a window of known size to the shared director before each test, since the action takes
// its centre and limits from it. The size is asserted because every expected position rests on it.
class FollowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* director = ax::Director::getInstance();
        vorn::test::HeadlessGLView::attachTo(director, 960.0f, 640.0f);
        ASSERT_FLOAT_EQ(director->getWinSize().width, 960.0f);
        ASSERT_FLOAT_EQ(director->getWinSize().height, 640.0f);
    }
    // create() leaves its actions in the autorelease pool, and each holds a reference to the
    // followed node. Draining the pool here frees both before the next test.
    void TearDown() override { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(FollowTest, KeepsTheFollowedNodeAtTheScreenPointWithinTheWorld)
{
    struct Case
    {
        const char* label;
        ax::Rect world;
        float offsetX;
        float offsetY;
        ax::Vec2 followed;
        ax::Vec2 expected;
    };
    const ax::Rect large(0.0f, 0.0f, 2000.0f, 1200.0f);
    const ax::Rect small(0.0f, 0.0f, 500.0f, 300.0f);
    // The layer starts away from the origin, so a case where it must not move differs from one
    // that is clamped to (0, 0).
    const ax::Vec2 untouched(7.0f, 8.0f);
    // The layer goes to the screen point minus the followed position: 480 - 100 = 380 and 320 - 50
    // = 270. At the far corner 480 - 1900 = -1420 is raised to 960 - 2000 = -1040, and -780 to 640
    // - 1200 = -560. Near the origin 470 and 310 are lowered to 0.
    const std::vector<Case> cases = {
        {"no world: centre", ax::Rect(), 0.0f, 0.0f, {100.0f, 50.0f}, {380.0f, 270.0f}},
        {"offsets move the kept point to (510, 300)",
         ax::Rect(),
         30.0f,
         -20.0f,
         {100.0f, 50.0f},
         {410.0f, 250.0f}},
        {"a world of near-zero values is no world",
         ax::Rect(1e-8f, -1e-8f, 1e-9f, 0.0f),
         0.0f,
         0.0f,
         {100.0f, 50.0f},
         {380.0f, 270.0f}},
        {"clamped at the far corner", large, 0.0f, 0.0f, {1900.0f, 1100.0f}, {-1040.0f, -560.0f}},
        {"clamped at the origin", large, 0.0f, 0.0f, {10.0f, 10.0f}, {0.0f, 0.0f}},
        {"inside the world", large, 0.0f, 0.0f, {1000.0f, 600.0f}, {-520.0f, -280.0f}},
        {"offsets inside the world", large, 30.0f, -20.0f, {1000.0f, 600.0f}, {-490.0f, -300.0f}},
        {"world smaller than the window: never moves", small, 0.0f, 0.0f, {100.0f, 50.0f}, untouched},
    };
    for (const Case& c : cases)
    {
        Owned<ax::Node> layer = newNode();
        Owned<ax::Node> hero = newNode();
        layer->setPosition(untouched);
        hero->setPosition(c.followed);
        ax::Follow* follow = ax::Follow::createWithOffset(hero.get(), c.offsetX, c.offsetY, c.world);
        ASSERT_NE(follow, nullptr) << c.label;
        // The target has to be set before step(), which moves it straight to its place. The time
        // passed in does not affect the result.
        follow->startWithTarget(layer.get());
        follow->step(0.016f);
        EXPECT_NEAR(layer->getPositionX(), c.expected.x, 1e-3f) << c.label;
        EXPECT_NEAR(layer->getPositionY(), c.expected.y, 1e-3f) << c.label;
    }
}

TEST_F(FollowTest, BoundariesFollowFromTheWorldAndTheWindow)
{
    struct Case
    {
        ax::Rect world;
        bool boundarySet;
        float left, right, top, bottom;
        bool fullyCovered;
    };
    // Left is 960 minus the world's right edge, and right is the negated world x. If left exceeds
    // right, the world is narrower than the window and both become their mean: for x = 100 and
    // width 500, 360 and -100 give 130. Vertically, bottom is 640 minus the upper edge and top is
    // the negated y, with the same rule.
    const std::vector<Case> cases = {
        {ax::Rect(0.0f, 0.0f, 2000.0f, 1200.0f), true, -1040.0f, 0.0f, 0.0f, -560.0f, false},
        {ax::Rect(0.0f, 0.0f, 500.0f, 300.0f), true, 230.0f, 230.0f, 170.0f, 170.0f, true},
        // Narrower than the window only: x is centred, y still scrolls.
        {ax::Rect(100.0f, 0.0f, 500.0f, 1000.0f), true, 130.0f, 130.0f, 0.0f, -360.0f, false},
    };
    Owned<ax::Node> hero = newNode();
    for (const Case& c : cases)
    {
        Owned<FollowProbe> probe(new FollowProbe());
        ASSERT_TRUE(probe->initWithTarget(hero.get(), c.world));
        EXPECT_EQ(probe->isBoundarySet(), c.boundarySet);
        EXPECT_FLOAT_EQ(probe->_leftBoundary, c.left);
        EXPECT_FLOAT_EQ(probe->_rightBoundary, c.right);
        EXPECT_FLOAT_EQ(probe->_topBoundary, c.top);
        EXPECT_FLOAT_EQ(probe->_bottomBoundary, c.bottom);
        // Set only when the world is smaller than the window on both axes. The third case is
        // narrow in x alone, so it stays false and y can still scroll.
        EXPECT_EQ(probe->_boundaryFullyCovered, c.fullyCovered);
    }
}

TEST_F(FollowTest, DoneOnceTheFollowedNodeStopsRunning)
{
    Owned<ax::ActionManager> manager(new ax::ActionManager());
    Owned<ax::Node> layer = newNode();
    Owned<ax::Node> hero = newNode();
    hero->setPosition(100.0f, 50.0f);

    ax::Follow* follow = ax::Follow::create(hero.get());
    ASSERT_NE(follow, nullptr);
    // A node that has not entered a scene is not running, so the action already counts as done.
    // onEnter() stands in for a scene here.
    EXPECT_TRUE(follow->isDone());
    hero->onEnter();
    EXPECT_FALSE(follow->isDone());

    // The last argument adds the action unpaused, so the next update() steps it.
    manager->addAction(follow, layer.get(), false);
    manager->update(0.016f);
    EXPECT_EQ(layer->getPosition(), ax::Vec2(380.0f, 270.0f));
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(layer.get()), 1u);

    hero->onExit();
    EXPECT_TRUE(follow->isDone());
    // The manager drops the action only during an update, so one more is needed after the followed
    // node has left.
    manager->update(0.016f);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(layer.get()), 0u);
}

TEST_F(FollowTest, NullNodeIsRefused)
{
    vorn::test::LogCapture cap;
    EXPECT_EQ(ax::Follow::create(nullptr), nullptr);
    EXPECT_EQ(ax::Follow::createWithOffset(nullptr, 1.0f, 2.0f, ax::Rect(0.0f, 0.0f, 10.0f, 10.0f)), nullptr);
    // Both factories end in the same initialiser, which logs once for each refused call.
    EXPECT_EQ(cap.count("Follow::initWithTarget error: followedNode is nullptr!\n"), 2u);
}

TEST_F(FollowTest, HoldsTheFollowedNodeAndCloneAndReverseFollowAlike)
{
    Owned<ax::Node> hero = newNode();
    hero->setPosition(1000.0f, 600.0f);
    // Counts are compared with this starting value, so the test does not depend on how many
    // references newNode() leaves.
    const uint32_t before = hero->getReferenceCount();

    ax::Follow* follow =
        ax::Follow::createWithOffset(hero.get(), 30.0f, -20.0f, ax::Rect(0.0f, 0.0f, 2000.0f, 1200.0f));
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(hero->getReferenceCount(), before + 1);
    EXPECT_TRUE(follow->isBoundarySet());

    // reverse() gives another follow action with the same offsets and world, not an opposite
    // motion. Both copies must put the layer at 510 - 1000 = -490 and 300 - 600 = -300.
    for (ax::Follow* other : {follow->clone(), follow->reverse()})
    {
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, follow);
        Owned<ax::Node> layer = newNode();
        other->startWithTarget(layer.get());
        other->step(0.0f);
        EXPECT_NEAR(layer->getPositionX(), -490.0f, 1e-3f);
        EXPECT_NEAR(layer->getPositionY(), -300.0f, 1e-3f);
    }
    // The original and both copies each hold the node and live in the pool, so one drain must
    // bring the count back to where it began.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(hero->getReferenceCount(), before);
}

TEST_F(FollowTest, StepWithoutATargetDoesNothing)
{
    Owned<ax::Node> hero = newNode();
    Owned<ax::Node> layer = newNode();
    layer->setPosition(5.0f, 6.0f);
    ax::Follow* follow = ax::Follow::create(hero.get());
    ASSERT_NE(follow, nullptr);
    // Tries the two states without a target: before startWithTarget() and after stop(). A step
    // that still reached the layer would move it to (480, 320), as the followed node is at the
    // origin.
    follow->step(0.0f);
    follow->startWithTarget(layer.get());
    follow->stop();
    follow->step(0.0f);
    EXPECT_EQ(layer->getPosition(), ax::Vec2(5.0f, 6.0f));
    // stop() clears the current target but keeps the original one, which can still be read
    // afterwards.
    EXPECT_EQ(follow->getOriginalTarget(), layer.get());
}

} // namespace
