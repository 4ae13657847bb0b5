/*
 * Drives real GLFW windows on private X displays and checks what the view does with sizes, input,
 * titles, icons, cursors and failures. The usual path is to start a display, open a window that
 * the Director takes over, register listeners that turn events into text lines, feed input and
 * compare the lines. Input comes either from command-line tools, whose effect shows after pumping
 * events, or from GLFW callbacks called directly, which log at once. The display must come before
 * the view, because GLFW picks its X server when it starts. Cases that could end or hang the
 * process run in a child of the same test binary, which an environment variable tells apart from
 * its parent.
 */
#include "engine/base/GLViewImpl.h"

#include "engine/2d/Camera.h"
#include "engine/base/Application.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Configuration.h"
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
#include "engine/base/Value.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/DriverBase.h"
#include "platform/messagebox/MessageBox.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateDisplay.h"

#include <epoxy/gl.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace
{

using ax::GLViewImpl;
using vorn::test::PrivateDisplay;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// Turns input-method requests into text lines, so a test can compare their order as well as their
// content.
class RecordingIMEReceiver : public GLViewImpl::IMEReceiver
{
public:
    // The string is built from the byte count and needs no terminating zero. Multi-byte characters
    // are kept as raw UTF-8 bytes, which is why expected lines hold escapes such as \xC3\xA9.
    void insertText(const char* text, size_t length) override
    {
        log.push_back("insert " + std::string(text, length));
    }
    void deleteBackward(int count) override { log.push_back(fmt::format("deleteBackward {}", count)); }
    void controlKey(int32_t keyCode) override { log.push_back(fmt::format("control {}", keyCode)); }

    // Kept apart from the fixture's event log, so the order between a key event and an
    // input-method request can't be read from the two.
    std::vector<std::string> log;
};

// Lets a test see the view's iconify notices: constructing one object is enough for the two
// notifications to reach its log.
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

// Gives the button's number as text: 0 for left, 1 for right, 2 for middle and -1 for an event
// without a button, such as a move before a press.
std::string mouseButtonName(ax::EventMouse::MouseButton button)
{
    return std::to_string(static_cast<int>(button));
}

// Shared setting for the window tests. It saves the process-wide state a test changes (context
// attributes, IME receiver, DISPLAY), and puts it back or clears it in TearDown, so tests can run
// in one process in any order.
class GLViewImplTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before a context is created, as Mesa looks at it then. The first test
        // relies on it when it expects llvmpipe as the renderer.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ax::GLContextAttrs attrs = ax::GLView::getGLContextAttrs();
        // The attributes are static state of the view class, so the old ones are copied here for
        // TearDown to put back.
        previousAttrs = attrs;
        // Without vsync a buffer swap does not wait for a display refresh.
        attrs.vsync = false;
        ax::GLView::setGLContextAttrs(attrs);
        // The view class keeps a plain pointer to a member of this fixture, so TearDown has to
        // clear it before the fixture is destroyed.
        GLViewImpl::setIMEReceiver(&ime);
        // A driver left by an earlier test belongs to a context that is gone.
        ax::backend::DriverBase::destroyInstance();
    }

    void TearDown() override
    {
        // Cleared first, so that nothing in the rest of the tear-down can call into the receiver.
        GLViewImpl::setIMEReceiver(nullptr);
        // Drops the Director's reference to the view, and with it the window and the listeners
        // that captured this fixture. This has to happen while the private display is still
        // running.
        ax::Director::destroyInstance();
        // Bound to this test's context, which is gone with the view.
        ax::backend::DriverBase::destroyInstance();
        // These tests run no main loop that would drain the pool, so objects made by the create()
        // functions are let go here.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::GLView::setGLContextAttrs(previousAttrs);
        // Later tests of this process use the display they were given.
        if (display)
        {
            // An unset DISPLAY is restored as unset, not as an empty string: the two are different
            // states of the environment.
            if (previousDisplay)
                setenv("DISPLAY", previousDisplay->c_str(), 1);
            else
                unsetenv("DISPLAY");
            // The display goes last, after the Director has let go of the view whose window was on
            // it.
            display.reset();
        }
    }

    // A window on a display of this test's own, so that its input reaches no other test.
    bool usePrivateDisplay()
    {
        // Copied into a string at once, because the setenv below may invalidate the pointer that
        // getenv returned.
        if (const char* previous = std::getenv("DISPLAY"))
            previousDisplay = previous;
        // Set even if the server fails to start. TearDown then still writes back the DISPLAY value
        // recorded above, which by then is unchanged.
        display = std::make_unique<PrivateDisplay>();
        // An empty name means that the server did not start. Callers assert on the result, since a
        // window opened after that would land on whatever display the process was given.
        if (display->name().empty())
            return false;
        // GLFW reads DISPLAY when it starts: one that an earlier test left running (a hidden
        // context keeps it) would open the window on that test's display.
        glfwTerminate();
        // Must come before the view is constructed, since its constructor starts GLFW, which
        // connects to the display named here.
        setenv("DISPLAY", display->name().c_str(), 1);
        return true;
    }

    // The view becomes the Director's, which enables event dispatch and owns it.
    template <typename View = GLViewImpl>
    View* openWindow(const ax::Rect& rect = ax::Rect(0, 0, 960, 640), float zoom = 1.0f)
    {
        // The type parameter lets a test ask for ProbeView, whose callbacks it can call, while
        // plain tests get the real class.
        auto* view = new View();
        // The test's name and the process id make the title unique, so a search by title finds
        // this window and not one of another test or of a test process running beside it.
        title = fmt::format("vorn-glview-{}-{}",
                            ::testing::UnitTest::GetInstance()->current_test_info()->name(), getpid());
        // The last argument is whether the window can be resized; the test of end() passes true
        // and then finds GLFW_RESIZABLE set.
        view->initWithRect(title, rect, zoom, false);
        ax::Director::getInstance()->setGLView(view);
        // The Director holds its own reference by now, so the one from new is given up. The
        // returned pointer is borrowed: it is good until the Director is destroyed.
        view->release();
        return view;
    }

    // Registers listeners that write one line to the log for each touch, mouse event, key event
    // and window event. Call it after openWindow, and late if earlier events should stay out of
    // the log. The handlers capture the fixture and live in the Director's dispatcher, so they end
    // when TearDown destroys the Director. After a test destroys the Director itself, a new one
    // starts without them.
    void listen()
    {
        ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
        auto* touches = ax::EventListenerTouchAllAtOnce::create();
        // The outer lambda binds the word for the event and returns the real handler. Keeping the
        // word as a plain pointer works because the callers pass string literals, which live as
        // long as the program.
        auto record = [this](const char* kind)
        {
            return [this, kind](const std::vector<ax::Touch*>& list, ax::Event*)
            {
                // One call can bring several touches; each gets its own line.
                for (ax::Touch* touch : list)
                {
                    // Positions are relative to the viewport, with y growing downwards as in
                    // window pixels: with a viewport that starts at x 240, window pixel 100 is
                    // logged as -140.
                    ax::Vec2 p = touch->getLocationInView();
                    // The type tells the buttons apart, 0 for left and 1 for right, while the id
                    // is 0 for both.
                    log.push_back(fmt::format("touch {} id {} type {} at {},{}", kind, touch->getID(),
                                              touch->getTouchType(), p.x, p.y));
                }
            };
        };
        touches->onTouchesBegan = record("began");
        touches->onTouchesMoved = record("moved");
        touches->onTouchesEnded = record("ended");
        touches->onTouchesCancelled = record("cancelled");
        // A fixed priority needs no scene node, which these tests don't have. It must not be 0, a
        // value the dispatcher reserves for listeners tied to the scene graph.
        dispatcher->addEventListenerWithFixedPriority(touches, 1);

        auto* mouse = ax::EventListenerMouse::create();
        auto recordMouse = [this](const char* kind)
        {
            return [this, kind](ax::EventMouse* event)
            {
                ax::Vec2 p = event->getLocationInView();
                std::string line = fmt::format("mouse {} button {} at {},{}", kind,
                                               mouseButtonName(event->getMouseButton()), p.x, p.y);
                // The offsets are added for scroll events alone, so the lines of other mouse
                // events can be compared whole without them.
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
        // The code is the engine's key number, not GLFW's; 0 stands for a key the engine has no
        // number for.
        keys->onKeyPressed = [this](int32_t code, ax::Event*)
        { log.push_back(fmt::format("key pressed {}", code)); };
        keys->onKeyReleased = [this](int32_t code, ax::Event*)
        { log.push_back(fmt::format("key released {}", code)); };
        dispatcher->addEventListenerWithFixedPriority(keys, 1);

        // The name is captured by value, as the loop variable moves on while the handler stays
        // registered.
        for (const char* name : {GLViewImpl::EVENT_WINDOW_POSITIONED, GLViewImpl::EVENT_WINDOW_RESIZED})
            dispatcher->addCustomEventListener(name,
                                               [this, name](ax::EventCustom* event)
                                               {
                                                   // The user data is a Vec2 with the new position or
                                                   // size. It is turned into text during the dispatch
                                                   // and the pointer is not kept.
                                                   auto* v = static_cast<ax::Vec2*>(event->getUserData());
                                                   log.push_back(fmt::format("{} {},{}", name, v->x, v->y));
                                               });
        for (const char* name : {GLViewImpl::EVENT_WINDOW_FOCUSED, GLViewImpl::EVENT_WINDOW_UNFOCUSED})
            dispatcher->addCustomEventListener(name, [this, name](ax::EventCustom*) { log.push_back(name); });
    }

    // Matches whole lines, so the expected text must have the exact id, type and position.
    // countPrefix does the looser comparison.
    bool logged(std::string_view line) const
    {
        for (const std::string& entry : log)
            if (entry == line)
                return true;
        return false;
    }

    // Counts by the start of the line: "touch" covers began, moved, ended and cancelled. An entry
    // shorter than the prefix simply does not match, because substr stops at the entry's end.
    size_t countPrefix(std::string_view prefix) const
    {
        size_t count = 0;
        for (const std::string& entry : log)
            if (std::string_view(entry).substr(0, prefix.size()) == prefix)
                ++count;
        return count;
    }

    // Text for failure messages: first the events, then the input-method requests marked "ime: ".
    // The grouping does not show how the two were interleaved.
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
        // A steady clock keeps the limit right even if the system time is changed while waiting.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true)
        {
            // Events are pumped and the condition is tested before the clock is looked at, so the
            // condition gets at least one try and a success in the last round still counts.
            view->pollEvents();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // Sleeps for at most 20 ms, or less if an event arrives, which keeps the loop from
            // spinning. Conditions that start an external command are therefore run many times
            // within the limit.
            glfwWaitEventsTimeout(0.02);
        }
    }

    // The X window id of our window, found by its title.
    std::string findWindow(GLViewImpl* view)
    {
        // Stays empty if the window is not found within the time limit, so callers assert on the
        // string. The search is repeated because it asks the X server from outside, where a new
        // window or title shows up with some delay.
        std::string id;
        pumpUntil(view,
                  [&]
                  {
                      // Searches for the fixture's title member, not the view's name. A test that
                      // renames the window has to change that member too.
                      id = vorn::test::findWindowByTitle(title);
                      return !id.empty();
                  });
        return id;
    }

    // Null until usePrivateDisplay has been called; TearDown takes it as the sign that DISPLAY has
    // to be restored.
    std::unique_ptr<PrivateDisplay> display;
    // Empty when DISPLAY was not set before the test.
    std::optional<std::string> previousDisplay;
    ax::GLContextAttrs previousAttrs;
    RecordingIMEReceiver ime;
    std::vector<std::string> log;
    std::string title;
};

