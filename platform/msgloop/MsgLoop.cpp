/*
 * Runs windows, posted messages, timers and modal loops on GLib main contexts. Each thread has a
 * queue with two GLib sources, one for messages and one for timers; other threads add work under
 * the queue's mutex and wake its context. The public functions go through a table of C functions,
 * either the program's or this module's own, so callbacks cross it as a plain function, a user
 * pointer and a release function. Windows and the clock live in one state with its own mutex, and
 * window procedures and clocks are called with neither mutex held.
 */
#include "platform/msgloop/MsgLoop.h"

#include "platform/logsink/LogSink.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorn::msgloop
{

namespace
{

using vorn::platform::logLine;
using vorn::platform::LogSeverity;

using CProc = int64_t (*)(void*, uintptr_t, uint32_t, uint64_t, int64_t);

// Window 0 marks a message for the thread itself, which is how WM_QUIT travels.
struct QueuedMessage
{
    WindowId window;
    uint32_t msg;
    uint64_t wParam;
    int64_t lParam;
    // Given out under the queue's mutex at the moment of posting, so numbers rise from front to
    // back and checking the front message is enough.
    uint64_t seq;
};

// Times are milliseconds on the scale of loopNow. A null proc means the window gets WM_TIMER
// instead. The serial tells this timer from a later one set under the same key.
struct LoopTimer
{
    uint32_t period;
    uint64_t due;
    TimerProc proc;
    uint64_t serial;
};

struct ThreadQueue;

// GLib allocates the whole struct but hands out a GSource pointer, so base must stay the first
// member for the casts to work. The queue pointer owns nothing.
struct QueueSource
{
    GSource base;
    ThreadQueue* queue;
};

// One thread's queue. `mutex` guards the messages and the timers, which other threads fill;
// the rest is the owner thread's alone.
struct ThreadQueue
{
    GMainContext* context = nullptr;
    // Set only when this module made the context and pushed it as the thread's default; only then
    // may it be popped.
    bool pushedContext = false;
    GSource* messageSource = nullptr;
    GSource* timerSource = nullptr;

    std::mutex mutex;
    std::deque<QueuedMessage> messages;
    uint64_t nextSeq = 0;
    // Keyed by window and timer id. Timers without a window use 0 and sit in the queue of the
    // thread that set them.
    std::map<std::pair<WindowId, uintptr_t>, LoopTimer> timers;
    uint64_t nextTimerSerial = 0;

    // Filled when WM_QUIT is dispatched and kept until a pump or modal loop takes it; meanwhile no
    // further message counts as ready.
    std::optional<int> quit;
    // Messages from this sequence number on wait for the next run of the loop (set by `pump`).
    uint64_t pumpLimit = UINT64_MAX;
    // Counts messages and timers run; tablePump reports the growth during its call.
    int ran = 0;
    // True while a posted message's procedure runs, but false inside a send or timer nested in it.
    bool inPosted = false;

    ~ThreadQueue()
    {
        if (context)
            g_main_context_unref(context);
    }
};

// The window map holds one reference and a running dispatch another, so a window erased by its own
// procedure lives until that dispatch lets go.
struct LoopWindow
{
    WindowId id = 0;
    std::string className;
    std::string caption;
    WindowId owner = 0;
    bool visible = false;
    bool enabled = true;
    bool minimised = false;
    // Makes a second destroy, for example from the WM_DESTROY procedure, return without effect.
    bool destroying = false;
    CProc proc = nullptr;
    void* user = nullptr;
    void (*release)(void*) = nullptr;
    std::thread::id thread;
    // Keeps the queue and its context valid for posts from other threads even after the owning
    // thread has ended.
    std::shared_ptr<ThreadQueue> queue;

    ~LoopWindow()
    {
        // Runs once no dispatch holds the window, so a procedure may destroy its own window.
        if (release)
            release(user);
    }
};

// Shared, so a loopNow in progress keeps its clock alive while another thread replaces it.
struct LoopClock
{
    uint64_t (*read)(void*) = nullptr;
    void* user = nullptr;
    void (*release)(void*) = nullptr;
    ~LoopClock()
    {
        if (release)
            release(user);
    }
};

// The windows and the clock of this module.
struct LoopState
{
    std::mutex mutex;
    std::map<WindowId, std::shared_ptr<LoopWindow>> windows; // ids grow: creation order
    // Ids start above 0, which leaves 0 free to mean no window.
    WindowId nextId = 0x10000;
    std::shared_ptr<LoopClock> clock;
};

LoopState& loopState()
{
    // Never destroyed: windows and sources may outlive static destruction at exit.
    static LoopState* state = new LoopState;
    return *state;
}

uint64_t loopNow()
{
    std::shared_ptr<LoopClock> clock;
    {
        LoopState& state = loopState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Copied under the lock and called after it: the mutex isn't recursive, so a clock that
        // asked about a window would otherwise deadlock.
        clock = state.clock;
    }
    if (clock)
        return clock->read(clock->user);
    // GLib counts microseconds: 5250700 becomes 5250 ms.
    return static_cast<uint64_t>(g_get_monotonic_time() / 1000);
}

// The returned reference keeps the window alive after the lock is gone, even if it is destroyed
// meanwhile.
std::shared_ptr<LoopWindow> findWindow(WindowId window)
{
    LoopState& state = loopState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.windows.find(window);
    if (it == state.windows.end())
        return nullptr;
    return it->second;
}

std::shared_ptr<ThreadQueue> queueOf(WindowId window)
{
    LoopState& state = loopState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.windows.find(window);
    if (it == state.windows.end())
        return nullptr;
    return it->second->queue;
}

bool messageReady(ThreadQueue* queue)
{
    if (queue->quit)
        return false;
    std::lock_guard<std::mutex> lock(queue->mutex);
    // With a limit of 10, message 9 is ready, while message 10 waits for a later run.
    return !queue->messages.empty() && queue->messages.front().seq < queue->pumpLimit;
}

int64_t deliver(const std::shared_ptr<LoopWindow>& window, uint32_t msg, uint64_t wParam, int64_t lParam)
{
    if (!window->proc)
        return 0;
    return window->proc(window->user, window->id, msg, wParam, lParam);
}

// A send or a timer inside a posted message's procedure.
int64_t deliverDirect(ThreadQueue& queue, const std::shared_ptr<LoopWindow>& window, uint32_t msg,
                      uint64_t wParam, int64_t lParam)
{
    // The flag is cleared for the nested call and put back afterwards, so fromQueue answers true
    // again in the rest of the posted message's procedure.
    bool outer = std::exchange(queue.inPosted, false);
    int64_t result = deliver(window, msg, wParam, lParam);
    queue.inPosted = outer;
    return result;
}

// The timeout of -1 sets no time limit on the wait; enqueue wakes the context when a message
// arrives.
gboolean messagePrepare(GSource* source, gint* timeout)
{
    *timeout = -1;
    return messageReady(reinterpret_cast<QueueSource*>(source)->queue);
}

gboolean messageCheck(GSource* source)
{
    return messageReady(reinterpret_cast<QueueSource*>(source)->queue);
}

// One message per dispatch, so a modal loop sees its condition between two messages.
gboolean messageDispatch(GSource* source, GSourceFunc, gpointer)
{
    ThreadQueue* queue = reinterpret_cast<QueueSource*>(source)->queue;
    QueuedMessage message{};
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (queue->messages.empty() || queue->messages.front().seq >= queue->pumpLimit)
            return G_SOURCE_CONTINUE;
        // Taken off before its procedure runs, so a modal loop inside that procedure goes on with
        // the next message and doesn't see this one twice.
        message = queue->messages.front();
        queue->messages.pop_front();
    }
    if (message.window == 0 && message.msg == WM_QUIT)
    {
        queue->quit = static_cast<int>(message.wParam);
        // Every path returns G_SOURCE_CONTINUE, because GLib would otherwise remove the source and
        // the thread would get no more messages.
        return G_SOURCE_CONTINUE;
    }
    // Messages for a window destroyed since the post are dropped here and don't count as run.
    std::shared_ptr<LoopWindow> window = findWindow(message.window);
    if (!window)
        return G_SOURCE_CONTINUE;
    ++queue->ran;
    // Saved and restored: a sent message inside a posted one is not from the queue.
    bool outer = std::exchange(queue->inPosted, true);
    deliver(window, message.msg, message.wParam, message.lParam);
    queue->inPosted = outer;
    return G_SOURCE_CONTINUE;
}

// Serves both prepare and check; check passes no timeout. The earliest due time is found under the
// lock, but the clock is read after it, since a custom clock is outside code.
bool timerDue(ThreadQueue* queue, gint* timeout)
{
    uint64_t next = UINT64_MAX;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        for (const auto& [key, timer] : queue->timers)
            next = std::min(next, timer.due);
    }
    if (next == UINT64_MAX)
    {
        if (timeout)
            *timeout = -1;
        return false;
    }
    uint64_t now = loopNow();
    if (next <= now)
        return true;
    // For a timer due at 1250 with the clock at 1200, GLib may sleep 50 ms. The cap keeps long
    // waits within gint.
    if (timeout)
        *timeout = static_cast<gint>(std::min<uint64_t>(next - now, INT_MAX));
    return false;
}

