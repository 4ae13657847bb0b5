#pragma once

// Stands in for the thread message queue of Win32: windows as handles with their class name,
// caption, owner and show state (CreateWindowExW, DestroyWindow, IsWindow, EnumWindows,
// GetWindow), PostMessageW, SendMessageW on the owner thread, PostQuitMessage, SetTimer and
// KillTimer, and the GetMessage/DispatchMessage loop as `pump` and `runModal`.
//
// Keeps: each thread's queue is that thread's GLib main context (the main thread's is GLib's
// default context, where GTK and WebKit attach their sources), so one loop serves messages,
// timers, GTK windows and web views. Windows are enumerated in creation order across threads.
// A post from any thread keeps that thread's order; a post to a window that is gone is false
// and a post whose window is gone by the time it runs is dropped. A timer is keyed by (window,
// id): the same key replaces the old timer. Periods are clamped to 10 ms .. 0x7FFFFFFF ms as
// USER_TIMER_MINIMUM/MAXIMUM do; a timer that falls behind fires once and is due a period after.
// The loop's own timer source reads an injectable millisecond clock, so tests step timers.
//
// One table per process: the host program (the client, the launcher, a test host) links
// platform_msgloop_host, which exports `vorn_msgloop_v1`; code in a loaded library finds it with
// dlsym(RTLD_DEFAULT) and shares the host's windows and timers. Without a host table a module
// keeps windows of its own (its posts and timers still run on the same GLib contexts) and says
// so in one log line.
//
// LIMITATIONS: `send` runs only on the window's own thread (another thread gets 0 and a log
// line). Destroying a window does not destroy the windows it owns. No message filters, no
// input messages, no window properties, no parent/child tree. A `runModal` condition changed
// by another thread is seen once something runs on the loop (post a message with it).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vorn::msgloop
{

// A window handle; 0 is no window.
using WindowId = uintptr_t;

// The Win32 message numbers the stand-ins use.
enum : uint32_t
{
    WM_DESTROY = 0x0002,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_NCDESTROY = 0x0082,
    WM_NCLBUTTONDBLCLK = 0x00A3,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_USER = 0x0400,
};
constexpr uint64_t SC_CLOSE = 0xF060;
constexpr uint32_t kTimerMinimumMs = 10;
constexpr uint32_t kTimerMaximumMs = 0x7FFFFFFF;

// A window procedure: (window, message, wParam, lParam) -> result.
using WindowProc = std::function<int64_t(WindowId, uint32_t, uint64_t, int64_t)>;
// TIMERPROC: (window, WM_TIMER, timer id, clock in ms).
using TimerProc = void (*)(WindowId, uint32_t, uintptr_t, uint32_t);

struct WindowDesc
{
    std::string className;
    std::string caption;
    WindowId owner = 0;
    bool visible = false;
    // Called for every message the window gets; an empty one answers 0.
    WindowProc proc;
};

struct WindowInfo
{
    bool exists = false;
    std::string className;
    std::string caption;
    WindowId owner = 0;
    bool visible = false;
    bool enabled = false;
    bool minimised = false;
};

// What ended a `runModal`: its condition, or a WM_QUIT (with its code), which the loop took
// out of the queue; a caller that does not end the program posts it again.
struct ModalResult
{
    bool quit = false;
    int quitCode = 0;
};

// - Windows belong to the thread that creates them; their procedure runs there only.
// - `destroyWindow` runs on that thread: WM_DESTROY, the window leaves the table with its
//   timers, then WM_NCDESTROY (the final message). From another thread it fails.
// - `post` and `postQuit` may be called from any thread; nothing else touches another thread's
//   window except through its context.
WindowId createWindow(const WindowDesc& desc);
bool destroyWindow(WindowId window);
bool isWindow(WindowId window);
// Creation order, across threads, until `visit` returns false.
void enumWindows(const std::function<bool(WindowId)>& visit);
// A zeroed result (exists false) for a window that is gone.
WindowInfo info(WindowId window);
bool setCaption(WindowId window, const std::string& caption);
bool setVisible(WindowId window, bool visible);
bool setEnabled(WindowId window, bool enabled);
bool setMinimised(WindowId window, bool minimised);

bool post(WindowId window, uint32_t msg, uint64_t wParam, int64_t lParam);
int64_t send(WindowId window, uint32_t msg, uint64_t wParam, int64_t lParam);
// Queues WM_QUIT with `code` on the calling thread.
void postQuit(int code);

// Window 0 makes a timer of the calling thread, which needs a procedure.
bool setTimer(WindowId window, uintptr_t id, uint32_t periodMs, TimerProc proc);
bool killTimer(WindowId window, uintptr_t id);

// Runs what is ready now (messages queued before the call, due timers, other sources of the
// thread's context) and never blocks; returns how many messages and timers ran. A WM_QUIT
// stops it and lands in `*quitCode` (when given; else it is posted again).
int pump(std::optional<int>* quitCode);
// Blocks, dispatching every source of the thread, until `done` holds (checked before each
// wait) or a WM_QUIT arrives.
ModalResult runModal(const std::function<bool()>& done);

// True while the calling procedure runs a message that came through the queue (a post), false
// in a `send`, a timer or outside any message: how a modal loop tells a posted WM_CLOSE from
// one sent directly.
bool fromQueue();

// The loop's clock in milliseconds; an empty function restores the monotonic clock.
void setClock(std::function<uint64_t()> clock);
// What the loop's clock reads now, in milliseconds.
uint64_t now();

} // namespace vorn::msgloop

