/*
 * Checks how a ProgramState keeps uniform bytes, texture bindings, a vertex layout and a batch id
 * for one Program, on a hidden OpenGL context. The tests build states on a builtin program or on
 * the small custom one compiled from the sources below, change them through the setters, and
 * compare the raw bytes, texture maps and reference counts that come back. States and textures are
 * reference counted by hand: each test releases what it creates, and the counts read before and
 * after show who holds what. The fixture has to bring up the context before the driver and program
 * manager are first asked for.
 */
#include "engine/renderer/backend/ProgramState.h"

#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/VertexLayout.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using namespace ax::backend;

// One vertex block of 32 bytes (u_MVPMatrix would not fit: a vec4 and a float), one
// fragment block of 16 bytes and two samplers.
constexpr const char* stateVertexSource = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 2) in vec2 a_texCoord;
layout(std140) uniform vs_ub {
    vec4 u_offset;
    float u_alpha;
};
out vec2 v_texCoord;
out float v_alpha;
void main()
{
    gl_Position = a_position + u_offset;
    v_texCoord = a_texCoord;
    v_alpha = u_alpha;
}
)";

// The two samplers sit outside fs_ub, so they have locations but no bytes in the uniform buffer.
// The single vec4 in fs_ub starts its block, which is why u_color can be expected at offset 0.
constexpr const char* stateFragmentSource = R"(#version 300 es
precision mediump float;
in vec2 v_texCoord;
in float v_alpha;
uniform sampler2D u_tex0;
uniform sampler2D u_tex1;
layout(std140) uniform fs_ub {
    vec4 u_color;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = texture(u_tex0, v_texCoord) * texture(u_tex1, v_texCoord).r * u_color * v_alpha;
}
)";

// Shares the setup and three small helpers. A failed ASSERT in SetUp keeps the test body from
// running, so the tests can use the driver and the program manager without checking for them
// again.
class ProgramStateTest : public vorn::test::BackendGLFixture
{
protected:
    // As the base starts, but on the state cache alone: there is no backend to drop first.
    void SetUp() override
    {
        // The context comes first because every later step may issue GL calls, which need a
        // current context.
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        ASSERT_TRUE(_context->ok()) << "no OpenGL 3.3 core context";
        // A new context starts from GL's default state. Resetting the cache before the driver is
        // created keeps values remembered from an earlier context from being taken for current
        // ones.
        GLStateCache::reset();
        ASSERT_NE(DriverBase::getInstance(), nullptr);
        ASSERT_NE(ProgramManager::getInstance(), nullptr);
    }

    // With COUNT, the default, the program's shared layout is left unset with a stride of 0, which
    // the layout tests rely on. Callers do not release the returned program.
    static Program* customProgram(VertexLayoutType layout = VertexLayoutType::COUNT)
    {
        return ProgramManager::getInstance()->loadProgram(stateVertexSource, stateFragmentSource, layout);
    }

    // Returns a 2 x 2 texture holding one reference that belongs to the caller, so a count of 2
    // later means exactly one other holder. With alpha, getCount() becomes 2.
    static TextureBackend* newTexture(bool withAlpha)
    {
        TextureDescriptor descriptor;
        descriptor.width = 2;
        descriptor.height = 2;
        auto* texture = static_cast<Texture2DBackend*>(DriverBase::getInstance()->newTexture(descriptor));
        if (texture && withAlpha)
        {
            // The first upload to index 1 creates the separate alpha texture.
            const unsigned char pixels[16] = {};
            texture->updateData(pixels, 2, 2, 0, 1);
        }
        return texture;
    }

    // Takes a copy rather than handing out the pointer, so a snapshot stays unchanged when the
    // state is written to afterwards. That is what makes the before and after comparisons below
    // meaningful.
    static std::vector<char> bytes(const ProgramState& state)
    {
        std::size_t size = 0;
        const char* data = state.getVertexUniformBuffer(size);
        return std::vector<char>(data, data + size);
    }
};

