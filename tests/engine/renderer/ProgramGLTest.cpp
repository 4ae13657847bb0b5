/*
 * Compiles and links real GLSL through ShaderModuleGL and ProgramGL in a hidden context, then
 * compares the reflected blocks, uniforms and attributes with values worked out by hand from the
 * shader text. The sources at the top are shared by the tests: one pair for reflection, one for
 * uploading and drawing, and one fragment shader that cannot compile. Programs and modules are
 * made with new and given back with release() while the context is still alive. Two tests swap an
 * epoxy dispatch pointer and restore it before checking results, as the pointer is global to the
 * process. The last test covers VertexLayout alone and needs no context.
 */
#include "engine/renderer/backend/opengl/ProgramGL.h"

#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/VertexLayout.h"
#include "engine/renderer/backend/opengl/BufferGL.h"
#include "engine/renderer/backend/opengl/DriverGL.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/ShaderModuleGL.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/GLCallCounter.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace ax::backend;

// Two std140 blocks (vertex 80 bytes: a mat4 and a float; fragment 48 bytes: a vec4[2]
// array and a vec4), a sampler outside any block, and three attributes.
constexpr const char* reflectVertexSource = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 2) in vec2 a_texCoord;
layout(location = 10) in vec4 a_color;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
    float u_alpha;
};
out vec2 v_texCoord;
out vec4 v_color;
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
    v_color = a_color * u_alpha;
}
)";

// The sampler has to be read in main: a linker may drop an unused one from the active uniforms,
// and the reflection test expects to find u_tex0.
constexpr const char* reflectFragmentSource = R"(#version 300 es
precision mediump float;
precision highp int;
in vec2 v_texCoord;
in vec4 v_color;
uniform sampler2D u_tex0;
layout(std140) uniform fs_ub {
    vec4 u_light[2];
    vec4 u_textColor;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = v_color * texture(u_tex0, v_texCoord) * (u_light[0] + u_light[1]) * u_textColor;
}
)";

// A full-screen triangle from gl_VertexID whose colour comes from both uniform blocks.
constexpr const char* uploadVertexSource = R"(#version 300 es
layout(std140) uniform vs_ub {
    vec4 u_scale;
};
out vec4 v_color;
void main()
{
    vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(corner, 0.0, 1.0);
    v_color = u_scale;
}
)";

// Multiplies the vertex block's value by its own, so the drawn pixel depends on both blocks being
// filled. Each block is one vec4, 16 bytes, so the pair needs 32 bytes of uniforms.
constexpr const char* uploadFragmentSource = R"(#version 300 es
precision mediump float;
in vec4 v_color;
layout(std140) uniform fs_ub {
    vec4 u_color;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = v_color * u_color;
}
)";

// The plus sign has no right-hand operand, which is a grammar error, so compilation fails whatever
// the driver.
constexpr const char* brokenFragmentSource = R"(#version 300 es
precision mediump float;
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = vec4(1.0) +;
}
)";

// Runs each test against a fresh context. SetUp replaces the base version, and a failed ASSERT in
// it makes gtest skip the test body, so the bodies can use GL without checking for a context.
class ProgramGLTest : public vorn::test::BackendGLFixture
{
protected:
    // As the base starts, but on the state cache alone: there is no backend to drop first.
    void SetUp() override
    {
        // The context comes first, since the steps after it and the test bodies work on the
        // current GL context.
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        ASSERT_TRUE(_context->ok()) << "no OpenGL 3.3 core context";
        // A new context starts from GL's default state, so bindings remembered from an earlier
        // test's context would no longer be true.
        GLStateCache::reset();
        ASSERT_NE(DriverBase::getInstance(), nullptr);
    }

    // Asks GL for the index because the driver picks the order of blocks. An unknown name gives
    // GL_INVALID_INDEX, which the cast turns into -1, so callers can test for a value of at least
    // 0.
    static GLint blockIndex(const ProgramGL& program, const char* name)
    {
        return static_cast<GLint>(glGetUniformBlockIndex(program.getHandler(), name));
    }
};

