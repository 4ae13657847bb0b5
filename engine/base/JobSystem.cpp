#include "engine/base/JobSystem.h"

#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"

#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ax
{

JobThreadData::~JobThreadData() = default;

void JobThreadData::init() {}

void JobThreadData::finalize() {}

const char* JobThreadData::name()
{
    return "axon";
}

const char* MainThreadData::name()
{
    return "axon-main";
}

namespace
{

// One line for what a job threw; the line itself may find no memory.
void jobSystemReportThrow(const char* what) noexcept
{
    try
    {
        AXLOGE("{}JobSystem: a job threw: {}\n", what);
    }
    catch (const std::exception&)
    {
    }
}

// Nothing a job throws may leave its worker: the process would end.
template <typename Body>
void jobSystemRunCaught(Body&& body) noexcept
{
    try
    {
        body();
    }
    catch (const std::exception& e)
    {
        jobSystemReportThrow(e.what());
    }
    catch (...)
    {
        jobSystemReportThrow("an unknown exception");
    }
}

} // namespace

class JobSystem::Executor
{
public:
    using Job = std::function<void(JobThreadData*)>;

    explicit Executor(int workerCount)
    {
        _workers.reserve(static_cast<size_t>(workerCount));
        for (int i = 0; i < workerCount; ++i)
        {
            auto context = std::make_shared<JobThreadData>();
            try
            {
                _workers.emplace_back([this, context] { run(context); });
            }
            catch (const std::system_error& e)
            {
                AXLOGE("{}JobSystem: can't start worker {} of {}: {}\n", i + 1, workerCount, e.what());
                break;
            }
        }
    }

    ~Executor() { shutdown(); }

    // Sets stop, lets the workers empty the queue and joins them in start order.
    void shutdown()
    {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        for (std::thread& worker : _workers)
        {
            if (worker.joinable())
                worker.join();
        }
    }

    bool push(Job job)
    {
        {
            std::lock_guard lock(_mutex);
            if (_stop)
                return false;
            _jobs.push_back(std::move(job));
        }
        _wake.notify_one();
        return true;
    }

    int workerCount() const { return static_cast<int>(_workers.size()); }

private:
    void run(const std::shared_ptr<JobThreadData>& context)
    {
        context->init();
        setThreadName(context->name());
        for (;;)
        {
            Job job;
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
                // Queued jobs still run after stop is set, until the queue is empty.
                if (_jobs.empty())
                    break;
                job = std::move(_jobs.front());
                _jobs.pop_front();
            }
            // The task's own throw is caught inside the job; this catches the hand-off.
            jobSystemRunCaught([&job, &context] { job(context.get()); });
        }
        context->finalize();
    }

    std::vector<std::thread> _workers;
    std::deque<Job> _jobs;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stop = false;
};

int JobSystem::workerCountFor(int requested, unsigned hardwareThreads)
{
    if (requested > 0)
        return requested;
    unsigned count = hardwareThreads * 3 / 2;
    return count < 2 ? 2 : static_cast<int>(count);
}

JobSystem::JobSystem(int workerCount, Scheduler* completionScheduler)
    : _mainThreadData(std::make_unique<MainThreadData>()), _completionScheduler(completionScheduler)
{
    const int count = workerCountFor(workerCount, std::thread::hardware_concurrency());
    _executor = std::make_unique<Executor>(count);
    if (_executor->workerCount() == 0)
        _executor.reset(); // jobs then run on the calling thread
}

JobSystem::~JobSystem()
{
    // The executor stays in place while it drains, so jobs that enqueue meet the stop.
    if (_executor)
        _executor->shutdown();
}

bool JobSystem::enqueue(std::function<void()> task, std::function<void()> completion)
{
    if (!task)
        return false;
    auto job = [this, task = std::move(task), completion = std::move(completion)](JobThreadData*)
    {
        jobSystemRunCaught(task);
        if (!completion)
            return;
        if (Scheduler* scheduler = _completionScheduler.load(std::memory_order_acquire))
            scheduler->runOnAxonThread(completion);
    };
    if (!_executor)
    {
        job(_mainThreadData.get());
        return true;
    }
    if (!_executor->push(std::move(job)))
    {
        AXLOGE("{}JobSystem: enqueue on stopped executor\n");
        return false;
    }
    return true;
}

bool JobSystem::enqueue(std::function<void()> task)
{
    return enqueue(std::move(task), nullptr);
}

void JobSystem::setCompletionScheduler(Scheduler* scheduler)
{
    _completionScheduler.store(scheduler, std::memory_order_release);
}

int JobSystem::getWorkerCount() const
{
    return _executor ? _executor->workerCount() : 0;
}

void setThreadName(const char* name)
{
    // The kernel keeps at most 15 bytes of a thread's name.
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof(shortName) - 1);
    pthread_setname_np(pthread_self(), shortName);
}

} // namespace ax
