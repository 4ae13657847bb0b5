/*
 * Opens real GLViewImpl windows on an X server started for the test and checks how input from
 * other processes comes out as engine events. The display has to be up before the window is
 * opened, and the listeners in place before input is sent. Events only move while the view is
 * polled, so the tests pump until an expected result shows up or time runs out. Listeners turn
 * each event into a line of text, and the checks compare those lines. Teardown destroys the
 * Director, and the view with it, before the fixture's X server is stopped.
 */
#include "engine/base/GLViewImpl.h"

#include "engine/2d/Camera.h"
#include "engine/base/Application.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerMouse.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventMouse.h"
#include "engine/base/Touch.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <epoxy/gl.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using ax::GLViewImpl;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// An X server of the test's own: input sent with xdotool moves the one pointer and the
// one keyboard focus of a display, so tests that run side by side must not share one.
class PrivateDisplay
{
public:
    // Forks an Xvfb and waits for the display number it reports through a pipe. If the pipe, the
    // fork or the server start fails, the name stays empty, which callers must check.
    PrivateDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        _pid = fork();
        if (_pid == 0)
        {
            close(fds[0]);
            // Keeps the server's messages out of the test output. Without /dev/null the server
            // just keeps the inherited streams.
            int devNull = open("/dev/null", O_WRONLY);
            if (devNull >= 0)
            {
                dup2(devNull, STDOUT_FILENO);
                dup2(devNull, STDERR_FILENO);
            }
            // The write end of the pipe stays open across exec, so its number can be handed over.
            // With -displayfd the server picks a free display itself, so parallel tests do not
            // compete for a number.
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            // Reached only when Xvfb could not be executed. _exit skips the exit handlers and
            // stream buffers copied from the test process, which must not run or be flushed twice.
            _exit(127);
        }
        // The parent must drop its copy of the write end. Otherwise a server that dies early would
        // never cause an end of file, and the loop below would wait its full 20 seconds.
        close(fds[1]);
        if (_pid < 0)
        {
            close(fds[0]);
            return;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            // Waits at most 200 ms at a time, so that the deadline is looked at again even if the
            // server writes nothing.
            pollfd entry{fds[0], POLLIN, 0};
            if (poll(&entry, 1, 200) <= 0)
                continue;
            char c = 0;
            // Reads one byte at a time up to the newline: "9", "7", newline gives the name ":97".
            // An end of file or a read error also ends the loop.
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty())
            _name = ":" + number;
    }
    ~PrivateDisplay()
    {
        // The check matters: _pid is -1 when no server was forked, and kill with -1 signals every
        // process the user may signal.
        if (_pid > 0)
        {
            kill(_pid, SIGTERM);
            // Reaps the child, so no zombie is left and the server has ended before the destructor
            // returns.
            waitpid(_pid, nullptr, 0);
        }
    }
    // A copy would stop the same process a second time.
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Empty when the server did not start.
    const std::string& name() const { return _name; }

private:
    pid_t _pid = -1;
    std::string _name;
};

// Writes down what the view passes on as text input, one line per call, so that a test can compare
// the whole sequence.
class RecordingIMEReceiver : public GLViewImpl::IMEReceiver
{
public:
    void insertText(const char* text, size_t length) override
    {
        // Uses the given length, so the text does not need a terminating null.
        log.push_back("insert " + std::string(text, length));
    }
    void deleteBackward(int count) override { log.push_back(fmt::format("deleteBackward {}", count)); }
    void controlKey(int32_t keyCode) override { log.push_back(fmt::format("control {}", keyCode)); }

    std::vector<std::string> log;
};

class EventRecordingApplication : public ax::Application
{
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { log.push_back("background"); }
    void applicationWillEnterForeground() override { log.push_back("foreground"); }
    void applicationReservedNotification() override {}
    bool initCommandLine(std::string_view) override { return true; }
    bool isCommandLineInited() override { return true; }

    std::vector<std::string> log;
};