TEST_F(GLViewImplTest, OpensA960By640WindowWithACoreContext)
{
    // A failed ASSERT returns from the test body, but TearDown still runs and cleans up what was
    // set so far.
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    // Started before the window opens, so that messages from loading the GL functions are caught
    // as well.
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
    // No resolution policy has been set yet, and the design size is then the same as the frame
    // size.
    EXPECT_EQ(view->getFrameSize(), ax::Size(960, 640));
    EXPECT_EQ(view->getDesignResolutionSize(), ax::Size(960, 640));
    EXPECT_EQ(view->getRetinaFactor(), 1);
    EXPECT_FALSE(view->isInRetinaMonitor());

    EXPECT_EQ(glfwGetWindowAttrib(view->getWindow(), GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);
    // epoxy gives the version as ten times the major number plus the minor one, so 33 is OpenGL
    // 3.3.
    EXPECT_GE(epoxy_gl_version(), 33);
    EXPECT_FALSE(epoxy_is_desktop_gl() == 0);
    EXPECT_TRUE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
    EXPECT_TRUE(view->loadFramebufferFunctions());
    EXPECT_FALSE(cap.contains("glad: Failed to Load GL"));
    EXPECT_FALSE(cap.contains("glGenFramebuffers is nullptr"));

    // Attaching the view to the Director gathered the driver's facts from this context.
    ax::Configuration* configuration = ax::Configuration::getInstance();
    // The stored strings are compared with what the driver answers now. That works because opening
    // the window left its context current on this thread.
    const std::string vendor = configuration->getValue("vendor").asString();
    const std::string renderer = configuration->getValue("renderer").asString();
    const std::string version = configuration->getValue("version").asString();
    EXPECT_EQ(vendor, reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_EQ(renderer, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    EXPECT_EQ(version, reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // Shows that the software renderer asked for in SetUp was really used, so the results don't
    // depend on the machine's graphics card.
    EXPECT_NE(vendor.find("Mesa"), std::string::npos) << vendor;
    EXPECT_NE(renderer.find("llvmpipe"), std::string::npos) << renderer;
    EXPECT_NE(version.find("Mesa"), std::string::npos) << version;
    EXPECT_TRUE(configuration->getValue("supports_NPOT").asBool());

    // There is no Win32 handle on X11, and the accessor has to answer null rather than the X
    // window.
    EXPECT_EQ(view->getWin32Window(), nullptr);
    // Changed together with the window's title, because findWindow searches for this member.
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
    // Listening starts before findWindow, which already pumps events and would otherwise let early
    // ones pass unrecorded.
    listen();
    const std::string window = findWindow(view);
    ASSERT_FALSE(window.empty());

    // One chained command moves to the start, presses, drags through a middle point and releases
    // at 200,200. The events wait in the X connection until pumpUntil fetches them.
    auto sent =
        runCommand("xdotool mousemove --window " + window + " 100 120 mousedown 1 mousemove --window " +
                   window + " 150 160 mousemove --window " + window + " 200 200 mouseup 1 2>&1");
    ASSERT_EQ(sent.status, 0) << sent.output;
    // The release is the last thing sent and X delivers events in order, so once it is logged the
    // whole drag has arrived.
    ASSERT_TRUE(pumpUntil(view, [&] { return logged("mouse up button 0 at 200,200"); })) << logText();

    EXPECT_EQ(countPrefix("touch began"), 1u) << logText();
    EXPECT_TRUE(logged("touch began id 0 type 0 at 100,120")) << logText();
    // A lower bound is enough here, as the end point of the drag is checked by its exact line
    // below.
    EXPECT_GE(countPrefix("touch moved id 0"), 1u) << logText();
    EXPECT_TRUE(logged("touch moved id 0 type 0 at 200,200")) << logText();
    EXPECT_EQ(countPrefix("touch ended"), 1u) << logText();
    EXPECT_TRUE(logged("touch ended id 0 type 0 at 200,200")) << logText();
    EXPECT_TRUE(logged("mouse down button 0 at 100,120")) << logText();
    // A move while the button is held carries that button; the move that came before the press,
    // checked next, carries -1.
    EXPECT_TRUE(logged("mouse move button 0 at 150,160")) << logText();
    EXPECT_TRUE(logged("mouse move button -1 at 100,120")) << logText();

    // The events come in the order they happened.
    auto position = [&](std::string_view line)
    {
        // Gives the index of the first match, or log.size() for a missing line, which sorts behind
        // all real positions. That the lines exist is checked above.
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == line)
                return i;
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

    // Keys go to the window with the input focus, so the focus is set explicitly before they are
    // sent. The pointer is moved into the window as well, which adds mouse lines to the log.
    auto sent = runCommand("xdotool mousemove --window " + window + " 10 10 windowfocus " + window +
                           " key a BackSpace Return F13 type hi 2>&1");
    ASSERT_EQ(sent.status, 0) << sent.output;
    // Both conditions are needed: the text of the last letter arrives with its press, before its
    // release, so the six releases are waited for too. The empty check guards back().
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
    // The log also holds mouse and focus lines from preparing the window. Those starting with "key
    // " are picked out, in order, for an exact comparison.
    std::vector<std::string> seen;
    for (const std::string& entry : log)
        if (entry.rfind("key ", 0) == 0)
            seen.push_back(entry);
    EXPECT_EQ(seen, keys) << logText();
    // One result for each kind of key: letters insert text, backspace asks for a deletion, enter
    // is passed on as control key 164, and F13 leaves no trace.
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

TEST_F(GLViewImplTest, WindowManagerCloseRequestHonoursTheVeto)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    // The two rounds differ in what the listener answers. Each opens its own window with a fresh
    // Director.
    for (bool veto : {true, false})
    {
        SCOPED_TRACE(veto ? "with a veto" : "without a veto");
        GLViewImpl* view = openWindow();
        // The listener captures this counter and the veto flag by reference, so it has to be
        // removed before the round ends.
        int requests = 0;
        ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
        ax::EventListenerCustom* listener =
            dispatcher->addCustomEventListener(GLViewImpl::EVENT_WINDOW_CLOSE,
                                               [&](ax::EventCustom* event)
                                               {
                                                   ++requests;
                                                   auto* close = static_cast<bool*>(event->getUserData());
                                                   // The event carries a pointer to a bool that starts
                                                   // as true, meaning close. A listener refuses by
                                                   // writing false, and the view reads the value back
                                                   // after the dispatch.
                                                   EXPECT_TRUE(*close);
                                                   if (veto)
                                                       *close = false;
                                               });
        const std::string window = findWindow(view);
        ASSERT_FALSE(window.empty());

        // The script travels as one quoted argument and gets the window id as its own first
        // argument. It connects to the display named by DISPLAY, which is this test's private one.
        auto sent =
            runCommand("python3 -c " + shellQuote(kGLViewImplTestCloseRequest) + " " + window + " 2>&1");
        ASSERT_EQ(sent.status, 0) << sent.output;
        ASSERT_TRUE(pumpUntil(view, [&] { return requests > 0; }));
        EXPECT_EQ(requests, 1);
        // Refused, the window carries on as if nothing had happened; not refused, it is flagged
        // for closing.
        EXPECT_EQ(view->windowShouldClose(), !veto);

        // Removed while the counter and the flag it refers to still exist.
        dispatcher->removeEventListener(listener);
        // The next round opens a new view, so the Director with the old one goes here, and so does
        // the driver, which is bound to the old context. TearDown does the same for the last
        // round.
        ax::Director::destroyInstance();
        ax::backend::DriverBase::destroyInstance();
    }
}

TEST_F(GLViewImplTest, KeyTableRepeatsAndInputMethodRequests)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    auto* view = openWindow<ProbeView>();
    listen();
    GLFWwindow* window = view->getWindow();

    // Pairs a GLFW key with the engine key expected for it; 0 means that the engine has none.
    struct Case
    {
        int glfwKey;
        int32_t engineKey;
    };
    // Samples the ends of the runs (A and Z, F1 and F12) and keys with a shared number, such as
    // the two fives, which both give 81. GLFW_KEY_UNKNOWN is -1 and 9999 lies past GLFW's last
    // key, so numbers outside the table on both sides must give 0 as well.
    const Case cases[] = {
        {GLFW_KEY_MENU, 0},        {GLFW_KEY_F13, 0},
        {GLFW_KEY_F25, 0},         {GLFW_KEY_KP_5, 81},
        {GLFW_KEY_5, 81},          {GLFW_KEY_A, 124},
        {GLFW_KEY_Z, 149},         {GLFW_KEY_F1, 47},
        {GLFW_KEY_F12, 58},        {GLFW_KEY_WORLD_1, 123},
        {GLFW_KEY_WORLD_2, 0},     {GLFW_KEY_UNKNOWN, 0},
        {GLFW_KEY_ESCAPE, 6},      {GLFW_KEY_TAB, 8},
        {GLFW_KEY_KP_ENTER, 35},   {GLFW_KEY_KP_EQUAL, 89},
        {GLFW_KEY_KP_ADD, 31},     {GLFW_KEY_RIGHT_SUPER, 19},
        {GLFW_KEY_PAUSE, 1},       {GLFW_KEY_SLASH, 75},
        {GLFW_KEY_BACKSLASH, 120}, {9999, 0},
    };
    for (const Case& c : cases)
    {
        log.clear();
        view->onGLFWKeyCallback(window, c.glfwKey, 0, GLFW_PRESS, 0);
        view->onGLFWKeyCallback(window, c.glfwKey, 0, GLFW_RELEASE, 0);
        // The whole log is compared, so a key with no engine number must still give its two
        // events, and no key may give more.
        EXPECT_EQ(log, (std::vector<std::string>{fmt::format("key pressed {}", c.engineKey),
                                                 fmt::format("key released {}", c.engineKey)}))
            << "GLFW key " << c.glfwKey;
    }

    // Every repeat is a press; backspace asks to delete once per press and repeat.
    log.clear();
    ime.log.clear();
    // One press and two repeats make three press lines and three deletions; the release adds a
    // line but no deletion.
    for (int action : {GLFW_PRESS, GLFW_REPEAT, GLFW_REPEAT, GLFW_RELEASE})
        view->onGLFWKeyCallback(window, GLFW_KEY_BACKSPACE, 0, action, 0);
    EXPECT_EQ(
        log, (std::vector<std::string>{"key pressed 7", "key pressed 7", "key pressed 7", "key released 7"}));
    EXPECT_EQ(ime.log, (std::vector<std::string>(3, "deleteBackward 1")));

    // Control keys go to the input method on press and repeat, other keys do not.
    ime.log.clear();
    // Eleven keys go in and eight requests come out: up, tab and A are not passed on. The releases
    // in between add nothing, or the numbers would appear twice.
    for (int key : {GLFW_KEY_ESCAPE, GLFW_KEY_HOME, GLFW_KEY_DELETE, GLFW_KEY_END, GLFW_KEY_LEFT,
                    GLFW_KEY_RIGHT, GLFW_KEY_KP_ENTER, GLFW_KEY_ENTER, GLFW_KEY_UP, GLFW_KEY_TAB, GLFW_KEY_A})
    {
        view->onGLFWKeyCallback(window, key, 0, GLFW_PRESS, 0);
        view->onGLFWKeyCallback(window, key, 0, GLFW_RELEASE, 0);
    }
    EXPECT_EQ(ime.log, (std::vector<std::string>{"control 6", "control 21", "control 23", "control 24",
                                                 "control 26", "control 27", "control 35", "control 164"}));

    // Without a receiver the keys still arrive as events.
    GLViewImpl::setIMEReceiver(nullptr);
    log.clear();
    view->onGLFWKeyCallback(window, GLFW_KEY_BACKSPACE, 0, GLFW_PRESS, 0);
    // With no receiver the character is dropped without an event, so the log keeps just the line
    // for the key.
    view->onGLFWCharCallback(window, 'x');
    EXPECT_EQ(log, (std::vector<std::string>{"key pressed 7"}));
}

TEST_F(GLViewImplTest, CharactersBecomeInsertedTextExceptPrivateUseOnes)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    auto* view = openWindow<ProbeView>();
    listen();
    GLFWwindow* window = view->getWindow();

    // The callback takes a code point and the view encodes it as UTF-8 for the receiver: 0xE9
    // becomes the two bytes C3 A9.
    view->onGLFWCharCallback(window, U'q');
    view->onGLFWCharCallback(window, 0xE9);    // é
    view->onGLFWCharCallback(window, 0x1F600); // four UTF-8 bytes
    for (unsigned int ignored :
         {0xF700u, 0xF701u, 0xF702u, 0xF703u, 0xF728u, 0xF729u, 0xF72Bu, 0xF72Cu, 0xF72Du, 0xF739u})
        view->onGLFWCharCallback(window, ignored);
    // Shows that the ignored values are single code points and not one range: F72A lies between
    // F729 and F72B, yet arrives as EF 9C AA.
    view->onGLFWCharCallback(window, 0xF72A); // a neighbour of the ignored ones is text
    EXPECT_EQ(ime.log, (std::vector<std::string>{"insert q", "insert \xC3\xA9", "insert \xF0\x9F\x98\x80",
                                                 "insert \xEF\x9C\xAA"}));
    // Text goes to the receiver alone; ordinary characters cause no key events.
    EXPECT_TRUE(log.empty()) << logText();

    // Full-width digits 0 to 6 also release the plain digit key.
    ime.log.clear();
    view->onGLFWCharCallback(window, 0xFF13);
    view->onGLFWCharCallback(window, 0xFF10);
    view->onGLFWCharCallback(window, 0xFF16);
    view->onGLFWCharCallback(window, 0xFF17);
    EXPECT_EQ(ime.log, (std::vector<std::string>{"insert \xEF\xBC\x93", "insert \xEF\xBC\x90",
                                                 "insert \xEF\xBC\x96", "insert \xEF\xBC\x97"}));
    // The engine key is 76 plus the digit: U+FF13 is a 3 and gives 79, U+FF16 is a 6 and gives 82.
    // U+FF17, the 7, was inserted as text but has no line here.
    EXPECT_EQ(log, (std::vector<std::string>{"key released 79", "key released 76", "key released 82"}));
}

TEST_F(GLViewImplTest, ButtonsOutsideTheViewportScrollAndSharedTouchId)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    auto* view = openWindow<ProbeView>();
    // Show all of a 480 x 640 design on the 960 x 640 frame: the viewport is (240, 0, 480, 640).
    view->setDesignResolutionSize(480, 640, ax::ResolutionPolicy::SHOW_ALL);
    // The scale is the smaller of 960/480 and 640/640, which is 1, so the viewport is 480 wide and
    // (960 - 480) / 2 = 240 pixels remain on each side.
    ASSERT_EQ(view->getViewPortRect().origin.x, 240.0f);
    listen();
    GLFWwindow* window = view->getWindow();

    // Outside: mouse events, no touch, and no ended touch at the release.
    view->onGLFWMouseMoveCallBack(window, 100, 50);
    // The button callback brings no position. The view uses the one from the last move, which is
    // why a move comes before each group of clicks.
    view->onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    view->onGLFWMouseMoveCallBack(window, 110, 60);
    view->onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    EXPECT_EQ(countPrefix("touch"), 0u) << logText();
    // 100 - 240 = -140: the position is reported relative to the viewport even when it lies
    // outside it.
    EXPECT_TRUE(logged("mouse down button 0 at -140,50")) << logText();
    EXPECT_TRUE(logged("mouse up button 0 at -130,60")) << logText();

    // The viewport's edges count as inside.
    log.clear();
    // The left edge and the bottom edge at once: x 240 is where the viewport starts and y 640 is
    // where it ends.
    view->onGLFWMouseMoveCallBack(window, 240, 640);
    view->onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    // As the last line it also shows the order: the touch is dispatched before the mouse event of
    // the same press.
    EXPECT_EQ(log.back(), "mouse down button 1 at 0,640");
    EXPECT_TRUE(logged("touch began id 0 type 1 at 0,640")) << logText();

    // Both buttons share touch id 0: releasing the left ends the touch the right began.
    view->onGLFWMouseMoveCallBack(window, 300, 100);
    EXPECT_TRUE(logged("touch moved id 0 type 1 at 60,100")) << logText();
    // The right button was not released, yet its touch ends here. The type in the ended line is 0,
    // that of the button released and not of the one that began the touch.
    view->onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    EXPECT_TRUE(logged("touch ended id 0 type 0 at 60,100")) << logText();
    log.clear();
    view->onGLFWMouseMoveCallBack(window, 310, 100);
    EXPECT_EQ(countPrefix("touch"), 0u) << "moves after the release are no touches";

    // The middle button gives mouse events only; other actions dispatch nothing.
    log.clear();
    view->onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS, 0);
    view->onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE, 0);
    // 7 is neither a press nor a release, so it must add nothing to the two lines of the middle
    // button.
    view->onGLFWMouseCallBack(window, GLFW_MOUSE_BUTTON_LEFT, 7, 0);
    EXPECT_EQ(log,
              (std::vector<std::string>{"mouse down button 2 at 70,100", "mouse up button 2 at 70,100"}));

    // Scrolling reports the negated vertical offset at the last mouse position.
    log.clear();
    view->onGLFWMouseScrollCallback(window, 1.5, 2.0);
    // The horizontal offset 1.5 keeps its sign while the vertical 2.0 becomes -2. The position is
    // 310 - 240 = 70, from the last move.
    EXPECT_EQ(log, (std::vector<std::string>{"mouse scroll button -1 at 70,100 scroll 1.5,-2"}));
}

