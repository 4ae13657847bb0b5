/*
 * Draws layouts with a plain, solid or gradient background and compares both the layer nodes
 * behind them and the pixels in a 64 x 64 window. The layers are protected children of the layout,
 * so they are found by type with backgroundLayer. Property changes reach a layer at once, but a
 * pixel shows them only after frame has drawn, so each colour check follows a frame.
 */
#include "engine/2d/LayerColor.h"
#include "engine/2d/LayerGradient.h"
#include "engine/ui/Layout.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using ax::Color3B;
using ax::Color4B;
using ax::Size;
using ax::Vec2;
using ax::ui::Layout;
using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;

namespace
{

class LayoutBackgroundTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        DirectorGLFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only; without this check
        // the code would go on with a fixture that is not ready.
        if (HasFatalFailure())
            return;
        // The flat projection draws without perspective, so a point of the layout falls on the
        // pixel with the same coordinates.
        _director->setProjection(ax::Director::kProjection2D);
    }

    // The layer among the layout's protected children, or null.
    template <class L>
    static L* backgroundLayer(Layout* layout)
    {
        // Returns the first match. A gradient layer is also a colour layer, so a search for
        // LayerColor finds either kind.
        for (ax::Node* child : layout->getProtectedChildren())
            if (auto* layer = dynamic_cast<L*>(child))
                return layer;
        return nullptr;
    }

    // Takes GL coordinates, with y counted from the bottom, and flips them for rows stored from
    // the top: y 10 is row 53. When no pixels could be read it gives a default colour.
    Color4B at(int x, int y)
    {
        const std::vector<uint8_t> window = windowPixels();
        return window.empty() ? Color4B() : pixelAt(window.data(), 64, x, 63 - y);
    }
};

TEST_F(LayoutBackgroundTest, SolidAndGradientTypesDrawTheirLayersAndNoneRemovesThem)
{
    Layout* layout = Layout::create();
    layout->setContentSize(Size(32.0f, 32.0f));
    layout->setBackGroundColor(Color3B(255, 0, 0));
    layout->setBackGroundColorOpacity(255);
    _scene->addChild(layout);

    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    auto* solid = backgroundLayer<ax::LayerColor>(layout);
    ASSERT_NE(solid, nullptr);
    // The negative order puts the layer behind the content of the layout.
    EXPECT_EQ(solid->getLocalZOrder(), -2);
    EXPECT_EQ(solid->getTag(), -1);
    EXPECT_EQ(solid->getContentSize(), Size(32.0f, 32.0f));
    frame();
    // Tolerance: one step a channel for the software renderer.
    EXPECT_TRUE(near(at(10, 10), Color4B(255, 0, 0, 255), 1)) << describe(at(10, 10));
    // The layout ends at x 32, so this point shows the clear colour; once the width grows to 48
    // the same point must be green.
    EXPECT_TRUE(near(at(40, 10), Color4B(0, 0, 0, 255), 1)) << describe(at(40, 10));

    // The layer follows the colour and the size.
    layout->setBackGroundColor(Color3B(0, 255, 0));
    layout->setContentSize(Size(48.0f, 32.0f));
    // Still read through the first pointer: the layer is resized in place, not replaced.
    EXPECT_EQ(solid->getContentSize(), Size(48.0f, 32.0f));
    frame();
    EXPECT_TRUE(near(at(40, 10), Color4B(0, 255, 0, 255), 1)) << describe(at(40, 10));

    // Gradient: start at the top, end at the bottom with the default vector.
    layout->setBackGroundColor(Color3B(255, 0, 0), Color3B(0, 0, 255));
    layout->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    // Both searches meet at the same node only if no separate solid layer comes first.
    EXPECT_EQ(backgroundLayer<ax::LayerColor>(layout), backgroundLayer<ax::LayerGradient>(layout))
        << "the solid layer went; the only layer left is the gradient";
    auto* gradient = backgroundLayer<ax::LayerGradient>(layout);
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->getVector(), Vec2(0.0f, -1.0f));
    frame();
    // Tolerance: four steps for the interpolation across 32 rows and the rasteriser.
    EXPECT_TRUE(near(at(10, 31), Color4B(251, 0, 3, 255), 4)) << describe(at(10, 31));
    EXPECT_TRUE(near(at(10, 0), Color4B(3, 0, 251, 255), 4)) << describe(at(10, 0));

    layout->setBackGroundColorOpacity(0);
    EXPECT_EQ(gradient->getOpacity(), 0);
    layout->setBackGroundColorType(Layout::BackGroundColorType::NONE);
    // A null result rules out the solid and the gradient layer alike. The gradient pointer must
    // not be used from here on.
    EXPECT_EQ(backgroundLayer<ax::LayerColor>(layout), nullptr);
    frame();
    EXPECT_TRUE(near(at(10, 10), Color4B(0, 0, 0, 255), 1)) << describe(at(10, 10));
}

TEST_F(LayoutBackgroundTest, ACloneGetsTheColourTypeWithItsLayer)
{
    vorn::test::LogCapture log;
    Layout* layout = Layout::create();
    layout->setContentSize(Size(20.0f, 10.0f));
    // Colour and opacity are set before the type, while no layer exists yet, so the layer must
    // pick them up when it is made.
    layout->setBackGroundColor(Color3B(1, 2, 3));
    layout->setBackGroundColorOpacity(9);
    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    // Setting the same type a second time must be harmless and log nothing.
    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    EXPECT_TRUE(log.lines().empty()) << log.text();
    auto* copy = dynamic_cast<Layout*>(layout->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getBackGroundColorType(), Layout::BackGroundColorType::SOLID);
    auto* solid = backgroundLayer<ax::LayerColor>(copy);
    ASSERT_NE(solid, nullptr);
    // The unusual values 1, 2, 3 and 9 tell a real copy from a layer left at its defaults.
    EXPECT_EQ(solid->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(solid->getOpacity(), 9);
    EXPECT_EQ(solid->getContentSize(), Size(20.0f, 10.0f));
}

} // namespace
