/*
 * Compares the scenes of a transition, quarter by quarter of its duration, with poses worked out
 * from formulas, and checks the flip cameras and the fade layer separately. A table pairs a way to
 * make each transition with a function giving the expected pose for a fraction of the time, a side
 * and a window. start() runs A, creates B and makes the switch, and each test then steps frames of
 * 0.25 and reads a and b. The fixture owns both scenes, since they are read after the Director has
 * let go of them.
 */
#include "engine/2d/ActionComposite.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/OrbitCamera.h"
#include "engine/2d/TransitionFade.h"
#include "engine/2d/TransitionFlipX.h"
#include "engine/2d/TransitionJumpZoom.h"
#include "engine/2d/TransitionMoveInL.h"
#include "engine/2d/TransitionRotoZoom.h"
#include "engine/2d/TransitionShrinkGrow.h"
#include "engine/2d/TransitionSlideInL.h"
#include "tests/engine/2d/TransitionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{

using ax::Scene;
using ax::Size;
using ax::TransitionScene;
using ax::Vec2;

// What is compared for one scene. One scale serves both axes, rotation is in degrees and not
// reduced to one turn, and anchor is a fraction of the scene's size.
struct Pose
{
    Vec2 position;
    float scale;
    float rotation;
    Vec2 anchor;
    bool visible;
};

// The EaseOut curve at rate 2.
float easeOut2(float p)
{
    // EaseOut raises p to 1 / rate, so rate 2 is the square root: a quarter of the time already
    // covers half of the way.
    return std::sqrt(p);
}

// p is not clamped, so callers keep it between 0 and 1.
Vec2 lerp(Vec2 from, Vec2 to, float p)
{
    return from + (to - from) * p;
}

// The anchor expected in all cases but ShrinkGrow, which moves it.
constexpr Vec2 kCentre(0.5f, 0.5f);

// The expected pose depends on its arguments alone, so one table serves every window.
struct PoseCase
{
    const char* name;
    std::function<TransitionScene*(float, Scene*)> make;
    // The pose of the incoming (in) or outgoing scene at the fraction f of the duration, f < 1.
    std::function<Pose(float f, bool in, Size win)> expected;
};

// Only the incoming scene moves, eased from start to the origin, while the outgoing one stays put.
// For MoveInL in a window 1280 wide x begins at -1280 and is -640 at f = 0.25, where the eased
// part is 0.5.
PoseCase moveIn(const char* name, std::function<TransitionScene*(float, Scene*)> make,
                std::function<Vec2(Size)> start)
{
    return {name, std::move(make),
            [start](float f, bool in, Size win)
            {
                if (!in)
                    return Pose{Vec2(0, 0), 1, 0, kCentre, true};
                return Pose{lerp(start(win), Vec2(0, 0), easeOut2(f)), 1, 0, kCentre, true};
            }};
}

// Both scenes travel by the same delta, the incoming one from -delta to the origin and the
// outgoing one from the origin to delta. For SlideInL at width 1280 delta is 1279.5, so at f =
// 0.25 they stand at -639.75 and 639.75.
PoseCase slideIn(const char* name, std::function<TransitionScene*(float, Scene*)> make,
                 std::function<Vec2(Size)> delta)
{
    return {name, std::move(make),
            [delta](float f, bool in, Size win)
            {
                const Vec2 d = delta(win);
                const Vec2 start = in ? Vec2(0, 0) - d : Vec2(0, 0);
                return Pose{start + d * easeOut2(f), 1, 0, kCentre, true};
            }};
}

