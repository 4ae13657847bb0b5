/*
 * Drives axstudio::ProcessBase through a probe subclass that writes its protected counters
 * directly and counts the calls of updateHandler(). The stepping tests put a process into a chosen
 * state, call update() with a hand-picked delta and read back the handler count, and the table of
 * steps also checks percent and frame. Flags and counters are set apart from each other, so a test
 * can tell which of them lets a step happen. The last test goes through ArmatureAnimation, a real
 * subclass.
 */
#include "engine/studio/ProcessBase.h"
#include "engine/studio/ArmatureAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Opens the state a derived class owns, and counts the hook's calls.
class ProbeProcess : public axstudio::ProcessBase
{
public:
    // Leaves the pause and complete flags and the percent alone; a test opens the flags itself, by
    // play() or by the setters.
    void setState(int rawDuration, int nextFrameIndex, float currentFrame)
    {
        _rawDuration = rawDuration;
        _nextFrameIndex = nextFrameIndex;
        _currentFrame = currentFrame;
    }
    void setLoopType(int loopType) { _loopType = loopType; }
    void setDurationTween(int frames) { _durationTween = frames; }
    void setPercent(float percent) { _currentPercent = percent; }
    float currentFrame() const { return _currentFrame; }
    int nextFrameIndex() const { return _nextFrameIndex; }
    int loopType() const { return _loopType; }
    int handlerCalls = 0;

protected:
    void updateHandler() override { ++handlerCalls; }
};

TEST(ProcessBaseTest, ANewProcessIsStoppedAndPlayStartsIt)
{
    ProbeProcess process;
    EXPECT_TRUE(process.isPause());
    EXPECT_TRUE(process.isComplete());
    EXPECT_FALSE(process.isPlaying());
    EXPECT_FLOAT_EQ(process.getProcessScale(), 1.0f);
    EXPECT_EQ(process.loopType(), axstudio::LoopBack);

    // With its flags open this state would step, as the table's row without a span shows, so a
    // count of 0 comes from the stopped flags alone.
    process.setState(10, 0, 3.0f);
    process.update(1.0f / 60.0f);
    EXPECT_EQ(process.handlerCalls, 0) << "a stopped process does not step";

    // The next frame index is taken from the first argument, 10 and not 99, and the frame goes
    // from 3 back to 0.
    process.play(10, 99, 1, 7);
    EXPECT_FALSE(process.isPause());
    EXPECT_FALSE(process.isComplete());
    EXPECT_TRUE(process.isPlaying());
    EXPECT_FLOAT_EQ(process.currentFrame(), 0.0f);
    EXPECT_EQ(process.nextFrameIndex(), 10);

    process.pause();
    EXPECT_TRUE(process.isPause());
    EXPECT_FALSE(process.isPlaying());
    process.resume();
    EXPECT_FALSE(process.isPause());
    EXPECT_TRUE(process.isPlaying());
    process.stop();
    EXPECT_TRUE(process.isComplete());
    EXPECT_FALSE(process.isPlaying());
}

