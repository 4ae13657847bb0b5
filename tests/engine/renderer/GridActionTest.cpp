/*
 * Checks what starting, updating and stopping grid actions does to the grid installed on a
 * NodeGrid. The fixture puts one empty NodeGrid into the scene, and the tests call startWithTarget
 * and update by hand, so progress values are exact and no scheduler is involved. A started action
 * either installs a fresh active grid or takes over the installed one when a reuse is pending and
 * size and kind match. That state lives in the grid, so the order of the start calls within a test
 * matters. The last test covers refused targets and sizes.
 */
#include "engine/2d/GridAction.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/ReuseGrid.h"
#include "engine/2d/StopGrid.h"
#include "engine/2d/TiledGrid3DAction.h"
#include "engine/2d/Waves3D.h"
#include "engine/base/Director.h"
#include "engine/renderer/Grid3D.h"
#include "engine/renderer/TiledGrid3D.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using ax::Grid3D;
using ax::NodeGrid;
using ax::Size;
using ax::TiledGrid3D;
using ax::Vec2;
using ax::Vec3;
using ax::Waves3D;

// A tile effect that moves every tile up by its progress, for the install rules.
class TileLift : public ax::TiledGrid3DAction
{
public:
    // Returns an autoreleased action, or null when the base class refuses the duration and size.
    // The failed object is deleted directly because it has not been handed to the autorelease pool
    // yet.
    static TileLift* create(float duration, const Size& size)
    {
        auto* action = new TileLift();
        if (!action->initWithDuration(duration, size))
        {
            delete action;
            return nullptr;
        }
        action->autorelease();
        return action;
    }
    TileLift* clone() const override { return create(_duration, _gridSize); }
    void update(float t) override
    {
        for (int i = 0; i < static_cast<int>(_gridSize.width); ++i)
            for (int j = 0; j < static_cast<int>(_gridSize.height); ++j)
            {
                const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
                // Starts from the original tile, not the current one, so an update replaces the
                // previous lift instead of adding to it: 0.2 followed by 0.5 leaves the tile 0.5
                // up, not 0.7.
                ax::Quad3 q = getOriginalTile(pos);
                q.bl.y += t;
                q.br.y += t;
                q.tl.y += t;
                q.tr.y += t;
                setTile(pos, q);
            }
    }
};

class GridActionTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up has to end this one too, since the lines below use
        // _scene.
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        node = NodeGrid::create();
        // The scene holds the node for the rest of the test, so the raw pointer stays usable.
        _scene->addChild(node);
    }

    // The effect is null for a refused size; the last test relies on that, and the others pass
    // sizes that are accepted.
    static Waves3D* waves(const Size& size) { return Waves3D::create(1.0f, size, 2, 10.0f); }

    NodeGrid* node = nullptr;
};

TEST_F(GridActionTest, InstallReuseAndStopFollowTheGridsState)
{
    const Size size(8.0f, 6.0f);
    // Installs a fresh active grid of the action's size.
    waves(size)->startWithTarget(node);
    auto* first = dynamic_cast<Grid3D*>(node->getGrid());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isActive());
    EXPECT_EQ(first->getGridSize(), size);

    // Marked for two reuses: the next two actions of that size keep the grid and take its
    // current positions as their originals; the third installs a fresh grid.
    ax::ReuseGrid::create(2)->startWithTarget(node);
    EXPECT_EQ(first->getReuseGrid(), 2);
    const Vec2 pos(3.0f, 2.0f);
    // With 8 x 6 cells on a 64 x 64 window this vertex is laid out at (24, 21.33, 0). Finding (1,
    // 2, 3) among the originals below therefore shows that the reuse copied the current positions.
    first->setVertex(pos, Vec3(1.0f, 2.0f, 3.0f));
    waves(size)->startWithTarget(node);
    EXPECT_EQ(node->getGrid(), first);
    EXPECT_EQ(first->getReuseGrid(), 1);
    EXPECT_EQ(first->getOriginalVertex(pos), Vec3(1.0f, 2.0f, 3.0f));
    waves(size)->startWithTarget(node);
    EXPECT_EQ(node->getGrid(), first);
    EXPECT_EQ(first->getReuseGrid(), 0);
    // The extra reference keeps the replaced grid readable for the isActive check. It also keeps
    // its address occupied, so the fresh grid cannot land there and make the pointer comparison
    // fail by chance.
    first->retain();
    waves(size)->startWithTarget(node);
    EXPECT_NE(node->getGrid(), first);
    EXPECT_FALSE(first->isActive()); // switched off before the fresh grid went in
    first->release();

    // Another size without reuse: a fresh grid of that size.
    waves(Size(4.0f, 3.0f))->startWithTarget(node);
    EXPECT_EQ(node->getGrid()->getGridSize(), Size(4.0f, 3.0f));

    // StopGrid switches the grid off and leaves it installed; ReuseGrid then leaves it alone.
    ax::GridBase* grid = node->getGrid();
    ax::StopGrid::create()->startWithTarget(node);
    EXPECT_EQ(node->getGrid(), grid);
    EXPECT_FALSE(grid->isActive());
    // A pending count is only given to an active grid. Here the grid is off, so the count stays at
    // 0 instead of becoming 3.
    ax::ReuseGrid::create(3)->startWithTarget(node);
    EXPECT_EQ(grid->getReuseGrid(), 0);
    ax::StopGrid::create()->startWithTarget(node); // already inactive: nothing changes
    EXPECT_FALSE(grid->isActive());
}

