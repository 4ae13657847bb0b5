#include "engine/base/Application.h"

#include "engine/base/Director.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/shellopen/ShellOpen.h"
#include "tests/engine/base/DirectorTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace
{

using vorn::test::HeadlessView;

class TestApplication : public ax::Application
{
public:
    bool applicationDidFinishLaunching() override
    {
        ++launches;
        return launch ? launch() : false;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void applicationReservedNotification() override {}
    void initGLContextAttrs() override { contextAttrsBeforeLaunch = launches == 0; }
    bool initCommandLine(std::string_view) override { return true; }
    bool isCommandLineInited() override { return true; }

    std::function<bool()> launch;
    int launches = 0;
    bool contextAttrsBeforeLaunch = false;
};

// Sets one environment variable (or unsets it) for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : _name(name)
    {
        if (const char* old = std::getenv(name))
            _old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (_old)
            setenv(_name.c_str(), _old->c_str(), 1);
        else
            unsetenv(_name.c_str());
    }

private:
    std::string _name;
    std::optional<std::string> _old;
};

TEST(ApplicationTest, RegistersItselfAsTheSingleApplication)
{
    EXPECT_EQ(ax::Application::getInstance(), nullptr);
    {
        TestApplication app;
        EXPECT_EQ(ax::Application::getInstance(), &app);
        EXPECT_EQ(app.getAnimationIntervalTicks(), 0);
        EXPECT_EQ(app.getTargetPlatform(), 1);
    }
    EXPECT_EQ(ax::Application::getInstance(), nullptr);
}

TEST(ApplicationTest, DestroyingTheApplicationDestroysTheDirector)
{
    {
        TestApplication app;
        ax::Director* director = ax::Director::getInstance();
        director->setAnimationInterval(1.0f / 30.0f);
        EXPECT_EQ(app.getAnimationIntervalTicks(), static_cast<int64_t>(1e9f * (1.0f / 30.0f)));
    }
    // A fresh Director starts from the configured default again.
    ax::Director* director = ax::Director::getInstance();
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60.0f);
    ax::Director::destroyInstance();
}

TEST(ApplicationTest, AnimationIntervalBecomesNanosecondTicks)
{
    TestApplication app;
    struct Case
    {
        float seconds;
        int64_t ticks;
    };
    const Case cases[] = {
        {1.0f / 60.0f, static_cast<int64_t>(1e9f * (1.0f / 60.0f))},
        {0.5f, 500'000'000},
        {0.0f, 0},
        {-1.0f, 0},
        {NAN, 0},
        {INFINITY, INT64_MAX},
    };
    for (const Case& c : cases)
    {
        app.setAnimationInterval(c.seconds);
        EXPECT_EQ(app.getAnimationIntervalTicks(), c.ticks) << c.seconds;
    }
}

// Frames run back to back (nothing sets an interval) until the view closes.
TEST(ApplicationTest, RunGivesOneDirectorFramePerDuePassThenShutsDown)
{
    for (uint32_t frames : {1u, 3u, 10u})
    {
        SCOPED_TRACE(frames);
        vorn::test::HeadlessViewRecord record;
        auto* view = new HeadlessView(&record);
        view->autorelease();
        view->setFrameSize(960, 640);
        int frameStarts = 0;
        {
            TestApplication app;
            app.launch = [&]
            {
                ax::Director::getInstance()->setGLView(view);
                return true;
            };
            view->shouldClose = [&] { return ax::Director::getInstance()->getTotalFrames() >= frames; };
            view->onSwap = [&] { ++frameStarts; };

            EXPECT_EQ(app.run(), 0);
            EXPECT_TRUE(app.contextAttrsBeforeLaunch);
            EXPECT_EQ(app.launches, 1);

            ax::Director* director = ax::Director::getInstance();
            EXPECT_EQ(director->getTotalFrames(), frames);
            EXPECT_EQ(frameStarts, static_cast<int>(frames));
            // The Director polls at the start of its drawing and the loop once after it.
            EXPECT_EQ(record.polls, static_cast<int>(2 * frames));
            // The shutdown pass: the view was ended and let go, animation stopped.
            EXPECT_EQ(record.ends, 1);
            EXPECT_EQ(director->getGLView(), nullptr);
            EXPECT_FALSE(director->isValid());
            EXPECT_EQ(director->getTotalFrames(), frames);
        }
        // The first frame's pool took the creation reference, end the Director's and run
        // its own.
        EXPECT_TRUE(record.destroyed);
    }
}

