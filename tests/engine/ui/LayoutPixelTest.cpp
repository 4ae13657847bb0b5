/*
 * Renders layouts into a 64 x 64 window and reads the pixels back to check scissor and stencil
 * clipping. The clipping tests fill far more than the clipped area with green and then draw a red
 * square in a corner, so both a missing clip and one left switched on show up as wrong pixels.
 * Another test follows the references that queued clipping steps hold on a layout, and the last
 * one follows a background image through resizing, nine-slicing, cloning and removal.
 */
#include "engine/ui/Layout.h"
#include "engine/ui/Scale9Sprite.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::ui::Layout;
using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;

namespace
{

class LayoutPixelTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        DirectorGLFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the line below would use a director that may not have been set up.
        if (HasFatalFailure())
            return;
        // The tests compare layout coordinates with window pixels one to one, which needs the flat
        // 2D projection.
        _director->setProjection(ax::Director::kProjection2D);
    }

    // The position is the layout's bottom left corner, so it covers x to x + w and y to y + h. The
    // type is chosen before clipping is enabled, so scissor is the first kind to be switched on.
    static Layout* scissorLayout(float x, float y, float w, float h)
    {
        Layout* layout = Layout::create();
        layout->setPosition(Vec2(x, y));
        layout->setContentSize(Size(w, h));
        layout->setClippingType(Layout::ClippingType::SCISSOR);
        layout->setClippingEnabled(true);
        return layout;
    }
};

TEST_F(LayoutPixelTest, AScissorLayoutInsideAnotherShowsOnlyTheIntersection)
{
    // Outer covers window x, y 8..40; inner (at 16, 16 inside it) covers 24..56: together 24..40.
    Layout* outer = scissorLayout(8, 8, 32, 32);
    Layout* inner = scissorLayout(16, 16, 32, 32);
    ax::Sprite* fill = vorn::test::solidSprite(64, 64, ax::Color4B(0, 255, 0, 255));
    // The inner layout's origin lies at window 8 + 16 = 24, so -24 puts the sprite's corner at
    // window 0 and its 64 x 64 cover the whole window. Wherever clipping fails, green appears.
    fill->setPosition(-24.0f, -24.0f);
    inner->addChild(fill);
    outer->addChild(inner);
    _scene->addChild(outer);
    // A sprite drawn after the layouts is not clipped: the scissor is off again.
    ax::Sprite* after = vorn::test::solidSprite(4, 4, ax::Color4B(255, 0, 0, 255));
    // Covers x 60 to 63 and y 0 to 3, outside both layouts. If the scissor were still on, this
    // corner would stay black.
    after->setPosition(60.0f, 0.0f);
    _scene->addChild(after);
    frame();
    const std::vector<uint8_t> window = windowPixels();
    ASSERT_EQ(window.size(), 64u * 64u * 4u);
    for (int row = 0; row < 64; ++row)
    {
        for (int x = 0; x < 64; ++x)
        {
            // The rows read back start at the top of the window while layout coordinates start at
            // the bottom: row 63 is y 0.
            const int y = 63 - row;
            ax::Color4B expected(0, 0, 0, 255);
            if (x >= 24 && x < 40 && y >= 24 && y < 40)
                expected = ax::Color4B(0, 255, 0, 255);
            if (x >= 60 && y < 4)
                expected = ax::Color4B(255, 0, 0, 255);
            // Read with the raw row, not with y: the flip is only for the expected colour and the
            // message.
            const ax::Color4B got = pixelAt(window.data(), 64, x, row);
            // Tolerance: one step per channel for llvmpipe's rounding.
            ASSERT_TRUE(near(got, expected, 1)) << "pixel (" << x << ", " << y << ") is " << describe(got)
                                                << ", expected " << describe(expected);
        }
    }
}