// Covers position, scale and visibility. The turn itself is a camera effect that these values do
// not show, and it has its own test below.
PoseCase flip(const char* name, std::function<TransitionScene*(float, Scene*)> make, bool zoom)
{
    return {name, std::move(make),
            [zoom](float f, bool in, Size)
            {
                float scale = 1;
                // The incoming scene waits at half size until half time and then grows: at f =
                // 0.75 it is 0.5 + 0.5 x 0.25 x 2 = 0.75.
                if (zoom && in)
                    scale = f <= 0.5f ? 0.5f : 0.5f + 0.5f * (f - 0.5f) * 2;
                // The outgoing scene shrinks in the first half and stays at 0.5 afterwards: at f =
                // 0.25 it is 0.75.
                if (zoom && !in)
                    scale = f >= 0.5f ? 0.5f : 1 - 0.5f * f * 2;
                // The incoming scene shows from half time on, the outgoing one hides then.
                return Pose{Vec2(0, 0), scale, 0, kCentre, in ? f >= 0.5f : f < 0.5f};
            }};
}

std::vector<PoseCase> poseCases()
{
    using namespace ax;
    // Each slide is this much shorter than the window, so the two scenes overlap by half a unit
    // and leave no gap between them.
    const float adjust = 0.5f;
    return {
        {"RotoZoom", [](float t, Scene* s) { return TransitionRotoZoom::create(t, s); },
         [](float f, bool in, Size)
         {
             if (in)
             {
                 // Nothing moves in the first half, then the scene grows and turns together: at f
                 // = 0.75 p is 0.5, which gives scale 0.5005 and rotation -360.
                 const float p = f <= 0.5f ? 0 : (f - 0.5f) * 2;
                 return Pose{Vec2(0, 0), 0.001f + (1 - 0.001f) * p, -720 * p, kCentre, true};
             }
             // The outgoing scene is done at half time. The cap holds it at scale 0.001 and
             // rotation 720 from then on, where f = 0.75 would otherwise give p = 1.5.
             const float p = std::fmin(f * 2, 1.0f);
             return Pose{Vec2(0, 0), 1 + (0.001f - 1) * p, 720 * p, kCentre, true};
         }},
        {"JumpZoom", [](float t, Scene* s) { return TransitionJumpZoom::create(t, s); },
         [](float f, bool in, Size win)
         {
             // Sampled at quarters only, where every jump is at an end of its arc.
             if (in)
                 return Pose{f < 0.75f ? Vec2(win.width, 0) : Vec2(0, 0), 0.5f, 0, kCentre, true};
             // The outgoing scene shrinks in the first quarter and jumps out in the second, so it
             // is at -width from f = 0.5 on. The incoming one jumps in during the third quarter
             // and grows only in the last, which is why its scale is 0.5 at all four samples.
             const float scale = f < 0.25f ? 1 : 0.5f;
             return Pose{f < 0.5f ? Vec2(0, 0) : Vec2(-win.width, 0), scale, 0, kCentre, true};
         }},
        moveIn(
            "MoveInL", [](float t, Scene* s) { return TransitionMoveInL::create(t, s); },
            [](Size w) { return Vec2(-w.width, 0); }),
        moveIn(
            "MoveInR", [](float t, Scene* s) { return TransitionMoveInR::create(t, s); },
            [](Size w) { return Vec2(w.width, 0); }),
        moveIn(
            "MoveInT", [](float t, Scene* s) { return TransitionMoveInT::create(t, s); },
            [](Size w) { return Vec2(0, w.height); }),
        moveIn(
            "MoveInB", [](float t, Scene* s) { return TransitionMoveInB::create(t, s); },
            [](Size w) { return Vec2(0, -w.height); }),
        slideIn(
            "SlideInL", [](float t, Scene* s) { return TransitionSlideInL::create(t, s); },
            [adjust](Size w) { return Vec2(w.width - adjust, 0); }),
        slideIn(
            "SlideInR", [](float t, Scene* s) { return TransitionSlideInR::create(t, s); },
            [adjust](Size w) { return Vec2(-(w.width - adjust), 0); }),
        slideIn(
            "SlideInT", [](float t, Scene* s) { return TransitionSlideInT::create(t, s); },
            [adjust](Size w) { return Vec2(0, -(w.height - adjust)); }),
        slideIn(
            "SlideInB", [](float t, Scene* s) { return TransitionSlideInB::create(t, s); },
            [adjust](Size w) { return Vec2(0, w.height - adjust); }),
        {"ShrinkGrow", [](float t, Scene* s) { return TransitionShrinkGrow::create(t, s); },
         [](float f, bool in, Size)
         {
             // Both scenes share one eased progress. At f = 0.25 it is 0.5, so the incoming scale
             // is 0.5005 and the outgoing one, which ends at 0.01 and not at 0.001, is 0.505.
             const float e = easeOut2(f);
             if (in)
                 return Pose{Vec2(0, 0), 0.001f + (1 - 0.001f) * e, 0, Vec2(2 / 3.0f, 0.5f), true};
             return Pose{Vec2(0, 0), 1 + (0.01f - 1) * e, 0, Vec2(1 / 3.0f, 0.5f), true};
         }},
        flip(
            "FlipX", [](float t, Scene* s) { return TransitionFlipX::create(t, s); }, false),
        flip(
            "FlipY", [](float t, Scene* s) { return TransitionFlipY::create(t, s); }, false),
        flip(
            "FlipAngular", [](float t, Scene* s) { return TransitionFlipAngular::create(t, s); }, false),
        flip(
            "ZoomFlipX", [](float t, Scene* s) { return TransitionZoomFlipX::create(t, s); }, true),
        flip(
            "ZoomFlipY", [](float t, Scene* s) { return TransitionZoomFlipY::create(t, s); }, true),
        flip(
            "ZoomFlipAngular", [](float t, Scene* s) { return TransitionZoomFlipAngular::create(t, s); },
            true),
        {"Fade", [](float t, Scene* s) { return TransitionFade::create(t, s); },
         [](float f, bool in, Size) {
             // The scenes do not move; they trade visibility at half time, when the layer above
             // them is opaque.
             return Pose{Vec2(0, 0), 1, 0, kCentre, in ? f >= 0.5f : f < 0.5f};
         }},
    };
}

