/*
 * Keeps three sizes in step: the GLFW window's, the engine view's frame and design resolution, and
 * a remembered size that outlasts maximising. Requests from the game resize the window through
 * applySize, which reads the result back and passes it to the view. Changes from the window system
 * arrive through two GLFW callbacks: a move restores the remembered size if the window has lost
 * it, and a maximise or restore schedules syncFrame, which takes the window's size as it is. The
 * flags _fullScreen and _maximized decide which of these paths may act. A separate listener
 * refuses a window close while windowCloseEnabled is false.
 */
#include "game/shell/WinConfig.h"

#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/GLViewImpl.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Vec2.h"

#include <GLFW/glfw3.h>
#include <climits>
#include <cmath>

namespace
{

// Its constructor stores the object in WinConfig::instance during dynamic initialisation. The
// instance pointer is defined further down but has a constant initialiser, so it is already null
// by then and the constructor's value is not overwritten.
WinConfig winConfigObject;
// Held here as well as by the dispatcher: a Director's reset (a restart) or a new Director
// drops it, and only the listener itself can tell that it is no longer registered.
ax::EventListenerCustom* winConfigCloseListener = nullptr;

// Gives null when there is no Director, no view, or a view of another kind, so callers need one
// null check for all three.
ax::GLViewImpl* winConfigView()
{
    ax::Director* director = ax::Director::getInstance();
    return director ? dynamic_cast<ax::GLViewImpl*>(director->getGLView()) : nullptr;
}

// Passes a size to the view without touching the window, which the caller has already resized. The
// qualified call picks the GLView version of setFrameSize even where GLViewImpl has its own. A
// zero side skips the design resolution, as no ratio can be formed from it.
void winConfigDesign(ax::GLViewImpl* view, int width, int height)
{
    view->GLView::setFrameSize(static_cast<float>(width), static_cast<float>(height));
    if (width > 0 && height > 0)
        view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                      static_cast<ax::ResolutionPolicy>(WinConfig::policyFor(width, height)));
}

} // namespace

WinConfig* WinConfig::instance = nullptr;
// 0 in both means that no size has been remembered yet; rememberSize, setWindowSize and
// windowMoved test for exactly that.
int WinConfig::rememberedWidth = 0;
int WinConfig::rememberedHeight = 0;
bool WinConfig::gamePlatform = false;
bool windowCloseEnabled = true;

WinConfig::WinConfig()
{
    instance = this;
}

