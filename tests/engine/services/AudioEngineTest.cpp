/*
 * Exercises the audio engine through its static interface with short generated sounds, from ids,
 * limits and profiles to states, reaping, callbacks and the engine's end and restart. A play
 * returns its id while the instance is still STARTING, so tests that need a sounding instance pump
 * the scheduler until it is PLAYING. A stopped instance loses its id at once, whereas a sound that
 * ends by itself stays PLAYING until the periodic update reaps it and runs its finish callback.
 * Playback advances in real time, but reaping depends on the steps given to the scheduler and
 * profile delays on a clock that a test can replace.
 */
#include "engine/services/AudioEngine.h"

#include "engine/services/AudioCache.h"
#include "engine/services/AudioEngineImpl.h"
#include "tests/engine/base/RecordingScriptEngine.h"
#include "tests/engine/services/OpenALFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using ax::AudioEngine;
using ax::AudioProfile;
using State = ax::AudioEngine::InstanceState;
using vorn::test::LogCapture;

class AudioEngineTest : public vorn::test::OpenALFixture
{
protected:
    void SetUp() override
    {
        OpenALFixture::SetUp();
        // A fatal failure or a skip in the base SetUp returns only from that function, so it has
        // to be checked before any sound is made.
        if (HasFatalFailure() || IsSkipped())
            return;
        shortSound = makeSound("short.wav", 48000, 1, "-b 16", "0.2 sine 440");
        loopSound = makeSound("loop.wav", 48000, 1, "-b 16", "0.5 sine 330");
    }

    // 0.2 seconds long, so that a test can wait for its natural end.
    std::string shortSound;
    // 0.5 seconds long, and played looped where a test needs an instance that lives until it is
    // stopped.
    std::string loopSound;
};

class AudioEngineTestChild : public AudioEngineTest
{
};

// Both ends of the range are tried together with their outer neighbours: 0 and 129 are refused, 1
// and 128 accepted.
VORN_OPENAL_TEST(AudioEngineTest, InstanceLimitAcceptsOneTo128)
{
    struct Case
    {
        int limit;
        bool accepted;
    };
    for (const Case& c :
         {Case{0, false}, Case{129, false}, Case{-1, false}, Case{1, true}, Case{128, true}, Case{64, true}})
    {
        // Read anew in each round, since a refused value must leave the current limit as it was
        // and an accepted one replaces it.
        const int before = AudioEngine::getMaxAudioInstance();
        EXPECT_EQ(AudioEngine::setMaxAudioInstance(c.limit), c.accepted) << c.limit;
        EXPECT_EQ(AudioEngine::getMaxAudioInstance(), c.accepted ? c.limit : before) << c.limit;
    }
}

// Ids 1 and 2 fill the limit of two. The refused third play uses up no number, so the play after
// stop(1) gets 3, and the one after stop(3) and the missing file gets 4.
VORN_OPENAL_TEST(AudioEngineTest, IdsStartAtOneAndAreNeverReusedNotEvenByARefusedPlay)
{
    LogCapture log;
    ASSERT_TRUE(AudioEngine::setMaxAudioInstance(2));
    EXPECT_EQ(AudioEngine::play2d(loopSound, true), 1);
    EXPECT_EQ(AudioEngine::play2d(loopSound, true), 2);
    // STARTING instances count against the limit.
    EXPECT_EQ(AudioEngine::getState(2), State::STARTING);
    EXPECT_EQ(AudioEngine::play2d(loopSound, true), AudioEngine::NO_AUDIO_ID);
    EXPECT_TRUE(
        log.contains("Fail to play " + loopSound + " cause by limited max instance of AudioEngine", 4))
        << log.text();
    // stop releases the id at once.
    AudioEngine::stop(1);
    EXPECT_EQ(AudioEngine::getState(1), State::NOT_LIVE);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 1);
    EXPECT_EQ(AudioEngine::play2d(loopSound, true), 3);
    // Refused silently: a missing file.
    log.clear();
    // Makes room under the limit of two, so that the next refusal can come only from the missing
    // file.
    AudioEngine::stop(3);
    // A missing file is noticed within the play call, while content that cannot be decoded still
    // gets an id and fails later, in the load.
    EXPECT_EQ(AudioEngine::play2d(dir.file("missing.wav")), AudioEngine::NO_AUDIO_ID);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(AudioEngine::play2d(shortSound), 4);
}

