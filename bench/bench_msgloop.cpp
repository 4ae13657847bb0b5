// The thread message loop against its baselines, in the same run:
// - a post from a worker until it runs on the main thread blocked in msgloop::runModal, against
//   a bare std::condition_variable hand-off between the same two threads (one round trip each:
//   the worker waits until the main thread has seen the value);
// - an idle msgloop::pump against a bare g_main_context_iteration(ctx, FALSE) on the same
//   thread's context (the benchmarks run on a worker, whose context msgloop made).

#include "BaselineReporter.h"

#include "platform/msgloop/MsgLoop.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

namespace msgloop = vorn::msgloop;

void msgLoopHandOffBaseline(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t sent = 0;
    uint64_t seen = 0;
    bool stop = false;
    std::thread main(
        [&]
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (true)
            {
                changed.wait(lock, [&] { return stop || sent != seen; });
                if (stop)
                    return;
                seen = sent;
                changed.notify_all();
            }
        });
    for (auto _ : state)
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++sent;
        changed.notify_all();
        changed.wait(lock, [&] { return seen == sent; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    changed.notify_all();
    main.join();
}
BENCHMARK(msgLoopHandOffBaseline)->Name("post_to_modal/baseline")->UseRealTime();

// The benchmark's thread is the worker; the process's main thread runs the modal loop.
struct MsgLoopModalPeer
{
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t seen = 0;
    msgloop::WindowId window = 0;
};

MsgLoopModalPeer* s_msgLoopPeer = nullptr;

void msgLoopPostToModal(benchmark::State& state)
{
    MsgLoopModalPeer& peer = *s_msgLoopPeer;
    uint64_t sent = 0;
    for (auto _ : state)
    {
        ++sent;
        msgloop::post(peer.window, msgloop::WM_USER, sent, 0);
        std::unique_lock<std::mutex> lock(peer.mutex);
        peer.changed.wait(lock, [&] { return peer.seen == sent; });
    }
    // Resets the count for the next repetition.
    msgloop::post(peer.window, msgloop::WM_USER, 0, 0);
    std::unique_lock<std::mutex> lock(peer.mutex);
    peer.changed.wait(lock, [&] { return peer.seen == 0; });
}

// The same context that msgloop::pump iterates on this thread (made by the first pump).
void msgLoopIdlePumpBaseline(benchmark::State& state)
{
    msgloop::pump(nullptr);
    GMainContext* context = g_main_context_get_thread_default();
    if (!context)
        context = g_main_context_default();
    for (auto _ : state)
        benchmark::DoNotOptimize(g_main_context_iteration(context, FALSE));
}

void msgLoopIdlePump(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(msgloop::pump(nullptr));
}

} // namespace

// The main thread sits in runModal, as a launcher's would, while a worker runs the benchmarks.
int main(int argc, char** argv)
{
    MsgLoopModalPeer peer;
    s_msgLoopPeer = &peer;
    msgloop::WindowDesc desc;
    desc.className = "BenchSink";
    desc.proc = [&peer](msgloop::WindowId, uint32_t, uint64_t wParam, int64_t) -> int64_t
    {
        std::lock_guard<std::mutex> lock(peer.mutex);
        peer.seen = wParam;
        peer.changed.notify_all();
        return 0;
    };
    peer.window = msgloop::createWindow(desc);
    benchmark::RegisterBenchmark("idle_pump/baseline", msgLoopIdlePumpBaseline);
    benchmark::RegisterBenchmark("idle_pump/msgloop::pump", msgLoopIdlePump);
    benchmark::RegisterBenchmark("post_to_modal/msgloop::post", msgLoopPostToModal)->UseRealTime();
    std::atomic<bool> finished{false};
    int status = 0;
    std::thread worker(
        [&]
        {
            status = vorn::bench::runWithBaselines(argc, argv);
            finished = true;
            msgloop::post(peer.window, msgloop::WM_USER + 1, 0, 0);
        });
    msgloop::runModal([&] { return finished.load(); });
    worker.join();
    msgloop::destroyWindow(peer.window);
    return status;
}