TEST(ApplicationTest, FailedLaunchReturnsOneWithoutAFrame)
{
    auto* view = new HeadlessView();
    view->setFrameSize(960, 640);
    {
        TestApplication app;
        app.launch = [&]
        {
            ax::Director::getInstance()->setGLView(view);
            return false;
        };
        EXPECT_EQ(app.run(), 1);
        EXPECT_EQ(ax::Director::getInstance()->getTotalFrames(), 0u);
        EXPECT_EQ(view->record().polls, 0);
        EXPECT_EQ(view->record().ends, 0);
        ax::Director::getInstance()->setGLView(nullptr);
    }
    EXPECT_EQ(view->getReferenceCount(), 1u);
    view->release();
}

TEST(ApplicationTest, LaunchWithoutAViewFailsWithALogLine)
{
    vorn::test::LogCapture capture;
    TestApplication app;
    app.launch = [] { return true; };
    EXPECT_EQ(app.run(), 1);
    EXPECT_TRUE(capture.contains("Application::run: the launch gave the Director no GL view"));
}

TEST(ApplicationTest, ClosingBeforeGLIsReadySkipsTheShutdownButReleasesTheView)
{
    auto* view = new HeadlessView();
    view->setFrameSize(960, 640);
    view->glReady = false;
    {
        TestApplication app;
        app.launch = [&]
        {
            ax::Director::getInstance()->setGLView(view);
            return true;
        };
        view->shouldClose = [&] { return ax::Director::getInstance()->getTotalFrames() >= 2; };
        EXPECT_EQ(app.run(), 0);
        EXPECT_EQ(view->record().ends, 0);
        EXPECT_EQ(ax::Director::getInstance()->getGLView(), view);
        EXPECT_TRUE(ax::Director::getInstance()->isValid());
        // The test's reference and the Director's; run's own is gone.
        EXPECT_EQ(view->getReferenceCount(), 2u);
        ax::Director::getInstance()->end();
        ax::Director::getInstance()->mainLoop();
    }
    EXPECT_EQ(view->getReferenceCount(), 1u);
    view->release();
}

