/*
 * Drives scene transitions through a Director by hand, one frame at a time, and checks from the
 * log of lifecycle calls and the Director's state when the incoming scene takes over and what the
 * transition leaves behind. The usual path is to show a recording scene A, replace or push a
 * transition into B, and step frames until B runs. Nothing switches inside a call: replaceScene
 * takes effect in a following frame, and finish hands over in a later frame still, so tests about
 * timing count their frames exactly. The last part runs no frames and only reads the draw order
 * that initialisation chose.
 */
#include "engine/2d/TransitionScene.h"

#include "engine/2d/ActionInstant.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/TransitionCrossFade.h"
#include "engine/2d/TransitionFade.h"
#include "engine/2d/TransitionFadeTR.h"
#include "engine/2d/TransitionFlipX.h"
#include "engine/2d/TransitionJumpZoom.h"
#include "engine/2d/TransitionMoveInL.h"
#include "engine/2d/TransitionPageTurn.h"
#include "engine/2d/TransitionProgress.h"
#include "engine/2d/TransitionRotoZoom.h"
#include "engine/2d/TransitionShrinkGrow.h"
#include "engine/2d/TransitionSlideInL.h"
#include "engine/2d/TransitionSplitCols.h"
#include "engine/2d/TransitionTurnOffTiles.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Mat4.h"
#include "engine/base/Touch.h"
#include "tests/engine/2d/TransitionTestSupport.h"
#include "tests/engine/base/RecordingScriptEngine.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{

using ax::Director;
using ax::Scene;
using ax::TransitionScene;
using vorn::test::joinedLog;

// Adds a bounded wait to the fixture, for tests that need the hand-over to have happened but not
// in one exact frame.
class TransitionSceneTest : public vorn::test::TransitionDirectorFixture
{
protected:
    // Frames until the predicate holds; false after the limit.
    bool framesUntil(const std::function<bool()>& done, float dt = 0.1f, int limit = 200)
    {
        // The predicate is asked before each frame, so a condition that already holds costs no
        // frame. With the defaults the loop ends after 200 frames of 0.1 s, or 20 s of director
        // time, so a transition that does not end fails the test instead of hanging it.
        for (int i = 0; i < limit && !done(); ++i)
            frame(dt);
        // Asked once more after the loop, so a condition met by the very last frame still counts.
        return done();
    }
};

