/*
 * Plays one generated half-second sound through AudioEngine and checks how a streamed instance
 * ends: by itself, after its loop is cleared, and by an explicit stop. The fixture makes the sound
 * before each test, and the tests pump until a state or a flag is reached. Each test sets the
 * finish callback of its first instance before it pumps, so that an end cannot go by unseen.
 */
#include "engine/services/AudioEngine.h"
#include "tests/engine/services/OpenALFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using ax::AudioEngine;
using State = ax::AudioEngine::InstanceState;

class AudioStreamTest : public vorn::test::OpenALFixture
{
protected:
    void SetUp() override
    {
        OpenALFixture::SetUp();
        // ASSERT and GTEST_SKIP return only from the function they stand in, so a failed or
        // skipped base set-up has to be checked for again here.
        if (HasFatalFailure() || IsSkipped())
            return;
        // 1.5 MB decoded: streamed.
        stream = makeSound("stream.wav", 192000, 2, "-e floating-point -b 64", "0.5 sine 440");
    }

    // Path of the sound: 192000 frames a second x 2 channels x 8 bytes x 0.5 s = 1,536,000 bytes.
    std::string stream;
};

class AudioStreamTestChild : public AudioStreamTest
{
};

VORN_OPENAL_TEST(AudioStreamTest, AStreamWithoutLoopEndsWithItsFinishCallbackOnTheMainThread)
{
    const int id = AudioEngine::play2d(stream);
    ASSERT_GT(id, 0);
    std::thread::id calledOn;
    int finished = 0;
    AudioEngine::setFinishCallback(id,
                                   [&](int audioId, std::string_view path)
                                   {
                                       EXPECT_EQ(audioId, id);
                                       EXPECT_EQ(path, stream);
                                       calledOn = std::this_thread::get_id();
                                       ++finished;
                                   });
    ASSERT_TRUE(pumpUntilState(id, State::PLAYING));
    EXPECT_FLOAT_EQ(AudioEngine::getDuration(id), 0.5f);
    // A position must lie inside the sound.
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, 0.5f));
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, -0.1f));
    // Zero is accepted while the duration itself is refused, so the range is 0 <= position < 0.5.
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, 0.0f));
    ASSERT_TRUE(pumpUntil([&] { return finished > 0; }));
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_EQ(AudioEngine::getState(id), State::NOT_LIVE);
    // One more step shows that the callback is not delivered twice.
    scheduler->update(0.1f);
    EXPECT_EQ(finished, 1);
}

VORN_OPENAL_TEST(AudioStreamTest, ALoopedStreamEndsOnceItsLoopIsCleared)
{
    const int id = AudioEngine::play2d(stream, true);
    bool finished = false;
    AudioEngine::setFinishCallback(id, [&](int, std::string_view) { finished = true; });
    ASSERT_TRUE(pumpUntilState(id, State::PLAYING));
    float last = 0.0f;
    bool wrapped = false;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            const float now = AudioEngine::getCurrentTime(id);
            // A position below the last one means the loop went round, for example 0.48 and then
            // 0.02.
            wrapped = now < last;
            last = now;
            return wrapped;
        }));
    EXPECT_FALSE(finished);
    AudioEngine::pause(id);
    EXPECT_EQ(AudioEngine::getState(id), State::PAUSED);
    AudioEngine::resume(id);
    AudioEngine::setLoop(id, false);
    EXPECT_FALSE(AudioEngine::isLoop(id));
    ASSERT_TRUE(pumpUntil([&] { return finished; }));
}

VORN_OPENAL_TEST(AudioStreamTest, StoppingAStreamReleasesItAtOnce)
{
    bool finished = false;
    const int id = AudioEngine::play2d(stream, true);
    AudioEngine::setFinishCallback(id, [&](int, std::string_view) { finished = true; });
    ASSERT_TRUE(pumpUntilState(id, State::PLAYING));
    AudioEngine::stop(id);
    EXPECT_EQ(AudioEngine::getState(id), State::NOT_LIVE);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    // The step gives a callback that was still queued its chance to run; stop() must not lead to
    // one.
    scheduler->update(0.1f);
    EXPECT_FALSE(finished);
    // The cache stays: the next play starts from it.
    const int again = AudioEngine::play2d(stream);
    EXPECT_TRUE(pumpUntilState(again, State::PLAYING));
}

} // namespace
