// Job hand-off throughput: 8 producer threads queue small jobs and wait until all ran,
// against the baseline of the same 8 threads running the same work themselves.

#include "engine/base/JobSystem.h"

#include "bench/BaselineReporter.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

constexpr int kProducers = 8;
constexpr int kJobsPerProducer = 2000;
// 8 x 2,000 = 16,000 jobs per iteration: both the item count and the number the waiting thread
// looks for.
constexpr int kJobs = kProducers * kJobsPerProducer;

// Gives the jobs a visible effect. It runs on across iterations and is never read, so relaxed
// additions are enough.
std::atomic<uint64_t> benchJobsSum{0};

void benchJobsWork(int i)
{
    benchJobsSum.fetch_add(static_cast<uint64_t>(i), std::memory_order_relaxed);
}

void BM_JobSystemHandOff(benchmark::State& state)
{
    // Built outside the loop, so starting the job system is not timed.
    ax::JobSystem jobs;
    for (auto _ : state)
    {
        std::atomic<int> done{0};
        std::mutex mutex;
        std::condition_variable allDone;
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back(
                [&]
                {
                    // Each job takes its own copy of i, because the producer may move on before
                    // the job runs.
                    for (int i = 0; i < kJobsPerProducer; ++i)
                        jobs.enqueue(
                            [&, i]
                            {
                                benchJobsWork(i);
                                // fetch_add returns the old count, so only the job that finds
                                // 15,999 sees 16,000 and notifies.
                                if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == kJobs)
                                {
                                    std::lock_guard lock(mutex);
                                    allDone.notify_all();
                                }
                            });
                });
        // After the joins every job is queued, but not necessarily run.
        for (auto& producer : producers)
            producer.join();
        std::unique_lock lock(mutex);
        allDone.wait(lock, [&] { return done.load(std::memory_order_acquire) == kJobs; });
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
// Wall time is measured because the work happens on other threads, which the main thread's CPU
// time would miss.
BENCHMARK(BM_JobSystemHandOff)->Name("jobs_from_8_threads/job_system")->UseRealTime();

void BM_DirectCalls(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Threads are started and joined in each iteration here too, so both variants carry that
        // cost.
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back(
                []
                {
                    for (int i = 0; i < kJobsPerProducer; ++i)
                        benchJobsWork(i);
                });
        for (auto& producer : producers)
            producer.join();
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_DirectCalls)->Name("jobs_from_8_threads/baseline")->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
