// The payment window against bare GTK and WebKitGTK, in the same run:
// - ShowDuiLibWindow of a loopback page from the call until the loaded page reports back
//   (its onload fetches "/loaded" from the bench's own server, which then closes the popup),
//   against a bare WebKitWebView in a new GTK window loading the same page to the same report;
// - CloseAllWindow from another thread until ShowDuiLibWindow returns, against a bare
//   std::condition_variable hand-off between two threads.
// Needs an X display (run under xvfb-run); without one the benchmarks are skipped.

#include "BaselineReporter.h"
#include "BenchPayPage.h"

#include "paywindow/LORIMPayApi.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <dlfcn.h>

namespace
{

ShowDuiLibWindowFunction s_benchPayShow = nullptr;

bool benchPayStart()
{
    static bool started = false;
    static bool ready = false;
    if (started)
        return ready;
    started = true;
    if (!std::getenv("DISPLAY"))
        return false;
    void* library = ::dlopen(VORN_LORIMPAY_PATH, RTLD_NOW);
    if (!library)
        return false;
    s_benchPayShow = reinterpret_cast<ShowDuiLibWindowFunction>(::dlsym(library, "ShowDuiLibWindow"));
    auto close = reinterpret_cast<CloseAllWindowFunction>(::dlsym(library, "CloseAllWindow"));
    ready = s_benchPayShow && close && vorn::bench::startBenchPayPage(close);
    return ready;
}

void benchPayLoad(benchmark::State& state)
{
    if (!benchPayStart())
    {
        state.SkipWithError("no X display or no libLORIMPay.so: run under xvfb-run");
        return;
    }
    vorn::bench::benchPayPage().bare = false;
    const std::string& url = vorn::bench::benchPayPage().url;
    const std::u16string page(url.begin(), url.end());
    // The web process starts with the first load.
    s_benchPayShow(page.c_str(), nullptr, 400, 300);
    for (auto _ : state)
        benchmark::DoNotOptimize(s_benchPayShow(page.c_str(), nullptr, 400, 300));
}
BENCHMARK(benchPayLoad)->Name("show_until_loaded/paywindow")->UseRealTime()->Unit(benchmark::kMillisecond);

void benchPayLoadBaseline(benchmark::State& state)
{
    if (!benchPayStart())
    {
        state.SkipWithError("no X display or no libLORIMPay.so: run under xvfb-run");
        return;
    }
    vorn::bench::benchPayPage().bare = true;
    vorn::bench::bareBenchPayLoad(400, 300);
    for (auto _ : state)
        vorn::bench::bareBenchPayLoad(400, 300);
}
BENCHMARK(benchPayLoadBaseline)
    ->Name("show_until_loaded/baseline")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The popup's own thread waits in ShowDuiLibWindow; a worker is asked to close it once it is up,
// and the time runs from that request until the call returns.
void benchPayClose(benchmark::State& state)
{
    if (!benchPayStart())
    {
        state.SkipWithError("no X display or no libLORIMPay.so: run under xvfb-run");
        return;
    }
    std::mutex mutex;
    std::condition_variable wake;
    int asked = 0;
    bool stop = false;
    std::chrono::steady_clock::time_point start;
    std::thread worker(
        [&]
        {
            int done = 0;
            std::unique_lock<std::mutex> lock(mutex);
            for (;;)
            {
                wake.wait(lock, [&] { return stop || asked > done; });
                if (stop)
                    return;
                ++done;
                start = std::chrono::steady_clock::now();
                vorn::bench::benchPayPage().close();
            }
        });
    struct Ask
    {
        std::mutex* mutex;
        std::condition_variable* wake;
        int* asked;
    } ask{&mutex, &wake, &asked};
    for (auto _ : state)
    {
        g_idle_add(
            +[](gpointer data) -> gboolean
            {
                auto* a = static_cast<Ask*>(data);
                std::lock_guard<std::mutex> lock(*a->mutex);
                ++*a->asked;
                a->wake->notify_one();
                return G_SOURCE_REMOVE;
            },
            &ask);
        s_benchPayShow(u"about:blank", nullptr, 400, 300);
        std::lock_guard<std::mutex> lock(mutex);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
}
BENCHMARK(benchPayClose)->Name("close_from_thread/paywindow")->UseManualTime()->Unit(benchmark::kMicrosecond);

void benchPayCloseBaseline(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable back;
    int asked = 0;
    int answered = 0;
    bool stop = false;
    std::chrono::steady_clock::time_point start;
    std::thread worker(
        [&]
        {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;)
            {
                wake.wait(lock, [&] { return stop || asked > answered; });
                if (stop)
                    return;
                start = std::chrono::steady_clock::now();
                ++answered;
                back.notify_one();
            }
        });
    for (auto _ : state)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const int target = ++asked;
        wake.notify_one();
        back.wait(lock, [&] { return answered >= target; });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
}
BENCHMARK(benchPayCloseBaseline)
    ->Name("close_from_thread/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    vorn::bench::BaselineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
