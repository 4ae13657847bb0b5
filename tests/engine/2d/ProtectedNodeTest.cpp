/*
 * Checks a node that keeps a second, protected list of children beside the ordinary one. Tracing
 * nodes append each draw and lifecycle call to one shared list of strings, and the tests compare
 * that list with the expected order. Covered are the separation of the two lists, drawing order,
 * inherited colour, opacity, z order and camera mask, and what happens on enter, exit, removal and
 * destruction. Nodes made by create() belong to the autorelease pool, which is emptied after each
 * test.
 */
#include "engine/2d/ProtectedNode.h"

#include "engine/base/AutoreleasePool.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Writes its name to a shared trace for each draw and lifecycle call.
class TraceNode : public ax::Node
{
public:
    // The node keeps only a pointer to the trace, so the trace must outlive it. The pool holds the
    // first reference; a caller that needs the node after the pool is cleared must retain it.
    static TraceNode* create(const std::string& label, std::vector<std::string>* trace)
    {
        auto* node = new TraceNode();
        node->_label = label;
        node->_trace = trace;
        node->autorelease();
        return node;
    }

    void draw(ax::Renderer*, const ax::Mat4&, uint32_t) override { note("draw"); }
    void onEnter() override
    {
        // Noted before the base call, so a node's own line comes ahead of those its children
        // write.
        note("onEnter");
        Node::onEnter();
    }
    void onExit() override
    {
        note("onExit");
        Node::onExit();
    }
    void onExitTransitionDidStart() override
    {
        note("onExitTransitionDidStart");
        Node::onExitTransitionDidStart();
    }
    void cleanup() override
    {
        // Records whether the parent link was still set, which shows that cleanup runs before the
        // child is detached.
        note(getParent() != nullptr ? "cleanup(parented)" : "cleanup(orphan)");
        Node::cleanup();
    }

private:
    void note(const std::string& what) { _trace->push_back(_label + ":" + what); }
    std::string _label;
    std::vector<std::string>* _trace = nullptr;
};

// Its draw marks the parent's own place in the order, between the children drawn behind it and
// those drawn in front.
class TraceProtectedNode : public ax::ProtectedNode
{
public:
    static TraceProtectedNode* create(std::vector<std::string>* trace)
    {
        auto* node = new TraceProtectedNode();
        node->_trace = trace;
        node->autorelease();
        return node;
    }
    void draw(ax::Renderer*, const ax::Mat4&, uint32_t) override { _trace->push_back("self:draw"); }

private:
    std::vector<std::string>* _trace = nullptr;
};

class ProtectedNodeTest : public ::testing::Test
{
protected:
    // Must run while the trace still exists: parents destroyed here clean up their protected
    // children, and those write to it. Fixture members are destroyed only after TearDown.
    void TearDown() override { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }

    std::vector<std::string> trace;
};

TEST_F(ProtectedNodeTest, ProtectedChildrenStayOutOfTheOrdinaryList)
{
    ax::ProtectedNode* parent = ax::ProtectedNode::create();
    ax::Node* ordinary = ax::Node::create();
    ax::Node* hidden = ax::Node::create();
    hidden->setName("hidden");
    parent->addChild(ordinary);
    parent->addProtectedChild(hidden, 3, 11);

    // Ordinary lookups by tag and name must miss the protected child too, so that code walking the
    // normal children never meets it.
    EXPECT_EQ(parent->getChildren(), (std::vector<ax::Node*>{ordinary}));
    EXPECT_EQ(parent->getChildByTag(11), nullptr);
    EXPECT_EQ(parent->getChildByName("hidden"), nullptr);
    EXPECT_EQ(parent->getProtectedChildByTag(11), hidden);
    EXPECT_EQ(parent->getProtectedChildByName("hidden"), hidden);
    // Names match as a whole; a prefix is not enough.
    EXPECT_EQ(parent->getProtectedChildByName("hid"), nullptr);
    EXPECT_EQ(hidden->getParent(), parent);
    EXPECT_EQ(hidden->getLocalZOrder(), 3);
    EXPECT_EQ(hidden->getTag(), 11);

    // Clears the ordinary list only. Protected children have to be removed through their own
    // calls.
    parent->removeAllChildren();
    EXPECT_TRUE(parent->getChildren().empty());
    EXPECT_EQ(parent->getProtectedChildren(), (std::vector<ax::Node*>{hidden}));
}

