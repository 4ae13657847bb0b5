/*
 * Drives armature animations one update at a time and checks which movement and frame events come
 * out, at which frame, and where the bones end up. The fixture registers the armature "hero", and
 * each test adds movements to it before it creates and plays an armature. Listeners write into a
 * shared event log, and taking from it empties it, so each check sees just what came since the
 * last take. Later tests turn to lifetimes: listeners that remove bones or the armature itself,
 * and bones that are held longer than their armature.
 */
#include "engine/studio/ArmatureAnimation.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/Bone.h"
#include "engine/studio/DisplayManager.h"
#include "engine/studio/Tween.h"
#include "tests/engine/studio/ArmaturePlayTestSupport.h"
#include "tests/engine/studio/ArmatureTestData.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using axstudio::Armature;
using axstudio::ArmatureAnimation;
using axstudio::ArmatureDataManager;
using axstudio::Bone;
using axstudio::MovementEventType;
using vorn::test::KeySpec;
using vorn::test::MovementSpec;
using Lines = std::vector<std::string>;

class ArmatureAnimationTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone; the macro passes it
        // on, so nothing below runs without the director and GL context.
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        vorn::test::addSolidFrame("red.png", 8, 6, ax::Color4B(255, 0, 0, 255), true);
        vorn::test::registerArmature("hero", {{"arm", "", {"red.png"}}, {"leg", "", {"red.png"}}}, 0.2f);
    }
    void TearDown() override
    {
        // The armature data and the sprite frames live in singletons that outlast the fixture, so
        // they are emptied here to keep one test's movements out of the next. The base goes last,
        // the reverse of SetUp.
        ArmatureDataManager::destroyInstance();
        ax::SpriteFrameCache::getInstance()->removeSpriteFrames();
        DirectorGLFixture::TearDown();
    }

    // A movement of both bones, x going 0 to 20 over frames 0 to 10 of a pass of `duration`.
    static MovementSpec both(const std::string& name, int duration, bool loop, int transition = 0)
    {
        // The keys stay at frames 0 and 10 whatever `duration` is. As passFrames is not set, a
        // pass takes `duration` updates: with 11, one update moves x by 20 / 11, not by 2.
        const std::vector<KeySpec> keys = {{.frame = 0}, {.frame = 10, .x = 20}};
        return {.name = name,
                .duration = duration,
                .loop = loop,
                .transition = transition,
                .tracks = {{"arm", keys}, {"leg", keys}}};
    }

    Armature* hero()
    {
        Armature* armature = Armature::create("hero");
        // The check is not a fatal one because gtest's ASSERT macros can't be used in a function
        // that returns a value.
        EXPECT_NE(armature, nullptr);
        events.listen(armature);
        return armature;
    }

    // Steps frame by frame and notes at which frame each movement event came.
    static Lines movementEventsOver(Armature* armature, vorn::test::ArmatureEventLog& events, int frames)
    {
        Lines seen;
        // Events raised by play() itself, before any step, count as frame 0. This first take is
        // not filtered, so a frame event already in the log would be listed too.
        for (const std::string& line : events.take())
            seen.push_back("0 " + line);
        for (int i = 1; i <= frames; ++i)
        {
            vorn::test::stepFrames(armature, 1);
            // One step per take is what ties an event to its frame. Frame events are dropped here:
            // just lines that begin with "movement" are kept.
            for (const std::string& line : events.take())
                if (line.rfind("movement", 0) == 0)
                    seen.push_back(std::to_string(i) + " " + line);
        }
        return seen;
    }

    vorn::test::ArmatureEventLog events;
    // Tests clear this before the call they check, so that a message from an earlier call can't
    // satisfy contains().
    vorn::test::LogCapture log;
};