// Sends the same move transition through replaceScene and through pushScene. The calls come in the
// same order; the difference is that a replaced A is cleaned up and leaves the stack, while a
// covered A stays at the bottom without a cleanup.
TEST_F(TransitionSceneTest, ReplaceAndPushHandOverOnceAndLeaveTheStackAsTheDirectorWould)
{
    struct Case
    {
        const char* name;
        bool push;
        // The joined log from the moment A is settled until one frame after the hand-over.
        const char* expected;
        // Depth after the hand-over. The transition must not stay on the stack: a push leaves A
        // and B, so 2 entries and not 3.
        size_t stackSize;
    };
    const Case cases[] = {
        {"replace", false, "A.exitStart B.enter A.exit B.enterDone A.cleanup", 1},
        {"push", true, "A.exitStart B.enter A.exit B.enterDone", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.clear();
        auto* a = scene("A");
        director->runWithScene(a);
        frame(0.1f);
        // Drops A's own enter calls, since the expected strings begin with A.exitStart.
        log.clear();

        auto* b = scene("B");
        TransitionScene* transition = ax::TransitionMoveInL::create(0.5f, b);
        ASSERT_NE(transition, nullptr);
        if (c.push)
            director->pushScene(transition);
        else
            director->replaceScene(transition);
        ASSERT_TRUE(framesUntil([&] { return director->getRunningScene() == b; }));
        // One frame beyond the hand-over, so that a late or repeated call would still reach the
        // log.
        frame(0.1f);

        EXPECT_EQ(joinedLog(log), c.expected);
        // Fatal on failure, because back and front below need a stack that is not empty.
        ASSERT_EQ(director->getSceneStack().size(), c.stackSize);
        EXPECT_EQ(director->getSceneStack().back(), b);
        if (c.push)
        {
            EXPECT_EQ(director->getSceneStack().front(), a);
            // Shown again, for when it is popped back.
            EXPECT_TRUE(a->isVisible());
        }
        // Events are muted while a transition runs, so the hand-over has to turn the dispatcher on
        // again in both cases.
        EXPECT_TRUE(director->getEventDispatcher()->isEnabled());

        // Gives the next pass a fresh Director with an empty stack. endDirector destroys the
        // instance, so the director member must not be used until attach has set it again.
        endDirector();
        attach(1280.0f, 720.0f);
    }
}

// Nothing is running when this transition is initialised, so it has to supply the outgoing scene
// itself. That scene writes no log, which is why the expected string holds B's calls alone.
TEST_F(TransitionSceneTest, WithoutARunningSceneTheOutgoingSceneIsAFreshEnteredOne)
{
    auto* b = scene("B");
    auto* transition = vorn::test::Exposed<ax::TransitionMoveInL>::make();
    ASSERT_TRUE(transition->initWithDuration(0.3f, b));
    Scene* out = transition->outScene();
    ASSERT_NE(out, nullptr);
    // Initialisation has already entered the substitute scene, before the Director has seen the
    // transition.
    EXPECT_TRUE(out->isRunning());
    // Keeps the scene alive past the hand-over, so that isRunning can still be read when the
    // transition may have let go of it.
    out->retain();

    director->replaceScene(transition);
    ASSERT_TRUE(framesUntil([&] { return director->getRunningScene() == b; }));
    frame(0.1f);
    EXPECT_EQ(joinedLog(log), "B.enter B.enterDone");
    EXPECT_EQ(director->getSceneStack().size(), 1u);
    EXPECT_FALSE(out->isRunning());
    out->release();
}

// A plain TransitionScene has no animation, so the test calls finish itself, as a script would.
// The call may only schedule the hand-over: a switch inside it would pull the running scene away
// from under the caller.
TEST_F(TransitionSceneTest, ScriptFinishHandsOverFromATimerNeverInsideTheCall)
{
    auto* a = scene("A");
    director->runWithScene(a);
    frame(0.1f);
    auto* b = scene("B");
    TransitionScene* transition = TransitionScene::create(1.0f, b);
    ASSERT_NE(transition, nullptr);
    director->replaceScene(transition);
    // Makes the transition the running scene; until a frame runs, replaceScene has only queued it.
    frame(0.1f);
    ASSERT_EQ(director->getRunningScene(), transition);

    // A plain transition ends only when a script finishes it.
    for (int i = 0; i < 5; ++i)
        frame(0.5f);
    // By now 2.5 s have passed against a duration of 1 s, so the duration alone ends nothing.
    EXPECT_EQ(director->getRunningScene(), transition);

    transition->finish();
    EXPECT_EQ(director->getRunningScene(), transition);
    // Nothing is queued either: finish has not yet asked the Director for the switch.
    EXPECT_EQ(director->getNextScene(), nullptr);
    // Extra calls change nothing.
    transition->finish();
    transition->finish();
    // The hand-over timer's first frame only starts its clock; it fires on the next one.
    frame(0.1f);
    EXPECT_EQ(director->getRunningScene(), transition);
    frame(0.1f);
    EXPECT_EQ(director->getRunningScene(), b);
    // B.enterDone and A.cleanup stand here once each although finish was called three times. A's
    // own entry is included because this test does not clear the log.
    EXPECT_EQ(joinedLog(log), "A.enter A.enterDone A.exitStart B.enter A.exit B.enterDone A.cleanup");
}

// Here the move itself calls finish. A duration of 1 s in steps of 0.25 s needs four frames after
// the first step, which counts as time 0.
TEST_F(TransitionSceneTest, AnimationFinishHandsOverOnTheNextFrame)
{
    auto* a = scene("A");
    director->runWithScene(a);
    frame(0.1f);
    auto* b = scene("B");
    director->replaceScene(ax::TransitionMoveInL::create(1.0f, b));
    frame(0.25f); // the switch: the enter step starts the move
    frame(0.25f); // the move's first step, at 0
    // These frames bring the move to 0.25, 0.5, 0.75 and 1 s, so the last one completes it.
    for (int i = 0; i < 4; ++i)
        frame(0.25f);
    // The move ended and called finish in this frame's update; the hand-over waits.
    EXPECT_NE(director->getRunningScene(), b);
    EXPECT_EQ(b->getPosition(), ax::Vec2(0.0f, 0.0f));
    // One frame after finish is enough here, against two when finish is called between frames.
    frame(0.25f);
    EXPECT_EQ(director->getRunningScene(), b);
}

// A jump zoom runs two sequences that each end in a call of finish, so it waits for two of them.
// An early finish from outside uses up one; the first sequence to end uses up the other and so
// brings the hand-over forward to half the duration.
TEST_F(TransitionSceneTest, EarlyScriptFinishOnATwoSequenceClassWaitsForTheFirstAnimationCall)
{
    auto* a = scene("A");
    director->runWithScene(a);
    frame(0.1f);
    auto* b = scene("B");
    auto* transition = vorn::test::Exposed<ax::TransitionJumpZoom>::make();
    ASSERT_TRUE(transition->initWithDuration(1.0f, b));
    director->replaceScene(transition);
    frame(0.25f);
    frame(0.25f); // first step, at 0
    ASSERT_EQ(transition->pendingFinishes(), 2);
    transition->finish();
    EXPECT_EQ(transition->pendingFinishes(), 1);
    frame(0.25f); // T/4
    EXPECT_EQ(director->getRunningScene(), transition);
    frame(0.25f); // T/2: the outgoing scene's sequence ends with its finish
    EXPECT_EQ(director->getRunningScene(), transition);
    EXPECT_EQ(transition->pendingFinishes(), 0);
    // The count reached 0 in the previous frame, and the hand-over follows one frame later, as
    // after a normal end.
    frame(0.25f);
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
}

// A duration without a usable length must not keep the transition running for good or leave B off
// its place: 0, -3 and NaN all hand over by the third frame, with B at the origin.
TEST_F(TransitionSceneTest, ZeroNegativeAndNaNDurationsEndAtOnce)
{
    // NaN is unequal even to itself, so the equality test on getDuration covers 0 and -3, and the
    // isnan test beside it covers the third pass.
    for (float duration : {0.0f, -3.0f, std::nanf("")})
    {
        SCOPED_TRACE(duration);
        auto* a = scene("A");
        director->runWithScene(a);
        frame(0.1f);
        auto* b = scene("B");
        TransitionScene* transition = ax::TransitionSlideInL::create(duration, b);
        ASSERT_NE(transition, nullptr);
        // Kept unchanged, NaN included.
        EXPECT_TRUE(transition->getDuration() == duration || std::isnan(transition->getDuration()));
        director->replaceScene(transition);
        frame(0.1f); // the switch
        frame(0.1f); // both moves complete on their first step and finish
        frame(0.1f); // the hand-over
        EXPECT_EQ(director->getRunningScene(), b);
        EXPECT_EQ(b->getPosition(), ax::Vec2(0.0f, 0.0f));
        endDirector();
        attach(1280.0f, 720.0f);
    }
}

// The values set by hand stand for an animation stopped midway. finish must reset both scenes at
// once, hiding A and showing B; A becomes visible again only with the hand-over, because it is
// still on the stack and may be popped back to.
TEST_F(TransitionSceneTest, FinishResetsBothScenesAndHandOverShowsTheOutgoingOneAgain)
{
    auto* a = scene("A");
    // Both scenes are pushed, so A stays on the stack and can still be examined after the
    // hand-over.
    director->pushScene(a);
    frame(0.1f);
    auto* b = scene("B");
    TransitionScene* transition = TransitionScene::create(1.0f, b);
    director->pushScene(transition);
    frame(0.1f);

    ax::Mat4 tilt;
    ax::Mat4::createRotationZ(0.3f, &tilt);
    for (Scene* s : {static_cast<Scene*>(a), static_cast<Scene*>(b)})
    {
        s->setPosition(12.0f, -7.0f);
        s->setScale(3.0f);
        s->setRotation(45.0f);
        s->setAdditionalTransform(tilt);
        // The reverse of what finish has to leave, A shown and B hidden, so that a finish which
        // skipped either change would be noticed.
        s->setVisible(s == a);
    }
    transition->finish();
    for (Scene* s : {static_cast<Scene*>(a), static_cast<Scene*>(b)})
    {
        SCOPED_TRACE(s == a ? "out" : "in");
        EXPECT_EQ(s->isVisible(), s == b);
        EXPECT_EQ(s->getPosition(), ax::Vec2(0.0f, 0.0f));
        EXPECT_EQ(s->getScaleX(), 1.0f);
        EXPECT_EQ(s->getScaleY(), 1.0f);
        EXPECT_EQ(s->getRotation(), 0.0f);
        // No additional transform: the scene's own transform is the identity again.
        const ax::Mat4 identity;
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(s->getNodeToParentTransform().m[i], identity.m[i]) << i;
    }
    // Two frames, because finish was called between frames: the first starts the hand-over timer's
    // clock and the second fires it.
    frame(0.1f);
    frame(0.1f);
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_TRUE(a->isVisible());
}

TEST_F(TransitionSceneTest, ScriptHookRunsOnceAtTheExitStep)
{
    // Declared before the engine that writes to it, so it is destroyed after that engine.
    vorn::test::ScriptRecord record;
    vorn::test::InstalledScriptEngine engine(&record);
    auto* a = scene("A");
    director->runWithScene(a);
    frame(0.1f);
    auto* b = scene("B");
    TransitionScene* transition = ax::TransitionFade::create(0.2f, b);
    director->replaceScene(transition);
    ASSERT_TRUE(framesUntil([&] { return director->getRunningScene() == b; }));
    EXPECT_EQ(record.sceneTransitionEnds, 1);
    // A further frame with B running shows that the end is not reported a second time.
    frame(0.1f);
    EXPECT_EQ(record.sceneTransitionEnds, 1);
}

// Sends one touch and one custom event before, during and after a transition and counts what
// arrives. The custom event is there because the whole dispatcher is muted, not touch input alone.
TEST_F(TransitionSceneTest, NoInputReachesListenersDuringTheTransition)
{
    auto* a = scene("A");
    director->runWithScene(a);
    frame(0.1f);
    ax::EventDispatcher* dispatcher = director->getEventDispatcher();
    int touches = 0;
    int customs = 0;
    auto* touchListener = ax::EventListenerTouchOneByOne::create();
    touchListener->onTouchBegan = [&](ax::Touch*, ax::Event*)
    {
        ++touches;
        // The touch is not claimed, so no sequence of moves and an end is expected to follow, and
        // each send stands on its own.
        return false;
    };
    // A fixed priority ties the listener to no node, so it can hear events whichever scene is
    // running.
    dispatcher->addEventListenerWithFixedPriority(touchListener, 1);
    auto* customListener =
        dispatcher->addCustomEventListener("network", [&](ax::EventCustom*) { ++customs; });
    auto send = [&]
    {
        ax::Touch touch;
        ax::EventTouch event;
        event.addTouch(&touch);
        dispatcher->dispatchEvent(&event);
        dispatcher->dispatchCustomEvent("network");
    };

    send();
    EXPECT_EQ(touches, 1);
    EXPECT_EQ(customs, 1);
    auto* b = scene("B");
    director->replaceScene(ax::TransitionMoveInL::create(0.5f, b));
    frame(0.1f);
    // Three sends over 0.3 s stay inside the transition's 0.5 s, so both counts must remain at 1.
    for (int i = 0; i < 3; ++i)
    {
        send();
        frame(0.1f);
    }
    EXPECT_EQ(touches, 1);
    EXPECT_EQ(customs, 1);
    ASSERT_TRUE(framesUntil([&] { return director->getRunningScene() == b; }));
    // Events sent during the transition are dropped and not kept for later: this send raises each
    // count by exactly one, to 2.
    send();
    EXPECT_EQ(touches, 2);
    EXPECT_EQ(customs, 2);
    // The callbacks refer to this test's local counters, so the listeners are taken out before
    // those go out of scope.
    dispatcher->removeEventListener(touchListener);
    dispatcher->removeEventListener(customListener);
}

// Checks the incoming scenes that initialisation turns down. create passes a refusal on as null,
// and the total of two lines after two refusals shows that nothing else was logged.
TEST_F(TransitionSceneTest, RefusedIncomingScenesGiveNullWithOneLine)
{
    auto* a = scene("A");
    director->runWithScene(a);
    frame(0.1f);

    vorn::test::LogCapture capture;
    EXPECT_EQ(ax::TransitionFade::create(1.0f, nullptr), nullptr);
    EXPECT_EQ(capture.count("TransitionScene::initWithDuration: refused a null incoming scene"), 1u);
    EXPECT_EQ(ax::TransitionSlideInL::create(1.0f, a), nullptr);
    EXPECT_EQ(capture.count("TransitionScene::initWithDuration: refused the running scene"), 1u);
    EXPECT_EQ(capture.lines().size(), 2u);

    // Initialised once only: a second call would drop the first scene's reference.
    auto* b = scene("B");
    TransitionScene* transition = TransitionScene::create(1.0f, b);
    ASSERT_NE(transition, nullptr);
    EXPECT_FALSE(transition->initWithDuration(1.0f, scene("C")));
    // The refused second call leaves the first incoming scene in place.
    EXPECT_EQ(transition->getInScene(), b);
    EXPECT_EQ(capture.count("refused to initialise a transition twice"), 1u);

    // A transition into one that holds it would draw itself without end.
    auto* blank = new TransitionScene();
    blank->autorelease();
    TransitionScene* holder = TransitionScene::create(1.0f, blank);
    ASSERT_NE(holder, nullptr);
    // A transition takes the running scene as its outgoing one. With holder on screen,
    // initialising blank would make holder its outgoing scene while holder already has blank as
    // its incoming one. Scene D plays no part in the loop.
    director->replaceScene(holder);
    frame(0.1f);
    ASSERT_EQ(director->getRunningScene(), holder);
    capture.clear();
    EXPECT_FALSE(blank->initWithDuration(1.0f, scene("D")));
    EXPECT_EQ(capture.count("refused a scene that contains this transition"), 1u);
}

// Offers the Director a transition that was constructed but never initialised, through each of
// three entry points. Each refusal logs its own line and changes nothing: A keeps running, the
// stack keeps one entry and A gets no lifecycle call.
TEST_F(TransitionSceneTest, DirectorRefusesATransitionThatWasNeverInitialised)
{
    auto* a = scene("A");
    director->runWithScene(a);
    frame(0.1f);
    log.clear();

    auto* blank = new ax::TransitionFade();
    // Takes a second reference, and the release below gives up the one from new. That leaves keep
    // as the owner, so blank lives to the end of the test even though the Director turns it down.
    ax::RefPtr<TransitionScene> keep(blank);
    blank->release();
    EXPECT_EQ(blank->getInScene(), nullptr);
    EXPECT_EQ(blank->getDuration(), 0.0f);

    vorn::test::LogCapture capture;
    director->replaceScene(blank);
    director->pushScene(blank);
    director->runWithScene(blank);
    EXPECT_EQ(capture.count("Director::replaceScene: refused a transition without an incoming scene"), 1u);
    EXPECT_EQ(capture.count("Director::pushScene: refused a transition without an incoming scene"), 1u);
    EXPECT_EQ(capture.count("Director::runWithScene: refused a transition without an incoming scene"), 1u);
    EXPECT_EQ(capture.lines().size(), 3u);
    frame(0.1f);
    EXPECT_EQ(director->getRunningScene(), a);
    EXPECT_EQ(director->getSceneStack().size(), 1u);
    EXPECT_EQ(log.size(), 0u);

    // Its own steps skip the missing scenes: entered as a child it mutes nothing.
    a->addChild(blank);
    // With no scenes to hand over between, finish must have no effect, not even after the two
    // frames that a hand-over timer takes.
    blank->finish();
    frame(0.1f);
    frame(0.1f);
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    EXPECT_EQ(director->getRunningScene(), a);
    a->removeChild(blank);
}

// A node that draws another wherever it stands, outside the tree's edits: a loop through a
// transition that no edit saw.
class MirrorNode : public ax::Node
{
public:
    static MirrorNode* create(ax::Node* shown)
    {
        auto* node = new MirrorNode();
        node->init();
        node->autorelease();
        // A strong reference. In the test below the transition holds b, b holds the mirror and the
        // mirror holds the transition, a cycle that the test has to break itself.
        node->_shown = ax::RefPtr<ax::Node>(shown);
        return node;
    }
    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override
    {
        Node::visit(renderer, parentTransform, parentFlags);
        ++visits;
        // A direct visit and not a child link, so the loop exists only while drawing.
        _shown->visit(renderer, parentTransform, parentFlags);
    }
    int visits = 0;

private:
    ax::RefPtr<ax::Node> _shown;
};

// A node the edits cannot see (it visits the transition from its own visit) brings the
// transition back inside its own drawing: every kind, also those whose draw calls past the
// base's, draws it once and passes over the second meeting with one line. A cross fade draws
// snapshots taken before its own visit: it never meets it there.
TEST_F(TransitionSceneTest, ATransitionMetInsideItsOwnDrawingIsNotDrawnAgain)
{
    const struct
    {
        const char* kind;
        std::function<TransitionScene*(Scene*)> make;
        // Lines expected for the whole run of the transition, not for each frame in which the
        // mirror meets it.
        size_t metAgain;
    } kinds[] = {
        {"Fade", [](Scene* in) { return ax::TransitionFade::create(0.5f, in); }, 1u},
        {"CrossFade", [](Scene* in) { return ax::TransitionCrossFade::create(0.5f, in); }, 0u},
        {"MoveInL", [](Scene* in) { return ax::TransitionMoveInL::create(0.5f, in); }, 1u},
        {"ProgressRadialCCW", [](Scene* in) { return ax::TransitionProgressRadialCCW::create(0.5f, in); },
         1u},
        {"PageTurn", [](Scene* in) { return ax::TransitionPageTurn::create(0.5f, in, false); }, 1u},
        {"SplitCols", [](Scene* in) { return ax::TransitionSplitCols::create(0.5f, in); }, 1u},
        {"SplitRows", [](Scene* in) { return ax::TransitionSplitRows::create(0.5f, in); }, 1u},
        {"FadeTR", [](Scene* in) { return ax::TransitionFadeTR::create(0.5f, in); }, 1u},
        {"FadeUp", [](Scene* in) { return ax::TransitionFadeUp::create(0.5f, in); }, 1u},
        {"TurnOffTiles", [](Scene* in) { return ax::TransitionTurnOffTiles::create(0.5f, in); }, 1u},
    };
    auto* a = scene("A");
    director->runWithScene(a);
    frame(0.1f);
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.kind);
        // From the second pass on, the outgoing scene is the previous pass's b and no longer a.
        auto* b = scene("B");
        TransitionScene* transition = k.make(b);
        ASSERT_NE(transition, nullptr);
        MirrorNode* mirror = MirrorNode::create(transition);
        b->addChild(mirror);
        vorn::test::LogCapture capture;
        director->replaceScene(transition);
        ASSERT_TRUE(framesUntil([&] { return director->getRunningScene() == b; }));
        // Without this, the 0 expected for the cross fade would also hold if the mirror had never
        // been drawn.
        EXPECT_GT(mirror->visits, 0);
        EXPECT_EQ(
            capture.count("TransitionScene::visit: node tag -1 named \"\" is met again inside its own walk"),
            k.metAgain)
            << capture.lines().size();
        // Breaks the reference cycle, and keeps the old transition out of the next pass, where
        // this b is the outgoing scene.
        b->removeChild(mirror);
    }
}

