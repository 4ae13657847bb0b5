// One frame of a running scene transition.
//
// frame/<variant>: one Director frame (scheduler, actions, visit, render, and a glFinish so that
// the drawing is counted too) with two scenes of 1,000 sprites each. The baseline draws the same
// two scenes directly, as two children of one plain scene. slide_in runs a TransitionSlideInL,
// which visits both scenes every frame (expect close to 1x); cross_fade runs a
// TransitionCrossFade, which draws two window-sized snapshots taken once instead of the 2,000
// sprites (expect below 1x). The transitions last long enough never to end during the run.
// Needs an X display (run under xvfb-run); without one the benchmarks are skipped.

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/TransitionCrossFade.h"
#include "engine/2d/TransitionSlideInL.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Texture2D.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace
{

constexpr float kBenchTransitionsView = 256.0f;
constexpr int kBenchTransitionsSprites = 1000;
constexpr float kBenchTransitionsDt = 1.0f / 60.0f;

ax::Texture2D* benchTransitionsTexture()
{
    static ax::Texture2D* texture = []
    {
        std::vector<uint8_t> pixels(8 * 8 * 4, 255);
        auto* made = new ax::Texture2D();
        made->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                           ax::backend::PixelFormat::RGBA8, 8, 8, false);
        return made;
    }();
    return texture;
}

// A scene of 1,000 small sprites spread over the view.
ax::Scene* benchTransitionsScene(uint8_t shade)
{
    auto* scene = ax::Scene::create();
    for (int i = 0; i < kBenchTransitionsSprites; ++i)
    {
        auto* sprite = ax::Sprite::createWithTexture(benchTransitionsTexture());
        sprite->setPosition(static_cast<float>(i % 40) * 6.0f + 8.0f,
                            static_cast<float>(i / 40) * 9.0f + 8.0f);
        sprite->setColor(ax::Color3B(shade, 255, 255 - shade));
        scene->addChild(sprite);
    }
    return scene;
}

void benchTransitionsFinish()
{
    static auto finish = reinterpret_cast<void (*)()>(glfwGetProcAddress("glFinish"));
    if (finish)
        finish();
}

// Runs the scene that build gives (after the two scenes' set-up) and times single frames.
void benchTransitionsFrames(benchmark::State& state, const std::function<ax::Scene*()>& build)
{
    if (!vorn::bench::directorView(kBenchTransitionsView))
    {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    ax::Director* director = ax::Director::getInstance();
    ax::Scene* scene = build();
    director->replaceScene(scene);
    // The switch, the animation's first step, and a frame to settle.
    for (int i = 0; i < 3; ++i)
        director->mainLoop(kBenchTransitionsDt);
    for (auto _ : state)
    {
        director->mainLoop(kBenchTransitionsDt);
        benchTransitionsFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The transitions need a running outgoing scene: the first scene replaces whatever ran.
ax::Scene* benchTransitionsRunOutgoing()
{
    ax::Director* director = ax::Director::getInstance();
    ax::Scene* out = benchTransitionsScene(40);
    director->replaceScene(out);
    director->mainLoop(kBenchTransitionsDt);
    director->mainLoop(kBenchTransitionsDt);
    return out;
}

void benchTransitionsBaseline(benchmark::State& state)
{
    benchTransitionsFrames(state,
                           []
                           {
                               auto* host = ax::Scene::create();
                               host->addChild(benchTransitionsScene(200));
                               host->addChild(benchTransitionsScene(40));
                               return host;
                           });
}

void benchTransitionsSlideIn(benchmark::State& state)
{
    benchTransitionsFrames(state,
                           []
                           {
                               benchTransitionsRunOutgoing();
                               return ax::TransitionSlideInL::create(1.0e6f, benchTransitionsScene(200));
                           });
}

void benchTransitionsCrossFade(benchmark::State& state)
{
    benchTransitionsFrames(state,
                           []
                           {
                               benchTransitionsRunOutgoing();
                               return ax::TransitionCrossFade::create(1.0e6f, benchTransitionsScene(200));
                           });
}

BENCHMARK(benchTransitionsBaseline)->Name("frame/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(benchTransitionsSlideIn)->Name("frame/slide_in")->Unit(benchmark::kMicrosecond);
BENCHMARK(benchTransitionsCrossFade)->Name("frame/cross_fade")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
