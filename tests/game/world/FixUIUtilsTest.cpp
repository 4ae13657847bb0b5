/*
 * Checks the layout helpers on live nodes: fixCSB fits the direct children named "background" and
 * "content" to the visible size, while stretchWidth and stretchHeight switch on stretching in a
 * node's layout component and lay it out at once. The nodes from child() start at size 10 x 10 and
 * position (3, 4), so those two values are how a test recognises one that was left alone. Null
 * nodes and nodes without a layout component have to be accepted with no effect.
 */
#include "game/world/FixUIUtils.h"

#include "engine/2d/Node.h"
#include "engine/ui/LayoutComponent.h"
#include "tests/support/DirectorGLFixture.h"

#include <gtest/gtest.h>

namespace
{

using ax::Size;
using ax::Vec2;
using ax::ui::LayoutComponent;

class FixUIUtilsTest : public vorn::test::DirectorGLFixture
{
protected:
    // create() returns an autoreleased node and the parent then holds it, so the returned pointer
    // stays good for as long as the parent keeps the child.
    ax::Node* child(ax::Node* parent, const char* name)
    {
        ax::Node* node = ax::Node::create();
        node->setName(name);
        node->setContentSize(Size(10, 10));
        node->setPosition(3, 4);
        parent->addChild(node);
        return node;
    }
};

TEST_F(FixUIUtilsTest, FixCsbFitsBackgroundAndContentOnly)
{
    const Size visible = _director->getVisibleSize();
    ax::Node* root = ax::Node::create();
    _scene->addChild(root);
    ax::Node* background = child(root, "background");
    ax::Node* content = child(root, "content");
    // These three each miss one condition: another name, another letter case, and the right name
    // one level too deep.
    ax::Node* title = child(root, "title");
    ax::Node* capital = child(root, "Background");
    ax::Node* grandchild = child(content, "background");
    // A child of "content" that stretches with it: laid out again by the fix.
    ax::Node* stretched = child(content, "bar");
    LayoutComponent* layout = LayoutComponent::bindLayoutComponent(stretched);
    // The Center edge ties the bar to both sides of its parent. With no margins set, the stretched
    // width equals the parent's, so it reaches the visible width only if it is laid out after
    // "content" has grown.
    layout->setHorizontalEdge(LayoutComponent::HorizontalEdge::Center);
    layout->setStretchWidthEnabled(true);
    stretched->setAnchorPoint(Vec2(0, 0));

    FixUIUtils::fixCSB(root);

    EXPECT_EQ(background->getContentSize(), visible);
    EXPECT_EQ(background->getPosition(), Vec2(visible.width * 0.5f, visible.height * 0.5f));
    EXPECT_EQ(content->getContentSize(), visible);
    // "content" is resized but not moved; only the background is centred.
    EXPECT_EQ(content->getPosition(), Vec2(3, 4));
    EXPECT_EQ(stretched->getContentSize().width, visible.width);
    for (ax::Node* untouched : {title, capital, grandchild})
    {
        EXPECT_EQ(untouched->getContentSize(), Size(10, 10)) << untouched->getName();
        EXPECT_EQ(untouched->getPosition(), Vec2(3, 4)) << untouched->getName();
    }
    FixUIUtils::fixCSB(nullptr);
}

TEST_F(FixUIUtilsTest, StretchTurnsOnTheLayoutComponentsStretching)
{
    ax::Node* parent = ax::Node::create();
    parent->setContentSize(Size(200, 100));
    _scene->addChild(parent);
    ax::Node* wide = child(parent, "wide");
    wide->setAnchorPoint(Vec2(0, 0));
    LayoutComponent* wideLayout = LayoutComponent::bindLayoutComponent(wide);
    wideLayout->setHorizontalEdge(LayoutComponent::HorizontalEdge::Center);
    wideLayout->setLeftMargin(20);
    wideLayout->setRightMargin(30);
    ax::Node* tall = child(parent, "tall");
    tall->setAnchorPoint(Vec2(0, 0));
    LayoutComponent* tallLayout = LayoutComponent::bindLayoutComponent(tall);
    tallLayout->setVerticalEdge(LayoutComponent::VerticalEdge::Center);
    tallLayout->setTopMargin(10);
    tallLayout->setBottomMargin(20);

    FixUIUtils::stretchWidth(wide);
    FixUIUtils::stretchHeight(tall);

    EXPECT_TRUE(wideLayout->isStretchWidthEnabled());
    // The parent's 200 less the margins 20 and 30 leaves 150, and with the anchor at 0 the node
    // starts at its left margin. For the height, 100 - 10 - 20 = 70, starting at the bottom margin
    // 20.
    EXPECT_EQ(wide->getContentSize().width, 150);
    EXPECT_EQ(wide->getPositionX(), 20);
    EXPECT_TRUE(tallLayout->isStretchHeightEnabled());
    EXPECT_EQ(tall->getContentSize().height, 70);
    EXPECT_EQ(tall->getPositionY(), 20);

    // Without a layout component nothing changes.
    ax::Node* plain = child(parent, "plain");
    FixUIUtils::stretchWidth(plain);
    FixUIUtils::stretchHeight(plain);
    EXPECT_EQ(plain->getContentSize(), Size(10, 10));
    EXPECT_EQ(plain->getPosition(), Vec2(3, 4));
    FixUIUtils::stretchWidth(nullptr);
    FixUIUtils::stretchHeight(nullptr);
}

} // namespace