// A transition replaced before its hand-over, while a script still holds its incoming scene:
// the scene must not carry the transition's actions, which would call into a freed
// transition once the scene runs.
class DestroyedFlag : public ax::TransitionSlideInL
{
public:
    explicit DestroyedFlag(bool* destroyed) : _destroyed(destroyed) {}
    // Lets the test tell a transition that is really freed from one that is merely off the screen.
    ~DestroyedFlag() override { *_destroyed = true; }

private:
    // Points to a local of the test, which must outlive the transition.
    bool* _destroyed;
};

// The order matters: start the animation, replace the transition before it finishes, make sure it
// is freed, and only then show the held scene again. An action left on that scene would now call
// into freed memory.
TEST_F(TransitionSceneTest, ReplacedMidwayLeavesNoActionThatReachesTheFreedTransition)
{
    auto* a = scene("A");
    director->runWithScene(a);
    frame(0.1f);
    auto* held = scene("B");
    held->retain(); // the script's reference
    bool destroyed = false;
    auto* transition = new DestroyedFlag(&destroyed);
    ASSERT_TRUE(transition->initWithDuration(1.0f, held));
    transition->autorelease();
    director->replaceScene(transition);
    frame(0.25f);
    frame(0.25f);
    frame(0.25f);
    // Makes sure there is something to remove: after the switch and the step at 0, the move has
    // advanced by 0.25 s of its 1 s.
    ASSERT_GT(director->getActionManager()->getNumberOfRunningActionsInTarget(held), 0u);

    auto* c = scene("C");
    director->replaceScene(c);
    frame(0.25f);
    EXPECT_EQ(director->getRunningScene(), c);
    // The dispatcher must be on again although the hand-over never took place.
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    // The pool may still own the reference given to it by autorelease, which would keep the
    // transition alive and make the checks below meaningless.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    frame(0.25f);
    ASSERT_TRUE(destroyed);
    EXPECT_EQ(director->getActionManager()->getNumberOfRunningActionsInTarget(held), 0u);

    // The script shows its scene again; nothing of the old animation plays on it.
    director->replaceScene(held);
    // Eight frames of 0.25 s make 2 s, twice the duration, long enough for a leftover sequence to
    // reach its closing call of finish.
    for (int i = 0; i < 8; ++i)
        frame(0.25f);
    EXPECT_EQ(director->getRunningScene(), held);
    held->release();
}

} // namespace