// Pacing on a hand-stepped clock: every clock read moves time by 1 us (so a spin ends),
// a sleep moves it by its milliseconds, a frame by its cost.
TEST(ApplicationTest, PacingSleepsOneMillisecondShortAndNeverCatchesUp)
{
    constexpr int64_t ms = 1'000'000;
    struct Case
    {
        const char* name;
        float interval;
        std::vector<int64_t> costs;
        std::vector<int64_t> sleeps;
        std::vector<int64_t> frameStarts;
    };
    const Case cases[] = {
        // 2.5 ms left after each frame: a wait of 2 ms spins.
        {"two ms left spins",
         0.010f,
         {7 * ms + ms / 2, 7 * ms + ms / 2, 0},
         {8},
         {10 * ms, 20 * ms, 30 * ms}},
        // 3.5 ms left: a wait of 3 ms sleeps 2 ms and spins the rest.
        {"three ms left sleeps two",
         0.010f,
         {6 * ms + ms / 2, 6 * ms + ms / 2, 0},
         {8, 2, 2},
         {10 * ms, 20 * ms, 30 * ms}},
        // A late frame is followed at once, and later frames count from its start.
        {"late frame", 0.010f, {25 * ms, ms, 0}, {8, 7}, {10 * ms, 35 * ms, 45 * ms}},
        {"interval zero never sleeps", 0.0f, {ms, ms, 0}, {}, {0, ms, 2 * ms}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int64_t clock = 0;
        std::vector<int64_t> sleeps;
        std::vector<int64_t> frameStarts;
        auto* view = new HeadlessView();
        view->setFrameSize(960, 640);
        {
            TestApplication app;
            app.setClock([&] { return clock += 1000; });
            app.setSleeper(
                [&](int64_t milliseconds)
                {
                    sleeps.push_back(milliseconds);
                    clock += milliseconds * ms;
                });
            app.launch = [&]
            {
                ax::Director* director = ax::Director::getInstance();
                director->setGLView(view);
                director->setAnimationInterval(c.interval);
                return true;
            };
            view->shouldClose = [&] { return frameStarts.size() >= c.costs.size(); };
            view->onSwap = [&]
            {
                frameStarts.push_back(clock);
                clock += c.costs[frameStarts.size() - 1];
            };
            EXPECT_EQ(app.run(), 0);
        }
        view->release();

        EXPECT_EQ(sleeps, c.sleeps);
        ASSERT_EQ(frameStarts.size(), c.frameStarts.size());
        for (size_t i = 0; i < frameStarts.size(); ++i)
            EXPECT_NEAR(static_cast<double>(frameStarts[i]), static_cast<double>(c.frameStarts[i]), 50'000.0)
                << "frame " << i;
    }
}

// The thread's message loop is pumped once in each due frame, after its events, and never in
// the waiting branch: a message posted in frame k runs in frame k, one posted while waiting
// runs in the next frame.
TEST(ApplicationTest, MessageLoopPumpedInEachDueFrameNeverWhileWaiting)
{
    constexpr int64_t ms = 1'000'000;
    int64_t clock = 0;
    size_t frames = 0;
    // (frame it was posted in or after, frame it ran in)
    std::vector<std::pair<size_t, size_t>> framePosts, waitPosts;
    vorn::msgloop::WindowDesc desc;
    desc.className = "pump-probe";
    desc.proc = [&](vorn::msgloop::WindowId, uint32_t msg, uint64_t posted, int64_t) -> int64_t
    {
        if (msg == vorn::msgloop::WM_USER + 1)
            framePosts.emplace_back(posted, frames);
        if (msg == vorn::msgloop::WM_USER + 2)
            waitPosts.emplace_back(posted, frames);
        return 0;
    };
    const vorn::msgloop::WindowId probe = vorn::msgloop::createWindow(desc);
    auto* view = new HeadlessView();
    view->setFrameSize(960, 640);
    {
        TestApplication app;
        app.setClock([&] { return clock += 1000; });
        app.setSleeper(
            [&](int64_t milliseconds)
            {
                vorn::msgloop::post(probe, vorn::msgloop::WM_USER + 2, frames, 0);
                clock += milliseconds * ms;
            });
        app.launch = [&]
        {
            ax::Director* director = ax::Director::getInstance();
            director->setGLView(view);
            director->setAnimationInterval(0.010f);
            return true;
        };
        view->shouldClose = [&] { return frames >= 3; };
        view->onSwap = [&]
        {
            ++frames;
            vorn::msgloop::post(probe, vorn::msgloop::WM_USER + 1, frames, 0);
            clock += 6 * ms + ms / 2;
        };
        EXPECT_EQ(app.run(), 0);
    }
    view->release();
    vorn::msgloop::destroyWindow(probe);
    EXPECT_EQ(framePosts, (std::vector<std::pair<size_t, size_t>>{{1, 1}, {2, 2}, {3, 3}}));
    ASSERT_FALSE(waitPosts.empty());
    for (const auto& [after, ran] : waitPosts)
        EXPECT_EQ(ran, after + 1);
}

TEST(ApplicationTest, LanguageFromTheLocaleName)
{
    struct Case
    {
        const char* locale;
        int language;
        const char* code;
    };
    const Case cases[] = {
        {"", 0, "en"},
        {"C", 0, "en"},
        {"POSIX", 0, "en"},
        {"C.UTF-8", 0, "en"},
        {"en_US.UTF-8", 0, "en"},
        {"zh_TW.UTF-8", 2, "zh"},
        {"zh_CN.UTF-8", 1, "zh"},
        {"zh_HK", 1, "zh"},
        {"zh_SG.GB2312", 1, "zh"},
        {"zh", 1, "zh"},
        {"fr_FR", 3, "fr"},
        {"it_IT", 4, "it"},
        {"de_DE@euro", 5, "de"},
        {"es_ES", 6, "es"},
        {"nl_NL", 7, "nl"},
        {"ru_RU.KOI8-R", 8, "ru"},
        {"ko_KR", 9, "ko"},
        {"ja_JP.eucJP", 10, "ja"},
        {"hu_HU", 11, "hu"},
        {"pt_BR", 12, "pt"},
        {"ar_EG", 13, "ar"},
        {"nb_NO", 14, "nb"},
        {"nn_NO", 14, "nn"},
        {"pl_PL", 15, "pl"},
        {"tr_TR", 16, "tr"},
        {"uk_UA", 17, "uk"},
        {"ro_RO", 18, "ro"},
        {"bg_BG", 19, "bg"},
        {"be_BY", 20, "be"},
        {"sv_SE", 0, "sv"},
        {"fil_PH", 0, "fi"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(ax::Application::languageForLocale(c.locale), c.language);
        EXPECT_EQ(ax::Application::languageCodeForLocale(c.locale), c.code);
    }
}

TEST(ApplicationTest, LocaleVariablesInPrecedenceOrder)
{
    TestApplication app;
    {
        ScopedEnv all("LC_ALL", nullptr);
        ScopedEnv messages("LC_MESSAGES", nullptr);
        ScopedEnv lang("LANG", nullptr);
        EXPECT_EQ(app.getCurrentLanguage(), 0);
        EXPECT_STREQ(app.getCurrentLanguageCode(), "en");
    }
    {
        ScopedEnv all("LC_ALL", "");
        ScopedEnv messages("LC_MESSAGES", "");
        ScopedEnv lang("LANG", "zh_TW.UTF-8");
        EXPECT_EQ(app.getCurrentLanguage(), 2);
        EXPECT_STREQ(app.getCurrentLanguageCode(), "zh");
    }
    {
        ScopedEnv all("LC_ALL", nullptr);
        ScopedEnv messages("LC_MESSAGES", "de_DE.UTF-8");
        ScopedEnv lang("LANG", "zh_TW.UTF-8");
        EXPECT_EQ(app.getCurrentLanguage(), 5);
    }
    {
        ScopedEnv all("LC_ALL", "ja_JP.UTF-8");
        ScopedEnv messages("LC_MESSAGES", "de_DE.UTF-8");
        ScopedEnv lang("LANG", "zh_TW.UTF-8");
        EXPECT_EQ(app.getCurrentLanguage(), 10);
        const char* code = app.getCurrentLanguageCode();
        EXPECT_STREQ(code, "ja");
        // One process-wide buffer, overwritten by each call.
        ScopedEnv again("LC_ALL", "ko_KR");
        EXPECT_EQ(app.getCurrentLanguageCode(), code);
        EXPECT_STREQ(code, "ko");
    }
}

TEST(ApplicationTest, VersionComesFromTheBuildSetting)
{
    TestApplication app;
    EXPECT_EQ(app.getVersion(), "1.0.0.0");
}

class ShellOpenTest : public ::testing::Test
{
protected:
    void TearDown() override { ax::ShellOpen::setSpawnFunction(nullptr); }
};

TEST_F(ShellOpenTest, AddressIsOneArgumentOfXdgOpen)
{
    std::vector<std::vector<std::string>> calls;
    ax::ShellOpen::setSpawnFunction(
        [&](const std::vector<std::string>& arguments)
        {
            calls.push_back(arguments);
            return 0;
        });
    TestApplication app;
    const std::string tricky = "https://example.com/a b?q=\"x\";rm -rf ~ $(id) `id` |cat";
    EXPECT_TRUE(app.openURL(tricky));
    EXPECT_TRUE(app.openURL("file:///tmp/x.html"));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", tricky}));
    EXPECT_EQ(calls[1], (std::vector<std::string>{"xdg-open", "file:///tmp/x.html"}));
    EXPECT_EQ(ax::ShellOpen::buildArguments("a"), (std::vector<std::string>{"xdg-open", "a"}));
}

TEST_F(ShellOpenTest, RefusedAddressesNeverReachTheHandler)
{
    int calls = 0;
    ax::ShellOpen::setSpawnFunction(
        [&](const std::vector<std::string>&)
        {
            ++calls;
            return 0;
        });
    struct Case
    {
        std::string url;
        const char* line;
    };
    const Case cases[] = {
        {"", "ShellOpen: refusing an empty address"},
        {std::string("http://a\0b", 10), "ShellOpen: refusing an address with a zero byte"},
        {"--help", "ShellOpen: refusing \"--help\": an address may not begin with '-'"},
    };
    for (const Case& c : cases)
    {
        vorn::test::LogCapture capture;
        EXPECT_FALSE(ax::ShellOpen::open(c.url));
        EXPECT_TRUE(capture.contains(c.line)) << c.line;
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(ShellOpenTest, FailedStartIsFalseWithALogLine)
{
    ax::ShellOpen::setSpawnFunction([](const std::vector<std::string>&) { return ENOENT; });
    vorn::test::LogCapture capture;
    EXPECT_FALSE(ax::ShellOpen::open("https://example.com/"));
    EXPECT_TRUE(capture.contains("ShellOpen: can't start xdg-open for \"https://example.com/\""));
}

// The real spawn, against a stand-in xdg-open found first in PATH.
TEST_F(ShellOpenTest, RealSpawnPassesTheAddressUntouched)
{
    vorn::test::TempDir dir;
    const std::string out = dir.file("args.txt");
    const std::string script =
        dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + out + ".tmp\" && mv \"" +
                                      out + ".tmp\" \"" + out + "\"\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    const char* oldPath = std::getenv("PATH");
    ScopedEnv path("PATH", (dir.file("bin") + ":" + (oldPath ? oldPath : "/usr/bin:/bin")).c_str());

    const std::string url = "https://example.com/?a=1&b=$(id) ;x";
    EXPECT_TRUE(ax::ShellOpen::open(url));

    std::string content;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        struct stat st
        {
        };
        if (stat(out.c_str(), &st) == 0)
        {
            content = vorn::test::TempDir::read(out);
            break;
        }
        std::this_thread::yield();
    }
    EXPECT_EQ(content, "1\n" + url + "\n");
}

TEST_F(ShellOpenTest, RealSpawnWithoutXdgOpenFails)
{
    vorn::test::TempDir dir;
    ScopedEnv path("PATH", dir.path().c_str());
    vorn::test::LogCapture capture;
    EXPECT_FALSE(ax::ShellOpen::open("https://example.com/"));
    EXPECT_TRUE(capture.contains("ShellOpen: can't start xdg-open"));
}

} // namespace
