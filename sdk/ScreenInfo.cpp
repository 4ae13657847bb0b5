#include "sdk/ScreenInfo.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace qznet
{

ScreenInfo readScreenInfo()
{
    ScreenInfo info;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return info;
    const int screen = DefaultScreen(display);
    info.width = DisplayWidth(display, screen);
    info.height = DisplayHeight(display, screen);
    const int widthMm = DisplayWidthMM(display, screen);
    if (widthMm > 0)
        info.dpi = static_cast<int32_t>(info.width * 25.4 / widthMm + 0.5);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The version first: a request the server does not know would reach Xlib's error handler.
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor))
    {
        const Window root = RootWindow(display, screen);
        if (XRRScreenConfiguration* config = XRRGetScreenInfo(display, root))
        {
            info.refresh = XRRConfigCurrentRate(config);
            XRRFreeScreenConfigInfo(config);
        }
        if (major > 1 || (major == 1 && minor >= 5))
        {
            int count = 0;
            if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count))
            {
                info.monitors = count;
                XRRFreeMonitors(monitors);
            }
        }
    }
    XCloseDisplay(display);
    return info;
}

} // namespace qznet