// Compares squared distances between centres, which order the same way as the distances
// themselves. A window of 800 x 600 at 0,0 has its centre at 400,300; a 1920 x 1080 monitor at 0,0
// has 960,540 and scores 560² + 240² = 371200, while an equal one at 1920,0 scores 2480² + 240² =
// 6208000, so index 0 is returned.
int WinConfig::nearestMonitorIndex(const Rect& window, const std::vector<Rect>& monitors)
{
    const int cx = window.x + static_cast<int>(static_cast<float>(window.width) * 0.5f);
    const int cy = window.y + static_cast<int>(static_cast<float>(window.height) * 0.5f);
    int best = -1;
    uint64_t bestDistance = 0;
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        const Rect& m = monitors[i];
        const int mx = m.x + static_cast<int>(static_cast<float>(m.width) * 0.5f);
        const int my = m.y + static_cast<int>(static_cast<float>(m.height) * 0.5f);
        // The subtraction and squares are done in double, because int products could overflow for
        // monitors placed far apart.
        const double dx = static_cast<double>(cx) - mx;
        const double dy = static_cast<double>(cy) - my;
        const auto distance = static_cast<uint64_t>(dx * dx + dy * dy);
        // The test on best accepts the first monitor whatever its distance; the strict comparison
        // then lets an earlier monitor win a tie.
        if (best < 0 || distance < bestDistance)
        {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

// 1280 x 720 has a ratio of about 1.78 and gets fixed width; 2340 x 1080 has about 2.17 and gets
// fixed height. A height of 0 is tested before the division and also gives fixed height.
int WinConfig::policyFor(int width, int height)
{
    const bool narrow = height > 0 && static_cast<float>(width) / static_cast<float>(height) < 1.8f;
    return static_cast<int>(narrow ? ax::ResolutionPolicy::FIXED_WIDTH : ax::ResolutionPolicy::FIXED_HEIGHT);
}

// The window is fetched again at each operation because the Director's view can change. Without a
// view _window becomes null, so a pointer from an earlier view does not linger.
bool WinConfig::refreshWindow()
{
    ax::GLViewImpl* view = winConfigView();
    _window = view ? view->getWindow() : nullptr;
    return _window != nullptr;
}

// Needs a _window set by refreshWindow. It acts only while nothing is remembered, so a size chosen
// earlier by setWindowSize survives a later registerAdaption.
void WinConfig::rememberSize()
{
    if (rememberedWidth != 0 || rememberedHeight != 0)
        return;
    int width = 0;
    int height = 0;
    glfwGetWindowSize(_window, &width, &height);
    // A window that reports an empty size leaves the remembered pair at 0, and a later call can
    // try again.
    if (width > 0 && height > 0)
    {
        _width = rememberedWidth = width;
        _height = rememberedHeight = height;
    }
}

void WinConfig::registerAdaption()
{
    if (!refreshWindow())
        return;
    // GLFW takes plain function pointers, so the callbacks are static and reach the object through
    // instance. It holds one callback of each kind for a window: these replace any set before.
    glfwSetWindowPosCallback(_window, &WinConfig::windowMoved);
    glfwSetWindowMaximizeCallback(_window, &WinConfig::windowMaximize);
    rememberSize();
}

void WinConfig::enableMaximizeBox()
{
    if (!refreshWindow())
        return;
    rememberSize();
}

GLFWmonitor* WinConfig::findNearestMonitor()
{
    if (!refreshWindow())
        return nullptr;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (monitors == nullptr || count <= 0)
        return nullptr;
    Rect window{};
    glfwGetWindowPos(_window, &window.x, &window.y);
    glfwGetWindowSize(_window, &window.width, &window.height);
    // One entry is added for every monitor, even one without a video mode (its size stays 0 x 0),
    // so that an index into rects is also an index into GLFW's array.
    std::vector<Rect> rects;
    for (int i = 0; i < count; ++i)
    {
        Rect r{};
        int w = 0;
        int h = 0;
        glfwGetMonitorWorkarea(monitors[i], &r.x, &r.y, &w, &h);
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]))
        {
            r.width = mode->width;
            r.height = mode->height;
        }
        rects.push_back(r);
    }
    const int index = nearestMonitorIndex(window, rects);
    if (index < 0)
        return nullptr;
    _monitorIndex = index;
    return monitors[index];
}

void WinConfig::centerWindow()
{
    centerWindowWithSize(0, 0);
}

void WinConfig::centerWindowWithSize(int width, int height)
{
    GLFWmonitor* monitor = findNearestMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr)
        return;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
    // The size is read from the window only when the caller gave none; setFullScreen passes its
    // own because the window may still report the old one.
    if (width <= 0 || height <= 0)
        glfwGetWindowSize(_window, &width, &height);
    // Half of the spare room goes to each side: a 1280 x 720 window on a 1920 x 1080 mode lands
    // 320 right of and 180 below the work area's origin.
    glfwSetWindowPos(_window, x + static_cast<int>(static_cast<float>(mode->width - width) * 0.5f),
                     y + static_cast<int>(static_cast<float>(mode->height - height) * 0.5f));
}

