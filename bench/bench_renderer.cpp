// One renderer frame (queue, sort, CPU transform, batch and flush) of 1k, 10k and 50k quads,
// with one material and with two alternating materials, against the baseline of a bare loop
// that transforms and copies the same 96 bytes per quad in the same run. Reports CPU time
// per quad and draw calls per frame. "gl_floor" is the bare GL loop: the same transform into
// one array, one glBufferSubData into a buffer sized once, indices uploaded once and one draw
// per 16,384 quads (the renderer's split) with the same shaders and uniforms;
// one_material minus gl_floor is the renderer's own share, Mesa's being the floor's. Wall
// time counts: llvmpipe rasterises on threads of its own, and a frame that makes it wait for
// them (an upload into a buffer that queued draws still read) pays for it here. Needs an X
// display (run under xvfb-run); without one every benchmark is skipped with a message.

#include "engine/base/Mat4.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/shaders/BuiltinShaders.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchGLContext.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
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

void benchRendererGLError(benchmark::State& state, const char* whose, GLenum error)
{
    char message[96];
    std::snprintf(message, sizeof(message), "%s frames raised OpenGL error 0x%x", whose, error);
    state.SkipWithError(message);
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
    // Only errors of the timed frames count; setting up may leave some of its own.
    while (glGetError() != GL_NO_ERROR)
    {
    }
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
    // A frame whose draws fail costs nothing and would measure nothing.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        benchRendererGLError(state, "the renderer's", error);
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

GLuint benchRendererShader(GLenum stage, std::string_view source)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.data();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    return shader;
}

void BM_GLFloor(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    if (!vorn::bench::glContext())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    const GLuint program = glCreateProgram();
    const GLuint vertexShader = benchRendererShader(GL_VERTEX_SHADER, ax::shaders::positionTextureColor_vert);
    const GLuint fragmentShader =
        benchRendererShader(GL_FRAGMENT_SHADER, ax::shaders::positionTextureColor_frag);
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        state.SkipWithError("the sprite shaders do not link");
        return;
    }
    // The floor sets OpenGL state behind the renderer's state cache: what it binds is put back
    // and the cache forgotten afterwards, or the renderer's later frames would draw against
    // the floor's deleted objects (in a core context without the driver's vertex array, every
    // draw fails and costs nothing).
    GLint driverVertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &driverVertexArray);
    glUseProgram(program);
    const ax::Mat4 identity;
    GLuint uniforms = 0;
    glGenBuffers(1, &uniforms);
    glBindBuffer(GL_UNIFORM_BUFFER, uniforms);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(identity.m), identity.m, GL_STATIC_DRAW);
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "vs_ub"), 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, uniforms);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glUniform1i(glGetUniformLocation(program, "u_tex0"), 0);

    auto quads = benchRendererQuads(count);
    std::vector<ax::PosColorTexQuad> out(count);
    // Sixteen-bit indices over runs of at most 16,384 quads (65,536 vertices), as the renderer
    // draws them; each run is one draw from its own base vertex.
    constexpr std::size_t kRunQuads = 16384;
    const std::size_t runQuads = std::min(count, kRunQuads);
    std::vector<uint16_t> indices(runQuads * 6);
    for (std::size_t q = 0; q < runQuads; ++q)
    {
        const auto base = static_cast<uint16_t>(q * 4);
        const uint16_t quad[6] = {base,
                                  static_cast<uint16_t>(base + 1),
                                  static_cast<uint16_t>(base + 2),
                                  static_cast<uint16_t>(base + 3),
                                  static_cast<uint16_t>(base + 2),
                                  static_cast<uint16_t>(base + 1)};
        std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    GLuint arrays = 0, vbo = 0, ibo = 0;
    glGenVertexArrays(1, &arrays);
    glBindVertexArray(arrays);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Sized once, like the renderer's vertex buffer (and never smaller than it), so that both
    // upload a part of a larger buffer.
    const std::size_t vertexBytes =
        std::max(out.size() * sizeof(out[0]), sizeof(ax::PosColorTexVertex) * ax::Renderer::VBO_SIZE);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes), nullptr, GL_DYNAMIC_DRAW);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                 indices.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(ax::PosColorTexVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(10);
    glVertexAttribPointer(10, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(ax::PosColorTexVertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(ax::PosColorTexVertex, texCoord)));
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, 64, 64);

    ax::Mat4 mv;
    mv.m[12] = 0.001f;
    while (glGetError() != GL_NO_ERROR)
    {
    }
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < count; ++i)
            ax::transformVertices(out[i].vertices, quads[i].vertices, 4, mv);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(out.size() * sizeof(out[0])), out.data());
        for (std::size_t first = 0; first < count; first += kRunQuads)
            glDrawElementsBaseVertex(GL_TRIANGLES,
                                     static_cast<GLsizei>(std::min(kRunQuads, count - first) * 6),
                                     GL_UNSIGNED_SHORT, nullptr, static_cast<GLint>(first * 4));
    }
    benchRendererCounters(state, count, static_cast<double>((count + kRunQuads - 1) / kRunQuads));
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        benchRendererGLError(state, "the floor's", error);
    glBindVertexArray(static_cast<GLuint>(driverVertexArray));
    glDeleteVertexArrays(1, &arrays);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteBuffers(1, &uniforms);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    ax::backend::DriverBase::getInstance()->resetState();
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
BENCHMARK(BM_GLFloor)->Name("frame_1k_quads/gl_floor")->Arg(1000);
BENCHMARK(BM_BareLoop)->Name("frame_1k_quads/baseline")->Arg(1000);
BENCHMARK(BM_OneMaterial)->Name("frame_10k_quads/one_material")->Arg(10000);
BENCHMARK(BM_Alternating)->Name("frame_10k_quads/alternating")->Arg(10000);
BENCHMARK(BM_GLFloor)->Name("frame_10k_quads/gl_floor")->Arg(10000);
BENCHMARK(BM_BareLoop)->Name("frame_10k_quads/baseline")->Arg(10000);
BENCHMARK(BM_OneMaterial)->Name("frame_50k_quads/one_material")->Arg(50000);
BENCHMARK(BM_Alternating)->Name("frame_50k_quads/alternating")->Arg(50000);
BENCHMARK(BM_GLFloor)->Name("frame_50k_quads/gl_floor")->Arg(50000);
BENCHMARK(BM_BareLoop)->Name("frame_50k_quads/baseline")->Arg(50000);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