// The scale tolerance has to stay well below 0.001, the smallest scale in the table, or a scale of
// 0 would pass for it. Rotation is compared as stored, so 720 does not match 0.
void expectPose(const Scene* scene, const Pose& pose, const std::string& where)
{
    SCOPED_TRACE(where);
    const float tolerance = 0.01f;
    EXPECT_NEAR(scene->getPositionX(), pose.position.x, tolerance);
    EXPECT_NEAR(scene->getPositionY(), pose.position.y, tolerance);
    EXPECT_NEAR(scene->getScaleX(), pose.scale, 1e-4f);
    EXPECT_NEAR(scene->getScaleY(), pose.scale, 1e-4f);
    EXPECT_NEAR(scene->getRotation(), pose.rotation, 1e-3f);
    EXPECT_NEAR(scene->getAnchorPoint().x, pose.anchor.x, 1e-6f);
    EXPECT_NEAR(scene->getAnchorPoint().y, pose.anchor.y, 1e-6f);
    EXPECT_EQ(scene->isVisible(), pose.visible);
}

class TransitionPoseTest : public vorn::test::TransitionDirectorFixture
{
protected:
    // Starts the transition over a running scene A; when this returns, the animation has had
    // its first step, at time 0. T is 1, stepped in quarters.
    TransitionScene* start(const std::function<TransitionScene*(float, Scene*)>& make)
    {
        a = scene("A");
        // Held before the Director gets the scene, so that A outlives its replacement.
        held[0] = ax::RefPtr<Scene>(a);
        director->runWithScene(a);
        frame(0.25f);
        b = scene("B");
        held[1] = ax::RefPtr<Scene>(b);
        TransitionScene* transition = make(1.0f, b);
        // An ASSERT needs a function that returns void, so this only records the failure and the
        // callers assert on the returned pointer before using it.
        EXPECT_NE(transition, nullptr);
        director->replaceScene(transition);
        frame(0.25f); // the switch runs the enter step
        return transition;
    }

