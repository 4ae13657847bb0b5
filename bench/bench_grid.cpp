// One frame of a Waves3D update plus the blit's upload on a 64 x 48 grid, and one ShuffleTiles
// update on 32 x 24 tiles, each against a bare loop that computes the same formula over the
// same vertex or tile array in the same run. Reports the allocations per frame in the steady
// state (update and blit); the render target that beforeDraw makes every frame is not part
// of these loops. Needs an X display (run under xvfb-run).

#include "engine/2d/NodeGrid.h"
#include "engine/2d/Scene.h"
#include "engine/2d/ShuffleTiles.h"
#include "engine/2d/Waves3D.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Grid3D.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TiledGrid3D.h"

#include "bench/AllocationCounter.h"
#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

// Drives two grid effects by hand and times their updates, next to plain loops over float vectors.
// The node is placed in a running scene, and one mainLoop call lets the scene change take effect
// before an effect is started on it. The first caller starts the director with runWithScene, and a
// later one in the same process replaces the scene. The effect benchmarks then call update with a
// time from 0 to 1 themselves, so no action manager or frame timing is involved, and they divide
// the allocations counted across the loop by its iterations.
ax::NodeGrid* benchGridNode()
{
    ax::Director* director = ax::Director::getInstance();
    ax::Scene* scene = ax::Scene::create();
    ax::NodeGrid* node = ax::NodeGrid::create();
    scene->addChild(node);
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->mainLoop(0.0f);
    return node;
}

