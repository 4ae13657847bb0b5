/*
 * Checks how sliders, loading bars and image views turn numbers, touches and file names into what
 * their renderers show. The fixture makes two pictures of known size, so that percentages become
 * exact lengths on a bar 200 wide. Slider tests place a slider, run a frame to fit it, then call
 * setters or send touches and read both the percent and the recorded events. The loading bar and
 * image view tests work the same way without touches. Sizes depend on that frame: a slider that
 * has had none reports a bar length of 0.
 */
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/Slider.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ax::Rect;
using ax::Size;
using ax::Vec2;
using ax::ui::ImageView;
using ax::ui::LoadingBar;
using ax::ui::Slider;

namespace
{

class SliderBarTest : public vorn::test::SimpleWidgetTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base class only returns from its own SetUp; this check stops here
        // too, before pictures are made for a scene that may be missing.
        ASSERT_NO_FATAL_FAILURE(SimpleWidgetTest::SetUp());
        // At 200 wide, one percent of the bar is 2 points.
        bar = picture("rose:", "bar.png", "200x20");
        ball = picture("pattern:checkerboard", "ball.png", "10x10");
    }

    // A slider whose 200 x 20 bar has its lower left at (100, 100), fitted by a frame.
    Slider* placedSlider()
    {
        Slider* slider = Slider::create(bar, ball);
        slider->setAnchorPoint(Vec2(0, 0));
        slider->setPosition(Vec2(100, 100));
        // The tests below see 0 for a changed percent, 1 for a press, 2 for a release and 3 for a
        // cancelled touch.
        slider->addEventListener([this](ax::Object*, Slider::EventType type)
                                 { events.push_back(static_cast<int>(type)); });
        scene->addChild(slider);
        // Without this frame the bar length is still 0 and touches leave the percent alone.
        frame();
        return slider;
    }

    std::string bar;
    std::string ball;
    // Shared by the sliders a test places, so tests clear it between steps.
    std::vector<int> events;
};

TEST_F(SliderBarTest, SetPercentClampsAndReportsOnce)
{
    Slider* slider = placedSlider();
    EXPECT_EQ(slider->getDescription(), "Slider");
    EXPECT_EQ(slider->getPercent(), 0);
    EXPECT_EQ(slider->getMaxPercent(), 100);
    // Starts at a value that is not the expected event type, so the later 0 shows that the
    // listener ran.
    int studio = -1;
    slider->addStudioEventListener([&](ax::Object*, int type) { studio = type; });
    slider->setPercent(150);
    EXPECT_EQ(slider->getPercent(), 100);
    // The percent goes from 0 to the clamped 100, which is one change and one event.
    EXPECT_EQ(events, std::vector<int>{0});
    slider->setPercent(100);
    EXPECT_EQ(events, std::vector<int>{0}) << "an unchanged percent sends nothing";
    slider->setPercent(-5);
    EXPECT_EQ(slider->getPercent(), 0);
    EXPECT_EQ(studio, 0);
    slider->setPercent(50);
    // Half of the 200 wide bar.
    EXPECT_FLOAT_EQ(slider->getSlidBallRenderer()->getPositionX(), 100.0f);
    EXPECT_FLOAT_EQ(slider->getProgressBarRenderer()->getTextureRect().size.width, 0.0f)
        << "no progress picture: nothing to cut";
}

TEST_F(SliderBarTest, ProgressIsCutPlainAndStretchedSliced)
{
    Slider* plain = placedSlider();
    plain->loadProgressBarTexture(bar);
    frame();
    plain->setPercent(50);
    // The plain bar is shortened by cutting its texture rectangle: 50 percent of 200 is 100.
    EXPECT_FLOAT_EQ(plain->getProgressBarRenderer()->getTextureRect().size.width, 100.0f);

    Slider* sliced = placedSlider();
    sliced->loadProgressBarTexture(bar);
    sliced->setScale9Enabled(true);
    frame();
    sliced->setPercent(50);
    // With slicing on, the renderer is resized instead of its texture rectangle being cut.
    EXPECT_FLOAT_EQ(sliced->getProgressBarRenderer()->getContentSize().width, 100.0f);

    // A max percent of 0 keeps the ball at the left end.
    sliced->setMaxPercent(0);
    // Places the ball again under the max of 0, where a plain percent / max would be 0 / 0.
    sliced->updateVisualSlider();
    EXPECT_FLOAT_EQ(sliced->getSlidBallRenderer()->getPositionX(), 0.0f);
    // The range is now 0..0, so 10 is clamped to 0.
    sliced->setPercent(10);
    EXPECT_EQ(sliced->getPercent(), 0);
}

