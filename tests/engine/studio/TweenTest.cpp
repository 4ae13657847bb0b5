/*
 * Steps one-bone armatures frame by frame and compares what the bone's tween holds with values
 * worked out beforehand or computed by Node. A test describes its key frames with tweenSpan,
 * playOne registers them as the armature "hero" and starts the movement, stepFrames advances it,
 * and the checks read the bone's tween data, display index or tween state. The armature data
 * manager is shared state that playOne replaces on entry, so one test can play several tracks
 * under the same names.
 */
#include "engine/studio/Tween.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/Bone.h"
#include "engine/studio/DisplayManager.h"
#include "tests/engine/studio/ArmaturePlayTestSupport.h"
#include "tests/engine/studio/ArmatureTestData.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using axstudio::Armature;
using axstudio::ArmatureDataManager;
using axstudio::Bone;
using vorn::test::KeySpec;
using vorn::test::MovementSpec;

constexpr double kTweenTestPi = 3.141592653589793;

class TweenTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        vorn::test::addSolidFrame("red.png", 8, 6, ax::Color4B(255, 0, 0, 255), true);
    }
    void TearDown() override
    {
        ArmatureDataManager::destroyInstance();
        ax::SpriteFrameCache::getInstance()->removeSpriteFrames();
        DirectorGLFixture::TearDown();
    }

    // A one-bone armature "hero" (bone "arm" with one sprite slot) that plays the movement.
    Armature* playOne(const MovementSpec& movement, float version = 0.2f, float boneX = 0.0f)
    {
        // Starts from an empty manager, so "hero" and its movement can be registered again with
        // other key frames in the same test. Callers fetch bone and tween afresh after each call.
        ArmatureDataManager::destroyInstance();
        vorn::test::registerArmature("hero", {{"arm", "", {"red.png"}}}, version);
        ArmatureDataManager::getInstance()->getArmatureData("hero")->getBoneData("arm")->x = boneX;
        vorn::test::addPlayMovement("hero", movement);
        Armature* armature = Armature::create("hero");
        // EXPECT, because the ASSERT macros need a function that returns void. The check below
        // then skips play on null and leaves the decision to the caller.
        EXPECT_NE(armature, nullptr);
        if (armature)
            armature->getAnimation()->play(movement.name);
        return armature;
    }

    // Constructed with the test object, before SetUp runs, so it can hold messages from set-up as
    // well; a test that counts messages clears it first.
    vorn::test::LogCapture log;
};

// Key frames 0 and 10 of an 11-frame track, one pass of 10 frames: a frame of play is a
// frame of the track.
MovementSpec tweenSpan(std::vector<KeySpec> keys, int transition = 0, bool loop = false)
{
    // Frames 0 to 10 make a duration of 11, while a pass covers the 10 steps between them, so 5
    // steps put the tween at 5 / 10 = 0.5 of the span. A transition above 0 puts that many lead-in
    // frames before the track.
    return MovementSpec{.name = "move",
                        .duration = 11,
                        .loop = loop,
                        .transition = transition,
                        .passFrames = 10,
                        .tracks = {{"arm", std::move(keys)}}};
}

