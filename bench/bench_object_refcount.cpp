// Reference counting of engine objects.
//
// retain: one retain and one release of the same object, against the same pair on a plain
// integer count ("baseline") and on a count that also moves one shared relaxed atomic
// ("shared_atomic", what every object paid while the live count was one process-wide atomic).

#include "engine/base/Object.h"

#include "bench/BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

namespace
{

class BenchPlainCount
{
public:
    __attribute__((noinline)) void retain() { ++_count; }
    __attribute__((noinline)) void release() { --_count; }
    uint32_t _count = 1;
};

std::atomic<int32_t> benchSharedLive{0};

class BenchSharedAtomicCount
{
public:
    __attribute__((noinline)) void retain()
    {
        ++_count;
        benchSharedLive.fetch_add(1, std::memory_order_relaxed);
    }
    __attribute__((noinline)) void release()
    {
        --_count;
        benchSharedLive.fetch_sub(1, std::memory_order_relaxed);
    }
    uint32_t _count = 1;
};

template <typename Counted>
void BM_RetainRelease(benchmark::State& state)
{
    Counted counted;
    for (auto _ : state)
    {
        counted.retain();
        counted.release();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(counted._count);
}

void BM_ObjectRetainRelease(benchmark::State& state)
{
    auto* object = new ax::Object();
    for (auto _ : state)
    {
        object->retain();
        object->release();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(ax::Object::getLiveReferenceCount());
    object->release();
}

BENCHMARK(BM_ObjectRetainRelease)->Name("retain/object");
BENCHMARK(BM_RetainRelease<BenchSharedAtomicCount>)->Name("retain/shared_atomic");
BENCHMARK(BM_RetainRelease<BenchPlainCount>)->Name("retain/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