    // The scenes are let go before the base class tears the Director down.
    void TearDown() override
    {
        held[0] = nullptr;
        held[1] = nullptr;
        TransitionDirectorFixture::TearDown();
    }

    // Drops the scenes, ends the Director and attaches a view of the new size to a fresh one. It
    // has to run before start(), which works on the current Director.
    void restart(Size win)
    {
        held[0] = nullptr;
        held[1] = nullptr;
        endDirector();
        // The old pointer is of no use after endDirector(), so the instance is fetched again.
        director = ax::Director::getInstance();
        vorn::test::HeadlessGLView::attachTo(director, win.width, win.height);
    }

    // The test reads both scenes after the transition and the Director let go of them.
    ax::RefPtr<Scene> held[2];
    // Plain pointers to the scenes in held[0] and held[1], valid from start() until the next
    // restart() or TearDown().
    Scene* a = nullptr;
    Scene* b = nullptr;
};

// Two wide windows and a tall one, so that a formula using width where height belongs cannot pass.
const Size kWindows[] = {Size(1280, 720), Size(1024, 768), Size(720, 1280)};

TEST_F(TransitionPoseTest, BothScenesFollowTheFormulasAtEveryQuarter)
{
    for (const Size& win : kWindows)
    {
        for (const PoseCase& c : poseCases())
        {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(int(win.width)) + "x" +
                         std::to_string(int(win.height)));
            restart(win);
            TransitionScene* transition = start(c.make);
            ASSERT_NE(transition, nullptr);
            // start() ended with the switch. An interval action counts its first step as time 0
            // whatever the length of the frame, so the four frames here sample f = 0, 0.25, 0.5
            // and 0.75.
            for (int quarter = 0; quarter < 4; ++quarter)
            {
                const float f = quarter / 4.0f;
                frame(0.25f);
                expectPose(b, c.expected(f, true, win), "in at " + std::to_string(f));
                expectPose(a, c.expected(f, false, win), "out at " + std::to_string(f));
            }
            // At T the last finish has reset both scenes; anchors keep their values.
            frame(0.25f);
            // The formulas hold for f < 1 only, so the anchors at the end are taken from the last
            // sample.
            const Pose inEnd = c.expected(0.75f, true, win);
            const Pose outEnd = c.expected(0.75f, false, win);
            expectPose(b, {Vec2(0, 0), 1, 0, inEnd.anchor, true}, "in at 1");
            expectPose(a, {Vec2(0, 0), 1, 0, outEnd.anchor, false}, "out at 1");
            // The finish and the change of running scene are one frame apart. Leaving the
            // transition also makes A visible again, after it was hidden at T.
            frame(0.25f);
            EXPECT_EQ(director->getRunningScene(), b);
            EXPECT_TRUE(a->isVisible());
        }
    }
}

