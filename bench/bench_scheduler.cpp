// Scheduler::update with 10,000 every-frame timers and 10,000 per-frame updates, against
// the baseline of a bare loop calling the same callbacks. Prints the ratio of the two,
// measured in the same run.

#include "engine/base/Scheduler.h"

#include "bench/BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace
{

constexpr int kTimers = 10000;
constexpr int kUpdates = 10000;
constexpr int kEntries = kTimers + kUpdates;

uint64_t benchSchedulerCalls = 0;
char benchSchedulerTargets[kTimers > kUpdates ? kTimers : kUpdates];

void countCall(float dt)
{
    benchSchedulerCalls += dt > 0.0f ? 1 : 0;
}

void setPerEntryCounters(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
    state.counters["s_per_entry"] = benchmark::Counter(
        kEntries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SchedulerUpdate(benchmark::State& state)
{
    auto* scheduler = new ax::Scheduler();
    for (int i = 0; i < kTimers; ++i)
        scheduler->scheduleForever(countCall, &benchSchedulerTargets[i], 0.0f, false, "tick");
    for (int i = 0; i < kUpdates; ++i)
        scheduler->registerUpdate(countCall, &benchSchedulerTargets[i], i % 3 - 1, false);
    scheduler->update(0.016f); // starts the timers' clocks
    for (auto _ : state)
    {
        scheduler->update(0.016f);
        benchmark::DoNotOptimize(benchSchedulerCalls);
    }
    setPerEntryCounters(state);
    scheduler->release();
}
BENCHMARK(BM_SchedulerUpdate)->Name("update_10k_timers_10k_updates/scheduler");

void BM_BareLoop(benchmark::State& state)
{
    std::vector<std::function<void(float)>> callbacks(kEntries, countCall);
    for (auto _ : state)
    {
        for (const auto& callback : callbacks)
            callback(0.016f);
        benchmark::DoNotOptimize(benchSchedulerCalls);
    }
    setPerEntryCounters(state);
}
BENCHMARK(BM_BareLoop)->Name("update_10k_timers_10k_updates/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
