/*
 * Checks how visiting a node tree orders the draws, skips nodes, combines transforms and uses the
 * Director's model-view stack. The tests build a small tree, call visit on its root with a chosen
 * parent matrix and flags, then compare what the nodes recorded while drawing. Journal nodes in
 * one test write to the same vector of strings, so the order of its entries is the draw order. The
 * stack tests read the Director's stack from inside draw, because it is back at its starting depth
 * once visit returns. Where a test visits the same tree repeatedly, later expectations rest on the
 * flags and cached matrices left by earlier visits.
 */
#include "engine/2d/Node.h"

#include "engine/2d/Camera.h"
#include "engine/base/Director.h"
#include "tests/engine/2d/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::test::JournalNode;
using vorn::test::Owned;

// The local owner gives up its reference on return, so the raw pointer stays valid only through
// the reference the parent took in addChild. Use it only while the parent keeps the child.
JournalNode* addJournal(ax::Node* parent, std::vector<std::string>* journal, const std::string& label, int z)
{
    Owned<JournalNode> child = JournalNode::make(journal, label);
    parent->addChild(child.get(), z);
    return child.get();
}

TEST(NodeVisit, NegativeChildrenBeforeTheParentTheRestAfter)
{
    // Declared before the nodes so that it is destroyed after them: they write through a pointer
    // to it.
    std::vector<std::string> journal;
    Owned<JournalNode> parent = JournalNode::make(&journal, "p");
    // Added out of order: the visit sorts them.
    addJournal(parent.get(), &journal, "z1", 1);
    addJournal(parent.get(), &journal, "z-1", -1);
    addJournal(parent.get(), &journal, "z0", 0);
    addJournal(parent.get(), &journal, "z-2", -2);
    parent->visit(nullptr, ax::Mat4(), 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"z-2:draw", "z-1:draw", "p:draw", "z0:draw", "z1:draw"}));
}

TEST(NodeVisit, InvisibleNodeSkipsItsSubtree)
{
    std::vector<std::string> journal;
    Owned<JournalNode> parent = JournalNode::make(&journal, "p");
    JournalNode* child = addJournal(parent.get(), &journal, "c", 0);
    addJournal(child, &journal, "g", -1);
    child->setVisible(false);
    parent->visit(nullptr, ax::Mat4(), 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"p:draw"}));

    // Visible again: the transform is recomputed and passed down as changed.
    parent->visit(nullptr, ax::Mat4(), 0);
    // Both flags are cleared by hand, so the two expectations after setVisible(true) can only pass
    // if that call sets them.
    child->_transformUpdated = false;
    child->_transformDirty = false;
    child->setVisible(true);
    EXPECT_TRUE(child->_transformUpdated);
    EXPECT_TRUE(child->_transformDirty);
    journal.clear();
    parent->visit(nullptr, ax::Mat4(), 0);
    // The grandchild has z -1, so within the child's subtree it draws before the child itself.
    EXPECT_EQ(journal, (std::vector<std::string>{"p:draw", "g:draw", "c:draw"}));
    EXPECT_EQ(child->lastDrawFlags & ax::Node::FLAGS_TRANSFORM_DIRTY, ax::Node::FLAGS_TRANSFORM_DIRTY);
}

TEST(NodeVisit, CameraMaskMissSkipsTheDrawButVisitsTheChildren)
{
    std::vector<std::string> journal;
    Owned<JournalNode> parent = JournalNode::make(&journal, "p");
    JournalNode* hidden = addJournal(parent.get(), &journal, "hidden", 0);
    JournalNode* shown = addJournal(hidden, &journal, "shown", 0);
    JournalNode* below = addJournal(hidden, &journal, "below", -1);
    // The false argument keeps a mask from spreading to the children; otherwise setting the
    // parent's mask last would overwrite the other three.
    hidden->setCameraMask(4, false);
    shown->setCameraMask(2, false);
    below->setCameraMask(3, false);
    parent->setCameraMask(2, false);

    Owned<ax::Camera> camera(new ax::Camera());
    // A node draws when its mask shares a bit with this flag: 4 & 0x10002 is 0, while masks 2 and
    // 3 both give 2.
    camera->setCameraFlag(0x10002);
    {
        vorn::test::VisitingCameraScope scope(camera.get());
        parent->visit(nullptr, ax::Mat4(), 0);
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"p:draw", "below:draw", "shown:draw"}));
    EXPECT_EQ(hidden->drawCount, 0);

    // Without a visiting camera every node draws.
    journal.clear();
    parent->visit(nullptr, ax::Mat4(), 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"p:draw", "below:draw", "hidden:draw", "shown:draw"}));
}

