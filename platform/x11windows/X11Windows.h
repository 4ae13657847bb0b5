#pragma once

// Stands in for EnumWindows with GetWindowThreadProcessId, IsWindowVisible and GetWindow
// (GW_OWNER) over another program's top-level windows, and for the raise of one
// (ShowWindow SW_RESTORE or SW_SHOW, the topmost steps, BringWindowToTop, SetForegroundWindow).
//
// Keeps: on $DISPLAY, a process's top-level windows are those in the window manager's
// _NET_CLIENT_LIST (the root's children when no manager keeps one) that carry its _NET_WM_PID,
// are viewable and have no WM_TRANSIENT_FOR, in the list's order. Raising maps an iconic
// window, raises it and asks the manager to activate it (_NET_ACTIVE_WINDOW).
//
// LIMITATIONS: without a display nothing is found or raised (one log line). A window manager
// may refuse the activation; a window without _NET_WM_PID (a client that does not set it) is
// never found. Each call opens and closes a display connection of its own.

#include <cstdint>
#include <vector>

namespace vorn::x11windows
{

using XWindow = unsigned long;

std::vector<XWindow> processWindows(int pid);
bool raise(XWindow window);

} // namespace vorn::x11windows
