// A radial progress timer swept from 0 to 100 percent in 1,000 steps (each step rebuilds and
// uploads its geometry), against the baseline of a bare loop computing the same vertices into
// a reused array. Counts the GPU buffer recreations of a sweep: they happen only when the
// number of corners passed changes. Needs an X display (run under xvfb-run).

#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Sprite.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Texture2D.h"

#include "bench/AllocationCounter.h"
#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

// Sweeps run from 0 to kSteps inclusive, so one sweep makes 1,001 updates.
constexpr int kSteps = 1000;

// The using-declaration makes the inherited draw command public, so the benchmark can read its
// vertex capacity.
class BenchTimer : public ax::ProgressTimer
{
public:
    using ProgressTimer::_customCommand;
};

void BM_TimerSweep(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    std::vector<uint8_t> pixels(64 * 64 * 4, 255);
    auto* texture = new ax::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, 64, 64, false);
    auto* sprite = ax::Sprite::createWithTexture(texture);
    // Drops the creating reference; from here the sprite keeps the texture alive.
    texture->release();
    auto* timer = new BenchTimer();
    timer->initWithSprite(sprite);

    uint64_t recreations = 0;
    uint64_t sweeps = 0;
    // Taken after the setup, so building the texture, sprite and timer is not counted.
    const uint64_t allocationsBefore = vorn::bench::allocations();
    for (auto _ : state)
    {
        for (int i = 0; i <= kSteps; ++i)
        {
            // A step counts as a recreation when the capacity differs after it. From the second
            // sweep on, step 0 follows the previous 100 percent, so that jump back counts too.
            const std::size_t capacity = timer->_customCommand.getVertexCapacity();
            timer->setPercentage(100.0f * static_cast<float>(i) / kSteps);
            recreations += timer->_customCommand.getVertexCapacity() != capacity;
        }
        ++sweeps;
    }
    const double perSweep = static_cast<double>(sweeps ? sweeps : 1);
    state.counters["buffer_recreations_per_sweep"] = static_cast<double>(recreations) / perSweep;
    state.counters["allocs_per_sweep"] =
        static_cast<double>(vorn::bench::allocations() - allocationsBefore) / perSweep;
    timer->release();
    // The sprite is autoreleased, and no main loop drains the pool here; without this, sprites
    // would pile up over repeated runs.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_TimerSweep)->Name("radial_sweep_1000_steps/progress_timer");

struct BareVertex
{
    ax::Vec2 position;
    ax::Color4B color;
    ax::Tex2F texCoord;
};

// The sweep's geometry for a 64 x 64 sprite with the midpoint (0.5, 0.5), computed bare.
void BM_BareSweep(benchmark::State& state)
{
    // Clockwise from the top right, with y pointing up.
    static const ax::Vec2 kCorners[4] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    // Seven is the fullest case: midpoint, top, four corners and the end point.
    std::array<BareVertex, 7> out{};
    const ax::Vec2 mid(0.5f, 0.5f), top(0.5f, 1.0f);
    auto put = [&](int i, const ax::Vec2& a)
    {
        out[i].position = ax::Vec2(a.x * 64.0f, a.y * 64.0f);
        out[i].texCoord = ax::Tex2F{a.x, 1.0f - a.y};
        out[i].color = ax::Color4B(255, 255, 255, 255);
    };
    for (auto _ : state)
    {
        for (int i = 0; i <= kSteps; ++i)
        {
            const float alpha = static_cast<float>(i) / kSteps;
            // Runs clockwise from the top: alpha 0.25 gives three quarters of a turn, so sweep is
            // (1, 0.5), the middle of the right edge.
            const float angle = 6.2831855f * (1.0f - alpha);
            const ax::Vec2 sweep(mid.x - 0.5f * std::sin(angle), mid.y + 0.5f * std::cos(angle));
            int corners = alpha == 1.0f ? 4 : 0;
            // At both ends the edge search is skipped and zero marks the end point as the top.
            float best = alpha == 0.0f || alpha == 1.0f ? 0.0f : 3.4028235e38f;
            for (int k = 0; k <= 4 && alpha > 0.0f && alpha < 1.0f; ++k)
            {
                // Edge k is reached after k corners. The top edge is split at its middle: k 0 is
                // its right half, k 4 its left half.
                ax::Vec2 a = kCorners[k % 4], b = kCorners[(k + 3) % 4];
                if (k == 0)
                    b = a * 0.5f + b * 0.5f;
                if (k == 4)
                    a = a * 0.5f + b * 0.5f;
                const float bax = b.x - a.x, bay = b.y - a.y, dcx = sweep.x - mid.x, dcy = sweep.y - mid.y;
                const float den = dcy * bax - dcx * bay;
                if (den == 0.0f)
                    continue;
                // s is the position along the edge, t the distance along the ray in lengths of
                // sweep - mid. At alpha 0.25 and k 1, s is 0.5 and t is 1, so one corner is
                // passed.
                const float s = (dcx * (a.y - mid.y) - dcy * (a.x - mid.x)) / den;
                const float t = (bax * (a.y - mid.y) - bay * (a.x - mid.x)) / den;
                // Both halves lie on one line and give the same t, so only s tells which was hit.
                if ((k == 0 || k == 4) && (s < 0.0f || s > 1.0f))
                    continue;
                // A negative t lies behind the midpoint; the smallest remaining one is the nearest
                // edge.
                if (t >= 0.0f && t < best)
                {
                    best = t;
                    corners = k;
                }
            }
            put(0, mid);
            put(1, top);
            for (int k = 0; k < corners; ++k)
                put(k + 2, kCorners[k]);
            put(corners + 2, best == 0.0f ? top : mid + (sweep - mid) * best);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_BareSweep)->Name("radial_sweep_1000_steps/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
