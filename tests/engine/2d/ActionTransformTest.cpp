/*
 * Checks the move, jump, bezier, scale, rotate and skew actions by what they leave on a node. Most
 * tests are tables: a case builds an action, prepares a fresh node, starts the action on it, calls
 * update with a chosen progress and compares a three-number reading. Calling update directly skips
 * the step rule, which is covered separately through an ActionManager. The remaining tests cover
 * stacked movement, clone and reverse, refused arguments and actions without a target. Actions
 * from create belong to the current pool, so they are not put in Owned, and the fixture empties
 * that pool after each test.
 */
#include "engine/2d/ActionTransform.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"

#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace
{

using vorn::test::newNode;
using vorn::test::Owned;
using Reading = std::array<float, 3>;

Reading readPosition(ax::Node* node)
{
    ax::Vec3 p = node->getPosition3D();
    return {p.x, p.y, p.z};
}

Reading readScale(ax::Node* node)
{
    return {node->getScaleX(), node->getScaleY(), node->getScaleZ()};
}

// The third component is a fixed 0, so that two-value properties can go through the same
// comparison as three-value ones.
Reading readRotationSkew(ax::Node* node)
{
    return {node->getRotationSkewX(), node->getRotationSkewY(), 0.0f};
}

Reading readRotation3D(ax::Node* node)
{
    ax::Vec3 r = node->getRotation3D();
    return {r.x, r.y, r.z};
}

Reading readSkew(ax::Node* node)
{
    return {node->getSkewX(), node->getSkewY(), 0.0f};
}

// The tolerance of 0.001 absorbs float rounding in the interpolation. The label names the failing
// table row, as all rows share one loop.
void expectReading(const Reading& actual, const Reading& expected, const std::string& label)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-3f) << label << " component " << i;
}

