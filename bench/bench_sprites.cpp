// Sprites per frame and frame lookups by name.
//
// frame_<n>_sprites: one frame of 1k, 10k and 50k sprites of one texture through the scene's
// render (camera pass, visit, transforms, culling, triangles commands, the renderer's sort,
// batching and flush), with every sprite standing still ("static") and with every sprite moved
// each frame ("moving"). The baseline is the renderer's bare quad path in the same run: as many
// quad commands of the same size, texture and program, queued by hand into the same renderer.
// Reports CPU time per sprite and draw calls per frame. Needs an X display (run under
// xvfb-run); without one these benchmarks are skipped with a message.
//
// cull_10k: the culling answers for 10,000 sprite transforms (moved, turned and scaled, on and
// around the view) under the running scene's default camera, as a sprite's draw takes them: in
// world space, projecting only content near the edges ("world"); against the projecting test
// for every one (the baseline). Both must count the same visible sprites.
//
// find_frame_10k: looking up each of 10,000 frame names in the sprite-frame cache, against a
// std::unordered_map<std::string, SpriteFrame*> holding the same names.

#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Mat4.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

constexpr int kBenchSpritesViewSize = 64;
constexpr int kBenchSpritesTextureSize = 4;

ax::Texture2D* benchSpritesTexture()
{
    static ax::Texture2D* texture = []
    {
        std::vector<uint8_t> pixels(kBenchSpritesTextureSize * kBenchSpritesTextureSize * 4, 255);
        auto* made = new ax::Texture2D();
        made->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                           ax::backend::PixelFormat::RGBA8, kBenchSpritesTextureSize,
                           kBenchSpritesTextureSize, false);
        return made;
    }();
    return texture;
}

// Where sprite i stands: a grid over the view, so that every sprite passes the culling test.
ax::Vec2 benchSpritesPosition(std::size_t i)
{
    return ax::Vec2(static_cast<float>(i % 60) + 2.0f, static_cast<float>(i / 60 % 60) + 2.0f);
}

void benchSpritesCounters(benchmark::State& state, std::size_t sprites, double drawCalls)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sprites));
    state.counters["s_per_sprite"] =
        benchmark::Counter(static_cast<double>(sprites),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["draw_calls"] = drawCalls;
}

// Makes the scene the running one: the Director switches scenes at its next frame.
void benchSpritesRunScene(ax::Scene* scene)
{
    auto* director = ax::Director::getInstance();
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->mainLoop(0.0f);
}

// What both sides of a frame share: stats cleared, the frame opened and cleared, then closed.
template <typename Content>
double benchSpritesFrame(ax::Renderer* renderer, Content&& content)
{
    renderer->clearDrawStats();
    renderer->beginFrame();
    renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0,
                    ax::Renderer::DEFAULT_CLEAR_GLOBAL_Z);
    content();
    renderer->endFrame();
    return renderer->getDrawnBatches();
}

void BM_SpriteFrame(benchmark::State& state, std::size_t count, bool moving)
{
    if (!vorn::bench::directorView(kBenchSpritesViewSize))
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    auto* director = ax::Director::getInstance();
    ax::Renderer* renderer = director->getRenderer();
    ax::Scene* scene = ax::Scene::create();
    std::vector<ax::Sprite*> sprites(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        sprites[i] = ax::Sprite::createWithTexture(benchSpritesTexture());
        sprites[i]->setPosition(benchSpritesPosition(i));
        scene->addChild(sprites[i]);
    }
    // Sprites cull against the running scene's default camera.
    benchSpritesRunScene(scene);
    const ax::Mat4 eye;
    double drawCalls = 0;
    float step = 0.25f;
    // Untimed frames first: the first draws of a run pay for programs and buffers.
    for (int i = 0; i < 2; ++i)
        benchSpritesFrame(renderer, [&] { scene->render(renderer, eye, nullptr); });
    for (auto _ : state)
    {
        if (moving)
        {
            // Half a pixel back and forth keeps every sprite on screen.
            step = -step;
            for (std::size_t i = 0; i < count; ++i)
                sprites[i]->setPosition(benchSpritesPosition(i) + ax::Vec2(step, step));
        }
        drawCalls = benchSpritesFrame(renderer, [&] { scene->render(renderer, eye, nullptr); });
    }
    benchSpritesCounters(state, count, drawCalls);
    benchSpritesRunScene(ax::Scene::create());
}