namespace
{

// Initialises a transition of class T and returns whether it would draw the incoming scene on top.
// Extra carries the further arguments that some classes take, such as PageTurn's backwards flag.
// The transition is never given to the Director, so the answer depends on initialisation alone.
template <class T, class... Extra>
bool incomingOnTopOf(ax::Scene* in, Extra... extra)
{
    auto* transition = vorn::test::Exposed<T>::make();
    EXPECT_TRUE(transition->initWithDuration(1.0f, in, extra...));
    return transition->incomingOnTop();
}

TEST_F(TransitionSceneTest, EachClassChoosesItsDrawOrderDuringInitialisation)
{
    using namespace ax;
    struct Case
    {
        const char* name;
        // Hides the differing initialisation arguments behind one signature, so that all classes
        // fit into one table.
        std::function<bool(Scene*)> order;
        bool incomingOnTop;
    };
    // The order can differ within a family: SlideInL and SlideInT keep the outgoing scene on top,
    // SlideInR and SlideInB the incoming one. PageTurn is listed twice because its flag reverses
    // the order.
    const Case cases[] = {
        {"Scene", [](Scene* s) { return incomingOnTopOf<TransitionScene>(s); }, true},
        {"SceneOriented", [](Scene* s) { return incomingOnTopOf<TransitionSceneOriented>(s, 1u); }, true},
        {"RotoZoom", [](Scene* s) { return incomingOnTopOf<TransitionRotoZoom>(s); }, true},
        {"JumpZoom", [](Scene* s) { return incomingOnTopOf<TransitionJumpZoom>(s); }, true},
        {"MoveInL", [](Scene* s) { return incomingOnTopOf<TransitionMoveInL>(s); }, true},
        {"MoveInB", [](Scene* s) { return incomingOnTopOf<TransitionMoveInB>(s); }, true},
        {"SlideInL", [](Scene* s) { return incomingOnTopOf<TransitionSlideInL>(s); }, false},
        {"SlideInR", [](Scene* s) { return incomingOnTopOf<TransitionSlideInR>(s); }, true},
        {"SlideInT", [](Scene* s) { return incomingOnTopOf<TransitionSlideInT>(s); }, false},
        {"SlideInB", [](Scene* s) { return incomingOnTopOf<TransitionSlideInB>(s); }, true},
        {"ShrinkGrow", [](Scene* s) { return incomingOnTopOf<TransitionShrinkGrow>(s); }, true},
        {"FlipX", [](Scene* s) { return incomingOnTopOf<TransitionFlipX>(s, 0u); }, true},
        {"ZoomFlipAngular", [](Scene* s) { return incomingOnTopOf<TransitionZoomFlipAngular>(s, 1u); }, true},
        {"Fade", [](Scene* s) { return incomingOnTopOf<TransitionFade>(s); }, true},
        {"CrossFade", [](Scene* s) { return incomingOnTopOf<TransitionCrossFade>(s); }, true},
        {"TurnOffTiles", [](Scene* s) { return incomingOnTopOf<TransitionTurnOffTiles>(s); }, false},
        {"SplitCols", [](Scene* s) { return incomingOnTopOf<TransitionSplitCols>(s); }, true},
        {"SplitRows", [](Scene* s) { return incomingOnTopOf<TransitionSplitRows>(s); }, true},
        {"FadeTR", [](Scene* s) { return incomingOnTopOf<TransitionFadeTR>(s); }, false},
        {"FadeDown", [](Scene* s) { return incomingOnTopOf<TransitionFadeDown>(s); }, false},
        {"PageTurn forwards", [](Scene* s) { return incomingOnTopOf<TransitionPageTurn>(s, false); }, false},
        {"PageTurn backwards", [](Scene* s) { return incomingOnTopOf<TransitionPageTurn>(s, true); }, true},
        {"Progress", [](Scene* s) { return incomingOnTopOf<TransitionProgress>(s); }, false},
        {"ProgressInOut", [](Scene* s) { return incomingOnTopOf<TransitionProgressInOut>(s); }, false},
        {"ProgressRadialCW", [](Scene* s) { return incomingOnTopOf<TransitionProgressRadialCW>(s); }, false},
    };
    // One incoming scene serves every case, as none of these transitions is ever run.
    auto* in = scene("B");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.order(in), c.incomingOnTop);
    }
}

} // namespace