TEST_F(ArmatureAnimationTest, MovementEventsOfLoopingSingleAndOneShotMovements)
{
    // The transition comes before the first pass and Start is held back until it ends: 5 frames,
    // then passes of 11, which gives 5, 16, 27 and 38. With no transition, Start comes inside
    // play() and is noted at frame 0.
    vorn::test::addPlayMovement("hero", both("loop", 11, true, 5));
    vorn::test::addPlayMovement("hero", both("once", 11, false, 5));
    // A movement of duration 0 raises neither Start nor Complete, and stays the current movement
    // without ever being complete.
    vorn::test::addPlayMovement("hero",
                                {.name = "still", .duration = 0, .tracks = {{"arm", {{.frame = 0}}}}});
    vorn::test::addPlayMovement("hero", both("now", 11, false, 0));
    struct Row
    {
        const char* movement;
        int frames;
        Lines expected;
    };
    const Row rows[] = {
        {"loop",
         40,
         {"5 movement Start loop", "16 movement LoopComplete loop", "27 movement LoopComplete loop",
          "38 movement LoopComplete loop"}},
        {"once", 40, {"5 movement Start once", "16 movement Complete once"}},
        {"still", 40, {}},
        {"now", 40, {"0 movement Start now", "11 movement Complete now"}},
    };
    for (const Row& row : rows)
    {
        Armature* armature = hero();
        armature->getAnimation()->play(row.movement);
        EXPECT_EQ(armature->getAnimation()->getCurrentMovementID(), row.movement);
        EXPECT_EQ(movementEventsOver(armature, events, row.frames), row.expected) << row.movement;
        // Just the one-shot rows list exactly two events, Start and Complete; "loop" has four and
        // "still" none. So the size tells whether the row's movement ends.
        const bool completes = row.expected.size() == 2;
        EXPECT_EQ(armature->getAnimation()->isComplete(), completes) << row.movement;
        // Completing clears the current movement's name, while a looping or still movement keeps
        // it.
        EXPECT_EQ(armature->getAnimation()->getCurrentMovementID(), completes ? "" : row.movement)
            << row.movement;
    }
}

TEST_F(ArmatureAnimationTest, MovementListsPlayEachEntryOnce)
{
    // Both movements loop when played alone, yet as entries of a list they end with Complete after
    // one pass and hand over in the same frame. With 3 and 2 frames the changes fall at 3, 5 and
    // 8, and a looping list starts again at its first entry.
    vorn::test::addPlayMovement("hero", both("walk", 3, true));
    vorn::test::addPlayMovement("hero", both("jump", 2, true));
    struct Row
    {
        const char* what;
        std::vector<std::string> names;
        // Leave this empty to play `names` instead; the loop below chooses the call by it.
        std::vector<int> indexes;
        bool loop;
        Lines expected;
    };
    // Movement order: idle (0), walk (1), jump (2).
    const Row rows[] = {
        {"names, looping",
         {"walk", "jump"},
         {},
         true,
         {"0 movement Start walk", "3 movement Complete walk", "3 movement Start jump",
          "5 movement Complete jump", "5 movement Start walk", "8 movement Complete walk",
          "8 movement Start jump"}},
        {"names, once",
         {"walk", "jump"},
         {},
         false,
         {"0 movement Start walk", "3 movement Complete walk", "3 movement Start jump",
          "5 movement Complete jump"}},
        {"indexes, bad ones skipped",
         {},
         {-1, 1, 7, 2},
         false,
         {"0 movement Start walk", "3 movement Complete walk", "3 movement Start jump",
          "5 movement Complete jump"}},
        {"only bad indexes", {}, {-4, 3}, true, {}},
        {"an empty looping list", {}, {}, true, {}},
    };
    for (const Row& row : rows)
    {
        Armature* armature = hero();
        log.clear();
        if (row.indexes.empty())
            armature->getAnimation()->playWithNames(row.names, -1, row.loop);
        else
            armature->getAnimation()->playWithIndexes(row.indexes, -1, row.loop);
        EXPECT_EQ(movementEventsOver(armature, events, 9), row.expected) << row.what;
        // Both index rows hold at least one index outside 0 to 2, so a message about skipping is
        // due in each.
        if (!row.indexes.empty())
        {
            EXPECT_TRUE(log.contains("ArmatureAnimation::playWithIndexes: armature \"hero\" skips"))
                << row.what;
        }
    }
}

