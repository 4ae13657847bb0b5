/*
 * Checks which references a Node takes, keeps and gives up on its ProgramState, and which program
 * each way of setting one ends up with. A state can be handed over directly, made from a program
 * type, looked up through the registry by type and texture flags, or made from a manager id. The
 * outcome is read from getProgramState(), reference counts and captured log text. Programs come
 * from the ProgramManager and mappings from the ProgramStateRegistry, both shared instances, so
 * the fixture brings the backend up before a test and takes everything down in a fixed order.
 */
#include "engine/2d/Node.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/VertexLayout.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using ax::backend::Program;
using ax::backend::ProgramManager;
using ax::backend::ProgramState;
using ax::backend::ProgramStateRegistry;
using ax::backend::ProgramType;

class NodeProgramStateTest : public vorn::test::BackendGLFixture
{
protected:
    // The base class has to succeed before the view and the node are made. The macro ends this
    // function after a fatal failure in the base, which by itself would only return from the
    // base's own SetUp.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 32, 32);
        _node = new ax::Node();
    }

    // Runs even when SetUp failed, so _node may still be null. The node and the pooled objects go
    // first, while the Director, the registry and the backend are still there for their
    // destructors.
    void TearDown() override
    {
        if (_node)
            _node->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        ProgramStateRegistry::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // The caller owns the one reference the new state starts with, and must release it or pass it
    // on as owned.
    static ProgramState* newState(uint32_t type = ProgramType::POSITION_TEXTURE_COLOR)
    {
        return new ProgramState(ProgramManager::getInstance()->getBuiltinProgram(type));
    }

    ax::Node* _node = nullptr;
};

TEST_F(NodeProgramStateTest, SetProgramStateCountsReferences)
{
    ProgramState* state = newState();
    ASSERT_TRUE(_node->setProgramState(state, false));
    EXPECT_EQ(_node->getProgramState(), state);
    // One reference from newState() and one taken by the node, since false leaves the caller's
    // alone.
    EXPECT_EQ(state->getReferenceCount(), 2u);

    // The same state again, owned or not: false and no reference taken or dropped.
    EXPECT_FALSE(_node->setProgramState(state, false));
    // Even with true the node does not take over the caller's reference when the state is already
    // set, so the test still has to release it at the end.
    EXPECT_FALSE(_node->setProgramState(state, true));
    EXPECT_EQ(state->getReferenceCount(), 2u);

    // Owned: the caller's reference is the node's now; the old state loses the node's.
    ProgramState* owned = newState();
    ASSERT_TRUE(_node->setProgramState(owned, true));
    EXPECT_EQ(owned->getReferenceCount(), 1u);
    EXPECT_EQ(state->getReferenceCount(), 1u);

    // nullptr releases the current state and answers false.
    owned->retain();
    // The retain above brings the count to 2, so the object outlives the node's release and its
    // count can still be read as 1.
    EXPECT_FALSE(_node->setProgramState(nullptr, false));
    EXPECT_EQ(_node->getProgramState(), nullptr);
    EXPECT_EQ(owned->getReferenceCount(), 1u);
    owned->release();

    // The destructor releases the state it holds.
    ASSERT_TRUE(_node->setProgramState(state, false));
    EXPECT_EQ(state->getReferenceCount(), 2u);
    _node->release();
    // Keeps TearDown from releasing the destroyed node a second time.
    _node = nullptr;
    EXPECT_EQ(state->getReferenceCount(), 1u);
    state->release();
}

