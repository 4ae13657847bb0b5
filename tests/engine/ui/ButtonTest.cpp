/*
 * Exercises the button widget through its public getters: title handling, texture loading,
 * nine-slice insets, press zoom, the disabled look and cloning. Most tests write small pictures to
 * disk, build a button from them and compare sizes, scales and visibility with exact numbers. The
 * zoom tests put the button into the scene and advance the action clock by hand, so each expected
 * scale belongs to a known moment. A last table-driven test leaves the button behind and checks
 * the touch defaults of a dozen widget kinds.
 */
#include "engine/ui/Button.h"

#include "engine/fonts/Label.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/Helper.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/RadioButton.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TabHeader.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using ax::Rect;
using ax::Size;
using ax::Vec2;
using ax::ui::Button;
using ax::ui::Scale9Sprite;

namespace
{

// Adds button placement to the shared widget fixture, which supplies the scene, the picture files,
// the temporary directory and the action clock used below.
class ButtonTest : public vorn::test::SimpleWidgetTest
{
protected:
    // Puts the button into the scene, which then keeps it alive, and hands the same pointer back
    // so that creation and placement fit in one expression. The press tests use it; tests that
    // just read properties leave their buttons without a parent.
    Button* rooted(Button* button)
    {
        button->setPosition(Vec2(240, 160));
        scene->addChild(button);
        return button;
    }
};

TEST_F(ButtonTest, NewButtonHasNoTitleAndDescribesItself)
{
    Button* button = Button::create();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getDescription(), "Button");
    EXPECT_EQ(button->getTitleRenderer(), nullptr);
    EXPECT_EQ(button->getTitleText(), "");
    EXPECT_EQ(button->getTitleFontName(), "");
    // The size -1 stands for "no title label". The same answer comes back after a title is taken
    // away with setTitleLabel(nullptr).
    EXPECT_EQ(button->getTitleFontSize(), -1.0f);
    EXPECT_EQ(button->getTitleColor(), ax::Color3B(255, 255, 255));
    // An empty title on a button without one creates nothing.
    button->setTitleText("");
    EXPECT_EQ(button->getTitleRenderer(), nullptr);
    // createInstance returns the base object type, so the cast is what proves that a button was
    // made.
    ax::Object* made = Button::createInstance();
    EXPECT_NE(dynamic_cast<Button*>(made), nullptr);
}

