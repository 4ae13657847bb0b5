// The vector-instruction paths of the math types against their scalar formulas, measured
// in the same run. Each pair is named "<operation>/simd" and "<operation>/scalar"; after
// the table the reporter prints how many times faster the vector path ran.

#include "engine/base/MathSimd.h"
#include "engine/base/VertexBatch.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

using MatrixProduct = void (*)(const float*, const float*, float*);
using VertexTransform = void (*)(ax::PosColorTexVertex*, const ax::PosColorTexVertex*, size_t, const float*);
using IndexOffset = void (*)(uint16_t*, const uint16_t*, size_t, uint16_t);

// A batch as large as the renderer's quad batches get.
constexpr size_t benchVertexCount = 4096;
constexpr size_t benchIndexCount = benchVertexCount / 4 * 6;

void benchFill(float* out, size_t n, std::mt19937& engine)
{
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (size_t i = 0; i < n; ++i)
        out[i] = dist(engine);
}

void benchMatrixProduct(benchmark::State& state, MatrixProduct multiply)
{
    std::mt19937 engine(7);
    float a[16], b[16], out[16];
    benchFill(a, 16, engine);
    benchFill(b, 16, engine);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        multiply(a, b, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void benchVertexTransform(benchmark::State& state, VertexTransform transform)
{
    std::mt19937 engine(11);
    float m[16];
    benchFill(m, 16, engine);
    std::vector<ax::PosColorTexVertex> source(benchVertexCount), out(benchVertexCount);
    for (auto& v : source)
        benchFill(&v.position.x, 3, engine);
    for (auto _ : state)
    {
        transform(out.data(), source.data(), source.size(), m);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(benchVertexCount));
}

void benchIndexOffset(benchmark::State& state, IndexOffset offsetIndices)
{
    std::vector<uint16_t> source(benchIndexCount), out(benchIndexCount);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint16_t>(i);
    for (auto _ : state)
    {
        offsetIndices(out.data(), source.data(), source.size(), 1234);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(benchIndexCount));
}

// The console table, then one line per operation: scalar time over vector time.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            _times[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nvector path against the scalar baseline (same run):\n");
        for (const auto& [operation, paths] : _times)
        {
            const auto simd = paths.find("simd");
            const auto scalar = paths.find("scalar");
            if (simd == paths.end() || scalar == paths.end() || simd->second <= 0)
                continue;
            std::printf("  %-20s %6.2fx\n", operation.c_str(), scalar->second / simd->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> _times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("mat4_multiply/simd", benchMatrixProduct,
                                 static_cast<MatrixProduct>(ax::simd::multiplyMatrix));
    benchmark::RegisterBenchmark("mat4_multiply/scalar", benchMatrixProduct,
                                 static_cast<MatrixProduct>(ax::scalar::multiplyMatrix));
    benchmark::RegisterBenchmark("transform_vertices/simd", benchVertexTransform,
                                 ax::simd::transformVertices);
    benchmark::RegisterBenchmark("transform_vertices/scalar", benchVertexTransform,
                                 ax::scalar::transformVertices);
    benchmark::RegisterBenchmark("transform_indices/simd", benchIndexOffset, ax::simd::transformIndices);
    benchmark::RegisterBenchmark("transform_indices/scalar", benchIndexOffset, ax::scalar::transformIndices);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