TEST_F(GLViewImplTest, FrameZoomResizesTheWindowAndMouseFollowsIt)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    auto* view = openWindow<ProbeView>();
    GLFWwindow* window = view->getWindow();
    // Asks GLFW for the window's real size instead of trusting what the view remembers.
    auto windowSize = [window]
    {
        int width = 0;
        int height = 0;
        glfwGetWindowSize(window, &width, &height);
        return std::to_string(width) + "x" + std::to_string(height);
    };

    view->setFrameZoomFactor(2.0f);
    EXPECT_FLOAT_EQ(view->getFrameZoomFactor(), 2.0f);
    // The window takes the frame size times the zoom, 960 * 2 by 640 * 2, while the frame size
    // itself stays as it was.
    EXPECT_EQ(windowSize(), "1920x1280");
    EXPECT_EQ(view->getFrameSize(), ax::Size(960, 640));

    // The same factor again changes nothing, not even a window resized by other means.
    glfwSetWindowSize(window, 1000, 700);
    // Near 2 neighbouring floats lie about 2.4e-7 apart, so the added 1e-8 is rounded away and the
    // view gets the factor it already has.
    view->setFrameZoomFactor(2.0f + 1e-8f);
    EXPECT_EQ(windowSize(), "1000x700");

    // Mouse positions are window pixels divided by the zoom; viewports multiply by it.
    listen();
    view->onGLFWMouseMoveCallBack(window, 400, 300);
    EXPECT_EQ(log.back(), "mouse move button -1 at 200,150");
    view->setViewPortInPoints(10, 20, 100, 50);
    const ax::Viewport viewport = ax::Camera::getDefaultViewport();
    // Points times the zoom, with a design scale of 1: 10, 20, 100 and 50 become 20, 40, 200 and
    // 100.
    EXPECT_EQ(viewport.x, 20);
    EXPECT_EQ(viewport.y, 40);
    EXPECT_EQ(viewport.width, 200u);
    EXPECT_EQ(viewport.height, 100u);

    view->setFrameZoomFactor(1.0f);
    // The new size comes from the frame, 960 x 640, and not from the 1000 x 700 that the window
    // had in between.
    EXPECT_EQ(windowSize(), "960x640");
    view->setFrameSize(800, 600);
    EXPECT_EQ(windowSize(), "800x600");
}