TEST_F(ArmatureAnimationTest, FrameEventsOfOneUpdateComeInTweenOrderBeforeMovementEvents)
{
    // With passFrames at 5 a pass takes five updates although the duration is 6, so the key at
    // frame 5 and the end of the pass fall in the same update.
    MovementSpec spec{.name = "beat", .duration = 6, .loop = true, .passFrames = 5};
    for (const char* bone : {"arm", "leg"})
        spec.tracks[bone] = {{.frame = 0}, {.frame = 5, .event = std::string("hit-") + bone}};
    vorn::test::addPlayMovement("hero", spec);
    Armature* armature = hero();
    armature->getAnimation()->play("beat");
    events.take();
    vorn::test::stepFrames(armature, 5);
    Lines expected;
    // The expected order is read from the bone dictionary instead of being written out, since
    // frame events follow the order in which its bones are walked. The movement event comes after
    // all of them.
    for (const auto& entry : armature->getBoneDic())
        expected.push_back("frame " + entry.first + " hit-" + entry.first + " 5 5");
    expected.push_back("movement LoopComplete beat");
    EXPECT_EQ(events.take(), expected);
}

TEST_F(ArmatureAnimationTest, PassedKeyFramesQueueTheirEventsOnceInOrder)
{
    // One update from frame 3 to the end passes frames 4 and 8.
    vorn::test::addPlayMovement(
        "hero",
        {.name = "strike",
         .duration = 9,
         .passFrames = 8,
         .tracks = {
             {"arm",
              {{.frame = 0}, {.frame = 4, .x = 4, .event = "hit"}, {.frame = 8, .x = 8, .event = "end"}}}}});
    // A loop stepped three frames at a time passes every key frame once a pass.
    vorn::test::addPlayMovement(
        "hero",
        {.name = "spin",
         .duration = 9,
         .loop = true,
         .passFrames = 8,
         .tracks = {{"arm", {{.frame = 0, .event = "a"}, {.frame = 4, .event = "b"}, {.frame = 8}}}}});
    Armature* armature = hero();
    armature->getAnimation()->play("strike");
    vorn::test::stepFrames(armature, 3);
    events.take();
    // Six frames at once take the movement from frame 3 past its last frame, 8. Both passed keys
    // still report their own frame, 4 and 8, and not the frame the update reached.
    armature->update(6.0f / 60.0f);
    EXPECT_EQ(events.take(), (Lines{"frame arm hit 4 8", "frame arm end 8 8", "movement Complete strike"}));

    armature = hero();
    armature->getAnimation()->play("spin");
    Lines names;
    // Lines read "frame arm a ...": "frame " and "arm " take ten characters, so the character at
    // 10 is the one-letter event name.
    auto frameEvents = [&]()
    {
        for (const std::string& line : events.take())
            if (line.rfind("frame", 0) == 0)
                names.push_back(line.substr(10, 1));
    };
    // Collects what play() brought before the first update, so that an event of the key at frame 0
    // is not missed.
    frameEvents();
    // Eight updates of three frames make 24 frames, three passes of 8. Most updates land between
    // keys, and each pass must still give one "a" and one "b".
    for (int i = 0; i < 8; ++i)
    {
        armature->update(3.0f / 60.0f);
        frameEvents();
    }
    EXPECT_EQ(names, (Lines{"a", "b", "a", "b", "a", "b"}));
}

