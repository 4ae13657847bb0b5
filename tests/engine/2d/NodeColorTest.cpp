/*
 * Checks what a node passes on to its children (colour, opacity and camera mask) and how it keeps
 * user data. A node's own colour and opacity stay as set; the displayed ones are the own value
 * times the parent's displayed value over 255, if the parent cascades. They are worked out again
 * when a child is added, a value is set or a cascade flag changes, so the order of calls in each
 * test matters.
 */
#include "engine/2d/Node.h"

#include "tests/engine/2d/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::test::JournalNode;
using vorn::test::newNode;
using vorn::test::Owned;

const ax::Color3B kWhite(255, 255, 255);

TEST(NodeColor, CascadedColourAndOpacityTruncate)
{
    struct Case
    {
        ax::Color3B parentColor;
        uint8_t parentOpacity;
        ax::Color3B childColor;
        uint8_t childOpacity;
        ax::Color3B expectedColor;
        uint8_t expectedOpacity;
    };
    // The products are cut, not rounded. In the first case red is 128 * 200 / 255 = 100.4, shown
    // as 100. In the second the opacity is 254 * 1 / 255 = 0.996, shown as 0 where rounding would
    // give 1.
    const std::vector<Case> cases = {
        {{128, 255, 0}, 127, {200, 100, 50}, 255, {100, 100, 0}, 127},
        {{255, 255, 255}, 254, {1, 2, 3}, 1, {1, 2, 3}, 0},
        {{0, 0, 0}, 0, {255, 255, 255}, 255, {0, 0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        Owned<ax::Node> parent = newNode();
        parent->setCascadeColorEnabled(true);
        parent->setCascadeOpacityEnabled(true);
        parent->setColor(c.parentColor);
        parent->setOpacity(c.parentOpacity);
        // Added after the parent's values: addChild pushes them down.
        Owned<ax::Node> child = newNode();
        child->setColor(c.childColor);
        child->setOpacity(c.childOpacity);
        parent->addChild(child.get());
        EXPECT_EQ(child->getDisplayedColor(), c.expectedColor);
        EXPECT_EQ(child->getDisplayedOpacity(), c.expectedOpacity);
        // The child's own values must survive the cascade, as later updates start from them.
        EXPECT_EQ(child->getColor(), c.childColor);
        EXPECT_EQ(child->getOpacity(), c.childOpacity);
    }
}

TEST(NodeColor, CascadeReachesGrandchildrenOnlyThroughCascadingNodes)
{
    Owned<ax::Node> root = newNode();
    ax::Node* middle = new ax::Node();
    root->addChild(middle);
    // The tree is now the only owner, so the plain pointers are good while root lives.
    middle->release();
    ax::Node* leaf = new ax::Node();
    middle->addChild(leaf);
    leaf->release();

    root->setCascadeOpacityEnabled(true);
    root->setOpacity(100);
    EXPECT_EQ(middle->getDisplayedOpacity(), 100);
    EXPECT_EQ(leaf->getDisplayedOpacity(), 255) << "the middle node does not cascade";

    // Turning the flag on is enough to bring the leaf up to date, with no value set again.
    middle->setCascadeOpacityEnabled(true);
    EXPECT_EQ(leaf->getDisplayedOpacity(), 100);
    root->setOpacity(51);
    EXPECT_EQ(leaf->getDisplayedOpacity(), 51);
}

TEST(NodeColor, DisablingCascadeResetsTheChildren)
{
    Owned<ax::Node> parent = newNode();
    Owned<ax::Node> child = newNode();
    parent->addChild(child.get());
    child->setColor(ax::Color3B(200, 100, 50));
    child->setOpacity(200);
    parent->setCascadeColorEnabled(true);
    parent->setCascadeOpacityEnabled(true);

    // A parent under a cascading grandparent has displayed values of its own.
    Owned<ax::Node> top = newNode();
    top->setCascadeColorEnabled(true);
    top->setCascadeOpacityEnabled(true);
    // The parent is white, so it shows (0, 255, 255), and the child's (200, 100, 50) loses its
    // red: (0, 100, 50).
    top->setColor(ax::Color3B(0, 255, 255));
    top->setOpacity(0);
    top->addChild(parent.get());
    EXPECT_EQ(parent->getDisplayedColor(), ax::Color3B(0, 255, 255));
    EXPECT_EQ(parent->getDisplayedOpacity(), 0);
    EXPECT_EQ(child->getDisplayedColor(), ax::Color3B(0, 100, 50));
    EXPECT_EQ(child->getDisplayedOpacity(), 0);

    // The two flags differ in what they do to the parent itself. Turning off colour resets only
    // the child, while turning off opacity also puts the parent back to its own 255, though top
    // still has opacity 0.
    parent->setCascadeColorEnabled(false);
    EXPECT_EQ(child->getDisplayedColor(), ax::Color3B(200, 100, 50));
    EXPECT_EQ(parent->getDisplayedColor(), ax::Color3B(0, 255, 255)) << "the parent's own colour stays";
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 200);
    EXPECT_EQ(parent->getDisplayedOpacity(), 255) << "the parent's own opacity resets";
}

TEST(NodeColor, SettingTheCurrentCascadeFlagDoesNothing)
{
    std::vector<std::string> journal;
    Owned<JournalNode> parent = JournalNode::make(&journal, "p");
    Owned<JournalNode> child = JournalNode::make(&journal, "c");
    parent->addChild(child.get());
    parent->setCascadeColorEnabled(true);
    parent->setColor(ax::Color3B(10, 10, 10));
    child->setColor(ax::Color3B(255, 0, 0));
    EXPECT_EQ(child->getDisplayedColor(), ax::Color3B(10, 0, 0));
    // Taken after the first cascade, so a further update caused by the repeated call would show.
    const int updates = child->updateColorCount;
    parent->setCascadeColorEnabled(true);
    EXPECT_EQ(child->updateColorCount, updates);
    EXPECT_EQ(child->getDisplayedColor(), ax::Color3B(10, 0, 0));
}

TEST(NodeColor, OpacityModifyRgbIsIgnoredByTheBase)
{
    Owned<ax::Node> node = newNode();
    // The base class ignores the setter, so the getter still says false and colour and opacity
    // keep their defaults.
    node->setOpacityModifyRGB(true);
    EXPECT_FALSE(node->isOpacityModifyRGB());
    EXPECT_EQ(node->getColor(), kWhite);
    EXPECT_EQ(node->getDisplayedOpacity(), 255);
}

TEST(NodeColor, CameraMaskReachesChildren)
{
    Owned<ax::Node> parent = newNode();
    Owned<ax::Node> child = newNode();
    parent->addChild(child.get());
    parent->setCameraMask(6, false);
    EXPECT_EQ(child->getCameraMask(), 1) << "children keep theirs without applyChildren";
    // The second argument defaults to passing the mask on to the children.
    parent->setCameraMask(6);
    EXPECT_EQ(child->getCameraMask(), 6);

    // A new child takes its parent's mask.
    Owned<ax::Node> late = newNode();
    // The mask is replaced, not merged: 8 | 6 would give 14.
    late->setCameraMask(8);
    parent->addChild(late.get());
    EXPECT_EQ(late->getCameraMask(), 6);
}

TEST(NodeColor, UserDataAndUserObject)
{
    Owned<ax::Node> node = newNode();
    int payload = 3;
    // A bare pointer that the node hands back as it is; the user object below is reference counted
    // instead.
    node->setUserData(&payload);
    EXPECT_EQ(node->getUserData(), &payload);

    Owned<ax::Node> first = newNode();
    Owned<ax::Node> second = newNode();
    node->setUserObject(first.get());
    EXPECT_EQ(first->getReferenceCount(), 2u);
    // Replacing the object releases the old one and retains the new; null just releases.
    node->setUserObject(second.get());
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 2u);
    node->setUserObject(nullptr);
    EXPECT_EQ(second->getReferenceCount(), 1u);
    EXPECT_EQ(node->getUserObject(), nullptr);
}

} // namespace