TEST_F(GLViewImplTest, WindowSizeCallbackResizesTheFrameWhenTheSizeChanged)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    auto* view = openWindow<ProbeView>();
    listen();
    GLFWwindow* window = view->getWindow();

    // Until a resolution policy is set the view ignores size changes.
    view->onGLFWWindowSizeCallback(window, 1000, 700);
    EXPECT_EQ(view->getFrameSize(), ax::Size(960, 640));
    view->setDesignResolutionSize(960, 640, ax::ResolutionPolicy::EXACT_FIT);

    struct Case
    {
        int width, height;
        const char* event; // null: none
        ax::Size frame;
    };
    // The rows run in this order and build on each other: 1000 x 700 gives an event the first time
    // and none the second, because the frame already has that size. A width or height of 0 is
    // ignored and leaves the frame alone.
    const Case cases[] = {
        {960, 640, nullptr, {960, 640}},   {0, 500, nullptr, {960, 640}},
        {1000, 0, nullptr, {960, 640}},    {1000, 700, "glview_window_resized 1000,700", {1000, 700}},
        {1000, 700, nullptr, {1000, 700}}, {480, 320, "glview_window_resized 480,320", {480, 320}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        view->onGLFWWindowSizeCallback(window, c.width, c.height);
        SCOPED_TRACE(fmt::format("{}x{}", c.width, c.height));
        EXPECT_EQ(log, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
        EXPECT_EQ(view->getFrameSize(), c.frame);
    }
    // The last row left a frame 480 wide for a design 960 wide, and 480 / 960 is 0.5.
    EXPECT_FLOAT_EQ(view->getScaleX(), 0.5f);

    // With zoom 2 a window that grew by one pixel keeps the frame's whole pixels.
    view->setFrameSize(960, 640);
    view->setFrameZoomFactor(2.0f);
    log.clear();
    // 1921 / 2 is 960.5 and 1281 / 2 is 640.5. The frame takes the halves, but its whole pixels
    // are still 960 x 640, so no resize event is sent.
    view->onGLFWWindowSizeCallback(window, 1921, 1281);
    EXPECT_TRUE(log.empty()) << logText();
    EXPECT_EQ(view->getFrameSize(), ax::Size(960.5f, 640.5f));
}

TEST_F(GLViewImplTest, MoveFocusAndIconifyEvents)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    // Has to exist before the iconify callbacks below, which notify the application.
    EventRecordingApplication application;
    auto* view = openWindow<ProbeView>();
    listen();
    GLFWwindow* window = view->getWindow();

    view->onGLFWWindowPosCallback(window, 30, 40);
    view->onGLFWWindowFocusCallback(window, GLFW_TRUE);
    view->onGLFWWindowFocusCallback(window, GLFW_FALSE);
    // No events are pumped in this test, so the log holds what the direct calls caused and nothing
    // from the real window.
    EXPECT_EQ(log, (std::vector<std::string>{"glview_window_positioned 30,40", "glview_window_focused",
                                             "glview_window_unfocused"}));
    view->onGLFWWindowIconifyCallback(window, GLFW_TRUE);
    view->onGLFWWindowIconifyCallback(window, GLFW_FALSE);
    // Iconifying and restoring go to the application object, not to the listeners.
    EXPECT_EQ(application.log, (std::vector<std::string>{"background", "foreground"}));
}

