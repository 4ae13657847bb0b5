/*
 * Builds plain, coloured, gradient and multiplex layers in a 64 x 64 window and checks them from
 * two sides: the state their getters, quads and log lines report, and the pixels a drawn frame
 * leaves. The drawing tests add a layer to the fixture's scene, run one frame, read the window
 * back and compare it with colours computed from the layer's formula. The other tests draw nothing
 * and read vertex colours, parents and reference counts right after each call. Input a layer must
 * turn down is checked twice, by the refusal in the log and by the state that stays as it was.
 */
#include "engine/2d/Layer.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/LayerGradient.h"
#include "engine/2d/LayerMultiplex.h"
#include "engine/2d/LayerRadialGradient.h"

#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using ax::Color3B;
using ax::Color4B;
using ax::Size;
using ax::Vec2;
using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;

namespace
{

// Uses the 2D projection, under which one node unit covers one window pixel, so that positions and
// sizes in the tests can be read as pixel numbers.
class LayerTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        DirectorGLFixture::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so it is asked for here
        // before the director is used.
        if (HasFatalFailure())
            return;
        _director->setProjection(ax::Director::kProjection2D);
    }

    // The window pixel whose centre is (x + 0.5, y + 0.5) in GL coordinates.
    static Color4B windowPixel(const std::vector<uint8_t>& window, int x, int y)
    {
        // The rows read back start at the top while GL's y starts at the bottom, hence the flip: y
        // = 0 reads row 63 and y = 63 reads row 0.
        return pixelAt(window.data(), kWindowSize, x, kWindowSize - 1 - y);
    }
};

TEST_F(LayerTest, PlainAndColourLayersAreWindowSizedAndPlacedByTheirCorner)
{
    ax::Layer* layer = ax::Layer::create();
    EXPECT_EQ(layer->getContentSize(), Size(64.0f, 64.0f));
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(layer->getAnchorPoint(), Vec2(0.5f, 0.5f));

    ax::LayerColor* clear = ax::LayerColor::create();
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->getContentSize(), Size(64.0f, 64.0f));
    EXPECT_EQ(clear->getColor(), Color3B(0, 0, 0));
    EXPECT_EQ(clear->getOpacity(), 0);
    EXPECT_TRUE(clear->isIgnoreAnchorPointForPosition());
    // The anchor point is (0.5, 0.5), yet the box starts at the origin: were the anchor not
    // ignored, a 64 x 64 layer would start at (-32, -32).
    EXPECT_EQ(clear->getBoundingBox().origin, Vec2(0.0f, 0.0f));
    for (const auto& vertex : clear->getQuad().vertices)
        EXPECT_EQ(vertex.color.a, 0);

    // A green 16 x 16 square at (8, 8) over the transparent full-window layer.
    ax::LayerColor* square = ax::LayerColor::create(Color4B(0, 255, 0, 255), 16.0f, 16.0f);
    square->setPosition(Vec2(8.0f, 8.0f));
    _scene->addChild(clear);
    _scene->addChild(square);
    frame();
    const std::vector<uint8_t> window = windowPixels();
    // Fatal, because the loops below index the pixels without a bounds check of their own.
    ASSERT_EQ(window.size(), 64u * 64u * 4u);
    for (int y = 0; y < 64; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            // Half-open ranges: 8 to 23 is 16 pixels. A square placed by its anchor instead of its
            // corner would cover 0 to 15 and fail here.
            const bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
            // Outside the square the transparent layer must leave the opaque black of the cleared
            // window as it is.
            const Color4B expected = inside ? Color4B(0, 255, 0, 255) : Color4B(0, 0, 0, 255);
            // Tolerance: one step a channel for the software renderer.
            ASSERT_TRUE(near(windowPixel(window, x, y), expected, 1))
                << "(" << x << ", " << y << ") is " << describe(windowPixel(window, x, y));
        }
    }
}