gboolean timerPrepare(GSource* source, gint* timeout)
{
    return timerDue(reinterpret_cast<QueueSource*>(source)->queue, timeout);
}

gboolean timerCheck(GSource* source)
{
    return timerDue(reinterpret_cast<QueueSource*>(source)->queue, nullptr);
}

// Works in two passes: the due timers are listed under the lock, then run one by one without it,
// so that procedures can set and kill timers themselves.
gboolean timerDispatch(GSource* source, GSourceFunc, gpointer)
{
    ThreadQueue* queue = reinterpret_cast<QueueSource*>(source)->queue;
    uint64_t now = loopNow();
    std::vector<std::pair<std::pair<WindowId, uintptr_t>, uint64_t>> due;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        for (auto& [key, timer] : queue->timers)
            if (timer.due <= now)
                due.emplace_back(key, timer.serial);
    }
    for (const auto& [key, serial] : due)
    {
        TimerProc proc = nullptr;
        {
            // An earlier procedure may have killed or replaced this timer.
            std::lock_guard<std::mutex> lock(queue->mutex);
            auto it = queue->timers.find(key);
            if (it == queue->timers.end() || it->second.serial != serial)
                continue;
            // Moved forward before the procedure runs; otherwise a modal loop inside it would find
            // the timer still due and enter it again at once. Counting from now also skips missed
            // periods: with period 100, due 1000 and now 1350, the next is 1450.
            it->second.due = now + it->second.period;
            proc = it->second.proc;
        }
        ++queue->ran;
        if (proc)
        {
            bool outer = std::exchange(queue->inPosted, false);
            // Only the low 32 bits of the time are passed, so the value wraps after about 49.7
            // days of milliseconds.
            proc(key.first, WM_TIMER, key.second, static_cast<uint32_t>(now));
            queue->inPosted = outer;
        }
        else if (std::shared_ptr<LoopWindow> window = findWindow(key.first))
        {
            deliverDirect(*queue, window, WM_TIMER, key.second, 0);
        }
        // A timer comes after painting and input: the next period counts from the end of this
        // one's procedure, so a procedure slower than its period leaves the loop free between
        // two runs instead of keeping the timer due for ever.
        const uint64_t after = loopNow();
        std::lock_guard<std::mutex> lock(queue->mutex);
        // Looked up again because the procedure may have killed the timer or set a new one, whose
        // own due time must stand.
        auto it = queue->timers.find(key);
        if (it != queue->timers.end() && it->second.serial == serial)
            it->second.due = std::max(it->second.due, after + it->second.period);
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs s_messageFuncs = {messagePrepare, messageCheck, messageDispatch, nullptr, nullptr, nullptr};
GSourceFuncs s_timerFuncs = {timerPrepare, timerCheck, timerDispatch, nullptr, nullptr, nullptr};

// The caller owns the reference from g_source_new and the context takes its own on attaching, so
// teardown needs both g_source_destroy and g_source_unref.
GSource* attachSource(ThreadQueue* queue, GSourceFuncs* funcs, const char* name)
{
    GSource* source = g_source_new(funcs, sizeof(QueueSource));
    reinterpret_cast<QueueSource*>(source)->queue = queue;
    g_source_set_name(source, name);
    // Modal loops run inside message and timer procedures.
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, queue->context);
    return source;
}