// A 320 x 320 design shown whole in 960 x 640 is scaled by 2 and centred 160 pixels from
// the left; zoom 2 doubles that in framebuffer pixels. The scissor follows the viewport's
// formula and reads back as it was given.
TEST_F(GLViewImplTest, ScissorFollowsTheViewportAtFrameZoom)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    auto* view = openWindow();
    view->setDesignResolutionSize(320, 320, ax::ResolutionPolicy::SHOW_ALL);
    view->setFrameZoomFactor(2.0f);
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    ASSERT_NE(renderer, nullptr);

    view->setScissorInPoints(10, 20, 100, 50);
    // The retina factor is 1 here, so this is the zoom, 2. Points are multiplied by the design
    // scale and by this factor, while the viewport's origin is already in frame pixels and needs
    // the factor alone.
    const float f = static_cast<float>(view->getRetinaFactor()) * view->getFrameZoomFactor();
    const ax::Rect& origin = view->getViewPortRect();
    const auto& scissor = renderer->getScissorRect();
    EXPECT_EQ(scissor.x, static_cast<int32_t>(10 * view->getScaleX() * f + origin.origin.x * f));
    EXPECT_EQ(scissor.y, static_cast<int32_t>(20 * view->getScaleY() * f + origin.origin.y * f));
    EXPECT_EQ(scissor.width, static_cast<int32_t>(100 * view->getScaleX() * f));
    EXPECT_EQ(scissor.height, static_cast<int32_t>(50 * view->getScaleY() * f));
    // Traced through the formula: 10 * 2 * 2 + 160 * 2 = 40 + 320 = 360. The width has no offset:
    // 100 * 2 * 2 = 400.
    EXPECT_EQ(scissor.x, 360);
    EXPECT_EQ(scissor.width, 400);
    // The way back undoes the same steps: (360 - 320) / 4 is 10 again, and 400 / 4 is 100.
    EXPECT_EQ(view->getScissorRect(), ax::Rect(10, 20, 100, 50));

    // The viewport of the same rectangle is the same pixels.
    view->setViewPortInPoints(10, 20, 100, 50);
    const ax::Viewport viewport = ax::Camera::getDefaultViewport();
    EXPECT_EQ(viewport.x, scissor.x);
    EXPECT_EQ(viewport.y, scissor.y);
    EXPECT_EQ(static_cast<int32_t>(viewport.width), scissor.width);
    EXPECT_EQ(static_cast<int32_t>(viewport.height), scissor.height);
}

