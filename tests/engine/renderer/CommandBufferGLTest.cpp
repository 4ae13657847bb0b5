/*
 * Runs the OpenGL command buffer against a real, hidden OpenGL context and checks both the pixels
 * it produces and the GL state and reference counts it leaves behind. The fixture builds a new
 * context, driver and command buffer for each test and frees them in reverse dependency order,
 * with the context last. Most tests follow one path: build a 2x2 target, a program state and a
 * vertex buffer through the helpers, clear, draw, then read the pixels back and compare exact
 * colours. Other tests skip the draw and query GL directly after a single command buffer call.
 * GLStateCache is shared by the driver code and the tests, so state that must be known to both is
 * set through it rather than by raw GL calls.
 */
#include "engine/renderer/backend/opengl/CommandBufferGL.h"

#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/DepthStencilState.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/RenderTarget.h"
#include "engine/renderer/backend/ShaderCache.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/VertexLayout.h"
#include "engine/renderer/backend/opengl/CommandBufferGLES2.h"
#include "engine/renderer/backend/opengl/DriverGL.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/ProgramGL.h"
#include "engine/renderer/backend/opengl/RenderPipelineGL.h"
#include "tests/support/GLCallCounter.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

using namespace ax::backend;

// Positions pass through unchanged, so test vertices are given directly in normalised device
// coordinates. The attribute names must match the ones newProgramState looks up.
constexpr const char* commandBufferTestVertexShader = R"(#version 330 core
in vec2 a_position;
in vec4 a_color;
in vec2 a_texCoord;
out vec4 v_color;
out vec2 v_texCoord;
void main()
{
    gl_Position = vec4(a_position, 0.0, 1.0);
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

// Multiplies the vertex colour by u_tint, so white vertices show the tint itself and a white tint
// shows the vertex colour. The tint sits in a uniform block, which makes a draw depend on the
// uniform buffer upload. v_texCoord is declared but not read here.
constexpr const char* commandBufferTestColorShader = R"(#version 330 core
in vec4 v_color;
in vec2 v_texCoord;
out vec4 fragColor;
uniform fs_ub
{
    vec4 u_tint;
};
void main()
{
    fragColor = v_color * u_tint;
}
)";

// Multiplies the sampled texel by the vertex colour, so white vertices leave the texel unchanged
// in the target.
constexpr const char* commandBufferTestTextureShader = R"(#version 330 core
in vec4 v_color;
in vec2 v_texCoord;
out vec4 fragColor;
uniform sampler2D u_tex0;
void main()
{
    fragColor = texture(u_tex0, v_texCoord) * v_color;
}
)";

// Takes a whole matrix per instance; a mat4 attribute fills four consecutive locations, one per
// column. There is no a_texCoord input, so newProgramState finds no location for it and leaves it
// out of the layout.
constexpr const char* commandBufferTestInstancedShader = R"(#version 330 core
in vec2 a_position;
in vec4 a_color;
in mat4 a_instance;
out vec4 v_color;
out vec2 v_texCoord;
void main()
{
    gl_Position = a_instance * vec4(a_position, 0.0, 1.0);
    v_color = a_color;
    v_texCoord = vec2(0.0);
}
)";

// Interleaved vertex whose byte offsets are repeated by hand in newProgramState: position at 0,
// colour at 8, texture coordinates at 12. Changing a field here means changing those offsets too.
struct TestVertex
{
    float x, y;
    uint8_t r, g, b, a;
    float u, v;
};
// Two floats, four bytes and two floats give 8 + 4 + 8 = 20 bytes with no padding. The size is
// also the layout's stride, so padding would shift the attributes of the second and later
// vertices.
static_assert(sizeof(TestVertex) == 20);

using Rgba = std::array<uint8_t, 4>;

// The channels are all 0 or 255, which become exactly 0.0 and 1.0 in the shader and come back
// unchanged. That is why the tests can compare pixels for equality without a tolerance.
constexpr Rgba testRed{255, 0, 0, 255};
constexpr Rgba testBlue{0, 0, 255, 255};
constexpr Rgba testGreen{0, 255, 0, 255};
constexpr Rgba testWhite{255, 255, 255, 255};

// Two triangles covering y0..y1 of normalised device coordinates, full width.
void appendBand(std::vector<TestVertex>& vertices, float y0, float y1, Rgba c)
{
    const TestVertex corners[4] = {{-1, y0, c[0], c[1], c[2], c[3], 0, 0},
                                   {1, y0, c[0], c[1], c[2], c[3], 1, 0},
                                   {-1, y1, c[0], c[1], c[2], c[3], 0, 1},
                                   {1, y1, c[0], c[1], c[2], c[3], 1, 1}};
    // The orders 0,1,2 and 3,2,1 both wind counter-clockwise when y0 < y1, so the two triangles
    // face the same way. CullModeReachesTheDraw relies on this: mixed winding would leave half the
    // band visible. Six separate vertices are appended, so the result suits drawArrays without an
    // index buffer.
    for (int i : {0, 1, 2, 3, 2, 1})
        vertices.push_back(corners[i]);
}