VORN_OPENAL_TEST(AudioEngineTest, ProfileLimitsAndMinimumDelay)
{
    LogCapture log;
    double now = 100.0;
    // The lambda reads the local by reference, so raising it moves the engine's time and the delay
    // is tested without waiting.
    AudioEngine::setClock([&] { return now; });

    AudioProfile two;
    two.name = "two";
    two.maxInstances = 2;
    EXPECT_GT(AudioEngine::play2d(loopSound, true, 1.0f, &two), 0);
    EXPECT_GT(AudioEngine::play2d(loopSound, true, 1.0f, &two), 0);
    EXPECT_EQ(AudioEngine::play2d(loopSound, true, 1.0f, &two), AudioEngine::NO_AUDIO_ID);
    EXPECT_TRUE(
        log.contains("Fail to play " + loopSound + " cause by limited max instance of AudioProfile", 4));
    // The plays above made the profile known to the engine under its name, along with its limit.
    ASSERT_NE(AudioEngine::getProfile("two"), nullptr);
    EXPECT_EQ(AudioEngine::getProfile("two")->maxInstances, 2u);

    AudioProfile unlimited;
    unlimited.name = "unlimited";
    // The clock stands still during these plays, so a profile left at its defaults must impose
    // neither a delay nor a limit below five.
    for (int i = 0; i < 5; ++i)
        EXPECT_GT(AudioEngine::play2d(shortSound, false, 1.0f, &unlimited), 0);

    AudioProfile spaced;
    spaced.name = "spaced";
    spaced.minDelay = 0.5;
    // The first play under a profile is never held back by the delay.
    const int first = AudioEngine::play2d(shortSound, false, 1.0f, &spaced);
    EXPECT_GT(first, 0);
    EXPECT_EQ(AudioEngine::getProfile(first), AudioEngine::getProfile("spaced"));
    log.clear();
    now += 0.2;
    EXPECT_EQ(AudioEngine::play2d(shortSound, false, 1.0f, &spaced), AudioEngine::NO_AUDIO_ID);
    EXPECT_TRUE(log.contains("Fail to play " + shortSound + " cause by limited minimum delay", 4))
        << log.text();
    // The time is now 100.6, which is 0.6 after the accepted play at 100.0 and so past the delay
    // of 0.5. Counted from the refused play at 100.2 it would be only 0.4: a refused play must not
    // restart the delay.
    now += 0.4;
    EXPECT_GT(AudioEngine::play2d(shortSound, false, 1.0f, &spaced), 0);
}

VORN_OPENAL_TEST(AudioEngineTest, DefaultProfileAndNoProfile)
{
    // Before the default profile exists, a play without profile has none.
    const int bare = AudioEngine::play2d(shortSound);
    ASSERT_GT(bare, 0);
    EXPECT_EQ(AudioEngine::getProfile(bare), nullptr);

    AudioProfile* defaults = AudioEngine::getDefaultProfile();
    ASSERT_NE(defaults, nullptr);
    // Repeated calls give the same record, so the limit written through the pointer below reaches
    // the profile the engine itself uses.
    EXPECT_EQ(AudioEngine::getDefaultProfile(), defaults);
    defaults->maxInstances = 1;
    // The bare play was started without a profile and does not count here, so the limit of one
    // still has room.
    const int first = AudioEngine::play2d(loopSound, true, 1.0f, defaults);
    ASSERT_GT(first, 0);
    EXPECT_EQ(AudioEngine::getProfile(first), defaults);
    EXPECT_EQ(AudioEngine::getProfile(""), nullptr);
    // A play without profile now runs under the default one, and its limit.
    EXPECT_EQ(AudioEngine::play2d(loopSound, true), AudioEngine::NO_AUDIO_ID);
    // Stopping gives the instance's place in the profile back at once, without a scheduler step.
    AudioEngine::stop(first);
    EXPECT_GT(AudioEngine::play2d(loopSound, true), 0);
}