// The window manager's view of the icon: _NET_WM_ICON holds width, height and one ARGB
// cardinal a pixel, which must be the icon's pixels as ImageMagick decodes them.
TEST_F(GLViewImplTest, SetIconGivesTheWindowTheImagesPixels)
{
    const std::string icon = "/usr/share/icons/Adwaita/48x48/legacy/face-smile.png";
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    auto* view = openWindow();
    const std::string window = findWindow(view);
    ASSERT_FALSE(window.empty());

    vorn::test::LogCapture cap;
    // The first path can't be loaded. It must be skipped with a message and must not keep the
    // second from being used.
    view->setIcon(std::vector<std::string>{"/nonexistent/icon.png", icon});
    EXPECT_TRUE(cap.contains("GLViewImpl::setIcon: skipped \"/nonexistent/icon.png\"")) << cap.text();
    std::vector<uint64_t> numbers;
    pumpUntil(view,
              [&]
              {
                  // The format makes xprop print the property as plain 32-bit numbers after an
                  // equals sign, separated by commas.
                  auto shown =
                      runCommand("xprop -id " + window + " -notype -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON");
                  numbers.clear();
                  // A property that is not there yet gives no equals sign, and the command is
                  // simply tried again in the next round.
                  const size_t equals = shown.output.find('=');
                  if (shown.status != 0 || equals == std::string::npos)
                      return false;
                  const char* p = shown.output.c_str() + equals + 1;
                  char* end = nullptr;
                  // strtoull leaves end at p when it finds no more digits, and that ends the loop.
                  for (unsigned long long v = std::strtoull(p, &end, 10); end != p;
                       v = std::strtoull(p, &end, 10))
                  {
                      numbers.push_back(v);
                      p = end;
                      while (*p == ',' || *p == ' ')
                          ++p;
                  }
                  return numbers.size() >= 2;
              });
    ASSERT_GE(numbers.size(), 2u);
    ASSERT_EQ(numbers[0], 48u);
    ASSERT_EQ(numbers[1], 48u);
    // Width, height and 48 * 48 pixels make 2306 numbers; more would mean a second image in the
    // property.
    ASSERT_EQ(numbers.size(), 2u + 48 * 48);

    // Writes the raw pixels to standard output. Error text is not merged in, as it would spoil the
    // byte count checked below.
    const auto decoded = runCommand("convert " + shellQuote(icon) + " -depth 8 rgba:-");
    ASSERT_EQ(decoded.status, 0);
    ASSERT_EQ(decoded.output.size(), 48u * 48 * 4);
    int differing = 0;
    for (size_t i = 0; i < 48 * 48; ++i)
    {
        const auto* expected = reinterpret_cast<const uint8_t*>(decoded.output.data()) + i * 4;
        // The first two numbers are the size, so pixel i is number 2 + i. Its bytes run alpha,
        // red, green, blue from the top, while the decoded file has alpha last.
        const uint64_t argb = numbers[2 + i];
        const int a = static_cast<int>((argb >> 24) & 0xFF);
        const int rgb[3] = {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                            static_cast<int>(argb & 0xFF)};
        // Alpha must match exactly, the colours after weighting. At alpha 0 the weighted colour is
        // c * 1 >> 8 = 0, so hidden colours don't matter; at alpha 255 it is c * 256 >> 8 = c, the
        // colour itself.
        bool same = a == expected[3];
        // The decoder premultiplies and the view divides the alpha out again: colours are
        // compared as they show, premultiplied, within one step.
        for (int c = 0; c < 3; ++c)
            same = same && std::abs(((rgb[c] * (a + 1)) >> 8) - ((expected[c] * (a + 1)) >> 8)) <= 1;
        // Counts each differing pixel but prints the first five at most, so a wholly wrong icon
        // does not flood the output.
        if (!same && differing++ < 5)
            ADD_FAILURE() << "pixel " << i % 48 << "," << i / 48 << ": " << std::hex << argb;
    }
    EXPECT_EQ(differing, 0);
}

// A cursor file that does not load keeps the cursor as it was and says so.
TEST_F(GLViewImplTest, CursorIconsFromImageFiles)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    auto* view = openWindow();
    vorn::test::LogCapture cap;
    view->setNormalCursorIcon("/usr/share/icons/Adwaita/48x48/legacy/face-smile.png", 4, 4);
    view->setClickCursorIcon("/usr/share/icons/Adwaita/48x48/legacy/face-smile.png", 4, 4);
    // Loading that works is silent, so a message found further down comes from the two failing
    // calls.
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    view->setNormalCursorIcon("/nonexistent/cursor.png", 0, 0);
    view->setClickCursorIcon("/nonexistent/click.png", 0, 0);
    EXPECT_TRUE(cap.contains(
        "GLViewImpl::setNormalCursorIcon: can't load the cursor image \"/nonexistent/cursor.png\""))
        << cap.text();
    EXPECT_TRUE(cap.contains(
        "GLViewImpl::setClickCursorIcon: can't load the cursor image \"/nonexistent/click.png\""))
        << cap.text();
    view->resetClickCursorIcon();
}

TEST_F(GLViewImplTest, EndClosesTheWindowAndReleasesTheView)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    // This view is not handed to the Director, so the test owns the reference from new.
    auto* view = new GLViewImpl();
    view->initWithRect("vorn-glview-end", ax::Rect(0, 0, 320, 200), 1.0f, true);
    GLFWwindow* window = view->getWindow();
    EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_RESIZABLE), GLFW_TRUE);
    // end() gives up one reference. The extra one keeps the object alive for the checks below: the
    // count goes from 1 to 2 and back to 1.
    view->retain();
    view->end();
    EXPECT_EQ(view->getReferenceCount(), 1);
    EXPECT_EQ(view->getWindow(), nullptr);
    EXPECT_FALSE(view->isOpenGLReady());
    EXPECT_TRUE(view->windowShouldClose());
    // Asked through the handle saved before end(), since getWindow() now gives null.
    EXPECT_TRUE(glfwWindowShouldClose(window));
    // With the window gone this must return without doing anything.
    view->swapBuffers();
    view->release();
}