class ActionTransformTest : public ::testing::Test
{
protected:
    // Runs after the test body has ended, so the pooled actions are let go only once the body's
    // Owned nodes and managers are gone.
    void TearDown() override { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

// One action, one progress value and the reading expected from it.
struct UpdateCase
{
    const char* label;
    std::function<ax::ActionInterval*()> make;
    // Applied before the start, because the action takes its starting values from the node at that
    // moment.
    std::function<void(ax::Node*)> prepare;
    // The progress handed straight to update, not a time in seconds.
    float t;
    Reading (*read)(ax::Node*);
    Reading expected;
};

TEST_F(ActionTransformTest, UpdateAppliesTheProgressToTheNode)
{
    auto none = [](ax::Node*) {};
    auto at10 = [](ax::Node* n) { n->setPosition(10.0f, 10.0f); };
    // The end point comes first, then the two control points, all relative to the start. At half
    // way each control point weighs 0.375 and the end 0.125, so x is 37.5 + 12.5 = 50 and y is
    // 37.5 + 37.5 = 75. From (10, 10) that gives the expected (60, 85).
    const ax::BezierConfig arch{{100.0f, 0.0f}, {0.0f, 100.0f}, {100.0f, 100.0f}};
    // The same curve in absolute points for a node at (10, 10). BezierTo subtracts the start, so
    // it must pass through the same places as BezierBy with the relative curve.
    const ax::BezierConfig archFrom10{{110.0f, 10.0f}, {10.0f, 110.0f}, {110.0f, 110.0f}};

    // For the jumps, two jumps of height 50 put progress 0.25 in the middle of the first one, so y
    // is 10 + 50 = 60, and progress 0.5 falls exactly between them, back at 10. With a delta of
    // (100, 40) and one jump of 20, half way gives y = 20 + 20 = 40. Zero jumps leave a straight
    // line: from (10, 10) to (110, 50), half way is (60, 30).
    const std::vector<UpdateCase> cases = {
        {"MoveBy 2D half",
         [] { return ax::MoveBy::create(1.0f, ax::Vec2(100.0f, 40.0f)); },
         [](ax::Node* n) { n->setPosition(10.0f, 20.0f); },
         0.5f,
         readPosition,
         {60.0f, 40.0f, 0.0f}},
        {"MoveBy 3D end",
         [] { return ax::MoveBy::create(1.0f, ax::Vec3(0.0f, 0.0f, 30.0f)); },
         [](ax::Node* n) { n->setPositionZ(5.0f); },
         1.0f,
         readPosition,
         {0.0f, 0.0f, 35.0f}},
        {"MoveTo 2D brings z back to 0, half",
         [] { return ax::MoveTo::create(1.0f, ax::Vec2(100.0f, 0.0f)); },
         [](ax::Node* n) { n->setPositionZ(20.0f); },
         0.5f,
         readPosition,
         {50.0f, 0.0f, 10.0f}},
        {"MoveTo 2D brings z back to 0, end",
         [] { return ax::MoveTo::create(1.0f, ax::Vec2(100.0f, 0.0f)); },
         [](ax::Node* n) { n->setPositionZ(20.0f); },
         1.0f,
         readPosition,
         {100.0f, 0.0f, 0.0f}},
        {"MoveTo 3D",
         [] { return ax::MoveTo::create(1.0f, ax::Vec3(10.0f, 20.0f, 30.0f)); },
         none,
         0.5f,
         readPosition,
         {5.0f, 10.0f, 15.0f}},
        {"JumpBy quarter: top of the first jump",
         [] { return ax::JumpBy::create(1.0f, ax::Vec2(0.0f, 0.0f), 50.0f, 2); },
         at10,
         0.25f,
         readPosition,
         {10.0f, 60.0f, 0.0f}},
        {"JumpBy half: back on the start line",
         [] { return ax::JumpBy::create(1.0f, ax::Vec2(0.0f, 0.0f), 50.0f, 2); },
         at10,
         0.5f,
         readPosition,
         {10.0f, 10.0f, 0.0f}},
        {"JumpBy end: at the start",
         [] { return ax::JumpBy::create(1.0f, ax::Vec2(0.0f, 0.0f), 50.0f, 2); },
         at10,
         1.0f,
         readPosition,
         {10.0f, 10.0f, 0.0f}},
        {"JumpBy with a delta",
         [] { return ax::JumpBy::create(1.0f, ax::Vec2(100.0f, 40.0f), 20.0f, 1); },
         none,
         0.5f,
         readPosition,
         {50.0f, 40.0f, 0.0f}},
        {"JumpTo",
         [] { return ax::JumpTo::create(1.0f, ax::Vec2(110.0f, 50.0f), 0.0f, 0); },
         at10,
         0.5f,
         readPosition,
         {60.0f, 30.0f, 0.0f}},
        {"BezierBy half",
         [arch] { return ax::BezierBy::create(1.0f, arch); },
         at10,
         0.5f,
         readPosition,
         {60.0f, 85.0f, 0.0f}},
        {"BezierBy end",
         [arch] { return ax::BezierBy::create(1.0f, arch); },
         at10,
         1.0f,
         readPosition,
         {110.0f, 10.0f, 0.0f}},
        {"BezierTo half",
         [archFrom10] { return ax::BezierTo::create(1.0f, archFrom10); },
         at10,
         0.5f,
         readPosition,
         {60.0f, 85.0f, 0.0f}},
        {"ScaleTo one value scales z too",
         [] { return ax::ScaleTo::create(1.0f, 2.0f); },
         none,
         1.0f,
         readScale,
         {2.0f, 2.0f, 2.0f}},
        {"ScaleTo two values scales z towards 1",
         [] { return ax::ScaleTo::create(1.0f, 2.0f, 3.0f); },
         [](ax::Node* n) { n->setScaleZ(4.0f); },
         0.5f,
         readScale,
         {1.5f, 2.0f, 2.5f}},
        {"ScaleTo three values",
         [] { return ax::ScaleTo::create(1.0f, 2.0f, 3.0f, 4.0f); },
         none,
         1.0f,
         readScale,
         {2.0f, 3.0f, 4.0f}},
        {"ScaleBy from 3 ends at 6",
         [] { return ax::ScaleBy::create(1.0f, 2.0f); },
         [](ax::Node* n)
         {
             // A start of 3 tells the possible rules apart: multiplying by 2 ends at 6, while
             // adding would end at 5 and scaling to the value at 2.
             n->setScaleX(3.0f);
             n->setScaleY(3.0f);
             n->setScaleZ(3.0f);
         },
         1.0f,
         readScale,
         {6.0f, 6.0f, 6.0f}},
        {"ScaleBy two factors keep z",
         [] { return ax::ScaleBy::create(1.0f, 2.0f, 0.5f); },
         [](ax::Node* n)
         {
             // With all axes at 2, the factors 2 and 0.5 give 4 and 1, and z stays at 2. ScaleTo
             // with two values behaves differently, as it moves z towards 1.
             n->setScaleX(2.0f);
             n->setScaleY(2.0f);
             n->setScaleZ(2.0f);
         },
         1.0f,
         readScale,
         {4.0f, 1.0f, 2.0f}},
        {"RotateBy one angle turns both skews",
         [] { return ax::RotateBy::create(1.0f, 90.0f); },
         [](ax::Node* n) { n->setRotation(10.0f); },
         0.5f,
         readRotationSkew,
         {55.0f, 55.0f, 0.0f}},
        {"RotateBy two angles",
         [] { return ax::RotateBy::create(1.0f, 30.0f, 60.0f); },
         none,
         1.0f,
         readRotationSkew,
         {30.0f, 60.0f, 0.0f}},
        {"RotateBy 3D",
         [] { return ax::RotateBy::create(1.0f, ax::Vec3(10.0f, 20.0f, 90.0f)); },
         none,
         1.0f,
         readRotation3D,
         {10.0f, 20.0f, 90.0f}},
        {"SkewTo",
         [] { return ax::SkewTo::create(1.0f, 30.0f, -20.0f); },
         none,
         0.5f,
         readSkew,
         {15.0f, -10.0f, 0.0f}},
        {"SkewBy",
         [] { return ax::SkewBy::create(1.0f, 10.0f, 20.0f); },
         [](ax::Node* n)
         {
             // A start other than 0 shows that the skew is added: 5 + 10 = 15 and 5 + 20 = 25.
             n->setSkewX(5.0f);
             n->setSkewY(5.0f);
         },
         1.0f,
         readSkew,
         {15.0f, 25.0f, 0.0f}},
    };

    for (const UpdateCase& c : cases)
    {
        // A new node for each row, so no row starts from what the one before left behind.
        Owned<ax::Node> node = newNode();
        c.prepare(node.get());
        ax::ActionInterval* action = c.make();
        ASSERT_NE(action, nullptr) << c.label;
        action->startWithTarget(node.get());
        // No step has run before this; update has to work from what startWithTarget stored.
        action->update(c.t);
        expectReading(c.read(node.get()), c.expected, c.label);
    }
}

// One action read at both ends of its run, to show which way round it turns.
struct AngleCase
{
    const char* label;
    std::function<ax::ActionInterval*()> make;
    std::function<void(ax::Node*)> prepare;
    Reading (*read)(ax::Node*);
    // The reading after update(0), which can differ from what prepare set: a rotation of 730 reads
    // 10 here.
    Reading atStart;
    // The reading after update(1). It need not be the requested angle, only the start plus the
    // corrected difference, such as 370 for a target of 10.
    Reading atEnd;
};

// The start is brought within one turn (half a turn for the x skew) and the difference
// gets one correction of a full turn at most.
TEST_F(ActionTransformTest, ToActionsWrapTheStartAndTakeOneCorrection)
{
    auto rotation = [](float a) { return [a](ax::Node* n) { n->setRotation(a); }; };
    // From 350 to 10 the difference is -340; being below -180 it gains 360 and becomes +20, so the
    // end is 370. The wrap keeps the sign, so -350 stays -350, and its difference of 350 to reach
    // 0 becomes -10. From 0 to 700 a single correction leaves 340, which is still more than half a
    // turn.
    const std::vector<AngleCase> cases = {
        {"350 to 10 turns +20",
         [] { return ax::RotateTo::create(1.0f, 10.0f); },
         rotation(350.0f),
         readRotationSkew,
         {350.0f, 350.0f, 0.0f},
         {370.0f, 370.0f, 0.0f}},
        {"-350 to 0 turns -10",
         [] { return ax::RotateTo::create(1.0f, 0.0f); },
         rotation(-350.0f),
         readRotationSkew,
         {-350.0f, -350.0f, 0.0f},
         {-360.0f, -360.0f, 0.0f}},
        {"730 starts at 10",
         [] { return ax::RotateTo::create(1.0f, 0.0f); },
         rotation(730.0f),
         readRotationSkew,
         {10.0f, 10.0f, 0.0f},
         {0.0f, 0.0f, 0.0f}},
        {"190 to 0 turns +170",
         [] { return ax::RotateTo::create(1.0f, 0.0f); },
         rotation(190.0f),
         readRotationSkew,
         {190.0f, 190.0f, 0.0f},
         {360.0f, 360.0f, 0.0f}},
        {"0 to 170 stays within the half turn",
         [] { return ax::RotateTo::create(1.0f, 170.0f); },
         rotation(0.0f),
         readRotationSkew,
         {0.0f, 0.0f, 0.0f},
         {170.0f, 170.0f, 0.0f}},
        {"0 to 700 is corrected once only",
         [] { return ax::RotateTo::create(1.0f, 700.0f); },
         rotation(0.0f),
         readRotationSkew,
         {0.0f, 0.0f, 0.0f},
         {340.0f, 340.0f, 0.0f}},
        {"0 to -700 is corrected once only",
         [] { return ax::RotateTo::create(1.0f, -700.0f); },
         rotation(0.0f),
         readRotationSkew,
         {0.0f, 0.0f, 0.0f},
         {-340.0f, -340.0f, 0.0f}},
        {"two angles wrap separately",
         [] { return ax::RotateTo::create(1.0f, 10.0f, -10.0f); },
         [](ax::Node* n)
         {
             // The x difference of -340 is corrected to +20, while the y difference of -20 stays
             // as it is, so each angle needs its own correction.
             n->setRotationSkewX(350.0f);
             n->setRotationSkewY(10.0f);
         },
         readRotationSkew,
         {350.0f, 10.0f, 0.0f},
         {370.0f, -10.0f, 0.0f}},
        {"3D wraps each axis",
         [] { return ax::RotateTo::create(1.0f, ax::Vec3(10.0f, 0.0f, 350.0f)); },
         [](ax::Node* n) { n->setRotation3D(ax::Vec3(350.0f, 0.0f, 0.0f)); },
         readRotation3D,
         {350.0f, 0.0f, 0.0f},
         {370.0f, 0.0f, -10.0f}},
        {"skew x by half a turn, skew y by a full turn",
         [] { return ax::SkewTo::create(1.0f, 0.0f, 0.0f); },
         [](ax::Node* n)
         {
             // The same 190 is used on both axes to show the two wraps. For x, 190 loses 180 and
             // starts at 10, then goes to 0. For y, 190 is within a full turn and stays; its
             // difference of -190 becomes +170 and ends at 360.
             n->setSkewX(190.0f);
             n->setSkewY(190.0f);
         },
         readSkew,
         {10.0f, 190.0f, 0.0f},
         {0.0f, 360.0f, 0.0f}},
        {"skew x of 350 starts at 170",
         [] { return ax::SkewTo::create(1.0f, 0.0f, 0.0f); },
         [](ax::Node* n) { n->setSkewX(350.0f); },
         readSkew,
         {170.0f, 0.0f, 0.0f},
         {0.0f, 0.0f, 0.0f}},
        {"SkewBy starts from the wrapped skew",
         [] { return ax::SkewBy::create(1.0f, 10.0f, 0.0f); },
         [](ax::Node* n) { n->setSkewX(190.0f); },
         readSkew,
         {10.0f, 0.0f, 0.0f},
         {20.0f, 0.0f, 0.0f}},
    };

    for (const AngleCase& c : cases)
    {
        Owned<ax::Node> node = newNode();
        c.prepare(node.get());
        ax::ActionInterval* action = c.make();
        ASSERT_NE(action, nullptr) << c.label;
        action->startWithTarget(node.get());
        // Writes the wrapped start to the node before any turning, so a wrong wrap shows up apart
        // from a wrong difference.
        action->update(0.0f);
        expectReading(c.read(node.get()), c.atStart, std::string(c.label) + " at start");
        action->update(1.0f);
        expectReading(c.read(node.get()), c.atEnd, std::string(c.label) + " at end");
    }
}

// Both actions write the whole position, so each has to build on what the other has done since its
// own last update. Otherwise the later one would wipe out the other's movement.
TEST_F(ActionTransformTest, TwoMoveByOnOneNodeAddUp)
{
    Owned<ax::ActionManager> manager(new ax::ActionManager());
    Owned<ax::Node> node = newNode();
    manager->addAction(ax::MoveBy::create(1.0f, ax::Vec2(100.0f, 0.0f)), node.get(), false);
    manager->addAction(ax::MoveBy::create(1.0f, ax::Vec2(0.0f, 50.0f)), node.get(), false);

    // The zero step uses up the first step, whose dt is ignored. Four times 0.25 is exactly 1 in
    // floating point, so both actions finish on the last step and the manager drops them.
    for (float dt : {0.0f, 0.25f, 0.25f, 0.25f, 0.25f})
        manager->update(dt);

    EXPECT_NEAR(node->getPositionX(), 100.0f, 1e-4f);
    EXPECT_NEAR(node->getPositionY(), 50.0f, 1e-4f);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node.get()), 0u);
}