// Expects tightly packed rows of four bytes per pixel. In a 2x2 image, row 1, column 1 starts at
// byte (1 * 2 + 1) * 4 = 12. Nothing is range checked, so the data must be non-null and large
// enough for the requested pixel.
Rgba pixelAt(const PixelBufferDescriptor& pixels, int row, int column)
{
    const uint8_t* p = pixels.data.getBytes() + (static_cast<std::size_t>(row) * pixels.width + column) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Owns the context and the driver objects for one test. Helpers register what they create in
// _owned, so a test body can return early from a failed ASSERT without releasing anything itself.
class CommandBufferGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops any driver left from before, so the getInstance call below works with the context
        // made here and not with an earlier one.
        DriverBase::destroyInstance();
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs. The
        // pointers below are then still null, which is why TearDown checks them.
        ASSERT_TRUE(_context->ok()) << "no OpenGL 3.3 core context";
        // Cached state describes the context it was recorded in. Keeping it for a new context
        // could make the cache skip GL calls that are needed.
        GLStateCache::reset();
        _driver = static_cast<DriverGL*>(DriverBase::getInstance());
        _commandBuffer = static_cast<CommandBufferGL*>(_driver->newCommandBuffer());
        _pipeline = _driver->newRenderPipeline();
        _depthStencil = _driver->newDepthStencilState();
        // Both objects are attached before any test runs, since draw() only updates the pipeline
        // and depth-stencil state and does not supply the objects.
        _commandBuffer->setRenderPipeline(_pipeline);
        _commandBuffer->setDepthStencilState(_depthStencil);
    }

    void TearDown() override
    {
        // Gives up the creation reference of each registered object. This comes first, while the
        // driver and the context they were made with still exist.
        for (ax::Object* object : _owned)
            object->release();
        if (_commandBuffer)
            _commandBuffer->release();
        if (_pipeline)
            _pipeline->release();
        if (_depthStencil)
            _depthStencil->release();
        ShaderCache::destroyInstance();
        DriverBase::destroyInstance();
        // The context goes last because deleting GL objects needs a current context, and the
        // releases above may delete buffers, textures and programs.
        _context.reset();
    }

    // Takes over the reference the object was created with and does not retain it, so an owned
    // object that nobody else holds has a count of 1. The reference count checks in the tests
    // build on that. Returns the same pointer so that creation can be wrapped in one expression.
    template <typename T>
    T* own(T* object)
    {
        _owned.push_back(object);
        return object;
    }

    TextureBackend* newTexture(int width, int height, TextureUsage usage,
                               PixelFormat format = PixelFormat::RGBA8)
    {
        TextureDescriptor descriptor;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.textureFormat = format;
        descriptor.textureUsage = usage;
        // Nearest filtering returns a texel's own value with no blending, which keeps colour
        // comparisons exact.
        descriptor.samplerDescriptor.magFilter = SamplerFilter::NEAREST;
        descriptor.samplerDescriptor.minFilter = SamplerFilter::NEAREST;
        return own(_driver->newTexture(descriptor));
    }

    // Makes a target with a colour texture and no depth or stencil attachment. Tests that need
    // those build the target themselves.
    RenderTarget* newTarget(int width, int height)
    {
        TextureBackend* color = newTexture(width, height, TextureUsage::RENDER_TARGET);
        return own(_driver->newRenderTarget(color, nullptr, nullptr));
    }

    // Links a program, wraps it in a program state and describes TestVertex to it. The returned
    // state is released in TearDown, so callers must not release it.
    ProgramState* newProgramState(const char* fragmentShader,
                                  const char* vertexShader = commandBufferTestVertexShader)
    {
        auto* program = own(_driver->newProgram(vertexShader, fragmentShader));
        // A zero GL program name means compiling or linking failed. The check is not fatal, so the
        // helper goes on and the failure is reported next to whatever follows from it.
        EXPECT_NE(static_cast<ProgramGL*>(program)->getHandler(), 0u);
        auto* state = own(new ProgramState(program));
        VertexLayout* layout = state->getMutableVertexLayout();
        layout->setAttribute("a_position", state->getAttributeLocation("a_position"), VertexFormat::FLOAT2, 0,
                             false);
        // Normalised, so a byte of 255 reaches the shader as 1.0 and not as 255.0.
        layout->setAttribute("a_color", state->getAttributeLocation("a_color"), VertexFormat::UBYTE4, 8,
                             true);
        // The location is negative when the program has no such active attribute. That happens
        // with the instanced shader, and also when the linker drops a_texCoord because the
        // fragment shader does not read v_texCoord.
        if (state->getAttributeLocation("a_texCoord") >= 0)
            layout->setAttribute("a_texCoord", state->getAttributeLocation("a_texCoord"),
                                 VertexFormat::FLOAT2, 12, false);
        layout->setStride(sizeof(TestVertex));
        return state;
    }

    Buffer* newVertexBuffer(const std::vector<TestVertex>& vertices)
    {
        Buffer* buffer = own(_driver->newBuffer(vertices.size() * sizeof(TestVertex), BufferType::VERTEX,
                                                BufferUsage::STATIC));
        buffer->updateData(vertices.data(), vertices.size() * sizeof(TestVertex));
        return buffer;
    }

    // Opens a pass on the target (no clear), applies the state's pipeline and draws.
    void draw(RenderTarget* target, ProgramState* state, Buffer* vertices, std::size_t count,
              bool wireframe = false)
    {
        // An empty descriptor carries no clear flags, so what is already in the target stays.
        // Tests use this to clear to one colour first and then see where the draw landed.
        _commandBuffer->beginRenderPass(target, RenderPassDescriptor{});
        DepthStencilDescriptor depth;
        // With no flags set, depth and stencil take no part in the draw, whatever an earlier step
        // left enabled.
        depth.flags = DepthStencilFlags{};
        _commandBuffer->updateDepthStencilState(depth);
        // Matches the 2x2 targets the tests create. With this viewport, the band from -1 to 0
        // covers exactly the bottom row and the band from 0 to 1 the top row.
        _commandBuffer->setViewport(0, 0, 2, 2);
        PipelineDescriptor pipeline;
        pipeline.programState = state;
        _commandBuffer->updatePipelineState(target, pipeline);
        _commandBuffer->setVertexBuffer(vertices);
        // Set again for each draw because drawArrays releases the program state when it is done,
        // as DrawReleasesProgramStateAndPassReleasesBuffers checks.
        _commandBuffer->setProgramState(state);
        _commandBuffer->drawArrays(PrimitiveType::TRIANGLE, 0, count, wireframe);
        _commandBuffer->endRenderPass();
    }

    // Clears through an otherwise empty pass, since the clear happens when the pass begins. The
    // flags choose the buffers, and a scissor set earlier still applies.
    void clear(RenderTarget* target, TargetBufferFlags flags, Rgba color)
    {
        RenderPassDescriptor descriptor;
        // The descriptor takes floats, so a byte of 255 becomes 255 / 255.0f = 1.0.
        descriptor.flags = flags;
        descriptor.clearColorValue = {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f,
                                      color[3] / 255.0f};
        _commandBuffer->beginRenderPass(target, descriptor);
        _commandBuffer->endRenderPass();
    }

    // Turns the callback interface of readPixels into a return value. The lambda writes to locals
    // by reference, so this works only because the callback runs before readPixels returns; the
    // call count of exactly 1 guards that. A failed read also calls back, and then the result has
    // null data and zero size.
    PixelBufferDescriptor readBack(RenderTarget* target)
    {
        PixelBufferDescriptor result;
        int calls = 0;
        _commandBuffer->readPixels(target,
                                   [&](const PixelBufferDescriptor& pixels)
                                   {
                                       ++calls;
                                       result.data = pixels.data;
                                       result.width = pixels.width;
                                       result.height = pixels.height;
                                   });
        EXPECT_EQ(calls, 1);
        return result;
    }

    // Declared as a pointer so that TearDown can destroy it at a chosen moment, after the driver
    // and the objects it made.
    std::unique_ptr<vorn::test::HiddenGLContext> _context;
    // Not released through this pointer; destroyInstance ends the driver's life in TearDown.
    DriverGL* _driver = nullptr;
    CommandBufferGL* _commandBuffer = nullptr;
    RenderPipeline* _pipeline = nullptr;
    DepthStencilState* _depthStencil = nullptr;
    std::vector<ax::Object*> _owned;
};