// The host's table of the operations above, in C form. A library checks `version` and `size`
// before it uses a field. Callbacks take a user pointer; `release`, when given, is called once
// the callback is no longer needed.
extern "C"
{
    struct VornMsgLoopWindowDescV1
    {
        const char* className;
        const char* caption;
        uintptr_t owner;
        int visible;
        int64_t (*proc)(void* user, uintptr_t window, uint32_t msg, uint64_t wParam, int64_t lParam);
        void* user;
        void (*release)(void* user);
    };

    struct VornMsgLoopInfoV1
    {
        int exists;
        uintptr_t owner;
        int visible;
        int enabled;
        int minimised;
        // Copied out up to the buffer, always NUL-terminated.
        char className[256];
        char caption[1024];
    };

    struct VornMsgLoopV1
    {
        uint32_t version;
        uint32_t size;
        uintptr_t (*createWindow)(const VornMsgLoopWindowDescV1* desc);
        int (*destroyWindow)(uintptr_t window);
        int (*isWindow)(uintptr_t window);
        void (*enumWindows)(int (*visit)(void* user, uintptr_t window), void* user);
        void (*info)(uintptr_t window, VornMsgLoopInfoV1* out);
        // field: 0 caption (text), 1 visible, 2 enabled, 3 minimised (value).
        int (*setState)(uintptr_t window, int field, int value, const char* text);
        int (*post)(uintptr_t window, uint32_t msg, uint64_t wParam, int64_t lParam);
        int64_t (*send)(uintptr_t window, uint32_t msg, uint64_t wParam, int64_t lParam);
        void (*postQuit)(int code);
        int (*setTimer)(uintptr_t window, uintptr_t id, uint32_t periodMs,
                        void (*proc)(uintptr_t, uint32_t, uintptr_t, uint32_t));
        int (*killTimer)(uintptr_t window, uintptr_t id);
        // Returns how many ran; *quit set to 1 and *quitCode when a WM_QUIT stopped it.
        int (*pump)(int* quit, int* quitCode);
        void (*runModal)(int (*done)(void* user), void* user, int* quit, int* quitCode);
        void (*setClock)(uint64_t (*clock)(void* user), void* user, void (*release)(void* user));
        int (*fromQueue)(void);
        uint64_t (*now)(void);
    };

    const VornMsgLoopV1* vorn_msgloop_v1(void);
}