TEST_F(GLViewImplTest, GLFWErrorsAccumulateUntilTheWindowExists)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    vorn::test::LogCapture cap;
    // Constructing a view already starts GLFW and installs the error callback, so errors can be
    // collected before there is a window.
    auto* view = new GLViewImpl();
    glfwWindowHint(0x7FFF0001, 0);
    glfwWindowHint(0x7FFF0002, 0);
    // 65539 is 0x10003, GLFW_INVALID_ENUM. Errors before the window are joined line by line, so a
    // failed start can show them all.
    EXPECT_EQ(view->getGLFWErrorText(), "GLFWError #65539 Happen, Invalid window hint 0x7FFF0001\n"
                                        "GLFWError #65539 Happen, Invalid window hint 0x7FFF0002\n");
    EXPECT_TRUE(cap.contains("GLFWError #65539 Happen, Invalid window hint 0x7FFF0002"));

    view->initWithRect("vorn-glview-errors", ax::Rect(0, 0, 320, 200), 1.0f, false);
    glfwWindowHint(0x7FFF0003, 0);
    // Once the window exists, a new error replaces the text instead of being added, and the line
    // break at the end is gone too.
    EXPECT_EQ(view->getGLFWErrorText(), "GLFWError #65539 Happen, Invalid window hint 0x7FFF0003");
    view->release();

    // With no view the callbacks have nobody to tell.
    glfwInit();
    glfwWindowHint(0x7FFF0004, 0);
    EXPECT_FALSE(cap.contains("0x7FFF0004"));
    glfwTerminate();
}

// The window runs in a child with a time limit, so that a window system that never answers
// ends the test with the child's output instead of holding it until ctest's timeout.
constexpr const char* kGLViewImplTestFullScreenChild = "VORN_GLVIEW_FULLSCREEN_CHILD";

TEST_F(GLViewImplTest, FullScreenTakesThePrimaryMonitorsMode)
{
    // The body runs twice. The parent starts this same test again with the variable set, and that
    // child takes this branch and does the real work.
    if (std::getenv(kGLViewImplTestFullScreenChild))
    {
        ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
        GLViewImpl* view = GLViewImpl::createWithFullScreen("vorn-glview-fullscreen");
        ASSERT_NE(view, nullptr);
        ax::Director::getInstance()->setGLView(view);
        EXPECT_NE(view->getMonitor(), nullptr);
        EXPECT_EQ(glfwGetWindowMonitor(view->getWindow()), view->getMonitor());
        // The size of the private display's screen: a full-screen view takes the monitor's mode as
        // its frame.
        EXPECT_EQ(view->getFrameSize(), ax::Size(1280, 1024));
        return;
    }
    // timeout ends the child after 120 seconds and kills it 5 seconds later if it is still there.
    // It then returns 124, which the check below tells apart from an ordinary failure.
    const auto result =
        vorn::test::runSelf(std::string("timeout -k 5 120 env ") + kGLViewImplTestFullScreenChild + "=1",
                            "GLViewImplTest.FullScreenTakesThePrimaryMonitorsMode");
    EXPECT_NE(result.status, 124) << "the full-screen window did not come up and go within 120 s:\n"
                                  << result.output;
    EXPECT_EQ(result.status, 0) << result.output;
    // The exit status alone is not enough: a test binary whose filter matches nothing also ends
    // with 0. This line proves that the one test ran.
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

// The fatal paths end the process: the test runs itself again in a child that takes them.
constexpr const char* kGLViewImplTestChildVariable = "VORN_GLVIEW_FATAL_CHILD";

// Starts the current test again in a child and returns its status and output. The argument is
// pasted in as words for env, so it can hold assignments as well as "-u NAME" to remove a
// variable. The test's name is read from the running test, so the call works from any test body.
vorn::test::CommandResult runFatalChild(const std::string& environment)
{
    const std::string test = std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) +
                             "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return vorn::test::runSelf("env " + environment + " " + kGLViewImplTestChildVariable + "=1", test);
}