// A state on this builtin program has a usable batch id straight from its constructor, with no
// call to updateBatchId. The custom program in the next test needs that call.
TEST_F(ProgramStateTest, BuiltinProgramIsBatchableAtOnce)
{
    auto* program = Program::getBuiltinProgram(ProgramType::POSITION_TEXTURE_COLOR);
    ASSERT_NE(program, nullptr);
    // The builtin program may already have other holders, so the test compares against this
    // starting count instead of a fixed number.
    const uint32_t references = program->getReferenceCount();
    auto* state = new ProgramState(program);
    EXPECT_EQ(program->getReferenceCount(), references + 1);
    EXPECT_EQ(state->getProgram(), program);
    EXPECT_TRUE(state->isBatchable());
    EXPECT_EQ(state->getBatchId(), 5u);
    // The state shares the program's layout.
    EXPECT_EQ(state->getVertexLayout(), program->getVertexLayout());
    EXPECT_FALSE(state->isVertexLayoutOwned());
    state->release();
    EXPECT_EQ(program->getReferenceCount(), references);
}

// A custom program has no ready batch id. updateBatchId derives one from the uniform bytes, so two
// states with equal bytes on the same program end up with equal ids and can share a batch.
TEST_F(ProgramStateTest, CustomProgramBecomesBatchableThroughUniformBytes)
{
    auto* program = customProgram();
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->getProgramType(), ProgramType::CUSTOM_PROGRAM);
    auto* first = new ProgramState(program);
    auto* second = new ProgramState(program);
    EXPECT_FALSE(first->isBatchable());
    // The largest uint64_t marks a state that cannot be batched yet.
    EXPECT_EQ(first->getBatchId(), std::numeric_limits<uint64_t>::max());

    // The buffer is zero-filled and holds every block of the program.
    EXPECT_EQ(first->getUniformBufferSize(), program->getUniformBufferSize(ShaderStage::VERTEX));
    EXPECT_EQ(bytes(*first), std::vector<char>(program->getUniformBufferSize(ShaderStage::VERTEX), 0));

    const auto alpha = first->getUniformLocation("u_alpha");
    const float half = 0.5f;
    ASSERT_TRUE(first->setUniform(alpha, &half, sizeof(half)));
    ASSERT_TRUE(second->setUniform(alpha, &half, sizeof(half)));
    first->updateBatchId();
    second->updateBatchId();
    EXPECT_TRUE(first->isBatchable());
    EXPECT_EQ(first->getBatchId(), second->getBatchId());
    const auto stored = bytes(*first);
    // The hash covers the whole buffer and is seeded with the program id, so the program counts
    // towards the result as well as the bytes.
    EXPECT_EQ(first->getBatchId(), XXH64(stored.data(), stored.size(), program->getProgramId()));

    // A later change keeps the old id until the next update.
    const float quarter = 0.25f;
    ASSERT_TRUE(second->setUniform(alpha, &quarter, sizeof(quarter)));
    EXPECT_EQ(first->getBatchId(), second->getBatchId());
    second->updateBatchId();
    EXPECT_NE(first->getBatchId(), second->getBatchId());
    first->release();
    second->release();
}

// A uniform's bytes start at location plus offset within one buffer that serves both shader
// stages, so a fragment uniform such as u_color is found in the same bytes as the vertex ones.
TEST_F(ProgramStateTest, SetUniformWritesAtLocationPlusOffset)
{
    auto* state = new ProgramState(customProgram());
    const auto color = state->getUniformLocation("u_color");
    ASSERT_GE(color.location, 0);
    // With an offset of 0 the location alone is the byte position, as the memcmp below assumes.
    ASSERT_EQ(color.offset, 0);
    const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_TRUE(state->setUniform(color, value, sizeof(value)));
    const auto stored = bytes(*state);
    EXPECT_EQ(0, std::memcmp(stored.data() + color.location, value, sizeof(value)));

    // A uniform the program lacks writes nothing and logs nothing.
    vorn::test::LogCapture cap;
    // Location -1 is the quiet case: setUniform returns false without an error. Other positions
    // that do not fit are logged, as the next test shows.
    const auto missing = state->getUniformLocation("u_missing");
    EXPECT_EQ(missing.location, -1);
    EXPECT_FALSE(state->setUniform(missing, value, sizeof(value)));
    EXPECT_EQ(bytes(*state), stored);
    EXPECT_TRUE(cap.lines().empty());
    state->release();
}