TEST_F(NodeProgramStateTest, RegistryFormUsesTheTexturesSamplerFlags)
{
    std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    auto* texture = new ax::Texture2D();
    ASSERT_TRUE(texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                                      ax::backend::PixelFormat::RGBA8, 4, 4, false));
    // A separate alpha texture gives it the dual-sampler flag; the mapping is under that flag
    // only.
    ASSERT_TRUE(texture->updateWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                                        ax::backend::PixelFormat::RGBA8, 4, 4, false, 1));
    // The mapping below is stored under these flags, so the lookup proves something only if the
    // alpha texture really set them.
    ASSERT_EQ(texture->getSamplerFlags(), ax::Texture2D::SAMPLER_FLAG_DUAL_SAMPLER);
    ProgramStateRegistry::getInstance()->registerProgram(ProgramType::POSITION_TEXTURE_COLOR,
                                                         texture->getSamplerFlags(), ProgramType::GRAY_LUMA);

    ASSERT_TRUE(_node->setProgramStateWithRegistry(ProgramType::POSITION_TEXTURE_COLOR, texture, true));
    ASSERT_NE(_node->getProgramState(), nullptr);
    // The mapping exists for the dual-sampler flag alone, so getting GRAY_LUMA shows that the node
    // asked with the texture's flags and not just with the type.
    EXPECT_EQ(_node->getProgramState()->getProgram()->getProgramType(), ProgramType::GRAY_LUMA);
    EXPECT_EQ(_node->getProgramState()->getReferenceCount(), 1u);

    // The type form has no texture: flags 0, no mapping, the type itself.
    ASSERT_TRUE(_node->setProgramState(ProgramType::POSITION_TEXTURE_COLOR));
    EXPECT_EQ(_node->getProgramState()->getProgram()->getProgramType(), ProgramType::POSITION_TEXTURE_COLOR);
    EXPECT_EQ(_node->getProgramState()->getReferenceCount(), 1u);

    // Not owned: the node's is the only reference left over.
    ASSERT_TRUE(_node->setProgramStateWithRegistry(ProgramType::POSITION_TEXTURE_COLOR, nullptr, false));
    EXPECT_EQ(_node->getProgramState()->getReferenceCount(), 1u);

    // The texture binds to the current state.
    _node->updateProgramStateTexture(texture);
    // The test does not fix the location the texture lands on, so it searches the textures of all
    // bindings for the backend object.
    bool bound = false;
    for (const auto& [location, info] : _node->getProgramState()->getTextureInfos())
        for (ax::backend::TextureBackend* each : info.textures)
            bound = bound || each == texture->getBackendTexture();
    EXPECT_TRUE(bound);

    // No program for the type: false, the state stays.
    ProgramState* kept = _node->getProgramState();
    vorn::test::LogCapture cap;
    EXPECT_FALSE(_node->setProgramStateWithRegistry(38, nullptr, true));
    EXPECT_EQ(_node->getProgramState(), kept);
    EXPECT_TRUE(cap.contains("no program for type 38")) << cap.text();
    texture->release();
}

// The returned state belongs to the node: its count is 1 and the test does not release it.
// Programs are compared by address, so the state must use the very object loadProgram gives for
// that id, not an equal copy.
TEST_F(NodeProgramStateTest, ProgramIdFormTakesTheManagersProgram)
{
    ProgramState* state = _node->setProgramStateByProgramId(ProgramType::POSITION_COLOR);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state, _node->getProgramState());
    EXPECT_EQ(state->getProgram(),
              ProgramManager::getInstance()->loadProgram(uint64_t{ProgramType::POSITION_COLOR}));
    EXPECT_EQ(state->getReferenceCount(), 1u);

    // The smallest pair of shaders that links: one position input, one constant colour, no
    // uniforms.
    const std::string vs = "#version 300 es\nlayout(location = 0) in vec4 a_position;\n"
                           "void main() { gl_Position = a_position; }\n";
    const std::string fs =
        "#version 300 es\nprecision mediump float;\n"
        "layout(location = 0) out vec4 FragColor;\nvoid main() { FragColor = vec4(1.0); }\n";
    const uint64_t id = ProgramManager::getInstance()->registerCustomProgram(
        vs, fs, ax::backend::VertexLayoutType::POS3_COLOR_TEX);
    ASSERT_NE(id, 0u);
    ProgramState* custom = _node->setProgramStateByProgramId(id);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->getProgram(), ProgramManager::getInstance()->loadProgram(id));

    // An id the manager does not know: nullptr, and the node keeps its state.
    vorn::test::LogCapture cap;
    EXPECT_EQ(_node->setProgramStateByProgramId(id + 1), nullptr);
    // Still the state from the last successful call, so the lookup has to be settled before the
    // old state is let go.
    EXPECT_EQ(_node->getProgramState(), custom);
}

} // namespace