TEST_F(CommandBufferGLTest, DesktopContextGetsTheDesktopCommandBuffer)
{
    // CommandBufferGLES2 is a command buffer type of its own, so a null cast shows that the driver
    // did not pick it for a desktop context.
    EXPECT_EQ(dynamic_cast<CommandBufferGLES2*>(_commandBuffer), nullptr);
    EXPECT_TRUE(_commandBuffer->beginFrame());
    // The count of 1 is the fixture's own reference, so beginFrame has not kept another one.
    EXPECT_EQ(_commandBuffer->getReferenceCount(), 1u);
}

TEST_F(CommandBufferGLTest, DrawnTargetReadsBackTopRowFirst)
{
    RenderTarget* target = newTarget(2, 2);
    ProgramState* state = newProgramState(commandBufferTestColorShader);
    const float tint[4] = {1, 1, 1, 1};
    ASSERT_TRUE(state->setUniform(state->getUniformLocation("u_tint"), tint, sizeof(tint)));
    std::vector<TestVertex> vertices;
    // Red fills the bottom half and blue the top half. Different colours per row are what make a
    // flipped image visible; a single colour would pass either way up.
    appendBand(vertices, -1, 0, testRed);
    appendBand(vertices, 0, 1, testBlue);
    Buffer* buffer = newVertexBuffer(vertices);

    // Green appears in neither band, so a pixel the draw misses would show up as green.
    clear(target, TargetBufferFlags::COLOR0, testGreen);
    draw(target, state, buffer, vertices.size());

    const PixelBufferDescriptor pixels = readBack(target);
    ASSERT_EQ(pixels.width, 2);
    ASSERT_EQ(pixels.height, 2);
    // 2 * 2 pixels of 4 bytes each. Fatal, because pixelAt would otherwise read beyond the data.
    ASSERT_EQ(pixels.data.getSize(), 16);
    EXPECT_EQ(pixelAt(pixels, 0, 0), testBlue);
    EXPECT_EQ(pixelAt(pixels, 0, 1), testBlue);
    EXPECT_EQ(pixelAt(pixels, 1, 0), testRed);
    EXPECT_EQ(pixelAt(pixels, 1, 1), testRed);

    // The eager form keeps OpenGL's order: bottom row first.
    PixelBufferDescriptor raw;
    // The row length is 2 pixels * 4 bytes = 8. The rows come back in the opposite order to
    // readBack, so row 0 is red here while it is blue above.
    CommandBufferGL::readTargetPixels(target, 0, 0, 2, 2, 8, true, raw);
    ASSERT_EQ(raw.data.getSize(), 16);
    EXPECT_EQ(pixelAt(raw, 0, 0), testRed);
    EXPECT_EQ(pixelAt(raw, 1, 0), testBlue);
}

