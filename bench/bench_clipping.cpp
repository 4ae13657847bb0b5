// The CPU time to visit and queue 1,000 sprites under three nested clipping nodes, against
// the same tree without clipping in the same run; the queue is dropped unrendered. Reports
// the draw calls one rendered frame of each tree makes. Needs an X display (run under
// xvfb-run).

#include "engine/2d/Camera.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{

constexpr int kSprites = 1000;

// Sprites cull against the visiting camera, which only a scene's render sets: the benchmark
// sets it itself so that it can time the visit alone.
struct BenchClippingCamera : ax::Camera
{
    static void visiting(ax::Camera* camera) { _visitingCamera = camera; }
};

ax::Node* benchClippingTree(bool clipped, ax::Texture2D* texture)
{
    ax::Node* root = ax::Node::create();
    ax::Node* parent = root;
    if (clipped)
    {
        for (int level = 0; level < 3; ++level)
        {
            ax::DrawNode* stencil = ax::DrawNode::create();
            stencil->drawSolidRect(ax::Vec2(4.0f * level, 0), ax::Vec2(64, 64),
                                   ax::Color4B(255, 255, 255, 255));
            ax::ClippingNode* clip = ax::ClippingNode::create(stencil);
            parent->addChild(clip);
            parent = clip;
        }
    }
    for (int i = 0; i < kSprites; ++i)
    {
        ax::Sprite* sprite = ax::Sprite::createWithTexture(texture);
        sprite->setPosition(static_cast<float>(i % 60), static_cast<float>(i / 60 % 60));
        parent->addChild(sprite);
    }
    return root;
}

void BM_Visit(benchmark::State& state, bool clipped)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::Director* director = ax::Director::getInstance();
    ax::Renderer* renderer = director->getRenderer();
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    auto* texture = new ax::Texture2D();
    texture->initWithData(white.data(), white.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, 4, 4, false);
    ax::Node* root = benchClippingTree(clipped, texture);
    ax::Scene* scene = ax::Scene::create();
    scene->addChild(root);
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->mainLoop(0.0f);

    // One rendered frame for the counts, outside the timing.
    renderer->clearDrawStats();
    renderer->beginFrame();
    scene->render(renderer, ax::Mat4(), nullptr);
    renderer->endFrame();
    state.counters["draw_calls"] = renderer->getDrawnBatches();

    BenchClippingCamera::visiting(scene->getDefaultCamera());
    for (auto _ : state)
    {
        root->visit(renderer, scene->getNodeToParentTransform(), 0);
        renderer->clean();
    }
    BenchClippingCamera::visiting(nullptr);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSprites);
    texture->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_Clipped(benchmark::State& state)
{
    BM_Visit(state, true);
}

void BM_Plain(benchmark::State& state)
{
    BM_Visit(state, false);
}

BENCHMARK(BM_Clipped)->Name("visit_1000_sprites/three_clipping_levels");
BENCHMARK(BM_Plain)->Name("visit_1000_sprites/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