// Asking for the state the window is already in does nothing, so the saved frame size is not
// overwritten by the full-screen one.
void WinConfig::setFullScreen(bool on)
{
    ax::GLViewImpl* view = winConfigView();
    if (!refreshWindow() || view == nullptr)
        return;
    if (on && !_fullScreen)
    {
        GLFWmonitor* monitor = findNearestMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (mode == nullptr)
            return;
        _maximized = false;
        // The frame size must be taken before the switch, since it is what leaving full screen
        // restores.
        const ax::Size frame = view->getFrameSize();
        _savedFrameWidth = frame.width;
        _savedFrameHeight = frame.height;
        glfwSetWindowMonitor(_window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        _fullScreen = true;
    }
    else if (!on && _fullScreen)
    {
        // A null monitor makes the window an ordinary one again. The position 0,0 is provisional,
        // as the centring below moves it.
        glfwSetWindowMonitor(_window, nullptr, 0, 0, static_cast<int>(_savedFrameWidth),
                             static_cast<int>(_savedFrameHeight), GLFW_DONT_CARE);
        // The window system may report the full-screen size until it has applied the
        // change: centre with the size just asked for.
        centerWindowWithSize(static_cast<int>(_savedFrameWidth), static_cast<int>(_savedFrameHeight));
        // Cleared last: until here windowMoved and windowMaximize return at once, so events raised
        // by the switch and the centring do not start another resize.
        _fullScreen = false;
    }
}

// Works on the _window the caller has refreshed. The size read back wins over the requested one
// when it has changed: asking for 1280 x 720 on an 800 x 600 window and reading 1280 x 700
// remembers 1280 x 700, while reading 800 x 600 again remembers 1280 x 720.
void WinConfig::applySize(int width, int height)
{
    ax::GLViewImpl* view = winConfigView();
    if (view == nullptr || _window == nullptr)
        return;
    int oldWidth = 0;
    int oldHeight = 0;
    glfwGetWindowSize(_window, &oldWidth, &oldHeight);
    glfwSetWindowSize(_window, width, height);
    int readWidth = 0;
    int readHeight = 0;
    glfwGetWindowSize(_window, &readWidth, &readHeight);
    // Under X11 a window manager applies the new size later: a read-back that still gives
    // the old size means the request is on its way, and the requested size is the one.
    if (readWidth == oldWidth && readHeight == oldHeight)
    {
        readWidth = width;
        readHeight = height;
    }
    rememberedWidth = readWidth;
    rememberedHeight = readHeight;
    winConfigDesign(view, readWidth, readHeight);
}

void WinConfig::setWindowSize(int width, int height)
{
    // The longest side of a window the X protocol can describe; GLFW asserts on a negative one.
    constexpr int kLargestSide = 32767;
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide)
    {
        AXLOGW("{}WinConfig::setWindowSize: a window of {} x {} is refused (1 to {} a side)\n", width, height,
               kLargestSide);
        return;
    }
    if (!refreshWindow())
        return;
    // Clearing the lowest bit rounds an odd side down to an even one, so 1281 becomes 1280.
    width &= ~1;
    height &= ~1;
    _maximized = false;
    // With nothing remembered yet, the call only records the size and leaves the window alone.
    // windowMoved applies it when a later move finds the window at another size.
    if (rememberedWidth == 0 && rememberedHeight == 0)
    {
        _width = rememberedWidth = width;
        _height = rememberedHeight = height;
        return;
    }
    applySize(width, height);
}

void WinConfig::getWindowSize(float& width, float& height)
{
    width = static_cast<float>(rememberedWidth);
    height = static_cast<float>(rememberedHeight);
}

// Takes the window's size as the truth and brings the view to it, the reverse direction of
// applySize. It runs from the scheduler after windowMaximize, and a window without an area changes
// nothing.
void WinConfig::syncFrame()
{
    ax::GLViewImpl* view = winConfigView();
    if (!refreshWindow() || view == nullptr)
        return;
    int width = 0;
    int height = 0;
    glfwGetWindowSize(_window, &width, &height);
    if (width <= 0 || height <= 0)
        return;
    const ax::Size frame = view->getFrameSize();
    if (static_cast<int>(frame.width) != width || static_cast<int>(frame.height) != height)
        view->GLView::setFrameSize(static_cast<float>(width), static_cast<float>(height));
    view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                  static_cast<ax::ResolutionPolicy>(policyFor(width, height)));
    // A maximised size is not remembered, so the size from before stays available; this relies on
    // windowMaximize setting the flag before syncFrame runs.
    if (!_maximized)
    {
        rememberedWidth = width;
        rememberedHeight = height;
    }
    // The event carries a pointer to this local, so a listener must copy the value and not keep
    // the pointer.
    ax::Vec2 size(static_cast<float>(width), static_cast<float>(height));
    if (ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher())
        dispatcher->dispatchCustomEvent(ax::GLViewImpl::EVENT_WINDOW_RESIZED, &size);
}

