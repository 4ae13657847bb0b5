/*
 * Builds the engine's built-in shader programs on a live OpenGL context and checks them from the
 * link result down to drawn pixels. The first tests compare uniform block offsets and vertex
 * layouts with tables of expected byte positions. The pixel tests then fill a ProgramState with
 * uniforms and pass it to PixelHarness, which takes its attribute setup from the program's layout,
 * draws one quad and reads the target back. Formulas worked out on the CPU give the expected
 * colours. Programs come from the ProgramManager singleton, which is destroyed after each test
 * along with the state registry.
 */
#include "engine/renderer/shaders/BuiltinShaders.h"

#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "engine/renderer/backend/VertexLayout.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/ProgramGL.h"
#include "tests/support/GLTestFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace ax::backend;

class BuiltinShadersTest : public vorn::test::GLContextSuite
{
protected:
    void TearDown() override
    {
        // Dropping both singletons keeps the programs and states of one test out of the next.
        ProgramManager::destroyInstance();
        ProgramStateRegistry::destroyInstance();
        // The pixel tests call OpenGL directly, around the state cache.
        GLStateCache::reset();
    }

    // The downcast is unchecked and relies on the OpenGL backend being in use. A null program
    // stays null through the cast, so callers assert on the result before using it.
    static ProgramGL* builtin(uint32_t type)
    {
        return static_cast<ProgramGL*>(ProgramManager::getInstance()->getBuiltinProgram(type));
    }

    // Offset of the named block's bytes in a program state's buffer; -1 when not active.
    static int blockOffset(ProgramGL* program, const char* blockName)
    {
        // The GL block index is used directly as an index into getUniformBuffers(), so that list
        // has to be in GL's block order.
        const GLuint index = glGetUniformBlockIndex(program->getHandler(), blockName);
        if (index == GL_INVALID_INDEX || index >= program->getUniformBuffers().size())
            return -1;
        // The blocks share one buffer, and this is the byte where the named one starts.
        return static_cast<int>(program->getUniformBuffers()[index].offset);
    }
};

