/*
 * Tests the scroll bars a ScrollView creates for itself: their defaults, built-in images,
 * geometry, fading and cloning. Settings mostly go in through the view, and results are read from
 * the bar nodes found among its protected children. A bar's length has no getter used here, so it
 * is worked out from the scale of the body sprite. Time never passes by itself: the fade moves
 * only when a test calls update with a time step.
 */
#include "engine/ui/ScrollViewBar.h"

#include "engine/2d/Sprite.h"
#include "engine/base/Utils.h"
#include "engine/renderer/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/ScrollViewBarImages.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/support/BackendGLFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::ui::ScrollView;
using ax::ui::ScrollViewBar;
using Direction = ax::ui::ScrollView::Direction;

namespace
{

// The bars draw sprites of the built-in images: each test has a GL context of its own.
class ScrollViewBarTest : public vorn::test::WidgetSceneTest
{
protected:
    void SetUp() override
    {
        // The order matters: the old backend goes before the new context appears, the driver state
        // is reset for that context, and only then does the base class build its scene.
        vorn::test::BackendGLFixture::dropBackend();
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        ASSERT_TRUE(_context->ok());
        ax::backend::DriverBase::getInstance()->resetState();
        WidgetSceneTest::SetUp();
    }

    void TearDown() override
    {
        // The reverse of SetUp. The scene and the backend may hold GL objects, which have to be
        // released while their context still exists.
        WidgetSceneTest::TearDown();
        vorn::test::BackendGLFixture::dropBackend();
        _context.reset();
    }

    static std::vector<ScrollViewBar*> bars(ScrollView* view)
    {
        std::vector<ScrollViewBar*> found;
        for (ax::Node* child : view->getProtectedChildren())
            if (auto* bar = dynamic_cast<ScrollViewBar*>(child))
                found.push_back(bar);
        return found;
    }

    // The bar's visible length: the body's vertical scale over its 1-pixel texture.
    static float length(ScrollViewBar* bar)
    {
        // The body is recognised by its texture height of 1, since the half circles are 6 high. A
        // result of -1 means no body was found and cannot be confused with a real length of 0.
        for (ax::Node* child : bar->getProtectedChildren())
            if (auto* sprite = dynamic_cast<ax::Sprite*>(child))
                if (sprite->getTextureRect().size.height == 1.0f)
                    return sprite->getScaleY();
        return -1.0f;
    }

    std::unique_ptr<vorn::test::HiddenGLContext> _context;
};

TEST_F(ScrollViewBarTest, BarsStartHiddenWithTheirDefaults)
{
    ScrollView* view = ScrollView::create();
    ASSERT_EQ(bars(view).size(), 1u);
    ScrollViewBar* bar = bars(view)[0];
    // The displayed opacity is 0 while the stored one is 102: the stored value is what the bar
    // returns to once it is shown.
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);
    EXPECT_EQ(bar->getOpacity(), 102);
    EXPECT_EQ(bar->getColor(), ax::Color3B(52, 65, 87));
    EXPECT_FLOAT_EQ(view->getScrollBarWidth(), 12.0f);
    EXPECT_EQ(view->getScrollBarOpacity(), 102);
    // A view of no size: a bar of no length at the margin, nothing undefined.
    EXPECT_FLOAT_EQ(length(bar), 0.0f);
    EXPECT_TRUE(std::isfinite(bar->getPositionX()) && std::isfinite(bar->getPositionY()));
    EXPECT_FLOAT_EQ(bar->getPositionY(), 20.0f);

    // The bars are looked up again after each change, because the direction decides how many there
    // are: two for None, one for Horizontal. The size assertions also guard the index that
    // follows.
    view->setDirection(Direction::None);
    ASSERT_EQ(bars(view).size(), 2u);
    view->setDirection(Direction::Horizontal);
    ASSERT_EQ(bars(view).size(), 1u);
    EXPECT_FLOAT_EQ(bars(view)[0]->getRotation(), 90.0f);
    view->setScrollBarEnabled(false);
    EXPECT_TRUE(bars(view).empty());
    // With no bar left to ask, the view's getters answer with fixed values, white and a zero
    // offset, instead of the defaults seen above.
    EXPECT_EQ(view->getScrollBarColor(), ax::Color3B(255, 255, 255));
    EXPECT_EQ(view->getScrollBarPositionFromCornerForVertical(), Vec2(0, 0));
}