void BM_Waves3DEffect(benchmark::State& state)
{
    // The view must exist before the scene and the grid are built, since these need an OpenGL
    // context; without one the benchmark is reported as skipped with an error.
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::NodeGrid* node = benchGridNode();
    ax::Waves3D* effect = ax::Waves3D::create(1.0f, ax::Size(64.0f, 48.0f), 4, 12.0f);
    // create returns an autoreleased object, so this reference keeps the effect alive until the
    // release at the end, even if the pool is drained in between.
    effect->retain();
    effect->startWithTarget(node);
    // The node has its grid only after startWithTarget, so the pointer cannot be fetched earlier.
    auto* grid = static_cast<ax::Grid3D*>(node->getGrid());
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    float t = 0.0f;
    // One full frame runs before the counter is read, which keeps first-use allocations out of the
    // steady-state figure.
    effect->update(t);
    grid->blit();
    renderer->clean();
    const uint64_t before = vorn::bench::allocations();
    for (auto _ : state)
    {
        // Time climbs by 0.001 and restarts at 0 once it has reached 1, so a long run sweeps the
        // whole effect about every thousand frames.
        t = t < 1.0f ? t + 0.001f : 0.0f;
        effect->update(t);
        grid->blit();
        // Nothing in this loop renders, so the renderer's queues are emptied here; otherwise
        // commands would pile up from frame to frame and distort both time and allocations.
        renderer->clean();
    }
    state.counters["allocations_per_frame"] =
        static_cast<double>(vorn::bench::allocations() - before) / static_cast<double>(state.iterations());
    effect->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_Waves3DBaseline(benchmark::State& state)
{
    const int columns = 64;
    const int rows = 48;
    // 64 x 48 cells have 65 x 49 = 3,185 vertices, at three floats each 9,555 floats.
    std::vector<float> original(static_cast<size_t>(columns + 1) * (rows + 1) * 3);
    for (int i = 0; i <= columns; ++i)
        for (int j = 0; j <= rows; ++j)
        {
            // Vertices are stored column by column: (i=1, j=2) is vertex 1 * 49 + 2 = 51 and
            // starts at float 153.
            float* v = &original[(static_cast<size_t>(i) * (rows + 1) + j) * 3];
            v[0] = i * 10.0f;
            v[1] = j * 10.0f;
            v[2] = 0.0f;
        }
    std::vector<float> current(original.size());
    // Five floats per vertex in the upload layout; the loop fills the first three and leaves the
    // other two at zero.
    std::vector<float> buffer(original.size() / 3 * 5);
    float t = 0.0f;
    for (auto _ : state)
    {
        t = t < 1.0f ? t + 0.001f : 0.0f;
        const float phase = 4.0f * (t * 3.1415927f) * 2.0f;
        for (size_t k = 0; k < original.size(); k += 3)
        {
            current[k] = original[k];
            current[k + 1] = original[k + 1];
            // Only z moves, and it starts from the original position, so waves do not add up over
            // frames. At t = 0 the vertex at (10, 20) gets sin(0.3) * 12, about 3.55.
            current[k + 2] =
                original[k + 2] + std::sin(phase + (original[k] + original[k + 1]) * 0.01f) * 12.0f;
        }
        for (size_t k = 0, b = 0; k < current.size(); k += 3, b += 5)
        {
            buffer[b] = current[k];
            buffer[b + 1] = current[k + 1];
            buffer[b + 2] = current[k + 2];
        }
        benchmark::DoNotOptimize(buffer.data());
        // Together with DoNotOptimize this makes the compiler treat the buffer as read, so the
        // writes of a frame cannot be dropped.
        benchmark::ClobberMemory();
    }
}

void BM_ShuffleEffect(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::NodeGrid* node = benchGridNode();
    ax::ShuffleTiles* effect = ax::ShuffleTiles::create(1.0f, ax::Size(32.0f, 24.0f), 7);
    effect->retain();
    effect->startWithTarget(node);
    float t = 0.0f;
    // The first update happens before counting, as in the wave benchmark. There is no blit here,
    // so the renderer needs no cleaning.
    effect->update(t);
    const uint64_t before = vorn::bench::allocations();
    for (auto _ : state)
    {
        t = t < 1.0f ? t + 0.001f : 0.0f;
        effect->update(t);
    }
    state.counters["allocations_per_frame"] =
        static_cast<double>(vorn::bench::allocations() - before) / static_cast<double>(state.iterations());
    effect->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_ShuffleBaseline(benchmark::State& state)
{
    const int tiles = 32 * 24;
    // Each tile has its own four corners of three floats, 12 in all, so tiles can move apart
    // without sharing vertices.
    std::vector<float> original(static_cast<size_t>(tiles) * 12, 1.0f);
    std::vector<float> current(original.size());
    std::vector<float> delta(static_cast<size_t>(tiles) * 2);
    for (int k = 0; k < tiles; ++k)
    {
        // Fixed offsets stand in for a shuffle: x from -3 to 3 and y from -2 to 2 tiles. Tile 8
        // gets 8 % 7 - 3 = -2 and 8 % 5 - 2 = 1.
        delta[k * 2] = static_cast<float>(k % 7) - 3.0f;
        delta[k * 2 + 1] = static_cast<float>(k % 5) - 2.0f;
    }
    float t = 0.0f;
    for (auto _ : state)
    {
        t = t < 1.0f ? t + 0.001f : 0.0f;
        for (int k = 0; k < tiles; ++k)
        {
            // The cast to int cuts the shift to whole units toward zero. For tile 8 at t = 0.5, dx
            // is -20 and dy is 15; a product of -0.6 gives 0.
            const float dx = static_cast<float>(static_cast<int>(20.0f * delta[k * 2] * t));
            const float dy = static_cast<float>(static_cast<int>(30.0f * delta[k * 2 + 1] * t));
            const float* o = &original[static_cast<size_t>(k) * 12];
            float* c = &current[static_cast<size_t>(k) * 12];
            for (int corner = 0; corner < 4; ++corner)
            {
                c[corner * 3] = o[corner * 3] + dx;
                c[corner * 3 + 1] = o[corner * 3 + 1] + dy;
                c[corner * 3 + 2] = o[corner * 3 + 2];
            }
        }
        benchmark::DoNotOptimize(current.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Waves3DEffect)->Name("waves3d_64x48_frame/effect");
BENCHMARK(BM_Waves3DBaseline)->Name("waves3d_64x48_frame/baseline");
BENCHMARK(BM_ShuffleEffect)->Name("shuffle_32x24_update/effect");
BENCHMARK(BM_ShuffleBaseline)->Name("shuffle_32x24_update/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