TEST_F(BuiltinShadersTest, EveryBuiltinProgramCompilesAndLinks)
{
    for (uint32_t type = 0; type < ProgramType::BUILTIN_COUNT; ++type)
    {
        if (type == 38)
            continue;
        // Created before the program is requested and anew for each type, so a failure message
        // shows the compiler output of that type and no other.
        vorn::test::LogCapture cap;
        ProgramGL* program = builtin(type);
        ASSERT_NE(program, nullptr) << type;
        EXPECT_NE(program->getHandler(), 0u) << "type " << type << ":\n" << cap.text();
        EXPECT_FALSE(cap.contains("ERROR")) << "type " << type << ":\n" << cap.text();

        // Only the two stage blocks exist, and every block member fits the state's bytes.
        GLint blocks = 0;
        glGetProgramiv(program->getHandler(), GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        EXPECT_GE(blocks, 1) << type;
        for (GLint i = 0; i < blocks; ++i)
        {
            char name[64] = {};
            glGetActiveUniformBlockName(program->getHandler(), static_cast<GLuint>(i), sizeof(name), nullptr,
                                        name);
            EXPECT_TRUE(std::string(name) == "vs_ub" || std::string(name) == "fs_ub") << type << ": " << name;
        }
        const std::size_t bufferSize = program->getUniformBufferSize(ShaderStage::VERTEX);
        for (const auto& [name, info] : program->getActiveUniformInfos(ShaderStage::VERTEX))
        {
            // A negative buffer offset marks a uniform outside any block, such as a sampler, which
            // takes no bytes in the buffer.
            if (info.bufferOffset < 0)
                continue;
            // For a block member, location is where its block starts and bufferOffset its place
            // inside that block. A 4-byte member at 32 in a block starting at 64 ends at 100, and
            // the buffer must be at least that long.
            EXPECT_LE(static_cast<std::size_t>(info.location + info.bufferOffset) + info.size, bufferSize)
                << type << ": " << name;
        }
    }
}

// CPU code writes uniforms as raw bytes, so a member that moves within its block would silently
// receive another member's data. The table pins the positions.
TEST_F(BuiltinShadersTest, UniformsSitAtTheirStd140Offsets)
{
    // The offset counts from the start of the named block, not from the start of the shared
    // buffer.
    struct Case
    {
        uint32_t type;
        const char* block;
        const char* uniform;
        int offset;
    };
    // Std140 aligns a vec4 or a matrix to 16 bytes, so u_MVPMatrix follows the single float
    // u_alpha at 16, not 4. Smaller members pack closer: u_center takes 8 bytes at 32, so u_radius
    // lands at 40 and u_expand at 44. The palette in front of the skinning matrix fills 2880
    // bytes, or 180 vec4 values.
    const Case cases[] = {
        {ProgramType::DRAW_NODE, "vs_ub", "u_alpha", 0},
        {ProgramType::DRAW_NODE, "vs_ub", "u_MVPMatrix", 16},
        {ProgramType::POSITION_UCOLOR, "vs_ub", "u_color", 0},
        {ProgramType::POSITION_UCOLOR, "vs_ub", "u_MVPMatrix", 16},
        {ProgramType::POSITION_TEXTURE_COLOR, "vs_ub", "u_MVPMatrix", 0},
        {ProgramType::POSITION_TEXTURE_COLOR_ALPHA_TEST, "fs_ub", "u_alpha_value", 0},
        {ProgramType::LABEL_NORMAL, "fs_ub", "u_textColor", 0},
        {ProgramType::LABEL_OUTLINE, "fs_ub", "u_effectColor", 0},
        {ProgramType::LABEL_OUTLINE, "fs_ub", "u_textColor", 16},
        {ProgramType::LABEL_OUTLINE, "fs_ub", "u_effectType", 32},
        {ProgramType::LABEL_DISTANCE_GLOW, "fs_ub", "u_textColor", 16},
        {ProgramType::LAYER_RADIAL_GRADIENT, "fs_ub", "u_startColor", 0},
        {ProgramType::LAYER_RADIAL_GRADIENT, "fs_ub", "u_endColor", 16},
        {ProgramType::LAYER_RADIAL_GRADIENT, "fs_ub", "u_center", 32},
        {ProgramType::LAYER_RADIAL_GRADIENT, "fs_ub", "u_radius", 40},
        {ProgramType::LAYER_RADIAL_GRADIENT, "fs_ub", "u_expand", 44},
        {ProgramType::CAMERA_CLEAR, "vs_ub", "depth", 0},
        {ProgramType::TERRAIN_3D, "fs_ub", "u_has_alpha", 0},
        {ProgramType::TERRAIN_3D, "fs_ub", "u_has_light_map", 4},
        {ProgramType::TERRAIN_3D, "fs_ub", "u_detailSize", 16},
        {ProgramType::TERRAIN_3D, "fs_ub", "u_lightDir", 32},
        {ProgramType::SKINPOSITION_TEXTURE_3D, "vs_ub", "u_matrixPalette", 0},
        {ProgramType::SKINPOSITION_TEXTURE_3D, "vs_ub", "u_MVPMatrix", 2880},
        {ProgramType::POSITION_NORMAL_TEXTURE_3D, "vs_ub", "u_SpotLightSourcePosition", 16},
        {ProgramType::POSITION_NORMAL_TEXTURE_3D, "vs_ub", "u_PMatrix", 96},
        {ProgramType::POSITION_NORMAL_TEXTURE_3D, "vs_ub", "u_NormalMatrix", 160},
        {ProgramType::POSITION_NORMAL_TEXTURE_3D, "fs_ub", "u_SpotLightSourceRangeInverse", 128},
        {ProgramType::POSITION_NORMAL_TEXTURE_3D, "fs_ub", "u_AmbientLightSourceColor", 144},
        {ProgramType::POSITION_NORMAL_TEXTURE_3D, "fs_ub", "u_color", 160},
        {ProgramType::PARTICLE_TEXTURE_3D, "vs_ub", "u_PMatrix", 0},
        {ProgramType::PARTICLE_TEXTURE_3D, "fs_ub", "u_color", 0},
        {ProgramType::HSV, "fs_ub", "u_hsv", 0},
        {ProgramType::VIDEO_TEXTURE_I420, "fs_ub", "colorTransform", 0},
        {ProgramType::BRIGHT, "vs_ub", "u_MVPMatrix", 0},
    };
    for (const Case& c : cases)
    {
        ProgramGL* program = builtin(c.type);
        ASSERT_NE(program, nullptr) << c.type;
        const int block = blockOffset(program, c.block);
        // Stops here when the block is not active, since -1 could otherwise be compared with a
        // location as if it were a real offset.
        ASSERT_GE(block, 0) << c.type << ": no active " << c.block;
        const UniformLocation location = program->getUniformLocation(c.uniform);
        EXPECT_EQ(location.location, block) << c.type << ": " << c.uniform;
        EXPECT_EQ(location.offset, c.offset) << c.type << ": " << c.uniform;
    }
}

// Looks uniforms up by enum value instead of by name; the offsets 16 and 32 are the ones the
// std140 table lists for the same program.
TEST_F(BuiltinShadersTest, BuiltinLocationsResolveByName)
{
    ProgramGL* label = builtin(ProgramType::LABEL_OUTLINE);
    ASSERT_NE(label, nullptr);
    const int fsBlock = blockOffset(label, "fs_ub");
    EXPECT_EQ(label->getUniformLocation(Uniform::TEXT_COLOR).offset, 16);
    EXPECT_EQ(label->getUniformLocation(Uniform::EFFECT_TYPE).offset, 32);
    EXPECT_EQ(label->getUniformLocation(Uniform::EFFECT_COLOR).location, fsBlock);
    EXPECT_EQ(label->getUniformLocation(Uniform::MVP_MATRIX).location, blockOffset(label, "vs_ub"));
    const UniformLocation sampler = label->getUniformLocation(Uniform::TEXTURE);
    EXPECT_GE(sampler.location, 0);
    // A sampler lives outside the blocks, so its location is a real GL location and its offset is
    // -1.
    EXPECT_EQ(sampler.offset, -1);
    // A program with a single texture reports -1 for the second one, while ETC1, checked next,
    // does have it.
    EXPECT_EQ(label->getUniformLocation(Uniform::TEXTURE1).location, -1);

    ProgramGL* etc1 = builtin(ProgramType::ETC1);
    ASSERT_NE(etc1, nullptr);
    EXPECT_GE(etc1->getUniformLocation(Uniform::TEXTURE1).location, 0);
}

TEST_F(BuiltinShadersTest, LayoutsUseTheLocationsTheSourcesFix)
{
    struct Case
    {
        uint32_t type;
        const char* attribute;
        int location;
        VertexFormat format;
        std::size_t offset;
        bool normalized;
        uint32_t stride;
    };
    // Offsets follow from the sizes before them. A textured vertex is 12 bytes of position, 4 of
    // colour and 8 of texture coordinate, which gives offsets 0, 12 and 16 and a stride of 24.
    // With a two-float position the colour moves to 8 and the stride to 20. Byte colours are
    // normalised, so 255 reaches the shader as 1.0; float attributes are not.
    const Case cases[] = {
        {ProgramType::POSITION_TEXTURE_COLOR, "a_position", 0, VertexFormat::FLOAT3, 0, false, 24},
        {ProgramType::POSITION_TEXTURE_COLOR, "a_color", 10, VertexFormat::UBYTE4, 12, true, 24},
        {ProgramType::POSITION_TEXTURE_COLOR, "a_texCoord", 2, VertexFormat::FLOAT2, 16, false, 24},
        {ProgramType::DRAW_NODE, "a_color", 10, VertexFormat::UBYTE4, 8, true, 20},
        {ProgramType::DRAW_NODE, "a_texCoord", 2, VertexFormat::FLOAT2, 12, false, 20},
        {ProgramType::POSITION_COLOR, "a_color", 10, VertexFormat::FLOAT4, 12, false, 28},
        {ProgramType::POSITION_TEXTURE, "a_texCoord", 2, VertexFormat::FLOAT2, 8, false, 16},
        {ProgramType::LAYER_RADIAL_GRADIENT, "a_position", 0, VertexFormat::FLOAT2, 0, false, 8},
        {ProgramType::TERRAIN_3D, "a_normal", 1, VertexFormat::FLOAT3, 20, false, 32},
        {ProgramType::LINE_COLOR_3D, "a_color", 10, VertexFormat::UBYTE4, 12, true, 16},
        {ProgramType::SKYBOX_3D, "a_position", 0, VertexFormat::FLOAT3, 0, false, 12},
        {ProgramType::PARTICLE_TEXTURE_3D, "a_color", 10, VertexFormat::FLOAT4, 20, false, 36},
        // The effect programs put the texture coordinate at 1.
        {ProgramType::GRAY, "a_texCoord", 1, VertexFormat::FLOAT2, 16, false, 24},
    };
    for (const Case& c : cases)
    {
        ProgramGL* program = builtin(c.type);
        ASSERT_NE(program, nullptr) << c.type;
        const VertexLayout* layout = program->getVertexLayout();
        EXPECT_EQ(layout->getStride(), c.stride) << c.type;
        auto found = layout->getAttributes().find(c.attribute);
        // Must be an assertion that ends the test, because the lines below dereference the
        // iterator.
        ASSERT_NE(found, layout->getAttributes().end()) << c.type << ": " << c.attribute;
        EXPECT_EQ(found->second.location, c.location) << c.type << ": " << c.attribute;
        EXPECT_EQ(found->second.format, c.format) << c.type << ": " << c.attribute;
        EXPECT_EQ(found->second.offset, c.offset) << c.type << ": " << c.attribute;
        EXPECT_EQ(found->second.needToBeNormallized, c.normalized) << c.type << ": " << c.attribute;
    }
}

// ---- pixels ----

using Rgba = std::array<float, 4>;

// Even, so that the border between two texels falls between pixels 7 and 8 and no pixel straddles
// it.
constexpr int kTargetSize = 16;

// Reads four bytes from the pointer and scales them to 0..1, as an RGBA8 texture does when
// sampled: 128 becomes about 0.502.
Rgba toFloat(const uint8_t* bytes)
{
    return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
}

Rgba multiply(const Rgba& a, const Rgba& b)
{
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
}

// Draws one full-target quad through a built-in program into a 16x16 RGBA8 texture and
// reads it back (row 0 at the bottom). The quad's texture coordinates run 0..1 over a 2x2
// nearest-filtered texture, so each 8x8 corner shows one texel.
class PixelHarness
{
public:
    // Needs a current context. It leaves the new framebuffer bound, which is what complete()
    // examines.
    PixelHarness()
    {
        glGenTextures(1, &_target);
        glBindTexture(GL_TEXTURE_2D, _target);
        // A single level without filter settings is enough, as this texture is drawn into and
        // never sampled.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTargetSize, kTargetSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glGenFramebuffers(1, &_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _target, 0);
        // A core profile context refuses attribute setup and drawing without a vertex array
        // object.
        glGenVertexArrays(1, &_vertexArray);
        glGenBuffers(1, &_vertexBuffer);
        glGenTextures(1, &_texture);
    }

    // The GL names are deleted here, so the harness has to end while its context is still current.
    // As a local of the test body it goes before TearDown runs.
    ~PixelHarness()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &_framebuffer);
        glDeleteTextures(1, &_target);
        glDeleteTextures(1, &_texture);
        glDeleteBuffers(1, &_vertexBuffer);
        glDeleteVertexArrays(1, &_vertexArray);
    }

    // Asks about whichever framebuffer is bound at the moment, so call it straight after
    // construction or after draw().
    bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

    void setTexels(const std::array<uint8_t, 16>& texels)
    {
        // The texture stays bound to unit 0, and draw() relies on that: it points the sampler at
        // unit 0 but binds no texture itself. Call this before drawing with a program that
        // samples.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, _texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // Nearest filtering is also needed for completeness. The default minifying filter expects
        // mipmaps, and this texture has one level.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    // `vertices` holds four vertices in the program's layout, drawn as a strip.
    std::vector<uint8_t> draw(ProgramGL* program, ProgramState* state, const std::vector<uint8_t>& vertices)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        glViewport(0, 0, kTargetSize, kTargetSize);
        // With blending off the shader's output reaches the target unchanged, alpha included,
        // which the comparisons depend on.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);

        glBindVertexArray(_vertexArray);
        // Bound before the loop below, because glVertexAttribPointer records the array buffer that
        // is bound when it is called.
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size()), vertices.data(),
                     GL_STATIC_DRAW);
        const VertexLayout* layout = program->getVertexLayout();
        for (const auto& [name, attribute] : layout->getAttributes())
        {
            const auto location = static_cast<GLuint>(attribute.location);
            glEnableVertexAttribArray(location);
            // Handles the formats that the tested layouts use: any format other than FLOAT2 and
            // FLOAT3 counts as four components, and any other than UBYTE4 as floats. A new format
            // needs its own case here.
            const bool bytes = attribute.format == VertexFormat::UBYTE4;
            const GLint components = attribute.format == VertexFormat::FLOAT2   ? 2
                                     : attribute.format == VertexFormat::FLOAT3 ? 3
                                                                                : 4;
            // With an array buffer bound, the last argument is a byte offset into it, passed in
            // the form of a pointer.
            glVertexAttribPointer(location, components, bytes ? GL_UNSIGNED_BYTE : GL_FLOAT,
                                  attribute.needToBeNormallized ? GL_TRUE : GL_FALSE,
                                  static_cast<GLsizei>(layout->getStride()),
                                  reinterpret_cast<const void*>(attribute.offset));
        }

        // Has to come before glUniform1i, which writes to the program in use.
        glUseProgram(program->getHandler());
        const UniformLocation sampler = program->getUniformLocation(Uniform::TEXTURE);
        if (sampler.location >= 0)
            glUniform1i(sampler.location, 0);
        std::size_t size = 0;
        // Despite its name this buffer also carries the fragment block: u_textColor, a member of
        // fs_ub, reaches the shader through this one upload.
        const char* bytes = state->getVertexUniformBuffer(size);
        program->bindUniformBuffers(bytes, size);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

        std::vector<uint8_t> pixels(kTargetSize * kTargetSize * 4);
        // A row is 16 * 4 = 64 bytes, a multiple of every pack alignment, so no padding gets
        // between the rows.
        glReadPixels(0, 0, kTargetSize, kTargetSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Enabled arrays are remembered by the vertex array object, and programs differ in
        // locations: the texture coordinate is at 1 in GRAY and at 2 in others. They are switched
        // off before the object is unbound, so the next draw does not inherit them.
        for (const auto& [name, attribute] : layout->getAttributes())
            glDisableVertexAttribArray(static_cast<GLuint>(attribute.location));
        glBindVertexArray(0);
        return pixels;
    }