TEST_F(CommandBufferGLTest, UniformBlockBytesReachTheShader)
{
    RenderTarget* target = newTarget(2, 2);
    ProgramState* state = newProgramState(commandBufferTestColorShader);
    const float tint[4] = {0, 1, 0, 1};
    ASSERT_TRUE(state->setUniform(state->getUniformLocation("u_tint"), tint, sizeof(tint)));
    std::vector<TestVertex> vertices;
    // White vertices make the output equal to the tint: (1,1,1,1) * (0,1,0,1) is green. Any other
    // result means the block's bytes did not arrive intact.
    appendBand(vertices, -1, 1, testWhite);
    Buffer* buffer = newVertexBuffer(vertices);

    draw(target, state, buffer, vertices.size());
    const PixelBufferDescriptor pixels = readBack(target);
    ASSERT_EQ(pixels.data.getSize(), 16);
    EXPECT_EQ(pixelAt(pixels, 0, 0), testGreen);
    EXPECT_EQ(pixelAt(pixels, 1, 1), testGreen);
}

TEST_F(CommandBufferGLTest, UniformBytesAreUploadedOnlyWhenTheyChange)
{
    RenderTarget* target = newTarget(2, 2);
    ProgramState* state = newProgramState(commandBufferTestColorShader);
    std::vector<TestVertex> vertices;
    appendBand(vertices, -1, 1, testWhite);
    Buffer* buffer = newVertexBuffer(vertices);
    const auto location = state->getUniformLocation("u_tint");
    const float green[4] = {0, 1, 0, 1};
    const float blue[4] = {0, 0, 1, 1};

    // One draw in the sequence: the tint to set, the number of uniform buffer uploads it should
    // cause and the colour it should leave.
    struct Step
    {
        const float* tint;
        int uploads;
        Rgba pixel;
    };
    // Setting green a second time uploads nothing, since the bytes are the same. Going back to
    // green after blue uploads again, because the comparison is with the last upload and not with
    // all earlier values. The pixel is checked each time, so a skipped upload must still draw the
    // right colour.
    const Step steps[] = {
        {green, 1, testGreen}, {green, 0, testGreen}, {blue, 1, testBlue}, {green, 1, testGreen}};
    for (const Step& step : steps)
    {
        ASSERT_TRUE(state->setUniform(location, step.tint, 4 * sizeof(float)));
        // Created after setUniform and read right after the draw, so the count covers the draw and
        // not the read back that follows.
        vorn::test::GLCallCounter counter;
        draw(target, state, buffer, vertices.size());
        EXPECT_EQ(counter.count("glBufferData(GL_UNIFORM_BUFFER)"), step.uploads);
        const PixelBufferDescriptor pixels = readBack(target);
        ASSERT_EQ(pixels.data.getSize(), 16);
        EXPECT_EQ(pixelAt(pixels, 0, 0), step.pixel);
    }
}

TEST_F(CommandBufferGLTest, BoundTextureIsSampled)
{
    RenderTarget* target = newTarget(2, 2);
    ProgramState* state = newProgramState(commandBufferTestTextureShader);
    auto* texture = static_cast<Texture2DBackend*>(newTexture(1, 1, TextureUsage::READ));
    // A single blue texel, so the whole band samples the same value whatever its texture
    // coordinates are.
    texture->updateData(testBlue.data(), 1, 1, 0);
    state->setTexture(texture);
    std::vector<TestVertex> vertices;
    appendBand(vertices, -1, 1, testWhite);
    Buffer* buffer = newVertexBuffer(vertices);

    draw(target, state, buffer, vertices.size());
    const PixelBufferDescriptor pixels = readBack(target);
    ASSERT_EQ(pixels.data.getSize(), 16);
    EXPECT_EQ(pixelAt(pixels, 0, 0), testBlue);
    EXPECT_EQ(pixelAt(pixels, 1, 1), testBlue);
    GLint bound = 0;
    // The 2D binding query answers for the active unit, so unit 0 is selected first. This raw call
    // bypasses GLStateCache, so it is left to the end, after the last draw.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uintptr_t>(bound), texture->getHandler());
}

