// Skeleton frames.
//
// skeleton_<n>: one frame of a skeleton of 100 and of 500 bones (a chain of ten bones under
// each of n/10 first-level bones), each bone with one sprite skin, through the scene's render:
// with debug drawing off ("skeleton") and on ("debug", every rack batched into one command).
// The baseline is the same sprites, at the same places, as plain sprites under one node.
// Reports CPU time per bone and draw calls per frame. Needs an X display (run under
// xvfb-run); without one these benchmarks are skipped with a message.

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/studio/BoneNode.h"
#include "engine/studio/SkeletonNode.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{

constexpr int kBenchSkeletonViewSize = 64;

ax::Texture2D* benchSkeletonTexture()
{
    static ax::Texture2D* texture = []
    {
        std::vector<uint8_t> pixels(4 * 4 * 4, 255);
        auto* made = new ax::Texture2D();
        made->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                           ax::backend::PixelFormat::RGBA8, 4, 4, false);
        return made;
    }();
    return texture;
}

void benchSkeletonRunScene(ax::Scene* scene)
{
    auto* director = ax::Director::getInstance();
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->mainLoop(0.0f);
}

double benchSkeletonFrame(ax::Renderer* renderer, ax::Scene* scene)
{
    const ax::Mat4 eye;
    renderer->clearDrawStats();
    renderer->beginFrame();
    renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0,
                    ax::Renderer::DEFAULT_CLEAR_GLOBAL_Z);
    scene->render(renderer, eye, nullptr);
    renderer->endFrame();
    return renderer->getDrawnBatches();
}

// Bones stand in chains of ten, one pixel apart, so that every skin stays on screen.
ax::Node* benchSkeletonTree(std::size_t bones, bool skeleton, bool debug)
{
    if (!skeleton)
    {
        ax::Node* root = ax::Node::create();
        for (std::size_t i = 0; i < bones; ++i)
        {
            ax::Sprite* sprite = ax::Sprite::createWithTexture(benchSkeletonTexture());
            sprite->setPosition(
                ax::Vec2(static_cast<float>(i / 10 % 50) + 4.0f, static_cast<float>(i % 10) + 4.0f));
            root->addChild(sprite);
        }
        return root;
    }
    auto* root = axstudio::timeline::SkeletonNode::create();
    root->setDebugDrawEnabled(debug);
    root->setDebugDrawColor(ax::Color4F(1, 1, 1, 1));
    for (std::size_t chain = 0; chain < bones / 10; ++chain)
    {
        ax::Node* parent = root;
        for (int link = 0; link < 10; ++link)
        {
            auto* bone = axstudio::timeline::BoneNode::create(4);
            bone->setDebugDrawEnabled(debug);
            bone->setPosition(link == 0 ? ax::Vec2(static_cast<float>(chain % 50) + 4.0f, 4.0f)
                                        : ax::Vec2(0, 1));
            bone->addSkin(ax::Sprite::createWithTexture(benchSkeletonTexture()), true);
            parent->addChild(bone);
            parent = bone;
        }
    }
    return root;
}

void BM_Skeleton(benchmark::State& state, std::size_t bones, bool skeleton, bool debug)
{
    if (!vorn::bench::directorView(kBenchSkeletonViewSize))
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    ax::Scene* scene = ax::Scene::create();
    scene->addChild(benchSkeletonTree(bones, skeleton, debug));
    benchSkeletonRunScene(scene);
    double drawCalls = 0;
    for (int i = 0; i < 2; ++i)
        benchSkeletonFrame(renderer, scene);
    for (auto _ : state)
        drawCalls = benchSkeletonFrame(renderer, scene);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bones));
    state.counters["s_per_bone"] =
        benchmark::Counter(static_cast<double>(bones),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["draw_calls"] = drawCalls;
    benchSkeletonRunScene(ax::Scene::create());
}

BENCHMARK_CAPTURE(BM_Skeleton, skeleton_100_off, 100, true, false)->Name("skeleton_100/skeleton");
BENCHMARK_CAPTURE(BM_Skeleton, skeleton_100_on, 100, true, true)->Name("skeleton_100/debug");
BENCHMARK_CAPTURE(BM_Skeleton, skeleton_100_base, 100, false, false)->Name("skeleton_100/baseline");
BENCHMARK_CAPTURE(BM_Skeleton, skeleton_500_off, 500, true, false)->Name("skeleton_500/skeleton");
BENCHMARK_CAPTURE(BM_Skeleton, skeleton_500_on, 500, true, true)->Name("skeleton_500/debug");
BENCHMARK_CAPTURE(BM_Skeleton, skeleton_500_base, 500, false, false)->Name("skeleton_500/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
