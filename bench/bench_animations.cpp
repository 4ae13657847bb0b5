// Frame animations of the game's animation sprites.
//
// sprites_500: one frame (the scheduler's update, which steps every running animation, then the
// scene's visit and render) of 500 VKAnimationAciton sprites looping an action whose frames the
// animation manager has cached, against 500 plain ax::Sprite running ax::RepeatForever of an
// ax::Animate over the same sprite frames (the baseline). Needs an X display (run under
// xvfb-run); without one these benchmarks are skipped with a message.
//
// release_tick_10k: the manager's "AnimationManager" tick over 10,000 usage entries (25 actions of
// 400 objects), all in use so that nothing is evicted, against a bare walk of a std::map of as
// many entries testing the same two fields (the baseline).

#include "engine/2d/ActionComposite.h"
#include "engine/2d/Animate.h"
#include "engine/2d/Animation.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "game/world/VKAnimationAciton.h"
#include "game/world/VKAnimationManager.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr int kBenchAnimationsSprites = 500;
// The frames lie side by side, 16 pixels each, in a texture 64 wide, so 4 is the most it holds; a
// larger count needs a wider texture and pixel buffer.
constexpr int kBenchAnimationsFrames = 4;
// This number and the action number below are also spelled out in the frame names
// ("player_0010_0_2_0_000") and in the sheet path given to onLoaded; change them together.
constexpr int kBenchAnimationsId = 10;
constexpr int kBenchAnimationsAction = 2;

// Four 16 x 16 frames of one texture under the names the manager builds its frames from.
std::vector<ax::SpriteFrame*> benchAnimationsFrames()
{
    // Built on the first call and kept for the whole program, so the cache is filled once and both
    // sprite benchmarks show the same frames.
    static std::vector<ax::SpriteFrame*> frames = []
    {
        // 64 * 16 pixels of 4 bytes, 4096 bytes in all.
        std::vector<uint8_t> pixels(64 * 16 * 4, 200);
        auto* texture = new ax::Texture2D();
        texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                              ax::backend::PixelFormat::RGBA8, 64, 16, false);
        std::vector<ax::SpriteFrame*> made;
        for (int i = 0; i < kBenchAnimationsFrames; ++i)
        {
            ax::SpriteFrame* frame =
                ax::SpriteFrame::createWithTexture(texture, ax::Rect(i * 16.0f, 0, 16, 16));
            // The created frame is autoreleased; without this reference the static vector would
            // depend on others to keep it alive once the pool is cleared after a benchmark.
            frame->retain();
            ax::SpriteFrameCache::getInstance()->addSpriteFrame(frame, "player_0010_0_2_0_000" +
                                                                           std::to_string(i) + ".png");
            made.push_back(frame);
        }
        return made;
    }();
    return frames;
}

// The action counts as loaded once its one sheet reports, as the loader's pump would.
void benchAnimationsLoadAction()
{
    // The frames go into the cache first, so that they can be found by name once the sheet is
    // reported.
    benchAnimationsFrames();
    VKAnimationManager* manager = VKAnimationManager::GetInstance();
    const int32_t key = VKAnimationManager::ResourceKey(1, 0, kBenchAnimationsId);
    const AnimationRes* res = manager->findResource(key);
    // This runs once for every sprite made; a sheet already in state 2 isn't reported again. The
    // count test guards at(), which throws for a missing action.
    if (res && res->actionLoads.count(kBenchAnimationsAction) &&
        res->actionLoads.at(kBenchAnimationsAction).state == 2)
        return;
    manager->onLoaded("anim/player/player_0010_0_2.png", key, kBenchAnimationsAction);
}

// Makes the scene the running one. The director takes its first scene through runWithScene and
// later ones through replaceScene; a replaced scene changes inside the main loop, so one pass with
// zero time completes the switch before anything is timed.
void benchAnimationsRunScene(ax::Scene* scene)
{
    auto* director = ax::Director::getInstance();
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->mainLoop(0.0f);
}

// Steps and renders by hand instead of through mainLoop, so only the two measured parts and the
// renderer's own begin, clear and end are in the time. At 1/60 s a step, an animation with a 0.1 s
// delay changes its frame about every sixth call.
void benchAnimationsFrame(ax::Scene* scene)
{
    auto* director = ax::Director::getInstance();
    ax::Renderer* renderer = director->getRenderer();
    director->getScheduler()->update(1.0f / 60);
    renderer->clearDrawStats();
    renderer->beginFrame();
    renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0,
                    ax::Renderer::DEFAULT_CLEAR_GLOBAL_Z);
    scene->render(renderer, ax::Mat4(), nullptr);
    renderer->endFrame();
}