TEST_F(ActionTransformTest, PositionActionsKeepWhatTheGameMovedMeanwhile)
{
    const ax::BezierConfig arch{{100.0f, 0.0f}, {0.0f, 100.0f}, {100.0f, 100.0f}};
    // Every node starts at the origin, so the By and To forms share the end point (100, 0), and
    // with the push of (5, -7) all but the beziers' shape leads to the same check. The jumps add
    // nothing at the end, since progress 1 lies at the foot of the third jump.
    const std::vector<std::pair<const char*, std::function<ax::ActionInterval*()>>> cases = {
        {"MoveBy", [] { return ax::MoveBy::create(1.0f, ax::Vec2(100.0f, 0.0f)); }},
        {"MoveTo", [] { return ax::MoveTo::create(1.0f, ax::Vec2(100.0f, 0.0f)); }},
        {"JumpBy", [] { return ax::JumpBy::create(1.0f, ax::Vec2(100.0f, 0.0f), 30.0f, 3); }},
        {"JumpTo", [] { return ax::JumpTo::create(1.0f, ax::Vec2(100.0f, 0.0f), 30.0f, 3); }},
        {"BezierBy", [arch] { return ax::BezierBy::create(1.0f, arch); }},
        {"BezierTo", [arch] { return ax::BezierTo::create(1.0f, arch); }},
    };
    for (const auto& [label, make] : cases)
    {
        Owned<ax::Node> node = newNode();
        ax::ActionInterval* action = make();
        action->startWithTarget(node.get());
        // Some progress must be made before the push, so that the action has a position of its own
        // to compare the node with.
        action->update(0.3f);
        // The game pushes the node aside halfway through.
        node->setPosition(node->getPosition() + ax::Vec2(5.0f, -7.0f));
        // The action has to notice that the node is not where it left it and carry the shift
        // along. For MoveBy that means x goes from 30, pushed to 35, on to 65 here and 105 at the
        // end.
        action->update(0.6f);
        action->update(1.0f);
        EXPECT_NEAR(node->getPositionX(), 105.0f, 1e-3f) << label;
        EXPECT_NEAR(node->getPositionY(), -7.0f, 1e-3f) << label;
    }
}