TEST_F(LayoutPixelTest, StencilLayoutsClipToTheirContentNestedInAClippingNodesLevels)
{
    // A stencil layout over x, y 8..40, inside it a second one over 24..56: the inner draws into
    // the next stencil bit, so only 24..40 shows; a sprite after both is not clipped.
    auto stencilLayout = [](float x, float y)
    {
        Layout* layout = Layout::create();
        layout->setPosition(Vec2(x, y));
        layout->setContentSize(Size(32, 32));
        layout->setClippingType(Layout::ClippingType::STENCIL);
        layout->setClippingEnabled(true);
        return layout;
    };
    Layout* outer = stencilLayout(8, 8);
    Layout* inner = stencilLayout(16, 16);
    ax::Sprite* fill = vorn::test::solidSprite(64, 64, ax::Color4B(0, 255, 0, 255));
    fill->setPosition(-24.0f, -24.0f);
    inner->addChild(fill);
    outer->addChild(inner);
    _scene->addChild(outer);
    ax::Sprite* after = vorn::test::solidSprite(4, 4, ax::Color4B(255, 0, 0, 255));
    after->setPosition(60.0f, 0.0f);
    _scene->addChild(after);
    frame();
    const std::vector<uint8_t> window = windowPixels();
    ASSERT_EQ(window.size(), 64u * 64u * 4u);
    // Counts the bad pixels and does not stop at the first one, so the number hints at the cause.
    // If the inner layout ignored the outer one, 32 x 32 - 16 x 16 = 768 pixels would be wrong.
    int wrong = 0;
    for (int row = 0; row < 64; ++row)
    {
        for (int x = 0; x < 64; ++x)
        {
            const int y = 63 - row;
            ax::Color4B expected(0, 0, 0, 255);
            if (x >= 24 && x < 40 && y >= 24 && y < 40)
                expected = ax::Color4B(0, 255, 0, 255);
            if (x >= 60 && y < 4)
                expected = ax::Color4B(255, 0, 0, 255);
            // Tolerance: one step per channel for llvmpipe's rounding.
            if (!near(pixelAt(window.data(), 64, x, row), expected, 1))
                ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(LayoutPixelTest, QueuedScissorStepsHoldTheLayoutUntilTheyRan)
{
    Layout* layout = scissorLayout(8, 8, 16, 16);
    // create leaves the layout's one reference to the autorelease pool. Retaining it and then
    // clearing the pool leaves the test as the sole owner, so the counts below are exact.
    layout->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(layout->getReferenceCount(), 1u);
    ax::Renderer* renderer = _director->getRenderer();
    renderer->beginFrame();
    layout->visit(renderer, ax::Mat4(), 0);
    EXPECT_EQ(layout->getReferenceCount(), 3u) << "the before and after steps each hold it";
    // Dropped by its owner before the renderer ran: the steps still find it.
    layout->release();
    renderer->render();
    renderer->endFrame();
    // A complete ordinary frame afterwards checks that the renderer still works once the steps
    // have run.
    frame();
}

TEST_F(LayoutPixelTest, BackgroundImageFollowsTheLayoutWhenNineSliced)
{
    const std::string file = _dir.file("bg.png");
    // Relies on ImageMagick's convert being installed. PNG32 forces an alpha channel, and 2>&1
    // puts the tool's error text into the message of the assertion below.
    const auto made =
        vorn::test::runCommand("convert -size 30x20 xc:red PNG32:" + vorn::test::shellQuote(file) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;

    Layout* layout = Layout::create();
    layout->setContentSize(Size(200, 100));
    layout->setBackGroundImage("");
    EXPECT_EQ(layout->getBackGroundImage(), nullptr);

    // Set while there is no image yet: the layout must remember the colour and give it to the
    // sprite it makes later.
    layout->setBackGroundImageColor(ax::Color3B(10, 20, 30));
    layout->setBackGroundImage(file);
    ax::ui::Scale9Sprite* image = layout->getBackGroundImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getRenderingType(), ax::ui::Scale9Sprite::RenderingType::SINGLE_QUAD);
    EXPECT_EQ(layout->getBackGroundImageTextureSize(), Size(30, 20));
    // Without nine-slicing the image keeps its own size and is merely centred: half of 200 x 100
    // is (100, 50).
    EXPECT_EQ(image->getContentSize(), Size(30, 20));
    EXPECT_EQ(image->getPosition(), Vec2(100, 50));
    EXPECT_EQ(image->getColor(), ax::Color3B(10, 20, 30));
    // A negative order draws the image behind the layout's ordinary content.
    EXPECT_EQ(image->getLocalZOrder(), -1);
    EXPECT_EQ(image->getTag(), -1);
    EXPECT_EQ(layout->getRenderFile().file, file);

    // Changes the existing sprite and does not make a new one, so the image pointer stays valid.
    // From here on the sprite takes the layout's size and follows it when that changes.
    layout->setBackGroundImageScale9Enabled(true);
    EXPECT_EQ(image->getRenderingType(), ax::ui::Scale9Sprite::RenderingType::NINE_SLICE);
    EXPECT_EQ(image->getContentSize(), Size(200, 100));
    layout->setContentSize(Size(300, 120));
    EXPECT_EQ(image->getContentSize(), Size(300, 120));
    EXPECT_EQ(image->getPosition(), Vec2(150, 60));
    // The rectangle is the stretchable middle of the 30 x 20 image, leaving a border of 5 on each
    // side: 5 + 20 + 5 and 5 + 10 + 5.
    layout->setBackGroundImageCapInsets(ax::Rect(5, 5, 20, 10));
    EXPECT_EQ(image->getCapInsets(), ax::Rect(5, 5, 20, 10));

    Layout* copy = dynamic_cast<Layout*>(layout->clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->getBackGroundImage(), nullptr);
    EXPECT_TRUE(copy->isBackGroundImageScale9Enabled());
    EXPECT_EQ(copy->getBackGroundImageCapInsets(), ax::Rect(5, 5, 20, 10));

    // The layout gives up the sprite here, so image must not be used any more; the checks below
    // ask only the layout.
    layout->removeBackGroundImage();
    EXPECT_EQ(layout->getBackGroundImage(), nullptr);
    EXPECT_EQ(layout->getBackGroundImageTextureSize(), Size(0, 0));
    EXPECT_TRUE(layout->getRenderFile().file.empty());
}

} // namespace
