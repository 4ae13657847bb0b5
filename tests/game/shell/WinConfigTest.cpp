#include "game/shell/WinConfig.h"
#include "game/shell/UtilEx.h"

#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/GLViewImpl.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Vec2.h"
#include "tests/game/shell/OwnDisplayView.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WindowManager.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace
{

using vorn::test::runCommand;

TEST(WinConfigRules, NearestMonitorAndPolicy)
{
    using R = WinConfig::Rect;
    const std::vector<R> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case
    {
        R window;
        std::vector<R> monitors;
        int expected;
    };
    const Case cases[] = {
        {{100, 100, 800, 600}, two, 0},
        {{2000, 100, 800, 600}, two, 1},
        // Centres at 960 and 2560: a window centred at 1760 is nearer the first.
        {{1360, 240, 800, 600}, two, 0},
        {{1960, 240, 800, 600}, two, 1},
        // Equal distances keep the first monitor of the list.
        {{0, 0, 100, 100}, {{-50, 0, 200, 100}, {-50, 0, 200, 100}}, 0},
        {{0, 0, 100, 100}, {{100, 0, 100, 100}, {-100, 0, 100, 100}}, 0},
        {{0, 0, 100, 100}, {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinConfig::nearestMonitorIndex(c.window, c.monitors), c.expected) << c.window.x;
    EXPECT_EQ(WinConfig::policyFor(1280, 720), 4);
    EXPECT_EQ(WinConfig::policyFor(1920, 1000), 3);
    EXPECT_EQ(WinConfig::policyFor(1800, 1000), 3);
}

TEST(WinConfigRules, NothingHappensWithoutAView)
{
    float width = -1;
    float height = -1;
    WinConfig::getWindowSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    ASSERT_NE(WinConfig::instance, nullptr);
    WinConfig::instance->setWindowSize(100, 100);
    WinConfig::instance->registerAdaption();
    WinConfig::instance->setFullScreen(true);
    WinConfig::instance->centerWindow();
    EXPECT_FALSE(WinConfig::instance->isFullScreen());
    EXPECT_EQ(WinConfig::rememberedWidth, 0);
}

class WinConfigWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen.emplace();
        ASSERT_FALSE(screen->displayName().empty()) << "Xvfb did not start";
        // openbox manages the windows (maximise, close requests), as a desktop would.
        manager.emplace();
        ASSERT_TRUE(manager->ready()) << "openbox did not start";
        view = screen->open("vorn-winconfig", 640, 480, true);
        ASSERT_NE(view, nullptr);
        window = view->getWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitFor([this] { return runCommand("wmctrl -l | grep -q vorn-winconfig").status == 0; }));
        config = WinConfig::instance;
        rememberedWidth = WinConfig::rememberedWidth;
        rememberedHeight = WinConfig::rememberedHeight;
    }
    void TearDown() override
    {
        // The view goes while its display is still there.
        screen->end();
        manager.reset();
        screen.reset();
        // The remembered size and the scripts' close setting are the process's.
        WinConfig::rememberedWidth = rememberedWidth;
        WinConfig::rememberedHeight = rememberedHeight;
        windowCloseEnabled = true;
    }

    // Polls window events until the condition holds, for at most ten seconds.
    static bool waitFor(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            glfwPollEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // With closing forbidden a close request arrives and the window stays open; allowed again,
    // the next request closes it.
    void expectTheCloseSettingDecides()
    {
        UtilEx::setWindowCloseEnabled(false);
        int requests = 0;
        auto* counter =
            ax::EventListenerCustom::create("glview_window_close", [&](ax::EventCustom*) { ++requests; });
        ax::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(counter, 1);
        ASSERT_EQ(runCommand("wmctrl -c vorn-winconfig").status, 0);
        EXPECT_TRUE(waitFor([&] { return requests == 1; }));
        EXPECT_EQ(glfwWindowShouldClose(window), GLFW_FALSE);
        UtilEx::setWindowCloseEnabled(true);
        ASSERT_EQ(runCommand("wmctrl -c vorn-winconfig").status, 0);
        EXPECT_TRUE(waitFor([this] { return glfwWindowShouldClose(window) == GLFW_TRUE; }));
    }
    std::pair<int, int> windowSize() const
    {
        int w = 0;
        int h = 0;
        glfwGetWindowSize(window, &w, &h);
        return {w, h};
    }

    std::optional<vorn::test::OwnDisplayView> screen;
    std::optional<vorn::test::WindowManager> manager;
    ax::GLViewImpl* view = nullptr;
    GLFWwindow* window = nullptr;
    WinConfig* config = nullptr;
    int rememberedWidth = 0;
    int rememberedHeight = 0;
};

// A size no window can have (a script's 2^31 arrives as a negative int) is refused with one
// line; the window keeps its size.
TEST_F(WinConfigWindow, SizesNoWindowCanHaveAreRefused)
{
    config->setWindowSize(800, 600); // the first size is only remembered
    config->setWindowSize(800, 600);
    EXPECT_TRUE(waitFor([this] { return windowSize() == std::make_pair(800, 600); }));
    for (const auto& [width, height] : {std::pair{INT_MIN, 600}, std::pair{800, -2}, std::pair{0, 0},
                                        std::pair{40000, 600}, std::pair{800, INT_MAX}})
    {
        vorn::test::LogCapture log;
        config->setWindowSize(width, height);
        EXPECT_TRUE(log.contains("WinConfig::setWindowSize: a window of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " is refused"))
            << log.text();
    }
    EXPECT_EQ(windowSize(), std::make_pair(800, 600));
}

TEST_F(WinConfigWindow, SizesMaximiseAndFullScreen)
{
    // The first size is only remembered, rounded down to even numbers.
    EXPECT_EQ(UtilEx::getCurrentWinSize().width, 0.0f);
    UtilEx::setWindowSize(1281, 721);
    EXPECT_EQ(UtilEx::getCurrentWinSize().width, 1280.0f);
    EXPECT_EQ(UtilEx::getCurrentWinSize().height, 720.0f);
    EXPECT_EQ(WinConfig::rememberedWidth, 1280);
    EXPECT_EQ(WinConfig::rememberedHeight, 720);
    EXPECT_EQ(windowSize(), std::make_pair(640, 480));
    config->setWindowSize(1281, 721);
    EXPECT_TRUE(waitFor([this] { return windowSize() == std::make_pair(1280, 720); }));
    EXPECT_EQ(static_cast<int>(view->getFrameSize().width), 1280);
    EXPECT_EQ(view->getResolutionPolicy(), ax::ResolutionPolicy::FIXED_WIDTH);
    config->setWindowSize(1000, 500);
    EXPECT_TRUE(waitFor([this] { return windowSize() == std::make_pair(1000, 500); }));
    EXPECT_EQ(view->getResolutionPolicy(), ax::ResolutionPolicy::FIXED_HEIGHT);

    // Maximise and restore: one deferred sync, and for the restore a second one.
    ax::Director* director = ax::Director::getInstance();
    ax::Scheduler* scheduler = director->getScheduler();
    WinConfig::windowMaximize(window, GLFW_TRUE);
    EXPECT_TRUE(scheduler->isScheduled(WinConfig::kSyncKey, director));
    EXPECT_FALSE(scheduler->isScheduled(WinConfig::kSyncRetryKey, director));
    EXPECT_TRUE(config->isMaximized());
    WinConfig::windowMaximize(window, GLFW_FALSE);
    WinConfig::windowMaximize(window, GLFW_FALSE);
    EXPECT_TRUE(scheduler->isScheduled(WinConfig::kSyncKey, director));
    EXPECT_TRUE(scheduler->isScheduled(WinConfig::kSyncRetryKey, director));
    std::vector<ax::Vec2> resized;
    auto* listener = ax::EventListenerCustom::create(
        "glview_window_resized",
        [&](ax::EventCustom* event) { resized.push_back(*static_cast<ax::Vec2*>(event->getUserData())); });
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    // The first sync runs on the next frames' update, the second 0.05 s later.
    for (int frame = 0; frame < 3 && scheduler->isScheduled(WinConfig::kSyncKey, director); ++frame)
        scheduler->update(0.001f);
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0], ax::Vec2(1000, 500));
    EXPECT_TRUE(scheduler->isScheduled(WinConfig::kSyncRetryKey, director));
    scheduler->update(0.02f);
    EXPECT_EQ(resized.size(), 1u);
    for (int frame = 0; frame < 5 && scheduler->isScheduled(WinConfig::kSyncRetryKey, director); ++frame)
        scheduler->update(0.03f);
    EXPECT_EQ(resized.size(), 2u);
    EXPECT_FALSE(scheduler->isScheduled(WinConfig::kSyncRetryKey, director));
    director->getEventDispatcher()->removeEventListener(listener);

    // After a resize behind the game's back, a move puts the remembered size back.
    ASSERT_EQ(runCommand("wmctrl -r vorn-winconfig -e 0,-1,-1,700,400").status, 0);
    EXPECT_TRUE(waitFor([this] { return windowSize() == std::make_pair(700, 400); }));
    UtilEx::registerAdaption();
    ASSERT_EQ(runCommand("wmctrl -r vorn-winconfig -e 0,50,60,-1,-1").status, 0);
    EXPECT_TRUE(waitFor([this] { return windowSize() == std::make_pair(1000, 500); }));

    // Full screen twice switches once; off restores the saved frame size, centred.
    config->setFullScreen(false);
    EXPECT_FALSE(config->isFullScreen());
    config->setFullScreen(true);
    EXPECT_TRUE(config->isFullScreen());
    EXPECT_NE(glfwGetWindowMonitor(window), nullptr);
    config->setFullScreen(true);
    EXPECT_TRUE(config->isFullScreen());
    EXPECT_TRUE(waitFor([this] { return windowSize() == std::make_pair(1280, 1024); }));
    config->setFullScreen(false);
    EXPECT_FALSE(config->isFullScreen());
    EXPECT_EQ(glfwGetWindowMonitor(window), nullptr);
    EXPECT_TRUE(waitFor([this] { return windowSize() == std::make_pair(1000, 500); }));
    // Centred on the 1280 x 1024 screen; the window manager's frame may shift the client
    // area by its border and title bar. (The window manager may still be placing the
    // window it just took back from full screen and move it again: centre it once more, and
    // again every half second while waiting.)
    int polls = 0;
    EXPECT_TRUE(waitFor(
        [this, &polls]
        {
            if (polls++ % 50 == 0)
                UtilEx::gameWindowCenter();
            int x = 0;
            int y = 0;
            glfwGetWindowPos(window, &x, &y);
            return std::abs(x + 500 - 640) <= 40 && std::abs(y + 250 - 512) <= 40;
        }));
}

TEST_F(WinConfigWindow, CloseRequestsFollowTheScriptSetting)
{
    // Forbidding twice installs one listener.
    UtilEx::setWindowCloseEnabled(false);
    expectTheCloseSettingDecides();
}

// A restart drops every listener of the Director's: the scripts, run again, forbid closing once
// more, and the window must stay open as before.
TEST_F(WinConfigWindow, CloseRequestsFollowTheScriptSettingAfterARestart)
{
    UtilEx::setWindowCloseEnabled(false);
    ax::Director* director = ax::Director::getInstance();
    director->restart();
    director->mainLoop();
    ASSERT_EQ(ax::Director::getInstance(), director);
    ASSERT_EQ(director->getGLView(), view);
    expectTheCloseSettingDecides();
}

} // namespace