TEST_F(ActionTransformTest, StartedByTheManagerTheStepRuleDrivesUpdate)
{
    Owned<ax::ActionManager> manager(new ax::ActionManager());
    Owned<ax::Node> node = newNode();
    ax::ScaleTo* action = ax::ScaleTo::create(2.0f, 3.0f);
    manager->addAction(action, node.get(), false);

    // The first step ignores its dt; a step past the end lands exactly on it.
    const std::vector<std::pair<float, float>> steps = {{0.5f, 1.0f}, {1.0f, 2.0f}, {5.0f, 3.0f}};
    for (const auto& [dt, scale] : steps)
    {
        manager->update(dt);
        EXPECT_FLOAT_EQ(node->getScaleX(), scale) << "after a step of " << dt;
    }
    // The finished action must have been removed by the update that ended it.
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
}

// Each By action's clone does what the action does; its reverse, run afterwards, brings
// the node back to where it started. The To actions have no reverse.
TEST_F(ActionTransformTest, CloneRepeatsAndReverseUndoes)
{
    struct Case
    {
        const char* label;
        std::function<ax::ActionInterval*()> make;
        Reading (*read)(ax::Node*);
        // False for the To actions, whose reverse must return null.
        bool hasReverse;
    };
    const ax::BezierConfig arch{{100.0f, -20.0f}, {0.0f, 100.0f}, {80.0f, 120.0f}};
    const std::vector<Case> cases = {
        {"MoveBy", [] { return ax::MoveBy::create(1.0f, ax::Vec3(10.0f, 20.0f, 30.0f)); }, readPosition,
         true},
        {"MoveTo", [] { return ax::MoveTo::create(1.0f, ax::Vec3(10.0f, 20.0f, 30.0f)); }, readPosition,
         false},
        {"JumpBy", [] { return ax::JumpBy::create(1.0f, ax::Vec2(40.0f, 10.0f), 30.0f, 2); }, readPosition,
         true},
        {"JumpTo", [] { return ax::JumpTo::create(1.0f, ax::Vec2(40.0f, 10.0f), 30.0f, 2); }, readPosition,
         false},
        {"BezierBy", [arch] { return ax::BezierBy::create(1.0f, arch); }, readPosition, true},
        {"BezierTo", [arch] { return ax::BezierTo::create(1.0f, arch); }, readPosition, false},
        {"ScaleBy", [] { return ax::ScaleBy::create(1.0f, 2.0f, 4.0f, 0.5f); }, readScale, true},
        {"ScaleTo", [] { return ax::ScaleTo::create(1.0f, 2.0f, 4.0f, 0.5f); }, readScale, false},
        {"RotateBy 2D", [] { return ax::RotateBy::create(1.0f, 30.0f, 45.0f); }, readRotationSkew, true},
        {"RotateBy 3D", [] { return ax::RotateBy::create(1.0f, ax::Vec3(10.0f, 20.0f, 30.0f)); },
         readRotation3D, true},
        {"RotateTo 2D", [] { return ax::RotateTo::create(1.0f, 30.0f, 45.0f); }, readRotationSkew, false},
        {"RotateTo 3D", [] { return ax::RotateTo::create(1.0f, ax::Vec3(10.0f, 20.0f, 30.0f)); },
         readRotation3D, false},
        {"SkewBy", [] { return ax::SkewBy::create(1.0f, 15.0f, -25.0f); }, readSkew, true},
        {"SkewTo", [] { return ax::SkewTo::create(1.0f, 15.0f, -25.0f); }, readSkew, false},
    };

    // Plays an action from start to end and detaches it, so the same object can be used again
    // afterwards.
    auto run = [](ax::ActionInterval* action, ax::Node* node)
    {
        action->startWithTarget(node);
        action->update(0.0f);
        action->update(1.0f);
        action->stop();
    };

    for (const Case& c : cases)
    {
        ax::ActionInterval* original = c.make();
        Owned<ax::Node> first = newNode();
        Owned<ax::Node> second = newNode();
        // The original runs once before it is cloned: the clone starts fresh all the same.
        run(original, first.get());
        // Read while the second node is still untouched; this is the state the reverse has to
        // bring back.
        const Reading start = c.read(second.get());

        ax::ActionInterval* copy = original->clone();
        ASSERT_NE(copy, nullptr) << c.label;
        EXPECT_NE(copy, original) << c.label;
        EXPECT_FLOAT_EQ(copy->getDuration(), 1.0f) << c.label;
        run(copy, second.get());
        // Both nodes began in the same state, so the clone must leave its node just where the
        // original left the other. A start value carried over from the original's run would show
        // here.
        expectReading(c.read(second.get()), c.read(first.get()), std::string(c.label) + " clone");

        ax::ActionInterval* back = original->reverse();
        if (!c.hasReverse)
        {
            EXPECT_EQ(back, nullptr) << c.label;
            continue;
        }
        ASSERT_NE(back, nullptr) << c.label;
        // Runs on the node the clone has already changed, because a reverse undoes from the end
        // state. ScaleBy with 2, 4 and 0.5 must therefore multiply by 0.5, 0.25 and 2 to return to
        // 1.
        run(back, second.get());
        expectReading(c.read(second.get()), start, std::string(c.label) + " reverse");
    }
}

