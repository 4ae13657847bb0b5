// One renderer frame (queue, sort, CPU transform, batch and flush) of 1k, 10k and 50k quads,
// with one material and with two alternating materials, against the baseline of a bare loop
// that transforms and copies the same 96 bytes per quad in the same run. Reports CPU time
// per quad and draw calls per frame. Needs an X display (run under xvfb-run); without one
// every benchmark is skipped with a message.

#include "engine/base/Mat4.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchGLContext.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{

std::vector<ax::PosColorTexQuad> benchRendererQuads(std::size_t count)
{
    std::vector<ax::PosColorTexQuad> quads(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const float x = static_cast<float>(i % 64) / 32.0f - 1.0f;
        const float y = static_cast<float>(i / 64 % 64) / 32.0f - 1.0f;
        const float corners[4][2] = {{x, y}, {x + 0.03f, y}, {x, y + 0.03f}, {x + 0.03f, y + 0.03f}};
        for (int v = 0; v < 4; ++v)
        {
            quads[i].vertices[v].position = ax::Vec3(corners[v][0], corners[v][1], 0.0f);
            quads[i].vertices[v].color = ax::Color4B(255, 255, 255, 255);
            quads[i].vertices[v].texCoord = {static_cast<float>(v & 1), static_cast<float>(v >> 1)};
        }
    }
    return quads;
}

void benchRendererCounters(benchmark::State& state, std::size_t quads, double drawCalls)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(quads));
    state.counters["s_per_quad"] =
        benchmark::Counter(static_cast<double>(quads),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["draw_calls"] = drawCalls;
}

void BM_RendererFrame(benchmark::State& state, bool alternate)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    if (!vorn::bench::glContext())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    auto renderer = std::make_unique<ax::Renderer>();
    renderer->init();
    renderer->setViewPort(0, 0, 64, 64);
    auto* driver = ax::backend::DriverBase::getInstance();
    ax::backend::TextureDescriptor descriptor;
    descriptor.width = 1;
    descriptor.height = 1;
    ax::backend::TextureBackend* textures[2] = {driver->newTexture(descriptor),
                                                driver->newTexture(descriptor)};
    const uint8_t white[4] = {255, 255, 255, 255};
    for (auto* texture : textures)
        static_cast<ax::backend::Texture2DBackend*>(texture)->updateData(white, 1, 1, 0);
    auto* program = ax::backend::ProgramManager::getInstance()->getBuiltinProgram(
        ax::backend::ProgramType::POSITION_TEXTURE_COLOR);
    auto* state0 = new ax::backend::ProgramState(program);
    const ax::Mat4 identity;
    state0->setUniform(state0->getUniformLocation(ax::backend::Uniform::MVP_MATRIX), identity.m,
                       sizeof(identity.m));
    state0->updateBatchId();

    auto quads = benchRendererQuads(count);
    std::vector<ax::QuadCommand> commands(count);
    const ax::BlendFunc blend{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    ax::Mat4 mv;
    mv.m[12] = 0.001f;
    double drawCalls = 0;
    for (auto _ : state)
    {
        renderer->clearDrawStats();
        renderer->beginFrame();
        for (std::size_t i = 0; i < count; ++i)
        {
            commands[i].getPipelineDescriptor().programState = state0;
            commands[i].init(0.0f, textures[alternate ? i & 1 : 0], blend, &quads[i], 1, mv, 0);
            renderer->addCommand(&commands[i]);
        }
        renderer->render();
        renderer->endFrame();
        drawCalls = renderer->getDrawnBatches();
    }
    // The GPU finishes outside the timed frames.
    benchRendererCounters(state, count, drawCalls);
    state0->release();
    for (auto* texture : textures)
        texture->release();
    renderer.reset();
}

void BM_BareLoop(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    auto quads = benchRendererQuads(count);
    std::vector<ax::PosColorTexQuad> out(count);
    ax::Mat4 mv;
    mv.m[12] = 0.001f;
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < count; ++i)
            ax::transformVertices(out[i].vertices, quads[i].vertices, 4, mv);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    benchRendererCounters(state, count, 0);
}

void BM_OneMaterial(benchmark::State& state)
{
    BM_RendererFrame(state, false);
}

void BM_Alternating(benchmark::State& state)
{
    BM_RendererFrame(state, true);
}

BENCHMARK(BM_OneMaterial)->Name("frame_1k_quads/one_material")->Arg(1000);
BENCHMARK(BM_Alternating)->Name("frame_1k_quads/alternating")->Arg(1000);
BENCHMARK(BM_BareLoop)->Name("frame_1k_quads/baseline")->Arg(1000);
BENCHMARK(BM_OneMaterial)->Name("frame_10k_quads/one_material")->Arg(10000);
BENCHMARK(BM_Alternating)->Name("frame_10k_quads/alternating")->Arg(10000);
BENCHMARK(BM_BareLoop)->Name("frame_10k_quads/baseline")->Arg(10000);
BENCHMARK(BM_OneMaterial)->Name("frame_50k_quads/one_material")->Arg(50000);
BENCHMARK(BM_Alternating)->Name("frame_50k_quads/alternating")->Arg(50000);
BENCHMARK(BM_BareLoop)->Name("frame_50k_quads/baseline")->Arg(50000);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