void BM_SpriteFrameBaseline(benchmark::State& state, std::size_t count)
{
    if (!vorn::bench::directorView(kBenchSpritesViewSize))
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    auto* director = ax::Director::getInstance();
    ax::Renderer* renderer = director->getRenderer();
    ax::Texture2D* texture = benchSpritesTexture();

    auto* program = ax::backend::ProgramManager::getInstance()->getBuiltinProgram(
        ax::backend::ProgramType::POSITION_TEXTURE_COLOR);
    auto* programState = new ax::backend::ProgramState(program);
    const ax::Mat4& projection = director->getMatrix(ax::MatrixStackType::MATRIX_STACK_PROJECTION);
    programState->setUniform(programState->getUniformLocation(ax::backend::Uniform::MVP_MATRIX), projection.m,
                             sizeof(projection.m));
    programState->setTexture(texture->getBackendTexture());
    programState->updateBatchId();

    // The same local quad a sprite of the texture has, each moved to its sprite's place.
    const float size = kBenchSpritesTextureSize;
    ax::PosColorTexQuad local{};
    const float corners[4][4] = {{0, size, 0, 0}, {0, 0, 0, 1}, {size, size, 1, 0}, {size, 0, 1, 1}};
    for (int v = 0; v < 4; ++v)
    {
        local.vertices[v].position = ax::Vec3(corners[v][0], corners[v][1], 0.0f);
        local.vertices[v].color = ax::Color4B(255, 255, 255, 255);
        local.vertices[v].texCoord = {corners[v][2], corners[v][3]};
    }
    std::vector<ax::PosColorTexQuad> quads(count, local);
    std::vector<ax::Mat4> transforms(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const ax::Vec2 at = benchSpritesPosition(i) - ax::Vec2(size / 2, size / 2);
        transforms[i].m[12] = at.x;
        transforms[i].m[13] = at.y;
    }
    std::vector<ax::QuadCommand> commands(count);
    const ax::BlendFunc blend{ax::backend::BlendFactor::SRC_ALPHA,
                              ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    const auto queueQuads = [&]
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            commands[i].getPipelineDescriptor().programState = programState;
            commands[i].init(0.0f, texture->getBackendTexture(), blend, &quads[i], 1, transforms[i], 0);
            renderer->addCommand(&commands[i]);
        }
        renderer->render();
    };
    for (int i = 0; i < 2; ++i)
        benchSpritesFrame(renderer, queueQuads);
    double drawCalls = 0;
    for (auto _ : state)
        drawCalls = benchSpritesFrame(renderer, queueQuads);
    benchSpritesCounters(state, count, drawCalls);
    programState->release();
}

// The counts are template arguments rather than benchmark arguments, so that the names stay
// "<operation>/<variant>" for the baseline ratios.
template <std::size_t Count>
void BM_StaticSprites(benchmark::State& state)
{
    BM_SpriteFrame(state, Count, false);
}

template <std::size_t Count>
void BM_MovingSprites(benchmark::State& state)
{
    BM_SpriteFrame(state, Count, true);
}

template <std::size_t Count>
void BM_SpritesBaseline(benchmark::State& state)
{
    BM_SpriteFrameBaseline(state, Count);
}

BENCHMARK_TEMPLATE(BM_StaticSprites, 1000)->Name("frame_1k_sprites/static");
BENCHMARK_TEMPLATE(BM_MovingSprites, 1000)->Name("frame_1k_sprites/moving");
BENCHMARK_TEMPLATE(BM_SpritesBaseline, 1000)->Name("frame_1k_sprites/baseline");
BENCHMARK_TEMPLATE(BM_StaticSprites, 10000)->Name("frame_10k_sprites/static");
BENCHMARK_TEMPLATE(BM_MovingSprites, 10000)->Name("frame_10k_sprites/moving");
BENCHMARK_TEMPLATE(BM_SpritesBaseline, 10000)->Name("frame_10k_sprites/baseline");
BENCHMARK_TEMPLATE(BM_StaticSprites, 50000)->Name("frame_50k_sprites/static");
BENCHMARK_TEMPLATE(BM_MovingSprites, 50000)->Name("frame_50k_sprites/moving");
BENCHMARK_TEMPLATE(BM_SpritesBaseline, 50000)->Name("frame_50k_sprites/baseline");

constexpr std::size_t kBenchCullCount = 10000;

// Asks for the culling answer of every transform during the camera's pass, which is when a
// sprite asks.
class BenchCullProbe : public ax::Node
{
public:
    static BenchCullProbe* create()
    {
        auto* probe = new BenchCullProbe();
        probe->init();
        probe->autorelease();
        return probe;
    }

    void draw(ax::Renderer* renderer, const ax::Mat4& /*transform*/, uint32_t /*flags*/) override
    {
        const ax::Camera* camera = ax::Camera::getVisitingCamera();
        if (camera == nullptr || renderer == nullptr)
            return;
        const ax::Size size(kBenchSpritesTextureSize, kBenchSpritesTextureSize);
        for (const ax::Mat4& transform : transforms)
        {
            bool inside;
            if (world)
            {
                const int decided = camera->classifyVisibility(transform, size);
                inside = decided >= 0 ? decided == 1 : renderer->checkVisibility(transform, size);
            }
            else
                inside = renderer->checkVisibility(transform, size);
            visible += inside ? 1 : 0;
        }
    }

