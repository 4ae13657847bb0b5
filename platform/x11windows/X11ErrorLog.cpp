#include "platform/x11windows/X11ErrorLog.h"

#include "platform/logsink/LogSink.h"

#include <X11/Xlib.h>

#include <string>

namespace vorn::x11windows
{

namespace
{

int x11ErrorLogHandler(Display* display, XErrorEvent* event)
{
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, static_cast<int>(sizeof text));
    vorn::platform::logLine(vorn::platform::LogSeverity::Error,
                            "X error: " + std::string(text) + " (request " +
                                std::to_string(event->request_code) + "." +
                                std::to_string(event->minor_code) + ", resource " +
                                std::to_string(event->resourceid) + "); the program goes on");
    return 0;
}

std::size_t x11ErrorLogTitleLimit()
{
    // A title shorter than this fits a request on every server of the core protocol.
    constexpr std::size_t kWithoutDisplay = 65535;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return kWithoutDisplay;
    long units = XExtendedMaxRequestSize(display);
    if (units <= 0)
        units = XMaxRequestSize(display);
    XCloseDisplay(display);
    // A request is counted in 4-byte units; compound text of a UTF-8 title can take up to
    // about four bytes per byte, so the title gets one byte per unit, less the header's room.
    constexpr long kHeaderUnits = 64;
    return units > kHeaderUnits ? static_cast<std::size_t>(units - kHeaderUnits) : kWithoutDisplay;
}

} // namespace

void installErrorLog()
{
    XSetErrorHandler(x11ErrorLogHandler);
}

std::size_t titleLimit()
{
    static const std::size_t limit = x11ErrorLogTitleLimit();
    return limit;
}

} // namespace vorn::x11windows
