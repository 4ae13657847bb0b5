// One motion streak moved along a circle, updated and drawn for 1,000 frames, with fast mode
// on and off, against the baseline of a bare loop writing the same number of 20-byte vertices
// into a reused array. Counts the allocations after initWithFade: there must be none. Needs
// an X display (run under xvfb-run).

#include "engine/2d/MotionStreak.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

#include "bench/AllocationCounter.h"
#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

constexpr int kFrames = 1000;
constexpr float kDt = 1.0f / 60.0f;

ax::Vec2 onCircle(int frame)
{
    const float angle = static_cast<float>(frame) * 0.05f;
    return ax::Vec2(32.0f + 24.0f * std::cos(angle), 32.0f + 24.0f * std::sin(angle));
}

ax::Texture2D* streakTexture()
{
    std::vector<uint8_t> pixels(8 * 8 * 4, 255);
    auto* texture = new ax::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, 8, 8, false);
    return texture;
}

void runFrames(ax::MotionStreak* streak, ax::Renderer* renderer, int& frame)
{
    for (int i = 0; i < kFrames; ++i, ++frame)
    {
        streak->setPosition(onCircle(frame));
        streak->update(kDt);
        streak->draw(renderer, ax::Mat4(), 0);
        renderer->clean();
    }
}

void BM_Streak(benchmark::State& state, bool fastMode)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::Director* director = ax::Director::getInstance();
    director->setAnimationInterval(kDt);
    ax::Renderer* renderer = director->getRenderer();
    ax::Texture2D* texture = streakTexture();
    int frame = 0;
    {
        // The renderer's queues reach their size on a streak of their own.
        auto* warm = ax::MotionStreak::create(1.0f, 1.0f, 6.0f, ax::Color3B(255, 200, 100), texture);
        runFrames(warm, renderer, frame);
    }
    auto* streak = new ax::MotionStreak();
    streak->initWithFade(1.0f, 1.0f, 6.0f, ax::Color3B(255, 200, 100), texture);
    streak->setFastMode(fastMode);
    const uint64_t allocationsBefore = vorn::bench::allocations();
    for (auto _ : state)
        runFrames(streak, renderer, frame);
    state.counters["allocs_after_init"] = static_cast<double>(vorn::bench::allocations() - allocationsBefore);
    state.counters["points"] = streak->getPointCount();
    streak->release();
    texture->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK_CAPTURE(BM_Streak, fast, true)->Name("streak_1000_frames_fast/motion_streak");
BENCHMARK_CAPTURE(BM_Streak, full, false)->Name("streak_1000_frames_full/motion_streak");

struct BareVertex
{
    ax::Vec2 position;
    ax::Tex2F texCoord;
    ax::Color4B color;
};

// 61 live points (a one-second fade at 60 frames a second): two vertices each, every frame.
void BM_BareStreak(benchmark::State& state)
{
    constexpr int kPoints = 61;
    std::vector<BareVertex> out(2 * kPoints);
    int frame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kFrames; ++i, ++frame)
        {
            for (int p = 0; p < kPoints; ++p)
            {
                const ax::Vec2 c = onCircle(frame - p);
                const float v = static_cast<float>(p) / kPoints;
                const auto alpha = static_cast<uint8_t>(255.0f * (1.0f - v));
                out[2 * p] = BareVertex{ax::Vec2(c.x + 3.0f, c.y), ax::Tex2F{0.0f, v},
                                        ax::Color4B(255, 200, 100, alpha)};
                out[2 * p + 1] = BareVertex{ax::Vec2(c.x - 3.0f, c.y), ax::Tex2F{1.0f, v},
                                            ax::Color4B(255, 200, 100, alpha)};
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_BareStreak)->Name("streak_1000_frames_fast/baseline");
BENCHMARK(BM_BareStreak)->Name("streak_1000_frames_full/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
