// The depth bound of the node tree: chains that a script nests past it, built from the root
// down and from the leaf up, are refused with one line per refused edit in linear time, and a
// tree at the bound runs every recursive walk on the main thread's stack and on a worker's.
#include "engine/2d/ActionComposite.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/LayerMultiplex.h"
#include "engine/2d/MenuItemToggle.h"
#include "engine/2d/Node.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/ProtectedNode.h"
#include "engine/2d/Sprite.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "tests/engine/2d/TransitionTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SmallStack.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace
{

using ax::Node;

double nodeDepthThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr char kNodeDepthRefusal[] = "levels; at most";

// A chain of `count` nodes, each added under the one before (from the root down) or each new
// node made the parent of the chain so far (from the leaf up). Returns the roots left: a
// refused edit starts a new chain.
std::vector<Node*> nodeDepthChain(size_t count, bool fromTheRoot)
{
    std::vector<Node*> roots;
    Node* end = nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        Node* node = Node::create();
        node->setTag(static_cast<int>(i));
        if (end == nullptr)
        {
            roots.push_back(node);
        }
        else if (fromTheRoot)
        {
            end->addChild(node);
            if (node->getParent() == nullptr)
                roots.push_back(node);
        }
        else
        {
            node->addChild(end);
            if (end->getParent() == nullptr)
                roots.push_back(node);
            else
                roots.back() = node;
        }
        end = node;
    }
    return roots;
}

TEST(NodeDepth, ChainsPastTheBoundAreRefusedInLinearTimeUnderACap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_NODE_DEPTH_CHILD=1", "NodeDepthChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 3 tests"), std::string::npos) << child.output;
#endif
}

class NodeDepthChild : public vorn::test::TransitionDirectorFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv("VORN_NODE_DEPTH_CHILD") == nullptr)
            GTEST_SKIP()
                << "runs in the child process of NodeDepth.ChainsPastTheBoundAreRefusedInLinearTimeUnderACap";
        TransitionDirectorFixture::SetUp();
    }
    void TearDown() override
    {
        if (director)
            TransitionDirectorFixture::TearDown();
    }
};

TEST_F(NodeDepthChild, LongChainsBothWays)
{
    ax::Scene* running = scene("running");
    director->runWithScene(running);
    frame(0.1f);
    ASSERT_TRUE(vorn::test::capAddressSpace(512u << 20));

    const double start = nodeDepthThreadSeconds();
    for (size_t count : {size_t{50000}, size_t{200000}})
        for (bool fromTheRoot : {true, false})
        {
            SCOPED_TRACE(std::to_string(count) + (fromTheRoot ? " from the root" : " from the leaf"));
            vorn::test::LogCapture log;
            std::vector<Node*> roots = nodeDepthChain(count, fromTheRoot);
            // Each refusal starts a chain of its own, so every chain but the last is full.
            const size_t full = count / Node::MAX_TREE_DEPTH;
            const size_t expected = count % Node::MAX_TREE_DEPTH == 0 ? full - 1 : full;
            EXPECT_EQ(roots.size(), expected + 1);
            EXPECT_EQ(log.count(kNodeDepthRefusal), expected) << log.text().substr(0, 2000);
            EXPECT_EQ(log.count("Node::addChild: refused"), expected);
            for (Node* root : roots)
                EXPECT_LE(root->getTreeHeight() + 1, Node::MAX_TREE_DEPTH);
            ax::PoolManager::getInstance()->getCurrentPool()->clear();
        }
    EXPECT_LT(nodeDepthThreadSeconds() - start, 2.0);
}