TEST_F(ProgramGLTest, SyntaxErrorLogsDriverMessageAndSourceAndYieldsNoShader)
{
    vorn::test::LogCapture cap;
    auto* module = new ShaderModuleGL(ShaderStage::FRAGMENT, brokenFragmentSource);
    EXPECT_EQ(module->getShader(), 0u);
    EXPECT_EQ(module->getSource(), brokenFragmentSource);
    EXPECT_EQ(module->getShaderStage(), ShaderStage::FRAGMENT);

    // The log is searched in order: first the error prefix, then the source from that position on,
    // so the source has to come after the prefix.
    const std::string text = cap.text();
    const auto detail = text.find("axon:ERROR: Failed to compile shader, detail: ");
    ASSERT_NE(detail, std::string::npos) << text;
    // The driver's own message follows, then the whole source on its own line.
    const auto source = text.find(brokenFragmentSource, detail);
    ASSERT_NE(source, std::string::npos) << text;
    // The search is case-sensitive and the prefix holds only the upper-case ERROR, so a lower-case
    // "error" between prefix and source must come from the driver's own message.
    EXPECT_NE(text.substr(detail, source - detail).find("error"), std::string::npos) << text;
    // Checks the severity as well, which the plain text search above cannot see.
    EXPECT_TRUE(cap.contains("axon:ERROR: Failed to compile shader", static_cast<int>(ax::LogLevel::Error)));
    module->release();
}

TEST_F(ProgramGLTest, ProgramFromBrokenShaderHasNoNameAndNoBuiltinLocations)
{
    vorn::test::LogCapture cap;
    auto* program = new ProgramGL(reflectVertexSource, brokenFragmentSource);
    EXPECT_EQ(program->getHandler(), 0u);
    // A compile failure must not be reported a second time as a link failure.
    EXPECT_FALSE(cap.contains("failed to link program"));
    // Without a linked program, lookups through the enum give a default UniformLocation, the same
    // result as for a uniform the shaders do not declare.
    for (auto uniform : {Uniform::MVP_MATRIX, Uniform::TEXTURE, Uniform::TEXTURE1, Uniform::TEXT_COLOR,
                         Uniform::EFFECT_TYPE, Uniform::EFFECT_COLOR})
        EXPECT_EQ(program->getUniformLocation(uniform), UniformLocation{});
    for (auto attribute :
         {Attribute::POSITION, Attribute::COLOR, Attribute::TEXCOORD, Attribute::NORMAL, Attribute::INSTANCE})
        EXPECT_EQ(program->getAttributeLocation(attribute), -1);
    // Looking up by name must also cope with a program whose handler is 0, and gives -1 as GL does
    // for an unknown attribute.
    EXPECT_EQ(program->getAttributeLocation("a_position"), -1);
    EXPECT_EQ(program->getUniformBufferSize(ShaderStage::VERTEX), 0u);
    EXPECT_TRUE(program->getActiveAttributes().empty());
    // With no uniforms at all the value is -1, not 0. For a linked program the reflection test
    // below expects the highest location plus one.
    EXPECT_EQ(program->getMaxVertexLocation(), -1);
    program->release();
}

TEST_F(ProgramGLTest, LinkFailureLogsDriverMessage)
{
    // The stages disagree on the type of v_color: each compiles, the link fails.
    const char* vertex = R"(#version 300 es
layout(location = 0) in vec4 a_position;
out vec4 v_color;
void main() { gl_Position = a_position; v_color = a_position; }
)";
    // Reads a vec3 where the vertex stage writes a vec4. Each stage is valid alone, so only the
    // linker can notice the mismatch.
    const char* fragment = R"(#version 300 es
precision mediump float;
in vec3 v_color;
layout(location = 0) out vec4 FragColor;
void main() { FragColor = vec4(v_color, 1.0); }
)";
    vorn::test::LogCapture cap;
    auto* program = new ProgramGL(vertex, fragment);
    EXPECT_EQ(program->getHandler(), 0u);
    EXPECT_TRUE(cap.contains("axon:ERROR: ax::backend::ProgramGL::compileProgram: failed to link program",
                             static_cast<int>(ax::LogLevel::Error)))
        << cap.text();
    // Shows that both stages compiled, so the failure above really comes from the link step.
    EXPECT_FALSE(cap.contains("Failed to compile shader"));
    EXPECT_EQ(program->getAttributeLocation(Attribute::POSITION), -1);
    program->release();
}