TEST_F(GridActionTest, AStoppedGridLeavesTheChildrenDrawnDirectly)
{
    // Counts its draw calls, which happen whether the node draws through the grid or directly.
    struct Probe : ax::Node
    {
        int draws = 0;
        void draw(ax::Renderer*, const ax::Mat4&, uint32_t) override { ++draws; }
    };
    auto* child = new Probe();
    child->init();
    node->addChild(child);
    // The parent took its own reference in addChild, so the one from new is given back; child
    // stays valid while node holds it.
    child->release();
    waves(Size(2.0f, 2.0f))->startWithTarget(node);
    ax::GridBase* grid = node->getGrid();
    frame();
    EXPECT_NE(grid->getGridRenderTarget(), nullptr); // the frame drew through the grid
    ax::StopGrid::create()->startWithTarget(node);
    grid->retain();
    // The target from the first frame is remembered, because a stopped grid must keep the same one
    // through the next frame.
    const auto* target = grid->getGridRenderTarget();
    frame();
    EXPECT_EQ(grid->getGridRenderTarget(), target); // no further capture
    // One draw was captured through the active grid and one went directly to the window, so
    // stopping the grid does not lose the child.
    EXPECT_EQ(child->draws, 2);
    grid->release();
}

TEST_F(GridActionTest, AGridOfTheOtherKindIsNeitherReusedNorWritten)
{
    const Size size(4.0f, 3.0f);
    TileLift::create(1.0f, size)->startWithTarget(node);
    auto* tiled = dynamic_cast<TiledGrid3D*>(node->getGrid());
    ASSERT_NE(tiled, nullptr);
    ax::ReuseGrid::create(1)->startWithTarget(node);
    // A copy, not a reference, so later writes to the grid would show up in the comparison.
    const std::vector<float> before = tiled->getVertices();

    Waves3D* effect = waves(size);
    // The sizes match and a reuse is pending, but this effect needs a Grid3D. The tiled grid stays
    // installed with its count untouched, and the update must cope with a grid it cannot write to.
    effect->startWithTarget(node);
    effect->update(0.3f);
    EXPECT_EQ(node->getGrid(), tiled);
    EXPECT_EQ(tiled->getReuseGrid(), 1); // not taken
    EXPECT_EQ(tiled->getVertices(), before);
}

TEST_F(GridActionTest, TheReverseAtAQuarterEqualsTheOriginalAtThreeQuarters)
{
    const Size size(4.0f, 3.0f);
    Waves3D* effect = waves(size);
    effect->startWithTarget(node);
    effect->update(0.75f);
    const std::vector<float> forward = dynamic_cast<Grid3D*>(node->getGrid())->getVertices();

    NodeGrid* other = NodeGrid::create();
    _scene->addChild(other);
    ax::ActionInterval* reverse = effect->reverse();
    ASSERT_NE(dynamic_cast<ax::ReverseTime*>(reverse), nullptr);
    reverse->startWithTarget(other);
    // The reversed action runs its inner action at 1 - 0.25 = 0.75. These values are exact in
    // binary floating point, which is why the two vertex lists can be compared for equality
    // without a tolerance.
    reverse->update(0.25f);
    EXPECT_EQ(dynamic_cast<Grid3D*>(other->getGrid())->getVertices(), forward);
}

TEST_F(GridActionTest, UpdatesReadOnlyTheOriginalPositions)
{
    Waves3D* effect = waves(Size(4.0f, 3.0f));
    effect->startWithTarget(node);
    effect->update(0.2f);
    const std::vector<float> once = dynamic_cast<Grid3D*>(node->getGrid())->getVertices();
    // A detour through another progress value: if updates built on the current positions, the
    // second 0.2 would not reproduce the first.
    effect->update(0.7f);
    effect->update(0.2f);
    EXPECT_EQ(dynamic_cast<Grid3D*>(node->getGrid())->getVertices(), once);
    // Cells are 64 / 4 = 16 wide and 64 / 3 high, so vertex (1, 1) still has its laid-out position
    // after three updates.
    EXPECT_EQ(effect->getOriginalVertex(Vec2(1.0f, 1.0f)), Vec3(16.0f, 64.0f / 3.0f, 0.0f));
}

TEST_F(GridActionTest, BadTargetsAndSizesAreRefusedWithOneLine)
{
    vorn::test::LogCapture log;
    ax::Node* plain = ax::Node::create();
    Waves3D* effect = waves(Size(2.0f, 2.0f));
    effect->startWithTarget(plain);
    effect->update(0.5f); // no grid node: nothing to write
    ax::StopGrid::create()->startWithTarget(plain);
    ax::ReuseGrid::create(1)->startWithTarget(plain);
    // One line for each of the three starts; the update without a grid adds none.
    EXPECT_EQ(log.count("is not a NodeGrid"), 3u) << log.text();

    // Zero, fractional and negative sizes, then one that is whole and positive but too large: 301
    // x 301 = 90,601 vertices, more than the 65,536 that a 16-bit index can reach.
    for (const Size size : {Size(0.0f, 1.0f), Size(2.5f, 2.0f), Size(-3.0f, 2.0f), Size(300.0f, 300.0f)})
    {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        log.clear();
        EXPECT_EQ(waves(size), nullptr);
        EXPECT_TRUE(log.contains("Grid3DAction::initWithDuration: refused the grid size")) << log.text();
    }
    log.clear();
    // Four corners per tile make 80,000 vertices, over the 16-bit limit, although a Grid3D of this
    // size would need just 201 x 101 = 20,301.
    EXPECT_EQ(TileLift::create(1.0f, Size(200.0f, 100.0f)), nullptr); // 20,000 tiles
    EXPECT_TRUE(log.contains("TiledGrid3DAction::initWithDuration: refused the grid size")) << log.text();
}

} // namespace