// The same bound through stencils: clipping nodes, each the stencil of the one before, built from
// either end; the chain at the bound hangs in the scene and draws.
TEST_F(NodeDepthChild, StencilChainsStopAtTheBound)
{
    ax::Scene* running = scene("running");
    director->runWithScene(running);
    frame(0.1f);
    ASSERT_TRUE(vorn::test::capAddressSpace(512u << 20));

    const double start = nodeDepthThreadSeconds();
    for (bool fromTheTop : {true, false})
    {
        SCOPED_TRACE(fromTheTop ? "from the top" : "from the bottom");
        vorn::test::LogCapture log;
        std::vector<ax::ClippingNode*> chain{ax::ClippingNode::create()};
        chain.front()->retain();
        for (size_t i = 1; i < 50000; ++i)
        {
            ax::ClippingNode* next = ax::ClippingNode::create();
            if (fromTheTop)
            {
                chain.back()->setStencil(next);
                if (chain.back()->getStencil() != next)
                    break;
            }
            else
            {
                next->setStencil(chain.back());
                if (next->getStencil() != chain.back())
                    break;
            }
            next->retain();
            chain.push_back(next);
        }
        EXPECT_EQ(chain.size(), Node::MAX_TREE_DEPTH);
        EXPECT_EQ(log.count(kNodeDepthRefusal), 1u) << log.text().substr(0, 2000);
        // In the scene, whose level counts, the chain is one level too deep; one level less hangs.
        ax::ClippingNode* top = fromTheTop ? chain.front() : chain.back();
        running->addChild(top);
        EXPECT_EQ(top->getParent(), nullptr);
        EXPECT_EQ(log.count(kNodeDepthRefusal), 2u);
        if (fromTheTop)
            chain[chain.size() - 2]->setStencil(nullptr);
        else
            top = chain[chain.size() - 2];
        running->addChild(top);
        EXPECT_EQ(top->getParent(), running);
        frame(0.1f);
        top->removeFromParent();
        for (ax::ClippingNode* node : chain)
            node->release();
        frame(0.1f);
    }
    // Built from the bottom, each new clipping node hands its global z order down the whole chain
    // below it: that walk, not the bound, takes most of this.
    EXPECT_LT(nodeDepthThreadSeconds() - start, 30.0);
}

// One chain of exactly the bound under the running scene (whose own level counts): a sprite
// with a touch listener at the bottom, then every walk of the tree, on the main thread and on
// a worker, and the tree leaves the scene and is freed.
TEST_F(NodeDepthChild, TreeAtTheBoundRunsEveryWalk)
{
    ax::Scene* running = scene("running");
    director->runWithScene(running);
    frame(0.1f);
    ASSERT_TRUE(vorn::test::capAddressSpace(512u << 20));

    vorn::test::LogCapture log;
    const double start = nodeDepthThreadSeconds();
    std::vector<Node*> chain{Node::create()};
    chain.front()->retain();
    chain.front()->setCascadeOpacityEnabled(true);
    chain.front()->setCascadeColorEnabled(true);
    while (chain.size() + 2 < Node::MAX_TREE_DEPTH)
    {
        Node* next = Node::create();
        next->setCascadeOpacityEnabled(true);
        next->setCascadeColorEnabled(true);
        next->setName("link");
        chain.back()->addChild(next);
        chain.push_back(next);
    }
    ax::Sprite* leaf = ax::Sprite::create();
    chain.back()->addChild(leaf);
    auto* listener = ax::EventListenerCustom::create("node_depth_probe", [](ax::EventCustom*) {});
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, leaf);
    EXPECT_EQ(log.count("refused"), 0u) << log.text().substr(0, 2000);

    // The scene is one level, the chain fills the rest; one more level is refused.
    running->addChild(chain.front());
    ASSERT_EQ(chain.front()->getParent(), running) << log.text().substr(0, 2000);
    EXPECT_EQ(leaf->getTreeDepth() + 1, Node::MAX_TREE_DEPTH);
    leaf->addChild(Node::create());
    EXPECT_EQ(log.count(kNodeDepthRefusal), 1u);
    EXPECT_TRUE(leaf->getChildren().empty());
    Node* other = Node::create();
    other->addChild(chain.front());
    EXPECT_EQ(log.count(kNodeDepthRefusal), 1u) << "a node with a parent is refused for that first";

    // The first frame sorts every node of the chain: each marks its subtree for the dispatcher,
    // which walks the chain once, not once per node.
    frame(0.1f);
    frame(0.1f);
    EXPECT_LT(nodeDepthThreadSeconds() - start, 2.0);
    chain.front()->setOpacity(100);
    chain.front()->setColor(ax::Color3B(10, 20, 30));
    EXPECT_EQ(leaf->getDisplayedOpacity(), 100);
    chain.front()->setCameraMask(2, true);
    EXPECT_EQ(leaf->getCameraMask(), 2);
    chain[1]->setLocalZOrder(3);
    director->getEventDispatcher()->dispatchCustomEvent("node_depth_probe");
    int found = 0;
    running->enumerateChildren("//link", [&found](Node*) { return ++found == 100; });
    EXPECT_EQ(found, 100);
    frame(0.1f);

    // The same walks on a worker's default stack, the tree out of the scene meanwhile.
    chain.front()->removeFromParentAndCleanup(false);
    bool ran = false;
    std::thread worker(
        [&]
        {
            chain.front()->onEnter();
            chain.front()->onEnterTransitionDidFinish();
            chain.front()->setOpacity(50);
            chain.front()->setCameraMask(4, true);
            chain.front()->onExitTransitionDidStart();
            chain.front()->onExit();
            Node* top = chain.front();
            top->getEventDispatcher()->pauseEventListenersForTarget(top, true);
            top->getEventDispatcher()->resumeEventListenersForTarget(top, true);
            ran = true;
        });
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(leaf->getDisplayedOpacity(), 50);

    running->addChild(chain.front());
    frame(0.1f);
    chain.front()->removeFromParentAndCleanup(true);
    frame(0.1f);
    std::thread freer([&] { chain.front()->release(); });
    freer.join();
    EXPECT_EQ(log.count("refused"), 2u) << log.text().substr(0, 2000);
}