VORN_OPENAL_TEST(AudioEngineTest, ValuesAreClamped)
{
    const int id = AudioEngine::play2d(loopSound, true, 3.0f);
    ASSERT_GT(id, 0);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 1.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getPitch(id), 1.0f);
    EXPECT_TRUE(AudioEngine::isLoop(id));
    struct Case
    {
        float given;
        float volume;
        float pitch;
    };
    for (const Case& c : {Case{3.0f, 3.0f, 2.0f}, Case{-1.0f, 0.0f, 0.5f}, Case{0.1f, 0.1f, 0.5f},
                          Case{4.0f, 4.0f, 2.0f}, Case{0.75f, 0.75f, 0.75f}})
    {
        // One number feeds both setters, so each case shows the two ranges side by side. Nothing
        // has been pumped yet, so the new values must be readable before the sound starts.
        AudioEngine::setVolume(id, c.given);
        AudioEngine::setPitch(id, c.given);
        EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), c.volume) << c.given;
        EXPECT_FLOAT_EQ(AudioEngine::getPitch(id), c.pitch) << c.given;
    }
    EXPECT_EQ(AudioEngine::play2d(shortSound, false, -2.0f), id + 1);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id + 1), 0.0f);
}

// A caller may still hold the id of a sound that has ended, so each call has to cope with an id
// that is not live.
VORN_OPENAL_TEST(AudioEngineTest, AbsentIdsGetNeutralResultsAndWarnings)
{
    LogCapture log;
    const int absent = 42;
    EXPECT_EQ(AudioEngine::getState(absent), State::NOT_LIVE);
    EXPECT_FLOAT_EQ(AudioEngine::getPitch(absent), 0.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(absent), 0.0f);
    EXPECT_FALSE(AudioEngine::isLoop(absent));
    EXPECT_FLOAT_EQ(AudioEngine::getDuration(absent), AudioEngine::DURATION_PENDING);
    EXPECT_FLOAT_EQ(AudioEngine::getCurrentTime(absent), 0.0f);
    EXPECT_FALSE(AudioEngine::setCurrentTime(absent, 0.1f));
    EXPECT_EQ(AudioEngine::getProfile(absent), nullptr);
    AudioEngine::stop(absent);
    AudioEngine::pause(absent);
    AudioEngine::resume(absent);
    AudioEngine::setVolume(absent, 0.5f);
    AudioEngine::setLoop(absent, true);
    AudioEngine::setFinishCallback(absent, [](int, std::string_view) {});
    EXPECT_TRUE(log.contains("AudioEngine::getPitch-->The audio instance 42 is non-existent", 3));
    EXPECT_TRUE(log.contains("AudioEngine::getVolume-->The audio instance 42 is non-existent", 3));
    EXPECT_TRUE(log.contains("AudioEngine::isLoop-->The audio instance 42 is non-existent", 3));
    // Three lines in total prove that only the getters of pitch, volume and loop warn, and that
    // the other calls above stay silent.
    EXPECT_EQ(log.lines().size(), 3u) << log.text();
}

VORN_OPENAL_TEST(AudioEngineTest, StatesPauseAndResume)
{
    const int id = AudioEngine::play2d(loopSound, true);
    ASSERT_GT(id, 0);
    // No scheduler step has run since the play, so the load cannot have been taken over yet: the
    // duration is pending and a seek is refused.
    EXPECT_EQ(AudioEngine::getState(id), State::STARTING);
    EXPECT_FLOAT_EQ(AudioEngine::getDuration(id), AudioEngine::DURATION_PENDING);
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, 0.1f));
    // A STARTING instance ignores pause.
    AudioEngine::pause(id);
    EXPECT_EQ(AudioEngine::getState(id), State::STARTING);
    ASSERT_TRUE(pumpUntilState(id, State::PLAYING));
    EXPECT_FLOAT_EQ(AudioEngine::getDuration(id), 0.5f);
    AudioEngine::resume(id);
    EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);
    AudioEngine::pause(id);
    EXPECT_EQ(AudioEngine::getState(id), State::PAUSED);
    AudioEngine::pauseAll();
    EXPECT_EQ(AudioEngine::getState(id), State::PAUSED);
    // Wakes the instance although it was paused by its own id before pauseAll: resumeAll makes no
    // difference between the two kinds of pause.
    AudioEngine::resumeAll();
    EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, 0.25f));
    // The sound goes on between the two calls, so the position may have passed the target. From
    // 0.25 there is another 0.25 seconds before the loop wraps to the start.
    EXPECT_GE(AudioEngine::getCurrentTime(id), 0.25f);
    AudioEngine::stopAll();
    EXPECT_EQ(AudioEngine::getState(id), State::NOT_LIVE);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