TEST_F(ArmatureAnimationTest, SpeedScaleReachesTweensAndChildArmatures)
{
    vorn::test::registerArmature("kid", {{"hand", "", {}}});
    vorn::test::registerArmature("rider", {{"seat", "", {"@kid"}}, {"back", "", {}}});
    MovementSpec ride{.name = "ride", .duration = 10, .loop = true, .scale = 0.5f};
    ride.tracks["seat"] = {{.frame = 0}};
    ride.tracks["back"] = {{.frame = 0}};
    vorn::test::addPlayMovement("rider", ride);
    Armature* rider = Armature::create("rider");
    ASSERT_NE(rider, nullptr);
    rider->getAnimation()->play("ride");
    EXPECT_FLOAT_EQ(rider->getAnimation()->getProcessScale(), 0.5f);
    // The speed in use is the movement's own scale times the speed scale: 0.5 * 2 = 1. It has to
    // reach tweens that are already playing.
    rider->getAnimation()->setSpeedScale(2.0f);
    EXPECT_FLOAT_EQ(rider->getAnimation()->getProcessScale(), 1.0f);
    for (const char* bone : {"seat", "back"})
        EXPECT_FLOAT_EQ(rider->getBone(bone)->getTween()->getProcessScale(), 1.0f) << bone;
    Armature* kid = rider->getBone("seat")->getChildArmature();
    ASSERT_NE(kid, nullptr);
    // The child armature takes the product, 1, as its speed scale, and not the 2 set on its
    // parent.
    EXPECT_FLOAT_EQ(kid->getAnimation()->getSpeedScale(), 1.0f);

    // Without a movement the speed factor is the scale itself.
    Armature* lone = Armature::create("rider");
    lone->getAnimation()->setSpeedScale(3.0f);
    EXPECT_FLOAT_EQ(lone->getAnimation()->getProcessScale(), 3.0f);
}

TEST_F(ArmatureAnimationTest, JumpsShowTheFrameWithoutFrameEvents)
{
    // Keys have x equal to their frame, and 19 updates cover frames 0 to 19, so x reads directly
    // as the current frame.
    MovementSpec walk{.name = "walk", .duration = 20, .loop = true, .passFrames = 19};
    walk.tracks["arm"] = {{.frame = 0, .event = "step"},
                          {.frame = 5, .x = 5, .event = "step"},
                          {.frame = 10, .x = 10, .event = "step"},
                          {.frame = 19, .x = 19}};
    vorn::test::addPlayMovement("hero", walk);
    vorn::test::addPlayMovement("hero", both("one", 1, false));
    Armature* armature = hero();
    ArmatureAnimation* animation = armature->getAnimation();
    animation->play("walk");
    events.take();
    animation->gotoAndPause(10);
    EXPECT_NEAR(armature->getBone("arm")->getTweenData()->x, 10.0f, 1e-4);
    EXPECT_TRUE(events.take().empty()) << "a jump queues no frame events";
    EXPECT_TRUE(animation->isPause());
    EXPECT_TRUE(armature->getBone("arm")->getTween()->isPause());
    vorn::test::stepFrames(armature, 3);
    EXPECT_NEAR(armature->getBone("arm")->getTweenData()->x, 10.0f, 1e-4) << "paused";
    animation->resume();
    vorn::test::stepFrames(armature, 3);
    // Playing goes on from the frame jumped to: 10 and three updates give 13. The three steps made
    // while paused leave no trace.
    EXPECT_NEAR(armature->getBone("arm")->getTweenData()->x, 13.0f, 1e-3);

    struct Row
    {
        int index;
        bool refused;
    };
    // Twenty frames are numbered 0 to 19, so 20 is the first one refused and 19 the last one
    // taken. The largest int checks that the range test does not overflow.
    for (const Row& row : {Row{-1, true}, Row{20, true}, Row{2147483647, true}, Row{19, false}})
    {
        log.clear();
        animation->gotoAndPlay(row.index);
        EXPECT_EQ(log.contains("ArmatureAnimation::gotoAndPlay: armature \"hero\" has no frame " +
                               std::to_string(row.index)),
                  row.refused)
            << row.index;
    }
    // The refused jumps came first, so this position is the work of the last row alone.
    EXPECT_NEAR(armature->getBone("arm")->getTweenData()->x, 19.0f, 1e-4);

    animation->play("one");
    animation->gotoAndPlay(0);
    EXPECT_FLOAT_EQ(animation->getCurrentPercent(), 0.0f) << "a movement of one frame stays at its start";
    EXPECT_FLOAT_EQ(armature->getBone("arm")->getTween()->getCurrentPercent(), 0.0f);
}

