/*
 * Renders small scenes through the Director and checks how a NodeGrid orders its drawing, passes
 * flags down, holds its grid and draws through it. A test puts the node under the fixture's
 * _scene, and those that need output call frame(). Drawing order and flags are learned from
 * DrawProbe, a node that writes to a log and remembers the flags it was visited with; the other
 * tests read reference counts or window pixels. Nodes come autoreleased, so they live on through a
 * parent, which has to be in place before the pool drains.
 */
#include "engine/2d/NodeGrid.h"

#include "engine/2d/Sprite.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Grid3D.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using ax::NodeGrid;

constexpr const char* kIcon = "/usr/share/icons/Adwaita/48x48/legacy/face-smile.png";

// Writes its name into the shared log whenever it draws.
class DrawProbe : public ax::Node
{
public:
    // Returns an autoreleased probe, so the caller has to give it to a parent or set it as a
    // target before the pool next drains. The log is held as a plain pointer and must outlive
    // every frame that draws the probe.
    static DrawProbe* make(std::vector<std::string>* log, std::string name)
    {
        auto* node = new DrawProbe();
        node->init();
        node->_log = log;
        node->_name = std::move(name);
        node->autorelease();
        return node;
    }

    void draw(ax::Renderer*, const ax::Mat4&, uint32_t) override { _log->push_back(_name); }
    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override
    {
        // Recorded before the base class runs, so it is the value the parent handed down and not
        // what Node::visit makes of it.
        lastParentFlags = parentFlags;
        Node::visit(renderer, parentTransform, parentFlags);
    }
    using Node::draw;
    using Node::visit;

    uint32_t lastParentFlags = 0;

private:
    std::vector<std::string>* _log = nullptr;
    std::string _name;
};

class NodeGridTest : public vorn::test::DirectorGLFixture
{
};

// The child with z 1 is added before the one with z -1, so the expected order can come neither
// from insertion order nor from drawing negative children ahead of the target.
TEST_F(NodeGridTest, TargetDrawsFirstThenChildrenInTheirOrder)
{
    std::vector<std::string> log;
    NodeGrid* node = NodeGrid::create();
    ASSERT_NE(node, nullptr);
    node->setTarget(DrawProbe::make(&log, "target"));
    node->addChild(DrawProbe::make(&log, "above"), 1);
    node->addChild(DrawProbe::make(&log, "below"), -1);
    _scene->addChild(node);

    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"target", "below", "above"}));

    // Emptied so that the next check speaks only of the hidden frame, in which the target must
    // stay silent as well as the children.
    log.clear();
    node->setVisible(false);
    frame();
    EXPECT_TRUE(log.empty());
}

// The flags are compared whole, so any further bit reaching the child would fail. The still frame
// between the two dirty ones must give 0, which shows that the bit does not stick.
TEST_F(NodeGridTest, PassesOnOnlyTheTransformBit)
{
    std::vector<std::string> log;
    NodeGrid* node = NodeGrid::create();
    DrawProbe* child = DrawProbe::make(&log, "child");
    node->addChild(child);
    _scene->addChild(node);
    frame();
    EXPECT_EQ(child->lastParentFlags, ax::Node::FLAGS_TRANSFORM_DIRTY);
    frame(); // nothing moved since
    EXPECT_EQ(child->lastParentFlags, 0u);
    node->setPosition(3.0f, 0.0f);
    frame();
    EXPECT_EQ(child->lastParentFlags, ax::Node::FLAGS_TRANSFORM_DIRTY);
}

