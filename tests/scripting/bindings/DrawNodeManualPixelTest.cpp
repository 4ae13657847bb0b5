// ax.DrawNode:drawPolygon and drawPoints from Lua, read back from the render target against
// the same draws made from C++.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/2d/DrawNode.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/CommandBuffer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

using vorn::test::ManualFixture;
using Pixel = std::array<uint8_t, 4>;

// Draws one node from C++ and one from Lua, reads the whole window back for both and compares the
// pixels. render() is the single path for both, so a difference can only come from how the node
// was filled.
class DrawNodeManualPixelTest : public ManualFixture
{
protected:
    void SetUp() override
    {
        ManualFixture::SetUp();
        // With the 2D projection one node unit is one window pixel, so the corners at 4 and 60 can
        // be reckoned as pixel positions.
        director->setProjection(ax::Director::kProjection2D);
        // Desktop GL ignores the point size that a vertex shader writes unless this is enabled,
        // and drawPoints would then not show its size.
        glEnable(GL_PROGRAM_POINT_SIZE);
    }

    // Draws the node alone over a black window and reads the whole window back.
    std::vector<Pixel> render(ax::Node* node) const
    {
        ax::Renderer* renderer = director->getRenderer();
        // Clears all buffers, so nothing from the render before can stay in the picture.
        renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
        // visit only queues the node's draw commands, and render() below carries them out. The
        // identity matrix leaves the node at the window's origin.
        node->visit(renderer, ax::Mat4(), 0);
        renderer->render();
        renderer->beginRenderPass();
        renderer->endRenderPass();
        std::vector<Pixel> window;
        // The callback fills the local vector by reference, so it has to run before this function
        // returns. The size check that follows depends on it as well.
        renderer->readPixels(renderer->getDefaultRenderTarget(),
                             [&](const ax::backend::PixelBufferDescriptor& pixels)
                             {
                                 // Four bytes make a pixel: 960 by 640 pixels arrive as 2457600
                                 // bytes and give 614400 entries.
                                 window.resize(pixels.data.getSize() / 4);
                                 for (std::size_t i = 0; i < window.size(); ++i)
                                     std::copy_n(pixels.data.getBytes() + i * 4, 4, window[i].begin());
                             });
        // If the read delivered nothing, the vector would be empty, and two empty windows would
        // count as equal in samePixels.
        EXPECT_EQ(window.size(), 960u * 640u);
        renderer->endFrame();
        return window;
    }

    // Makes a node, names it dn for the script and runs the draws on it. The points form a square
    // with sides of 56. The node is autoreleased and nobody here retains it, so it has to be
    // rendered before the pool is drained.
    ax::DrawNode* luaNode(const char* draws) const
    {
        ax::DrawNode* node = ax::DrawNode::create();
        setGlobal("dn", node, "ax.DrawNode");
        // A chunk that returns nothing gives an empty text, so an error message from a draw call
        // fails the test here.
        EXPECT_EQ(eval(std::string("red = {r = 255, g = 0, b = 0, a = 255} "
                                   "blue = {r = 0, g = 0, b = 255, a = 255} "
                                   "pts = {{x = 4, y = 4}, {x = 60, y = 4}, {x = 60, y = 60}, "
                                   "{x = 4, y = 60}} ") +
                       draws),
                  "");
        return node;
    }
};

// The software renderer rounds the same way for the same vertices; 2 per channel leaves room
// for a driver that does not.
constexpr int kChannelTolerance = 2;

// Compares all four channels, alpha included. With a tolerance of 2, the values 255 and 253 count
// as equal and 255 and 252 do not.
bool samePixels(const std::vector<Pixel>& a, const std::vector<Pixel>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(a[i][c]) - int(b[i][c])) > kChannelTolerance)
                return false;
    return true;
}

// Alpha is left out on purpose: the black background is opaque, and counting alpha would make the
// whole window lit.
int litPixels(const std::vector<Pixel>& window)
{
    return static_cast<int>(std::count_if(window.begin(), window.end(),
                                          [](const Pixel& p) {
                                              return p[0] > kChannelTolerance || p[1] > kChannelTolerance ||
                                                     p[2] > kChannelTolerance;
                                          }));
}

TEST_F(DrawNodeManualPixelTest, DrawPolygonWithCountThreeDrawsTheFirstThreePoints)
{
    ax::DrawNode* reference = ax::DrawNode::create();
    // The same first three corners as pts in luaNode. The two lists have to be changed together.
    const ax::Vec2 first3[] = {{4, 4}, {60, 4}, {60, 60}};
    reference->drawPolygon(first3, 3, ax::Color4B(255, 0, 0, 255), 1.0f, ax::Color4B(0, 0, 255, 255), false);
    const std::vector<Pixel> expected = render(reference);
    // The triangle covers about 56 * 56 / 2 = 1568 pixels. The bound makes sure that the reference
    // drew something, since a blank one would match a blank result from Lua.
    ASSERT_GT(litPixels(expected), 500);

    const std::vector<Pixel> drawn = render(luaNode("dn:drawPolygon(pts, 3, red, 1, blue)"));
    EXPECT_TRUE(samePixels(drawn, expected));
    // The whole square is not what was asked for.
    const std::vector<Pixel> square = render(luaNode("dn:drawPolygon(pts, 4, red, 1, blue)"));
    // The square covers about 3136 pixels, twice the triangle, so a binding that ignored the count
    // would be noticed.
    EXPECT_GT(litPixels(square), litPixels(expected));
}

TEST_F(DrawNodeManualPixelTest, CountAboveTheTableAndPointSizeZeroDrawNothing)
{
    // pts has four points. A count of 5 asks for one that is not there, and the whole polygon is
    // dropped instead of being drawn with the four. The points are asked for with size 0.
    const std::vector<Pixel> window =
        render(luaNode("dn:drawPolygon(pts, 5, red, 1, blue) dn:drawPoints(pts, 4, 0, red)"));
    EXPECT_EQ(litPixels(window), 0);
    // The same points with a size do draw: the reading above is what drew nothing.
    EXPECT_GT(litPixels(render(luaNode("dn:drawPoints(pts, 4, 6, red)"))), 0);
}

} // namespace
