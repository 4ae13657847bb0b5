#include "engine/base/Utils.h"

#include "engine/2d/Node.h"
#include "engine/base/AffineTransform.h"
#include "tests/engine/2d/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::test::newNode;
using vorn::test::Owned;

// root
// ├── a        (named "a")
// │   └── deep (named "target")
// └── b
//     └── c    (named "target")
struct UtilsTree
{
    UtilsTree()
    {
        a->setName("a");
        deep->setName("target");
        c->setName("target");
        root->addChild(a.get());
        a->addChild(deep.get());
        root->addChild(b.get());
        b->addChild(c.get());
    }

    Owned<ax::Node> root = newNode();
    Owned<ax::Node> a = newNode();
    Owned<ax::Node> deep = newNode();
    Owned<ax::Node> b = newNode();
    Owned<ax::Node> c = newNode();
};

TEST(UtilsFindChildTest, DirectChildFirstThenDepthFirst)
{
    UtilsTree tree;
    EXPECT_EQ(ax::utils::findChild(tree.root.get(), "a"), tree.a.get());
    // No direct child named target: the first child's subtree is searched first.
    EXPECT_EQ(ax::utils::findChild(tree.root.get(), "target"), tree.deep.get());
    EXPECT_EQ(ax::utils::findChild(tree.b.get(), "target"), tree.c.get());

    // A direct child wins over a deeper one found earlier in depth-first order.
    Owned<ax::Node> direct = newNode();
    direct->setName("target");
    tree.root->addChild(direct.get());
    EXPECT_EQ(ax::utils::findChild(tree.root.get(), "target"), direct.get());

    EXPECT_EQ(ax::utils::findChild(tree.root.get(), "missing"), nullptr);
    EXPECT_EQ(ax::utils::findChild(tree.root.get(), ""), nullptr);
    EXPECT_EQ(ax::utils::findChild(nullptr, "a"), nullptr);
}

TEST(UtilsFindChildren, CollectsEveryMatchInEnumerationOrder)
{
    UtilsTree tree;
    EXPECT_EQ(ax::utils::findChildren(*tree.root, "//target"),
              (std::vector<ax::Node*>{tree.deep.get(), tree.c.get()}));
    EXPECT_EQ(ax::utils::findChildren(*tree.root, "a"), (std::vector<ax::Node*>{tree.a.get()}));
    EXPECT_TRUE(ax::utils::findChildren(*tree.root, "target").empty());
}

TEST(UtilsCascadeBoundingBox, MergesVisibleDescendantsInWorldSpace)
{
    Owned<ax::Node> root = newNode();
    root->setPosition(10.0f, 20.0f);

    Owned<ax::Node> child = newNode();
    child->setContentSize(ax::Size(4.0f, 6.0f));
    child->setPosition(-5.0f, 1.0f);
    child->setScale(2.0f);
    root->addChild(child.get());

    Owned<ax::Node> grandchild = newNode();
    grandchild->setContentSize(ax::Size(1.0f, 1.0f));
    grandchild->setPosition(10.0f, 10.0f);
    child->addChild(grandchild.get());

    // Invisible subtrees and nodes without area add nothing.
    Owned<ax::Node> hidden = newNode();
    hidden->setContentSize(ax::Size(100.0f, 100.0f));
    hidden->setVisible(false);
    root->addChild(hidden.get());
    Owned<ax::Node> flat = newNode();
    flat->setContentSize(ax::Size(50.0f, 0.0f));
    root->addChild(flat.get());

    // child: world origin (5, 21), scale 2: (5, 21)-(13, 33). grandchild at child (10, 10):
    // world (25, 41)-(27, 43). The root has no content size.
    const ax::Rect box = ax::utils::getCascadeBoundingBox(root.get());
    EXPECT_FLOAT_EQ(box.origin.x, 5.0f);
    EXPECT_FLOAT_EQ(box.origin.y, 21.0f);
    EXPECT_FLOAT_EQ(box.size.width, 22.0f);
    EXPECT_FLOAT_EQ(box.size.height, 22.0f);

    // Its own content joins in with the world transform of the node.
    root->setContentSize(ax::Size(1.0f, 1.0f));
    const ax::Rect withOwn = ax::utils::getCascadeBoundingBox(root.get());
    EXPECT_EQ(withOwn, ax::Rect(5.0f, 20.0f, 22.0f, 23.0f));

    Owned<ax::Node> empty = newNode();
    EXPECT_EQ(ax::utils::getCascadeBoundingBox(empty.get()), ax::Rect());
    EXPECT_EQ(ax::utils::getCascadeBoundingBox(nullptr), ax::Rect());
}

} // namespace
