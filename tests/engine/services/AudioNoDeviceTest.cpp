/*
 * Checks the engine where OpenAL can open no device, which the fixture brings about through a
 * backend name that does not exist. Initialisation, plays and tasks are refused, preloads report
 * failure within the call, and the remaining operations do nothing.
 */
#include "engine/services/AudioEngine.h"
#include "tests/engine/services/OpenALFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{

using ax::AudioEngine;

// A machine without an output device: OpenAL Soft offers no backend.
class AudioNoDeviceTest : public vorn::test::OpenALFixture
{
protected:
    std::string backend() const override { return "nosuchbackend"; }
};

class AudioNoDeviceTestChild : public AudioNoDeviceTest
{
};

VORN_OPENAL_TEST(AudioNoDeviceTest, PlaysFailAndPreloadsReportFailure)
{
    const std::string sound = makeSound("tone.wav", 22050, 1, "-b 16", "0.2 sine 440");
    vorn::test::LogCapture log;
    EXPECT_FALSE(AudioEngine::lazyInit());
    EXPECT_EQ(AudioEngine::getImpl(), nullptr);
    EXPECT_EQ(AudioEngine::play2d(sound), AudioEngine::NO_AUDIO_ID);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    // Would stay -1 if the callback were dropped; a failed preload still has to call it.
    int result = -1;
    AudioEngine::preload(sound, [&](bool loaded) { result = loaded; });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(AudioEngine::addTask([] {}));
    // Operations without an implementation do nothing.
    AudioEngine::stopAll();
    AudioEngine::uncache(sound);
    AudioEngine::uncacheAll();
    // The capture began before lazyInit, so the failed initialisation has to be as silent as the
    // calls after it.
    EXPECT_EQ(log.text(), "");
}

} // namespace