// play2d looks at whether the file exists, not at what it holds, so each of these files gets an
// id, and the failure shows only as the instance disappears.
VORN_OPENAL_TEST(AudioEngineTest, FilesThatCannotBeDecodedGetAnIdAndAreReapedSilently)
{
    // No decoder for the extension, garbage under each extension, an empty file.
    std::string garbage(20000, '\0');
    // A fixed formula instead of random bytes feeds the decoders the same data in each run: index
    // 0 gives 13, and index 1 gives 7932 % 251 = 151.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
    const std::vector<std::string> files = {dir.write("sound.flac", "not audio the engine reads"),
                                            dir.write("garbage.ogg", garbage),
                                            dir.write("garbage.opus", garbage),
                                            dir.write("garbage.mp3", garbage),
                                            dir.write("garbage.wav", garbage),
                                            dir.write("empty.mp3", ""),
                                            dir.write("head.wav", "RIFF\x10\0\0\0WAVEfmt ")};
    int finishes = 0;
    std::vector<int> ids;
    for (const std::string& file : files)
    {
        const int id = AudioEngine::play2d(file);
        ASSERT_GT(id, 0) << file;
        // Set before the first pump, while the instance is still STARTING, so the callback is in
        // place when the load fails.
        AudioEngine::setFinishCallback(id, [&](int, std::string_view) { ++finishes; });
        ids.push_back(id);
    }
    ASSERT_TRUE(pumpUntil([&] { return AudioEngine::getPlayingAudioCount() == 0; }));
    // One more update after the last instance has gone gives a queued callback its chance to run,
    // so that zero calls means none was queued.
    scheduler->update(0.1f);
    EXPECT_EQ(finishes, 0);
    for (int id : ids)
        EXPECT_EQ(AudioEngine::getState(id), State::NOT_LIVE);
}

VORN_OPENAL_TEST(AudioEngineTest, DisablingStopsEverythingAndRefusesPlays)
{
    const int id = AudioEngine::play2d(loopSound, true);
    ASSERT_GT(id, 0);
    AudioEngine::setEnabled(false);
    EXPECT_FALSE(AudioEngine::isEnabled());
    EXPECT_EQ(AudioEngine::getState(id), State::NOT_LIVE);
    EXPECT_EQ(AudioEngine::play2d(loopSound), AudioEngine::NO_AUDIO_ID);
    // -1 stands for a callback that has not run. The bool stored here turns it into 0 or 1, which
    // keeps the three outcomes apart.
    int result = -1;
    AudioEngine::preload(loopSound, [&](bool loaded) { result = loaded; });
    // No pump comes before this check, so a disabled engine has to report the failure within the
    // preload call.
    EXPECT_EQ(result, 0);
    AudioEngine::setEnabled(true);
    // The play refused while disabled used up no number, and disabling did not set the counter
    // back.
    EXPECT_EQ(AudioEngine::play2d(loopSound), id + 1);
}

VORN_OPENAL_TEST(AudioEngineTest, UncacheStopsTheInstancesOfExactlyThatPathString)
{
    // Reaches the same file through another spelling. The path string is the key, so uncaching one
    // spelling must leave the instance of the other playing.
    const std::string other = dir.path() + "./loop.wav";
    const int a = AudioEngine::play2d(loopSound, true);
    const int b = AudioEngine::play2d(other, true);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_TRUE(pumpUntilState(b, State::PLAYING));
    AudioEngine::uncache(loopSound);
    EXPECT_EQ(AudioEngine::getState(a), State::NOT_LIVE);
    EXPECT_EQ(AudioEngine::getState(b), State::PLAYING);
    // A new play of the uncached path loads it again.
    const int c = AudioEngine::play2d(loopSound, true);
    EXPECT_TRUE(pumpUntilState(c, State::PLAYING));
}

