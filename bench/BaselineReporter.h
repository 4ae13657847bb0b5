#pragma once

// The console table, then each benchmark's time as a ratio of its operation's baseline
// measured in the same run. Benchmarks are named "<operation>/<variant>"; the variant
// named "baseline" is the reference (a raw loop, the library called directly, ...).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vorn::bench
{

class BaselineReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            // Arguments that the library appends ("…/baseline/1000") belong to the operation,
            // so that a variant meets the baseline of its own arguments.
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            const size_t argsAt = name.find('/', slash + 1);
            const std::string variant =
                name.substr(slash + 1, argsAt == std::string::npos ? std::string::npos : argsAt - slash - 1);
            const std::string operation =
                name.substr(0, slash) + (argsAt == std::string::npos ? "" : name.substr(argsAt));
            _times[operation][variant] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\ntime against the baseline of the same run (below 1 is faster):\n");
        for (const auto& [operation, variants] : _times)
        {
            const auto baseline = variants.find("baseline");
            if (baseline == variants.end() || baseline->second <= 0)
                continue;
            for (const auto& [variant, time] : variants)
            {
                if (variant != "baseline")
                    std::printf("  %-32s %-24s %8.2fx\n", operation.c_str(), variant.c_str(),
                                time / baseline->second);
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> _times;
};

// The usual main of a benchmark program, with the baseline ratios at the end.
inline int runWithBaselines(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BaselineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace vorn::bench
