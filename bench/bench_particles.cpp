// particle_frame: one frame of a full gravity-mode particle system (update, which writes the
// quads) against a bare loop doing the same arithmetic over plain arrays and writing the same
// 96-byte quads.
//
// batch_frame: ten systems of 500 particles stepped and drawn as one frame of a scene, the
// ten in one particle batch node ("batched") against the same ten drawn stand-alone (the
// baseline). Reports time and draw calls per frame. Needs an X display (run under
// xvfb-run); without one it is skipped with a message.

#include "engine/2d/ParticleBatchNode.h"
#include "engine/2d/ParticleSystemQuad.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Mat4.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// Seconds advanced per step, shared by the particle system, the bare loop and the batched scene,
// so that they all integrate the same interval.
constexpr float kFrame = 1.0f / 60.0f;

void BM_ParticleFrame(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto* system = new ax::ParticleSystemQuad();
    system->initWithTotalParticles(n);
    system->setPositionType(ax::ParticleSystem::PositionType::Grouped);
    // A duration of -1 makes the emitter endless, and a life of 1.0e6 seconds keeps particles from
    // expiring during a run, so each update handles the same n particles that addParticles creates
    // before timing starts.
    system->setDuration(-1.0f);
    system->setLife(1.0e6f);
    system->setSpeed(60.0f);
    system->setSpeedVar(20.0f);
    system->setAngleVar(180.0f);
    system->setGravity(ax::Vec2(0.0f, -10.0f));
    system->setRadialAccel(5.0f);
    system->setTangentialAccel(3.0f);
    system->setStartSize(8.0f);
    system->setEndSize(16.0f);
    system->setStartColor(ax::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
    system->addParticles(n);
    for (auto _ : state)
    {
        system->update(kFrame);
        benchmark::DoNotOptimize(system->getQuads());
    }
    // The rate is iterations times n over the measured time, and inverting it gives seconds per
    // particle: 100 iterations of 1000 particles in 1 ms give 1e-8, which the console shows with
    // the suffix n.
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Balances the reference held since the plain new above; this system never gets a parent that
    // would own it.
    system->release();
}
BENCHMARK(BM_ParticleFrame)->Name("particle_frame/system")->Arg(1000)->Arg(10000)->Arg(16000);

void BM_ParticleBareLoop(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // One array per attribute, with the accelerations and start size the system is given. dsize is
    // the growth per second, (16 - 8) / 1.0e6 = 8.0e-6. The zero deltas for colour and spin are
    // still added each frame, so those passes cost their full work.
    std::vector<float> life(n, 1.0e6f), x(n, 0.0f), y(n, 0.0f), vx(n, 30.0f), vy(n, 40.0f), radial(n, 5.0f),
        tangential(n, 3.0f), red(n, 1.0f), green(n, 1.0f), blue(n, 1.0f), alpha(n, 1.0f), dr(n, 0.0f),
        dg(n, 0.0f), db(n, 0.0f), da(n, 0.0f), size(n, 8.0f), dsize(n, 8.0e-6f), spin(n, 0.0f),
        dspin(n, 0.0f), spawn(n, 0.0f);
    std::vector<ax::PosColorTexQuad> quads(n);
    const float t = kFrame;
    for (auto _ : state)
    {
        // Near 1.0e6 neighbouring floats are 0.0625 apart, so subtracting 1/60 rounds back to the
        // same value. The pass still pays for its load, subtraction and store, and no particle
        // runs out.
        for (int i = 0; i < n; ++i)
            life[i] -= t;
        for (int i = 0; i < n; ++i)
        {
            float rx = 0.0f, ry = 0.0f;
            // A particle at the origin has no outward direction, so rx and ry stay 0 and gravity
            // alone acts on it. This is the case for every particle in the first frame.
            if (x[i] != 0.0f || y[i] != 0.0f)
            {
                const float l = std::sqrt(x[i] * x[i] + y[i] * y[i]);
                // Tiny coordinates can square to zero: x = 1e-30 underflows and leaves l at 0,
                // which the division below could not take.
                if (l >= 2e-37f)
                {
                    rx = x[i] / l;
                    ry = y[i] / l;
                }
            }
            // (-ry, rx) is the outward direction turned a quarter turn anticlockwise, which is the
            // tangential axis. For the direction (0.6, 0.8) the acceleration is (5 * 0.6 - 3 *
            // 0.8, 5 * 0.8 + 3 * 0.6 - 10) = (0.6, -4.2). Velocity is updated first, and the
            // position then moves by the new velocity.
            vx[i] += (rx * radial[i] - ry * tangential[i]) * t;
            vy[i] += (ry * radial[i] + rx * tangential[i] - 10.0f) * t;
            x[i] += vx[i] * t;
            y[i] += vy[i] * t;
        }
        for (int i = 0; i < n; ++i)
            red[i] += dr[i] * t;
        for (int i = 0; i < n; ++i)
            green[i] += dg[i] * t;
        for (int i = 0; i < n; ++i)
            blue[i] += db[i] * t;
        for (int i = 0; i < n; ++i)
            alpha[i] += da[i] * t;
        // The clamp stops a shrinking particle at zero; a negative size would turn its quad inside
        // out.
        for (int i = 0; i < n; ++i)
            size[i] = std::max(0.0f, size[i] + dsize[i] * t);
        for (int i = 0; i < n; ++i)
            spin[i] += dspin[i] * t;
        for (int i = 0; i < n; ++i)
        {
            const float h = size[i] * 0.5f;
            // Degrees to radians, negated so that a positive spin turns clockwise with y pointing
            // up.
            const float a = -(spin[i] + spawn[i]) * 0.017453292f;
            const float c = std::cos(a);
            const float s = std::sin(a);
            ax::PosColorTexVertex* v = quads[i].vertices;
            // Corners are the offsets (±h, ±h) rotated by a and moved to the particle: 1 is bottom
            // left, 3 bottom right, 2 top right and 0 top left. Unrotated with size 8 at the
            // origin, vertex 1 is (-4, -4) and vertex 2 is (4, 4).
            v[1].position.x = -h * c + h * s + x[i];
            v[1].position.y = -h * s - h * c + y[i];
            v[3].position.x = h * c + h * s + x[i];
            v[3].position.y = h * s - h * c + y[i];
            v[2].position.x = h * c - h * s + x[i];
            v[2].position.y = h * s + h * c + y[i];
            v[0].position.x = -h * c - h * s + x[i];
            v[0].position.y = -h * s + h * c + y[i];
            // The conversion truncates instead of rounding, so 0.5 becomes 127 and 1.0 becomes
            // 255.
            const ax::Color4B colour(static_cast<uint8_t>(static_cast<int>(red[i] * 255.0f)),
                                     static_cast<uint8_t>(static_cast<int>(green[i] * 255.0f)),
                                     static_cast<uint8_t>(static_cast<int>(blue[i] * 255.0f)),
                                     static_cast<uint8_t>(static_cast<int>(alpha[i] * 255.0f)));
            for (int k = 0; k < 4; ++k)
                v[k].color = colour;
        }
        // Exposing the pointer and then clobbering memory forces the quad stores to happen;
        // otherwise the compiler could drop them, as nothing reads the quads.
        benchmark::DoNotOptimize(quads.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleBareLoop)->Name("particle_frame/baseline")->Arg(1000)->Arg(10000)->Arg(16000);

constexpr int kBatchSystems = 10;
constexpr int kBatchParticles = 500;

ax::Texture2D* benchParticlesTexture()
{
    // Built on the first call and kept for the whole process, so that call must come after a
    // graphics context exists. The batch node and its systems have to share one texture, hence the
    // single instance: 4 x 4 opaque white pixels.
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

ax::ParticleSystemQuad* benchParticlesSystem(int k)
{
    auto* system = ax::ParticleSystemQuad::createWithTotalParticles(kBatchParticles);
    system->setTexture(benchParticlesTexture());
    // Spreads the systems along x, from 4 for k = 0 to 58 for k = 9.
    system->setPosition(ax::Vec2(6.0f * static_cast<float>(k) + 4.0f, 32.0f));
    system->setDuration(-1.0f);
    system->setLife(1.0e6f);
    system->setSpeed(2.0f);
    system->setAngleVar(180.0f);
    system->setStartSize(2.0f);
    // An end size of -1 means equal to the start size, so particles stay at 2.
    system->setEndSize(-1.0f);
    system->setStartColor(ax::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
    system->setEndColor(ax::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
    system->addParticles(kBatchParticles);
    return system;
}

void benchParticlesRunScene(ax::Scene* scene)
{
    auto* director = ax::Director::getInstance();
    // runWithScene is only for a director with no scene yet; later switches go through
    // replaceScene. Both just queue the scene, and the loop pass below makes it current.
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    director->mainLoop(0.0f);
}

// One frame: the ten systems stepped, then the scene drawn; returns the draw calls.
double benchParticlesFrame(ax::Renderer* renderer, ax::Scene* scene,
                           const std::vector<ax::ParticleSystem*>& systems)
{
    for (ax::ParticleSystem* system : systems)
        system->update(kFrame);
    // Cleared before drawing so that the returned count covers this frame alone.
    renderer->clearDrawStats();
    renderer->beginFrame();
    renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0,
                    ax::Renderer::DEFAULT_CLEAR_GLOBAL_Z);
    scene->render(renderer, ax::Mat4(), nullptr);
    renderer->endFrame();
    return renderer->getDrawnBatches();
}

void BM_ParticleBatchFrame(benchmark::State& state, bool batched)
{
    // Must precede any texture or scene creation, which needs the context.
    if (!vorn::bench::directorView(64.0f))
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    ax::Scene* scene = ax::Scene::create();
    std::vector<ax::ParticleSystem*> systems;
    ax::ParticleBatchNode* batch = nullptr;
    if (batched)
    {
        batch = ax::ParticleBatchNode::createWithTexture(benchParticlesTexture(),
                                                         kBatchSystems * kBatchParticles);
        scene->addChild(batch);
    }
    for (int k = 0; k < kBatchSystems; ++k)
    {
        ax::ParticleSystemQuad* system = benchParticlesSystem(k);
        systems.push_back(system);
        // The parent node keeps each system alive; the vector holds plain pointers just for
        // stepping them.
        if (batch)
            batch->addChild(system);
        else
            scene->addChild(system);
    }
    benchParticlesRunScene(scene);
    // Untimed frames first: the first draws pay for programs and buffers.
    for (int i = 0; i < 2; ++i)
        benchParticlesFrame(renderer, scene, systems);
    double drawCalls = 0;
    for (auto _ : state)
        drawCalls = benchParticlesFrame(renderer, scene, systems);
    state.counters["draw_calls"] = drawCalls;
    // Six indices a particle drawn, to show that both sides draw every one.
    state.counters["indices"] = renderer->getDrawnVertices();
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBatchSystems * kBatchParticles,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Swaps in an empty scene so the measured one can be let go before the next run. The scene,
    // batch and system pointers must not be used after this.
    benchParticlesRunScene(ax::Scene::create());
}
BENCHMARK_CAPTURE(BM_ParticleBatchFrame, batched, true)->Name("batch_frame/batched");
BENCHMARK_CAPTURE(BM_ParticleBatchFrame, standalone, false)->Name("batch_frame/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