VORN_OPENAL_TEST(AudioEngineTest, PreloadReportsTheLoadOnTheMainThread)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    int result = -1;
    std::thread::id calledOn;
    AudioEngine::preload(shortSound,
                         [&](bool loaded)
                         {
                             result = loaded;
                             calledOn = std::this_thread::get_id();
                         });
    // Waits for either outcome, since success and failure both move the result away from -1, and
    // leaves it to the next check to tell them apart.
    ASSERT_TRUE(pumpUntil([&] { return result != -1; }));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(calledOn, mainThread);
    // Once loaded, the callback runs at once.
    result = -1;
    AudioEngine::preload(shortSound, [&](bool loaded) { result = loaded; });
    EXPECT_EQ(result, 1);
    // For a missing file the failure also arrives within the call, with no pump in between.
    AudioEngine::preload(dir.file("missing.ogg"), [&](bool loaded) { result = loaded; });
    EXPECT_EQ(result, 0);
}

VORN_OPENAL_TEST(AudioEngineTest, FinishCallbackRunsOnTheMainThreadAndMayPlayAgain)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    int finishedId = 0;
    std::string finishedPath;
    std::thread::id calledOn;
    int replay = 0;
    const int id = AudioEngine::play2d(shortSound);
    ASSERT_GT(id, 0);
    AudioEngine::setFinishCallback(id,
                                   [&](int audioId, std::string_view path)
                                   {
                                       finishedId = audioId;
                                       // Copied, because a string_view does not own its text and
                                       // the path is compared after the callback has returned.
                                       finishedPath = std::string(path);
                                       calledOn = std::this_thread::get_id();
                                       // Adds a player while the engine is still dealing with the
                                       // finished one, so this covers re-entry. The replay must
                                       // get the next number, not the one just released.
                                       replay = AudioEngine::play2d(shortSound);
                                   });
    ASSERT_TRUE(pumpUntil([&] { return finishedId != 0; }));
    EXPECT_EQ(finishedId, id);
    EXPECT_EQ(finishedPath, shortSound);
    EXPECT_EQ(calledOn, mainThread);
    EXPECT_EQ(AudioEngine::getState(id), State::NOT_LIVE);
    EXPECT_EQ(replay, id + 1);
    EXPECT_TRUE(pumpUntilState(replay, State::PLAYING));
}

VORN_OPENAL_TEST(AudioEngineTest, ReapingRunsEveryFiftyMillisecondsWhilePlayersExist)
{
    const int id = AudioEngine::play2d(shortSound);
    ASSERT_GT(id, 0);
    ax::AudioEngineImpl* impl = AudioEngine::getImpl();
    ASSERT_NE(impl, nullptr);
    // The play itself schedules the update, before the sound has started.
    EXPECT_TRUE(impl->isUpdateScheduled());
    // Steps of no time let the start through but never the periodic update.
    ASSERT_TRUE(pumpUntil([&] { return AudioEngine::getState(id) == State::PLAYING; }, 0.0f));
    // A finished sound reports its whole duration as its position.
    ASSERT_TRUE(
        pumpUntil([&] { return AudioEngine::getCurrentTime(id) == AudioEngine::getDuration(id); }, 0.0f));
    // 0.03 and 0.015 add up to 0.045, short of the 0.05 period, so the ended sound still counts as
    // PLAYING. The next 0.006 brings the sum to 0.051, and the update reaps it.
    scheduler->update(0.03f);
    scheduler->update(0.015f);
    EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);
    scheduler->update(0.006f);
    EXPECT_EQ(AudioEngine::getState(id), State::NOT_LIVE);
    // With its last player gone, the update is no longer scheduled.
    EXPECT_FALSE(impl->isUpdateScheduled());
    // The next play schedules it again.
    EXPECT_GT(AudioEngine::play2d(shortSound), 0);
    EXPECT_TRUE(impl->isUpdateScheduled());
}

VORN_OPENAL_TEST(AudioEngineTest, AllSourcesTakenThenThePoolRefuses)
{
    LogCapture log;
    // The limit and the source pool are both 128, so this loop exhausts the two together.
    for (int i = 1; i <= 128; ++i)
        ASSERT_EQ(AudioEngine::play2d(loopSound, true), i);
    ax::AudioEngineImpl* impl = AudioEngine::getImpl();
    // Nothing has been pumped, yet the pool is empty: a source is taken by the play call, not when
    // the sound starts.
    EXPECT_EQ(impl->getFreeSourceCount(), 0u);
    // The facade's own limit refuses first ...
    EXPECT_EQ(AudioEngine::play2d(loopSound, true), AudioEngine::NO_AUDIO_ID);
    EXPECT_TRUE(log.contains("cause by limited max instance of AudioEngine", 4));
    // ... and the implementation has no source left.
    EXPECT_EQ(impl->play2d(loopSound, true, 1.0f, 0.0f), AudioEngine::NO_AUDIO_ID);
    // A source returns to the pool when its player is reaped.
    AudioEngine::stop(5);
    // The stop returns the source within the call, even though the instance had not started. The
    // next play takes that source but gets id 129, not the released 5.
    EXPECT_EQ(impl->getFreeSourceCount(), 1u);
    EXPECT_EQ(AudioEngine::play2d(loopSound, true), 129);
    ASSERT_TRUE(pumpUntilState(129, State::PLAYING));
}

