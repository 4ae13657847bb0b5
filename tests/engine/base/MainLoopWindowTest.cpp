// The client's window on the thread's message loop: a real GLViewImpl on a display of the
// test's own, timers and posted work run by Application::run's frames and by a modal loop
// entered from a frame, as a popup runs one.

#include "engine/base/Application.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/GLViewImpl.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/backend/DriverBase.h"
#include "platform/msgloop/MsgLoop.h"
#include "tests/engine/base/DirectorTestSupport.h"
#include "tests/support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{

namespace msgloop = vorn::msgloop;

class LoopWindowView : public ax::GLViewImpl
{
public:
    using GLViewImpl::onGLFWWindowIconifyCallback;
};

class LoopWindowApplication : public ax::Application
{
public:
    bool applicationDidFinishLaunching() override { return launch ? launch() : false; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void applicationReservedNotification() override {}
    bool initCommandLine(std::string_view) override { return true; }
    bool isCommandLineInited() override { return true; }

    std::function<bool()> launch;
};

std::atomic<uint64_t> s_loopWindowNow{0};
std::atomic<int> s_loopWindowTicks{0};

void loopWindowTick(uintptr_t, uint32_t, uintptr_t, uint32_t)
{
    ++s_loopWindowTicks;
}

class MainLoopWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        if (const char* previous = std::getenv("DISPLAY"))
            _previousDisplay = previous;
        _display = std::make_unique<vorn::test::PrivateDisplay>();
        ASSERT_FALSE(_display->name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", _display->name().c_str(), 1);
        ax::backend::DriverBase::destroyInstance();
        s_loopWindowNow = 0;
        s_loopWindowTicks = 0;
        msgloop::setClock([] { return s_loopWindowNow.load(); });
    }

    void TearDown() override
    {
        msgloop::setClock(nullptr);
        ax::Director::destroyInstance();
        ax::backend::DriverBase::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        if (_previousDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", _previousDisplay.c_str(), 1);
        _display.reset();
    }

private:
    std::unique_ptr<vorn::test::PrivateDisplay> _display;
    std::string _previousDisplay;
};

TEST_F(MainLoopWindow, TheViewsWindowIsAVisibleOwnerlessVornWindow)
{
    auto* view = new LoopWindowView();
    view->initWithRect("vorn-loop-window", ax::Rect(0, 0, 320, 200), 1.0f, false);
    const msgloop::WindowId window = view->getLoopWindow();
    ASSERT_NE(window, 0u);
    msgloop::WindowId first = 0;
    msgloop::enumWindows(
        [&](msgloop::WindowId id)
        {
            const msgloop::WindowInfo info = msgloop::info(id);
            if (!info.visible || info.owner != 0)
                return true;
            first = id;
            return false;
        });
    EXPECT_EQ(first, window);
    msgloop::WindowInfo info = msgloop::info(window);
    EXPECT_EQ(info.className, "vorn");
    EXPECT_EQ(info.caption, "vorn-loop-window");
    view->setViewName("renamed");
    EXPECT_EQ(msgloop::info(window).caption, "renamed");
    view->onGLFWWindowIconifyCallback(view->getWindow(), GLFW_TRUE);
    EXPECT_TRUE(msgloop::info(window).minimised);
    view->onGLFWWindowIconifyCallback(view->getWindow(), GLFW_FALSE);
    EXPECT_FALSE(msgloop::info(window).minimised);
    view->retain();
    view->end();
    EXPECT_FALSE(msgloop::isWindow(window));
    EXPECT_EQ(view->getLoopWindow(), 0u);
    view->release();
}

// Frames tick the loop's clock by 10 ms; at frame 3 a modal loop runs until a worker's three
// posts and the timer have run in it; at frame 6 a modal loop meets a quit, posts it again as a
// popup does, and the quit ends the run through the shutdown pass.
TEST_F(MainLoopWindow, TimersAndPostsRunInFramesAndInAModalLoopAndAQuitEndsTheRun)
{
    // The worker's posts, and a quit posted from inside the modal loop, go to this window.
    std::atomic<int> posts{0};
    msgloop::WindowDesc desc;
    desc.className = "counter";
    desc.proc = [&](msgloop::WindowId, uint32_t msg, uint64_t, int64_t) -> int64_t
    {
        if (msg == msgloop::WM_USER + 1)
            ++posts;
        if (msg == msgloop::WM_USER + 2)
            msgloop::postQuit(5);
        return 0;
    };
    const msgloop::WindowId counter = msgloop::createWindow(desc);

    LoopWindowApplication app;
    int ticksBeforeModal = 0, ticksInModal = 0;
    unsigned framesAfterModal = 0, modalFrame = 0;
    bool modalQuit = false;
    unsigned framesAfterQuit = 0;
    std::thread worker;
    app.launch = [&]
    {
        auto* view = new LoopWindowView();
        view->initWithRect("vorn-loop-run", ax::Rect(0, 0, 320, 200), 1.0f, false);
        ax::Director* director = ax::Director::getInstance();
        director->setGLView(view);
        view->release();
        // Timer 1 on the game window, as the SDK's post-login hook arms it.
        msgloop::setTimer(view->getLoopWindow(), 1, 10, &loopWindowTick);
        director->getScheduler()->scheduleForever(
            [&, director](float)
            {
                s_loopWindowNow += 10;
                if (modalQuit)
                    ++framesAfterQuit;
                const unsigned frame = director->getTotalFrames();
                if (modalFrame && frame > modalFrame)
                    ++framesAfterModal;
                if (frame == 3)
                {
                    ticksBeforeModal = s_loopWindowTicks;
                    modalFrame = frame;
                    worker = std::thread(
                        [&]
                        {
                            for (int i = 0; i < 3; ++i)
                            {
                                s_loopWindowNow += 10;
                                msgloop::post(counter, msgloop::WM_USER + 1, 0, 0);
                            }
                        });
                    msgloop::runModal([&] { return posts == 3 && s_loopWindowTicks > ticksBeforeModal; });
                    ticksInModal = s_loopWindowTicks - ticksBeforeModal;
                }
                if (frame == 6)
                {
                    msgloop::post(counter, msgloop::WM_USER + 2, 0, 0);
                    const msgloop::ModalResult result = msgloop::runModal([] { return false; });
                    modalQuit = result.quit;
                    // A popup that does not end the program posts the quit again.
                    if (result.quit)
                        msgloop::postQuit(result.quitCode);
                }
            },
            &app, 0.0f, false, "loop-window-frame");
        return true;
    };
    EXPECT_EQ(app.run(), 0);
    if (worker.joinable())
        worker.join();
    EXPECT_GE(ticksBeforeModal, 1);
    EXPECT_GE(ticksInModal, 1);
    EXPECT_EQ(posts.load(), 3);
    EXPECT_GE(framesAfterModal, 2u);
    EXPECT_TRUE(modalQuit);
    // The quit ended the run at that frame's pump; the shutdown pass let the view go.
    EXPECT_EQ(framesAfterQuit, 0u);
    EXPECT_EQ(ax::Director::getInstance()->getGLView(), nullptr);
    msgloop::destroyWindow(counter);
}

} // namespace