// Reaches the GLFW callbacks directly, for cases no input tool can produce exactly.
class ProbeView : public GLViewImpl
{
public:
    using GLViewImpl::onGLFWCharCallback;
    using GLViewImpl::onGLFWKeyCallback;
    using GLViewImpl::onGLFWMouseCallBack;
    using GLViewImpl::onGLFWMouseMoveCallBack;
    using GLViewImpl::onGLFWMouseScrollCallback;
    using GLViewImpl::onGLFWWindowCloseCallback;
    using GLViewImpl::onGLFWWindowFocusCallback;
    using GLViewImpl::onGLFWWindowIconifyCallback;
    using GLViewImpl::onGLFWWindowPosCallback;
    using GLViewImpl::onGLFWWindowSizeCallback;
};

// Gives the number of the button, not a word. Moves with no button held show up as -1.
std::string mouseButtonName(ax::EventMouse::MouseButton button)
{
    return std::to_string(static_cast<int>(button));
}

class GLViewImplTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes Mesa render in software. It is set before a window exists because the driver reads
        // it when it is loaded.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        // Changes only vsync and keeps the other attributes. They have to be in place before
        // openWindow creates the context.
        ax::GLContextAttrs attrs = ax::GLView::getGLContextAttrs();
        attrs.vsync = false;
        ax::GLView::setGLContextAttrs(attrs);
        GLViewImpl::setIMEReceiver(&ime);
    }

    void TearDown() override
    {
        // The view code holds a plain pointer to ime, a member of this fixture, so it is taken
        // back before the fixture goes away.
        GLViewImpl::setIMEReceiver(nullptr);
        ax::Director::destroyInstance();
        // Releases what the test left in the autorelease pool, such as the listeners from
        // create(), so that nothing carries over to the next test.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // A window on a display of this test's own, so that its input reaches no other test.
    bool usePrivateDisplay()
    {
        display = std::make_unique<PrivateDisplay>();
        if (display->name().empty())
            return false;
        // GLFW and the xdotool and python3 child processes find the server through this variable,
        // so it has to be set before openWindow. It is left alone when the server did not start.
        setenv("DISPLAY", display->name().c_str(), 1);
        return true;
    }

    // The view becomes the Director's, which enables event dispatch and owns it.
    template <typename View = GLViewImpl>
    View* openWindow(const ax::Rect& rect = ax::Rect(0, 0, 960, 640), float zoom = 1.0f)
    {
        auto* view = new View();
        // Test name and process id make the title unique enough for findWindow to search by it.
        title = fmt::format("vorn-glview-{}-{}",
                            ::testing::UnitTest::GetInstance()->current_test_info()->name(), getpid());
        view->initWithRect(title, rect, zoom, false);
        ax::Director::getInstance()->setGLView(view);
        // Gives up the reference from new, leaving the Director's. The returned pointer is
        // therefore good only until Director::destroyInstance.
        view->release();
        return view;
    }

    // Registers listeners that append one line per event to log. The tests compare these lines
    // literally, so a change to a format string here must be repeated in their expectations.
    void listen()
    {
        ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
        auto* touches = ax::EventListenerTouchAllAtOnce::create();
        // Builds the handler for one kind of touch event. It keeps only the pointer to kind, which
        // is fine because string literals are passed in.
        auto record = [this](const char* kind)
        {
            return [this, kind](const std::vector<ax::Touch*>& list, ax::Event*)
            {
                for (ax::Touch* touch : list)
                {
                    ax::Vec2 p = touch->getLocationInView();
                    log.push_back(fmt::format("touch {} id {} type {} at {},{}", kind, touch->getID(),
                                              touch->getTouchType(), p.x, p.y));
                }
            };
        };
        touches->onTouchesBegan = record("began");
        touches->onTouchesMoved = record("moved");
        touches->onTouchesEnded = record("ended");
        touches->onTouchesCancelled = record("cancelled");
        dispatcher->addEventListenerWithFixedPriority(touches, 1);

        auto* mouse = ax::EventListenerMouse::create();
        auto recordMouse = [this](const char* kind)
        {
            return [this, kind](ax::EventMouse* event)
            {
                ax::Vec2 p = event->getLocationInView();
                std::string line = fmt::format("mouse {} button {} at {},{}", kind,
                                               mouseButtonName(event->getMouseButton()), p.x, p.y);
                // Only scroll events get the amounts added, so the lines of other mouse events
                // keep a fixed form.
                if (event->getMouseEventType() == ax::EventMouse::MouseEventType::MOUSE_SCROLL)
                    line += fmt::format(" scroll {},{}", event->getScrollX(), event->getScrollY());
                log.push_back(line);
            };
        };
        mouse->onMouseDown = recordMouse("down");
        mouse->onMouseUp = recordMouse("up");
        mouse->onMouseMove = recordMouse("move");
        mouse->onMouseScroll = recordMouse("scroll");
        dispatcher->addEventListenerWithFixedPriority(mouse, 1);

        auto* keys = ax::EventListenerKeyboard::create();
        keys->onKeyPressed = [this](int32_t code, ax::Event*)
        { log.push_back(fmt::format("key pressed {}", code)); };
        keys->onKeyReleased = [this](int32_t code, ax::Event*)
        { log.push_back(fmt::format("key released {}", code)); };
        dispatcher->addEventListenerWithFixedPriority(keys, 1);

        for (const char* name : {GLViewImpl::EVENT_WINDOW_POSITIONED, GLViewImpl::EVENT_WINDOW_RESIZED})
            dispatcher->addCustomEventListener(name,
                                               [this, name](ax::EventCustom* event)
                                               {
                                                   // Both events carry a pointer to a Vec2, the new
                                                   // position or the new size. It is read at once and
                                                   // not kept.
                                                   auto* v = static_cast<ax::Vec2*>(event->getUserData());
                                                   log.push_back(fmt::format("{} {},{}", name, v->x, v->y));
                                               });
        for (const char* name : {GLViewImpl::EVENT_WINDOW_FOCUSED, GLViewImpl::EVENT_WINDOW_UNFOCUSED})
            dispatcher->addCustomEventListener(name, [this, name](ax::EventCustom*) { log.push_back(name); });
    }

    // Matches the whole line, so coordinates and ids must agree exactly.
    bool logged(std::string_view line) const
    {
        for (const std::string& entry : log)
            if (entry == line)
                return true;
        return false;
    }

    size_t countPrefix(std::string_view prefix) const
    {
        size_t count = 0;
        // An entry shorter than the prefix simply does not match, since substr stops at its end.
        for (const std::string& entry : log)
            if (std::string_view(entry).substr(0, prefix.size()) == prefix)
                ++count;
        return count;
    }

    // Text for failure messages. Input method lines come after all events, so the order between
    // the two logs cannot be read from it.
    std::string logText() const
    {
        std::string text;
        for (const std::string& entry : log)
            text += entry + "\n";
        for (const std::string& entry : ime.log)
            text += "ime: " + entry + "\n";
        return text;
    }

    // Pumps the window's events until the condition holds; false after the time limit.
    static bool pumpUntil(GLViewImpl* view, const std::function<bool()>& done, double seconds = 10.0)
    {
        // Uses the steady clock, so a change of the system time neither cuts the wait short nor
        // extends it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true)
        {
            // Polls and tests the condition before looking at the clock, so the condition is
            // tested at least once, even with a limit of zero.
            view->pollEvents();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // Sleeps until an event arrives or 20 ms pass. The time limit is needed because some
            // conditions, such as the search in findWindow, can become true without an event for
            // this window.
            glfwWaitEventsTimeout(0.02);
        }
    }

    // The X window id of our window, found by its title.
    std::string findWindow(GLViewImpl* view)
    {
        std::string id;
        // Searches again until the window is visible to xdotool, and handles the window's own
        // events in between. If the time runs out, the id stays empty, which callers check.
        pumpUntil(view,
                  [&]
                  {
                      // xdotool takes the name as a regular expression. The anchors demand the
                      // full title, so "x" does not find a window called "x-renamed".
                      auto result = runCommand("xdotool search --name " + shellQuote("^" + title + "$") +
                                               " 2>/dev/null");
                      if (result.status != 0 || result.output.empty())
                          return false;
                      id = vorn::test::splitLines(result.output).front();
                      return true;
                  });
        return id;
    }

    // Declared first and so destroyed last of these members, after TearDown has already destroyed
    // the Director.
    std::unique_ptr<PrivateDisplay> display;
    RecordingIMEReceiver ime;
    std::vector<std::string> log;
    std::string title;
};