// The picture is 70 x 46 and the button takes that size, so a centred title has to sit at half of
// each side: (35, 23).
TEST_F(ButtonTest, TitleIsCreatedAtSizeTwelveAndCentred)
{
    const std::string rose = picture("rose:", "rose.png");
    Button* button = Button::create(rose);
    EXPECT_EQ(button->getContentSize(), Size(70, 46));
    button->setTitleText("OK");
    ax::Label* title = button->getTitleRenderer();
    // Fatal on purpose: the checks that follow dereference the title.
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(button->getTitleText(), "OK");
    EXPECT_FLOAT_EQ(button->getTitleFontSize(), 12.0f);
    EXPECT_EQ(title->getPosition(), Vec2(35, 23));
    EXPECT_EQ(title->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // The title is ordered at -1, below the default order 0, and still has the button itself as
    // its parent.
    EXPECT_EQ(title->getLocalZOrder(), -1);
    EXPECT_EQ(title->getParent(), button);
    button->setTitleColor(ax::Color3B(10, 20, 30));
    EXPECT_EQ(button->getTitleColor(), ax::Color3B(10, 20, 30));
    // A name that is no file becomes the system font's name.
    button->setTitleFontName("NoSuchFontAnywhere");
    EXPECT_EQ(button->getTitleFontName(), "NoSuchFontAnywhere");
}

TEST_F(ButtonTest, BitmapFontTitleIgnoresFontSizes)
{
    // Capitals in the extension still take the bitmap-font path.
    const std::string font = bitmapFont("Title.FNT");
    Button* button = Button::create();
    button->setTitleText("AB");
    button->setTitleFontName(font);
    // Must hold before anything else is compared: with any other label type the size checks below
    // would say nothing about bitmap fonts.
    ASSERT_EQ(button->getTitleRenderer()->getLabelType(), ax::LabelType::BMFONT);
    EXPECT_EQ(button->getTitleFontName(), font);
    // Size and font size are taken after the font is set, so a change seen later can come from
    // setTitleFontSize alone.
    const Size before = button->getContentSize();
    const float sizeBefore = button->getTitleFontSize();
    button->setTitleFontSize(40);
    EXPECT_EQ(button->getContentSize(), before);
    EXPECT_FLOAT_EQ(button->getTitleFontSize(), sizeBefore);
}

TEST_F(ButtonTest, LoadingFollowsNamesAndTheCustomSizeRule)
{
    const std::string rose = picture("rose:", "rose.png");
    const std::string wide = picture("rose:", "wide.png", "100x20");

    // An empty name is not loaded; the size follows what the renderer still shows.
    Button* empty = Button::create();
    empty->loadTextureNormal("");
    EXPECT_EQ(empty->getNormalFile().file, "");
    EXPECT_EQ(empty->getNormalTextureSize(), Size());

    // A missing file still counts as loaded: the name is kept.
    Button* missing = Button::create(dir.file("absent.png"));
    EXPECT_EQ(missing->getNormalFile().file, dir.file("absent.png"));
    // No resource type was passed to create, so 0 is the default that gets recorded along with the
    // name.
    EXPECT_EQ(missing->getNormalFile().type, 0);

    Button* sized = Button::create();
    // With ignoring switched off the button works from a custom size. None has been set yet, so
    // the first picture supplies it: 70 x 46. The second picture, 100 x 20, finds a size in place
    // and leaves it alone.
    sized->ignoreContentAdaptWithSize(false);
    sized->loadTextureNormal(rose);
    EXPECT_EQ(sized->getCustomSize(), Size(70, 46));
    sized->loadTextureNormal(wide);
    EXPECT_EQ(sized->getCustomSize(), Size(70, 46)) << "a custom size already set stays";
    // The texture size is kept apart from the custom size and follows the latest picture.
    EXPECT_EQ(sized->getNormalTextureSize(), Size(100, 20));

    // Unknown types load nothing but keep the name and type.
    Button* unknown = Button::create();
    unknown->loadTexturePressed(rose, static_cast<ax::ui::Widget::TextureResType>(7));
    EXPECT_EQ(unknown->getPressedFile().type, 7);
    EXPECT_EQ(unknown->getRendererClicked()->getContentSize(), Size());

    // Resetting forgets both the recorded name and the texture size, so the state reads like that
    // of a button that never had a picture.
    sized->resetNormalRender();
    EXPECT_EQ(sized->getNormalFile().file, "");
    EXPECT_EQ(sized->getNormalTextureSize(), Size());
}

TEST_F(ButtonTest, NineSlicingHoldsTheIgnoreFlagAndTheInsets)
{
    const std::string rose = picture("rose:", "rose.png");
    Button* button = Button::create(rose, rose);
    // The last flag check in the slicing part expects this starting value to return, so the test
    // stops here if it differs.
    ASSERT_TRUE(button->isIgnoreContentAdaptWithSize());

    // These insets fit inside the 70 x 46 picture (5 + 20 = 25 across, 6 + 10 = 16 down), so
    // clamping leaves them unchanged and they can be compared directly.
    const Rect insets(5, 6, 20, 10);
    button->setCapInsets(insets);
    EXPECT_EQ(button->getCapInsetsNormalRenderer(), insets);
    EXPECT_NE(button->getRendererNormal()->getCapInsets(), insets)
        << "insets reach a renderer only while sliced";

    // Switching slicing on does two things at once: it turns size ignoring off and passes the
    // stored insets on to the renderers, both normal and pressed.
    button->setScale9Enabled(true);
    EXPECT_FALSE(button->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(button->getRendererNormal()->getCapInsets(), insets);
    EXPECT_EQ(button->getRendererClicked()->getCapInsets(), insets);
    button->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(button->isIgnoreContentAdaptWithSize()) << "no ignoring while sliced";
    button->setScale9Enabled(false);
    EXPECT_TRUE(button->isIgnoreContentAdaptWithSize()) << "the flag saved when slicing began";

    // Starting at 10 and 100 wide, this rectangle runs past the 70 x 46 picture on both axes. The
    // expected value comes from the same helper the engine offers, and the width check after it
    // confirms independently that something was really cut.
    const Rect oversized(10, 10, 100, 100);
    button->setCapInsetsNormalRenderer(oversized);
    EXPECT_EQ(button->getCapInsetsNormalRenderer(),
              ax::ui::Helper::restrictCapInsetRect(oversized, Size(70, 46)));
    EXPECT_LE(button->getCapInsetsNormalRenderer().size.width, 70.0f);
    // The disabled state has no picture: its insets clamp against a zero size.
    button->setCapInsetsDisabledRenderer(insets);
    EXPECT_EQ(button->getCapInsetsDisabledRenderer(), ax::ui::Helper::restrictCapInsetRect(insets, Size()));
}

// With a pressed picture and the pressed action on, the pressed renderer and the title grow from
// 1.0 to 1.1 over 0.05 seconds.
TEST_F(ButtonTest, PressWithPressedPictureZoomsOverFiftyMilliseconds)
{
    const std::string rose = picture("rose:", "rose.png");
    Button* button = rooted(Button::create(rose, rose));
    button->setPressedActionEnabled(true);
    button->setTitleText("Go");
    Scale9Sprite* pressed = button->getRendererClicked();
    ax::Label* title = button->getTitleRenderer();

    button->setHighlighted(true);
    EXPECT_TRUE(pressed->isVisible());
    EXPECT_FALSE(button->getRendererNormal()->isVisible());
    // The hidden normal renderer is already at its final scale before any time has passed; the
    // pressed renderer and the title are the ones that animate.
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), 1.1f);
    stepActions(0.0f); // the first tick starts the actions
    stepActions(0.025f);
    // Half of the 0.05 seconds has gone by, so half of the 0.1 growth is expected: 1.05. The
    // tolerance absorbs the rounding of interpolated floats.
    EXPECT_NEAR(pressed->getScaleX(), 1.05f, 1e-4f);
    EXPECT_NEAR(title->getScaleY(), 1.05f, 1e-4f);
    stepActions(0.025f);
    EXPECT_NEAR(pressed->getScaleX(), 1.1f, 1e-4f);
    EXPECT_NEAR(title->getScaleX(), 1.1f, 1e-4f);

    // Release without unify size: renderers and title jump back.
    button->setHighlighted(false);
    // No action step lies between the release and this check, so a scale of 1.0 can only come from
    // a direct reset, not from an animation.
    EXPECT_FLOAT_EQ(pressed->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(title->getScaleX(), 1.0f);
    EXPECT_TRUE(button->getRendererNormal()->isVisible());
    EXPECT_FALSE(pressed->isVisible());
}

TEST_F(ButtonTest, WithUnifySizeTheTitleAnimatesBackOnRelease)
{
    const std::string rose = picture("rose:", "rose.png");
    Button* button = rooted(Button::create(rose, rose));
    button->setUnifySizeEnabled(true);
    button->setPressedActionEnabled(true);
    button->setTitleText("Go");
    ax::Label* title = button->getTitleRenderer();
    button->setHighlighted(true);
    stepActions(0.0f);
    // The whole duration in one step: the action ends exactly at 1.1, whatever the number of
    // steps.
    stepActions(0.05f);
    ASSERT_NEAR(title->getScaleX(), 1.1f, 1e-4f);
    button->setHighlighted(false);
    EXPECT_NEAR(title->getScaleX(), 1.1f, 1e-4f) << "no jump with unify size";
    // The release started a new action, which again needs a tick of zero length before time counts
    // towards it.
    stepActions(0.0f);
    stepActions(0.05f);
    EXPECT_NEAR(title->getScaleX(), 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(button->getRendererClicked()->getScaleX(), 1.0f) << "the renderers jump";
}

TEST_F(ButtonTest, PressWithoutPressedPictureZoomsAtOnceEvenWithTheActionOff)
{
    const std::string rose = picture("rose:", "rose.png");
    Button* button = rooted(Button::create(rose));
    // Pins the precondition of this test: the zoom below happens although the pressed action is
    // off. No step follows either, so the scale is set at once.
    ASSERT_FALSE(button->isPressedActionEnabled());
    button->setHighlighted(true);
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), 1.1f);
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleY(), 1.1f);
    button->setHighlighted(false);
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), 1.0f);
}

