// One frame of a running scene transition.
//
// <transition>/<variant>: one Director frame (scheduler, actions, visit, render, and a glFinish
// so that the drawing is counted too) with two scenes of 1,000 sprites each. Each baseline draws
// the same two scenes' sprites directly, under two nodes of one plain scene, where the
// transition shows them. slide_in/transition runs a TransitionSlideInL, which visits both scenes every frame,
// the incoming one still outside the window (expect close to 1x); cross_fade/transition runs a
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

// 1,000 small sprites spread over the view.
template <class T>
T* benchTransitionsSprites(T* holder, uint8_t shade)
{
    for (int i = 0; i < kBenchTransitionsSprites; ++i)
    {
        auto* sprite = ax::Sprite::createWithTexture(benchTransitionsTexture());
        sprite->setPosition(static_cast<float>(i % 40) * 6.0f + 8.0f,
                            static_cast<float>(i / 40) * 9.0f + 8.0f);
        sprite->setColor(ax::Color3B(shade, 255, 255 - shade));
        holder->addChild(sprite);
    }
    return holder;
}

ax::Scene* benchTransitionsScene(uint8_t shade)
{
    return benchTransitionsSprites(ax::Scene::create(), shade);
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

// The two scenes' sprites under two plain nodes of one scene (scenes as children would bring
// their cameras, and each camera draws the whole tree), the incoming one moved by the offset.
ax::Scene* benchTransitionsHost(float incomingX)
{
    auto* host = ax::Scene::create();
    ax::Node* incoming = benchTransitionsSprites(ax::Node::create(), 200);
    incoming->setPosition(incomingX, 0.0f);
    host->addChild(incoming);
    host->addChild(benchTransitionsSprites(ax::Node::create(), 40));
    return host;
}

void benchTransitionsSlideInBaseline(benchmark::State& state)
{
    // Where the slide-in keeps the incoming scene at its start: W - 0.5 to the left.
    benchTransitionsFrames(state, [] { return benchTransitionsHost(-(kBenchTransitionsView - 0.5f)); });
}

void benchTransitionsCrossFadeBaseline(benchmark::State& state)
{
    benchTransitionsFrames(state, [] { return benchTransitionsHost(0.0f); });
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

BENCHMARK(benchTransitionsSlideInBaseline)->Name("slide_in/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(benchTransitionsSlideIn)->Name("slide_in/transition")->Unit(benchmark::kMicrosecond);
BENCHMARK(benchTransitionsCrossFadeBaseline)->Name("cross_fade/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(benchTransitionsCrossFade)->Name("cross_fade/transition")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