TEST_F(TransitionPoseTest, FlipCamerasMatchStandAloneOrbitCameras)
{
    // forward gives the direction of the turn, and the two angles are the fixed X angles of the
    // cameras: 0 for X flips, 90 for Y flips, and -45 and 45 for angular ones.
    struct FlipCase
    {
        const char* name;
        std::function<TransitionScene*(float, Scene*)> make;
        bool forward;
        float inAngleX;
        float outAngleX;
    };
    using namespace ax;
    // For FlipX both 0 and 2 expect the backward turn, so 2 is not treated like the default.
    // ZoomFlipAngular 1 expects the same turn as its default.
    const FlipCase cases[] = {
        {"FlipX default", [](float t, Scene* s) { return TransitionFlipX::create(t, s); }, true, 0, 0},
        {"FlipX 0", [](float t, Scene* s) { return TransitionFlipX::create(t, s, 0); }, false, 0, 0},
        {"FlipX 2", [](float t, Scene* s) { return TransitionFlipX::create(t, s, 2); }, false, 0, 0},
        {"FlipY default", [](float t, Scene* s) { return TransitionFlipY::create(t, s); }, true, 90, 90},
        {"FlipY 1", [](float t, Scene* s) { return TransitionFlipY::create(t, s, 1); }, false, 90, 90},
        {"FlipY 2", [](float t, Scene* s) { return TransitionFlipY::create(t, s, 2); }, false, 90, 90},
        {"FlipAngular default", [](float t, Scene* s) { return TransitionFlipAngular::create(t, s); }, true,
         -45, 45},
        {"FlipAngular 0", [](float t, Scene* s) { return TransitionFlipAngular::create(t, s, 0); }, false,
         -45, 45},
        {"ZoomFlipX default", [](float t, Scene* s) { return TransitionZoomFlipX::create(t, s); }, true, 0,
         0},
        {"ZoomFlipX 0", [](float t, Scene* s) { return TransitionZoomFlipX::create(t, s, 0); }, false, 0, 0},
        {"ZoomFlipY default", [](float t, Scene* s) { return TransitionZoomFlipY::create(t, s); }, true, 90,
         90},
        {"ZoomFlipY 2", [](float t, Scene* s) { return TransitionZoomFlipY::create(t, s, 2); }, false, 90,
         90},
        {"ZoomFlipAngular default", [](float t, Scene* s) { return TransitionZoomFlipAngular::create(t, s); },
         true, -45, 45},
        {"ZoomFlipAngular 1", [](float t, Scene* s) { return TransitionZoomFlipAngular::create(t, s, 1); },
         true, -45, 45},
    };
    for (const FlipCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        restart(Size(1280, 720));
        TransitionScene* transition = start(c.make);
        ASSERT_NE(transition, nullptr);

        // Stand-alone scenes running the table's camera moves from the same frame on.
        auto* refIn = Scene::create();
        auto* refOut = Scene::create();
        // The pool's reference may not last through the frames below, and no parent or Director
        // holds these two scenes.
        refIn->retain();
        refOut->retain();
        // Entered by hand, since the Director never runs them and the actions of a node that is
        // not running stay paused.
        refIn->onEnter();
        refOut->onEnter();
        // The incoming turn ends facing the viewer either way: 270 + 90 = 360 forwards and 90 - 90
        // = 0 backwards. The outgoing one starts at 0 and ends edge-on at 90 or -90.
        const float inZ = c.forward ? 270 : 90;
        const float deltaZ = c.forward ? 90 : -90;
        // The delay keeps the incoming camera still until the outgoing one has finished its half.
        refIn->runAction(Sequence::create(DelayTime::create(0.5f),
                                          OrbitCamera::create(0.5f, 1, 0, inZ, deltaZ, c.inAngleX, 0)));
        refOut->runAction(OrbitCamera::create(0.5f, 1, 0, 0, deltaZ, c.outAngleX, 0));

        for (int quarter = 0; quarter < 4; ++quarter)
        {
            frame(0.25f);
            SCOPED_TRACE(quarter);
            // The zoom's scale is checked by the pose test; here only the camera differs.
            refIn->setScale(b->getScaleX());
            refOut->setScale(a->getScaleX());
            // All 16 elements of the matrix are compared, as the camera's effect shows there and
            // not in the scene's position or rotation.
            for (int i = 0; i < 16; ++i)
            {
                EXPECT_NEAR(b->getNodeToParentTransform().m[i], refIn->getNodeToParentTransform().m[i], 1e-4f)
                    << "in " << i;
                EXPECT_NEAR(a->getNodeToParentTransform().m[i], refOut->getNodeToParentTransform().m[i],
                            1e-4f)
                    << "out " << i;
            }
        }
        // Undoes the entry by hand: leave first, then stop the actions through cleanup, and give
        // up the reference last.
        refIn->onExit();
        refOut->onExit();
        refIn->cleanup();
        refOut->cleanup();
        refIn->release();
        refOut->release();
    }
}

