// The vector-instruction paths of the math types against their scalar formulas, measured
// in the same run. Each pair is named "<operation>/simd" and "<operation>/baseline" (the
// scalar path); after the table the reporter prints the vector path's time against it.

#include "engine/base/MathSimd.h"
#include "engine/base/VertexBatch.h"

#include "bench/BaselineReporter.h"

#include <benchmark/benchmark.h>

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
// Four vertices and six indices (two triangles) per quad: 4096 / 4 * 6 = 6144 indices.
constexpr size_t benchIndexCount = benchVertexCount / 4 * 6;

// Writes n values from -1 up to 1. The engine is taken by reference and advances, so consecutive
// fills from one engine get different numbers.
void benchFill(float* out, size_t n, std::mt19937& engine)
{
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (size_t i = 0; i < n; ++i)
        out[i] = dist(engine);
}

// The path under test comes in as a function pointer, so both versions pay the same call cost, and
// the fixed seed gives both the same two matrices.
void benchMatrixProduct(benchmark::State& state, MatrixProduct multiply)
{
    std::mt19937 engine(7);
    float a[16], b[16], out[16];
    benchFill(a, 16, engine);
    benchFill(b, 16, engine);
    for (auto _ : state)
    {
        // Makes the compiler assume that the inputs are used and may change, so it can't compute
        // the product once and reuse it for later iterations.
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
    // Writes x, y and z through a pointer to x, which relies on the three floats lying next to
    // each other; the other vertex fields aren't filled.
    for (auto& v : source)
        benchFill(&v.position.x, 3, engine);
    for (auto _ : state)
    {
        // The result goes to a separate buffer, so the source stays the same and values don't
        // drift from one iteration to the next.
        transform(out.data(), source.data(), source.size(), m);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(benchVertexCount));
}

// Source indices run from 0 to 6143; with the offset of 1234 the largest result is 7377, which
// fits in 16 bits without wrapping.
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

} // namespace

int main(int argc, char** argv)
{
    // Registration has to come before the run at the end of main. Both paths of an operation share
    // the name before the slash, which makes them a pair.
    benchmark::RegisterBenchmark("mat4_multiply/simd", benchMatrixProduct,
                                 static_cast<MatrixProduct>(ax::simd::multiplyMatrix));
    benchmark::RegisterBenchmark("mat4_multiply/baseline", benchMatrixProduct,
                                 static_cast<MatrixProduct>(ax::scalar::multiplyMatrix));
    benchmark::RegisterBenchmark("transform_vertices/simd", benchVertexTransform,
                                 ax::simd::transformVertices);
    benchmark::RegisterBenchmark("transform_vertices/baseline", benchVertexTransform,
                                 ax::scalar::transformVertices);
    benchmark::RegisterBenchmark("transform_indices/simd", benchIndexOffset, ax::simd::transformIndices);
    benchmark::RegisterBenchmark("transform_indices/baseline", benchIndexOffset,
                                 ax::scalar::transformIndices);

    return vorn::bench::runWithBaselines(argc, argv);
}