// The calling thread's queue, made on first use; its sources go with the thread.
struct ThreadQueueHolder
{
    std::shared_ptr<ThreadQueue> queue;
    // Runs on the ending thread. The sources hold a bare queue pointer, so they are destroyed
    // before the holder's reference goes; windows may keep the queue itself longer.
    ~ThreadQueueHolder()
    {
        if (!queue)
            return;
        g_source_destroy(queue->messageSource);
        g_source_unref(queue->messageSource);
        g_source_destroy(queue->timerSource);
        g_source_unref(queue->timerSource);
        queue->messageSource = nullptr;
        queue->timerSource = nullptr;
        if (queue->pushedContext)
            g_main_context_pop_thread_default(queue->context);
    }
};

const std::shared_ptr<ThreadQueue>& currentQueuePtr()
{
    thread_local ThreadQueueHolder holder;
    if (!holder.queue)
    {
        auto queue = std::make_shared<ThreadQueue>();
        // On Linux the main thread's id equals the process id. That thread joins GLib's default
        // context, so whoever iterates it also runs these messages.
        if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid())
        {
            queue->context = g_main_context_ref(g_main_context_default());
        }
        else if (GMainContext* own = g_main_context_get_thread_default())
        {
            queue->context = g_main_context_ref(own);
        }
        else
        {
            queue->context = g_main_context_new();
            g_main_context_push_thread_default(queue->context);
            queue->pushedContext = true;
        }
        queue->messageSource = attachSource(queue.get(), &s_messageFuncs, "vorn msgloop messages");
        queue->timerSource = attachSource(queue.get(), &s_timerFuncs, "vorn msgloop timers");
        holder.queue = std::move(queue);
    }
    return holder.queue;
}

