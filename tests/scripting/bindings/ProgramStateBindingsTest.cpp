// The node's program-state bindings, which reach the GL driver's program registry.
#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"

#include <gtest/gtest.h>

namespace
{

class ProgramStateBindings : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 32, 32);
        state = std::make_unique<vorn::test::BindingState>();
        node = ax::Node::create();
        state->setGlobal("n", node, "ax.Node");
    }
    void TearDown() override
    {
        state.reset();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        ax::backend::ProgramStateRegistry::destroyInstance();
        BackendGLFixture::TearDown();
    }

    std::unique_ptr<vorn::test::BindingState> state;
    ax::Node* node = nullptr;
};

TEST_F(ProgramStateBindings, FormsAndResults)
{
    const std::string type = std::to_string(ax::backend::ProgramType::POSITION_TEXTURE_COLOR);
    // The program-type form returns the node; the state it made is the engine's, and the
    // backend class has no Lua class here, so reading it back gives nil.
    EXPECT_EQ(state->run("return n:setProgramState(" + type + ") == n"), "true");
    ASSERT_NE(node->getProgramState(), nullptr);
    EXPECT_EQ(state->run("return tostring(n:getProgramState())"), "nil");
    // nil takes the object form: the state goes and the operation answers false.
    EXPECT_EQ(state->run("return n:setProgramState(nil, false)"), "false");
    EXPECT_EQ(node->getProgramState(), nullptr);
    EXPECT_EQ(state->run("return n:setProgramStateWithRegistry(" + type + ", nil) == n"), "true");
    EXPECT_NE(node->getProgramState(), nullptr);
    EXPECT_EQ(state->run("return n:updateProgramStateTexture(nil) == n"), "true");
    EXPECT_EQ(state->run("return tostring(n:setProgramStateByProgramId(0))"), "nil");
}

} // namespace