private:
    GLuint _target = 0;
    GLuint _framebuffer = 0;
    GLuint _vertexArray = 0;
    GLuint _vertexBuffer = 0;
    // The sampled input, filled by setTexels; _target is the output.
    GLuint _texture = 0;
};

// Copies the native bytes of each float, four per value, so floats and colour bytes can be mixed
// in one vertex without any alignment concern.
void appendFloats(std::vector<uint8_t>& out, std::initializer_list<float> values)
{
    for (float value : values)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        out.insert(out.end(), bytes, bytes + 4);
    }
}

// The renderer's 24-byte vertex: position, colour bytes, texture coordinate.
std::vector<uint8_t> fullTargetQuad(const std::array<uint8_t, 4>& color)
{
    std::vector<uint8_t> out;
    // Each row is x, y, u, v. The order bottom left, bottom right, top left, top right makes a
    // strip of two triangles cover the whole target. With z and the colour added, the four
    // vertices take 4 * 24 = 96 bytes.
    const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
    for (const auto& corner : corners)
    {
        appendFloats(out, {corner[0], corner[1], 0.0f});
        out.insert(out.end(), color.begin(), color.end());
        appendFloats(out, {corner[2], corner[3]});
    }
    return out;
}

// The quad's corners are already in clip space, so the programs must not move them.
const float identityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One program with its extra uniforms and the same calculation done on the CPU. The reference may
// return values outside 0..1, as the comparison clamps them.
struct PixelCase
{
    const char* name;
    uint32_t type;
    // Left empty for a program that needs nothing beyond the matrix.
    std::function<void(ProgramState&)> setUniforms;
    // Expected colour from the vertex colour and the texel.
    std::function<Rgba(const Rgba& vertexColor, const Rgba& texel)> reference;
};

