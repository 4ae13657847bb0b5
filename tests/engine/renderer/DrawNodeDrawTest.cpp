#include "engine/2d/DrawNode.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

using ax::Color4B;
using ax::DrawNode;
using ax::Vec2;
using Pixel = std::array<uint8_t, 4>;

class DrawNodeProbe : public DrawNode
{
public:
    using DrawNode::_linesCommand;
    using DrawNode::_pointsCommand;
    using DrawNode::_trianglesCommand;

    static DrawNodeProbe* create()
    {
        auto* node = new DrawNodeProbe();
        node->init();
        node->autorelease();
        return node;
    }
};

// Draws through the Director's renderer with a pixel-exact 2D projection over a 64 x 64
// view and reads the window back; (x, y) count from the bottom left.
class DrawNodeDrawTest : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 64, 64);
        ax::Director::getInstance()->setProjection(ax::Director::kProjection2D);
        ax::Director::getInstance()->getRenderer()->setViewPort(0, 0, 64, 64);
        // The desktop view turns shader point sizes on; this context stands in for it.
        glEnable(GL_PROGRAM_POINT_SIZE);
    }

    void TearDown() override
    {
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        BackendGLFixture::TearDown();
    }

    std::vector<Pixel> render(ax::Node* node)
    {
        ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
        renderer->clearDrawStats();
        renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
        node->visit(renderer, ax::Mat4(), 0);
        renderer->render();
        drawnVertices = renderer->getDrawnVertices();
        renderer->beginRenderPass();
        renderer->endRenderPass();
        std::vector<Pixel> window(64 * 64);
        renderer->readPixels(renderer->getDefaultRenderTarget(),
                             [&](const ax::backend::PixelBufferDescriptor& pixels)
                             {
                                 ASSERT_GE(pixels.data.getSize(), 64u * 64u * 4u);
                                 for (int row = 0; row < 64; ++row)
                                     for (int x = 0; x < 64; ++x)
                                         std::copy_n(pixels.data.getBytes() + ((63 - row) * 64 + x) * 4, 4,
                                                     window[static_cast<std::size_t>(row * 64 + x)].begin());
                             });
        renderer->endFrame();
        return window;
    }

    static const Pixel& at(const std::vector<Pixel>& window, int x, int y)
    {
        return window[static_cast<std::size_t>(y * 64 + x)];
    }

    unsigned int drawnVertices = 0;
};

constexpr Color4B white(255, 255, 255, 255);
constexpr Color4B red(255, 0, 0, 255);
constexpr Color4B green(0, 255, 0, 255);

TEST_F(DrawNodeDrawTest, EmptyKindsSubmitNothingAndTheOthersDrawInTheirOrder)
{
    DrawNodeProbe* node = DrawNodeProbe::create();
    render(node);
    EXPECT_EQ(drawnVertices, 0u);
    for (ax::CustomCommand* command : {&node->_trianglesCommand, &node->_pointsCommand, &node->_linesCommand})
    {
        EXPECT_EQ(command->getVertexBuffer(), nullptr);
        EXPECT_EQ(command->getVertexDrawCount(), 0u);
    }

    // A point and a line over it: lines come after points, so the line's colour wins.
    node->drawPoint(Vec2(32.5f, 32.5f), 7.0f, red);
    node->drawLine(Vec2(10, 32.5f), Vec2(54, 32.5f), green);
    const auto window = render(node);
    EXPECT_EQ(drawnVertices, 3u);
    EXPECT_EQ(at(window, 32, 32), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(window, 32, 34), (Pixel{255, 0, 0, 255}));

    // After clear the buffers upload empty and nothing is submitted.
    node->clear();
    render(node);
    EXPECT_EQ(drawnVertices, 0u);
    EXPECT_EQ(node->_pointsCommand.getVertexBuffer(), nullptr);
}