ThreadQueue& currentQueue()
{
    return *currentQueuePtr();
}

// --- the table's operations -------------------------------------------------------------

void copyText(char* out, size_t size, const std::string& text)
{
    // One byte is kept for the terminator, so size must be at least 1: a text of 10 bytes in a
    // buffer of 8 keeps 7.
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

uintptr_t tableCreateWindow(const VornMsgLoopWindowDescV1* desc);

// The order matters: WM_DESTROY arrives while the id is still valid, then the id and the timers
// go, and WM_NCDESTROY comes last through the reference held here. Only the owning thread may do
// this.
int tableDestroyWindow(uintptr_t id)
{
    std::shared_ptr<LoopWindow> window = findWindow(id);
    if (!window)
    {
        logLine(LogSeverity::Warning, "msgloop: destroyWindow of " + std::to_string(id) + ": no such window");
        return 0;
    }
    if (window->thread != std::this_thread::get_id())
    {
        logLine(LogSeverity::Warning,
                "msgloop: destroyWindow of " + std::to_string(id) + " from a thread that does not own it");
        return 0;
    }
    if (window->destroying)
        return 0;
    window->destroying = true;
    ThreadQueue& queue = currentQueue();
    deliverDirect(queue, window, WM_DESTROY, 0, 0);
    {
        LoopState& state = loopState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // From here isWindow is false and new posts fail; messages already queued are left for
        // messageDispatch to drop.
        state.windows.erase(id);
    }
    {
        // Done after the WM_DESTROY call, so timers set by that procedure are removed as well.
        std::lock_guard<std::mutex> lock(window->queue->mutex);
        auto& timers = window->queue->timers;
        for (auto it = timers.begin(); it != timers.end();)
            it = it->first.first == id ? timers.erase(it) : std::next(it);
    }
    deliverDirect(queue, window, WM_NCDESTROY, 0, 0);
    return 1;
}

int tableIsWindow(uintptr_t id)
{
    return findWindow(id) ? 1 : 0;
}

void tableEnumWindows(int (*visit)(void*, uintptr_t), void* user)
{
    // The ids are copied first so that visit may create or destroy windows. It can therefore be
    // given an id that an earlier visit destroyed, and it sees no window made meanwhile.
    std::vector<WindowId> ids;
    {
        LoopState& state = loopState();
        std::lock_guard<std::mutex> lock(state.mutex);
        ids.reserve(state.windows.size());
        for (const auto& [id, window] : state.windows)
            ids.push_back(id);
    }
    for (WindowId id : ids)
        if (!visit(user, id))
            break;
}

void tableInfo(uintptr_t id, VornMsgLoopInfoV1* out)
{
    // Cleared first, so an unknown id reads as not existing, with empty texts.
    std::memset(out, 0, sizeof(*out));
    LoopState& state = loopState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.windows.find(id);
    if (it == state.windows.end())
        return;
    const LoopWindow& window = *it->second;
    out->exists = 1;
    out->owner = window.owner;
    out->visible = window.visible;
    out->enabled = window.enabled;
    out->minimised = window.minimised;
    copyText(out->className, sizeof(out->className), window.className);
    copyText(out->caption, sizeof(out->caption), window.caption);
}

// The field numbers are a contract with setCaption, setVisible, setEnabled and setMinimised. Only
// the record changes; the window gets no message about it.
int tableSetState(uintptr_t id, int field, int value, const char* text)
{
    LoopState& state = loopState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.windows.find(id);
    if (it == state.windows.end())
        return 0;
    LoopWindow& window = *it->second;
    switch (field)
    {
    case 0:
        window.caption = text ? text : "";
        return 1;
    case 1:
        window.visible = value != 0;
        return 1;
    case 2:
        window.enabled = value != 0;
        return 1;
    case 3:
        window.minimised = value != 0;
        return 1;
    default:
        return 0;
    }
}

bool enqueue(ThreadQueue& queue, WindowId window, uint32_t msg, uint64_t wParam, int64_t lParam)
{
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        // The number is taken and the message appended under one lock, so two posting threads
        // can't put them out of order.
        queue.messages.push_back({window, msg, wParam, lParam, queue.nextSeq++});
    }
    // The owner may be asleep in a blocking iteration with no timeout, and only this wake makes it
    // look at the queue again.
    g_main_context_wakeup(queue.context);
    return true;
}