TEST_F(GLViewImplTest, OpensA960By640WindowWithACoreContext)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    // Starts before the window is opened, so that messages logged during its creation are caught
    // too.
    vorn::test::LogCapture cap;
    GLViewImpl* view = openWindow();
    ASSERT_NE(view->getWindow(), nullptr);
    EXPECT_TRUE(view->isOpenGLReady());
    EXPECT_FALSE(view->windowShouldClose());

    int width = 0;
    int height = 0;
    glfwGetWindowSize(view->getWindow(), &width, &height);
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 640);
    EXPECT_EQ(view->getFrameSize(), ax::Size(960, 640));
    EXPECT_EQ(view->getDesignResolutionSize(), ax::Size(960, 640));
    EXPECT_EQ(view->getRetinaFactor(), 1);
    EXPECT_FALSE(view->isInRetinaMonitor());

    EXPECT_EQ(glfwGetWindowAttrib(view->getWindow(), GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);
    // epoxy reports major * 10 + minor, so 33 means OpenGL 3.3.
    EXPECT_GE(epoxy_gl_version(), 33);
    EXPECT_FALSE(epoxy_is_desktop_gl() == 0);
    EXPECT_TRUE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
    EXPECT_TRUE(view->loadFramebufferFunctions());
    EXPECT_FALSE(cap.contains("glad: Failed to Load GL"));
    EXPECT_FALSE(cap.contains("glGenFramebuffers is nullptr"));

    EXPECT_EQ(view->getWin32Window(), nullptr);
    // findWindow searches for the member title, so it has to change together with the view's name.
    // The search then succeeds only if the X server got the new title.
    title += "-renamed";
    view->setViewName(title);
    EXPECT_EQ(view->getViewName(), title);
    EXPECT_FALSE(findWindow(view).empty()) << "title was not applied";

    view->swapBuffers();
    view->setCursorVisible(false);
    EXPECT_EQ(glfwGetInputMode(view->getWindow(), GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
    view->setCursorVisible(true);
    EXPECT_EQ(glfwGetInputMode(view->getWindow(), GLFW_CURSOR), GLFW_CURSOR_NORMAL);
}

TEST_F(GLViewImplTest, MouseDragFromXdotoolArrivesAsTouchesAndMouseEvents)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    GLViewImpl* view = openWindow();
    listen();
    const std::string window = findWindow(view);
    ASSERT_FALSE(window.empty());

    // Coordinates are relative to the window. One xdotool call runs all the steps, so they happen
    // in the order written.
    auto sent =
        runCommand("xdotool mousemove --window " + window + " 100 120 mousedown 1 mousemove --window " +
                   window + " 150 160 mousemove --window " + window + " 200 200 mouseup 1 2>&1");
    ASSERT_EQ(sent.status, 0) << sent.output;
    // Waits for the last step of the drag. Input arrives in order, so the earlier steps have been
    // handled by then.
    ASSERT_TRUE(pumpUntil(view, [&] { return logged("mouse up button 0 at 200,200"); })) << logText();

    EXPECT_EQ(countPrefix("touch began"), 1u) << logText();
    EXPECT_TRUE(logged("touch began id 0 type 0 at 100,120")) << logText();
    // Leaves the number of moves open and fixes only the last position, checked next.
    EXPECT_GE(countPrefix("touch moved id 0"), 1u) << logText();
    EXPECT_TRUE(logged("touch moved id 0 type 0 at 200,200")) << logText();
    EXPECT_EQ(countPrefix("touch ended"), 1u) << logText();
    EXPECT_TRUE(logged("touch ended id 0 type 0 at 200,200")) << logText();
    EXPECT_TRUE(logged("mouse down button 0 at 100,120")) << logText();
    EXPECT_TRUE(logged("mouse move button 0 at 150,160")) << logText();
    // The pointer reaches 100,120 before the button goes down, so this move has no button, while
    // the move to 150,160 during the drag reports button 0.
    EXPECT_TRUE(logged("mouse move button -1 at 100,120")) << logText();

    // The events come in the order they happened.
    auto position = [&](std::string_view line)
    {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == line)
                return i;
        // A missing line counts as later than any entry. The checks above already demand that the
        // lines used below are present.
        return log.size();
    };
    EXPECT_LT(position("touch began id 0 type 0 at 100,120"), position("touch moved id 0 type 0 at 200,200"));
    EXPECT_LT(position("touch moved id 0 type 0 at 200,200"), position("touch ended id 0 type 0 at 200,200"));
}

