#include "engine/ui/Layout.h"
#include "engine/ui/extension/ScrollView.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ax::Size;
using ax::Vec2;
using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;

namespace
{

class ExtensionScrollViewPixelTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        DirectorGLFixture::SetUp();
        if (HasFatalFailure())
            return;
        _director->setProjection(ax::Director::kProjection2D);
    }

    // The reference picture, drawn by ImageMagick (y down), as RGBA rows top first.
    std::vector<uint8_t> reference(const std::string& draw)
    {
        const std::string file = _dir.file("reference.rgba");
        const auto made = vorn::test::runCommand("convert -size 64x64 xc:black " + draw +
                                                 " -depth 8 RGBA:" + vorn::test::shellQuote(file) + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        const std::string bytes = vorn::test::runCommand("cat " + vorn::test::shellQuote(file)).output;
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
};

TEST_F(ExtensionScrollViewPixelTest, InsideAScissorLayoutOnlyTheIntersectionShowsAndTheParentsScissorReturns)
{
    // The layout clips to window x, y 8..40; the view (at 16, 16 in it, 32 x 32) to 24..56.
    ax::ui::Layout* layout = ax::ui::Layout::create();
    layout->setPosition(Vec2(8, 8));
    layout->setContentSize(Size(32, 32));
    layout->setClippingType(ax::ui::Layout::ClippingType::SCISSOR);
    layout->setClippingEnabled(true);
    ax::extension::ScrollView* view = ax::extension::ScrollView::create(Size(32, 32));
    view->setPosition(Vec2(16, 16));
    view->setContentSize(Size(64, 64));
    ax::Sprite* fill = vorn::test::solidSprite(64, 64, ax::Color4B(0, 255, 0, 255));
    fill->setPosition(-24.0f, -24.0f);
    view->addChild(fill);
    layout->addChild(view);
    // Drawn after the view inside the layout: clipped by the layout's scissor alone again.
    ax::Sprite* after = vorn::test::solidSprite(16, 16, ax::Color4B(0, 0, 255, 255));
    after->setPosition(-8.0f, -8.0f);
    layout->addChild(after, 1);
    _scene->addChild(layout);
    // After the layout: no scissor at all.
    ax::Sprite* outside = vorn::test::solidSprite(4, 4, ax::Color4B(255, 0, 0, 255));
    outside->setPosition(60.0f, 0.0f);
    _scene->addChild(outside);
    frame();

    // ImageMagick's rows run down: GL y 24..39 is rows 24..39 counted from the top as 64 - 40.
    const std::vector<uint8_t> expected =
        reference("-fill lime -draw 'rectangle 24,24 39,39' -fill blue -draw 'rectangle 8,48 15,55' "
                  "-fill red -draw 'rectangle 60,60 63,63'");
    ASSERT_EQ(expected.size(), 64u * 64u * 4u);
    const std::vector<uint8_t> window = windowPixels();
    ASSERT_EQ(window.size(), expected.size());
    int wrong = 0;
    std::string first;
    for (int row = 0; row < 64; ++row)
    {
        for (int x = 0; x < 64; ++x)
        {
            const ax::Color4B got = pixelAt(window.data(), 64, x, row);
            const ax::Color4B want = pixelAt(expected.data(), 64, x, row);
            // Tolerance: one step per channel for llvmpipe's rounding.
            if (!near(got, want, 1) && wrong++ == 0)
                first = "(" + std::to_string(x) + ", row " + std::to_string(row) + ") is " + describe(got) +
                        ", expected " + describe(want);
        }
    }
    EXPECT_EQ(wrong, 0) << first;
}

} // namespace