TEST_F(ProgramGLTest, ReflectsBlocksUniformsAndBuiltinsWithStd140Offsets)
{
    // The capture starts before the program is built, so the check for ERROR at the end also
    // covers compiling, linking and reflection.
    vorn::test::LogCapture cap;
    auto* program = new ProgramGL(reflectVertexSource, reflectFragmentSource);
    ASSERT_NE(program->getHandler(), 0u) << cap.text();

    const auto& blocks = program->getUniformBuffers();
    ASSERT_EQ(blocks.size(), 2u);
    // The index of each block is looked up, not assumed, because either block may come first.
    const GLint vs = blockIndex(*program, "vs_ub");
    const GLint fs = blockIndex(*program, "fs_ub");
    ASSERT_GE(vs, 0);
    ASSERT_GE(fs, 0);
    // The mat4 takes 64 bytes and the float 4, and std140 pads those 68 bytes up to a multiple of
    // 16, giving 80. The fragment block needs no padding: 2 × 16 + 16 = 48.
    EXPECT_EQ(blocks[static_cast<size_t>(vs)].size, 80u);
    EXPECT_EQ(blocks[static_cast<size_t>(fs)].size, 48u);
    // Blocks sit back to back in block-index order.
    EXPECT_EQ(blocks[0].offset, 0u);
    EXPECT_EQ(blocks[1].offset, blocks[0].size);
    // Both stages report the total for the whole program, 80 + 48 = 128, since one byte range
    // feeds all blocks.
    EXPECT_EQ(program->getUniformBufferSize(ShaderStage::VERTEX), 128u);
    EXPECT_EQ(program->getUniformBufferSize(ShaderStage::FRAGMENT), 128u);
    for (const auto& block : blocks)
    {
        ASSERT_NE(block.buffer, nullptr);
        EXPECT_EQ(block.buffer->getType(), BufferType::UNIFORM_BUFFER);
        EXPECT_EQ(block.buffer->getUsage(), BufferUsage::DYNAMIC);
        // The storage already has the block's full size before any uniform data has been uploaded.
        EXPECT_EQ(static_cast<BufferGL*>(block.buffer)->getBufferAllocateSize(), block.size);
    }
    // Each block is bound to the binding point of its own index.
    for (GLint index : {vs, fs})
    {
        // Starts at -1 so that a query which writes nothing cannot pass as binding 0.
        GLint binding = -1;
        glGetActiveUniformBlockiv(program->getHandler(), static_cast<GLuint>(index), GL_UNIFORM_BLOCK_BINDING,
                                  &binding);
        EXPECT_EQ(binding, index);
    }

    // For a uniform in a block, location is the byte where its block starts and offset is the
    // position inside that block. With vs_ub first the starts are 0 and 80; with fs_ub first they
    // are 48 for vs_ub and 0 for fs_ub.
    const auto vsOffset = static_cast<int32_t>(blocks[static_cast<size_t>(vs)].offset);
    const auto fsOffset = static_cast<int32_t>(blocks[static_cast<size_t>(fs)].offset);
    struct Expected
    {
        const char* name;
        int32_t location;
        int32_t offset;
        int32_t count;
        uint32_t type;
        uint32_t size;
    };
    // The shader gives the sampler no explicit location, so the driver's choice is read back and
    // used as the expected value.
    const GLint samplerLocation = glGetUniformLocation(program->getHandler(), "u_tex0");
    ASSERT_GE(samplerLocation, 0);
    // GL reports an array under the name "u_light[0]", but the map is keyed by the bare name. Its
    // size is that of one element, 16, with the length 2 kept in count. A sampler has no place in
    // a block, hence offset -1 and size 0.
    const Expected table[] = {
        {"u_MVPMatrix", vsOffset, 0, 1, GL_FLOAT_MAT4, 64},
        {"u_alpha", vsOffset, 64, 1, GL_FLOAT, 4},
        {"u_light", fsOffset, 0, 2, GL_FLOAT_VEC4, 16},
        {"u_textColor", fsOffset, 32, 1, GL_FLOAT_VEC4, 16},
        {"u_tex0", samplerLocation, -1, 1, GL_SAMPLER_2D, 0},
    };
    // Asking for the fragment stage returns the vertex block's uniforms too: the five entries of
    // the table cover both stages.
    const auto& infos = program->getActiveUniformInfos(ShaderStage::FRAGMENT);
    EXPECT_EQ(infos.size(), std::size(table));
    for (const auto& e : table)
    {
        SCOPED_TRACE(e.name);
        const auto location = program->getUniformLocation(e.name);
        EXPECT_EQ(location.location, e.location);
        EXPECT_EQ(location.offset, e.offset);
        const auto it = infos.find(e.name);
        ASSERT_NE(it, infos.end());
        EXPECT_EQ(it->second.location, e.location);
        EXPECT_EQ(it->second.bufferOffset, e.offset);
        EXPECT_EQ(it->second.count, e.count);
        EXPECT_EQ(it->second.type, e.type);
        EXPECT_EQ(it->second.size, e.size);
    }
    EXPECT_EQ(program->getUniformLocation("u_missing"), UniformLocation{});
    // A subscripted name is not a key, so callers have to ask for the array as a whole.
    EXPECT_EQ(program->getUniformLocation("u_light[0]"), UniformLocation{});

    EXPECT_EQ(program->getUniformLocation(Uniform::MVP_MATRIX), program->getUniformLocation("u_MVPMatrix"));
    EXPECT_EQ(program->getUniformLocation(Uniform::TEXTURE).location, samplerLocation);
    EXPECT_EQ(program->getUniformLocation(Uniform::TEXTURE).offset, -1);
    EXPECT_EQ(program->getUniformLocation(Uniform::TEXT_COLOR).offset, 32);
    EXPECT_EQ(program->getUniformLocation(Uniform::TEXTURE1), UniformLocation{});
    EXPECT_EQ(program->getUniformLocation(Uniform::EFFECT_COLOR), UniformLocation{});

    // Only the location part counts, not the offset inside the block. With vs_ub first and a
    // sampler location below 80, this is max(0, 80, location) + 1 = 81.
    const int32_t expectedMax = std::max({vsOffset, fsOffset, samplerLocation}) + 1;
    EXPECT_EQ(program->getMaxVertexLocation(), expectedMax);
    EXPECT_EQ(program->getMaxFragmentLocation(), program->getMaxVertexLocation());

    // The numbers are those of the layout qualifiers in the vertex source. The gaps between 0, 2
    // and 10 must survive, so a location is not an index into the attribute list.
    EXPECT_EQ(program->getAttributeLocation(Attribute::POSITION), 0);
    EXPECT_EQ(program->getAttributeLocation(Attribute::TEXCOORD), 2);
    EXPECT_EQ(program->getAttributeLocation(Attribute::COLOR), 10);
    EXPECT_EQ(program->getAttributeLocation(Attribute::NORMAL), -1);
    EXPECT_EQ(program->getAttributeLocation(Attribute::INSTANCE), -1);
    EXPECT_EQ(program->getAttributeLocation("a_color"), 10);
    EXPECT_EQ(program->getAttributeLocation("a_missing"), -1);
    EXPECT_FALSE(cap.contains("ERROR"));
    program->release();
}