TEST_F(ScrollViewBarTest, BuiltInImagesAreTheWhiteDomeAndBody)
{
    const int alpha[6][12] = {
        {0, 0, 6, 110, 199, 243, 243, 199, 110, 6, 0, 0},
        {0, 27, 207, 255, 255, 255, 255, 255, 255, 207, 27, 0},
        {6, 207, 255, 255, 255, 255, 255, 255, 255, 255, 208, 7},
        {109, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 109},
        {199, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 199},
        {249, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 248},
    };
    const ax::Data half = ax::utils::base64Decode(ax::ui::kScrollViewBarHalfCircleImage);
    auto* image = new ax::Image();
    ASSERT_TRUE(image->initWithImageData(half.getBytes(), static_cast<int64_t>(half.getSize())));
    ASSERT_EQ(image->getWidth(), 12);
    ASSERT_EQ(image->getHeight(), 6);
    const uint8_t* pixels = image->pixelData();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
        {
            // Four bytes per pixel in rows of 12, so x = 3, y = 1 starts at byte 4 * 15 = 60. Byte
            // 3 of a pixel is its alpha.
            const uint8_t* px = pixels + 4 * (y * 12 + x);
            EXPECT_EQ(px[3], alpha[y][x]) << x << "," << y;
            // White, possibly premultiplied by the decoder.
            EXPECT_EQ(px[0], image->hasPremultipliedAlpha() ? alpha[y][x] : 255);
        }
    image->release();

    const ax::Data body = ax::utils::base64Decode(ax::ui::kScrollViewBarBodyImage);
    image = new ax::Image();
    ASSERT_TRUE(image->initWithImageData(body.getBytes(), static_cast<int64_t>(body.getSize())));
    EXPECT_EQ(image->getWidth(), 12);
    EXPECT_EQ(image->getHeight(), 1);
    image->release();
}

TEST_F(ScrollViewBarTest, LengthAndPositionFollowTheContainer)
{
    ScrollView* view = ScrollView::create();
    view->setContentSize(Size(100, 200));
    view->setInnerContainerSize(Size(100, 400));
    ScrollViewBar* bar = bars(view)[0];
    // A margin of 20 at both ends leaves 200 - 40 = 160 of track, and half of the content is
    // visible, so the length is 160 * 200 / 400 = 80. At the top the bar sits at 20 + (160 - 80) =
    // 100, and across at 100 - 20 = 80.
    EXPECT_FLOAT_EQ(length(bar), 80.0f);
    EXPECT_FLOAT_EQ(bar->getPositionY(), 100.0f);
    EXPECT_FLOAT_EQ(bar->getPositionX(), 80.0f);
    view->jumpToBottom();
    EXPECT_FLOAT_EQ(bar->getPositionY(), 20.0f);

    // Pulled 10 past the top the bar shrinks fast.
    view->setBounceEnabled(true);
    view->jumpToTop();
    // The container rests at 200 - 400 = -200 when at the top, so -210 is a pull of 10. That adds
    // 200 to the 400 in the divisor, 20 for each unit pulled, and the length falls from 80 to
    // about 53.3.
    view->setInnerContainerPosition(Vec2(0, -210));
    bar->onScrolled(view->getHowMuchOutOfBoundary());
    EXPECT_NEAR(length(bar), 160.0f * 200.0f / 600.0f, 1e-3);
}

TEST_F(ScrollViewBarTest, AutoHideShowsFadesAndTruncates)
{
    ScrollView* view = ScrollView::create();
    view->setContentSize(Size(100, 200));
    view->setInnerContainerSize(Size(100, 400));
    ScrollViewBar* bar = bars(view)[0];
    // A jump scrolls the container, which shows the bar at its full stored opacity and starts the
    // countdown.
    view->jumpToBottom();
    EXPECT_EQ(bar->getDisplayedOpacity(), 102);
    bar->update(0.1f);
    // Half of the 0.2 second hide time is gone, so half of 102 is left. The next step overshoots
    // the end and must stop at 0.
    EXPECT_EQ(bar->getDisplayedOpacity(), 51);
    bar->update(0.2f);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);

    // Held while touching, restarted on release.
    view->jumpToTop();
    bar->onTouchBegan();
    bar->update(0.15f);
    EXPECT_EQ(bar->getDisplayedOpacity(), 102);
    bar->onTouchEnded();
    bar->update(0.15f);
    // The step taken during the touch did not count. After release 0.05 of 0.2 seconds remain, and
    // a quarter of 102 is 25.5, which the cast cuts to 25.
    EXPECT_EQ(bar->getDisplayedOpacity(), static_cast<int>(102 * (0.05f / 0.2f)));

    // Disabling auto-hide shows the bar fully, whatever the stored opacity.
    view->setScrollBarOpacity(30);
    view->setScrollBarAutoHideEnabled(false);
    EXPECT_EQ(bar->getDisplayedOpacity(), 255);
    view->jumpToBottom();
    EXPECT_EQ(bar->getDisplayedOpacity(), 255);
    EXPECT_FALSE(view->isScrollBarAutoHideEnabled());
}

TEST_F(ScrollViewBarTest, CloneCopiesTheBarSettings)
{
    // Each value differs from the bar's default, for instance a width of 6 instead of 12, so a
    // clone that merely kept its defaults would fail.
    ScrollView* model = ScrollView::create();
    model->setScrollBarWidth(6.0f);
    model->setScrollBarColor(ax::Color3B(1, 2, 3));
    model->setScrollBarAutoHideTime(0.7f);
    model->setScrollBarPositionFromCorner(Vec2(5, 7));
    auto* clone = dynamic_cast<ScrollView*>(model->clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_FLOAT_EQ(clone->getScrollBarWidth(), 6.0f);
    EXPECT_EQ(clone->getScrollBarColor(), ax::Color3B(1, 2, 3));
    EXPECT_FLOAT_EQ(clone->getScrollBarAutoHideTime(), 0.7f);
    EXPECT_EQ(clone->getScrollBarPositionFromCornerForVertical(), Vec2(5, 7));
}

} // namespace
