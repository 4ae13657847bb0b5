// A bone holds the nodes it shows (any node, a bone among them) and a render component its node
// outside the tree, so a script chains them as long as it likes. Freeing the first of such a chain used to
// recurse once per link; the chain is freed on a small stack, in a child so that an overflow fails the test
// instead of the program.
#include "engine/base/AutoreleasePool.h"
#include "engine/studio/Bone.h"
#include "engine/studio/ComRender.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/SmallStack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

using axstudio::Bone;

TEST(BoneChainFree, ChainsHeldOutsideTheTreeAreFreedOnASmallStack)
{
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_BONE_CHAIN_FREE_CHILD=1", "BoneChainFreeChild.*");
    EXPECT_EQ(child.status, 0) << child.output.substr(child.output.size() > 4000 ? child.output.size() - 4000
                                                                                 : 0);
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output.substr(0, 4000);
}

class BoneChainFreeChild : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv("VORN_BONE_CHAIN_FREE_CHILD") == nullptr)
            GTEST_SKIP()
                << "runs in the child process of BoneChainFree.ChainsHeldOutsideTheTreeAreFreedOnASmallStack";
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        _setUp = true;
    }
    void TearDown() override
    {
        if (_setUp)
            DirectorGLFixture::TearDown();
    }

private:
    bool _setUp = false;
};

TEST_F(BoneChainFreeChild, EveryLink)
{
    struct Link
    {
        const char* name;
        // Holds `held` below `holder`.
        void (*hold)(ax::Node* holder, ax::Node* held);
    };
    const Link links[] = {
        {"bone display",
         [](ax::Node* holder, ax::Node* held) { static_cast<Bone*>(holder)->addDisplay(held, 0); }},
        // Given after the component joined its owner, the node stays the component's alone.
        {"render component",
         [](ax::Node* holder, ax::Node* held)
         {
             auto* render = axstudio::ComRender::create();
             holder->addComponent(render);
             render->setNode(held);
         }},
    };
    for (const Link& link : links)
    {
        SCOPED_TRACE(link.name);
        Bone* first = Bone::create("first");
        first->retain();
        ax::Node* end = first;
        for (int i = 0; i < 4096; ++i)
        {
            Bone* next = Bone::create("held");
            link.hold(end, next);
            end = next;
        }
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(end->getReferenceCount(), 1u);
        vorn::test::runWithStackOf(
            256u << 10, [](void* node) { static_cast<Bone*>(node)->release(); }, first);
    }
}

} // namespace