int tablePost(uintptr_t id, uint32_t msg, uint64_t wParam, int64_t lParam)
{
    // Only the queue is touched: the window itself belongs to its thread.
    std::shared_ptr<ThreadQueue> queue = queueOf(id);
    if (!queue)
        return 0;
    return enqueue(*queue, id, msg, wParam, lParam) ? 1 : 0;
}

// Calls the procedure directly, ahead of anything queued. A call from another thread is refused
// with 0 and doesn't wait for the owner.
int64_t tableSend(uintptr_t id, uint32_t msg, uint64_t wParam, int64_t lParam)
{
    std::shared_ptr<LoopWindow> window = findWindow(id);
    if (!window)
        return 0;
    if (window->thread != std::this_thread::get_id())
    {
        logLine(LogSeverity::Warning, "msgloop: send of message " + std::to_string(msg) + " to window " +
                                          std::to_string(id) + " from another thread");
        return 0;
    }
    return deliverDirect(currentQueue(), window, msg, wParam, lParam);
}

void tablePostQuit(int code)
{
    // Quit takes its place behind messages already posted, so those run first. Widening through
    // int64_t lets a negative code such as -1 come back unchanged in messageDispatch.
    enqueue(currentQueue(), 0, WM_QUIT, static_cast<uint64_t>(static_cast<int64_t>(code)), 0);
}

// A window's timer goes into the queue of the window's thread and fires there, whichever thread
// sets it.
int tableSetTimer(uintptr_t id, uintptr_t timerId, uint32_t periodMs, TimerProc proc)
{
    if (id == 0 && !proc)
    {
        logLine(LogSeverity::Warning,
                "msgloop: setTimer " + std::to_string(timerId) + " without a window needs a procedure");
        return 0;
    }
    std::shared_ptr<ThreadQueue> queue;
    ThreadQueue* target = nullptr;
    if (id == 0)
    {
        target = &currentQueue();
    }
    else
    {
        queue = queueOf(id);
        if (!queue)
        {
            logLine(LogSeverity::Warning, "msgloop: setTimer " + std::to_string(timerId) + " on window " +
                                              std::to_string(id) + ": no such window");
            return 0;
        }
        target = queue.get();
    }
    // A period of 0 becomes kTimerMinimumMs.
    uint32_t period = std::clamp(periodMs, kTimerMinimumMs, kTimerMaximumMs);
    uint64_t due = loopNow() + period;
    {
        std::lock_guard<std::mutex> lock(target->mutex);
        // Setting an existing pair of window and id replaces that timer. The fresh serial makes a
        // timerDispatch in progress leave the new one alone.
        target->timers[{id, timerId}] = LoopTimer{period, due, proc, target->nextTimerSerial++};
    }
    g_main_context_wakeup(target->context);
    return 1;
}