TEST_F(CommandBufferGLTest, WireframeDrawLeavesPolygonModeFilled)
{
    RenderTarget* target = newTarget(2, 2);
    ProgramState* state = newProgramState(commandBufferTestColorShader);
    std::vector<TestVertex> vertices;
    appendBand(vertices, -1, 1, testWhite);
    Buffer* buffer = newVertexBuffer(vertices);

    draw(target, state, buffer, vertices.size(), true);
    // The polygon mode query can write two values, so the array has room for both. They start at
    // 0, which is not GL_FILL, so a query that writes nothing would fail the check.
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    // Polygon mode belongs to the context and not to the draw. If it stayed on lines, later filled
    // draws would come out as outlines.
    EXPECT_EQ(mode[0], GL_FILL);
}

TEST_F(CommandBufferGLTest, DrawReleasesProgramStateAndPassReleasesBuffers)
{
    RenderTarget* target = newTarget(2, 2);
    ProgramState* state = newProgramState(commandBufferTestColorShader);
    std::vector<TestVertex> vertices;
    appendBand(vertices, -1, 1, testWhite);
    Buffer* buffer = newVertexBuffer(vertices);

    // Spelled out instead of using draw(), because the counts must be read between the individual
    // calls.
    _commandBuffer->beginRenderPass(target, RenderPassDescriptor{});
    PipelineDescriptor pipeline;
    pipeline.programState = state;
    _commandBuffer->updatePipelineState(target, pipeline);
    _commandBuffer->setVertexBuffer(buffer);
    // One reference belongs to the fixture and one to the command buffer.
    EXPECT_EQ(buffer->getReferenceCount(), 2u);
    _commandBuffer->setVertexBuffer(buffer);
    EXPECT_EQ(buffer->getReferenceCount(), 2u) << "the buffer already held is not retained again";
    _commandBuffer->setVertexBuffer(nullptr);
    EXPECT_EQ(buffer->getReferenceCount(), 2u) << "a null buffer is ignored";
    _commandBuffer->setProgramState(state);
    EXPECT_EQ(state->getReferenceCount(), 2u);
    _commandBuffer->drawArrays(PrimitiveType::TRIANGLE, 0, vertices.size());
    // The program state is let go as soon as the draw is done, while the vertex buffer stays held
    // until the pass ends. Several draws in one pass can therefore share a buffer, but each needs
    // its own setProgramState.
    EXPECT_EQ(state->getReferenceCount(), 1u);
    EXPECT_EQ(buffer->getReferenceCount(), 2u);
    _commandBuffer->endRenderPass();
    EXPECT_EQ(buffer->getReferenceCount(), 1u);
}

TEST_F(CommandBufferGLTest, LayoutWithoutStrideDisablesEveryArray)
{
    RenderTarget* target = newTarget(2, 2);
    ProgramState* state = newProgramState(commandBufferTestColorShader);
    VertexLayout empty;
    // Replaces the layout newProgramState filled in with one that has no attributes and no stride.
    state->setSharedVertexLayout(&empty);
    // Enabled through the cache so that the cache and GL agree that these arrays are on. The draw
    // then has something to switch off.
    GLStateCache::current().enableVertexAttribArray(3);
    GLStateCache::current().enableVertexAttribArray(15);
    GLStateCache::current().enableVertexAttribArray(20);

    _commandBuffer->beginRenderPass(target, RenderPassDescriptor{});
    PipelineDescriptor pipeline;
    pipeline.programState = state;
    _commandBuffer->updatePipelineState(target, pipeline);
    _commandBuffer->setProgramState(state);
    _commandBuffer->drawArrays(PrimitiveType::TRIANGLE, 0, 3);
    _commandBuffer->endRenderPass();

    GLint maxAttributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
    for (GLuint location : {3u, 15u, 20u})
    {
        // OpenGL guarantees at least 16 attribute locations, so 3 and 15 exist, but 20 may not.
        // Querying a location beyond the limit would be an error.
        if (static_cast<GLint>(location) >= maxAttributes)
            continue;
        // Starts at 1 so that the check fails if the query writes nothing.
        GLint enabled = 1;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0) << "location " << location;
    }
}

