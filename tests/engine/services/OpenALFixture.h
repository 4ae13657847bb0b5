#pragma once

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/services/AudioEngine.h"
#include "tests/engine/services/AudioTestSupport.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace vorn::test
{

// OpenAL Soft reads ALSOFT_CONF once per process, at its first use.
inline bool& openALUsedInProcess()
{
    static bool used = false;
    return used;
}

// Set in the environment of the process that runs one child half.
inline bool inOpenALChild()
{
    return std::getenv("VORN_OPENAL_CHILD") != nullptr;
}

// Runs one child half (its full name) in a process of its own and takes on its result.
inline void expectPassesInItsOwnProcess(const std::string& test)
{
    const CommandResult child = runSelf("VORN_OPENAL_CHILD=1", test);
    if (child.status == 0 && child.output.find("[  SKIPPED ] 1 test,") != std::string::npos)
        GTEST_SKIP() << child.output;
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test."), std::string::npos) << child.output;
}

// A test that opens the real OpenAL device through the audio engine. Its own ALSOFT_CONF
// picks the backend: "null" for the logic, "wave" to capture what was played in a file of
// the test's temp folder. The device must be the first of its process, so each such test
// runs as a child half (see VORN_OPENAL_TEST); a second one in the same process fails rather
// than run on another test's settings.
class OpenALFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!inOpenALChild())
            GTEST_SKIP() << "runs in a process of its own, started by the test of the same name in the "
                            "suite without \"Child\"";
        if (openALUsedInProcess())
        {
            GTEST_FAIL()
                << "OpenAL was already used in this process and ignores a second ALSOFT_CONF: run "
                   "each audio engine test in a process of its own (ctest does, or use --gtest_filter)";
        }
        openALUsedInProcess() = true;
        std::string conf = "[general]\ndrivers=" + backend() +
                           "\nfrequency=48000\nchannels=mono\n"
                           "sample-type=int16\n[wave]\nfile=" +
                           capturePath() + "\n";
        setenv("ALSOFT_CONF", dir.write("alsoft.conf", conf).c_str(), 1);
        director = ax::Director::getInstance();
        scheduler = director->getScheduler();
    }

    void TearDown() override
    {
        if (!director)
            return;
        ax::AudioEngine::end();
        ax::AudioEngine::setClock(nullptr);
        ax::AudioEngine::setEnabled(true);
        ax::AudioEngine::setMaxAudioInstance(ax::AudioEngine::INSTANCE_LIMIT_MAX);
        ax::Director::destroyInstance();
    }

    virtual std::string backend() const { return "null"; }
    std::string capturePath() const { return dir.file("capture.wav"); }

    // A tone made by sox: rate, channels, sox encoding arguments, seconds and synth text.
    std::string makeSound(const std::string& name, int rate, int channels, const std::string& encoding,
                          const std::string& synth)
    {
        const std::string path = dir.file(name);
        runTool("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + encoding +
                " " + shellQuote(path) + " synth " + synth);
        return path;
    }

    // Steps the scheduler (1/60 s a frame) until the condition holds; false after 10 s of
    // real time, so a fault never hangs the suite.
    template <typename Condition>
    bool pumpUntil(Condition done, float dt = 1.0f / 60)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            scheduler->update(dt);
            std::this_thread::yield();
        }
        return true;
    }

    bool pumpUntilState(int id, ax::AudioEngine::InstanceState state)
    {
        return pumpUntil([&] { return ax::AudioEngine::getState(id) == state; });
    }

    TempDir dir;
    ax::Director* director = nullptr;
    ax::Scheduler* scheduler = nullptr;
};

} // namespace vorn::test

// An audio test in two halves. The parent, Suite.Name, is the one ctest and a whole run of the
// program see: it runs the child half, SuiteChild.Name, in a process of its own. The child half
// is the body that follows, on the fixture SuiteChild, which each file declares once as
// `class SuiteChild : public Suite {};`.
#define VORN_OPENAL_TEST(Suite, Name)                                                                        \
    TEST(Suite, Name)                                                                                        \
    {                                                                                                        \
        vorn::test::expectPassesInItsOwnProcess(#Suite "Child." #Name);                                      \
    }                                                                                                        \
    TEST_F(Suite##Child, Name)