// Freeing a tree used to recurse once per level (a destructor releasing what it holds, whose
// destructor releases what it holds...): a chain at the bound overflowed a stack of the
// address sanitizer's frames, and a worker's stack a tenth of the default. Each link that holds
// a node makes a chain at the bound, which is freed on a 256 KiB stack, in a child so that an
// overflow fails the test instead of the program.
TEST(NodeDepth, ChainsHeldThroughEveryLinkAreFreedOnASmallStack)
{
    const vorn::test::CommandResult child = vorn::test::runSelf("VORN_NODE_FREE_CHILD=1", "NodeFreeChild.*");
    EXPECT_EQ(child.status, 0) << child.output.substr(child.output.size() > 4000 ? child.output.size() - 4000
                                                                                 : 0);
    EXPECT_NE(child.output.find("[  PASSED  ] 2 tests"), std::string::npos) << child.output.substr(0, 4000);
}

class NodeFreeChild : public vorn::test::TransitionDirectorFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv("VORN_NODE_FREE_CHILD") == nullptr)
            GTEST_SKIP()
                << "runs in the child process of NodeDepth.ChainsHeldThroughEveryLinkAreFreedOnASmallStack";
        TransitionDirectorFixture::SetUp();
    }
    void TearDown() override
    {
        if (director)
            TransitionDirectorFixture::TearDown();
    }
};

