// Frame pacing of Application::run at 60 fps with an empty scene, a headless view and
// the real clock and sleep. One run of a fixed number of frames gives the intervals
// between frame starts and the CPU time the process used meanwhile (getrusage, all
// threads). Each figure is reported as the manual time of its own benchmark next to its
// baseline: the ideal 16.667 ms interval for the p50 and p99 intervals, one full core
// (one CPU second per second) for the CPU use.

#include "engine/2d/Scene.h"
#include "engine/base/Application.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"

#include "bench/BaselineReporter.h"
#include "tests/support/HeadlessGLView.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace
{

constexpr double kPacingIdealInterval = 1.0 / 60.0;
// Frames before the measurement: the first one switches to the scene.
constexpr int kPacingWarmupFrames = 3;
constexpr int kPacingMeasuredIntervals = 240;
// A loop that stops pacing must not hold the run for longer than this.
constexpr double kPacingWallLimit = 30.0;

double pacingWallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double pacingCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct PacingResult
{
    bool ok = false;
    int intervals = 0;
    double p50 = 0.0;
    double p99 = 0.0;
    double mean = 0.0;
    double max = 0.0;
    double cpuPerSecond = 0.0;
};

// Frame starts as the Director's before-update event sees them, with the CPU clock at the
// first and the last measured start.
struct PacingRecorder
{
    std::vector<double> starts;
    double firstCpu = 0.0;
    double lastCpu = 0.0;
    double begin = 0.0;

    int frames() const { return static_cast<int>(starts.size()); }
    bool done() const { return frames() >= kPacingWarmupFrames + kPacingMeasuredIntervals + 1; }

    void onFrameStart()
    {
        if (done())
            return;
        starts.push_back(pacingWallSeconds());
        if (frames() == kPacingWarmupFrames + 1)
            firstCpu = pacingCpuSeconds();
        else if (done())
            lastCpu = pacingCpuSeconds();
    }
};

// Closes once the recorder has its frames, or when the run takes far too long.
class PacingView : public vorn::test::HeadlessGLView
{
public:
    explicit PacingView(const PacingRecorder* recorder) : _recorder(recorder) {}

    bool windowShouldClose() override
    {
        return _recorder->done() || pacingWallSeconds() - _recorder->begin > kPacingWallLimit;
    }

private:
    const PacingRecorder* _recorder;
};

class PacingApplication : public ax::Application
{
public:
    explicit PacingApplication(PacingRecorder* recorder) : _recorder(recorder) {}

    bool applicationDidFinishLaunching() override
    {
        ax::Director* director = ax::Director::getInstance();
        auto* view = new PacingView(_recorder);
        view->setFrameSize(960.0f, 640.0f);
        view->setDesignResolutionSize(960.0f, 640.0f, ax::ResolutionPolicy::EXACT_FIT);
        director->setGLView(view);
        view->release();
        director->getEventDispatcher()->addCustomEventListener(
            ax::Director::EVENT_BEFORE_UPDATE, [this](ax::EventCustom*) { _recorder->onFrameStart(); });
        director->setAnimationInterval(static_cast<float>(kPacingIdealInterval));
        director->runWithScene(ax::Scene::create());
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void applicationReservedNotification() override {}
    bool initCommandLine(std::string_view) override { return true; }
    bool isCommandLineInited() override { return true; }

private:
    PacingRecorder* _recorder;
};

double pacingPercentile(const std::vector<double>& sorted, double fraction)
{
    const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

PacingResult measurePacing()
{
    PacingRecorder recorder;
    recorder.begin = pacingWallSeconds();
    {
        PacingApplication application(&recorder);
        if (application.run() != 0 || !recorder.done())
            return {};
    }
    std::vector<double> intervals;
    for (int i = kPacingWarmupFrames + 1; i < recorder.frames(); ++i)
        intervals.push_back(recorder.starts[i] - recorder.starts[i - 1]);
    const double wall = recorder.starts.back() - recorder.starts[kPacingWarmupFrames];

    PacingResult result;
    result.ok = wall > 0.0;
    result.intervals = static_cast<int>(intervals.size());
    result.mean = wall / static_cast<double>(intervals.size());
    result.cpuPerSecond = (recorder.lastCpu - recorder.firstCpu) / wall;
    std::sort(intervals.begin(), intervals.end());
    result.p50 = pacingPercentile(intervals, 0.50);
    result.p99 = pacingPercentile(intervals, 0.99);
    result.max = intervals.back();
    return result;
}

// One run serves all the benchmarks of this program.
const PacingResult& pacingResult()
{
    static const PacingResult result = measurePacing();
    return result;
}

void setPacingCounters(benchmark::State& state, const PacingResult& result)
{
    state.counters["p50_ms"] = result.p50 * 1e3;
    state.counters["p99_ms"] = result.p99 * 1e3;
    state.counters["mean_ms"] = result.mean * 1e3;
    state.counters["max_ms"] = result.max * 1e3;
    state.counters["cpu_per_s"] = result.cpuPerSecond;
    state.counters["intervals"] = result.intervals;
}

enum class PacingFigure
{
    P50,
    P99,
    CpuPerSecond,
};

void BM_PacingApplication(benchmark::State& state, PacingFigure figure)
{
    const PacingResult& result = pacingResult();
    if (!result.ok)
    {
        state.SkipWithError("Application::run did not reach the frame count");
        return;
    }
    const double seconds = figure == PacingFigure::P50   ? result.p50
                           : figure == PacingFigure::P99 ? result.p99
                                                         : result.cpuPerSecond;
    for (auto _ : state)
        state.SetIterationTime(seconds);
    setPacingCounters(state, result);
}

void BM_PacingBaseline(benchmark::State& state, double seconds, const char* what)
{
    for (auto _ : state)
        state.SetIterationTime(seconds);
    state.SetLabel(what);
}

BENCHMARK_CAPTURE(BM_PacingApplication, p50, PacingFigure::P50)
    ->Name("frame_start_interval_p50_60fps/application")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacingBaseline, p50, kPacingIdealInterval, "ideal 16.667 ms interval")
    ->Name("frame_start_interval_p50_60fps/baseline")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacingApplication, p99, PacingFigure::P99)
    ->Name("frame_start_interval_p99_60fps/application")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacingBaseline, p99, kPacingIdealInterval, "ideal 16.667 ms interval")
    ->Name("frame_start_interval_p99_60fps/baseline")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacingApplication, cpu, PacingFigure::CpuPerSecond)
    ->Name("cpu_seconds_per_second_60fps/application")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacingBaseline, cpu, 1.0, "one core busy all the time")
    ->Name("cpu_seconds_per_second_60fps/baseline")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Manual time and a fixed iteration count add "/iterations:1/manual_time" to every name;
// dropping them keeps "<operation>/<variant>" for the baseline ratios.
class PacingReporter : public vorn::bench::BaselineReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> renamed = runs;
        for (Run& run : renamed)
        {
            run.run_name.iterations.clear();
            run.run_name.time_type.clear();
        }
        BaselineReporter::ReportRuns(renamed);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PacingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
