#pragma once

// Work handed from worker threads to the thread that made the dispatcher. Each thread that owns
// dispatchers has one hidden msgloop window; a posted task waits in a process-wide table under
// a numeric id until the window's message carrying that id runs it on the owner thread.
//
// - PostTask and StartWorker may be called from any thread; tasks run on the owner thread, one
//   at a time, in posting order, from its message loop (pump or runModal).
// - The last owner of a dispatcher destroys it: its pending tasks never run, its workers get
//   10,000 ms to end (a worker still running then is detached with one log line, so a body
//   must hold what it touches by shared ownership), and the thread's window goes with the
//   thread's last dispatcher.
// - A dispatcher whose window cannot be made, or a worker that cannot start, logs one line;
//   such a dispatcher posts nothing (PostTask is false). A body that throws ends its thread
//   with one line. A post costs the same however many tasks are pending.
// - No lock is held while a task or a worker body runs.

#include "platform/msgloop/MsgLoop.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kqh
{

// The dispatcher registry's one lock. Scoped use only (std::lock_guard); recursive, as a
// critical section is.
class CriticalSection
{
public:
    virtual ~CriticalSection() = default;
    void lock() { _mutex.lock(); }
    void unlock() { _mutex.unlock(); }

private:
    std::recursive_mutex _mutex;
};

// The window messages of a dispatcher window.
enum : uint32_t
{
    WM_DISPATCHER_RUN = vorn::msgloop::WM_USER + 100,
    WM_DISPATCHER_KILL_TIMER = vorn::msgloop::WM_USER + 102,
    WM_DISPATCHER_PUMP = vorn::msgloop::WM_USER + 103,
    WM_DISPATCHER_DESTROY = vorn::msgloop::WM_USER + 104,
};

inline constexpr const char* kDispatcherWindowClass = "{8DDAE87F-D88E-4CE7-BD59-680E9C5ADF45}";
// The pump timer's id, which task ids never take.
inline constexpr uintptr_t kPumpTimerId = 1;
inline constexpr uint32_t kFirstTaskId = 1000;
inline constexpr uint32_t kLastTaskId = 2000000000;
inline constexpr int kWorkerWaitMs = 10000;

using Task = std::function<void()>;

// One thread's hidden window: its dispatcher count and the pump timer's state (the window
// properties "IO_TIME" and "COMPLETE_TIMER").
struct DispatcherWindow
{
    vorn::msgloop::WindowId window = 0;
    int count = 0;
    uint64_t ioTime = 0;
    bool completeTimer = false;
};

// A worker's body and its end, shared by the thread and its dispatcher.
struct DispatcherWorker
{
    Task body;
    std::mutex mutex;
    std::condition_variable endedSignal;
    bool ended = false;
};

extern CriticalSection sDispatcherLock;
// Owner thread id to its window.
extern std::map<uint32_t, DispatcherWindow> sDispatcherWindows;
extern std::map<uint32_t, Task> sDispatcherTasks;
// 1000 at load: the first id handed out is 1001.
extern uint32_t sLastTaskId;

// The calling thread's id (the kernel's).
uint32_t currentThreadId();

class MsgDispatcher
{
public:
    MsgDispatcher();
    ~MsgDispatcher();
    MsgDispatcher(const MsgDispatcher&) = delete;
    MsgDispatcher& operator=(const MsgDispatcher&) = delete;

    // False when the owner thread's window could not be made.
    bool ok() const { return _window != 0; }
    uint32_t ownerThread() const { return _owner; }

    // Runs the task on the owner thread; false (the task discarded) when the run message
    // cannot be posted.
    bool PostTask(Task task);
    // Starts a thread that runs the body; false (one log line) when it cannot start.
    bool StartWorker(Task body);

private:
    struct WorkerEntry
    {
        std::thread thread;
        std::shared_ptr<DispatcherWorker> worker;
    };

    uint32_t _owner;
    vorn::msgloop::WindowId _window = 0;
    static constexpr size_t kFirstSweep = 64;

    std::vector<uint32_t> _taskIds;
    size_t _sweepAt = kFirstSweep;
    std::map<uint32_t, WorkerEntry> _workers;
};

// The procedure of every dispatcher window.
int64_t dispatcherWindowProc(vorn::msgloop::WindowId window, uint32_t msg, uint64_t wParam, int64_t lParam);
// Runs and forgets the task of that id; nothing when it is gone.
void runTask(uint32_t id);
// A worker thread's start: runs the body, then signals its end.
unsigned workerThreadStart(std::shared_ptr<DispatcherWorker> worker);
// The registry's unload: every pending task dropped.
void releaseDispatcherRegistry();

} // namespace kqh