TEST_F(NodeFreeChild, EveryLinkKind)
{
    struct LinkKind
    {
        const char* name;
        // The first node of the chain.
        Node* (*make)();
        // A new node linked to `end`, the last one, or null when the link is refused. Each new
        // node is held by `end`, but a transition holds the scene it is made with: that chain
        // grows upwards, and its last node is its top.
        Node* (*grow)(Node* end);
    };
    const LinkKind kinds[] = {
        {"child", []() -> Node* { return Node::create(); },
         [](Node* end) -> Node*
         {
             Node* node = Node::create();
             end->addChild(node);
             return node->getParent() == end ? node : nullptr;
         }},
        {"protected child", []() -> Node* { return ax::ProtectedNode::create(); },
         [](Node* end) -> Node*
         {
             Node* node = ax::ProtectedNode::create();
             static_cast<ax::ProtectedNode*>(end)->addProtectedChild(node);
             return node->getParent() == end ? node : nullptr;
         }},
        {"stencil", []() -> Node* { return ax::ClippingNode::create(); },
         [](Node* end) -> Node*
         {
             auto* holder = static_cast<ax::ClippingNode*>(end);
             Node* node = ax::ClippingNode::create();
             holder->setStencil(node);
             return holder->getStencil() == node ? node : nullptr;
         }},
        {"grid target", []() -> Node* { return ax::NodeGrid::create(); },
         [](Node* end) -> Node*
         {
             auto* holder = static_cast<ax::NodeGrid*>(end);
             Node* node = ax::NodeGrid::create();
             holder->setTarget(node);
             return holder->getTarget() == node ? node : nullptr;
         }},
        {"toggle item", []() -> Node* { return ax::MenuItemToggle::create(); },
         [](Node* end) -> Node*
         {
             auto* holder = static_cast<ax::MenuItemToggle*>(end);
             ax::MenuItem* node = ax::MenuItemToggle::create();
             holder->addSubItem(node);
             return holder->getSubItems().contains(node) ? node : nullptr;
         }},
        {"incoming scene", []() -> Node* { return ax::Scene::create(); },
         [](Node* end) -> Node* { return ax::TransitionScene::create(1.0f, static_cast<ax::Scene*>(end)); }},
    };
    for (const LinkKind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        vorn::test::LogCapture log;
        const bool upwards = std::string(kind.name) == "incoming scene";
        Node* first = kind.make();
        Node* end = first;
        // A scene holds its camera as a child.
        uint32_t levels = upwards ? 2 : 1;
        while (Node* next = kind.grow(end))
        {
            end = next;
            ++levels;
            ASSERT_LE(levels, Node::MAX_TREE_DEPTH);
        }
        EXPECT_EQ(levels, Node::MAX_TREE_DEPTH);
        EXPECT_EQ(log.count("refused"), 1u) << log.text().substr(0, 2000);
        Node* top = upwards ? end : first;
        top->retain();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        vorn::test::runWithStackOf(
            256u << 10, [](void* node) { static_cast<Node*>(node)->release(); }, top);
    }
}

// A node held as another's user object (directly or through an action that targets it) or as
// a multiplex's hidden layer is no link of the tree, so nothing bounds such a chain: a script
// makes one as long as it likes, and it is freed in the same loop.
TEST_F(NodeFreeChild, ChainsNoTreeBoundLimitsAreFreedOnASmallStack)
{
    struct Link
    {
        const char* name;
        Node* (*make)();
        void (*hold)(Node* holder, Node* held);
    };
    const Link links[] = {
        {"user object", []() -> Node* { return Node::create(); },
         [](Node* holder, Node* held) { holder->setUserObject(held); }},
        {"targeted action as user object", []() -> Node* { return Node::create(); },
         [](Node* holder, Node* held)
         { holder->setUserObject(ax::TargetedAction::create(held, ax::DelayTime::create(1.0f))); }},
        {"multiplex layer", []() -> Node* { return ax::LayerMultiplex::create(); },
         [](Node* holder, Node* held) { static_cast<ax::LayerMultiplex*>(holder)->addLayer(held); }},
    };
    for (const Link& link : links)
    {
        SCOPED_TRACE(link.name);
        Node* first = link.make();
        first->retain();
        Node* end = first;
        for (uint32_t i = 0; i < 2 * Node::MAX_TREE_DEPTH; ++i)
        {
            Node* node = link.make();
            link.hold(end, node);
            end = node;
        }
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(end->getReferenceCount(), 1u);
        vorn::test::runWithStackOf(
            256u << 10, [](void* node) { static_cast<Node*>(node)->release(); }, first);
    }
}

} // namespace
