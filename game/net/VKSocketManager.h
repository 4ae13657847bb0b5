#pragma once

#include "game/net/IVKSocketList.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class IVKSocketTCP;
class VKSocketTCP;

// The worker's clock: seconds and microseconds of a monotonic counter. 0, or -1 when an
// output is missing.
int queryTimeOfDay(int64_t* seconds, int64_t* microseconds);
// The counter behind queryTimeOfDay, in ticks of the given frequency; tests move it.
using PerformanceCounter = int64_t (*)();
void setPerformanceCounter(PerformanceCounter counter, int64_t frequency);

class IVKSocketManager
{
public:
    virtual ~IVKSocketManager() = default;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual void SetAnswerTimeout(float seconds) = 0;
    virtual void CloseAll() = 0;
    virtual bool AddSocket(IVKSocketTCP* connection) = 0;
    virtual bool RemoveSocket(IVKSocketTCP* connection) = 0;
    virtual std::function<void(float)> BindUpdate() = 0;
    virtual void SetLogCallback(std::function<void(const std::string&)> sink) = 0;
    virtual bool Log(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// The owner of the network worker thread and of every connection's registration.
//
// - Start runs the worker once; it steps every registered connection under the recursive
//   socket-list lock and sleeps on a semaphore while none exists. Between passes it waits at
//   most 5 ms, and less when a connection's socket turns ready for what it waits on (bytes to
//   read, room for a queued frame) or a connection queues work (WakeWorker): a frame queued
//   in a frame leaves in that frame, and one that arrives is read at once.
// - Update (main thread, once a frame) takes the same lock and dispatches each
//   connection's events, so callbacks never run during a step and may call back into the
//   manager or a connection.
// - Log may be called from any thread; its lines reach the sink only in Update, and are
//   dropped there without one.
// - The manager lives until the process ends; Stop only ends the worker after its pass.
class VKSocketManager : public IVKSocketManager, public IVKSocketList
{
public:
    static VKSocketManager* GetInstance();

    bool Start() override;
    bool Stop() override;
    void SetAnswerTimeout(float seconds) override;
    void CloseAll() override;
    bool AddSocket(IVKSocketTCP* connection) override;
    bool RemoveSocket(IVKSocketTCP* connection) override;
    std::function<void(float)> BindUpdate() override;
    void SetLogCallback(std::function<void(const std::string&)> sink) override;
    bool Log(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    void Update(float dt);
    void WorkerLoop();

    // The recursive socket-list lock; connections hold it while they change what a step uses.
    std::recursive_mutex& SocketListLock() override { return _socketListLock; }
    void WakeWorker() override;

    // The local time of the log prefix.
    using LocalClock = std::time_t (*)();
    static void SetLocalClock(LocalClock clock);
    // Called after every worker pass with its dt (tests watch the passes with it).
    void SetPassObserver(std::function<void(float dt)> observer);
    // True while the worker waits on the semaphore.
    bool IsWorkerWaiting();
    // The longest wait between two passes (5 ms; tests lengthen it to see what ends a wait
    // sooner); 0 or less gives 5 ms.
    void SetPassInterval(int milliseconds);

private:
    VKSocketManager();

    void semaphoreWait();
    void semaphorePost();
    // After a pass: until a registered socket is ready, work is queued or the interval ends.
    void waitForWork();

    std::vector<VKSocketTCP*> _sockets;
    std::recursive_mutex _socketListLock;

    int32_t _semaphoreCount = 1;
    int32_t _semaphoreWakeups = 0;
    bool _workerWaiting = false;
    std::mutex _semaphoreMutex;
    std::condition_variable _semaphoreCondition;

    // Written by WakeWorker, read by the worker's wait; -1 when it could not be made (the
    // worker then waits out its interval).
    int _wakeDescriptor = -1;
    std::atomic<int> _passIntervalMs{5};
    // Main-thread updates waiting for the socket-list lock: the worker lets them in before it
    // takes the lock for a pass that follows at once.
    std::atomic<int> _updatesWaiting{0};

    std::atomic<bool> _running{false};
    bool _idle = false;
    int64_t _previousSeconds = 0;
    int64_t _previousMicroseconds = 0;
    float _lastDt = 0.0f;
    float _defaultAnswerTimeout = 10.0f;

    std::vector<std::string> _logLines;
    std::recursive_mutex _logMutex;
    std::function<void(const std::string&)> _logSink;
    std::function<void(float)> _passObserver;
};
