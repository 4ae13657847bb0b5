#include "engine/2d/ParallaxNode.h"

#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using ax::Node;
using ax::ParallaxNode;
using ax::Vec2;

namespace
{

class ParallaxNodeTest : public vorn::test::DirectorGLFixture
{
};

TEST_F(ParallaxNodeTest, ChildrenFollowTheAbsolutePositionByTheirRatios)
{
    Node* parent = Node::create();
    _scene->addChild(parent);
    ParallaxNode* parallax = ParallaxNode::create();
    parent->addChild(parallax);
    parallax->setPosition(Vec2(100.0f, 0.0f));

    Node* half = Node::create();
    Node* fixed = Node::create();
    parallax->addChild(half, 1, Vec2(0.5f, 1.0f), Vec2(10.0f, 20.0f));
    parallax->addChild(fixed, 2, Vec2(0.0f, 0.0f), Vec2(0.0f, 0.0f));
    // 100 x 0.5 - 100 + 10, 0 x 1 - 0 + 20.
    EXPECT_EQ(half->getPosition(), Vec2(-40.0f, 20.0f));
    EXPECT_EQ(half->getLocalZOrder(), 1);

    // Moving the parent moves the absolute position: the children follow at the next visit.
    parent->setPosition(Vec2(100.0f, 40.0f));
    frame();
    EXPECT_EQ(half->getPosition(), Vec2(200.0f * 0.5f - 200.0f + 10.0f, 40.0f - 40.0f + 20.0f));
    EXPECT_EQ(fixed->getPosition(), Vec2(-200.0f, -40.0f));

    // Moved by hand, a child stays until the absolute position changes again.
    half->setPosition(Vec2(1.0f, 1.0f));
    frame();
    EXPECT_EQ(half->getPosition(), Vec2(1.0f, 1.0f));

    // Removing a child drops its point object; the rest keep theirs.
    parallax->removeChild(half, true);
    ASSERT_EQ(parallax->getParallaxArray().size(), 1u);
    EXPECT_EQ(parallax->getParallaxArray().at(0)->getChild(), fixed);
    parallax->setPosition(Vec2(0.0f, 0.0f));
    frame();
    EXPECT_EQ(fixed->getPosition(), Vec2(-100.0f, -40.0f));

    parallax->removeAllChildrenWithCleanup(true);
    EXPECT_TRUE(parallax->getParallaxArray().empty());
    frame();
}

TEST_F(ParallaxNodeTest, PlainAddsAddNothingAndBadChildrenAreRefused)
{
    vorn::test::LogCapture log;
    ParallaxNode* parallax = ParallaxNode::create();
    Node* child = Node::create();
    parallax->addChild(child);
    parallax->addChild(child, 3);
    parallax->addChild(child, 3, 7);
    parallax->addChild(child, 3, "name");
    EXPECT_EQ(parallax->getChildrenCount(), 0u);
    EXPECT_EQ(child->getParent(), nullptr);

    parallax->addChild(nullptr, 0, Vec2(1.0f, 1.0f), Vec2());
    EXPECT_TRUE(log.contains("ParallaxNode::addChild: refused a null child")) << log.text();
    Node* owned = Node::create();
    _scene->addChild(owned);
    parallax->addChild(owned, 0, Vec2(1.0f, 1.0f), Vec2());
    EXPECT_TRUE(
        log.contains("ParallaxNode::addChild: refused child tag -1 named \"\": it already has a parent"))
        << log.text();
    EXPECT_TRUE(parallax->getParallaxArray().empty());
    // Nothing dangles: the visit walks no point object.
    _scene->addChild(parallax);
    _scene->removeChild(owned, true);
    frame();
}

TEST_F(ParallaxNodeTest, ItsOwnAncestorIsRefusedAndLeavesNoPointObject)
{
    // The ancestor has no parent, so only the cycle check can refuse it.
    Node* root = Node::create();
    ParallaxNode* parallax = ParallaxNode::create();
    root->addChild(parallax);
    vorn::test::LogCapture log;
    parallax->addChild(root, 0, Vec2(1.0f, 1.0f), Vec2());
    EXPECT_TRUE(
        log.contains("ParallaxNode::addChild: refused child tag -1 named \"\": it is an ancestor of node "
                     "tag -1"))
        << log.text();
    EXPECT_TRUE(parallax->getParallaxArray().empty());
    EXPECT_EQ(parallax->getChildrenCount(), 0u);

    // The first frame drains the pool that held the ancestor; the later visit, moved so that
    // it repositions its children, reaches no freed node.
    parallax->retain();
    parallax->removeFromParent();
    _scene->addChild(parallax);
    parallax->release();
    frame();
    parallax->setPosition(Vec2(5.0f, 5.0f));
    frame();
}

} // namespace