    std::vector<ax::Mat4> transforms;
    bool world = false;
    std::size_t visible = 0;
};

void BM_Cull(benchmark::State& state, bool world)
{
    if (!vorn::bench::directorView(kBenchSpritesViewSize))
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    ax::Scene* scene = ax::Scene::create();
    BenchCullProbe* probe = BenchCullProbe::create();
    probe->world = world;
    std::mt19937 random(40);
    std::uniform_real_distribution<float> across(-8.0f, kBenchSpritesViewSize + 8.0f), turn(0.0f, 360.0f),
        scale(0.5f, 2.0f);
    for (std::size_t i = 0; i < kBenchCullCount; ++i)
    {
        ax::Node* node = ax::Node::create();
        node->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
        node->setContentSize(ax::Size(kBenchSpritesTextureSize, kBenchSpritesTextureSize));
        node->setPosition(across(random), across(random));
        if (i % 4 == 0)
            node->setRotation(turn(random));
        if (i % 8 == 0)
            node->setScale(scale(random));
        probe->transforms.push_back(node->getNodeToParentTransform());
    }
    scene->addChild(probe);
    benchSpritesRunScene(scene);
    const ax::Mat4 eye;
    for (auto _ : state)
    {
        probe->visible = 0;
        benchSpritesFrame(renderer, [&] { scene->render(renderer, eye, nullptr); });
    }
    state.counters["visible"] = static_cast<double>(probe->visible);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBenchCullCount));
    benchSpritesRunScene(ax::Scene::create());
}

void BM_CullWorld(benchmark::State& state)
{
    BM_Cull(state, true);
}

void BM_CullBaseline(benchmark::State& state)
{
    BM_Cull(state, false);
}

BENCHMARK(BM_CullWorld)->Name("cull_10k/world");
BENCHMARK(BM_CullBaseline)->Name("cull_10k/baseline");

constexpr int kBenchFrameNames = 10000;

// Names as sheets spell them, looked up in an order unlike the one they were added in.
std::vector<std::string> benchFrameNames()
{
    std::vector<std::string> names;
    names.reserve(kBenchFrameNames);
    char name[64];
    for (int i = 0; i < kBenchFrameNames; ++i)
    {
        std::snprintf(name, sizeof(name), "monster%03d/walk_%d_%02d.png", i / 64, i / 8 % 8, i % 8);
        names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> benchFrameLookups(const std::vector<std::string>& names)
{
    std::vector<std::string> lookups = names;
    std::shuffle(lookups.begin(), lookups.end(), std::mt19937(11));
    return lookups;
}

void BM_FindFrameCache(benchmark::State& state)
{
    const std::vector<std::string> names = benchFrameNames();
    const std::vector<std::string> lookups = benchFrameLookups(names);
    ax::SpriteFrameCache cache;
    cache.init();
    for (const std::string& name : names)
        cache.addSpriteFrame(ax::SpriteFrame::createWithTexture(nullptr, ax::Rect(0, 0, 8, 8)), name);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    std::size_t found = 0;
    for (auto _ : state)
    {
        for (const std::string& name : lookups)
            found += cache.findFrame(name) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    if (found != static_cast<std::size_t>(state.iterations()) * lookups.size())
        state.SkipWithError("the cache lost a frame");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lookups.size()));
}

void BM_FindFrameBaseline(benchmark::State& state)
{
    const std::vector<std::string> names = benchFrameNames();
    const std::vector<std::string> lookups = benchFrameLookups(names);
    std::unordered_map<std::string, ax::SpriteFrame*> map;
    std::vector<ax::SpriteFrame*> frames;
    for (const std::string& name : names)
    {
        auto* frame = ax::SpriteFrame::createWithTexture(nullptr, ax::Rect(0, 0, 8, 8));
        frame->retain();
        frames.push_back(frame);
        map.emplace(name, frame);
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    std::size_t found = 0;
    for (auto _ : state)
    {
        for (const std::string& name : lookups)
        {
            const auto it = map.find(name);
            found += it != map.end() && it->second != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    if (found != static_cast<std::size_t>(state.iterations()) * lookups.size())
        state.SkipWithError("the map lost a frame");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lookups.size()));
    for (auto* frame : frames)
        frame->release();
}

BENCHMARK(BM_FindFrameCache)->Name("find_frame_10k/cache");
BENCHMARK(BM_FindFrameBaseline)->Name("find_frame_10k/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