TEST_F(LayerTest, DiagonalGradientMatchesItsFactorsOnCornersAndPixels)
{
    ax::LayerGradient* gradient =
        ax::LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255), Vec2(1.0f, 1.0f));
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->getStartColor(), Color3B(255, 0, 0));
    EXPECT_EQ(gradient->getOpacity(), 255);
    // Factors: bottom-left 1, bottom-right and top-left 0.5, top-right 0 (quad order tl, bl, tr, br).
    const auto& v = gradient->getQuad().vertices;
    EXPECT_EQ(describe(v[1].color), describe(Color4B(255, 0, 0, 255)));
    EXPECT_EQ(describe(v[3].color), describe(Color4B(127, 0, 127, 255)));
    EXPECT_EQ(describe(v[0].color), describe(Color4B(127, 0, 127, 255)));
    EXPECT_EQ(describe(v[2].color), describe(Color4B(0, 0, 255, 255)));

    _scene->addChild(gradient);
    frame();
    const std::vector<uint8_t> window = windowPixels();
    ASSERT_EQ(window.size(), 64u * 64u * 4u);
    for (int y = 0; y < 64; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            // The factor is linear: 1 at the bottom-left corner, 0 at the top-right one.
            const double f = 1.0 - ((x + 0.5) / 64.0 + (y + 0.5) / 64.0) / 2.0;
            // For pixel (0, 0), f = 1 - (0.5 / 64 + 0.5 / 64) / 2 = 0.992, which gives red 253 and
            // blue 1.
            const Color4B expected(static_cast<uint8_t>(255.0 * f), 0,
                                   static_cast<uint8_t>(255.0 * (1.0 - f)), 255);
            // Tolerance: the corners are truncated (127 for 127.5) and the rasteriser rounds.
            ASSERT_TRUE(near(windowPixel(window, x, y), expected, 3))
                << "(" << x << ", " << y << ") is " << describe(windowPixel(window, x, y)) << ", expected "
                << describe(expected);
        }
    }
}

TEST_F(LayerTest, GradientSettersOpacityCascadeAndZeroVector)
{
    ax::Node* parent = ax::Node::create();
    parent->setCascadeOpacityEnabled(true);
    ax::LayerGradient* gradient =
        ax::LayerGradient::create(Color4B(255, 255, 255, 255), Color4B(0, 0, 0, 64));
    parent->addChild(gradient);
    // Set after the child was added, so the new opacity has to travel down to a gradient that
    // already has its colours: 255 x 128 / 255 = 128 at the start and 64 x 128 / 255 = 32 at the
    // end.
    parent->setOpacity(128);
    // Default vector (0, -1): the top edge is the start, the bottom edge the end.
    const auto& v = gradient->getQuad().vertices;
    EXPECT_EQ(v[0].color.a, 128) << "start opacity 255 x displayed 128";
    EXPECT_EQ(v[1].color.a, 32) << "end opacity 64 x displayed 128";
    EXPECT_EQ(v[0].color.r, 255);
    EXPECT_EQ(v[1].color.r, 0);

    // The reference v looks into the layer's own quad, so the checks after each setter see the
    // vertices rewritten at once, with no frame in between.
    gradient->setEndColor(Color3B(0, 200, 0));
    EXPECT_EQ(v[1].color.g, 200);
    gradient->setStartOpacity(0);
    EXPECT_EQ(v[0].color.a, 0);

    // This has to be a copy: a reference would follow the layer, and the loop would compare the
    // quad with itself.
    const auto before = gradient->getQuad();
    // A zero vector has no direction to spread the colours along, so the corners must keep the
    // colours they had.
    gradient->setVector(Vec2(0.0f, 0.0f));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(describe(gradient->getQuad().vertices[i].color), describe(before.vertices[i].color));
    EXPECT_EQ(gradient->getDescription(), "<LayerGradient | Tag = -1>");
}

