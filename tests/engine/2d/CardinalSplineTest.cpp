/*
 * Checks spline actions and the point arrays they run on, from the bare weight formula up to
 * actions driven by a manager. Several tests bind an action to a node with startWithTarget and
 * then call update with a fraction of the duration, so they need no clock; two others count
 * seconds, through step or an ActionManager. Expected positions are worked out by hand or taken
 * from cardinalSplinePoint, which the first test pins. Arrays and actions made with create are
 * left to the autorelease pool, which the fixture empties after each test.
 */
#include "engine/2d/CardinalSplineTo.h"

#include "engine/2d/ActionManager.h"
#include "engine/2d/ActionTransform.h"
#include "engine/2d/Node.h"
#include "engine/2d/PointArray.h"
#include "engine/base/AutoreleasePool.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{

using ax::PointArray;
using ax::Vec2;

PointArray* pointsOf(std::initializer_list<Vec2> points)
{
    auto* array = PointArray::create(static_cast<int>(points.size()));
    for (const Vec2& p : points)
        array->addPoint(p);
    return array;
}

void expectNear(const Vec2& actual, const Vec2& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

class CardinalSplineTest : public ::testing::Test
{
protected:
    // Raw pointers from create stay valid until this runs at the end of the test, so the tests
    // neither retain nor release them.
    void TearDown() override { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(CardinalSplineTest, SplinePointWeightsPassThroughTheInnerPoints)
{
    const Vec2 p0(0, 0), p1(10, 0), p2(10, 10), p3(0, 10);
    // Tension scales the tangents only, so the curve must meet p1 and p2 whatever its value.
    for (float tension : {0.0f, 0.5f, 1.0f})
    {
        expectNear(ax::cardinalSplinePoint(p0, p1, p2, p3, tension, 0.0f), p1, "t = 0");
        expectNear(ax::cardinalSplinePoint(p0, p1, p2, p3, tension, 1.0f), p2, "t = 1");
    }
    // Tension 0.5 (s = 0.25) at t = 0.5: the weights are -1/32, 17/32, 17/32, -1/32.
    const Vec2 mid = ax::cardinalSplinePoint(p0, p1, p2, p3, 0.5f, 0.5f);
    // x = (10 + 10) * 17/32 = 10.625, and y = 10 * 17/32 - 10 * 1/32 = 5.
    expectNear(mid, Vec2(10.625f, 5.0f), "t = 0.5");
}

TEST_F(CardinalSplineTest, PointArraysClampTheirIndices)
{
    PointArray* array = pointsOf({{1, 1}, {2, 2}});
    EXPECT_EQ(array->getPointAt(-3), Vec2(1, 1));
    EXPECT_EQ(array->getPointAt(7), Vec2(2, 2));
    // An index past the end appends, so the new point lands at index 2; a negative index below
    // inserts at the front.
    array->insertPoint(Vec2(9, 9), 40);
    EXPECT_EQ(array->getPointAt(2), Vec2(9, 9));
    array->insertPoint(Vec2(0, 0), -5);
    EXPECT_EQ(array->getPointAt(0), Vec2(0, 0));

    PointArray* reversed = array->reverse();
    EXPECT_EQ(reversed->getPointAt(0), Vec2(9, 9));
    EXPECT_EQ(array->getPointAt(0), Vec2(0, 0)) << "reverse leaves the array as it is";
    // An empty array has no index to clamp to and answers with the zero vector.
    EXPECT_EQ(PointArray::create(0)->getPointAt(0), Vec2(0, 0));
}

TEST_F(CardinalSplineTest, TwoPointsMakeOneSegmentThatLandsOnTheLastPoint)
{
    auto node = vorn::test::newNode();
    auto* action = ax::CardinalSplineTo::create(2.0f, pointsOf({{0, 0}, {10, 20}}), 0.0f);
    ASSERT_NE(action, nullptr);
    action->startWithTarget(node.get());
    // update takes the fraction done and not seconds, so 0.5 is half way through the 2 second
    // action. With tension 0 the weights are -1/16, 9/16, 9/16, -1/16, and the last point counts
    // 9/16 - 1/16 = 1/2.
    action->update(0.5f);
    // The first and last points repeat outside the segment: at t = 0.5 the middle.
    expectNear(node->getPosition(), Vec2(5, 10), "half way");
    action->update(1.0f);
    EXPECT_EQ(node->getPosition(), Vec2(10, 20));
}

TEST_F(CardinalSplineTest, RelativeSplinesStartFromTheTargetAndReverseBackAlongThePath)
{
    auto node = vorn::test::newNode();
    node->setPosition(100, 100);
    PointArray* points = pointsOf({{0, 0}, {10, 20}, {30, 10}});
    auto* forward = ax::CatmullRomBy::create(1.0f, points);
    ASSERT_NE(forward, nullptr);
    forward->startWithTarget(node.get());
    forward->update(1.0f);
    // The points are offsets from where the node stood at the start: (100, 100) + (30, 10).
    EXPECT_EQ(node->getPosition(), Vec2(130, 110));

    // -P0, P1 - P0 - P2, -P2.
    auto* backward = forward->reverse();
    ASSERT_NE(backward, nullptr);
    // The reversed action keeps the concrete type, so it can be reversed or cloned as a
    // CatmullRomBy again.
    EXPECT_NE(dynamic_cast<ax::CatmullRomBy*>(backward), nullptr);
    PointArray* reversed = backward->getPoints();
    ASSERT_EQ(reversed->count(), 3);
    EXPECT_EQ(reversed->getPointAt(0), Vec2(0, 0));
    // (10, 20) - (0, 0) - (30, 10) = (-20, 10), the way from the end of the path back to its
    // middle point.
    EXPECT_EQ(reversed->getPointAt(1), Vec2(-20, 10));
    EXPECT_EQ(reversed->getPointAt(2), Vec2(-30, -10));

    // Started where the forward action ended, it passes the same middle point.
    backward->startWithTarget(node.get());
    // Three points make two segments, so 0.5 falls on the middle point: (130, 110) + (-20, 10) =
    // (110, 120).
    backward->update(0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(110, 120));
    backward->update(1.0f);
    EXPECT_EQ(node->getPosition(), Vec2(100, 100));

    auto* absolute = ax::CardinalSplineTo::create(1.0f, points, 0.2f);
    auto* absoluteBack = absolute->reverse();
    // With absolute points, reversing just flips their order, and it does so in a copy: the shared
    // array still begins with (0, 0).
    EXPECT_EQ(absoluteBack->getPoints()->getPointAt(0), Vec2(30, 10));
    EXPECT_EQ(points->getPointAt(0), Vec2(0, 0));
    EXPECT_NE(absolute->clone()->getPoints(), points) << "a clone copies the points";
}

TEST_F(CardinalSplineTest, AnotherMoveShiftsThePathOnlyWhileItMovesTheNode)
{
    auto node = vorn::test::newNode();
    auto* spline = ax::CardinalSplineTo::create(1.0f, pointsOf({{0, 0}, {100, 0}}), 0.0f);
    spline->startWithTarget(node.get());

    spline->update(0.25f);
    const Vec2 plain = node->getPosition();
    // Someone else moves the node by (0, 10) before the next step.
    node->setPosition(plain + Vec2(0, 10));
    // The action compares the node's position with the one it set last and adds the difference to
    // this step: (50, 0) becomes (50, 10).
    spline->update(0.5f);
    const Vec2 half = ax::cardinalSplinePoint({0, 0}, {0, 0}, {100, 0}, {100, 0}, 0.0f, 0.5f);
    expectNear(node->getPosition(), half + Vec2(0, 10), "shifted in the frame of the move");

    // No move in between: the plain spline position again.
    spline->update(0.75f);
    const Vec2 later = ax::cardinalSplinePoint({0, 0}, {0, 0}, {100, 0}, {100, 0}, 0.0f, 0.75f);
    expectNear(node->getPosition(), later, "back on the plain path");
}

TEST_F(CardinalSplineTest, AMoveByRunAlongsideThroughTheActionManager)
{
    auto node = vorn::test::newNode();
    ax::ActionManager manager;
    // The spline is added before the move, so a shift made by the move in one frame is picked up
    // by the spline in the next.
    manager.addAction(ax::CardinalSplineTo::create(1.0f, pointsOf({{0, 0}, {100, 0}}), 0.0f), node.get(),
                      false);
    manager.addAction(ax::MoveBy::create(0.5f, Vec2(0, 50)), node.get(), false);
    for (int frame = 0; frame < 5; ++frame)
        manager.update(0.1f);
    EXPECT_GT(node->getPositionY(), 0.0f) << "the move shifts the spline while it runs";
    // The first step of an action starts its clock; two more frames let both finish.
    for (int frame = 0; frame < 7; ++frame)
        manager.update(0.1f);
    // Twelve frames, less the one that starts the clock, give 1.1 seconds, past the spline's 1.0
    // and the move's 0.5.
    EXPECT_NEAR(node->getPositionX(), 100.0f, 1e-3f);
    EXPECT_EQ(node->getPositionY(), 0.0f) << "once it stopped the spline snaps back";
}

TEST_F(CardinalSplineTest, ArraysOfFewerThanTwoPointsAreRefusedAndMoveNothing)
{
    vorn::test::LogCapture log;
    EXPECT_EQ(ax::CardinalSplineTo::create(1.0f, nullptr, 0.5f), nullptr);
    EXPECT_EQ(ax::CatmullRomBy::create(1.0f, pointsOf({{1, 1}})), nullptr);
    // Both refusals, the null array and the single point, log the same text, though one came
    // through CatmullRomBy.
    EXPECT_EQ(log.count("CardinalSplineTo::initWithDuration: needs at least 2 control points"), 2u);

    // Scripts can reach new and initWithDuration: the action is inert, not a crash.
    auto node = vorn::test::newNode();
    node->setPosition(7, 8);
    // Made with new, this action is not in the pool, so the test owns it and releases it at the
    // end.
    auto* action = new ax::CardinalSplineBy();
    EXPECT_FALSE(action->initWithDuration(1.0f, nullptr, 0.5f));
    EXPECT_EQ(action->getPoints(), nullptr);
    action->startWithTarget(node.get());
    // The first step starts the clock whatever its delta; the next two add up to 1.1 seconds, past
    // the 1.0 asked for.
    action->step(0.0f);
    action->step(0.5f);
    action->step(0.6f);
    EXPECT_TRUE(action->isDone());
    EXPECT_EQ(node->getPosition(), Vec2(7, 8));
    EXPECT_EQ(action->reverse(), nullptr);
    EXPECT_EQ(action->clone(), nullptr);
    action->release();
}

} // namespace
