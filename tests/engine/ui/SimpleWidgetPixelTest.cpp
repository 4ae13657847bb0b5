/*
 * Compares what the widgets draw with ImageMagick's rendering of the same built-in picture, byte
 * by byte. A test writes the picture as a PNG, builds a widget from it, reads the widget's pixels
 * back through draw, and gets the expected bytes from reference. Both sides are RGBA with the
 * bottom row first, so equal indices mean the same channel of the same pixel. The largest
 * difference found is held against a small limit.
 */
#include "engine/renderer/Image.h"
#include "engine/renderer/RenderTexture.h"
#include "engine/ui/Button.h"
#include "engine/ui/LoadingBar.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using ax::Vec2;

namespace
{

// Must match the size of ImageMagick's "rose:" so that widget, texture and reference line up pixel
// for pixel: 70 x 46 x 4 = 12880 bytes.
constexpr int kRoseWidth = 70;
constexpr int kRoseHeight = 46;

class SimpleWidgetPixelTest : public vorn::test::SimpleWidgetTest
{
protected:
    // The widget drawn alone into a rose-sized render texture; RGBA rows, bottom row first.
    std::vector<uint8_t> draw(ax::Node* widget)
    {
        // Puts the widget's bottom left corner on the texture's, so that it fills the texture
        // exactly.
        widget->setAnchorPoint(Vec2(0, 0));
        widget->setPosition(Vec2(0, 0));
        ax::RenderTexture* rt = ax::RenderTexture::create(kRoseWidth, kRoseHeight);
        EXPECT_NE(rt, nullptr);
        rt->setAutoDraw(true);
        rt->setClearFlags(ax::backend::TargetBufferFlags::COLOR0);
        rt->setClearColor(ax::Color4F(0, 0, 0, 1));
        rt->addChild(widget);
        scene->addChild(rt);
        // The texture is drawn as part of the scene, so frames have to run before its pixels are
        // read.
        frame();
        frame();
        std::vector<uint8_t> pixels;
        // The callback writes into a local by reference, so it must run before draw returns.
        // Without an image the vector stays empty, and the size assertions in the tests then fail.
        rt->newImage(
            [&](ax::RefPtr<ax::Image> image)
            {
                if (image)
                    pixels.assign(image->pixelData(), image->pixelData() + image->pixelDataLength());
            },
            true);
        return pixels;
    }

    // ImageMagick's rendering of the rose with the given operators, bottom row first.
    std::vector<uint8_t> reference(const std::string& operators)
    {
        // The raw format has no header, just four 8-bit values per pixel, so the file's bytes can
        // be compared directly. The flip puts the bottom row first, to match draw.
        const std::string raw = dir.file("reference.rgba");
        const auto made = vorn::test::runCommand(
            "convert rose: " + operators + " -flip -depth 8 rgba:" + vorn::test::shellQuote(raw) + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        const std::string bytes = vorn::test::TempDir::read(raw);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
};

TEST_F(SimpleWidgetPixelTest, DisabledButtonWithoutDisabledPictureDrawsTheLuminance)
{
    const std::string rose = picture("rose:", "rose.png");
    ax::ui::Button* button = ax::ui::Button::create(rose);
    button->setEnabled(false);
    const std::vector<uint8_t> drawn = draw(button);
    const std::vector<uint8_t> source = reference("");
    ASSERT_EQ(drawn.size(), source.size());
    ASSERT_EQ(drawn.size(), static_cast<size_t>(kRoseWidth * kRoseHeight * 4));
    int worst = 0;
    for (size_t i = 0; i < drawn.size(); i += 4)
    {
        // Rec. 709 luminance weights, which add up to 1, so a grey pixel keeps its value while
        // pure red (255, 0, 0) becomes about 54. Red, green and blue are each compared with this
        // one value; alpha is left out.
        const double luma = 0.2126 * source[i] + 0.7152 * source[i + 1] + 0.0722 * source[i + 2];
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, static_cast<int>(std::lround(std::fabs(drawn[i + c] - luma))));
    }
    // Mesa's software rasteriser rounds the mediump products a step or two apart.
    EXPECT_LE(worst, 3);
}

TEST_F(SimpleWidgetPixelTest, RightFillingBarAtFullShowsTheMirroredPicture)
{
    const std::string rose = picture("rose:", "rose.png");
    ax::ui::LoadingBar* bar = ax::ui::LoadingBar::create(rose, 100);
    bar->setDirection(ax::ui::LoadingBar::Direction::RIGHT);
    const std::vector<uint8_t> drawn = draw(bar);
    // Flopping mirrors left to right, while the flip inside reference only reverses the row order.
    const std::vector<uint8_t> flopped = reference("-flop");
    ASSERT_EQ(drawn.size(), flopped.size());
    ASSERT_EQ(drawn.size(), static_cast<size_t>(kRoseWidth * kRoseHeight * 4));
    int worst = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
        worst = std::max(worst, std::abs(drawn[i] - flopped[i]));
    // The picture is sampled texel for texel; one step allows for the rasteriser's rounding.
    EXPECT_LE(worst, 1);
}

} // namespace