// Scripts hand the direction any numbers: one that is not finite is refused with a log line
// (the default at creation, the earlier one on the setter), and one near the float limit
// points as its small multiple does.
TEST_F(LayerTest, GradientVectorsThatAreNotFiniteAreRefused)
{
    const Color4B red(255, 0, 0, 255), blue(0, 0, 255, 255);
    // Joins the four corner colours into one string, so that two quads can be compared in a single
    // check and a mismatch prints all the corners.
    auto colours = [](const ax::LayerGradient* layer)
    {
        std::string text;
        for (const auto& vertex : layer->getQuad().vertices)
            text += describe(vertex.color);
        return text;
    };
    // The two reference patterns: the default direction, which a refused vector must fall back to,
    // and the diagonal, which the huge vector must match.
    const std::string downwards = colours(ax::LayerGradient::create(red, blue));
    const std::string diagonal = colours(ax::LayerGradient::create(red, blue, Vec2(1.0f, 1.0f)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Vec2 vector;
        const char* line;
    };
    const Case cases[] = {
        {Vec2(nan, 1.0f), "LayerGradient::initWithColor: refused vector (nan, 1)"},
        {Vec2(inf, inf), "LayerGradient::initWithColor: refused vector (inf, inf)"},
        {Vec2(1.0f, -inf), "LayerGradient::initWithColor: refused vector (1, -inf)"},
    };
    for (const Case& c : cases)
    {
        // A capture for each case, so that the count of one covers this creation alone.
        vorn::test::LogCapture log;
        ax::LayerGradient* layer = ax::LayerGradient::create(red, blue, c.vector);
        ASSERT_NE(layer, nullptr) << c.line;
        EXPECT_EQ(log.count(c.line), 1u) << log.text();
        EXPECT_EQ(layer->getVector(), Vec2(0.0f, -1.0f)) << c.line;
        EXPECT_EQ(colours(layer), downwards) << c.line;
    }

    // The square of 3.0e38 is far above the float limit of about 3.4e38, so a length taken
    // directly in floats would be infinite and the direction lost.
    ax::LayerGradient* layer = ax::LayerGradient::create(red, blue, Vec2(3.0e38f, 3.0e38f));
    EXPECT_EQ(colours(layer), diagonal);
    vorn::test::LogCapture log;
    layer->setVector(Vec2(nan, nan));
    EXPECT_EQ(log.count("LayerGradient::setVector: refused vector (nan, nan)"), 1u) << log.text();
    EXPECT_EQ(layer->getVector(), Vec2(3.0e38f, 3.0e38f));
    EXPECT_EQ(colours(layer), diagonal);
}

TEST_F(LayerTest, RadialGradientMatchesDistanceOverRadiusAndIgnoresNodeColour)
{
    const float radius = 24.0f;
    const float expand = 0.3f;
    ax::LayerRadialGradient* radial = ax::LayerRadialGradient::create(
        Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255), radius, Vec2(32.0f, 32.0f), expand);
    ASSERT_NE(radial, nullptr);
    EXPECT_EQ(radial->getContentSize(), Size(64.0f, 64.0f));
    EXPECT_EQ(radial->getVertices()[3], Vec2(64.0f, 64.0f));
    // Neither the node's colour nor its opacity reaches the program.
    radial->setColor(Color3B(0, 255, 0));
    radial->setOpacity(10);
    _scene->addChild(radial);
    frame();
    const std::vector<uint8_t> window = windowPixels();
    ASSERT_EQ(window.size(), 64u * 64u * 4u);
    for (int y = 0; y < 64; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            // Distance from the pixel's centre in units of the radius. The band skipped below,
            // 0.03 of 24, is about 0.7 of a pixel to either side of the rim.
            const double d = std::hypot(x + 0.5 - 32.0, y + 0.5 - 32.0) / radius;
            // Pixels on the rim may fall either way at the shader's precision.
            if (std::fabs(d - 1.0) < 0.03)
                continue;
            Color4B expected(0, 0, 0, 255);
            if (d <= 1.0)
            {
                // Up to 0.3 of the radius, 7.2 pixels, the start colour is solid; from there it
                // blends to the end colour at the rim. Pixel (47, 32) has d = 0.646, so t = 0.346
                // / 0.7 = 0.495, which gives red 129 and blue 126.
                const double t = d <= expand ? 0.0 : (d - expand) / (1.0 - expand);
                expected = Color4B(static_cast<uint8_t>(std::lround(255.0 * (1.0 - t))), 0,
                                   static_cast<uint8_t>(std::lround(255.0 * t)), 255);
            }
            // Tolerance: three steps a channel for the fragment stage's medium precision.
            ASSERT_TRUE(near(windowPixel(window, x, y), expected, 3))
                << "(" << x << ", " << y << ") d = " << d << " is " << describe(windowPixel(window, x, y))
                << ", expected " << describe(expected);
        }
    }
}