// With window 0 only the calling thread's own timers can be found.
int tableKillTimer(uintptr_t id, uintptr_t timerId)
{
    ThreadQueue* target = nullptr;
    std::shared_ptr<ThreadQueue> queue;
    if (id == 0)
    {
        target = &currentQueue();
    }
    else
    {
        queue = queueOf(id);
        if (!queue)
            return 0;
        target = queue.get();
    }
    // Killing a timer that is gone is a normal race (it fired its last time), not worth a line.
    std::lock_guard<std::mutex> lock(target->mutex);
    return target->timers.erase({id, timerId}) ? 1 : 0;
}

int tablePump(int* quit, int* quitCode)
{
    ThreadQueue& queue = currentQueue();
    uint64_t savedLimit = queue.pumpLimit;
    size_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        // Only messages already queued may run. With 7 to 9 waiting and nextSeq 10, one posted by
        // their procedures gets 10 and stays. The minimum keeps a nested pump within the outer
        // one's limit.
        queue.pumpLimit = std::min(savedLimit, queue.nextSeq);
        queued = queue.messages.size();
    }
    int before = queue.ran;
    // One message per iteration; the margin lets the other ready sources run, and a source that
    // is always ready cannot hold the call.
    size_t iterations = 0;
    // FALSE means don't block: the loop stops once nothing is ready. For three queued messages it
    // makes at most 19 iterations.
    while (!queue.quit && iterations < queued + 16 && g_main_context_iteration(queue.context, FALSE))
        ++iterations;
    queue.pumpLimit = savedLimit;
    *quit = 0;
    if (queue.quit)
    {
        *quit = 1;
        *quitCode = *queue.quit;
        // Taken out so that the next pump or modal loop on this thread can run.
        queue.quit.reset();
    }
    // The difference also includes what nested loops ran during this call.
    return queue.ran - before;
}

void tableRunModal(int (*done)(void*), void* user, int* quit, int* quitCode)
{
    ThreadQueue& queue = currentQueue();
    // A modal loop inside a pump sees what is posted meanwhile.
    uint64_t savedLimit = queue.pumpLimit;
    queue.pumpLimit = UINT64_MAX;
    *quit = 0;
    // A pending quit is tested before done, so it wins when both hold. done is asked before the
    // first iteration too, so a condition already true runs no message.
    while (true)
    {
        if (queue.quit)
        {
            *quit = 1;
            *quitCode = *queue.quit;
            queue.quit.reset();
            break;
        }
        if (done(user))
            break;
        // Blocks until some source has run, so done is asked again only after activity on this
        // context.
        g_main_context_iteration(queue.context, TRUE);
    }
    queue.pumpLimit = savedLimit;
}

// A null read brings back the monotonic clock. Ownership of user passes in either way, so without
// a read it is released at once.
void tableSetClock(uint64_t (*read)(void*), void* user, void (*release)(void*))
{
    std::shared_ptr<LoopClock> clock;
    if (read)
    {
        clock = std::make_shared<LoopClock>();
        clock->read = read;
        clock->user = user;
        clock->release = release;
    }
    else if (release)
    {
        release(user);
    }
    // Declared outside the locked block so that the old clock's release function runs after the
    // mutex is free.
    std::shared_ptr<LoopClock> old;
    {
        LoopState& state = loopState();
        std::lock_guard<std::mutex> lock(state.mutex);
        old = std::exchange(state.clock, std::move(clock));
    }
}

int tableFromQueue()
{
    return currentQueue().inPosted ? 1 : 0;
}

uint64_t tableNow()
{
    return loopNow();
}