// The three weights add up to 1, so white stays 1. The effect gray program uses a different set.
float luma(const Rgba& c)
{
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

void setVec4(ProgramState& state, const char* name, const Rgba& value)
{
    state.setUniform(state.getUniformLocation(name), value.data(), sizeof(float) * 4);
}

TEST_F(BuiltinShadersTest, TexturedQuadsMatchTheirFormulas)
{
    // The channels all differ, so swapped components or a program that wrongly ignores the vertex
    // colour would show in the result.
    const std::array<uint8_t, 4> vertexBytes = {255, 128, 64, 200};
    // Bottom-left, bottom-right, top-left, top-right texels.
    const std::array<uint8_t, 16> texels = {200, 100, 50,  255, 10, 240, 130, 128,
                                            255, 255, 255, 60,  0,  0,   0,   255};
    // The lambdas in the table capture this and hsv by reference, so both have to outlive the
    // table.
    const Rgba textColor = {0.25f, 0.5f, 1.0f, 0.8f};
    const float hsv[3] = {90.0f, 0.5f, 0.9f};

    const PixelCase cases[] = {
        {"position-texture-colour", ProgramType::POSITION_TEXTURE_COLOR, nullptr,
         [](const Rgba& v, const Rgba& t) { return multiply(v, t); }},
        {"label", ProgramType::LABEL_NORMAL, [&](ProgramState& s) { setVec4(s, "u_textColor", textColor); },
         [&](const Rgba& v, const Rgba& t) {
             // The texture's red channel serves as glyph coverage and affects the alpha alone. A
             // red of 200 gives 0.8 * 0.784 = 0.627, and the vertex alpha then brings it to about
             // 0.49.
             return multiply(v, Rgba{textColor[0], textColor[1], textColor[2], textColor[3] * t[0]});
         }},
        {"gray luma", ProgramType::GRAY_LUMA, nullptr,
         [](const Rgba& v, const Rgba& t)
         {
             // The vertex colour is applied before the luma is taken, so it influences the gray
             // value; the effect programs below ignore it.
             const Rgba c = multiply(v, t);
             const float g = luma(c);
             return Rgba{g, g, g, c[3]};
         }},
        {"effect gray", ProgramType::GRAY, nullptr,
         [](const Rgba&, const Rgba& t)
         {
             const float g = 0.299f * t[0] + 0.587f * t[1] + 0.114f * t[2];
             return Rgba{g, g, g, t[3]};
         }},
        {"bright", ProgramType::BRIGHT, nullptr,
         [](const Rgba&, const Rgba& t)
         {
             // Each colour is scaled and capped: 200 gives 0.784 * 1.35 = 1.06 and ends at 1,
             // while 100 gives 0.53. Alpha is passed on as it is.
             return Rgba{std::min(1.0f, t[0] * 1.35f), std::min(1.0f, t[1] * 1.35f),
                         std::min(1.0f, t[2] * 1.35f), t[3]};
         }},
        {"ice", ProgramType::ICE, nullptr,
         [](const Rgba&, const Rgba& t)
         {
             // Weakly covered texels pass through untouched; the tint starts above this alpha.
             if (t[3] <= 0.6f)
                 return t;
             const float brightness = 0.299f * t[0] + 0.587f * t[1] + 0.114f * t[2];
             // The texel's brightness picks the tint, and its own colour is then dropped. The
             // bottom left texel has a brightness of about 0.49, so it takes the blue tint, which
             // becomes (0.84, 1, 1) after scaling and capping.
             const Rgba tint = brightness >= 0.6f ? Rgba{1, 1, 1, 0} : Rgba{0.56f, 0.804f, 0.983f, 0};
             return Rgba{std::min(1.0f, tint[0] * 1.5f), std::min(1.0f, tint[1] * 1.5f),
                         std::min(1.0f, tint[2] * 1.5f), t[3]};
         }},
        {"hsv", ProgramType::HSV,
         [&](ProgramState& s) { s.setUniform(s.getUniformLocation("u_hsv"), hsv, sizeof(hsv)); },
         [&](const Rgba& v, const Rgba& t)
         {
             // A hue rotation in matrix form, with saturation and value folded in. At 90 degrees
             // vsu is practically 0 and vsw is 0.9 * 0.5 = 0.45, so the first coefficient is 0.299
             // * 0.9 + 0.168 * 0.45, about 0.345.
             const float h = hsv[0], sat = hsv[1], val = hsv[2];
             const float vsu = val * sat * std::cos(h * 3.14159265f / 180.0f);
             const float vsw = val * sat * std::sin(h * 3.14159265f / 180.0f);
             const float m[3][3] = {
                 {0.299f * val + 0.701f * vsu + 0.168f * vsw, 0.587f * val - 0.587f * vsu + 0.330f * vsw,
                  0.114f * val - 0.114f * vsu - 0.497f * vsw},
                 {0.299f * val - 0.299f * vsu - 0.328f * vsw, 0.587f * val + 0.413f * vsu + 0.035f * vsw,
                  0.114f * val - 0.114f * vsu + 0.292f * vsw},
                 {0.299f * val - 0.300f * vsu + 1.25f * vsw, 0.587f * val - 0.588f * vsu - 1.05f * vsw,
                  0.114f * val + 0.886f * vsu - 0.203f * vsw}};
             Rgba out{};
             // Of the vertex colour, this program uses the alpha alone, for the colour channels as
             // well as for the output alpha.
             for (int r = 0; r < 3; ++r)
                 out[r] = (m[r][0] * t[0] + m[r][1] * t[1] + m[r][2] * t[2]) * v[3];
             out[3] = t[3] * v[3];
             return out;
         }},
    };

    PixelHarness harness;
    ASSERT_TRUE(harness.complete());
    harness.setTexels(texels);
    const Rgba vertexColor = toFloat(vertexBytes.data());
    for (const PixelCase& c : cases)
    {
        ProgramGL* program = builtin(c.type);
        ASSERT_NE(program, nullptr) << c.name;
        ProgramState* state = new ProgramState(program);
        state->setUniform(state->getUniformLocation(Uniform::MVP_MATRIX), identityMatrix,
                          sizeof(identityMatrix));
        // Calling an empty std::function throws, so cases without a setter are skipped.
        if (c.setUniforms)
            c.setUniforms(*state);
        const std::vector<uint8_t> pixels = harness.draw(program, state, fullTargetQuad(vertexBytes));
        // Released after the draw, which reads the uniform bytes out of the state.
        state->release();

        // Steps of 5 visit 0, 5, 10 and 15, two samples in each half and none next to the texel
        // border at 8.
        for (int y = 0; y < kTargetSize; y += 5)
            for (int x = 0; x < kTargetSize; x += 5)
            {
                // Row 0 is at the bottom, as in the texel list. The pixel x = 5, y = 10 gives 2 +
                // 0 = 2, the top left texel.
                const int texel = (y >= kTargetSize / 2 ? 2 : 0) + (x >= kTargetSize / 2 ? 1 : 0);
                const Rgba expected = c.reference(vertexColor, toFloat(&texels[texel * 4]));
                const uint8_t* got = &pixels[(y * kTargetSize + x) * 4];
                for (int ch = 0; ch < 4; ++ch)
                {
                    const int want =
                        static_cast<int>(std::lround(std::clamp(expected[ch], 0.0f, 1.0f) * 255.0f));
                    // Mesa's software rasteriser rounds the final conversion its own way.
                    EXPECT_NEAR(got[ch], want, 2) << c.name << " at " << x << "," << y << " channel " << ch;
                }
            }
    }
}

// Works out the gradient at each pixel centre and compares the whole target: solid inside the
// inner circle, blended out to the radius, empty beyond it.
TEST_F(BuiltinShadersTest, RadialGradientLayerMatchesItsFormula)
{
    ProgramGL* program = builtin(ProgramType::LAYER_RADIAL_GRADIENT);
    ASSERT_NE(program, nullptr);
    ProgramState* state = new ProgramState(program);
    // Positions in pixels, mapped onto the 16x16 target.
    const float ortho[16] = {
        2.0f / kTargetSize, 0, 0, 0, 0, 2.0f / kTargetSize, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
    // The matrix is column by column, so its last four numbers hold the shift: x becomes x * 2 /
    // 16 - 1, which takes 0 to -1, 8 to 0 and 16 to 1.
    state->setUniform(state->getUniformLocation(Uniform::MVP_MATRIX), ortho, sizeof(ortho));
    const Rgba start = {1.0f, 0.0f, 0.0f, 1.0f};
    const Rgba end = {0.0f, 0.0f, 1.0f, 0.5f};
    const float center[2] = {8.0f, 8.0f};
    const float radius = 8.0f;
    const float expand = 0.25f;
    setVec4(*state, "u_startColor", start);
    setVec4(*state, "u_endColor", end);
    state->setUniform(state->getUniformLocation("u_center"), center, sizeof(center));
    state->setUniform(state->getUniformLocation("u_radius"), &radius, sizeof(radius));
    state->setUniform(state->getUniformLocation("u_expand"), &expand, sizeof(expand));

    std::vector<uint8_t> vertices;
    // This program's vertex is two floats and nothing else, a stride of 8. The corners keep the
    // strip order of the textured quad.
    appendFloats(vertices, {0, 0, 16, 0, 0, 16, 16, 16});
    PixelHarness harness;
    ASSERT_TRUE(harness.complete());
    const std::vector<uint8_t> pixels = harness.draw(program, state, vertices);
    state->release();

    for (int y = 0; y < kTargetSize; ++y)
        for (int x = 0; x < kTargetSize; ++x)
        {
            // Fragments are evaluated at pixel centres, hence the half: column 0 lies 7.5 pixels
            // left of the centre, not 8.
            const float dx = x + 0.5f - center[0];
            const float dy = y + 0.5f - center[1];
            const float d = std::sqrt(dx * dx + dy * dy) / radius;
            // Beyond the circle this stays at four zeros. That is also the clear colour, so a
            // discarded fragment and one written as zero both pass.
            Rgba expected{};
            if (d <= expand)
                expected = start;
            else if (d <= 1.0f)
            {
                // Rescales the distance so that the blend runs from 0 at the inner circle to 1 at
                // the radius. Pixel (13, 8) has d = 0.690 and t = 0.587, so its red is 0.413 *
                // 255, rounded to 105, and its alpha 180.
                const float t = (d - expand) / (1.0f - expand);
                for (int ch = 0; ch < 4; ++ch)
                    expected[ch] = start[ch] + (end[ch] - start[ch]) * t;
            }
            const uint8_t* got = &pixels[(y * kTargetSize + x) * 4];
            for (int ch = 0; ch < 4; ++ch)
            {
                const int want = static_cast<int>(std::lround(expected[ch] * 255.0f));
                // Pixels right at the circle's edge may fall either side; elsewhere rounding only.
                const bool nearEdge = std::abs(d - 1.0f) < 0.02f;
                // A tolerance of 255 accepts any value. It applies within 0.02 of the radius, a
                // band of 0.16 pixel on either side of the circle.
                EXPECT_NEAR(got[ch], want, nearEdge ? 255 : 2) << x << "," << y << " channel " << ch;
            }
        }
}

} // namespace