TEST_F(CommandBufferGLTest, DrawWithEveryArrayUnknownRaisesNoGLError)
{
    // A fresh cache knows no attribute array, so the first draw disables all it may: only
    // locations this context has.
    RenderTarget* target = newTarget(2, 2);
    ProgramState* state = newProgramState(commandBufferTestColorShader);
    const float tint[4] = {1, 1, 1, 1};
    ASSERT_TRUE(state->setUniform(state->getUniformLocation("u_tint"), tint, sizeof(tint)));
    std::vector<TestVertex> vertices;
    appendBand(vertices, -1, 1, testWhite);
    Buffer* buffer = newVertexBuffer(vertices);
    // glGetError returns one recorded error per call, so the loop runs until none is left.
    // Otherwise an error from the setup would be blamed on the draw.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // Comes after the setup, since creating programs and buffers may already have taught the cache
    // something.
    GLStateCache::reset();

    draw(target, state, buffer, vertices.size());
    // Touching an attribute location at or above GL_MAX_VERTEX_ATTRIBS would leave
    // GL_INVALID_VALUE here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CommandBufferGLTest, InstancedDrawStepsTheMatrixPerInstance)
{
    RenderTarget* target = newTarget(2, 2);
    ProgramState* state = newProgramState(commandBufferTestColorShader, commandBufferTestInstancedShader);
    const float tint[4] = {1, 1, 1, 1};
    ASSERT_TRUE(state->setUniform(state->getUniformLocation("u_tint"), tint, sizeof(tint)));
    // This is the first of the four locations the matrix uses; the columns follow at +1, +2 and
    // +3.
    const int32_t instanceLocation = state->getProgram()->getAttributeLocation(Attribute::INSTANCE);
    ASSERT_GE(instanceLocation, 0);

    std::vector<TestVertex> vertices;
    // The geometry covers only the bottom half. The top half can turn red only through the second
    // instance's matrix.
    appendBand(vertices, -1, 0, testRed);
    Buffer* vertexBuffer = newVertexBuffer(vertices);
    // The indices simply count up, because appendBand has already written out all six corners.
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    Buffer* indexBuffer = own(_driver->newBuffer(sizeof(indices), BufferType::INDEX, BufferUsage::STATIC));
    indexBuffer->updateData(indices, sizeof(indices));
    // Column-major: the identity, then the identity moved up by one (the top half).
    float matrices[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                          1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    Buffer* instanceBuffer =
        own(_driver->newBuffer(sizeof(matrices), BufferType::VERTEX, BufferUsage::STATIC));
    instanceBuffer->updateData(matrices, sizeof(matrices));

    clear(target, TargetBufferFlags::COLOR0, testGreen);
    _commandBuffer->beginRenderPass(target, RenderPassDescriptor{});
    DepthStencilDescriptor depth;
    depth.flags = DepthStencilFlags{};
    _commandBuffer->updateDepthStencilState(depth);
    _commandBuffer->setViewport(0, 0, 2, 2);
    PipelineDescriptor pipeline;
    pipeline.programState = state;
    _commandBuffer->updatePipelineState(target, pipeline);
    _commandBuffer->setVertexBuffer(vertexBuffer);
    _commandBuffer->setIndexBuffer(indexBuffer);
    _commandBuffer->setInstanceBuffer(instanceBuffer);
    _commandBuffer->setProgramState(state);
    // Draws six indices from offset 0 for two instances, each reading its own 64-byte matrix from
    // the instance buffer.
    _commandBuffer->drawElementsInstanced(PrimitiveType::TRIANGLE, IndexFormat::U_SHORT, 6, 0, 2);
    for (int column = 0; column < 4; ++column)
    {
        GLint divisor = 0;
        glGetVertexAttribiv(static_cast<GLuint>(instanceLocation + column), GL_VERTEX_ATTRIB_ARRAY_DIVISOR,
                            &divisor);
        // A divisor of 1 advances the column once per instance. With 0 it would advance per
        // vertex, and the corners of one triangle would use different matrices.
        EXPECT_EQ(divisor, 1) << "column " << column;
    }
    _commandBuffer->endRenderPass();
    // Ending the pass also drops the index and instance buffers, leaving only the fixture's
    // reference.
    EXPECT_EQ(instanceBuffer->getReferenceCount(), 1u);
    EXPECT_EQ(indexBuffer->getReferenceCount(), 1u);

    const PixelBufferDescriptor pixels = readBack(target);
    ASSERT_EQ(pixels.data.getSize(), 16);
    // The top row comes from the second instance, moved from -1..0 to 0..1, and the bottom row
    // from the first. Green in either row would mean that instance was not drawn.
    EXPECT_EQ(pixelAt(pixels, 0, 0), testRed);
    EXPECT_EQ(pixelAt(pixels, 1, 1), testRed);

    // Without an instance buffer the matrix columns are switched off again.
    ProgramState* plain = newProgramState(commandBufferTestColorShader);
    draw(target, plain, vertexBuffer, vertices.size());
    for (int column = 0; column < 4; ++column)
    {
        const auto location = static_cast<GLuint>(instanceLocation + column);
        GLint enabled = 1;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        GLint divisor = 0;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
        // The plain program may use some of these locations for its own attributes, so an enabled
        // array is accepted as long as it steps per vertex. An array both enabled and stepping per
        // instance would be left over from the instanced draw.
        EXPECT_TRUE(enabled == 0 || divisor == 0) << "column " << column;
    }
}

TEST_F(CommandBufferGLTest, CullModeReachesTheDraw)
{
    RenderTarget* target = newTarget(2, 2);
    const float tint[4] = {1, 1, 1, 1};
    std::vector<TestVertex> vertices;
    appendBand(vertices, -1, 1, testRed); // counter-clockwise: front faces
    Buffer* buffer = newVertexBuffer(vertices);

    clear(target, TargetBufferFlags::COLOR0, testGreen);
    // Set before draw(), which does not touch the cull mode, so the setting has to last into the
    // pass.
    _commandBuffer->setCullMode(CullMode::FRONT);
    ProgramState* culled = newProgramState(commandBufferTestColorShader);
    culled->setUniform(culled->getUniformLocation("u_tint"), tint, sizeof(tint));
    draw(target, culled, buffer, vertices.size());
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint mode = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &mode);
    EXPECT_EQ(mode, GL_FRONT);
    // Both triangles are front faces, so the whole draw vanishes and the green clear remains.
    EXPECT_EQ(pixelAt(readBack(target), 0, 0), testGreen);

    _commandBuffer->setCullMode(CullMode::BACK);
    ProgramState* kept = newProgramState(commandBufferTestColorShader);
    kept->setUniform(kept->getUniformLocation("u_tint"), tint, sizeof(tint));
    draw(target, kept, buffer, vertices.size());
    glGetIntegerv(GL_CULL_FACE_MODE, &mode);
    EXPECT_EQ(mode, GL_BACK);
    EXPECT_EQ(pixelAt(readBack(target), 0, 0), testRed);

    _commandBuffer->setCullMode(CullMode::NONE);
    ProgramState* unculled = newProgramState(commandBufferTestColorShader);
    draw(target, unculled, buffer, vertices.size());
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(CommandBufferGLTest, ClearPassClearsTheFlaggedBuffersOnly)
{
    RenderTarget* target = newTarget(2, 2);
    clear(target, TargetBufferFlags::COLOR0, testRed);
    EXPECT_EQ(pixelAt(readBack(target), 0, 0), testRed);

    // A pass without flags only binds the target.
    clear(target, TargetBufferFlags{}, testBlue);
    EXPECT_EQ(pixelAt(readBack(target), 1, 1), testRed);

    // The scissor in force limits the clear: bottom row blue.
    _commandBuffer->setScissorRect(true, 0.0f, 0.0f, 2.9f, 1.7f);
    clear(target, TargetBufferFlags::COLOR0, testBlue);
    // Switched off before the next step, since the scissor would otherwise stay in force for later
    // passes.
    _commandBuffer->setScissorRect(false, 0, 0, 0, 0);
    const PixelBufferDescriptor pixels = readBack(target);
    EXPECT_EQ(pixelAt(pixels, 0, 0), testRed);
    EXPECT_EQ(pixelAt(pixels, 1, 0), testBlue);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(CommandBufferGLTest, ScissorTruncatesTowardZero)
{
    // Fractions chosen to tell truncation from rounding: 10.7, 100.9 and 50.5 become 10, 100 and
    // 50, where rounding would give 11, 101 and 51.
    _commandBuffer->setScissorRect(true, 10.7f, 20.2f, 100.9f, 50.5f);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[1], 20);
    EXPECT_EQ(box[2], 100);
    EXPECT_EQ(box[3], 50);
}

TEST_F(CommandBufferGLTest, DepthOnlyPassRestoresDepthState)
{
    TextureBackend* color = newTexture(2, 2, TextureUsage::RENDER_TARGET);
    TextureBackend* depth = newTexture(2, 2, TextureUsage::RENDER_TARGET, PixelFormat::D24S8);
    // D24S8 holds depth and stencil together, so the same texture serves as both attachments.
    RenderTarget* target = own(_driver->newRenderTarget(color, depth, depth));

    GLStateCache& cache = GLStateCache::current();
    // These values are the opposite of what a depth clear needs: glClear leaves depth untouched
    // while the depth mask is off. The pass therefore has to change the state for the clear and
    // then put it back. The clear depth of 0.25 differs from the 1.0 in the descriptor, so a value
    // left behind would show.
    cache.disable(GL_DEPTH_TEST);
    cache.depthMask(false);
    cache.depthFunc(GL_LEQUAL);
    glClearDepth(0.25);

    RenderPassDescriptor descriptor;
    descriptor.flags = TargetBufferFlags::DEPTH | TargetBufferFlags::STENCIL;
    descriptor.clearDepthValue = 1.0f;
    descriptor.clearStencilValue = 3.9f;
    _commandBuffer->beginRenderPass(target, descriptor);

    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // Starts as GL_TRUE, the opposite of the expected value, so the query must really write.
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_EQ(depthWrite, GL_FALSE);
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    GLfloat clearDepth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_FLOAT_EQ(clearDepth, 0.25f);
    GLint clearStencil = 0;
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearStencil);
    // The stencil clear value is truncated from 3.9 to 3. Unlike the depth clear value, it is
    // expected to stay as the pass set it.
    EXPECT_EQ(clearStencil, 3);

    // The cache agrees with OpenGL: re-enabling depth test must reach it.
    cache.enable(GL_DEPTH_TEST);
    // If the cache still believed the test was on, it would skip the GL call and this would fail.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    _commandBuffer->endRenderPass();
}

TEST_F(CommandBufferGLTest, DepthOnlyPassKeepsAnEnabledDepthTest)
{
    TextureBackend* color = newTexture(2, 2, TextureUsage::RENDER_TARGET);
    TextureBackend* depth = newTexture(2, 2, TextureUsage::RENDER_TARGET, PixelFormat::D24S8);
    RenderTarget* target = own(_driver->newRenderTarget(color, depth, nullptr));
    // The reverse of the previous test: a depth test that was on must still be on after the clear,
    // so the pass has to restore the earlier state and not simply disable it.
    GLStateCache::current().enable(GL_DEPTH_TEST);
    GLStateCache::current().depthMask(true);
    // GL_GREATER is not GL's default comparison, so finding it again shows that the clear did not
    // leave a different one.
    GLStateCache::current().depthFunc(GL_GREATER);

    RenderPassDescriptor descriptor;
    descriptor.flags = TargetBufferFlags::DEPTH;
    _commandBuffer->beginRenderPass(target, descriptor);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_GREATER);
}

