/*
 * Steps the registered connections on one detached worker thread and hands their events and the
 * log lines to the main thread. AddSocket fills the list and posts the semaphore that an idle
 * worker sleeps on; WorkerLoop then measures dt, steps the list and waits in waitForWork for a
 * ready descriptor, a wake-up or the end of the interval. Update takes the same recursive list
 * lock as a pass, so steps and callbacks exclude each other. Log lines have a lock of their own,
 * so Log need not wait for a pass.
 */
#include "game/net/VKSocketManager.h"

#include "engine/base/Log.h"
#include "game/net/VKSocketTCP.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace
{

int64_t managerMonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<PerformanceCounter> managerCounter{&managerMonotonicNanoseconds};
std::atomic<int64_t> managerCounterFrequency{1000000000};

std::time_t managerSystemTime()
{
    return std::time(nullptr);
}

std::atomic<VKSocketManager::LocalClock> managerLocalClock{&managerSystemTime};

constexpr size_t kManagerLogLimit = size_t{1} << 20;

} // namespace

// A counter of 2500000000 at 1000000000 ticks a second gives 2 seconds and, from the remainder
// 500000000, 500000 microseconds. Nothing is written when -1 is returned.
int queryTimeOfDay(int64_t* seconds, int64_t* microseconds)
{
    if (seconds == nullptr || microseconds == nullptr)
        return -1;
    const int64_t counter = managerCounter.load()();
    const int64_t frequency = managerCounterFrequency.load();
    *seconds = counter / frequency;
    // From the remainder: counter × 1000000 would overflow 64 bits after days of uptime.
    *microseconds = (counter % frequency) * 1000000 / frequency;
    return 0;
}

void setPerformanceCounter(PerformanceCounter counter, int64_t frequency)
{
    // One bad argument restores both defaults, which keeps the divisor in queryTimeOfDay above
    // zero.
    const bool valid = counter != nullptr && frequency > 0;
    managerCounterFrequency.store(valid ? frequency : 1000000000);
    managerCounter.store(valid ? counter : &managerMonotonicNanoseconds);
}

// The descriptor is non-blocking because waitForWork reads it after every wait, also when the
// timer ended the wait and its count is zero; a blocking read would hang the worker there.
VKSocketManager::VKSocketManager() : _wakeDescriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (_wakeDescriptor < 0)
        AXLOGW("{}VKSocketManager: can't make the worker's wake-up descriptor (errno {}); queued frames wait "
               "for the next timed pass\n",
               errno);
}

VKSocketManager* VKSocketManager::GetInstance()
{
    // Never destroyed: detached threads may still reach it while the process exits.
    static VKSocketManager* instance = new VKSocketManager();
    return instance;
}

bool VKSocketManager::Start()
{
    // The exchange tests and sets in one step, so of two simultaneous calls one gets false and
    // starts no second thread.
    if (_running.exchange(true))
        return false;
    try
    {
        std::thread([this] { WorkerLoop(); }).detach();
    }
    catch (const std::system_error& error)
    {
        // The flag is taken back so that a later Start can try again.
        _running = false;
        AXLOGE("{}VKSocketManager::Start: can't start the network worker: {}\n", error.what());
        return false;
    }
    return true;
}

bool VKSocketManager::Stop()
{
    const bool wasRunning = _running.exchange(false);
    // A worker waiting for work ends now, not after its timed wait.
    WakeWorker();
    return wasRunning;
}

void VKSocketManager::SetAnswerTimeout(float seconds)
{
    // Connections already registered keep their timeout; AddSocket copies this default into new
    // ones.
    std::lock_guard lock(_socketListLock);
    _defaultAnswerTimeout = seconds;
}

void VKSocketManager::CloseAll()
{
    // ClientClose runs callbacks that may change the list through the recursive lock, so the loop
    // goes by index and reads the size each time; an iterator could dangle.
    std::lock_guard lock(_socketListLock);
    for (size_t i = 0; i < _sockets.size(); ++i)
        _sockets[i]->ClientClose();
}