TEST_F(ButtonTest, DisablingWithoutDisabledPictureGreysTheNormalOne)
{
    const std::string rose = picture("rose:", "rose.png");
    Button* plain = Button::create(rose);
    plain->setEnabled(false);
    EXPECT_EQ(plain->getRendererNormal()->getState(), Scale9Sprite::State::GRAYED);
    EXPECT_TRUE(plain->getRendererNormal()->isVisible());
    // The disabled renderer is still reported as the current one, even though the greyed normal
    // renderer is what remains visible.
    EXPECT_EQ(plain->getVirtualRenderer(), plain->getRendererDisabled());

    // The third argument is the disabled picture. With one present the normal renderer is hidden
    // and keeps its colours instead of being greyed.
    Button* withDisabled = Button::create(rose, "", rose);
    withDisabled->setEnabled(false);
    EXPECT_EQ(withDisabled->getRendererNormal()->getState(), Scale9Sprite::State::COLOR);
    EXPECT_FALSE(withDisabled->getRendererNormal()->isVisible());
    EXPECT_TRUE(withDisabled->getRendererDisabled()->isVisible());
}

TEST_F(ButtonTest, ReplacedTitleStaysAmongTheProtectedChildren)
{
    Button* button = Button::create();
    button->setTitleText("first");
    ax::Label* first = button->getTitleRenderer();
    ax::Label* second = ax::Label::create();
    button->setTitleLabel(second);
    EXPECT_EQ(button->getTitleLabel(), second);
    const auto& children = button->getProtectedChildren();
    // The label first set stays in the list next to its replacement, so code that walks the
    // protected children will meet both, while getTitleLabel names just the new one.
    EXPECT_NE(std::find(children.begin(), children.end(), first), children.end());
    EXPECT_NE(std::find(children.begin(), children.end(), second), children.end());

    // Clearing the label brings back the answers of a button that never had a title: empty text
    // and size -1.
    button->setTitleLabel(nullptr);
    EXPECT_EQ(button->getTitleLabel(), nullptr);
    EXPECT_EQ(button->getTitleText(), "");
    EXPECT_EQ(button->getTitleFontSize(), -1.0f);
}