TEST_F(ArmatureAnimationTest, BonesWithoutATrackLoseTheirDisplayUnlessTheyIgnoreMovements)
{
    MovementSpec wave{.name = "wave", .duration = 10, .loop = true, .tracks = {{"arm", {{.frame = 0}}}}};
    vorn::test::addPlayMovement("hero", wave);
    Armature* armature = hero();
    // Gives both bones a display first; otherwise a missing one after play() would prove nothing.
    for (const char* bone : {"arm", "leg"})
        armature->getBone(bone)->changeDisplayWithIndex(0, false);
    Bone* leg = armature->getBone("leg");
    leg->setIgnoreMovementBoneData(true);
    armature->getAnimation()->play("wave");
    EXPECT_NE(leg->getDisplayRenderNode(), nullptr) << "ignoring movement data";
    leg->setIgnoreMovementBoneData(false);
    // Starts a tween on "leg" with the track of "arm", as "wave" has none for "leg". There is then
    // a running tween for the next play() to stop.
    leg->getTween()->play(
        armature->getAnimation()->getAnimationData()->getMovement("wave")->getMovementBoneData("arm"), 0, 10,
        1, 0);
    armature->getAnimation()->play("wave");
    EXPECT_EQ(leg->getDisplayRenderNode(), nullptr);
    EXPECT_TRUE(leg->getTween()->isComplete()) << "its tween stops";
    EXPECT_NE(armature->getBone("arm")->getDisplayRenderNode(), nullptr);
}

TEST_F(ArmatureAnimationTest, BadNamesAndIndicesStartNothing)
{
    MovementSpec walk = both("walk", 11, false);
    // Ten updates for ten frames make x grow by exactly 2 an update.
    walk.passFrames = 10;
    vorn::test::addPlayMovement("hero", walk);
    Armature* armature = hero();
    ArmatureAnimation* animation = armature->getAnimation();
    animation->play("walk");
    vorn::test::stepFrames(armature, 2);
    events.take();
    log.clear();
    animation->play("ghost");
    EXPECT_TRUE(log.contains("ArmatureAnimation::play: armature \"hero\" has no movement named \"ghost\""))
        << log.text();
    animation->play("");
    EXPECT_TRUE(log.contains("ArmatureAnimation::play: armature \"hero\" was given an empty movement name"));
    vorn::test::stepFrames(armature, 3);
    // Two steps before the refused calls and three after them give 5 * 2 = 10, so neither call
    // stopped or restarted the tweens.
    EXPECT_NEAR(armature->getBone("arm")->getTweenData()->x, 10.0f, 1e-3) << "the old tweens run on";
    log.clear();
    animation->gotoAndPlay(1);
    // The refused plays did clear the current movement's name. Without a movement even frame 1 is
    // out of range, although the old tweens are still running.
    EXPECT_TRUE(log.contains("gotoAndPlay: armature \"hero\" has no frame 1 in movement \"\"")) << log.text();
    for (int index : {-1, 3, 2147483647})
    {
        log.clear();
        animation->playWithIndex(index);
        EXPECT_TRUE(
            log.contains("ArmatureAnimation::playWithIndex: armature \"hero\" has no movement at index " +
                         std::to_string(index)))
            << index;
    }
    animation->playWithIndex(1);
    EXPECT_EQ(animation->getCurrentMovementID(), "walk");
    EXPECT_EQ(animation->getMovementCount(), 2u);
    // One Start alone shows that the refused names and indexes raised no movement event.
    EXPECT_EQ(events.take(), (Lines{"movement Start walk"}));

    // Empty listeners remove the listeners; events then make no records.
    animation->setFrameEventCallFunc(nullptr);
    animation->setMovementEventCallFunc(nullptr);
    // Twenty updates are more than the ten a pass takes, so a Complete would have been recorded if
    // a listener were still set.
    vorn::test::stepFrames(armature, 20);
    EXPECT_TRUE(events.take().empty());
}