TEST_F(GLViewImplTest, KeysAndTypedTextFromXdotool)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    GLViewImpl* view = openWindow();
    listen();
    const std::string window = findWindow(view);
    ASSERT_FALSE(window.empty());

    // No window manager runs on this display to hand out the keyboard focus, so the window is
    // given it explicitly before the first key.
    auto sent = runCommand("xdotool mousemove --window " + window + " 10 10 windowfocus " + window +
                           " key a BackSpace Return F13 type hi 2>&1");
    ASSERT_EQ(sent.status, 0) << sent.output;
    // Waits for both parts: the text "i" comes with the press and its release follows later. Six
    // releases stand for a, BackSpace, Return, F13, h and i.
    ASSERT_TRUE(pumpUntil(
        view,
        [&] { return !ime.log.empty() && ime.log.back() == "insert i" && countPrefix("key released") >= 6; }))
        << logText();

    const std::vector<std::string> keys = {
        "key pressed 124", "key released 124", // a
        "key pressed 7",   "key released 7",   // backspace
        "key pressed 164", "key released 164", // enter
        "key pressed 0",   "key released 0",   // F13 has no engine key
        "key pressed 131", "key released 131", // h
        "key pressed 132", "key released 132", // i
    };
    // Picks out the key lines, since log also holds the pointer and focus events caused by the
    // same command. What is left must match exactly, including the order.
    std::vector<std::string> seen;
    for (const std::string& entry : log)
        if (entry.rfind("key ", 0) == 0)
            seen.push_back(entry);
    EXPECT_EQ(seen, keys) << logText();
    // Backspace and enter reach the receiver as commands and not as inserted text, and enter
    // carries the same code as its key event. F13 must leave no trace here.
    EXPECT_EQ(ime.log, (std::vector<std::string>{"insert a", "deleteBackward 1", "control 164", "insert h",
                                                 "insert i"}))
        << logText();
}