TEST_F(TransitionPoseTest, FadeLayerRunsItsColourInAndOutAndLeavesWithoutCleanup)
{
    // One case relies on the default colour, black, and the other passes its own with three
    // different components, so swapped channels would show.
    struct FadeCase
    {
        const char* name;
        std::function<TransitionScene*(float, Scene*)> make;
        ax::Color3B colour;
    };
    const FadeCase cases[] = {
        {"black", [](float t, Scene* s) { return ax::TransitionFade::create(t, s); }, ax::Color3B(0, 0, 0)},
        {"colour",
         [](float t, Scene* s) { return ax::TransitionFade::create(t, s, ax::Color3B(200, 30, 90)); },
         ax::Color3B(200, 30, 90)},
    };
    for (const FadeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        restart(Size(1280, 720));
        TransitionScene* transition = start(c.make);
        ASSERT_NE(transition, nullptr);
        // The transition is asked for its children after the Director has dropped it, so the test
        // needs a reference of its own.
        ax::RefPtr<TransitionScene> keep(transition);
        ax::Node* layer = transition->getChildByTag(ax::kSceneFade);
        ASSERT_NE(dynamic_cast<ax::LayerColor*>(layer), nullptr);
        EXPECT_EQ(layer->getLocalZOrder(), 2);
        EXPECT_EQ(layer->getColor(), c.colour);
        // The layer is removed from the transition at the end, yet its opacity is read until then
        // and the pointer is released below.
        layer->retain();
        // FadeTo truncates: 255 x p, then 255 x (1 - p) after half time.
        const int expected[] = {0, 127, 255, 127};
        for (int quarter = 0; quarter < 4; ++quarter)
        {
            frame(0.25f);
            // A quarter of the duration is half of one fade, and 255 x 0.5 = 127.5 is cut to 127.
            // The tolerance of 1 allows for rounding in the elapsed time.
            EXPECT_NEAR(layer->getOpacity(), expected[quarter], 1) << quarter;
        }
        // At the full duration the layer is transparent again; the frame after that switches to B
        // and takes the layer out.
        frame(0.25f);
        EXPECT_EQ(layer->getOpacity(), 0);
        frame(0.25f);
        EXPECT_EQ(director->getRunningScene(), b);
        EXPECT_EQ(transition->getChildByTag(ax::kSceneFade), nullptr);
        layer->release();
    }
}

} // namespace

namespace
{

// The incoming scene's own actions come before the outgoing scene's in the action manager, so
// it is stepped first in the frame where one jump ends and the other begins.
TEST_F(TransitionPoseTest, JumpZoomLandsWhateverOrderTheScenesAreSteppedIn)
{
    // start() cannot be used here, because it creates and runs A first, and this test needs B to
    // have an action before A has one.
    b = scene("B");
    held[1] = ax::RefPtr<Scene>(b);
    // Far longer than the test runs, so the action does not finish and B keeps its early place in
    // the action manager.
    b->runAction(ax::DelayTime::create(100.0f));
    a = scene("A");
    held[0] = ax::RefPtr<Scene>(a);
    director->runWithScene(a);
    frame(0.25f);
    director->replaceScene(ax::TransitionJumpZoom::create(1.0f, b));
    frame(0.25f);
    const Size win = director->getWinSize();
    // B waits one window width to the right through f = 0.5 and has landed at 0 by f = 0.75.
    const float expectedX[] = {win.width, win.width, win.width, 0.0f};
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        frame(0.25f);
        EXPECT_NEAR(b->getPositionX(), expectedX[quarter], 0.01f) << quarter;
        // The height of a jump must be gone at both ends of its arc, so y is 0 at every sample.
        EXPECT_NEAR(b->getPositionY(), 0.0f, 0.01f) << quarter;
    }
    // Read at f = 0.75, before the finish at T puts A back at the origin.
    EXPECT_NEAR(a->getPositionX(), -win.width, 0.01f);
}

} // namespace