// Counts glGetActiveAttrib calls by swapping epoxy's dispatch pointer.
int programGLTestActiveAttribCalls = 0;
// Has to be set before the counting function is installed, because that function calls through it
// without a check.
decltype(epoxy_glGetActiveAttrib) programGLTestRealGetActiveAttrib = nullptr;
// Counts the call and passes it on unchanged, so the caller still gets real results. GLAPIENTRY
// keeps the calling convention equal to that of the pointer it replaces.
void GLAPIENTRY programGLTestCountedGetActiveAttrib(GLuint program, GLuint index, GLsizei bufSize,
                                                    GLsizei* length, GLint* size, GLenum* type, GLchar* name)
{
    ++programGLTestActiveAttribCalls;
    programGLTestRealGetActiveAttrib(program, index, bufSize, length, size, type, name);
}

TEST_F(ProgramGLTest, ActiveAttributesAreQueriedOnce)
{
    // Built before the swap, so GL calls made while constructing the program are left out of the
    // count.
    auto* program = new ProgramGL(reflectVertexSource, reflectFragmentSource);
    ASSERT_NE(program->getHandler(), 0u);

    const auto saved = epoxy_glGetActiveAttrib;
    // The real function is fetched from GLFW instead of being taken from the saved pointer.
    // Epoxy's pointer may still be its resolving stub, which overwrites the dispatch pointer on
    // its first call and would silently remove the counter.
    programGLTestRealGetActiveAttrib =
        reinterpret_cast<decltype(epoxy_glGetActiveAttrib)>(glfwGetProcAddress("glGetActiveAttrib"));
    epoxy_glGetActiveAttrib = programGLTestCountedGetActiveAttrib;
    programGLTestActiveAttribCalls = 0;

    const auto& first = program->getActiveAttributes();
    const int afterFirst = programGLTestActiveAttribCalls;
    const auto& second = program->getActiveAttributes();
    const int afterSecond = programGLTestActiveAttribCalls;
    // Restored before the first expectation, so no failed ASSERT can leave the counter installed
    // for later tests.
    epoxy_glGetActiveAttrib = saved;

    // One call for each of the three attributes, made on the first request and not during
    // construction. The second request adds none.
    EXPECT_EQ(afterFirst, 3);
    EXPECT_EQ(afterSecond, afterFirst);
    // Equal addresses show that the same stored map is handed out, not a rebuilt copy.
    EXPECT_EQ(&first, &second);

    struct Expected
    {
        const char* name;
        int32_t location;
        uint32_t type;
        int32_t size;
    };
    // Sizes are in bytes: four floats make 16, two floats make 8.
    const Expected table[] = {
        {"a_position", 0, GL_FLOAT_VEC4, 16},
        {"a_texCoord", 2, GL_FLOAT_VEC2, 8},
        {"a_color", 10, GL_FLOAT_VEC4, 16},
    };
    ASSERT_EQ(first.size(), std::size(table));
    for (const auto& e : table)
    {
        SCOPED_TRACE(e.name);
        const auto it = first.find(e.name);
        ASSERT_NE(it, first.end());
        EXPECT_EQ(it->second.attributeName, e.name);
        EXPECT_EQ(it->second.location, e.location);
        EXPECT_EQ(it->second.type, e.type);
        EXPECT_EQ(it->second.size, e.size);
    }
    program->release();
}