TEST_F(DrawNodeDrawTest, StraightAlphaBlendsFromSourceAlphaEverythingElseFromOne)
{
    struct Case
    {
        ax::BlendFunc blend;
        ax::backend::BlendFactor source;
    };
    using F = ax::backend::BlendFactor;
    const Case cases[] = {
        {{F::ONE, F::ONE_MINUS_SRC_ALPHA}, F::ONE},
        {{F::SRC_ALPHA, F::ONE_MINUS_SRC_ALPHA}, F::SRC_ALPHA},
        {{F::ONE, F::ONE}, F::ONE},
    };
    for (const Case& c : cases)
    {
        DrawNodeProbe* node = DrawNodeProbe::create();
        node->setBlendFunc(c.blend);
        node->drawSolidRect(Vec2(0, 0), Vec2(8, 8), white);
        render(node);
        const auto& blend = node->_trianglesCommand.getPipelineDescriptor().blendDescriptor;
        EXPECT_TRUE(blend.blendEnabled);
        EXPECT_EQ(blend.sourceRGBBlendFactor, c.source);
        EXPECT_EQ(blend.sourceAlphaBlendFactor, c.source);
        EXPECT_EQ(blend.destinationRGBBlendFactor, F::ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(blend.destinationAlphaBlendFactor, F::ONE_MINUS_SRC_ALPHA);
    }
}

TEST_F(DrawNodeDrawTest, OpacityScalesThePremultipliedColour)
{
    DrawNodeProbe* node = DrawNodeProbe::create();
    node->drawSolidRect(Vec2(0, 0), Vec2(64, 64), white);
    node->setOpacity(128);
    const auto window = render(node);
    // 255 x 128 / 255 over black; llvmpipe rounds the float trip by one step.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(at(window, 20, 20)[channel], 128, 1);
}

TEST_F(DrawNodeDrawTest, AnIsolatedNodeIgnoresItsAncestorsTransforms)
{
    for (bool isolated : {false, true})
    {
        auto* parent = ax::Node::create();
        parent->setPosition(20, 20);
        parent->setScale(2.0f);
        DrawNodeProbe* node = DrawNodeProbe::create();
        node->setIsolated(isolated);
        node->drawSolidRect(Vec2(4, 4), Vec2(10, 10), white);
        parent->addChild(node);

        const auto window = render(parent);
        // Isolated it draws at 4 ... 10 as if it hung in the scene, else at 20 + 2 x (4 ... 10).
        EXPECT_EQ(at(window, 7, 7)[0], isolated ? 255 : 0) << isolated;
        EXPECT_EQ(at(window, 33, 33)[0], isolated ? 0 : 255) << isolated;
    }
}

TEST_F(DrawNodeDrawTest, DotsAndRoundCapsComeOutAsDiscs)
{
    DrawNodeProbe* node = DrawNodeProbe::create();
    node->drawDot(Vec2(20, 44), 10, white);
    // A thick line whose round caps are half discs of radius 8 around (40, 16) and (52, 16).
    node->drawLine(Vec2(40, 16), Vec2(52, 16), white, 16.0f);
    const auto window = render(node);

    // Around the dot, pixel centres more than a pixel inside the radius are lit and those more
    // than a pixel outside are dark; the edge itself is left to the rasteriser's rounding.
    auto expectDisc = [&](float cx, float cy, float radius, const char* what)
    {
        int wrong = 0;
        for (int y = static_cast<int>(cy - radius) - 3; y <= static_cast<int>(cy + radius) + 3; ++y)
            for (int x = static_cast<int>(cx - radius) - 3; x <= static_cast<int>(cx + radius) + 3; ++x)
            {
                const float d =
                    std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
                const bool lit = at(window, x, y)[0] > 127;
                if ((d < radius - 1.0f && !lit) || (d > radius + 1.0f && lit))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << what;
    };
    expectDisc(20, 44, 10, "dot");
    EXPECT_EQ(at(window, 20 - 9, 44 - 9)[0], 0) << "the square's corner is cut";
    EXPECT_EQ(at(window, 20 + 8, 44 + 8)[0], 0);
    EXPECT_EQ(at(window, 20 + 6, 44 + 6)[0], 255);

    // The caps: lit within the radius past the ends, dark at the square's corners.
    EXPECT_EQ(at(window, 40 - 7, 16)[0], 255);
    EXPECT_EQ(at(window, 52 + 6, 16)[0], 255);
    EXPECT_EQ(at(window, 40 - 7, 16 + 7)[0], 0);
    EXPECT_EQ(at(window, 52 + 6, 16 - 7)[0], 0);
    EXPECT_EQ(at(window, 46, 16 + 7)[0], 255) << "the body is the full width";
}

// A node refilled each frame draws what it holds now: fewer triangles than the frame before
// (uploaded into the GPU buffer it kept), then more (into a bigger one).
TEST_F(DrawNodeDrawTest, ARefilledNodeDrawsOnlyWhatItHoldsNow)
{
    DrawNodeProbe* node = DrawNodeProbe::create();
    node->drawSolidCircle(Vec2(16, 32), 14, 0, 64, 1, 1, red);
    auto window = render(node);
    const unsigned int circleVertices = drawnVertices;
    EXPECT_EQ(at(window, 16, 32), (Pixel{255, 0, 0, 255}));

    node->clear();
    node->drawSolidRect(Vec2(40, 40), Vec2(60, 60), green);
    window = render(node);
    EXPECT_LT(drawnVertices, circleVertices);
    EXPECT_EQ(at(window, 16, 32), (Pixel{0, 0, 0, 255})) << "the circle is gone";
    EXPECT_EQ(at(window, 50, 50), (Pixel{0, 255, 0, 255}));

    node->clear();
    node->drawSolidCircle(Vec2(48, 16), 12, 0, 200, 1, 1, green);
    window = render(node);
    EXPECT_GT(drawnVertices, circleVertices);
    EXPECT_EQ(at(window, 50, 50), (Pixel{0, 0, 0, 255})) << "the rectangle is gone";
    EXPECT_EQ(at(window, 48, 16), (Pixel{0, 255, 0, 255}));
}

} // namespace