// Sends the window manager's close request (WM_DELETE_WINDOW) as a window manager would.
const char* const kGLViewImplTestCloseRequest = R"PY(
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("no display")
window = int(sys.argv[1])
e = XEvent()
e.xclient.type = 33
e.xclient.window = window
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
if not x.XSendEvent(d, window, 0, 0, ctypes.byref(e)):
    sys.exit("send failed")
x.XFlush(d)
x.XCloseDisplay(d)
)PY";

// Runs the same request twice, each time with a new view and Director: once with a listener that
// refuses to close and once with one that lets it pass.
TEST_F(GLViewImplTest, WindowManagerCloseRequestHonoursTheVeto)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    for (bool veto : {true, false})
    {
        SCOPED_TRACE(veto ? "with a veto" : "without a veto");
        GLViewImpl* view = openWindow();
        int requests = 0;
        ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
        ax::EventListenerCustom* listener =
            dispatcher->addCustomEventListener(GLViewImpl::EVENT_WINDOW_CLOSE,
                                               [&](ax::EventCustom* event)
                                               {
                                                   ++requests;
                                                   // The event carries a pointer to a bool that starts
                                                   // as true. Writing false through it during the event
                                                   // is how a listener keeps the window open.
                                                   auto* close = static_cast<bool*>(event->getUserData());
                                                   EXPECT_TRUE(*close);
                                                   if (veto)
                                                       *close = false;
                                               });
        const std::string window = findWindow(view);
        ASSERT_FALSE(window.empty());

        // The script takes the window id as a decimal argument. On failure it exits with a message
        // and a nonzero status, and 2>&1 puts that message into the assertion.
        auto sent =
            runCommand("python3 -c " + shellQuote(kGLViewImplTestCloseRequest) + " " + window + " 2>&1");
        ASSERT_EQ(sent.status, 0) << sent.output;
        // Waits for the listener and not for windowShouldClose, which stays false when the request
        // is vetoed.
        ASSERT_TRUE(pumpUntil(view, [&] { return requests > 0; }));
        EXPECT_EQ(requests, 1);
        EXPECT_EQ(view->windowShouldClose(), !veto);

        // The listener refers to requests and veto, which end with this pass, so it is removed
        // first, while the dispatcher still exists.
        dispatcher->removeEventListener(listener);
        // Closes this window before the next pass. Both passes use the same title, so a window
        // left open could be found in place of the new one.
        ax::Director::destroyInstance();
    }
}

} // namespace