TEST_F(SliderBarTest, TouchesTruncateClampAndReportThePhases)
{
    Slider* slider = placedSlider();
    // The percentages below all rest on this length.
    ASSERT_FLOAT_EQ(slider->getBarLength(), 200.0f);
    std::vector<int> touches;
    slider->addTouchEventListener([&](ax::Object*, ax::ui::Widget::TouchEventType type)
                                  { touches.push_back(static_cast<int>(type)); });
    // 99.9 of 200 is 49.95 percent, which is cut to 49 and not rounded to 50.
    begin(100 + 99.9f, 110);
    EXPECT_EQ(slider->getPercent(), 49);
    // The changed percent is reported before the press itself.
    EXPECT_EQ(events, (std::vector<int>{0, 1}));
    events.clear();
    // x 400 is 300 along the bar, or 150 percent, and clamps to 100; x 50 lies left of the bar and
    // clamps to 0.
    move(400, 110);
    EXPECT_EQ(slider->getPercent(), 100);
    move(50, 110);
    EXPECT_EQ(slider->getPercent(), 0);
    EXPECT_EQ(events, (std::vector<int>{0, 0}));
    end(50, 110);
    EXPECT_EQ(events.back(), 2);
    EXPECT_EQ(touches, (std::vector<int>{0, 2})) << "moves skip the widget's own handling";
    begin(150, 110);
    cancel(150, 110);
    EXPECT_EQ(events.back(), 3);

    // Outside both the ball and the bar nothing is taken.
    events.clear();
    // x 150 is within the bar's width, but y 200 is above its 100..120, so the height alone
    // decides.
    begin(150, 200);
    end(150, 200);
    EXPECT_TRUE(events.empty());
}

TEST_F(SliderBarTest, TouchBeforeTheFirstFitKeepsThePercent)
{
    Slider* slider = Slider::create(bar, ball);
    slider->setAnchorPoint(Vec2(0, 0));
    slider->setPosition(Vec2(100, 100));
    slider->setPercent(30);
    scene->addChild(slider);
    // The precondition of this test: a touch position divided by a length of 0 has no usable
    // percent, so the stored 30 has to stay.
    ASSERT_FLOAT_EQ(slider->getBarLength(), 0.0f) << "not fitted yet";
    // The touch runs through the widget's hit test without a frame in between.
    begin(150, 110);
    EXPECT_EQ(slider->getPercent(), 30);
    end(150, 110);
}

TEST_F(SliderBarTest, PressedBallZoomsWithoutAPressedPicture)
{
    Slider* slider = placedSlider();
    // No picture for the pressed ball was loaded, so the normal one is enlarged to 1.1 as feedback
    // and returns to 1.0.
    slider->setHighlighted(true);
    EXPECT_FLOAT_EQ(slider->getSlidBallNormalRenderer()->getScaleX(), 1.1f);
    slider->setHighlighted(false);
    EXPECT_FLOAT_EQ(slider->getSlidBallNormalRenderer()->getScaleX(), 1.0f);

    // The cast gives null for another type, so the next check also proves that the clone is a
    // Slider.
    auto* copy = dynamic_cast<Slider*>(slider->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getBackFile().file, "") << "clones report empty names";
    // The picture itself is cloned even though its name is not reported.
    EXPECT_EQ(copy->getBarRenderer()->getContentSize(), Size(200, 20));
}

