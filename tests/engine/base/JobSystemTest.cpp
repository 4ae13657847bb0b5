/*
 * Runs ax::JobSystem through its life: sizing the pool, queuing tasks, delivering completions and
 * shutting down. Tasks run on workers, while completions wait until the test's own thread pumps
 * the scheduler. Most tests keep the job system in an inner block, because its destructor finishes
 * the queued tasks and the counters are read after that. State captured by reference is therefore
 * declared before that block.
 */
#include "engine/base/JobSystem.h"

#include "engine/base/Scheduler.h"

#include "tests/engine/base/SchedulerPump.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

using vorn::test::pumpUntil;

// Reads the names from Linux's procfs, where each thread of the process has a directory whose comm
// file holds its name. Threads sharing a name collapse into one entry, and the set is empty if the
// directory can't be opened.
std::set<std::string> threadNames()
{
    std::set<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return names;
    while (dirent* entry = readdir(tasks))
    {
        // Skips the "." and ".." entries, which are not threads.
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    closedir(tasks);
    return names;
}

TEST(JobSystem, WorkerCountFollowsTheHardware)
{
    struct Case
    {
        int requested;
        unsigned hardware;
        int expected;
    };
    // A request of -1 or 0 gives one and a half times the hardware count, rounded down, and at
    // least 2: 3 gives 4, 1 gives 2, and an unknown count of 0 gives 2 as well. A positive request
    // is taken as it is, so 5 on 16 stays 5.
    const Case cases[] = {
        {-1, 1, 2}, {-1, 4, 6}, {-1, 8, 12}, {-1, 16, 24}, {0, 0, 2}, {0, 3, 4}, {5, 16, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ax::JobSystem::workerCountFor(c.requested, c.hardware), c.expected)
            << c.requested << " on " << c.hardware;

    ax::JobSystem jobs(3);
    EXPECT_EQ(jobs.getWorkerCount(), 3);
}

TEST(JobSystem, CompletionsRunOnTheMainThreadAfterTheirTasks)
{
    auto* scheduler = new ax::Scheduler();
    const std::thread::id mainThread = std::this_thread::get_id();
    constexpr int jobCount = 64;
    std::atomic<int> tasksDone{0};
    std::atomic<int> tasksOnMain{0};
    // Needs no lock, since only completions append to it and they run on the thread that pumps and
    // reads it.
    std::vector<int> completed;
    std::vector<std::atomic<bool>> taskFinished(jobCount);
    {
        ax::JobSystem jobs(4, scheduler);
        for (int i = 0; i < jobCount; ++i)
        {
            // The index is captured by value because the loop moves on before the task runs.
            ASSERT_TRUE(jobs.enqueue(
                [&, i]
                {
                    if (std::this_thread::get_id() == mainThread)
                        ++tasksOnMain;
                    taskFinished[i] = true;
                    ++tasksDone;
                },
                [&, i]
                {
                    EXPECT_EQ(std::this_thread::get_id(), mainThread);
                    EXPECT_TRUE(taskFinished[i]);
                    completed.push_back(i);
                }));
        }
        // Pumping has to happen while the job system is alive. Only the number of completions is
        // awaited, not their order, as four workers may finish in any order.
        ASSERT_TRUE(pumpUntil(*scheduler, [&] { return static_cast<int>(completed.size()) == jobCount; }));
    }
    EXPECT_EQ(tasksOnMain.load(), 0);
    EXPECT_EQ(tasksDone.load(), jobCount);
    scheduler->release();
}

TEST(JobSystem, DestructionRunsEveryQueuedJob)
{
    std::atomic<int> ran{0};
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = false;
    {
        ax::JobSystem jobs(2);
        // Hold both workers so that the rest stays queued until destruction.
        for (int i = 0; i < 2; ++i)
            jobs.enqueue(
                [&]
                {
                    std::unique_lock lock(gateMutex);
                    // The time limit keeps a gate that never opens from hanging the destructor.
                    gateChanged.wait_for(lock, 10s, [&] { return open; });
                    ++ran;
                });
        for (int i = 0; i < 100; ++i)
            jobs.enqueue([&] { ++ran; });
        {
            // Setting the flag under the mutex means a worker can't miss the wake-up between
            // testing the flag and going to sleep.
            std::lock_guard lock(gateMutex);
            open = true;
        }
        gateChanged.notify_all();
    }
    // The 2 gate jobs plus the 100 queued behind them.
    EXPECT_EQ(ran.load(), 102);
}

TEST(JobSystem, EnqueueDuringShutdownIsRefusedWithALogLine)
{
    vorn::test::LogCapture capture;
    std::atomic<int> refused{0};
    std::atomic<int> accepted{0};
    std::atomic<int> extraRan{0};
    {
        ax::JobSystem jobs(2);
        // Keeps queuing from a worker until the pool refuses: it can only refuse once
        // destruction has begun, and everything accepted before that still runs.
        jobs.enqueue(
            [&]
            {
                while (jobs.enqueue([&] { ++extraRan; }))
                {
                    ++accepted;
                    std::this_thread::yield();
                }
                ++refused;
            });
    }
    EXPECT_EQ(refused.load(), 1);
    EXPECT_TRUE(capture.contains("JobSystem: enqueue on stopped executor\n"));
    // Equal counts show that no accepted job was lost and that the refused one never ran.
    EXPECT_EQ(extraRan.load(), accepted.load());
}

TEST(JobSystem, EmptyTasksAreDroppedAndCompletionsWithoutSchedulerToo)
{
    // The flag outlives the job system, whose destruction still runs the queued task.
    std::atomic<bool> ran{false};
    {
        ax::JobSystem jobs(1);
        EXPECT_FALSE(jobs.enqueue(nullptr, [] { FAIL() << "completion of an empty task ran"; }));
        // The task is accepted even though there is no scheduler to deliver its completion.
        EXPECT_TRUE(jobs.enqueue([&] { ran = true; }, [] { FAIL() << "completion ran without a scheduler"; }));
    }
    EXPECT_TRUE(ran.load());
}

TEST(JobSystem, AThrowingTaskIsLoggedAndItsCompletionStillRuns)
{
    vorn::test::LogCapture capture;
    auto* scheduler = new ax::Scheduler();
    // Covers a standard exception with its own text, one from the library, a thrown int that has
    // no what() to log, and a task that ends normally as the control.
    const struct
    {
        std::function<void()> fault;
        const char* line;
    } cases[] = {
        {[] { throw std::runtime_error("disk on fire"); }, "JobSystem: a job threw: disk on fire\n"},
        {[] { throw std::bad_alloc(); }, "JobSystem: a job threw: std::bad_alloc\n"},
        {[] { throw 42; }, "JobSystem: a job threw: an unknown exception\n"},
        {[] {}, nullptr},
    };
    constexpr size_t caseCount = std::size(cases);
    // As the asynchronous file operations keep theirs: a result the task sets when it ends.
    std::vector<int> results(caseCount, -1);
    // Only the main thread writes these packed bits. Writing neighbouring ones from several
    // threads would be a data race.
    std::vector<bool> completed(caseCount, false);
    {
        // One worker: it lives through every throw to run the jobs after it.
        ax::JobSystem jobs(1, scheduler);
        for (size_t i = 0; i < caseCount; ++i)
        {
            ASSERT_TRUE(jobs.enqueue(
                [&, i]
                {
                    // Tells a task that started and threw, left at 0, from one that never ran,
                    // still at -1, and from one that reached its end, at 1.
                    results[i] = 0;
                    cases[i].fault();
                    results[i] = 1;
                },
                [&, i] { completed[i] = true; }));
        }
        ASSERT_TRUE(
            pumpUntil(*scheduler, [&]
                      { return std::find(completed.begin(), completed.end(), false) == completed.end(); }));
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 1}));
    for (const auto& c : cases)
    {
        if (c.line)
        {
            EXPECT_TRUE(capture.contains(c.line)) << c.line;
        }
    }
    scheduler->release();
}

TEST(JobSystem, WorkersCarryTheirThreadName)
{
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool release = false;
    {
        ax::JobSystem jobs(2);
        // Each job blocks its worker, so started can reach 2 only when both threads are running,
        // and both are still alive when the names are read.
        for (int i = 0; i < 2; ++i)
            jobs.enqueue(
                [&]
                {
                    std::unique_lock lock(mutex);
                    ++started;
                    // One condition variable serves both directions, so this may also wake the
                    // other worker, whose predicate sends it back to sleep.
                    changed.notify_all();
                    changed.wait_for(lock, 10s, [&] { return release; });
                });
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return started == 2; }));
        }
        // Shows that at least one thread has the name, as the set can't tell one from two.
        EXPECT_TRUE(threadNames().count("axon"));
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
    }
    ax::MainThreadData mainContext;
    EXPECT_STREQ(mainContext.name(), "axon-main");
}

} // namespace
