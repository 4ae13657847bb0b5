#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace ax
{

class Scheduler;

// Per-thread context handed to every job.
class JobThreadData
{
public:
    virtual ~JobThreadData();
    // Called by a worker when it starts and when it ends.
    virtual void init();
    virtual void finalize();
    virtual const char* name();
};

// The context of jobs that run on the calling thread when the pool has no workers.
class MainThreadData : public JobThreadData
{
public:
    const char* name() override;
};

// The engine's pool of worker threads.
//
// - A task runs on a worker, first queued first started; its completion, when given,
//   runs afterwards on the main thread at the end of a later scheduler update.
// - enqueue may be called from any thread, jobs included. After destruction has begun
//   it returns false and drops the job.
// - Destruction runs every job still queued, then joins the workers; it must not run
//   on a worker thread.
// - A task that throws is logged, and its completion still runs: the caller sees the
//   failure in what the task left (a result never set, a load never ended).
class JobSystem
{
public:
    // A count of 0 or less takes (hardware threads × 3) / 2, at least 2. Completions go
    // to the given scheduler's main-thread list.
    explicit JobSystem(int workerCount = -1, Scheduler* completionScheduler = nullptr);
    JobSystem(const JobSystem&) = delete;
    JobSystem& operator=(const JobSystem&) = delete;
    ~JobSystem();

    bool enqueue(std::function<void()> task, std::function<void()> completion);
    bool enqueue(std::function<void()> task);

    // The scheduler that receives completions; with none, completions are dropped
    // (the owner clears it before it releases the scheduler).
    void setCompletionScheduler(Scheduler* scheduler);
    int getWorkerCount() const;

    static int workerCountFor(int requested, unsigned hardwareThreads);

private:
    class Executor;

    std::unique_ptr<Executor> _executor;
    std::unique_ptr<MainThreadData> _mainThreadData;
    std::atomic<Scheduler*> _completionScheduler;
};

// Names the calling thread for debuggers and the process's task list (at most 15 bytes
// are kept).
void setThreadName(const char* name);

} // namespace ax