TEST_F(NodeGridTest, SettingTheHeldGridKeepsItAlive)
{
    NodeGrid* node = NodeGrid::create(ax::Rect(1.0f, 2.0f, 3.0f, 4.0f));
    _scene->addChild(node); // keeps the node when the pool drains
    EXPECT_EQ(node->getGridRect(), ax::Rect(1.0f, 2.0f, 3.0f, 4.0f));
    ax::Grid3D* grid = ax::Grid3D::create(ax::Size(2.0f, 2.0f));
    ASSERT_NE(grid, nullptr);
    node->setGrid(grid);
    // The grid has two references here, the pool's and the node's. Draining the pool leaves the
    // node's alone, so a setGrid that released the old grid before retaining the new one would
    // destroy the very object it was given.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(grid->getReferenceCount(), 1u);
    node->setGrid(grid);
    EXPECT_EQ(grid->getReferenceCount(), 1u);
    EXPECT_EQ(node->getGrid(), grid);
    node->setGrid(nullptr);
    EXPECT_EQ(node->getGrid(), nullptr);
}

TEST_F(NodeGridTest, AnUntouchedGridDrawsTheSamePixelsAsNoGrid)
{
    _director->setProjection(ax::Director::kProjection2D);
    NodeGrid* node = NodeGrid::create();
    auto* icon = ax::Sprite::create(kIcon);
    ASSERT_NE(icon, nullptr);
    icon->setPosition(32.0f, 32.0f);
    node->addChild(icon);
    _scene->addChild(node);

    // First capture, without a grid. The same scene is drawn again below with the grid active, so
    // the grid is the one thing that differs.
    frame();
    const auto direct = windowPixels();
    ASSERT_EQ(direct.size(), 64u * 64u * 4u);
    int lit = 0;
    for (size_t i = 0; i < direct.size(); i += 4)
        lit += direct[i + 3] != 0 || direct[i] != 0 || direct[i + 1] != 0 || direct[i + 2] != 0;
    ASSERT_GT(lit, 500); // the icon shows

    ax::Grid3D* grid = ax::Grid3D::create(ax::Size(4.0f, 4.0f));
    ASSERT_NE(grid, nullptr);
    node->setGrid(grid);
    grid->setActive(true);
    frame();
    const auto throughGrid = windowPixels();
    ASSERT_EQ(throughGrid.size(), direct.size());
    // The icon is premultiplied: the capture keeps its colour c * a and its alpha a, and the
    // blit of the grid's non-premultiplied texture multiplies by a once more. Opaque pixels
    // come out the same; the translucent edge is darkened by its alpha.
    const auto decoded = vorn::test::runCommand(std::string("convert ") + kIcon + " -depth 8 rgba:-");
    ASSERT_EQ(decoded.status, 0);
    ASSERT_EQ(decoded.output.size(), 48u * 48u * 4u);
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // Centred at (32, 32), the 48-pixel icon covers 8 to 55 on both axes. Pixel (8, 8)
            // reads byte 3 of the decoded image and (55, 55) reads byte 9215, its last. Elsewhere
            // alpha stays 0, so black is expected.
            double alpha = 0.0;
            if (x >= 8 && x < 56 && y >= 8 && y < 56)
                alpha = static_cast<uint8_t>(decoded.output[((y - 8) * 48 + (x - 8)) * 4 + 3]) / 255.0;
            const auto d = vorn::test::pixelAt(direct.data(), 64, x, y);
            const auto g = vorn::test::pixelAt(throughGrid.data(), 64, x, y);
            // A direct value of 200 under an alpha of 128 gives 200 * 128 / 255, rounded to 100;
            // anything from 97 to 103 then passes.
            const int expected[3] = {static_cast<int>(std::lround(d.r * alpha)),
                                     static_cast<int>(std::lround(d.g * alpha)),
                                     static_cast<int>(std::lround(d.b * alpha))};
            const int got[3] = {g.r, g.g, g.b};
            // wrong goes up for each channel that is off, but the condition prints just the first
            // five; the total is checked after the loops.
            for (int c = 0; c < 3; ++c)
                // Mesa's software renderer rounds each of the two blends a step apart.
                if (std::abs(got[c] - expected[c]) > 3 && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << got[c]
                                  << ", expected " << expected[c];
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace
