// Loops through links other than children, as bad input builds them, under an address-space cap
// and a time limit: long chains of stencils, a stencil many clipping nodes share, a stencil that
// is its clipping node's parent, a grid aimed at the running scene, and a loop closed inside a
// running transition's scene.
#include "engine/2d/ClippingNode.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/TransitionFade.h"
#include "tests/engine/2d/TransitionTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{

using ax::ClippingNode;
using ax::Node;
using ax::NodeGrid;

TEST(NodeLinkLoop, BadLoopsEndInOneRefusalUnderACap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_NODE_LINK_LOOP_CHILD=1", "NodeLinkLoopChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

class NodeLinkLoopChild : public vorn::test::TransitionDirectorFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv("VORN_NODE_LINK_LOOP_CHILD") == nullptr)
            GTEST_SKIP() << "runs in the child process of NodeLinkLoop.BadLoopsEndInOneRefusalUnderACap";
        TransitionDirectorFixture::SetUp();
    }
    void TearDown() override
    {
        if (director)
            TransitionDirectorFixture::TearDown();
    }
};

TEST_F(NodeLinkLoopChild, BadLoops)
{
    ax::Scene* running = scene("running");
    director->runWithScene(running);
    frame(0.1f);
    ASSERT_TRUE(vorn::test::capAddressSpace(256u << 20));

    // 10,000 clipping nodes, each the stencil of the one before, built from either end; the
    // last one's stencil set to the first closes the loop. The edits stay cheap either way.
    for (bool fromTheTop : {true, false})
    {
        SCOPED_TRACE(fromTheTop ? "built from the top" : "built from the bottom");
        constexpr int kCount = 10000;
        std::vector<ClippingNode*> chain;
        for (int i = 0; i < kCount; ++i)
        {
            chain.push_back(ClippingNode::create());
            chain.back()->setTag(i);
            chain.back()->addChild(Node::create());
        }
        vorn::test::LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCount - 1; ++i)
        {
            const int at = fromTheTop ? i : kCount - 2 - i;
            chain[at]->setStencil(chain[at + 1]);
        }
        chain.back()->setStencil(chain.front());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(log.count("refused"), 1u) << log.text();
        EXPECT_TRUE(
            log.contains("ClippingNode::setStencil: refused node tag 0 named \"\": through the links a "
                         "walk follows it reaches node tag 9999"))
            << log.text();
        EXPECT_EQ(chain.back()->getStencil(), nullptr);
        // Dropped, the chain goes from its first node down.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // One stencil shared by 20,000 clipping nodes, then 20,000 plain children put under it: the
    // check of each child must not walk every holder of the stencil.
    {
        constexpr int kCount = 20000;
        auto* stencil = Node::create();
        std::vector<ClippingNode*> holders;
        for (int i = 0; i < kCount; ++i)
            holders.push_back(ClippingNode::create(stencil));
        vorn::test::LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCount; ++i)
            stencil->addChild(Node::create());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(log.count("refused"), 0u) << log.text();
        EXPECT_EQ(stencil->getChildrenCount(), static_cast<size_t>(kCount));
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    const struct
    {
        const char* what;
        std::function<void(ax::Scene*)> edits;
        const char* line;
    } cases[] = {
        {"a stencil that is its clipping node's parent, set last",
         [](ax::Scene* at)
         {
             auto* stencil = Node::create();
             auto* clip = ClippingNode::create();
             clip->addChild(Node::create());
             at->addChild(stencil);
             stencil->addChild(clip);
             clip->setStencil(stencil);
         },
         "ClippingNode::setStencil: refused node tag"},
        {"a stencil that is its clipping node's parent, added last",
         [](ax::Scene* at)
         {
             auto* stencil = Node::create();
             auto* clip = ClippingNode::create();
             clip->addChild(Node::create());
             clip->setStencil(stencil);
             at->addChild(stencil);
             stencil->addChild(clip);
         },
         "Node::addChild: refused child tag"},
        {"a grid aimed at the running scene",
         [](ax::Scene* at)
         {
             auto* grid = NodeGrid::create();
             at->addChild(grid);
             grid->setTarget(at);
         },
         "NodeGrid::setTarget: refused node tag"},
        {"a grid aimed at the running scene, added last",
         [](ax::Scene* at)
         {
             auto* grid = NodeGrid::create();
             grid->setTarget(at);
             at->addChild(grid);
         },
         "Node::addChild: refused child tag"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        vorn::test::LogCapture log;
        c.edits(running);
        frame(0.1f);
        EXPECT_EQ(log.count("refused"), 1u) << log.text();
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        running->removeAllChildren();
    }

    // Inside a running transition's incoming scene: a grid there aimed at the outgoing scene,
    // which the transition draws too, then the transition itself as that grid's target.
    ax::Scene* incoming = scene("incoming");
    ax::TransitionScene* transition = ax::TransitionFade::create(1.0f, incoming);
    ASSERT_NE(transition, nullptr);
    director->replaceScene(transition);
    frame(0.1f);
    frame(0.1f);
    vorn::test::LogCapture log;
    auto* grid = NodeGrid::create();
    grid->addChild(Node::create());
    incoming->addChild(grid);
    grid->setTarget(running);
    EXPECT_EQ(log.count("refused"), 0u) << log.text();
    grid->setTarget(transition);
    EXPECT_EQ(log.count("refused"), 1u) << log.text();
    EXPECT_TRUE(log.contains("NodeGrid::setTarget: refused node tag")) << log.text();
    for (int i = 0; i < 20; ++i)
        frame(0.1f);
    EXPECT_EQ(director->getRunningScene(), incoming);
    EXPECT_EQ(log.count("is met again"), 0u) << log.text();
}

} // namespace
