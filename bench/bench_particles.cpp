// One frame of a full gravity-mode particle system (update, which writes the quads) against
// a bare loop doing the same arithmetic over plain arrays and writing the same 96-byte quads.

#include "engine/2d/ParticleSystemQuad.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/QuadCommand.h"

#include "bench/BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr float kFrame = 1.0f / 60.0f;

void BM_ParticleFrame(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto* system = new ax::ParticleSystemQuad();
    system->initWithTotalParticles(n);
    system->setPositionType(ax::ParticleSystem::PositionType::Grouped);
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
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    system->release();
}
BENCHMARK(BM_ParticleFrame)->Name("particle_frame/system")->Arg(1000)->Arg(10000)->Arg(16000);

void BM_ParticleBareLoop(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<float> life(n, 1.0e6f), x(n, 0.0f), y(n, 0.0f), vx(n, 30.0f), vy(n, 40.0f), radial(n, 5.0f),
        tangential(n, 3.0f), red(n, 1.0f), green(n, 1.0f), blue(n, 1.0f), alpha(n, 1.0f), dr(n, 0.0f),
        dg(n, 0.0f), db(n, 0.0f), da(n, 0.0f), size(n, 8.0f), dsize(n, 8.0e-6f), spin(n, 0.0f),
        dspin(n, 0.0f), spawn(n, 0.0f);
    std::vector<ax::PosColorTexQuad> quads(n);
    const float t = kFrame;
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
            life[i] -= t;
        for (int i = 0; i < n; ++i)
        {
            float rx = 0.0f, ry = 0.0f;
            if (x[i] != 0.0f || y[i] != 0.0f)
            {
                const float l = std::sqrt(x[i] * x[i] + y[i] * y[i]);
                if (l >= 2e-37f)
                {
                    rx = x[i] / l;
                    ry = y[i] / l;
                }
            }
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
        for (int i = 0; i < n; ++i)
            size[i] = std::max(0.0f, size[i] + dsize[i] * t);
        for (int i = 0; i < n; ++i)
            spin[i] += dspin[i] * t;
        for (int i = 0; i < n; ++i)
        {
            const float h = size[i] * 0.5f;
            const float a = -(spin[i] + spawn[i]) * 0.017453292f;
            const float c = std::cos(a);
            const float s = std::sin(a);
            ax::PosColorTexVertex* v = quads[i].vertices;
            v[1].position.x = -h * c + h * s + x[i];
            v[1].position.y = -h * s - h * c + y[i];
            v[3].position.x = h * c + h * s + x[i];
            v[3].position.y = h * s - h * c + y[i];
            v[2].position.x = h * c - h * s + x[i];
            v[2].position.y = h * s + h * c + y[i];
            v[0].position.x = -h * c - h * s + x[i];
            v[0].position.y = -h * s + h * c + y[i];
            const ax::Color4B colour(static_cast<uint8_t>(static_cast<int>(red[i] * 255.0f)),
                                     static_cast<uint8_t>(static_cast<int>(green[i] * 255.0f)),
                                     static_cast<uint8_t>(static_cast<int>(blue[i] * 255.0f)),
                                     static_cast<uint8_t>(static_cast<int>(alpha[i] * 255.0f)));
            for (int k = 0; k < 4; ++k)
                v[k].color = colour;
        }
        benchmark::DoNotOptimize(quads.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleBareLoop)->Name("particle_frame/baseline")->Arg(1000)->Arg(10000)->Arg(16000);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