TEST_F(CommandBufferGLTest, DefaultTargetReadsTheStoredViewport)
{
    RenderTarget* window = own(_driver->newDefaultRenderTarget());
    // The default target has no colour texture to take a size from, so the read back uses the
    // viewport. Width and height differ, which would expose a swap of the two.
    _commandBuffer->setViewport(0, 0, 4, 3);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 4);
    EXPECT_EQ(viewport[3], 3);
    clear(window, TargetBufferFlags::COLOR0, testGreen);

    const PixelBufferDescriptor pixels = readBack(window);
    ASSERT_EQ(pixels.width, 4);
    ASSERT_EQ(pixels.height, 3);
    // 4 * 3 pixels of 4 bytes each; (2, 3) below is then the last pixel.
    ASSERT_EQ(pixels.data.getSize(), 48);
    EXPECT_EQ(pixelAt(pixels, 0, 0), testGreen);
    EXPECT_EQ(pixelAt(pixels, 2, 3), testGreen);
}

TEST_F(CommandBufferGLTest, ReadBackWithoutPixelsStillCallsBack)
{
    TextureBackend* depth = newTexture(2, 2, TextureUsage::RENDER_TARGET, PixelFormat::D24S8);
    // There is no colour attachment, so there is nothing to read. readBack itself checks that the
    // callback still runs once, so callers waiting for it are not left hanging.
    RenderTarget* depthOnly = own(_driver->newRenderTarget(nullptr, depth, nullptr));
    const PixelBufferDescriptor pixels = readBack(depthOnly);
    EXPECT_TRUE(pixels.data.isNull());
    EXPECT_EQ(pixels.width, 0);
    EXPECT_EQ(pixels.height, 0);

    int calls = 0;
    _commandBuffer->readPixels(nullptr,
                               [&](const PixelBufferDescriptor& empty) { calls += empty.data.isNull(); });
    EXPECT_EQ(calls, 1);
}

