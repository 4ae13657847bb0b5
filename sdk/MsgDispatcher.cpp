#include "sdk/MsgDispatcher.h"

#include "sdk/SdkLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <system_error>

namespace kqh
{

namespace msgloop = vorn::msgloop;

CriticalSection sDispatcherLock;
std::map<uint32_t, DispatcherWindow> sDispatcherWindows;
std::map<uint32_t, Task> sDispatcherTasks;
uint32_t sLastTaskId = kFirstTaskId;

namespace
{
// The pump timer stops after this much silence since the last pump request.
constexpr uint64_t kPumpIdleMs = 5000;
constexpr uint32_t kPumpPeriodMs = 10;

DispatcherWindow* dispatcherWindowOf(msgloop::WindowId window)
{
    for (auto& [thread, entry] : sDispatcherWindows)
        if (entry.window == window)
            return &entry;
    return nullptr;
}
} // namespace

uint32_t currentThreadId()
{
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

MsgDispatcher::MsgDispatcher() : _owner(currentThreadId())
{
    std::lock_guard lock(sDispatcherLock);
    auto found = sDispatcherWindows.find(_owner);
    if (found != sDispatcherWindows.end())
    {
        ++found->second.count;
        _window = found->second.window;
        return;
    }
    msgloop::WindowDesc desc;
    desc.className = kDispatcherWindowClass;
    desc.proc = &dispatcherWindowProc;
    _window = msgloop::createWindow(desc);
    if (_window == 0)
    {
        qznet::writeLog("MsgDispatcher: can't create the dispatcher window of thread " +
                        std::to_string(_owner));
        return;
    }
    sDispatcherWindows[_owner] = DispatcherWindow{_window, 1, 0, false};
}

MsgDispatcher::~MsgDispatcher()
{
    const bool onOwner = currentThreadId() == _owner;
    {
        std::lock_guard lock(sDispatcherLock);
        for (const uint32_t id : _taskIds)
        {
            if (sDispatcherTasks.erase(id) == 0)
                continue;
            if (onOwner)
                msgloop::killTimer(_window, id);
            else
                msgloop::post(_window, WM_DISPATCHER_KILL_TIMER, id, 0);
        }
        _taskIds.clear();
    }

    std::map<uint32_t, WorkerEntry> workers;
    {
        std::lock_guard lock(sDispatcherLock);
        workers.swap(_workers);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWorkerWaitMs);
    for (auto& [id, entry] : workers)
    {
        bool ended = false;
        {
            DispatcherWorker& worker = *entry.worker;
            std::unique_lock wait(worker.mutex);
            ended = worker.endedSignal.wait_until(wait, deadline, [&worker] { return worker.ended; });
        }
        if (ended)
        {
            entry.thread.join();
            continue;
        }
        // It holds its body and what the body touches by shared ownership; it ends on its own.
        qznet::writeLog("MsgDispatcher: worker thread " + std::to_string(id) + " did not end within " +
                        std::to_string(kWorkerWaitMs) + " ms; it is left to finish alone");
        entry.thread.detach();
    }

    if (_window == 0)
        return;
    std::lock_guard lock(sDispatcherLock);
    auto found = sDispatcherWindows.find(_owner);
    if (found == sDispatcherWindows.end() || --found->second.count > 0)
        return;
    const msgloop::WindowId window = found->second.window;
    sDispatcherWindows.erase(found);
    if (onOwner)
        msgloop::destroyWindow(window);
    else
        msgloop::post(window, WM_DISPATCHER_DESTROY, 0, 0);
}

bool MsgDispatcher::PostTask(Task task)
{
    std::lock_guard lock(sDispatcherLock);
    // Ids of tasks that ran are swept once the list has doubled since the last sweep, so a post
    // costs the same however many are pending under the process-wide lock.
    if (_taskIds.size() >= _sweepAt)
    {
        std::erase_if(_taskIds, [](uint32_t id) { return !sDispatcherTasks.contains(id); });
        _sweepAt = std::max<size_t>(kFirstSweep, _taskIds.size() * 2);
    }
    auto window = sDispatcherWindows.find(_owner);
    if (_window == 0 || window == sDispatcherWindows.end())
        return false;
    uint32_t id = 0;
    do
    {
        id = ++sLastTaskId;
        if (id > kLastTaskId)
            id = sLastTaskId = kFirstTaskId;
    } while (sDispatcherTasks.contains(id));
    sDispatcherTasks.emplace(id, std::move(task));
    if (!msgloop::post(window->second.window, WM_DISPATCHER_RUN, id, 0))
    {
        sDispatcherTasks.erase(id);
        return false;
    }
    _taskIds.push_back(id);
    return true;
}

bool MsgDispatcher::StartWorker(Task body)
{
    auto worker = std::make_shared<DispatcherWorker>();
    worker->body = std::move(body);
    // Entered under the lock before the thread can end, so the destructor always finds it.
    std::lock_guard lock(sDispatcherLock);
    std::thread thread;
    try
    {
        thread = std::thread(&workerThreadStart, worker);
    }
    catch (const std::system_error& error)
    {
        qznet::writeLog(std::string("MsgDispatcher: can't start a worker thread: ") + error.what());
        return false;
    }
    const uint32_t key = static_cast<uint32_t>(std::hash<std::thread::id>{}(thread.get_id()));
    _workers.emplace(key, WorkerEntry{std::move(thread), std::move(worker)});
    return true;
}

unsigned workerThreadStart(std::shared_ptr<DispatcherWorker> worker)
{
    Task body;
    {
        std::lock_guard lock(sDispatcherLock);
        body = worker->body;
    }
    // A thread's top function lets nothing escape; the body's work is lost, with its line.
    try
    {
        body();
    }
    catch (const std::bad_alloc&)
    {
        try
        {
            qznet::writeLog("MsgDispatcher: a worker thread ran out of memory; its work is lost");
        }
        catch (const std::bad_alloc&)
        {
            // Not even the line fits: the stderr copy of it needs nothing.
            static const char line[] = "MsgDispatcher: a worker thread ran out of memory; its work is lost\n";
            (void)!::write(2, line, sizeof line - 1);
        }
    }
    catch (const std::exception& error)
    {
        qznet::writeLog(std::string("MsgDispatcher: a worker thread failed (") + error.what() +
                        "); its work is lost");
    }
    {
        std::lock_guard lock(worker->mutex);
        worker->ended = true;
    }
    worker->endedSignal.notify_all();
    return 0;
}

void runTask(uint32_t id)
{
    Task task;
    {
        std::lock_guard lock(sDispatcherLock);
        auto found = sDispatcherTasks.find(id);
        if (found == sDispatcherTasks.end())
            return;
        task = std::move(found->second);
        sDispatcherTasks.erase(found);
    }
    if (task)
        task();
}

int64_t dispatcherWindowProc(msgloop::WindowId window, uint32_t msg, uint64_t wParam, int64_t lParam)
{
    switch (msg)
    {
    case WM_DISPATCHER_RUN:
        if (lParam == 0)
            runTask(static_cast<uint32_t>(wParam));
        else
            msgloop::setTimer(window, static_cast<uintptr_t>(wParam),
                              static_cast<uint32_t>(std::min<int64_t>(lParam, msgloop::kTimerMaximumMs)),
                              nullptr);
        return 0;
    case msgloop::WM_TIMER:
        if (wParam != kPumpTimerId)
        {
            msgloop::killTimer(window, static_cast<uintptr_t>(wParam));
            runTask(static_cast<uint32_t>(wParam));
            return 0;
        }
        {
            // Nothing here waits for queued completions: the pump only keeps its idle stop.
            std::lock_guard lock(sDispatcherLock);
            DispatcherWindow* entry = dispatcherWindowOf(window);
            if (!entry || msgloop::now() - entry->ioTime > kPumpIdleMs)
            {
                msgloop::killTimer(window, kPumpTimerId);
                if (entry)
                {
                    entry->completeTimer = false;
                    entry->ioTime = 0;
                }
            }
        }
        return 0;
    case WM_DISPATCHER_KILL_TIMER:
        msgloop::killTimer(window, static_cast<uintptr_t>(wParam));
        return 0;
    case WM_DISPATCHER_PUMP:
    {
        std::lock_guard lock(sDispatcherLock);
        DispatcherWindow* entry = dispatcherWindowOf(window);
        if (!entry)
            return 0;
        entry->ioTime = msgloop::now();
        if (!entry->completeTimer)
        {
            msgloop::setTimer(window, kPumpTimerId, kPumpPeriodMs, nullptr);
            entry->completeTimer = true;
        }
        return 0;
    }
    case WM_DISPATCHER_DESTROY:
        msgloop::destroyWindow(window);
        return 0;
    case msgloop::WM_DESTROY:
    {
        std::lock_guard lock(sDispatcherLock);
        if (DispatcherWindow* entry = dispatcherWindowOf(window))
        {
            entry->completeTimer = false;
            entry->ioTime = 0;
        }
        return 0;
    }
    default:
        return 0;
    }
}

void releaseDispatcherRegistry()
{
    std::map<uint32_t, Task> tasks;
    {
        std::lock_guard lock(sDispatcherLock);
        tasks.swap(sDispatcherTasks);
        sDispatcherWindows.clear();
    }
}

} // namespace kqh