// A move can leave the window at a size other than the remembered one; the remembered size is then
// applied again, with even sides. Full-screen and maximised windows are left out because their
// size is meant to differ.
void WinConfig::windowMoved(GLFWwindow* window, int /*x*/, int /*y*/)
{
    WinConfig* self = instance;
    if (self == nullptr || self->_fullScreen || self->_maximized || !self->refreshWindow())
        return;
    // GLFW is asked as well, since _maximized changes only when windowMaximize runs and a move may
    // be reported before that.
    if (glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE)
        return;
    if (rememberedWidth == 0 && rememberedHeight == 0)
        return;
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window, &width, &height);
    if (width == 0 && height == 0)
        return;
    if (width != rememberedWidth || height != rememberedHeight)
    {
        self->_maximized = false;
        self->applySize(rememberedWidth & ~1, rememberedHeight & ~1);
    }
}

void WinConfig::windowMaximize(GLFWwindow* /*window*/, int maximized)
{
    WinConfig* self = instance;
    if (self == nullptr || self->_fullScreen)
        return;
    self->_maximized = maximized == GLFW_TRUE;
    ax::Director* director = ax::Director::getInstance();
    ax::Scheduler* scheduler = director ? director->getScheduler() : nullptr;
    if (scheduler == nullptr)
        return;
    // Both pending calls are dropped first, so after a quick maximise and restore only the latest
    // change is synchronised.
    scheduler->unscheduleByKey(kSyncKey, director);
    scheduler->unscheduleByKey(kSyncRetryKey, director);
    scheduler->schedule([self](float) { self->syncFrame(); }, director, 0, 0, 0, false, kSyncKey);
    // A restore is synchronised a second time 0.05 seconds later, because the window may not have
    // its final size at the first pass.
    if (maximized != GLFW_TRUE)
        scheduler->schedule([self](float) { self->syncFrame(); }, director, 0, 0, 0.05f, false,
                            kSyncRetryKey);
}

// Can be called repeatedly: a listener that is still registered is kept, otherwise a new one takes
// its place.
void ensureWindowCloseListener()
{
    if (winConfigCloseListener != nullptr && winConfigCloseListener->isRegistered())
        return;
    ax::Director* director = ax::Director::getInstance();
    ax::EventDispatcher* dispatcher = director ? director->getEventDispatcher() : nullptr;
    if (dispatcher == nullptr)
        return;
    ax::EventListenerCustom* listener = ax::EventListenerCustom::create(
        ax::GLViewImpl::EVENT_WINDOW_CLOSE,
        [](ax::EventCustom* event)
        {
            // Nothing is written when closing is allowed, so a refusal by another listener stands.
            if (windowCloseEnabled || event == nullptr || event->getUserData() == nullptr)
                return;
            *static_cast<bool*>(event->getUserData()) = false;
        });
    if (listener == nullptr)
        return;
    // Fixed priorities run in ascending order, so the highest value puts this listener after those
    // with lower ones and its refusal is not overwritten by them.
    dispatcher->addEventListenerWithFixedPriority(listener, INT_MAX);
    // This reference keeps the object alive after a dispatcher has dropped it, so that
    // isRegistered can still be asked on the next call. The previous listener's reference is given
    // up only once the new one is in place.
    listener->retain();
    if (winConfigCloseListener != nullptr)
        winConfigCloseListener->release();
    winConfigCloseListener = listener;
}
