/*
 * Finds the main windows of a process on the X server and brings a given window to the front. Both
 * entry points first build an X11WindowsConnection, which takes the file's mutex, opens a display
 * and swaps Xlib's error handler, then undoes this when the call returns. processWindows takes its
 * candidates from the root window and filters them by owner, visibility and transient hint. raise
 * looks the window up again, since it may have gone since it was listed, before it maps, raises
 * and asks for activation.
 */
#include "platform/x11windows/X11Windows.h"

#include "platform/logsink/LogSink.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>
#include <string>

namespace vorn::x11windows
{

namespace
{

void x11WindowsLog(const std::string& line)
{
    vorn::platform::logLine(vorn::platform::LogSeverity::Error, "x11windows: " + line);
}

// Windows may go away while they are looked at: those errors are expected and ignored.
int x11WindowsIgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Xlib has one error handler for the whole process. Two overlapping calls could each save the
// other's ignoring handler as the previous one and leave it installed, so the mutex is held for
// the whole life of a connection.
std::mutex s_x11WindowsMutex;

class X11WindowsConnection
{
public:
    explicit X11WindowsConnection(const char* call)
        : _lock(s_x11WindowsMutex), _display(XOpenDisplay(nullptr))
    {
        if (!_display)
        {
            x11WindowsLog(std::string(call) + ": no display");
            return;
        }
        _previous = XSetErrorHandler(x11WindowsIgnoreErrors);
    }
    ~X11WindowsConnection()
    {
        if (!_display)
            return;
        // Requests are buffered and their errors come back later. This round trip sends what is
        // still queued, the messages of raise included, and lets its errors arrive while the
        // ignoring handler is in place.
        XSync(_display, False);
        XSetErrorHandler(_previous);
        XCloseDisplay(_display);
    }
    X11WindowsConnection(const X11WindowsConnection&) = delete;
    X11WindowsConnection& operator=(const X11WindowsConnection&) = delete;

    Display* display() const { return _display; }

private:
    // Declared first, so it is locked before the display opens and released only after the
    // destructor body has put the previous handler back.
    std::lock_guard<std::mutex> _lock;
    Display* _display;
    int (*_previous)(Display*, XErrorEvent*) = nullptr;
};

// A property of 32-bit items; empty when missing or of another type.
std::vector<unsigned long> x11WindowsProperty(Display* display, Window window, const char* name, Atom type)
{
    std::vector<unsigned long> items;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 16, False, type,
                           &actualType, &format, &count, &after, &data) == Success &&
        data && actualType == type && format == 32)
    {
        // Xlib delivers format 32 items as C longs, 8 bytes each on 64-bit Linux, so reading them
        // as 32-bit integers would split every value.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

} // namespace

std::vector<XWindow> processWindows(int pid)
{
    std::vector<XWindow> found;
    X11WindowsConnection connection("processWindows");
    Display* display = connection.display();
    if (!display || pid <= 0)
        return found;
    const Window root = DefaultRootWindow(display);
    std::vector<unsigned long> candidates = x11WindowsProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
    if (candidates.empty())
    {
        Window rootOut = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootOut, &parent, &children, &count) && children)
        {
            candidates.assign(children, children + count);
            XFree(children);
        }
    }
    for (unsigned long window : candidates)
    {
        const std::vector<unsigned long> owner =
            x11WindowsProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
        if (owner.empty() || owner[0] != static_cast<unsigned long>(pid))
            continue;
        XWindowAttributes attributes;
        // IsViewable also demands that every ancestor is mapped, so an iconified window is left
        // out here.
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
            continue;
        Window transientFor = 0;
        if (XGetTransientForHint(display, window, &transientFor))
            continue;
        found.push_back(window);
    }
    return found;
}

bool raise(XWindow window)
{
    X11WindowsConnection connection("raise");
    Display* display = connection.display();
    if (!display || window == 0)
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
    {
        x11WindowsLog("raise: window " + std::to_string(window) + " is gone");
        return false;
    }
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    // The property's type is the WM_STATE atom itself, and its first item holds the state compared
    // with IconicState below.
    const std::vector<unsigned long> state = x11WindowsProperty(display, window, "WM_STATE", wmState);
    if (attributes.map_state != IsViewable || (!state.empty() && state[0] == IconicState))
        XMapWindow(display, window);
    XRaiseWindow(display, window);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // Source 2, a pager: the user asked for it, so managers do not hold it back as they may an
    // application's own request.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    // True means the requests were issued, not that the window became active.
    return true;
}

} // namespace vorn::x11windows