TEST_F(ArmatureAnimationTest, ListenersMayClearThemselvesAndRemoveBones)
{
    MovementSpec beat{.name = "beat", .duration = 6, .loop = true, .passFrames = 5};
    for (const char* bone : {"arm", "leg"})
        beat.tracks[bone] = {{.frame = 0}, {.frame = 3, .event = "hit"}, {.frame = 5}};
    vorn::test::addPlayMovement("hero", beat);
    Armature* armature = hero();
    // From here only the armature holds its bones.
    armature->retain();
    // Drops the references the autorelease pool holds. Removing a bone could otherwise never
    // destroy it, and the test would not show who keeps it alive.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ArmatureAnimation* animation = armature->getAnimation();
    animation->play("beat");

    // The first event clears the listener and removes the other bone; the captures stay valid
    // until the call returns, and the other bone's record still has a live bone.
    std::vector<std::string> seen;
    // Forty characters exceed the small-string buffer of the common standard libraries, so the
    // captured copy lies on the heap. Reading it after the listener has been replaced shows
    // whether the running closure was destroyed under the call.
    const std::string tag = std::string(40, 'x');
    animation->setFrameEventCallFunc(
        [&seen, &animation, &armature, tag](Bone* bone, std::string_view name, int, int)
        {
            seen.push_back(bone->getName() + " " + std::string(name));
            if (seen.size() > 1)
                return;
            // Replaces the listener that is running now. The second record of this same update
            // already goes to the new one.
            animation->setFrameEventCallFunc([&seen](Bone* other, std::string_view, int, int)
                                             { seen.push_back("then " + other->getName()); });
            for (const auto& entry : armature->getBoneDic())
                if (entry.second != bone)
                {
                    armature->removeBone(entry.second, false);
                    // Leaves the loop at once, because the removal takes an entry out of the
                    // dictionary being walked.
                    break;
                }
            seen.push_back(tag);
        });
    vorn::test::stepFrames(armature, 3);
    // Three entries: the first bone's event, the tag, and the other bone's event through the new
    // listener. The check is fatal because the lines below index into the vector.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], tag);
    EXPECT_EQ(seen[2].rfind("then ", 0), 0u) << "the record of the removed bone is still delivered";
    EXPECT_EQ(armature->getBoneDic().size(), 1u);
    // The removed bone's tween is no longer updated.
    vorn::test::stepFrames(armature, 12);
    // After 3 + 12 = 15 updates in passes of 5, the key at frame 3 is passed again at 8 and 13.
    // One remaining bone adds two entries to the three; two bones would add four.
    EXPECT_EQ(seen.size(), 5u);
    armature->release();
}