// Uses no fixture, because the child must go straight from its changed environment into the
// failing create call.
TEST(GLViewImplFatalTest, NoDisplayEndsWithExitCode15AndTheWindowMessage)
{
    if (std::getenv(kGLViewImplTestChildVariable))
    {
        GLViewImpl::create("vorn-glview-no-display");
        // Reached if create comes back instead of ending the process. The failure is then reported
        // like any other and the child's exit code is not the expected one.
        ADD_FAILURE() << "create returned";
        return;
    }
    // Both variables are removed, so that GLFW can find neither an X server nor a Wayland one.
    auto result = runFatalChild("-u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(result.status, ax::MessageBox::kFatalExitCode) << result.output;
    EXPECT_NE(result.output.find("Error launch application:\nCan't create window\nMore info: \nGLFWError #"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("X11: "), std::string::npos) << result.output;
    // A result line would mean that the child got past create and finished the test normally.
    EXPECT_EQ(result.output.find("[  PASSED  ]"), std::string::npos) << result.output;
}

TEST(GLViewImplFatalTest, OpenGLBelow33FailsTheWindowWithExitCode15)
{
    if (std::getenv(kGLViewImplTestChildVariable))
    {
        GLViewImpl::create("vorn-glview-old-gl");
        ADD_FAILURE() << "create returned";
        return;
    }
    // Belongs to the parent, which keeps it running until the child has ended; the child gets its
    // name through the environment.
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    // The override makes Mesa offer OpenGL 3.2, so the request for a 3.3 context can't be met.
    auto result =
        runFatalChild("DISPLAY=" + display.name() + " LIBGL_ALWAYS_SOFTWARE=1 MESA_GL_VERSION_OVERRIDE=3.2");
    EXPECT_EQ(result.status, ax::MessageBox::kFatalExitCode) << result.output;
    // 65543 is 0x10007, GLFW_VERSION_UNAVAILABLE: GLFW itself turned the context down.
    EXPECT_NE(
        result.output.find("Error launch application:\nCan't create window\nMore info: \nGLFWError #65543 "
                           "Happen, GLX: "),
        std::string::npos)
        << result.output;
    // The window never existed, so the driver's own gate was not reached.
    EXPECT_EQ(result.output.find("OpenGL version too old"), std::string::npos) << result.output;
}

// Titles a script chooses: one longer than an X request carries is cut (at a character's
// start) with one line instead of the server's BadLength ending the process, and an X error
// that still comes (here a title set past the view) is a log line. The window runs in a child:
// without the mend the child ends with Xlib's exit.
constexpr const char* kGLViewImplTestTitleChild = "VORN_GLVIEW_TITLE_CHILD";

TEST_F(GLViewImplTest, LongTitlesAreCutAndXErrorsLogged)
{
    if (std::getenv(kGLViewImplTestTitleChild))
    {
        ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
        vorn::test::LogCapture cap;
        GLViewImpl* view = openWindow(ax::Rect(0, 0, 320, 200));
        const std::string huge(17000000, 'a');
        // A 3-byte character across the cut: the cut keeps none of it.
        std::string straddling(17000000, 'b');
        // Fills the string with whole 3-byte characters. 17000000 is 3 * 5666666 + 2, so two plain
        // letters stay at the very end, behind the place where the title is cut.
        for (size_t i = 0; i + 3 <= straddling.size(); i += 3)
            straddling.replace(i, 3, "\xE2\x82\xAC");
        // The byte FF can't occur in UTF-8, so this title has no character start to look for;
        // setting it must still return.
        std::string invalid(65536, '\xFF');
        int x = 0;
        int y = 0;
        view->setViewName(huge);
        glfwGetWindowPos(view->getWindow(), &x, &y); // a round trip: the server's answer is in
        EXPECT_TRUE(cap.contains("GLViewImpl::setViewName: a title of 17000000 bytes is cut to"));
        EXPECT_LT(view->getViewName().size(), 17000000u);
        view->setViewName(straddling);
        glfwGetWindowPos(view->getWindow(), &x, &y);
        // The part in front of the cut consists of 3-byte characters, so a length that 3 does not
        // divide would mean that one was split.
        EXPECT_EQ(view->getViewName().size() % 3, 0u) << "cut inside a character";
        view->setViewName(invalid);
        glfwGetWindowPos(view->getWindow(), &x, &y);
        // Goes around the view and its cut, so the X server really refuses the request and the
        // error handler has to deal with it.
        glfwSetWindowTitle(view->getWindow(), huge.c_str());
        glfwGetWindowPos(view->getWindow(), &x, &y);
        EXPECT_TRUE(cap.contains("X error: ")) << "no X error logged";
        view->setViewName("vorn-glview-title-after");
        glfwGetWindowPos(view->getWindow(), &x, &y);
        // The connection still works after the error: another client can find the new title.
        EXPECT_FALSE(vorn::test::findWindowByTitle("vorn-glview-title-after").empty());
        return;
    }
    const auto result =
        vorn::test::runSelf(std::string("timeout -k 5 120 env ") + kGLViewImplTestTitleChild + "=1",
                            "GLViewImplTest.LongTitlesAreCutAndXErrorsLogged");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

// A second view (a script may make one) neither takes the context the Director draws with nor,
// when it goes, ends GLFW with the Director's window.
TEST_F(GLViewImplTest, ASecondViewLeavesTheDirectorsWindowAndContext)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    GLViewImpl* view = openWindow(ax::Rect(0, 0, 320, 200));
    GLFWwindow* window = view->getWindow();
    // Opening the first view leaves its context current, and the checks below compare against
    // that.
    ASSERT_EQ(glfwGetCurrentContext(), window);
    // Not given to the Director, so the release below is its last reference and destroys it.
    auto* second = new GLViewImpl();
    ASSERT_TRUE(second->initWithRect("vorn-glview-second", ax::Rect(0, 0, 100, 100), 1.0f, false));
    EXPECT_NE(second->getWindow(), nullptr);
    EXPECT_EQ(glfwGetCurrentContext(), window);
    // Makes the second context current on purpose, so that releasing its view has to hand the
    // first one back.
    glfwMakeContextCurrent(second->getWindow());
    second->release();
    EXPECT_EQ(glfwGetCurrentContext(), window);
    EXPECT_FALSE(glfwWindowShouldClose(window));
    int width = 0;
    int height = 0;
    // The sizes start at 0, and GLFW reports 0 when it is not running, so 320 shows that both it
    // and the window survived.
    glfwGetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_TRUE(vorn::test::findWindowByTitle("vorn-glview-second").empty());
    EXPECT_FALSE(vorn::test::findWindowByTitle(title).empty());
    // GL answers null without a usable current context, so this shows that the first one still
    // works and is not just still set.
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

// A size no window can have, from a script, is refused with one line instead of ending the
// process through the fatal window message.
TEST_F(GLViewImplTest, CreateRefusesSizesNoWindowCanHave)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    const float nan = std::nanf("");
    // Zero, negative, NaN and too large sizes, then the same faults coming from the zoom. In the
    // case of -960 x -640 with zoom -1 the products are a fine 960 x 640, so checking the products
    // alone would let it through.
    for (const auto& [width, height, zoom] :
         {std::tuple{0.0f, 0.0f, 1.0f}, std::tuple{-5.0f, 100.0f, 1.0f}, std::tuple{nan, 100.0f, 1.0f},
          std::tuple{40000.0f, 100.0f, 1.0f}, std::tuple{100.0f, 100.0f, 1e9f},
          std::tuple{-960.0f, -640.0f, -1.0f}, std::tuple{960.0f, 640.0f, nan},
          std::tuple{960.0f, 640.0f, 0.0f}})
    {
        vorn::test::LogCapture cap;
        // A refusal is a null pointer, which callers have to check for.
        EXPECT_EQ(GLViewImpl::createWithRect("vorn-glview-refused", ax::Rect(0, 0, width, height), zoom),
                  nullptr);
        EXPECT_TRUE(cap.contains("GLViewImpl::createWithRect: a window of")) << cap.text();
    }
}

// A script's frame size or zoom that would make a window of no size, a negative one or one past
// what X describes is refused with one line; the window and the view keep theirs.
TEST_F(GLViewImplTest, FrameSizesAndZoomsNoWindowCanHaveAreRefused)
{
    ASSERT_TRUE(usePrivateDisplay()) << "Xvfb did not start";
    auto* view = openWindow<ProbeView>();
    GLFWwindow* window = view->getWindow();
    auto windowSize = [window]
    {
        int width = 0;
        int height = 0;
        glfwGetWindowSize(window, &width, &height);
        return std::to_string(width) + "x" + std::to_string(height);
    };
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // 40 looks harmless, but 960 * 40 is 38400, past the largest width a window can have. The
    // others are zero, negative, not finite or far too large.
    for (const float zoom : {0.0f, -1.0f, nan, inf, -inf, 1e30f, 40.0f})
    {
        SCOPED_TRACE(zoom);
        vorn::test::LogCapture cap;
        view->setFrameZoomFactor(zoom);
        EXPECT_TRUE(cap.contains("GLViewImpl::setFrameZoomFactor: a zoom of")) << cap.text();
        // The old factor must survive as well as the window, since mouse positions are divided by
        // it.
        EXPECT_FLOAT_EQ(view->getFrameZoomFactor(), 1.0f);
        EXPECT_EQ(windowSize(), "960x640");
    }
    // 32768 is the first width past the limit; the 32767 set after the loop is the last one
    // accepted.
    for (const auto& [width, height] :
         {std::pair{-5.0f, 100.0f}, std::pair{0.0f, 0.0f}, std::pair{nan, 100.0f}, std::pair{100.0f, inf},
          std::pair{1e10f, 100.0f}, std::pair{32768.0f, 10.0f}})
    {
        SCOPED_TRACE(width);
        vorn::test::LogCapture cap;
        view->setFrameSize(width, height);
        EXPECT_TRUE(cap.contains("GLViewImpl::setFrameSize: a frame of")) << cap.text();
        EXPECT_EQ(view->getFrameSize(), ax::Size(960, 640));
        EXPECT_EQ(windowSize(), "960x640");
    }
    view->setFrameSize(32767.0f, 10.0f);
    EXPECT_EQ(view->getFrameSize(), ax::Size(32767, 10));
    // An ordinary size still takes effect after all the refusals.
    view->setFrameSize(800.0f, 600.0f);
    EXPECT_EQ(windowSize(), "800x600");
}

} // namespace