TEST_F(LayerTest, RadialGradientOfRadiusZeroDrawsNothingAndColoursKeepTheirFloats)
{
    ax::LayerRadialGradient* radial = ax::LayerRadialGradient::create(
        Color4B(255, 255, 255, 255), Color4B(255, 255, 255, 255), 0.0f, Vec2(32.0f, 32.0f), 0.0f);
    _scene->addChild(radial);
    frame();
    const std::vector<uint8_t> window = windowPixels();
    ASSERT_EQ(window.size(), 64u * 64u * 4u);
    // i is a byte offset: four bytes make a pixel and 256 a row, so i = 260 is pixel 65, in column
    // 1 of row 1. The tolerance is 0, since a radius of zero may not leave even a faint dot at the
    // centre.
    for (size_t i = 0; i < window.size(); i += 4)
        ASSERT_TRUE(near(pixelAt(window.data(), 64, static_cast<int>(i / 4 % 64), static_cast<int>(i / 256)),
                         Color4B(0, 0, 0, 255), 0))
            << "pixel " << i / 4;

    radial->setStartOpacity(0);
    EXPECT_EQ(radial->getStartOpacity(), 0);
    // A colour without alpha counts as opaque: the start opacity set to 0 just above is back at
    // 255 afterwards.
    radial->setStartColor(Color3B(1, 2, 3));
    EXPECT_EQ(describe(radial->getStartColor()), describe(Color4B(1, 2, 3, 255)));
    radial->setEndColor(Color4B(4, 5, 6, 7));
    EXPECT_EQ(radial->getEndColor3B(), Color3B(4, 5, 6));
    EXPECT_EQ(radial->getEndOpacity(), 7);
}

TEST_F(LayerTest, MultiplexShowsOneLayerAndRefusesBadSwitches)
{
    vorn::test::LogCapture log;
    ax::Layer* a = ax::Layer::create();
    ax::Layer* b = ax::Layer::create();
    ax::Layer* c = ax::Layer::create();
    // The null ends the argument list. The first layer is shown from the start and is the only
    // child; the others wait in the multiplex's list.
    ax::LayerMultiplex* multiplex = ax::LayerMultiplex::create(a, b, c, nullptr);
    ASSERT_NE(multiplex, nullptr);
    EXPECT_EQ(multiplex->getDescription(), "<LayerMultiplex | Tag = -1, Layers = 3");
    EXPECT_EQ(a->getParent(), multiplex);
    EXPECT_EQ(multiplex->getChildrenCount(), 1u);

    multiplex->switchTo(1);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(b->getParent(), multiplex);

    struct Case
    {
        int index;
        const char* line;
    };
    // One past the last index and one below the first. The layer shown before must still be there
    // after either refusal.
    for (const Case& bad : {Case{3, "refused index 3: the multiplex holds 3 layers"},
                            Case{-1, "refused index -1: the multiplex holds 3 layers"}})
    {
        // Cleared before each call, so that a line from an earlier refusal cannot satisfy the
        // check.
        log.clear();
        multiplex->switchTo(bad.index);
        EXPECT_TRUE(log.contains(bad.line)) << log.text();
        EXPECT_EQ(b->getParent(), multiplex);
    }

    log.clear();
    multiplex->switchToAndReleaseMe(1);
    EXPECT_TRUE(log.contains("it is the layer shown now")) << log.text();
    EXPECT_EQ(b->getParent(), multiplex);

    // The test's own reference keeps b alive, so its parent and count can still be read once the
    // multiplex has let go.
    b->retain();
    const uint32_t held = b->getReferenceCount();
    multiplex->switchToAndReleaseMe(2);
    // The released layer leaves an empty slot and the later ones do not move up: c stays at index
    // 2, and index 1 is refused from now on.
    EXPECT_EQ(multiplex->getLayer(1), nullptr);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(b->getReferenceCount(), held - 2)
        << "the list and the child array let go of the released layer";
    b->release();
    EXPECT_EQ(c->getParent(), multiplex);

    log.clear();
    multiplex->switchTo(1, false);
    EXPECT_TRUE(log.contains("refused index 1: that layer was released")) << log.text();
    EXPECT_EQ(c->getParent(), multiplex);

    // An empty multiplex shows nothing and refuses every switch.
    ax::LayerMultiplex* empty = ax::LayerMultiplex::create(std::vector<ax::Node*>());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getChildrenCount(), 0u);
    log.clear();
    empty->switchTo(0);
    EXPECT_TRUE(log.contains("refused index 0: the multiplex holds 0 layers")) << log.text();
}

} // namespace