// The setup, loop and teardown shared by both sprite benchmarks; they differ only in `make`, which
// is called 500 times and returns a sprite that the scene then holds as a child.
template <typename MakeSprite>
void benchAnimationsSprites(benchmark::State& state, MakeSprite&& make)
{
    if (!vorn::bench::directorView(64))
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::Scene* scene = ax::Scene::create();
    // The scene runs before it gets its children: a node's actions stay paused until it enters a
    // running scene.
    benchAnimationsRunScene(scene);
    for (int i = 0; i < kBenchAnimationsSprites; ++i)
    {
        ax::Sprite* sprite = make();
        // Ten rows of 50: sprite 499 gets x = 49 + 8 = 57 and y = 9 * 4 + 8 = 44, so every centre
        // stays below the view's 64.
        sprite->setPosition(
            ax::Vec2(static_cast<float>(i % 50) + 8.0f, static_cast<float>(i / 50) * 4.0f + 8.0f));
        scene->addChild(sprite);
    }
    // Two untimed frames take the work that only a first frame has.
    for (int i = 0; i < 2; ++i)
        benchAnimationsFrame(scene);
    for (auto _ : state)
        benchAnimationsFrame(scene);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchAnimationsSprites);
    // An empty scene replaces the sprites, so the next benchmark's scheduler steps don't include
    // their animations; clearing the pool then drops the autoreleased objects left from the setup.
    benchAnimationsRunScene(ax::Scene::create());
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_AnimationSprites(benchmark::State& state)
{
    benchAnimationsSprites(state,
                           []
                           {
                               VKAnimationAciton* sprite = VKAnimationAciton::create(
                                   1, kBenchAnimationsId, 1, 0, kBenchAnimationsAction);
                               // The order matters: the action is reported as loaded before Play
                               // asks for it.
                               benchAnimationsLoadAction();
                               // The 0.1 is the same frame delay as the baseline's animation has.
                               sprite->Play(kBenchAnimationsAction, 0, 0.1f, -1, 0.0, false);
                               return sprite;
                           });
}

void BM_AnimationSpritesBaseline(benchmark::State& state)
{
    benchAnimationsSprites(state,
                           []
                           {
                               ax::Vector<ax::AnimationFrame*> frames;
                               for (ax::SpriteFrame* frame : benchAnimationsFrames())
                                   frames.pushBack(ax::AnimationFrame::create(frame, 1.0f, ax::ValueMap()));
                               // Four frames of one unit at 0.1 s make a pass of 0.4 s; the
                               // animation itself has one loop, and RepeatForever restarts it.
                               ax::Animation* animation = ax::Animation::create(frames, 0.1f, 1);
                               ax::Sprite* sprite =
                                   ax::Sprite::createWithSpriteFrame(benchAnimationsFrames()[0]);
                               sprite->runAction(ax::RepeatForever::create(ax::Animate::create(animation)));
                               return sprite;
                           });
}

constexpr int kBenchAnimationsUsage = 10000;
constexpr int kBenchAnimationsActions = 25;

void BM_ReleaseTick(benchmark::State& state)
{
    if (!vorn::bench::directorView(64))
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    VKAnimationManager* manager = VKAnimationManager::GetInstance();
    // Each entry has its own pair of object and action: entry 26 is object 20001 with action 1,
    // entry 9999 object 20399 with action 24.
    for (int entry = 0; entry < kBenchAnimationsUsage; ++entry)
        manager->AcquireAction(2, 20000 + entry / kBenchAnimationsActions, 0,
                               entry % kBenchAnimationsActions);
    // The tick is called directly, so no scheduler work is timed.
    for (auto _ : state)
        manager->OnReleaseTick(1.0f);
    benchmark::DoNotOptimize(manager->getUsage().size());
    // The manager is a singleton and the library may call this function several times, so each
    // acquire is matched by a release with the same arguments.
    for (int entry = 0; entry < kBenchAnimationsUsage; ++entry)
        manager->ReleaseAction(2, 20000 + entry / kBenchAnimationsActions, 0, entry % kBenchAnimationsActions,
                               1);
}

void BM_ReleaseTickBaseline(benchmark::State& state)
{
    // Filled with the manager's own keys, so the map has the same number of entries in the same
    // key order.
    std::map<uint32_t, UsageEntry> usage;
    for (int entry = 0; entry < kBenchAnimationsUsage; ++entry)
        usage[VKAnimationManager::UsageKey(2, 20000 + entry / kBenchAnimationsActions, 0,
                                           entry % kBenchAnimationsActions)]
            .inUse = true;
    for (auto _ : state)
    {
        size_t idle = 0;
        // The conditional covers the whole test, so an entry adds 1 only when it is neither in use
        // nor kept; with every entry in use, idle stays 0.
        for (const auto& [key, entry] : usage)
            idle += !entry.inUse && entry.keep == 0 ? 1 : 0;
        benchmark::DoNotOptimize(idle);
    }
}

} // namespace

BENCHMARK(BM_AnimationSprites)->Name("sprites_500/vkanimation");
BENCHMARK(BM_AnimationSpritesBaseline)->Name("sprites_500/baseline");
BENCHMARK(BM_ReleaseTick)->Name("release_tick_10k/manager");
BENCHMARK(BM_ReleaseTickBaseline)->Name("release_tick_10k/baseline");

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