// The settings given here are meant to be told apart from a new button's, so that a property the
// clone failed to copy would show up.
TEST_F(ButtonTest, CloneCopiesPicturesInsetsAndTitle)
{
    const std::string rose = picture("rose:", "rose.png");
    Button* button = Button::create(rose, rose);
    button->setScale9Enabled(true);
    button->setCapInsets(Rect(5, 5, 10, 10));
    button->setTitleText("Copy me");
    button->setTitleColor(ax::Color3B(1, 2, 3));
    button->setPressedActionEnabled(true);
    button->setZoomScale(0.3f);

    auto* copy = dynamic_cast<Button*>(button->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getNormalFile().file, rose);
    EXPECT_EQ(copy->getPressedFile().file, rose);
    EXPECT_EQ(copy->getNormalTextureSize(), Size(70, 46));
    EXPECT_TRUE(copy->isScale9Enabled());
    EXPECT_EQ(copy->getCapInsetsNormalRenderer(), Rect(5, 5, 10, 10));
    EXPECT_EQ(copy->getTitleText(), "Copy me");
    EXPECT_EQ(copy->getTitleColor(), ax::Color3B(1, 2, 3));
    EXPECT_TRUE(copy->isPressedActionEnabled());
    EXPECT_FLOAT_EQ(copy->getZoomScale(), 0.3f);
}

// Widgets that take touches turn touch on in their construction; the others do not.
TEST_F(ButtonTest, WidgetsThatTakeTouchesComeWithTouchOn)
{
    // One row per widget kind; the single touch value is the expectation for both touch being
    // enabled and touches being swallowed.
    struct Case
    {
        const char* what;
        ax::ui::Widget* widget;
        bool touch;
    };
    const Case cases[] = {
        {"Button", Button::create(), true},
        {"CheckBox", ax::ui::CheckBox::create(), true},
        {"RadioButton", ax::ui::RadioButton::create(), true},
        {"TabHeader", ax::ui::TabHeader::create(), true},
        {"Slider", ax::ui::Slider::create(), true},
        {"ScrollView", ax::ui::ScrollView::create(), true},
        {"ListView", ax::ui::ListView::create(), true},
        {"Widget", ax::ui::Widget::create(), false},
        {"Layout", ax::ui::Layout::create(), false},
        {"ImageView", ax::ui::ImageView::create(), false},
        {"Text", ax::ui::Text::create(), false},
        {"LoadingBar", ax::ui::LoadingBar::create(), false},
    };
    for (const Case& c : cases)
    {
        // Adds the widget's name to any failure inside this pass; the shared check lines would
        // otherwise not tell which row failed.
        SCOPED_TRACE(c.what);
        // A null widget ends the whole test, not just this row, since the next lines call through
        // the pointer.
        ASSERT_NE(c.widget, nullptr);
        EXPECT_EQ(c.widget->isTouchEnabled(), c.touch);
        EXPECT_EQ(c.widget->isSwallowTouches(), c.touch);
    }
}

} // namespace