// The calling thread becomes the owner. The texts are copied because the description's pointers
// need to last only for this call, and no message announces the new window.
uintptr_t tableCreateWindow(const VornMsgLoopWindowDescV1* desc)
{
    auto window = std::make_shared<LoopWindow>();
    window->queue = currentQueuePtr();
    window->className = desc->className ? desc->className : "";
    window->caption = desc->caption ? desc->caption : "";
    window->owner = desc->owner;
    window->visible = desc->visible != 0;
    window->proc = desc->proc;
    window->user = desc->user;
    window->release = desc->release;
    window->thread = std::this_thread::get_id();
    LoopState& state = loopState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The id is chosen and the window stored under the same lock, so no other thread can look up
    // an id without its window.
    window->id = state.nextId++;
    state.windows.emplace(window->id, window);
    return window->id;
}

// Filled by position, so the entries must stay in the order of the struct's members.
const VornMsgLoopV1 s_ownTable = {
    1,
    sizeof(VornMsgLoopV1),
    tableCreateWindow,
    tableDestroyWindow,
    tableIsWindow,
    tableEnumWindows,
    tableInfo,
    tableSetState,
    tablePost,
    tableSend,
    tablePostQuit,
    tableSetTimer,
    tableKillTimer,
    tablePump,
    tableRunModal,
    tableSetClock,
    tableFromQueue,
    tableNow,
};

// The host's table when the program exports one, else this module's own.
const VornMsgLoopV1& loopTable()
{
    // Decided once, on first use, and kept for the life of the module, so windows never move
    // between two tables.
    static const VornMsgLoopV1* table = []
    {
        using Entry = const VornMsgLoopV1* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(RTLD_DEFAULT, "vorn_msgloop_v1"));
        const VornMsgLoopV1* host = entry ? entry() : nullptr;
        // A larger table from the program is accepted, a smaller one isn't, since calls could
        // reach past its end.
        if (host && host->version >= 1 && host->size >= sizeof(VornMsgLoopV1))
            return host;
        if (host)
            logLine(LogSeverity::Warning, "msgloop: vorn_msgloop_v1 of version " +
                                              std::to_string(host->version) +
                                              " is not usable; this module keeps its own windows");
        else
            logLine(LogSeverity::Warning,
                    "msgloop: no vorn_msgloop_v1 in the program; this module keeps its own windows");
        return &s_ownTable;
    }();
    return *table;
}

// The procedure runs inside a GLib source or another module's call: nothing it throws (an
// allocation, a library's own exception) may unwind past here.
int64_t callWindowProc(void* user, uintptr_t window, uint32_t msg, uint64_t wParam, int64_t lParam)
{
    try
    {
        return (*static_cast<WindowProc*>(user))(window, msg, wParam, lParam);
    }
    catch (const std::exception& error)
    {
        vorn::platform::logLine(vorn::platform::LogSeverity::Error,
                                "msgloop: message " + std::to_string(msg) + " to window " +
                                    std::to_string(window) + " stopped by: " + error.what());
    }
    // A message stopped by an exception answers 0, like a window without a procedure.
    return 0;
}

// Frees the copy made in createWindow; the deletion stays in the module that allocated it even
// when the program's table holds the window.
void releaseWindowProc(void* user)
{
    delete static_cast<WindowProc*>(user);
}

uint64_t callClock(void* user)
{
    return (*static_cast<std::function<uint64_t()>*>(user))();
}

void releaseClock(void* user)
{
    delete static_cast<std::function<uint64_t()>*>(user);
}

} // namespace

namespace detail
{
const VornMsgLoopV1* ownTable()
{
    return &s_ownTable;
}
} // namespace detail

WindowId createWindow(const WindowDesc& desc)
{
    VornMsgLoopWindowDescV1 c{};
    // These pointers borrow the description's strings and are valid only during the call.
    c.className = desc.className.c_str();
    c.caption = desc.caption.c_str();
    c.owner = desc.owner;
    c.visible = desc.visible ? 1 : 0;
    if (desc.proc)
    {
        c.proc = callWindowProc;
        // The window needs a procedure that outlives desc, so it gets a heap copy, which
        // releaseWindowProc frees.
        c.user = new WindowProc(desc.proc);
        c.release = releaseWindowProc;
    }
    return loopTable().createWindow(&c);
}

