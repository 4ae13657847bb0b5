/*
 * Checks that a change of the default output device, reported on another thread, makes the engine
 * reopen its device from the main loop. The two lookup functions hand the engine fakes of the
 * extension functions, and the fakes record what they receive in gFake. The test then acts as
 * OpenAL's event thread: it calls the recorded callback from a std::thread, joins it and runs one
 * main loop step. The lookups have to be set before lazyInit, because the callback is expected to
 * be registered by the time that returns.
 */
#include "engine/services/AudioEngineImpl.h"
#include "tests/engine/services/OpenALFixture.h"
#include "tests/support/LogCapture.h"

#include <AL/alc.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{

using ax::AudioEngine;

// Fakes of the device-event and reopen extensions, which OpenAL Soft 1.19 lacks. Each has the
// exact type of the library's function (alcEventControlSOFT, alcEventCallbackSOFT,
// alcReopenDeviceSOFT), and the callback is called through the library's callback type, as
// OpenAL's event thread calls it: a call through any other type is undefined.
using FakeEventProc = void (*)(ALCenum eventType, ALCenum deviceType, ALCdevice* device, ALCsizei length,
                               const ALCchar* message, void* userParam);

struct FakeExtensions
{
    std::vector<int> enabledEvents;
    bool enabled = false;
    FakeEventProc callback = nullptr;
    void* userParam = nullptr;
    int reopens = 0;
    ALCdevice* reopenedDevice = nullptr;
    // Starts as a non-null text, so that a null name passed to the reopen can be told from no
    // reopen at all.
    const ALCchar* reopenedName = "unset";
    const ALCint* reopenedAttributes = nullptr;
};

// A global, because the control and reopen functions get no user pointer through which a test's
// own object could be reached. No code here resets it, so a second test in the same process would
// start from the first one's counts.
FakeExtensions gFake;

void fakeEventControl(ALCsizei count, const ALCenum* events, ALCboolean enable)
{
    // Copies the event list, since the array belongs to the caller.
    gFake.enabledEvents.assign(events, events + count);
    gFake.enabled = enable != 0;
}

void fakeEventCallback(FakeEventProc callback, void* userParam)
{
    gFake.callback = callback;
    gFake.userParam = userParam;
}

ALCboolean fakeReopen(ALCdevice* device, const ALCchar* name, const ALCint* attributes)
{
    ++gFake.reopens;
    gFake.reopenedDevice = device;
    gFake.reopenedName = name;
    gFake.reopenedAttributes = attributes;
    return ALC_TRUE;
}

// Any name but these two gets null, so the reopen function can be found only through the device
// lookup.
void* fakeLookup(const char* name)
{
    if (std::strcmp(name, "alcEventControlSOFT") == 0)
        return reinterpret_cast<void*>(&fakeEventControl);
    if (std::strcmp(name, "alcEventCallbackSOFT") == 0)
        return reinterpret_cast<void*>(&fakeEventCallback);
    return nullptr;
}

void* fakeDeviceLookup(void* /*device*/, const char* name)
{
    return std::strcmp(name, "alcReopenDeviceSOFT") == 0 ? reinterpret_cast<void*>(&fakeReopen) : nullptr;
}

using AudioDeviceTest = vorn::test::OpenALFixture;

class AudioDeviceTestChild : public AudioDeviceTest
{
};

VORN_OPENAL_TEST(AudioDeviceTest, ADefaultDeviceChangeReopensTheDeviceOnTheMainThread)
{
    ax::AudioEngineImpl::setProcLookups(fakeLookup, fakeDeviceLookup);
    vorn::test::LogCapture log;
    ASSERT_TRUE(AudioEngine::lazyInit());
    EXPECT_TRUE(log.contains("OpenAL was initialized successfully, vender:OpenAL Community, version:", 2))
        << log.text();
    EXPECT_EQ(gFake.enabledEvents, std::vector<int>{0x19D6});
    EXPECT_TRUE(gFake.enabled);
    ASSERT_NE(gFake.callback, nullptr);
    EXPECT_EQ(gFake.userParam, AudioEngine::getImpl());

    const std::string sound = makeSound("loop.wav", 48000, 1, "-b 16", "0.5 sine 330");
    const int id = AudioEngine::play2d(sound, true);
    ASSERT_TRUE(pumpUntilState(id, AudioEngine::InstanceState::PLAYING));

    // OpenAL's event thread: a device change and an event of another kind.
    std::thread events(
        [&]
        {
            gFake.callback(0x19D6, 0, nullptr, 0, "default device changed", gFake.userParam);
            gFake.callback(0x19D7, 0, nullptr, 0, "device added", gFake.userParam);
        });
    // Joined first, so both events are known to be delivered when the count is read: the callback
    // itself must not reopen anything.
    events.join();
    EXPECT_EQ(gFake.reopens, 0);
    director->mainLoop(1.0f / 60);
    // Two events came in and one reopen is expected: the second kind is not among the enabled
    // events and must not add another.
    EXPECT_EQ(gFake.reopens, 1);
    EXPECT_NE(gFake.reopenedDevice, nullptr);
    // To OpenAL a null name means the default device, so the engine follows the system's choice
    // instead of naming a device.
    EXPECT_EQ(gFake.reopenedName, nullptr);
    EXPECT_EQ(gFake.reopenedAttributes, nullptr);
    // Playing sources go on.
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::InstanceState::PLAYING);
    ax::AudioEngineImpl::setProcLookups(nullptr, nullptr);
}

} // namespace