TEST_F(ProgramGLTest, UniformBytesReachTheShaderThroughTheBlocks)
{
    auto* program = new ProgramGL(uploadVertexSource, uploadFragmentSource);
    ASSERT_NE(program->getHandler(), 0u);
    ASSERT_EQ(program->getUniformBuffers().size(), 2u);

    // The state's buffer holds both blocks back to back.
    std::vector<char> bytes(program->getUniformBufferSize(ShaderStage::VERTEX), 0);
    // The factors differ between the two vectors, so bytes landing in the wrong place change at
    // least one channel or the stored data compared below.
    const float scale[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    const float color[4] = {0.2f, 1.0f, 0.6f, 1.0f};
    const auto scaleAt = program->getUniformLocation("u_scale");
    const auto colorAt = program->getUniformLocation("u_color");
    ASSERT_GE(scaleAt.offset, 0);
    ASSERT_GE(colorAt.offset, 0);
    // The block's start plus the offset inside it gives the byte to write. With vs_ub first, scale
    // goes to 0 + 0 and color to 16 + 0.
    std::memcpy(bytes.data() + scaleAt.location + scaleAt.offset, scale, sizeof(scale));
    std::memcpy(bytes.data() + colorAt.location + colorAt.offset, color, sizeof(color));

    // A core profile refuses to draw without a bound vertex array, even though this shader reads
    // no attributes.
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glViewport(0, 0, 64, 64);
    // Goes through the state cache, so that the cache and GL agree on the current program.
    GLStateCache::current().useProgram(program->getHandler());

    // Counting starts after construction, so only the binds made by bindUniformBuffers are seen,
    // one for each block.
    vorn::test::GLCallCounter counter;
    ASSERT_TRUE(program->bindUniformBuffers(bytes.data(), bytes.size()));
    EXPECT_EQ(counter.count("glBindBufferBase"), 2);
    // Vertex ids 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3). That triangle contains
    // the whole clip square, so the pixel read below is sure to be covered.
    glDrawArrays(GL_TRIANGLES, 0, 3);

    unsigned char pixel[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // Expected colour: scale × colour per channel, in 8 bits; ±1 for Mesa's rounding.
    const int expected[4] = {51, 128, 153, 255};
    // Green is 0.5 × 1.0 × 255 = 127.5, which may round either way, so 127 passes as well as 128.
    // Red is 0.2 × 255 = 51 and blue 0.6 × 255 = 153.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(pixel[c], expected[c], 1) << "channel " << c;

    // Each block's buffer holds exactly its slice of the bytes.
    for (const auto& block : program->getUniformBuffers())
    {
        // Filled with 1 so that a read that returns nothing differs from the zeros the byte vector
        // began with. This comparison also catches swapped blocks, which the pixel cannot, as
        // scale × color is the same product either way.
        std::vector<char> stored(block.size, 1);
        glBindBuffer(GL_UNIFORM_BUFFER, static_cast<BufferGL*>(block.buffer)->getHandler());
        glGetBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(block.size), stored.data());
        EXPECT_EQ(0, std::memcmp(stored.data(), bytes.data() + block.offset, block.size));
    }
    // The vertex array and the uniform buffers were bound with direct GL calls that the cache did
    // not see, and the program it recorded is about to go.
    GLStateCache::reset();
    glDeleteVertexArrays(1, &vertexArray);
    program->release();
}

TEST_F(ProgramGLTest, ShortUniformBytesAreRefused)
{
    auto* program = new ProgramGL(uploadVertexSource, uploadFragmentSource);
    ASSERT_NE(program->getHandler(), 0u);
    // One byte less than the 32 that two vec4 blocks need, the closest size that must fail.
    std::vector<char> bytes(program->getUniformBufferSize(ShaderStage::VERTEX) - 1, 0);
    vorn::test::LogCapture cap;
    vorn::test::GLCallCounter counter;
    EXPECT_FALSE(program->bindUniformBuffers(bytes.data(), bytes.size()));
    EXPECT_FALSE(program->bindUniformBuffers(nullptr, 0));
    // The size is checked before anything is bound, so a refused call leaves no block half
    // updated.
    EXPECT_EQ(counter.count("glBindBufferBase"), 0);
    EXPECT_TRUE(
        cap.contains("ProgramGL::bindUniformBuffers: 31 bytes of uniforms given, the program's blocks "
                     "need 32"))
        << cap.text();
    program->release();
}

// Reports a block index past the program's blocks for every uniform inside a block, as a
// driver that disagrees with itself might.
decltype(epoxy_glGetActiveUniformsiv) programGLTestRealGetActiveUniformsiv = nullptr;
// Calls the real function first and then alters its answer. The program has blocks 0 and 1, which
// become 7 and 8, both out of range. Uniforms outside a block are reported as -1 and stay so.
void GLAPIENTRY programGLTestBadBlockIndex(GLuint program, GLsizei count, const GLuint* indices, GLenum pname,
                                           GLint* params)
{
    programGLTestRealGetActiveUniformsiv(program, count, indices, pname, params);
    // Other queries, such as offsets and types, pass through untouched, so the block index is the
    // only thing wrong.
    if (pname == GL_UNIFORM_BLOCK_INDEX)
    {
        for (GLsizei i = 0; i < count; ++i)
        {
            if (params[i] >= 0)
                params[i] += 7;
        }
    }
}

TEST_F(ProgramGLTest, UniformNamingAMissingBlockIsSkippedAndLogged)
{
    const auto saved = epoxy_glGetActiveUniformsiv;
    programGLTestRealGetActiveUniformsiv =
        reinterpret_cast<decltype(epoxy_glGetActiveUniformsiv)>(glfwGetProcAddress("glGetActiveUniformsiv"));
    // Installed before the constructor, which does the reflection, and removed straight after it.
    // The later lookups therefore read stored results and make no use of the altered query.
    epoxy_glGetActiveUniformsiv = programGLTestBadBlockIndex;
    vorn::test::LogCapture cap;
    auto* program = new ProgramGL(reflectVertexSource, reflectFragmentSource);
    epoxy_glGetActiveUniformsiv = saved;

    // A bad index costs the uniform, not the program: the link has succeeded and the handler stays
    // usable.
    ASSERT_NE(program->getHandler(), 0u);
    EXPECT_TRUE(
        cap.contains("ProgramGL: uniform 'u_MVPMatrix' names block", static_cast<int>(ax::LogLevel::Error)))
        << cap.text();
    EXPECT_TRUE(cap.contains("but the program has 2 blocks"));
    EXPECT_EQ(program->getUniformLocation("u_MVPMatrix"), UniformLocation{});
    // The sampler outside any block is still reflected.
    EXPECT_GE(program->getUniformLocation("u_tex0").location, 0);
    // Of the five uniforms in the reflection sources, the four in blocks are skipped and the
    // sampler is left.
    EXPECT_EQ(program->getActiveUniformInfos(ShaderStage::VERTEX).size(), 1u);
    program->release();
}

TEST_F(ProgramGLTest, ShaderModuleKeepsItsSourceAndCompiles)
{
    auto* module = new ShaderModuleGL(ShaderStage::VERTEX, reflectVertexSource);
    EXPECT_NE(module->getShader(), 0u);
    EXPECT_EQ(module->getSource(), reflectVertexSource);
    EXPECT_EQ(module->getShaderStage(), ShaderStage::VERTEX);
    // A module constructed directly, as here, reports a hash of 0.
    EXPECT_EQ(module->getHashValue(), 0u);
    GLint type = 0;
    glGetShaderiv(module->getShader(), GL_SHADER_TYPE, &type);
    EXPECT_EQ(type, GL_VERTEX_SHADER);
    module->release();
}

// Plain TEST without the fixture: a layout is only data, so no GL context is needed.
TEST(VertexLayout, SetAttributeStoresReplacesAndRefusesMissingLocations)
{
    VertexLayout layout;
    EXPECT_FALSE(layout.isValid());
    layout.setAttribute("a_position", 0, VertexFormat::FLOAT3, 0, false);
    layout.setAttribute("a_color", 10, VertexFormat::UBYTE4, 12, true);
    // The same name again replaces the whole entry: the format changes from FLOAT3 to FLOAT2 and
    // the offset from 0 to 4.
    layout.setAttribute("a_position", 0, VertexFormat::FLOAT2, 4, false);
    {
        vorn::test::LogCapture cap;
        // A program gives -1 for an attribute it does not have, so this is what passing such a
        // lookup straight on looks like. The entry is dropped with a warning, not an error.
        layout.setAttribute("a_texCoord", -1, VertexFormat::UBYTE4, 16, false);
        EXPECT_TRUE(cap.contains("The vertex attribute 'a_texCoord' vfmt=10 not exist, unused/optimized?",
                                 static_cast<int>(ax::LogLevel::Warn)))
            << cap.text();
    }
    layout.setStride(24);
    EXPECT_TRUE(layout.isValid());
    EXPECT_EQ(layout.getStride(), 24u);

    const auto& attributes = layout.getAttributes();
    // Four calls leave two entries: one replaced an earlier entry and one was refused.
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes.count("a_texCoord"), 0u);
    const auto& position = attributes.at("a_position");
    EXPECT_EQ(position.name, "a_position");
    EXPECT_EQ(position.format, VertexFormat::FLOAT2);
    EXPECT_EQ(position.offset, 4u);
    const auto& color = attributes.at("a_color");
    EXPECT_EQ(color.location, 10);
    EXPECT_TRUE(color.needToBeNormallized);

    // A copy is deep: changing it leaves the original alone.
    VertexLayout copy(layout);
    copy.setAttribute("a_normal", 6, VertexFormat::FLOAT3, 20, false);
    copy.setVertexStepMode(VertexStepMode::INSTANCE);
    EXPECT_EQ(layout.getAttributes().size(), 2u);
    EXPECT_EQ(layout.getVertexStepMode(), VertexStepMode::VERTEX);
    EXPECT_EQ(copy.getStride(), 24u);
}

} // namespace