// Bones a script holds outlive the armature's animation when the armature is built again.
TEST_F(ArmatureAnimationTest, BonesHeldAcrossARebuildOfTheArmatureStaySafe)
{
    vorn::test::addPlayMovement("hero", both("walk", 11, true));
    Armature* armature = hero();
    armature->getAnimation()->play("walk");
    // A bone built again while it plays drops the tween the animation lists.
    armature->getBone("leg")->init("leg");
    vorn::test::stepFrames(armature, 1);
    Bone* held = armature->getBone("arm");
    held->retain();
    // Building the armature again lets go of its old bones. The retained one must lose its links
    // to the armature and the animation, as it would otherwise point at objects that may be gone.
    ASSERT_TRUE(armature->init("hero"));
    EXPECT_EQ(held->getArmature(), nullptr);
    EXPECT_EQ(held->getTween()->getAnimation(), nullptr);
    armature->getAnimation()->play("walk");
    vorn::test::stepFrames(armature, 3);
    // May destroy the old bone while the new "arm" is playing. The steps after it would touch
    // freed memory if the animation still listed the old tween.
    held->release();
    vorn::test::stepFrames(armature, 3);
    // Six updates of an 11-update pass: 20 * 6 / 11 = 120 / 11, about 10.9.
    EXPECT_NEAR(armature->getBone("arm")->getTweenData()->x, 120.0f / 11.0f, 1e-3);

    // A bone the dictionary let go of (another bone took its name) outlives the armature.
    Bone* replaced = armature->getBone("arm");
    replaced->retain();
    // The new bone takes over the name "arm", so a walk through the dictionary no longer finds the
    // old one, and its link to the animation has to be cut some other way.
    armature->addBone(Bone::create("arm"), "");
    EXPECT_NE(armature->getBone("arm"), replaced);
    // The pool held the armature's last reference, so `armature` must not be used from here on.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(replaced->getTween()->getAnimation(), nullptr);
    replaced->release();
}

TEST_F(ArmatureAnimationTest, NoFrameEventIsQueuedWhileAFrameListenerRuns)
{
    // The movement does not loop, so each event has one chance to come: a "two" lost while the
    // listener runs can't turn up in a later pass.
    vorn::test::addPlayMovement(
        "hero",
        {.name = "run",
         .duration = 11,
         .passFrames = 10,
         .tracks = {
             {"arm",
              {{.frame = 0}, {.frame = 2, .event = "one"}, {.frame = 6, .event = "two"}, {.frame = 10}}}}});
    Armature* armature = hero();
    ArmatureAnimation* animation = armature->getAnimation();
    animation->play("run");
    Lines seen;
    animation->setFrameEventCallFunc(
        [&](Bone*, std::string_view name, int, int)
        {
            // The flag is up just while the listener runs. The nested update goes from frame 2 to
            // 7 and passes "two" at 6, which is dropped and not put off until later.
            seen.emplace_back(name);
            EXPECT_TRUE(animation->isIgnoreFrameEvent());
            // Passes frame 6 while the listener runs.
            armature->update(5.0f / 60.0f);
        });
    vorn::test::stepFrames(armature, 2);
    EXPECT_FALSE(animation->isIgnoreFrameEvent());
    // Enough updates to finish the movement, so an event that was merely delayed would show up
    // here.
    vorn::test::stepFrames(armature, 10);
    EXPECT_EQ(seen, (Lines{"one"}));
}

TEST_F(ArmatureAnimationTest, ACompleteListenerMayRemoveAndReleaseTheArmature)
{
    vorn::test::addPlayMovement("hero", both("once", 4, false));
    // Made without hero(), so the event log is not attached and the listener set below is the one
    // that hears the events.
    Armature* armature = Armature::create("hero");
    armature->retain();
    // Taken before the armature is added, so the last check can tell that the scene is back to its
    // former count.
    const size_t children = _scene->getChildrenCount();
    _scene->addChild(armature);
    int completes = 0;
    armature->getAnimation()->setMovementEventCallFunc(
        [&completes](Armature* owner, MovementEventType type, std::string_view)
        {
            // Start reaches this listener as well, since it hears every movement event; releasing
            // on it would give up the armature too early.
            if (type != MovementEventType::Complete)
                return;
            ++completes;
            // Gives up the scene's reference and then the test's own, in the middle of the
            // armature's update. The animation is read right after, and its name is already empty
            // when Complete is delivered.
            owner->removeFromParent();
            owner->release();
            // Still alive for the rest of the frame.
            EXPECT_EQ(owner->getAnimation()->getCurrentMovementID(), "");
        });
    armature->getAnimation()->play("once");
    // The movement ends after 4 frames; the rest run with the armature gone from the scene and
    // must not bring a second Complete.
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(_scene->getChildrenCount(), children);
}

} // namespace