bool VKSocketManager::AddSocket(IVKSocketTCP* connection)
{
    auto* socket = dynamic_cast<VKSocketTCP*>(connection);
    if (socket == nullptr)
    {
        AXLOGW("{}VKSocketManager::AddSocket: the connection is not a VKSocketTCP; nothing is registered\n");
        return false;
    }
    {
        // The timeout is set before the worker can see the connection. The post follows outside
        // the lock, when a woken worker already finds the list filled.
        std::lock_guard lock(_socketListLock);
        socket->SetAnswerTimeout(_defaultAnswerTimeout);
        _sockets.push_back(socket);
    }
    semaphorePost();
    return true;
}

bool VKSocketManager::RemoveSocket(IVKSocketTCP* connection)
{
    auto* socket = dynamic_cast<VKSocketTCP*>(connection);
    if (socket == nullptr)
        return false;
    std::lock_guard lock(_socketListLock);
    // The list holds plain pointers and deletes nothing. A connection that is not in it still
    // gives true; false means null or another type.
    const auto it = std::find(_sockets.begin(), _sockets.end(), socket);
    if (it != _sockets.end())
        _sockets.erase(it);
    return true;
}

std::function<void(float)> VKSocketManager::BindUpdate()
{
    return [this](float dt) { Update(dt); };
}

void VKSocketManager::SetLogCallback(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(_logMutex);
    _logSink = std::move(sink);
}

