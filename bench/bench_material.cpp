// A material pass's before- and after-draw steps against the work they stand for, measured
// in the same run: the pass saves five renderer values, binds the merged render state and
// writes the model-view-projection matrix, then puts the values back; the baseline sets the
// same five values and writes the same 64-byte uniform directly.

#include "BaselineReporter.h"
#include "BenchDirectorView.h"

#include "engine/base/Director.h"
#include "engine/base/Mat4.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Pass.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Technique.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"

#include <benchmark/benchmark.h>

namespace
{

// Shared by both benchmarks, so the pass and the direct calls work on the same renderer, program
// state and matrix. When ok is false the constructor stopped early and the pointers are still
// null, so ok has to be checked before they are used.
struct MaterialBenchSetup
{
    MaterialBenchSetup()
    {
        ok = vorn::bench::directorView();
        if (!ok)
            return;
        renderer = ax::Director::getInstance()->getRenderer();
        auto* program = ax::backend::Program::getBuiltinProgram(ax::backend::ProgramType::POSITION_UCOLOR);
        state = new ax::backend::ProgramState(program);
        material = ax::Material::createWithProgramState(state);
        // Create functions return autoreleased objects; this reference keeps the material, and the
        // pass pointer taken from it below, alive when the pool is cleared.
        material->retain();
        pass = material->getTechnique()->getPassByIndex(0);
        // The same depth test and cull values that the baseline sets directly, to keep the two
        // loops comparable.
        pass->getRenderState().setDepthTest(false);
        pass->getRenderState().setCullFaceSide(ax::backend::CullMode::FRONT);
        mvpLocation = state->getUniformLocation("u_MVPMatrix");
        // Element 12 is the x translation of a column-major matrix, so the model-view moves by 3
        // along x.
        modelView.m[12] = 3.0f;
        command.init(0.0f, modelView);
    }

    bool ok = false;
    ax::Renderer* renderer = nullptr;
    ax::backend::ProgramState* state = nullptr;
    ax::Material* material = nullptr;
    ax::Pass* pass = nullptr;
    ax::backend::UniformLocation mvpLocation;
    ax::Mat4 modelView;
    ax::MeshCommand command;
};

MaterialBenchSetup& materialBench()
{
    // Built on the first call, which comes from a running benchmark and not from static
    // initialization; later calls get the same object.
    static MaterialBenchSetup setup;
    return setup;
}

void BM_PassSteps(benchmark::State& state)
{
    auto& setup = materialBench();
    if (!setup.ok)
    {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    for (auto _ : state)
    {
        // The calls form a pair: the second undoes the first, so each iteration starts from the
        // same renderer values.
        setup.pass->onBeforeVisitCmd(&setup.command);
        setup.pass->onAfterVisitCmd(&setup.command);
    }
}
BENCHMARK(BM_PassSteps)->Name("pass_steps/pass");

void BM_PassStepsBaseline(benchmark::State& state)
{
    auto& setup = materialBench();
    if (!setup.ok)
    {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    ax::Renderer* renderer = setup.renderer;
    // Fetched outside the timed loop, so the stack lookup isn't charged to the baseline.
    const ax::Mat4& projection =
        ax::Director::getInstance()->getMatrix(ax::MatrixStackType::MATRIX_STACK_PROJECTION);
    for (auto _ : state)
    {
        renderer->setDepthTest(false);
        renderer->setDepthCompareFunction(ax::backend::CompareFunction::LESS);
        renderer->setCullMode(ax::backend::CullMode::FRONT);
        renderer->setWinding(ax::backend::Winding::COUNTER_CLOCK_WISE);
        renderer->setDepthWrite(false);
        ax::Mat4 mvp;
        ax::Mat4::multiply(projection, setup.modelView, &mvp);
        setup.state->setUniform(setup.mvpLocation, mvp.m, sizeof(mvp.m));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PassStepsBaseline)->Name("pass_steps/baseline");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