// A finish callback that, while the finished closures run, lets another instance finish and
// stops a third: the stop reaps the finished one in the same walk, and its callback must
// still come (on the next update), exactly once.
VORN_OPENAL_TEST(AudioEngineTest, FinishCallbacksAddedWhileCallbacksRunAreNotLost)
{
    // The short sound ends first and its callback drives the test. The second ends by itself but
    // later, and the third loops, so only a stop ends it.
    const int a = AudioEngine::play2d(shortSound);
    const int p = AudioEngine::play2d(loopSound);
    const int q = AudioEngine::play2d(loopSound, true);
    ASSERT_GT(q, 0);
    ASSERT_TRUE(pumpUntilState(q, State::PLAYING));
    ASSERT_TRUE(pumpUntilState(p, State::PLAYING));
    int pCalls = 0;
    bool pFinishedInCallback = false;
    AudioEngine::setFinishCallback(p, [&](int, std::string_view) { ++pCalls; });
    AudioEngine::setFinishCallback(a,
                                   [&](int, std::string_view)
                                   {
                                       ax::AudioEngineImpl* impl = AudioEngine::getImpl();
                                       // Moves the second sound to 0.01 seconds before its end, so
                                       // that it runs out while this callback is still active.
                                       impl->setCurrentTime(p, 0.49f);
                                       const auto deadline =
                                           std::chrono::steady_clock::now() + std::chrono::seconds(5);
                                       // OpenAL plays on without the scheduler, so polling the
                                       // position is enough here. It equals the duration once the
                                       // sound has ended, and the deadline keeps a failure from
                                       // hanging the test.
                                       while (impl->getCurrentTime(p) != impl->getDuration(p) &&
                                              std::chrono::steady_clock::now() < deadline)
                                           std::this_thread::yield();
                                       pFinishedInCallback = impl->getCurrentTime(p) == impl->getDuration(p);
                                       AudioEngine::stop(q);
                                   });
    ASSERT_TRUE(pumpUntilState(a, State::NOT_LIVE));
    EXPECT_TRUE(pFinishedInCallback);
    EXPECT_EQ(AudioEngine::getState(q), State::NOT_LIVE);
    EXPECT_TRUE(pumpUntil([&] { return pCalls > 0; }));
    // A step longer than the 0.05 period forces another update, which must not run the callback a
    // second time.
    scheduler->update(0.1f);
    EXPECT_EQ(pCalls, 1);
}

} // namespace