TEST_F(TweenTest, TrackValuesAtChosenFrames)
{
    // Half-way through a lead-in of 10 frames the progress is 0.5, and a sine ease-out makes it
    // sin(0.5 × pi / 2), about 0.7071. A lead-in from 0 to 100 is therefore at 70.71 after 5
    // frames, not at 50.
    const float leadIn = static_cast<float>(std::sin(kTweenTestPi / 4));
    MovementSpec delayed = tweenSpan({{.frame = 0}, {.frame = 10, .x = 20}}, 10, true);
    // The lead-in of this loop aims at the track's pose at 1 - 0.5 = 0.5, where x is half of 20.
    // After its 10 frames the row expects 10, not the first key frame's 0.
    delayed.delay = 0.5f;
    MovementSpec single{.name = "still", .duration = 0, .tracks = {{"arm", {{.frame = 0, .x = 40}}}}};
    MovementSpec singleBlend = single;
    singleBlend.transition = 10;
    struct Row
    {
        const char* what;
        MovementSpec movement;
        int frames;
        float x, y, skewX, skewY, scaleX;
        // The defaults let a row stop after scaleX; the 0.3 row sets both. Its bone sits at x 5,
        // so the starting pose in frame terms is -5 and the way to 100 is 105 long: -5 + 105 ×
        // 0.7071 is about 69.25.
        float version = 0.2f;
        float boneX = 0.0f;
    };
    // In the extra-turn row, frame 5 has half of the 0.5 and half of one full turn in skewX, 0.25
    // + pi. The turn runs the other way in skewY, which stands at -pi.
    const Row rows[] = {
        {"half-way", tweenSpan({{.frame = 0}, {.frame = 10, .x = 20, .y = -10, .skewX = 1}}), 5, 10, -5, 0.5f,
         0, 1},
        {"the last key frame", tweenSpan({{.frame = 0}, {.frame = 10, .x = 20, .y = -10, .skewX = 1}}), 10,
         20, -10, 1, 0, 1},
        {"long past the end", tweenSpan({{.frame = 0}, {.frame = 10, .x = 20, .y = -10, .skewX = 1}}), 30, 20,
         -10, 1, 0, 1},
        {"an extra turn", tweenSpan({{.frame = 0}, {.frame = 10, .skewX = 0.5f, .extraTurns = 1}}), 5, 0, 0,
         static_cast<float>(0.25 + kTweenTestPi), static_cast<float>(-kTweenTestPi), 1},
        {"span easing 10000 does not interpolate",
         tweenSpan({{.frame = 0, .x = 3, .easing = 10000}, {.frame = 10, .x = 20}}), 5, 3, 0, 0, 0, 1},
        {"the lead-in eases out", tweenSpan({{.frame = 0, .x = 100}, {.frame = 10, .x = 100}}, 10), 5,
         100 * leadIn, 0, 0, 0, 1},
        {"0.3: the lead-in starts from the pose in frame terms",
         tweenSpan({{.frame = 0, .x = 100}, {.frame = 10, .x = 100}}, 10), 5, -5 + 105 * leadIn, 0, 0, 0, 1,
         0.3f, 5.0f},
        {"the lead-in ends on the first key frame",
         tweenSpan({{.frame = 0, .x = 100}, {.frame = 10, .x = 80}}, 10), 10, 100, 0, 0, 0, 1},
        {"a looping track with a delay leads into its pose at 1 - delay", delayed, 10, 10, 0, 0, 0, 1},
        {"a single frame without transition shows its key frame", single, 30, 40, 0, 0, 0, 1},
        {"a single frame with transition keeps the current pose", singleBlend, 30, 0, 0, 0, 0, 1},
        {"a track of one key frame leads into it", tweenSpan({{.frame = 0, .x = 100}}, 10), 5, 100 * leadIn,
         0, 0, 0, 1},
    };
    for (const Row& row : rows)
    {
        Armature* armature = playOne(row.movement, row.version, row.boneX);
        ASSERT_NE(armature, nullptr) << row.what;
        vorn::test::stepFrames(armature, row.frames);
        const axstudio::FrameData* values = armature->getBone("arm")->getTweenData();
        EXPECT_NEAR(values->x, row.x, 1e-3) << row.what;
        EXPECT_NEAR(values->y, row.y, 1e-3) << row.what;
        EXPECT_NEAR(values->skewX, row.skewX, 1e-3) << row.what;
        EXPECT_NEAR(values->skewY, row.skewY, 1e-3) << row.what;
        EXPECT_NEAR(values->scaleX, row.scaleX, 1e-3) << row.what;
    }
}

TEST_F(TweenTest, TheTrackEndsOnItsLastFrameOnceAndASingleFrameNeverAdvances)
{
    Armature* armature = playOne(tweenSpan({{.frame = 0}, {.frame = 10, .x = 20}}));
    axstudio::Tween* tween = armature->getBone("arm")->getTween();
    // After 9 of 10 frames the tween still runs, and the tenth brings it to 1 and ends it.
    // Checking both sides of that step catches an end one frame early or late.
    vorn::test::stepFrames(armature, 9);
    EXPECT_FALSE(tween->isComplete());
    vorn::test::stepFrames(armature, 1);
    EXPECT_TRUE(tween->isComplete());
    EXPECT_FALSE(tween->isPlaying());
    EXPECT_FLOAT_EQ(tween->getCurrentPercent(), 1.0f);

    // The second track has no length to advance through, so 20 frames leave its percent at 0 and
    // it does not count as complete, although its key frame is shown.
    armature =
        playOne(MovementSpec{.name = "still", .duration = 0, .tracks = {{"arm", {{.frame = 0, .x = 40}}}}});
    tween = armature->getBone("arm")->getTween();
    vorn::test::stepFrames(armature, 20);
    EXPECT_FLOAT_EQ(tween->getCurrentPercent(), 0.0f) << "a track of 0 frames never advances";
    EXPECT_FALSE(tween->isComplete());
}

