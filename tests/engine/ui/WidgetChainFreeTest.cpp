// Widgets that hold a widget of their own kind outside the tree (a list's item model, a rich
// text's custom element) let a script chain them as long as it likes. Freeing the first of such
// a chain used to recurse once per link; each chain is freed on a small stack, in a child so
// that an overflow fails the test instead of the program.
#include "engine/ui/ListView.h"
#include "engine/ui/RichElement.h"
#include "engine/ui/RichText.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/SmallStack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{

TEST(WidgetChainFree, ChainsHeldOutsideTheTreeAreFreedOnASmallStack)
{
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_WIDGET_CHAIN_FREE_CHILD=1", "WidgetChainFreeChild.*");
    EXPECT_EQ(child.status, 0) << child.output.substr(child.output.size() > 4000 ? child.output.size() - 4000
                                                                                 : 0);
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output.substr(0, 4000);
}

class WidgetChainFreeChild : public vorn::test::WidgetSceneTest
{
protected:
    void SetUp() override
    {
        if (std::getenv("VORN_WIDGET_CHAIN_FREE_CHILD") == nullptr)
            GTEST_SKIP() << "runs in the child process of "
                            "WidgetChainFree.ChainsHeldOutsideTheTreeAreFreedOnASmallStack";
        vorn::test::BackendGLFixture::dropBackend();
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        ASSERT_TRUE(_context->ok());
        ax::backend::DriverBase::getInstance()->resetState();
        WidgetSceneTest::SetUp();
    }

    void TearDown() override
    {
        if (!_context)
            return;
        WidgetSceneTest::TearDown();
        vorn::test::BackendGLFixture::dropBackend();
        _context.reset();
    }

private:
    std::unique_ptr<vorn::test::HiddenGLContext> _context;
};

TEST_F(WidgetChainFreeChild, EveryHolder)
{
    struct Holder
    {
        const char* name;
        ax::Node* (*make)();
        void (*hold)(ax::Node* holder, ax::Node* held);
    };
    const Holder holders[] = {
        {"item model", []() -> ax::Node* { return ax::ui::ListView::create(); },
         [](ax::Node* holder, ax::Node* held)
         { static_cast<ax::ui::ListView*>(holder)->setItemModel(static_cast<ax::ui::ListView*>(held)); }},
        {"custom element", []() -> ax::Node* { return ax::ui::RichText::create(); },
         [](ax::Node* holder, ax::Node* held)
         {
             static_cast<ax::ui::RichText*>(holder)->pushBackElement(
                 ax::ui::RichElementCustomNode::create(0, ax::Color3B(255, 255, 255), 255, held));
         }},
    };
    for (const Holder& holder : holders)
    {
        SCOPED_TRACE(holder.name);
        ax::Node* first = holder.make();
        first->retain();
        ax::Node* end = first;
        for (int i = 0; i < 4096; ++i)
        {
            ax::Node* next = holder.make();
            holder.hold(end, next);
            end = next;
        }
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(end->getReferenceCount(), 1u);
        vorn::test::runWithStackOf(
            256u << 10, [](void* node) { static_cast<ax::Node*>(node)->release(); }, first);
    }
}

} // namespace