// A write is accepted only if it lies wholly inside the buffer. A refused one returns false,
// leaves every byte as it was and logs an error naming the buffer size.
TEST_F(ProgramStateTest, WritesOutsideTheBufferAreRefused)
{
    auto* state = new ProgramState(customProgram());
    const int32_t size = static_cast<int32_t>(state->getUniformBufferSize());
    // The vertex block takes 32 bytes and the fragment block 16. The table's literals and the
    // expected log text depend on this sum.
    ASSERT_EQ(size, 48);
    const std::vector<char> data(64, 0x5a);
    struct Case
    {
        const char* what;
        UniformLocation location;
        std::size_t size;
        bool written;
    };
    // Location plus offset gives the start, and start plus size may reach 48 but not pass it. The
    // last byte ends at 47 + 1 = 48 and fits; size - 4 with 8 bytes ends at 52 and does not. The
    // largest size_t would look like -1 if read as signed, and the two int32 maxima add up to
    // 4294967294, beyond the int32 range, so the check must not be done in types that wrap.
    const Case cases[] = {
        {"last byte", {size - 1, 0}, 1, true},
        {"whole buffer", {0, 0}, 48, true},
        {"one past the end", {size - 4, 0}, 8, false},
        {"offset past the end", {0, size}, 1, false},
        {"uniform outside a block", state->getUniformLocation("u_tex0"), 4, false},
        {"start below zero", {0, -1}, 4, false},
        {"size near the top of size_t", {0, 0}, std::numeric_limits<std::size_t>::max(), false},
        {"start near the top of int32",
         {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
         1,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The rows share one state, so each compares with the bytes its predecessors left, not
        // with zeros.
        std::vector<char> before = bytes(*state);
        // A new capture for each row keeps an error logged by an earlier row from satisfying this
        // one.
        vorn::test::LogCapture cap;
        EXPECT_EQ(state->setUniform(c.location, data.data(), c.size), c.written);
        if (!c.written)
        {
            EXPECT_EQ(bytes(*state), before);
            EXPECT_TRUE(cap.contains("ProgramState::setUniform:", static_cast<int>(ax::LogLevel::Error)));
            EXPECT_TRUE(cap.contains("do not fit the 48-byte uniform buffer")) << cap.text();
        }
        else
        {
            EXPECT_TRUE(cap.lines().empty()) << cap.text();
        }
    }
    state->release();
}

// The state holds one reference for a bound texture, however often it is bound again at the same
// location. Replacing the texture, binding null or releasing the state gives that reference back.
TEST_F(ProgramStateTest, SetTextureRetainsOnceAndReplaces)
{
    auto* state = new ProgramState(customProgram());
    auto* texture = newTexture(false);
    auto* other = newTexture(false);
    const auto location = state->getUniformLocation("u_tex0");
    ASSERT_GE(location.location, 0);

    state->setTexture(location, 0, texture);
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    state->setTexture(location, 0, texture);
    EXPECT_EQ(texture->getReferenceCount(), 2u);

    const auto& infos = state->getTextureInfos();
    // Bindings are keyed by uniform location, so binding again overwrites the entry instead of
    // adding one. The later checks look the entry up anew after each call.
    ASSERT_EQ(infos.count(location.location), 1u);
    const auto& info = infos.at(location.location);
    EXPECT_EQ(info.textures, std::vector<TextureBackend*>{texture});
    EXPECT_EQ(info.slots, std::vector<int32_t>{0});
    EXPECT_EQ(info.indexes, std::vector<int32_t>{0});

    // Another slot rebinds the same texture without leaking a reference.
    state->setTexture(location, 3, texture);
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    EXPECT_EQ(state->getTextureInfos().at(location.location).slots, std::vector<int32_t>{3});

    state->setTexture(location, 3, other);
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    EXPECT_EQ(other->getReferenceCount(), 2u);

    // Null drops the old texture's reference but keeps the entry, which then holds a null pointer.
    state->setTexture(location, 3, nullptr);
    EXPECT_EQ(other->getReferenceCount(), 1u);
    EXPECT_EQ(state->getTextureInfos().at(location.location).textures, std::vector<TextureBackend*>{nullptr});

    // Location -1 adds no entry and takes no reference.
    state->setTexture(state->getUniformLocation("u_missing"), 0, texture);
    EXPECT_EQ(state->getTextureInfos().size(), 1u);
    EXPECT_EQ(texture->getReferenceCount(), 1u);

    // Bound once more so that the state's own release has a reference to give back: the count goes
    // from 2 to 1.
    state->setTexture(location, 0, texture);
    state->release();
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    texture->release();
    other->release();
}

// The overload without a location binds the texture to the standard texture uniform, and a texture
// that carries a separate alpha part also to u_tex1, at slot 1 and index 1.
TEST_F(ProgramStateTest, SetTextureBindsTheSeparateAlphaTexture)
{
    struct Case
    {
        bool withAlpha;
        std::size_t bindings;
    };
    for (const auto& c : {Case{false, 1}, Case{true, 2}})
    {
        SCOPED_TRACE(c.withAlpha);
        auto* state = new ProgramState(customProgram());
        auto* texture = newTexture(c.withAlpha);
        ASSERT_EQ(texture->getCount(), c.withAlpha ? 2 : 1);
        state->setTexture(texture);
        const auto& infos = state->getTextureInfos();
        ASSERT_EQ(infos.size(), c.bindings);
        const auto& colour = infos.at(state->getUniformLocation(Uniform::TEXTURE).location);
        EXPECT_EQ(colour.slots, std::vector<int32_t>{0});
        EXPECT_EQ(colour.indexes, std::vector<int32_t>{0});
        if (c.withAlpha)
        {
            const auto& alpha = infos.at(state->getUniformLocation("u_tex1").location);
            EXPECT_EQ(alpha.slots, std::vector<int32_t>{1});
            EXPECT_EQ(alpha.indexes, std::vector<int32_t>{1});
            EXPECT_EQ(alpha.textures, std::vector<TextureBackend*>{texture});
        }
        // Both entries hold the same texture object and each keeps its own reference: 1 + 1 = 2
        // without alpha, 1 + 2 = 3 with it.
        EXPECT_EQ(texture->getReferenceCount(), 1u + c.bindings);
        state->release();
        EXPECT_EQ(texture->getReferenceCount(), 1u);
        texture->release();
    }
}

// Once the shared layout is filled in, asking for a mutable one gives the state an empty layout of
// its own. The program's layout, which other states may be using, stays as it is.
TEST_F(ProgramStateTest, MutableVertexLayoutIsOwnedOnceTheSharedOneIsSetUp)
{
    auto* program = Program::getBuiltinProgram(ProgramType::POSITION_TEXTURE_COLOR);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->getVertexLayout()->getStride(), 24u);
    auto* state = new ProgramState(program);
    auto* layout = state->getMutableVertexLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_NE(layout, program->getVertexLayout());
    EXPECT_TRUE(state->isVertexLayoutOwned());
    EXPECT_EQ(layout->getStride(), 0u);
    EXPECT_TRUE(layout->getAttributes().empty());
    // Later calls return the same owned layout, so attributes can be added over several calls.
    EXPECT_EQ(state->getMutableVertexLayout(), layout);

    // Validation leaves an owned layout alone.
    state->validateSharedVertexLayout(VertexLayoutType::POS2);
    EXPECT_EQ(state->getVertexLayout(), layout);
    EXPECT_EQ(layout->getStride(), 0u);

    // Going back to a shared layout ends the ownership. The pointer to the owned layout is not
    // used past this call.
    state->setSharedVertexLayout(program->getVertexLayout());
    EXPECT_FALSE(state->isVertexLayoutOwned());
    EXPECT_EQ(state->getVertexLayout(), program->getVertexLayout());
    state->release();
}

// While the shared layout still has stride 0, the mutable one is the program's own layout. Filling
// it in therefore shows through the program too, not just through this state.
TEST_F(ProgramStateTest, UnsetSharedLayoutIsFilledInPlace)
{
    auto* program = customProgram(VertexLayoutType::COUNT);
    ASSERT_EQ(program->getVertexLayout()->getStride(), 0u);
    auto* state = new ProgramState(program);
    EXPECT_EQ(state->getMutableVertexLayout(), program->getVertexLayout());
    EXPECT_FALSE(state->isVertexLayoutOwned());

    state->validateSharedVertexLayout(VertexLayoutType::POS2_TEX);
    // POS2_TEX is two floats of position and two of texture coordinates: 4 x 4 = 16 bytes.
    EXPECT_EQ(program->getVertexLayout()->getStride(), 16u);
    EXPECT_EQ(state->getVertexLayout(), program->getVertexLayout());
    state->release();
}

// A clone starts with equal bytes, textures, layout and batch id, but as separate storage, so a
// later change to one does not reach the other. Auto bindings and callbacks are not carried over.
TEST_F(ProgramStateTest, CloneCopiesBytesTexturesLayoutAndBatchIdButNotAutoBindings)
{
    auto* program = customProgram();
    auto* state = new ProgramState(program);
    auto* texture = newTexture(false);
    state->setTexture(state->getUniformLocation("u_tex0"), 0, texture);
    const float alpha = 0.75f;
    ASSERT_TRUE(state->setUniform(state->getUniformLocation("u_alpha"), &alpha, sizeof(alpha)));
    state->updateBatchId();
    state->setParameterAutoBinding("u_color", "SCENE_COLOR");
    // The first binding of a name wins: the second call neither replaces the value nor adds an
    // entry.
    state->setParameterAutoBinding("u_color", "OTHER");
    ASSERT_EQ(state->getParameterAutoBindings().size(), 1u);
    EXPECT_EQ(state->getParameterAutoBindings().at("u_color"), "SCENE_COLOR");
    state->setCallbackUniform(state->getUniformLocation("u_color"),
                              [](ProgramState*, const UniformLocation&) {});
    // The shared layout must be filled in first. At stride 0 getMutableVertexLayout would return
    // the program's layout, and the clone would have no owned layout to copy.
    program->setupVertexLayout(VertexLayoutType::POS2_TEX);
    auto* owned = state->getMutableVertexLayout();
    owned->setAttribute("a_position", 0, VertexFormat::FLOAT3, 0, false);
    // One FLOAT3 is 3 x 4 = 12 bytes.
    owned->setStride(12);

    auto* copy = state->clone();
    EXPECT_EQ(copy->getReferenceCount(), 1u);
    EXPECT_EQ(copy->getProgram(), program);
    EXPECT_EQ(bytes(*copy), bytes(*state));
    EXPECT_EQ(copy->getBatchId(), state->getBatchId());
    EXPECT_EQ(copy->isBatchable(), state->isBatchable());
    EXPECT_TRUE(copy->getParameterAutoBindings().empty());
    EXPECT_TRUE(copy->getCallbackUniforms().empty());
    // One reference each for the test, the source state and the clone.
    EXPECT_EQ(texture->getReferenceCount(), 3u);
    EXPECT_EQ(copy->getTextureInfos().size(), 1u);
    ASSERT_TRUE(copy->isVertexLayoutOwned());
    EXPECT_NE(copy->getVertexLayout(), owned);
    EXPECT_EQ(copy->getVertexLayout()->getStride(), 12u);
    EXPECT_EQ(copy->getVertexLayout()->getAttributes().size(), 1u);

    // Writing to the clone must leave the source at 0.75, which is read back from its raw bytes
    // below.
    const float other = 0.125f;
    ASSERT_TRUE(copy->setUniform(copy->getUniformLocation("u_alpha"), &other, sizeof(other)));
    EXPECT_NE(bytes(*copy), bytes(*state));
    float stored = 0.0f;
    const auto at = state->getUniformLocation("u_alpha");
    std::memcpy(&stored, bytes(*state).data() + at.location + at.offset, sizeof(stored));
    EXPECT_EQ(stored, alpha);

    copy->release();
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    state->release();
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    texture->release();
}

// A layout that is not owned is passed on by pointer: the clone refers to the same program layout
// and owns nothing.
TEST_F(ProgramStateTest, CloneSharesASharedLayout)
{
    auto* program = Program::getBuiltinProgram(ProgramType::POSITION_TEXTURE_COLOR);
    ASSERT_NE(program, nullptr);
    auto* state = new ProgramState(program);
    auto* copy = state->clone();
    EXPECT_FALSE(copy->isVertexLayoutOwned());
    EXPECT_EQ(copy->getVertexLayout(), program->getVertexLayout());
    EXPECT_EQ(copy->getBatchId(), 5u);
    copy->release();
    state->release();
}

} // namespace