bool VKSocketManager::Log(const char* format, ...)
{
    if (format == nullptr)
        return false;
    std::string text;
    try
    {
        // Doubles the buffer until the text and its final zero fit: 600 characters fail at 512,
        // fit at 1024 and are then trimmed to 600. The argument list is started anew for each try
        // because vsnprintf uses it up.
        for (size_t size = 512; size <= kManagerLogLimit; size *= 2)
        {
            text.resize(size);
            va_list arguments;
            va_start(arguments, format);
            const int written = std::vsnprintf(text.data(), size, format, arguments);
            va_end(arguments);
            if (written < 0)
                return false;
            if (static_cast<size_t>(written) < size)
            {
                text.resize(static_cast<size_t>(written));
                break;
            }
            // The last size was too small as well, so the line is refused whole and not cut.
            if (size * 2 > kManagerLogLimit)
                return false;
        }
        // The prefix shows when Log was called, not when Update hands the line over.
        const std::time_t now = managerLocalClock.load()();
        std::tm local{};
        if (::localtime_r(&now, &local) == nullptr)
            return false;
        char prefix[64];
        std::snprintf(prefix, sizeof(prefix), "[%d-%.2d-%.2d %.2d:%.2d:%.2d] ", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        std::lock_guard lock(_logMutex);
        _logLines.push_back(prefix + text);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

void VKSocketManager::WakeWorker()
{
    if (_wakeDescriptor < 0)
        return;
    // The descriptor adds up its writes, so several wakes before a read end one wait, and a wake
    // sent before the poll begins is not lost.
    const uint64_t one = 1;
    // A full counter already wakes the worker; nothing else can fail here.
    [[maybe_unused]] const ssize_t written = ::write(_wakeDescriptor, &one, sizeof(one));
}

void VKSocketManager::SetPassInterval(int milliseconds)
{
    _passIntervalMs = milliseconds > 0 ? milliseconds : 5;
    WakeWorker();
}

// The descriptors are collected under the list lock but polled without it, so that Update and
// connects are not held up during the wait.
void VKSocketManager::waitForWork()
{
    std::vector<pollfd> descriptors;
    bool now = false;
    {
        std::lock_guard lock(_socketListLock);
        descriptors.reserve(_sockets.size() + 1);
        if (_wakeDescriptor >= 0)
            descriptors.push_back({_wakeDescriptor, POLLIN, 0});
        for (VKSocketTCP* socket : _sockets)
        {
            int fd = -1;
            short events = 0;
            // False means the connection has work due at once, so the poll is skipped for this
            // round.
            if (!socket->WaitDescriptor(fd, events))
                now = true;
            else if (fd >= 0 && events != 0) // a hang-up is reported whatever is asked
                descriptors.push_back({fd, events, 0});
        }
    }
    if (!now)
        ::poll(descriptors.data(), descriptors.size(), _passIntervalMs.load());
    if (_wakeDescriptor >= 0)
    {
        // Reading sets the count back to zero; otherwise each later poll would return immediately.
        // Work queued before this read is met by the pass that follows.
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(_wakeDescriptor, &count, sizeof(count));
    }
    // A pass that follows at once lets a waiting update in first: the lock is not fair, and a
    // worker that relocks straight away could hold a frame's dispatch back for many passes.
    for (int spins = 0; _updatesWaiting.load() > 0 && spins < 1000; ++spins)
        std::this_thread::yield();
}

void VKSocketManager::Update(float dt)
{
    // Raised before blocking on the lock, which is how waitForWork learns that a frame is waiting.
    ++_updatesWaiting;
    std::unique_lock lock(_socketListLock);
    --_updatesWaiting;
    // The count is read before every connection: one that a callback adds is reached too.
    for (size_t i = 0; i < _sockets.size(); ++i)
        _sockets[i]->DispatchEvents(dt);
    std::vector<std::string> lines;
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard logLock(_logMutex);
        if (_logLines.empty())
            return;
        // Lines and sink are taken out together and used after the log lock is released: a sink
        // that calls Log adds to the emptied list, for the next Update.
        lines.swap(_logLines);
        sink = _logSink;
    }
    if (sink)
        for (const std::string& line : lines)
            sink(line);
}

void VKSocketManager::semaphoreWait()
{
    std::unique_lock lock(_semaphoreMutex);
    // The count starts at 1, so the first wait passes straight through (1 to 0) and the second
    // sleeps (0 to -1) until a post. The predicate on the wake-ups keeps a spurious wake from
    // ending the sleep.
    if (--_semaphoreCount < 0)
    {
        _workerWaiting = true;
        _semaphoreCondition.wait(lock, [this] { return _semaphoreWakeups >= 1; });
        --_semaphoreWakeups;
        _workerWaiting = false;
    }
}

void VKSocketManager::semaphorePost()
{
    std::lock_guard lock(_semaphoreMutex);
    // From -1 the count rises to 0 and a sleeper is released; from 0 it rises to 1 and the next
    // wait returns at once, so a post made before the wait still counts.
    if (++_semaphoreCount < 1)
    {
        ++_semaphoreWakeups;
        _semaphoreCondition.notify_one();
    }
}

bool VKSocketManager::IsWorkerWaiting()
{
    std::lock_guard lock(_semaphoreMutex);
    return _workerWaiting;
}

void VKSocketManager::SetLocalClock(LocalClock clock)
{
    managerLocalClock.store(clock != nullptr ? clock : &managerSystemTime);
}

void VKSocketManager::SetPassObserver(std::function<void(float dt)> observer)
{
    std::lock_guard lock(_socketListLock);
    _passObserver = std::move(observer);
}

void VKSocketManager::WorkerLoop()
{
    ::pthread_setname_np(::pthread_self(), "vk-net-worker");
    while (_running.load())
    {
        bool empty;
        {
            std::lock_guard lock(_socketListLock);
            // The lock is dropped before sleeping, or AddSocket could not get in to end the sleep.
            empty = _sockets.empty();
        }
        if (empty)
        {
            _idle = true;
            semaphoreWait();
        }
        int64_t seconds = 0, microseconds = 0;
        queryTimeOfDay(&seconds, &microseconds);
        float dt = 0.0f;
        // After a sleep dt is 0, so the idle time does not count towards a connection's timeouts.
        if (_idle)
            _idle = false;
        else
            dt = std::max(0.0f, static_cast<float>(microseconds - _previousMicroseconds) / 1000000.0f +
                                    static_cast<float>(seconds - _previousSeconds));
        _previousSeconds = seconds;
        _previousMicroseconds = microseconds;
        _lastDt = dt;
        {
            std::lock_guard lock(_socketListLock);
            for (size_t i = 0; i < _sockets.size(); ++i)
            {
                try
                {
                    _sockets[i]->Step(dt);
                }
                catch (const std::bad_alloc&)
                {
                    // One connection's failed allocation does not keep the others from being
                    // stepped.
                    AXLOGE("{}VKSocketManager::WorkerLoop: out of memory while stepping connection {}\n", i);
                }
            }
            if (_passObserver)
                _passObserver(dt);
        }
        waitForWork();
    }
}