TEST_F(CommandBufferGLTest, ReadBackRefusesBadRectangles)
{
    RenderTarget* target = newTarget(2, 2);
    struct Case
    {
        int width, height;
        uint32_t bytesPerRow;
        const char* log;
    };
    // Each case trips one check. The second and last have a row length equal to width * 4, so they
    // are refused for the rectangle or the total size and not for the row. The third gives 4 where
    // 2 * 4 = 8 is needed. The last would take 400000 * 100000 = 40,000,000,000 bytes, far beyond
    // a 32-bit size.
    const Case cases[] = {
        {0, 2, 0, "empty rectangle 0x2"},
        {2, -1, 8, "empty rectangle 2x-1"},
        {2, 2, 4, "row length 4 does not match width 2"},
        {100000, 100000, 400000, "too large"},
    };
    for (const Case& c : cases)
    {
        // A new capture per case, so a message from one case cannot satisfy the next.
        vorn::test::LogCapture log;
        PixelBufferDescriptor pixels;
        CommandBufferGL::readTargetPixels(target, 0, 0, c.width, c.height, c.bytesPerRow, false, pixels);
        EXPECT_TRUE(pixels.data.isNull()) << c.log;
        EXPECT_EQ(pixels.width, 0) << c.log;
        EXPECT_TRUE(log.contains(c.log)) << c.log;
    }
}

TEST_F(CommandBufferGLTest, WindingAndStencilReference)
{
    // Counter-clockwise is GL's default, so clockwise is set first to make a change visible, and
    // then the way back is checked.
    _commandBuffer->setWinding(Winding::CLOCK_WISE);
    GLint face = 0;
    glGetIntegerv(GL_FRONT_FACE, &face);
    EXPECT_EQ(face, GL_CW);
    _commandBuffer->setWinding(Winding::COUNTER_CLOCK_WISE);
    glGetIntegerv(GL_FRONT_FACE, &face);
    EXPECT_EQ(face, GL_CCW);

    // One call stores the same reference for front and back faces; this checks the stored values
    // and not GL itself.
    _commandBuffer->setStencilReferenceValue(7);
    EXPECT_EQ(_commandBuffer->getStencilReferenceValueFront(), 7u);
    EXPECT_EQ(_commandBuffer->getStencilReferenceValueBack(), 7u);
}

} // namespace