TEST(NodeVisit, ModelViewIsRecomputedOnlyWhenDirty)
{
    std::vector<std::string> journal;
    Owned<JournalNode> parent = JournalNode::make(&journal, "p");
    JournalNode* child = addJournal(parent.get(), &journal, "c", 0);
    child->setPosition(5, 0);

    ax::Mat4 first;
    ax::Mat4::createTranslation(100, 0, 0, &first);
    parent->visit(nullptr, first, 0);
    // m[12] holds the x translation: 100 from the matrix passed in, 0 from the parent and 5 from
    // the child.
    EXPECT_FLOAT_EQ(child->getModelViewTransform().m[12], 105.0f);
    EXPECT_EQ(child->lastDrawFlags, ax::Node::FLAGS_TRANSFORM_DIRTY | ax::Node::FLAGS_CONTENT_SIZE_DIRTY);

    // Clean flags and a new parent matrix: the cached matrices stay.
    ax::Mat4 second;
    ax::Mat4::createTranslation(200, 0, 0, &second);
    parent->visit(nullptr, second, 0);
    EXPECT_FLOAT_EQ(child->getModelViewTransform().m[12], 105.0f);
    EXPECT_EQ(child->lastDrawFlags, 0u);

    // The parent's dirty flag reaches the child.
    parent->visit(nullptr, second, ax::Node::FLAGS_TRANSFORM_DIRTY);
    // 200 + 5: the matrix ignored by the previous visit is now taken in.
    EXPECT_FLOAT_EQ(child->getModelViewTransform().m[12], 205.0f);
    EXPECT_EQ(child->lastDrawFlags, ax::Node::FLAGS_TRANSFORM_DIRTY);

    // The child's own change does too.
    child->setPosition(6, 0);
    // No flag is passed in, so only the child's own change can trigger the recomputation: 200 + 6
    // = 206.
    parent->visit(nullptr, second, 0);
    EXPECT_FLOAT_EQ(child->getModelViewTransform().m[12], 206.0f);
    EXPECT_FLOAT_EQ(child->lastDrawTransform.m[12], 206.0f);
}

TEST(NodeVisit, VisitUsesAndRestoresTheDirectorModelViewStack)
{
    ax::Director* director = ax::Director::getInstance();
    // Depths are compared with this starting value, so the test does not depend on what the stack
    // already holds.
    const size_t depth = director->getMatrixStackDepth(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);

    class TopRecorder : public ax::Node
    {
    public:
        void draw(ax::Renderer*, const ax::Mat4&, uint32_t) override
        {
            top = getDirector()->getMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
        }
        ax::Mat4 top;
    };
    Owned<TopRecorder> node(new TopRecorder());
    node->setPosition(7, 8);
    node->visit(nullptr, ax::Mat4(), 0);
    EXPECT_FLOAT_EQ(node->top.m[12], 7.0f);
    EXPECT_FLOAT_EQ(node->top.m[13], 8.0f);
    EXPECT_EQ(director->getMatrixStackDepth(ax::MatrixStackType::MATRIX_STACK_MODELVIEW), depth);
}

// Records the model-view top of the Director's stack in draw; optionally loads another
// matrix into it there, as nodes that draw in a space of their own do.
class StackTopRecorder : public ax::Node
{
public:
    explicit StackTopRecorder(float x, bool loadInDraw = false) : _loadInDraw(loadInDraw)
    {
        setPosition(x, 0);
    }
    void draw(ax::Renderer*, const ax::Mat4&, uint32_t) override
    {
        ax::Director* director = getDirector();
        // Read before the optional load below, so the record shows what visit prepared for this
        // node.
        top = director->getMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
        depth = director->getMatrixStackDepth(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
        if (_loadInDraw)
        {
            ax::Mat4 elsewhere;
            ax::Mat4::createTranslation(1000.0f, 0.0f, 0.0f, &elsewhere);
            // This replaces the top entry and pushes nothing, so the depth is unaffected.
            director->loadMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW, elsewhere);
        }
    }
    ax::Mat4 top;
    size_t depth = 0;

private:
    bool _loadInDraw;
};