TEST(ProcessBaseTest, UpdateStepsFractionalFrames)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* what;
        int rawDuration;
        int nextFrameIndex;
        float currentFrame;
        float scale;
        float dt;
        bool steps;
        float percent;
        float frame;
    };
    // A step is dt * 60 * scale frames. In the third row 9 + 60/30 = 11 frames of 10 give percent
    // 1.1, while the stored frame wraps to 1.
    const Row rows[] = {
        {"a stall longer than a second is skipped", 10, 10, 2.0f, 1.0f, 1.5f, false, 0.0f, 2.0f},
        {"a step of one second is taken", 100, 100, 0.0f, 1.0f, 1.0f, true, 0.6f, 60.0f},
        {"the percent is not clamped", 10, 10, 9.0f, 1.0f, 1.0f / 30.0f, true, 1.1f, 1.0f},
        {"the speed scales the step", 10, 10, 0.0f, 2.0f, 1.0f / 60.0f, true, 0.2f, 2.0f},
        {"no span: percent 1, frame 0", 10, 0, 4.0f, 1.0f, 1.0f / 60.0f, true, 1.0f, 0.0f},
        {"a negative span counts as none", 10, -3, 4.0f, 1.0f, 1.0f / 60.0f, true, 1.0f, 0.0f},
        {"nothing to play: no step", 0, 10, 4.0f, 1.0f, 1.0f / 60.0f, false, 0.0f, 4.0f},
        {"a NaN step is skipped", 10, 10, 4.0f, 1.0f, nan, false, 0.0f, 4.0f},
    };
    for (const Row& row : rows)
    {
        ProbeProcess process;
        // play() opens the flags but also resets the frame, so it has to run before setState().
        process.play(0, 0, 0, 0);
        process.setState(row.rawDuration, row.nextFrameIndex, row.currentFrame);
        process.setProcessScale(row.scale);
        process.update(row.dt);
        // Rows that do not step keep percent 0 and the frame they started with.
        EXPECT_EQ(process.handlerCalls, row.steps ? 1 : 0) << row.what;
        EXPECT_NEAR(process.getCurrentPercent(), row.percent, 1e-5) << row.what;
        EXPECT_NEAR(process.currentFrame(), row.frame, 1e-4) << row.what;
    }
}

TEST(ProcessBaseTest, UpdateFollowsTheFlagsNotThePlayingState)
{
    ProbeProcess process;
    process.setState(10, 10, 0.0f);
    // The flags are opened one by one and play() is not called, so isPlaying() stays false while
    // update() steps.
    process.setIsComplete(false);
    process.setIsPause(false);
    ASSERT_FALSE(process.isPlaying());
    process.update(1.0f / 60.0f);
    EXPECT_EQ(process.handlerCalls, 1);
    process.setIsPause(true);
    process.update(1.0f / 60.0f);
    EXPECT_EQ(process.handlerCalls, 1);
}

TEST(ProcessBaseTest, FrameIndexAndJumps)
{
    ProbeProcess process;
    // The index counts from 0: (11 - 1) * 0.55 = 5.5, cut to 5.
    process.setState(11, 0, 0.0f);
    process.setPercent(0.55f);
    EXPECT_EQ(process.getCurrentFrameIndex(), 5);
    process.setPercent(std::numeric_limits<float>::infinity());
    EXPECT_EQ(process.getCurrentFrameIndex(), 0) << "an index beyond int has none";

    struct Row
    {
        int before;
        int after;
    };
    const Row rows[] = {{axstudio::NoLoopLeadIn, axstudio::LastPass},
                        {axstudio::LoopLeadIn, axstudio::LoopFront},
                        {axstudio::LoopBack, axstudio::LoopBack},
                        {axstudio::SingleFrame, axstudio::SingleFrame}};
    for (const Row& row : rows)
    {
        // Set again in each round, because gotoFrame() turns the two lead-in types into the types
        // that follow them.
        process.setLoopType(row.before);
        process.setDurationTween(24);
        process.gotoFrame(7);
        EXPECT_EQ(process.loopType(), row.after) << row.before;
        // The next frame index comes from the tween's duration, 24, and not from the frame 7
        // passed in.
        EXPECT_EQ(process.nextFrameIndex(), 24);
    }
}

TEST(ProcessBaseTest, TheAnimationStepsThroughTheBase)
{
    axstudio::ArmatureAnimation* animation = axstudio::ArmatureAnimation::create(nullptr);
    ASSERT_NE(animation, nullptr);
    animation->retain();
    // The base pointer makes name lookup find the four-number play() of ProcessBase.
    static_cast<axstudio::ProcessBase*>(animation)->play(0, 0, 0, 0);
    animation->update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(animation->getCurrentPercent(), 0.0f) << "no movement, no duration";
    animation->release();
}

} // namespace