TEST_F(ActionTransformTest, SequenceWithAToActionHasNoReverse)
{
    ax::Sequence* sequence = ax::Sequence::createWithTwoActions(
        ax::MoveBy::create(1.0f, ax::Vec2(1.0f, 0.0f)), ax::RotateTo::create(1.0f, 90.0f));
    ASSERT_NE(sequence, nullptr);
    // Opened after the sequence is built, so it holds only what reverse logs. The null that
    // RotateTo gives for its reverse makes building the reversed sequence fail.
    vorn::test::LogCapture cap;
    EXPECT_EQ(sequence->reverse(), nullptr);
    EXPECT_TRUE(cap.contains("Sequence::initWithTwoActions error: action is nullptr!!\n", 4));
}

TEST_F(ActionTransformTest, ReversedBezierRetracesTheCurve)
{
    // An uneven curve, so that control points left in the wrong order would show. Seen from the
    // end (100, -20), the way back ends at (-100, 20) and its control points are (-20, 140) and
    // then (-100, 120).
    const ax::BezierConfig arch{{100.0f, -20.0f}, {0.0f, 100.0f}, {80.0f, 120.0f}};
    ax::BezierBy* forward = ax::BezierBy::create(2.0f, arch);
    ax::BezierBy* backward = forward->reverse();
    ASSERT_NE(backward, nullptr);
    EXPECT_FLOAT_EQ(backward->getDuration(), 2.0f);

    Owned<ax::Node> a = newNode();
    Owned<ax::Node> b = newNode();
    // The reversed curve is relative as well, so its node has to begin where the forward one ends.
    b->setPosition(arch.endPosition);
    forward->startWithTarget(a.get());
    backward->startWithTarget(b.get());
    // Progress t on the way out and 1 - t on the way back must be the same point. Only inner
    // values are used, since matching ends would not prove matching curves.
    for (float t : {0.1f, 0.35f, 0.5f, 0.8f})
    {
        forward->update(t);
        backward->update(1.0f - t);
        EXPECT_NEAR(a->getPositionX(), b->getPositionX(), 1e-3f) << "t " << t;
        EXPECT_NEAR(a->getPositionY(), b->getPositionY(), 1e-3f) << "t " << t;
    }
}