bool destroyWindow(WindowId window)
{
    return loopTable().destroyWindow(window) != 0;
}

bool isWindow(WindowId window)
{
    return window != 0 && loopTable().isWindow(window) != 0;
}

void enumWindows(const std::function<bool(WindowId)>& visit)
{
    // A lambda without captures can pass as a C function pointer; the address of visit travels as
    // user, which is valid because the call ends before visit does.
    loopTable().enumWindows(
        [](void* user, uintptr_t window) -> int
        { return (*static_cast<const std::function<bool(WindowId)>*>(user))(window) ? 1 : 0; },
        const_cast<std::function<bool(WindowId)>*>(&visit));
}

WindowInfo info(WindowId window)
{
    auto c = std::make_unique<VornMsgLoopInfoV1>();
    loopTable().info(window, c.get());
    WindowInfo result;
    if (!c->exists)
        return result;
    result.exists = true;
    result.className = c->className;
    // A text too long for the C struct's fixed buffer comes back cut when this module's own table
    // filled it.
    result.caption = c->caption;
    result.owner = c->owner;
    result.visible = c->visible != 0;
    result.enabled = c->enabled != 0;
    result.minimised = c->minimised != 0;
    return result;
}

bool setCaption(WindowId window, const std::string& caption)
{
    return loopTable().setState(window, 0, 0, caption.c_str()) != 0;
}

bool setVisible(WindowId window, bool visible)
{
    return loopTable().setState(window, 1, visible ? 1 : 0, nullptr) != 0;
}

bool setEnabled(WindowId window, bool enabled)
{
    return loopTable().setState(window, 2, enabled ? 1 : 0, nullptr) != 0;
}

bool setMinimised(WindowId window, bool minimised)
{
    return loopTable().setState(window, 3, minimised ? 1 : 0, nullptr) != 0;
}

bool post(WindowId window, uint32_t msg, uint64_t wParam, int64_t lParam)
{
    // 0 is the queue's mark for the thread itself, so it is refused as a target here.
    if (window == 0)
    {
        logLine(LogSeverity::Warning, "msgloop: post of message " + std::to_string(msg) + " to window 0");
        return false;
    }
    return loopTable().post(window, msg, wParam, lParam) != 0;
}

int64_t send(WindowId window, uint32_t msg, uint64_t wParam, int64_t lParam)
{
    return loopTable().send(window, msg, wParam, lParam);
}

void postQuit(int code)
{
    loopTable().postQuit(code);
}

bool setTimer(WindowId window, uintptr_t id, uint32_t periodMs, TimerProc proc)
{
    return loopTable().setTimer(window, id, periodMs, proc) != 0;
}

bool killTimer(WindowId window, uintptr_t id)
{
    return loopTable().killTimer(window, id) != 0;
}

// A quit that the caller has no place for is posted again, so an outer loop on this thread still
// gets it.
int pump(std::optional<int>* quitCode)
{
    int quit = 0;
    int code = 0;
    int ran = loopTable().pump(&quit, &code);
    if (quit)
    {
        if (quitCode)
            *quitCode = code;
        else
            loopTable().postQuit(code);
    }
    return ran;
}

ModalResult runModal(const std::function<bool()>& done)
{
    int quit = 0;
    int code = 0;
    loopTable().runModal([](void* user) -> int
                         { return (*static_cast<const std::function<bool()>*>(user))() ? 1 : 0; },
                         const_cast<std::function<bool()>*>(&done), &quit, &code);
    // The code stays 0 when done ended the loop, so the quit flag has to be read first.
    return ModalResult{quit != 0, code};
}

bool fromQueue()
{
    return loopTable().fromQueue() != 0;
}

uint64_t now()
{
    return loopTable().now();
}

void setClock(std::function<uint64_t()> clock)
{
    // An empty function can't be called, so it is turned into the request for the default clock.
    if (!clock)
    {
        loopTable().setClock(nullptr, nullptr, nullptr);
        return;
    }
    // The heap copy belongs to the clock record, and releaseClock frees it once the clock is
    // replaced and no reader holds it.
    loopTable().setClock(callClock, new std::function<uint64_t()>(std::move(clock)), releaseClock);
}

} // namespace vorn::msgloop