TEST_F(SliderBarTest, LoadingBarPercentsDirectionAndSlicing)
{
    LoadingBar* empty = LoadingBar::create();
    EXPECT_EQ(empty->getDescription(), "LoadingBar");
    // A bar made without a picture starts full, while one made from a picture alone starts at 0.
    EXPECT_FLOAT_EQ(empty->getPercent(), 100.0f);
    LoadingBar* named = LoadingBar::create(bar);
    scene->addChild(named); // kept across the frame below
    EXPECT_FLOAT_EQ(named->getPercent(), 0.0f);
    named->setPercent(150);
    EXPECT_FLOAT_EQ(named->getPercent(), 100.0f);
    named->setPercent(-1);
    EXPECT_FLOAT_EQ(named->getPercent(), 0.0f);
    named->setPercent(50);
    EXPECT_FLOAT_EQ(named->getBarRenderer()->getTextureRect().size.width, 100.0f);

    named->setDirection(LoadingBar::Direction::RIGHT);
    EXPECT_TRUE(named->getBarRenderer()->isFlippedX());
    // The anchor moves to the middle of the right edge, so a shortened bar stays attached there
    // and fills towards the left.
    EXPECT_EQ(named->getBarRenderer()->getAnchorPoint(), Vec2(1, 0.5f));
    named->setDirection(LoadingBar::Direction::LEFT);
    EXPECT_FALSE(named->getBarRenderer()->isFlippedX());

    // The second argument is the starting percent: 25 percent of 200 gives the width of 50 checked
    // below.
    LoadingBar* sliced = LoadingBar::create(bar, 25);
    sliced->setScale9Enabled(true);
    sliced->setContentSize(Size(200, 20));
    scene->addChild(sliced);
    frame();
    EXPECT_FLOAT_EQ(sliced->getTotalLength(), 200.0f);
    EXPECT_FLOAT_EQ(sliced->getBarRenderer()->getContentSize().width, 50.0f);

    // Before any fit there is no total length: the percent is stored, the picture not cut.
    LoadingBar* unfitted = LoadingBar::create();
    unfitted->setPercent(40);
    EXPECT_FLOAT_EQ(unfitted->getPercent(), 40.0f);

    auto* copy = dynamic_cast<LoadingBar*>(named->clone());
    ASSERT_NE(copy, nullptr);
    // Unlike the slider's clone, this one reports its file name, and it carries over the 50
    // percent set above.
    EXPECT_EQ(copy->getRenderFile().file, bar);
    EXPECT_EQ(copy->getRenderFile().type, 0);
    EXPECT_FLOAT_EQ(copy->getPercent(), 50.0f);
}

TEST_F(SliderBarTest, ImageViewLoadsSizesAndClones)
{
    const std::string rose = picture("rose:", "rose.png");
    ImageView* view = ImageView::create("");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getDescription(), "ImageView");
    EXPECT_EQ(view->getRenderFile().file, "");

    // With adapting off the view uses its custom size. The first load fills that in from the 70 x
    // 46 picture, and the later 200 x 20 picture leaves it.
    view->ignoreContentAdaptWithSize(false);
    view->loadTexture(rose);
    EXPECT_EQ(view->getCustomSize(), Size(70, 46));
    view->loadTexture(bar);
    EXPECT_EQ(view->getCustomSize(), Size(70, 46)) << "a set custom size stays";
    view->loadTexture("");
    EXPECT_EQ(view->getRenderFile().file, bar) << "an empty name keeps everything";

    view->setScale9Enabled(true);
    const Rect before = view->getImageRenderer()->getTextureRect();
    view->setTextureRect(Rect(0, 0, 5, 5));
    EXPECT_EQ(view->getImageRenderer()->getTextureRect(), before) << "inert while sliced";
    // Insets 500 wide cannot fit a picture 200 wide, so they are cut down, and view and renderer
    // must agree on the result.
    view->setCapInsets(Rect(0, 0, 500, 5));
    EXPECT_LE(view->getCapInsets().size.width, 200.0f);
    EXPECT_EQ(view->getImageRenderer()->getCapInsets(), view->getCapInsets());

    auto* copy = dynamic_cast<ImageView*>(view->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getRenderFile().file, "") << "a clone reports an empty file";
    // The clone shows the picture of the last successful load, the 200 x 20 bar, although its file
    // name is empty.
    EXPECT_EQ(copy->getImageRenderer()->getSpriteFrame() != nullptr, true);
    EXPECT_EQ(copy->getVirtualRendererSize(), Size(200, 20));
}

} // namespace