TEST_F(ActionTransformTest, NegativeJumpsAreRefusedWithTheirMessage)
{
    vorn::test::LogCapture cap;
    EXPECT_EQ(ax::JumpBy::create(1.0f, ax::Vec2(1.0f, 1.0f), 10.0f, -1), nullptr);
    EXPECT_TRUE(cap.contains("JumpBy::initWithDuration error: Number of jumps must be >= 0\n", 4));
    EXPECT_EQ(ax::JumpTo::create(1.0f, ax::Vec2(1.0f, 1.0f), 10.0f, -1), nullptr);
    // The text is matched to the letter, and unlike the JumpBy message it has no space after the
    // colon.
    EXPECT_TRUE(cap.contains("JumpTo::initWithDuration error:Number of jumps must be >= 0\n", 4));
    // Zero is the smallest accepted count, and the line count below shows that it logs nothing.
    EXPECT_NE(ax::JumpBy::create(1.0f, ax::Vec2(1.0f, 1.0f), 10.0f, 0), nullptr);
    EXPECT_EQ(cap.lines().size(), 2u);
}

TEST_F(ActionTransformTest, UpdateWithoutATargetTouchesNothing)
{
    const ax::BezierConfig arch{{100.0f, 0.0f}, {0.0f, 100.0f}, {100.0f, 100.0f}};
    std::vector<ax::ActionInterval*> actions = {
        ax::MoveBy::create(1.0f, ax::Vec2(1.0f, 1.0f)),
        ax::MoveTo::create(1.0f, ax::Vec2(1.0f, 1.0f)),
        ax::JumpBy::create(1.0f, ax::Vec2(1.0f, 1.0f), 1.0f, 1),
        ax::JumpTo::create(1.0f, ax::Vec2(1.0f, 1.0f), 1.0f, 1),
        ax::BezierBy::create(1.0f, arch),
        ax::BezierTo::create(1.0f, arch),
        ax::ScaleTo::create(1.0f, 2.0f),
        ax::ScaleBy::create(1.0f, 2.0f),
        ax::RotateBy::create(1.0f, 2.0f),
        ax::RotateTo::create(1.0f, 2.0f),
        ax::SkewTo::create(1.0f, 2.0f, 2.0f),
        ax::SkewBy::create(1.0f, 2.0f, 2.0f),
    };
    // Shared by all the actions, each starting from where the previous one left it; that is why
    // the checks compare readings with each other and not with fixed numbers.
    Owned<ax::Node> node = newNode();
    for (ax::ActionInterval* action : actions)
    {
        ASSERT_NE(action, nullptr);
        // A null target is accepted at the start, and the update after it must simply do nothing.
        action->startWithTarget(nullptr);
        action->update(0.5f);
        // Run to the end on a node, stop, then update again: the stopped action is inert.
        action->startWithTarget(node.get());
        action->update(1.0f);
        action->stop();
        const Reading position = readPosition(node.get());
        const Reading scale = readScale(node.get());
        // Progress 0 is chosen because an action still attached would pull the node back to its
        // start: the first MoveBy would take it from (1, 1) to (0, 0).
        action->update(0.0f);
        expectReading(readPosition(node.get()), position, "after stop");
        expectReading(readScale(node.get()), scale, "after stop");
    }
}

} // namespace