TEST_F(ProtectedNodeTest, VisitInterleavesOrdinaryAndProtectedChildren)
{
    TraceProtectedNode* parent = TraceProtectedNode::create(&trace);
    // Added out of order so that the visit has to sort both lists.
    parent->addChild(TraceNode::create("ordinary0", &trace), 0);
    parent->addProtectedChild(TraceNode::create("protected0", &trace), 0);
    parent->addChild(TraceNode::create("ordinary-1", &trace), -1);
    parent->addProtectedChild(TraceNode::create("protected-1", &trace), -1);
    parent->addProtectedChild(TraceNode::create("protected-2", &trace), -2);

    parent->visit(nullptr, ax::Mat4(), 0);
    // Children with negative z come before the node itself, ordinary ones first; the rest come
    // after it, protected ones first. An ordinary child at z 0 is therefore drawn over a protected
    // child at z 0.
    EXPECT_EQ(trace, (std::vector<std::string>{"ordinary-1:draw", "protected-2:draw", "protected-1:draw",
                                               "self:draw", "protected0:draw", "ordinary0:draw"}));

    // A reorder moves the child behind the others and re-sorts on the next visit.
    trace.clear();
    // The visit has sorted the list, so index 0 is the child at z -2, though it was added last.
    ax::Node* first = parent->getProtectedChildren()[0];
    parent->reorderProtectedChild(first, 5);
    parent->visit(nullptr, ax::Mat4(), 0);
    EXPECT_EQ(trace.back(), "ordinary0:draw");
    // At z 5 the child labelled protected-2 now follows protected0, but still comes before the
    // ordinary children with z of 0 or more.
    EXPECT_EQ(trace[trace.size() - 2], "protected-2:draw");
}

TEST_F(ProtectedNodeTest, InvisibleNodeVisitsNothing)
{
    TraceProtectedNode* parent = TraceProtectedNode::create(&trace);
    parent->addProtectedChild(TraceNode::create("p", &trace), 1);
    // Hiding the node suppresses its own draw and those of its children.
    parent->setVisible(false);
    parent->visit(nullptr, ax::Mat4(), 0);
    EXPECT_TRUE(trace.empty());
}

TEST_F(ProtectedNodeTest, ProtectedChildrenAlwaysFollowTheDisplayedColourAndOpacity)
{
    ax::ProtectedNode* parent = ax::ProtectedNode::create();
    ax::Node* ordinary = ax::Node::create();
    ax::Node* hidden = ax::Node::create();
    ordinary->setColor(ax::Color3B(200, 100, 50));
    hidden->setColor(ax::Color3B(200, 100, 50));
    ordinary->setOpacity(255);
    hidden->setOpacity(255);
    parent->addChild(ordinary);
    parent->addProtectedChild(hidden);
    // The rest of the test relies on cascading being off by default: protected children follow the
    // parent even so, ordinary ones do not.
    ASSERT_FALSE(parent->isCascadeColorEnabled());

    parent->updateDisplayedColor(ax::Color3B(128, 255, 0));
    parent->updateDisplayedOpacity(127);
    EXPECT_EQ(parent->getDisplayedColor(), ax::Color3B(128, 255, 0));
    // Each channel is the child's own value times the parent's over 255, rounded down: 200 * 128 /
    // 255 = 100, 100 * 255 / 255 = 100 and 50 * 0 / 255 = 0.
    EXPECT_EQ(hidden->getDisplayedColor(), ax::Color3B(100, 100, 0));
    EXPECT_EQ(hidden->getDisplayedOpacity(), 127);
    EXPECT_EQ(ordinary->getDisplayedColor(), ax::Color3B(200, 100, 50));
    EXPECT_EQ(ordinary->getDisplayedOpacity(), 255);

    // With cascading on, the ordinary child follows too; switching it off resets both lists.
    parent->setCascadeColorEnabled(true);
    parent->setCascadeOpacityEnabled(true);
    parent->updateDisplayedColor(ax::Color3B(128, 255, 0));
    parent->updateDisplayedOpacity(127);
    EXPECT_EQ(ordinary->getDisplayedColor(), ax::Color3B(100, 100, 0));
    EXPECT_EQ(ordinary->getDisplayedOpacity(), 127);
    // Switching cascading off gives every child its own colour back, protected ones included. They
    // follow the parent again only at the next update.
    parent->setCascadeColorEnabled(false);
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(ordinary->getDisplayedColor(), ax::Color3B(200, 100, 50));
    EXPECT_EQ(hidden->getDisplayedColor(), ax::Color3B(200, 100, 50));
    EXPECT_EQ(hidden->getDisplayedOpacity(), 255);
    EXPECT_EQ(parent->getDisplayedOpacity(), parent->getOpacity());
}