// A span at frames 3, 5 and 8 of ten, for curves the npm package "eases" has in the same form.
TEST_F(TweenTest, EasedSpansFollowTheEasesPackage)
{
    struct Curve
    {
        int type;
        const char* name;
    };
    const Curve curves[] = {{1, "sineIn"},    {5, "quadOut"}, {9, "cubicInOut"}, {11, "quartOut"},
                            {14, "quintOut"}, {19, "circIn"}, {26, "backOut"},   {17, "expoOut"}};
    // At 0.5 cubicInOut gives 0.5, the same as no easing, so the steps on either side are needed
    // to tell the two apart.
    const int steps[] = {3, 5, 8};
    // Node prints one number a line, curve by curve and step by step. The reading loops below have
    // to nest in the same order, or a value would be compared with another curve's.
    std::string script = "const e = require('eases');\n";
    for (const Curve& curve : curves)
        for (int step : steps)
            script += "console.log(e." + std::string(curve.name) + "(" + std::to_string(step) +
                      " / 10).toPrecision(9));\n";
    const std::string modules = std::string(VORN_FIXTURES_DIR) + "/../../build/npm/node_modules";
    const vorn::test::CommandResult result =
        vorn::test::runCommand("NODE_PATH=" + vorn::test::shellQuote(modules) + " node -e " +
                               vorn::test::shellQuote(script) + " 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    std::istringstream expected(result.output);
    for (const Curve& curve : curves)
        for (int step : steps)
        {
            double eased = 0;
            ASSERT_TRUE(expected >> eased) << result.output;
            Armature* armature =
                playOne(tweenSpan({{.frame = 0, .easing = curve.type}, {.frame = 10, .x = 100}}));
            vorn::test::stepFrames(armature, step);
            EXPECT_NEAR(armature->getBone("arm")->getTweenData()->x, 100 * eased, 1e-3)
                << curve.name << " at " << step;
        }
}

// Fewer parameters than the curve reads leave it without them (the address sanitiser sees any
// read past the file's array).
TEST_F(TweenTest, ACustomCurveGetsItsParametersOnlyWhenAllEightAreThere)
{
    // The list is cut to its first count values. With fewer than 8 the span is linear and x is 50
    // at half time; with all 8 it is 0.875 × 100 = 87.5. The values are x, y pairs, and just the y
    // values enter that sum.
    for (size_t count = 1; count <= 8; ++count)
    {
        std::vector<float> params = {0, 0, 0.3f, 1, 0.6f, 1, 1, 1};
        params.resize(count);
        Armature* armature =
            playOne(tweenSpan({{.frame = 0, .easing = -1, .easingParams = params}, {.frame = 10, .x = 100}}));
        vorn::test::stepFrames(armature, 5);
        // y values 0, 1, 1, 1 at t = 0.5: 3/8 + 3/8 + 1/8.
        EXPECT_NEAR(armature->getBone("arm")->getTweenData()->x, count == 8 ? 87.5f : 50.0f, 1e-3) << count;
    }
    for (int type : {22, 23, 24})
    {
        Armature* armature = playOne(tweenSpan({{.frame = 0, .easing = type}, {.frame = 10, .x = 100}}));
        vorn::test::stepFrames(armature, 5);
        EXPECT_TRUE(std::isfinite(armature->getBone("arm")->getTweenData()->x)) << type;
    }
}

TEST_F(TweenTest, ASpanIntoAHiddenDisplayJumpsAndThenHides)
{
    // The display follows the key frame already reached, so index 0 stays until frame 10.
    // Meanwhile x holds at 0, where an ordinary span would be at 10 after 5 frames.
    Armature* armature = playOne(tweenSpan({{.frame = 0, .x = 0}, {.frame = 10, .x = 20, .display = -1}}));
    Bone* arm = armature->getBone("arm");
    vorn::test::stepFrames(armature, 5);
    EXPECT_FLOAT_EQ(arm->getTweenData()->x, 0.0f) << "no movement towards a hidden key frame";
    EXPECT_EQ(arm->getDisplayManager()->getCurrentDisplayIndex(), 0);
    EXPECT_NE(arm->getDisplayRenderNode(), nullptr);
    vorn::test::stepFrames(armature, 5);
    EXPECT_EQ(arm->getDisplayManager()->getCurrentDisplayIndex(), -1);
    EXPECT_EQ(arm->getDisplayRenderNode(), nullptr);

    // Out of a hidden key frame the values take the next key frame's at once.
    armature = playOne(tweenSpan({{.frame = 0, .x = 0, .display = -1}, {.frame = 10, .x = 20}}));
    // Here values and display part ways: x is at 20 after 5 frames, while the index is still the
    // -1 of key frame 0.
    arm = armature->getBone("arm");
    vorn::test::stepFrames(armature, 5);
    EXPECT_FLOAT_EQ(arm->getTweenData()->x, 20.0f);
    EXPECT_EQ(arm->getDisplayManager()->getCurrentDisplayIndex(), -1);

    // An index beyond the bone's slots changes nothing shown.
    armature = playOne(tweenSpan({{.frame = 0}, {.frame = 10, .x = 20, .display = 7}}));
    arm = armature->getBone("arm");
    vorn::test::stepFrames(armature, 10);
    EXPECT_EQ(arm->getDisplayManager()->getCurrentDisplayIndex(), 0);
    EXPECT_NE(arm->getDisplayRenderNode(), nullptr);
    EXPECT_FLOAT_EQ(arm->getTweenData()->x, 20.0f);
}

TEST_F(TweenTest, ColourTweensOnceAKeyFrameUsesIt)
{
    Armature* armature = playOne(tweenSpan({{.frame = 0, .red = 255}, {.frame = 10, .red = 55}}));
    Bone* arm = armature->getBone("arm");
    vorn::test::stepFrames(armature, 5);
    EXPECT_EQ(arm->getTweenData()->r, 155);
    EXPECT_EQ(arm->getDisplayRenderNode()->getColor().r, 155) << "the display is tinted";

    armature = playOne(tweenSpan({{.frame = 0}, {.frame = 10, .x = 20}}));
    arm = armature->getBone("arm");
    // A mark put in by hand: neither key frame sets a colour, so a tween that wrote the channel
    // anyway would replace the 7.
    arm->getTweenData()->r = 7;
    vorn::test::stepFrames(armature, 5);
    EXPECT_EQ(arm->getTweenData()->r, 7) << "no colour in the span: the channel is left alone";
}

TEST_F(TweenTest, KeyFramesSetZOrderBlendAndTheChildArmaturesMovement)
{
    ArmatureDataManager::destroyInstance();
    vorn::test::registerArmature("kid", {{"hand", "", {}}});
    vorn::test::addPlayMovement(
        "kid", {.name = "wave", .duration = 5, .loop = true, .tracks = {{"hand", {{.frame = 0}}}}});
    vorn::test::registerArmature("rider", {{"seat", "", {"@kid"}}});
    MovementSpec ride = tweenSpan({{.frame = 0}, {.frame = 5, .movement = "wave"}, {.frame = 10}});
    // The right side copies the "arm" track before the assignment replaces the tracks, so the key
    // frames live on under the bone name of "rider".
    ride.tracks = {{"seat", ride.tracks.at("arm")}};
    axstudio::FrameData* enter =
        vorn::test::addPlayMovement("rider", ride)->getMovementBoneData("seat")->getFrameData(1);
    enter->zOrder = 4;
    enter->blendFunc = {ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE};
    Armature* rider = Armature::create("rider");
    ASSERT_NE(rider, nullptr);
    rider->getAnimation()->play("move");
    Bone* seat = rider->getBone("seat");
    Armature* kid = seat->getChildArmature();
    ASSERT_NE(kid, nullptr) << "key frame 0 shows the child armature";
    // Key frame 0 names no movement, so the child is shown but idle. The step that reaches frame 5
    // starts "wave" and also applies the z-order and blend written into that key frame.
    EXPECT_TRUE(kid->getAnimation()->getCurrentMovementID().empty());
    vorn::test::stepFrames(rider, 5);
    EXPECT_EQ(kid->getAnimation()->getCurrentMovementID(), "wave");
    EXPECT_EQ(seat->getLocalZOrder(), 4);
    EXPECT_EQ(seat->getBlendFunc().dst, ax::backend::BlendFactor::ONE);
}

// Values a damaged file or a script may carry: every row plays, jumps and steps to its end
// without undefined behaviour (the sanitiser build aborts on any).
TEST_F(TweenTest, HostileTracksPlayWithoutFaults)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    MovementSpec huge = tweenSpan({{.frame = 0}, {.frame = kMax - 1, .x = 1}});
    huge.duration = kMax;
    huge.passFrames = kMax;
    MovementSpec negative = tweenSpan({{.frame = 0}, {.frame = 10, .x = 1}});
    negative.duration = -5;
    MovementSpec wild = tweenSpan({{.frame = 0}, {.frame = 10, .x = 1}}, 4, true);
    wild.scale = 1e30f;
    wild.delay = nan;
    MovementSpec stretched = tweenSpan({{.frame = 0}, {.frame = 10, .x = 1}});
    stretched.passFrames = kMax;
    // Besides the four above, the rows hold colours and frame numbers at both int limits, key
    // frames out of order or on one frame, and infinite or not-a-number poses. No resulting pose
    // is checked, since the point is that the calls return.
    const MovementSpec rows[] = {
        tweenSpan({{.frame = 0, .red = kMax}, {.frame = 10, .red = kMin}, {.frame = 10, .red = kMax}}),
        tweenSpan({{.frame = kMin}, {.frame = kMax}, {.frame = 0, .event = "e"}}),
        tweenSpan({{.frame = 0},
                   {.frame = 10},
                   {.frame = 3},
                   {.frame = 7, .event = "e"},
                   {.frame = 1},
                   {.frame = 10}}),
        tweenSpan({{.frame = 5}, {.frame = 5, .event = "e"}, {.frame = 5}}),
        tweenSpan({{.frame = 0, .easing = 12345}, {.frame = 10, .easing = -1}, {.frame = 10}}),
        tweenSpan({{.frame = 0, .x = inf, .skewX = nan}, {.frame = 10, .x = -inf, .extraTurns = 1e30f}}),
        huge,
        negative,
        wild,
        stretched,
    };
    int row = 0;
    for (const MovementSpec& movement : rows)
    {
        SCOPED_TRACE(row++);
        Armature* armature = playOne(movement);
        ASSERT_NE(armature, nullptr);
        axstudio::ArmatureAnimation* animation = armature->getAnimation();
        animation->setFrameEventCallFunc([](Bone*, std::string_view, int, int) {});
        vorn::test::stepFrames(armature, 7);
        for (int index : {kMin, -1, 0, 5, kMax - 1, kMax})
            animation->gotoAndPlay(index);
        // The scale of 1 comes last, so normal steps follow whatever the not-a-number, infinite,
        // negative and zero scales left behind.
        for (float scale : {nan, inf, -1.0f, 0.0f, 1.0f})
        {
            animation->setSpeedScale(scale);
            vorn::test::stepFrames(armature, 3);
        }
        armature->update(1.0f);
        armature->update(inf);
        armature->update(nan);
    }
}

TEST_F(TweenTest, ATrackWithoutKeyFramesIsRefused)
{
    Armature* armature = playOne(tweenSpan({{.frame = 0}, {.frame = 10, .x = 20}}));
    Bone* arm = armature->getBone("arm");
    axstudio::MovementBoneData* empty = axstudio::MovementBoneData::create();
    // Drops the messages logged so far, so the count of 2 below is one refusal for the empty track
    // and one for null.
    log.clear();
    arm->getTween()->play(empty, 0, 10, 0, 0);
    EXPECT_TRUE(log.contains("Tween::play: bone \"arm\" was given a track without key frames")) << log.text();
    arm->getTween()->play(nullptr, 0, 10, 0, 0);
    EXPECT_EQ(log.count("Tween::play"), 2u);
    vorn::test::stepFrames(armature, 5);
    EXPECT_NEAR(arm->getTweenData()->x, 10.0f, 1e-3) << "the track before plays on";
}

} // namespace