namespace
{

// A finish callback that uncaches a file still loading: the stop waits for the load, whose
// end starts the waiting players under the engine mutex; the callback must not hold it.
VORN_OPENAL_TEST(AudioEngineTest, AFinishCallbackMayUncacheAFileThatIsStillLoading)
{
    ax::AudioEngineImpl* impl = nullptr;
    const int a = AudioEngine::play2d(shortSound);
    ASSERT_GT(a, 0);
    impl = AudioEngine::getImpl();
    // The first sound loads through the ordinary poster. By the time it plays, its load is over
    // and cannot be mistaken for the second one's.
    ASSERT_TRUE(pumpUntilState(a, State::PLAYING));

    std::function<void()> loadTask;
    impl->setTaskPoster(
        [&](std::function<void()> task)
        {
            // Keeps the task instead of running it and reports it as accepted, so the test decides
            // when the load runs and on which thread.
            loadTask = std::move(task);
            return true;
        });
    const int b = AudioEngine::play2d(loopSound);
    ASSERT_GT(b, 0);
    ASSERT_TRUE(loadTask);

    std::thread worker;
    bool uncached = false;
    AudioEngine::setFinishCallback(a,
                                   [&](int, std::string_view)
                                   {
                                       // Runs on a thread of its own, because the uncache below
                                       // blocks this one until the load has ended.
                                       worker = std::thread(loadTask);
                                       // The load is under way before the uncache.
                                       ax::AudioCache* cache = impl->preload(loopSound, nullptr);
                                       const auto deadline =
                                           std::chrono::steady_clock::now() + std::chrono::seconds(5);
                                       // The preload of the same path gives access to the cache,
                                       // whose state leaves INITIAL once the worker has begun.
                                       // Without this wait the uncache could come before the load.
                                       while (cache->getState() == ax::AudioCache::State::INITIAL &&
                                              std::chrono::steady_clock::now() < deadline)
                                           std::this_thread::yield();
                                       AudioEngine::uncache(loopSound);
                                       uncached = true;
                                   });
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // The pump runs here; a deadlock would stall the suite, so the process ends with the
    // failure after a bounded wait.
    std::thread watchdog(
        [&]
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate covers spurious wake-ups and a notification sent before the wait
            // began. The wait returns false only if the flag is still unset after 20 seconds.
            if (!ended.wait_for(lock, std::chrono::seconds(20), [&] { return done; }))
            {
                std::fprintf(stderr, "a finish callback that uncaches a loading file deadlocked\n");
                // _Exit is not bound to flush buffered output, so the message and the test's
                // earlier output are flushed by hand.
                std::fflush(nullptr);
                // Runs no destructors or exit handlers, which could block on the threads that are
                // stuck.
                std::_Exit(1);
            }
        });
    const bool reached = pumpUntil([&] { return uncached; });
    {
        // Done whether the pump succeeded or gave up, so the watchdog ends in both cases.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    }
    // Both threads are joined before an assertion can return from the test, because destroying a
    // joinable std::thread terminates the process. The worker is joinable only if the callback got
    // as far as starting it.
    watchdog.join();
    if (worker.joinable())
        worker.join();
    ASSERT_TRUE(reached);
    // The second instance was waiting for the uncached file, so the uncache ends it before it ever
    // plays.
    EXPECT_EQ(AudioEngine::getState(b), State::NOT_LIVE);
}

} // namespace

namespace
{

// The Director's reset, end and restart alike, ends the engine. Scripts are told first to let
// go of the profile records that go with it; a later play starts a fresh engine.
VORN_OPENAL_TEST(AudioEngineTest, TheDirectorsResetEndsTheEngineAndALaterPlayStartsAFreshOne)
{
    vorn::test::ScriptRecord record;
    std::vector<std::string> drops;
    // Stores each announcement together with whether the implementation still existed at that
    // moment, so the compared text also proves the order of the two steps.
    record.onEvent = [&drops](const ax::ScriptEvent& event)
    {
        if (event.type == ax::ScriptEventType::DropPlainObjects)
            drops.push_back(std::string(static_cast<const char*>(event.data)) +
                            (AudioEngine::getImpl() ? " while the engine runs" : " after the end"));
    };
    // Declared after the record and the list, so it is destroyed before the objects its events are
    // written to.
    vorn::test::InstalledScriptEngine scripts(&record);
    const int first = AudioEngine::play2d(loopSound, true);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(pumpUntilState(first, State::PLAYING));

    director->restart();
    director->mainLoop();
    EXPECT_EQ(AudioEngine::getImpl(), nullptr);
    EXPECT_EQ(AudioEngine::getState(first), State::NOT_LIVE);
    // Exactly one announcement, made before the implementation goes, while scripts can still let
    // go of the records.
    EXPECT_EQ(drops, std::vector<std::string>{"AudioProfile while the engine runs"});

    // No lazyInit is needed here: the play itself sets up a new implementation.
    const int second = AudioEngine::play2d(loopSound, true);
    ASSERT_GT(second, 0);
    EXPECT_NE(AudioEngine::getImpl(), nullptr);
    EXPECT_TRUE(pumpUntilState(second, State::PLAYING));

    director->end();
    director->mainLoop();
    EXPECT_EQ(AudioEngine::getImpl(), nullptr);
    // The fresh engine announces its end too, so each of the two ends adds one entry.
    EXPECT_EQ(drops.size(), 2u);
}

} // namespace