TEST_F(ProtectedNodeTest, GlobalZOrderAndCameraMaskReachProtectedChildren)
{
    ax::ProtectedNode* parent = ax::ProtectedNode::create();
    ax::Node* ordinary = ax::Node::create();
    ax::Node* hidden = ax::Node::create();
    ax::Node* grandchild = ax::Node::create();
    hidden->addChild(grandchild);
    parent->addChild(ordinary);
    parent->addProtectedChild(hidden);

    parent->setGlobalZOrder(4.5f);
    EXPECT_FLOAT_EQ(hidden->getGlobalZOrder(), 4.5f);
    // Unlike the protected child, an ordinary child keeps its own global z order.
    EXPECT_FLOAT_EQ(ordinary->getGlobalZOrder(), 0.0f);

    // A child added later takes the parent's global z order.
    ax::Node* late = ax::Node::create();
    parent->addProtectedChild(late);
    EXPECT_FLOAT_EQ(late->getGlobalZOrder(), 4.5f);

    parent->setCameraMask(4, false);
    // Without the second argument set, the mask stays on the parent and the child keeps its
    // default of 1. With it set, the mask goes down through both lists to the grandchild.
    EXPECT_EQ(hidden->getCameraMask(), 1);
    parent->setCameraMask(6, true);
    EXPECT_EQ(hidden->getCameraMask(), 6);
    EXPECT_EQ(grandchild->getCameraMask(), 6);
    EXPECT_EQ(ordinary->getCameraMask(), 6);
}

TEST_F(ProtectedNodeTest, LifecycleReachesProtectedChildren)
{
    ax::ProtectedNode* parent = ax::ProtectedNode::create();
    TraceNode* before = TraceNode::create("before", &trace);
    parent->addProtectedChild(before);
    // Taken before entering, so the later difference of 2 counts just the parent and its one
    // protected child.
    const int attached = ax::Node::getAttachedNodeCount();

    parent->onEnter();
    EXPECT_TRUE(before->isRunning());
    EXPECT_EQ(ax::Node::getAttachedNodeCount(), attached + 2);

    TraceNode* during = TraceNode::create("during", &trace);
    // Adding to a running parent must enter the child at once, as no later onEnter would reach it.
    parent->addProtectedChild(during);
    EXPECT_TRUE(during->isRunning());

    trace.clear();
    parent->removeProtectedChild(during, false);
    // Passing false skips cleanup, so only the two exit calls appear. The pool still holds the
    // node, which makes the parent check below valid.
    EXPECT_EQ(trace, (std::vector<std::string>{"during:onExitTransitionDidStart", "during:onExit"}));
    EXPECT_EQ(during->getParent(), nullptr);
    EXPECT_EQ(parent->getProtectedChildren().size(), 1u);

    parent->onExit();
    EXPECT_FALSE(before->isRunning());
    EXPECT_EQ(ax::Node::getAttachedNodeCount(), attached);

    trace.clear();
    // The child was added without a tag and so has -1. The parent has already left, so there is no
    // second exit, only cleanup.
    parent->removeProtectedChildByTag(-1, true);
    EXPECT_EQ(trace, (std::vector<std::string>{"before:cleanup(parented)"}));
    EXPECT_TRUE(parent->getProtectedChildren().empty());
    // Removing a child that is no longer in the list does nothing; the trace keeps its single
    // line.
    parent->removeProtectedChild(before, true);
    EXPECT_EQ(trace.size(), 1u);
}

TEST_F(ProtectedNodeTest, DestructionCleansUpAndOrphansEveryProtectedChild)
{
    // Made with new and not given to the pool, so the release below destroys it at that point.
    auto* parent = new ax::ProtectedNode();
    TraceNode* a = TraceNode::create("a", &trace);
    TraceNode* b = TraceNode::create("b", &trace);
    a->retain();
    b->retain();
    parent->addProtectedChild(a);
    parent->addProtectedChild(b);
    const auto countA = a->getReferenceCount();

    parent->release();
    EXPECT_EQ(trace, (std::vector<std::string>{"a:cleanup(parented)", "b:cleanup(parented)"}));
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(b->getParent(), nullptr);
    // The parent held exactly one reference to each protected child and gave it back.
    EXPECT_EQ(a->getReferenceCount(), countA - 1);
    // Gives back the test's own references; the pool's are dropped in TearDown.
    a->release();
    b->release();
}

TEST_F(ProtectedNodeTest, BadProtectedChildIsRefusedWithALogLine)
{
    vorn::test::LogCapture cap;
    ax::ProtectedNode* parent = ax::ProtectedNode::create();
    ax::ProtectedNode* other = ax::ProtectedNode::create();
    ax::Node* owned = ax::Node::create();
    other->addProtectedChild(owned);

    parent->addProtectedChild(nullptr);
    parent->addProtectedChild(parent);
    parent->addProtectedChild(owned, 2, 3);
    EXPECT_TRUE(parent->getProtectedChildren().empty());
    EXPECT_EQ(owned->getParent(), other);
    EXPECT_TRUE(cap.contains("ProtectedNode::addProtectedChild: refused a null child"));
    EXPECT_TRUE(cap.contains("ProtectedNode::addProtectedChild: refused to add node tag -1 to itself"));
    EXPECT_TRUE(cap.contains("already has a parent"));
    // One line for each of the three refusals, and none for the valid add to the other parent.
    EXPECT_EQ(cap.lines().size(), 3u);
}

} // namespace