TEST(NodeVisit, EachDrawSeesItsOwnMatrixOnTheStackAndLoadsStayOnTheStack)
{
    ax::Director* director = ax::Director::getInstance();
    const size_t depth = director->getMatrixStackDepth(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
    // The parent draws, and loads x = 1000, before "above" is visited. If that matrix leaked into
    // the child's transform, "above" would record 1002 instead of 112.
    Owned<StackTopRecorder> parent(new StackTopRecorder(10.0f, true));
    auto* below = new StackTopRecorder(1.0f);
    auto* above = new StackTopRecorder(2.0f, true);
    auto* grandchild = new StackTopRecorder(3.0f);
    parent->addChild(below, -1);
    parent->addChild(above, 1);
    above->addChild(grandchild);
    // addChild has taken its own reference, so dropping the one from new leaves the tree as owner.
    // Releasing before addChild would destroy the node.
    below->release();
    above->release();
    grandchild->release();

    ax::Mat4 root;
    ax::Mat4::createTranslation(100.0f, 0.0f, 0.0f, &root);
    // Twice: the second visit runs on the clean tree, with every matrix cached.
    for (int pass = 0; pass < 2; ++pass)
    {
        parent->visit(nullptr, root, pass == 0 ? ax::Node::FLAGS_TRANSFORM_DIRTY : 0u);
        const struct
        {
            const StackTopRecorder* node;
            // Expected x adds up along the path from the root matrix: 100 + 10 = 110 for the
            // parent, then 111 and 112 for its children, and 112 + 3 = 115 for the grandchild.
            float x;
            // Stack entries above the starting depth, one for each node on the path from the
            // parent down.
            size_t levels;
        } cases[] = {
            {parent.get(), 110.0f, 1}, {below, 111.0f, 2}, {above, 112.0f, 2}, {grandchild, 115.0f, 3}};
        for (const auto& c : cases)
        {
            EXPECT_FLOAT_EQ(c.node->top.m[12], c.x) << "pass " << pass << " x " << c.x;
            EXPECT_EQ(c.node->depth, depth + c.levels) << "pass " << pass << " x " << c.x;
            // A matrix loaded into the stack in draw never reaches the node's own.
            EXPECT_FLOAT_EQ(c.node->getModelViewTransform().m[12], c.x) << "pass " << pass << " x " << c.x;
        }
        EXPECT_EQ(director->getMatrixStackDepth(ax::MatrixStackType::MATRIX_STACK_MODELVIEW), depth);
    }
}

TEST(NodeVisit, NormalizedPositionFollowsTheParentSize)
{
    std::vector<std::string> journal;
    Owned<JournalNode> parent = JournalNode::make(&journal, "p");
    parent->setContentSize(ax::Size(200, 100));
    JournalNode* child = addJournal(parent.get(), &journal, "c", 0);
    child->setPositionNormalized(ax::Vec2(0.5f, 0.25f));
    parent->visit(nullptr, ax::Mat4(), 0);
    // 200 × 0.5 = 100 and 100 × 0.25 = 25. The position is resolved during the visit.
    EXPECT_EQ(child->getPosition(), ax::Vec2(100, 25));

    parent->setContentSize(ax::Size(400, 100));
    parent->visit(nullptr, ax::Mat4(), 0);
    EXPECT_EQ(child->getPosition(), ax::Vec2(200, 25));
    EXPECT_FLOAT_EQ(child->getModelViewTransform().m[12], 200.0f);

    // A plain position ends the normalized mode.
    child->setPosition(1, 1);
    parent->setContentSize(ax::Size(10, 10));
    parent->visit(nullptr, ax::Mat4(), 0);
    // Were the normalized position still in force, the 10 × 10 parent would give (5, 2.5).
    EXPECT_EQ(child->getPosition(), ax::Vec2(1, 1));

    // A root has no parent size to follow: its position stays.
    parent->setPositionNormalized(ax::Vec2(1, 1));
    parent->visit(nullptr, ax::Mat4(), 0);
    EXPECT_EQ(parent->getPosition(), ax::Vec2(0, 0));
}

} // namespace
