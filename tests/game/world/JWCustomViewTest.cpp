/*
 * Feeds short texts of bracketed elements to JWCustomView and checks the widgets that come out:
 * which parent they get, where they sit and how they answer touches. OnFlush builds and attaches
 * the controls at once and leaves the state at Configuring; later calls of update apply their data
 * in batches until the state is Configured. Tests of parents can therefore read the tree right
 * after show, while tests of position, colour or touch run update or frames first. The fixture
 * puts pictures and a font in its own directory, adds that to the search path, and sends touches
 * through the GL view.
 */
#include "game/world/JWCustomView.h"

#include "engine/2d/Sprite.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/GLView.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "game/world/JWCustomUIBase.h"
#include "game/world/JWCustomUIButton.h"
#include "game/world/JWCustomUIImage.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

// Two directions of y meet here: the touch helpers count up from the window's bottom, while an
// element's y attribute counts down from its parent's top. In a 64-point window, y=30 with ay=0
// puts the lower edge at 64 - 30 = 34.
class JWCustomViewTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion ends just the function it is in, so without this macro a failed base
        // SetUp would carry on here and use _director.
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        _director->getEventDispatcher()->setEnabled(true);
        _director->setProjection(ax::Director::kProjection2D);
        // The shipped default pictures and font, from Adwaita and Debian's Droid font.
        for (const auto& [name, icon] :
             {std::pair{"official/res/public/62034284.png", "places/folder.png"},
              std::pair{"official/res/public/1900000677.png", "places/user-home.png"}})
        {
            // The exclamation mark makes convert ignore the aspect ratio, so the pictures are
            // exactly 16 by 16. Error output is merged into the normal output so that the
            // assertion can print it.
            const auto made =
                runCommand("mkdir -p " + shellQuote(_dir.file("official/res/public")) + " && convert " +
                           shellQuote(std::string("/usr/share/icons/Adwaita/48x48/") + icon) +
                           " -resize 16x16! " + shellQuote(_dir.file(name)) + " 2>&1");
            ASSERT_EQ(made.status, 0) << made.output;
        }
        const auto font = runCommand("mkdir -p " + shellQuote(_dir.file("official/res/fonts")) +
                                     " && cp /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf " +
                                     shellQuote(_dir.file("official/res/fonts/droidSans.ttf")) + " 2>&1");
        ASSERT_EQ(font.status, 0) << font.output;
        // From here on relative names such as official/res/fonts/droidSans.ttf resolve below the
        // test's directory, and so does the customUI.txt that one test writes.
        ax::FileUtils::getInstance()->addSearchPath(_dir.path());
    }
    void TearDown() override
    {
        if (ax::GLView* view = _director->getGLView())
        {
            view->setInteractive(false);
            view->setInteractive(true);
        }
        _scene->removeAllChildren();
        DirectorGLFixture::TearDown();
    }

    // The scene holds the view and the returned pointer is borrowed. On return the controls exist
    // and have parents, but their data is not applied until update runs.
    JWCustomView* show(const std::string& text)
    {
        JWCustomView* view = JWCustomView::create();
        _scene->addChild(view);
        view->OnFlush(text);
        return view;
    }

    // A GL-view touch at (x, y), y counted from the bottom.
    void touch(void (ax::GLView::*phase)(int, intptr_t[], float[], float[], int32_t), float x, float y)
    {
        float xs[] = {x};
        float ys[] = {kWindowSize - y};
        intptr_t ids[] = {1};
        (_director->getGLView()->*phase)(1, ids, xs, ys, 0);
    }
    // Not routed through touch, whose member pointer takes five arguments where the move is called
    // with four. The id is the same 1, so the move continues the touch that touch() began.
    void moveTo(float x, float y)
    {
        float xs[] = {x};
        float ys[] = {kWindowSize - y};
        intptr_t ids[] = {1};
        _director->getGLView()->handleTouchesMove(1, ids, xs, ys);
    }
    void click(float x, float y)
    {
        touch(&ax::GLView::handleTouchesBegin, x, y);
        touch(&ax::GLView::handleTouchesEnd, x, y);
    }

    // The index counts built controls in text order. An element that builds nothing takes no
    // index, so later controls move up by one.
    static ax::ui::Widget* widget(JWCustomView* view, size_t i)
    {
        return view->getControls().at(i)->GetWidget();
    }
};

TEST_F(JWCustomViewTest, ControlsAttachByIds)
{
    JWCustomView* view = show("<Button|id=early>"
                              "<Layout|bg=1|id=win|children=[b1,gone,c]|width=40|height=30>"
                              "<Button|id=b1|text=OK>"
                              "<Button|text=X>"
                              "<Text|id=gone|children=[d]>"
                              "<Img|id=d>"
                              "<Img|id=c>"
                              "<Unknown|id=u>");
    // Eight elements give six controls, as Text and Unknown build none: early is 0, win 1, b1 2,
    // the unnamed button 3, d 4 and c 5.
    ASSERT_EQ(view->getControls().size(), 6u);
    EXPECT_EQ(view->getState(), CustomViewState::Configuring);
    // Before any root, a control with nowhere to go joins the view.
    EXPECT_EQ(widget(view, 0)->getParent(), view);
    ax::ui::Widget* win = widget(view, 1);
    EXPECT_EQ(win->getParent(), view);
    // Same parent for two reasons: win claims b1 by its id, while the unnamed button is claimed by
    // nobody and falls to the current root.
    EXPECT_EQ(widget(view, 2)->getParent(), win);
    EXPECT_EQ(widget(view, 3)->getParent(), win);
    // Claimed by an element that builds nothing: the current root takes it.
    EXPECT_EQ(widget(view, 4)->getParent(), win);
    EXPECT_EQ(widget(view, 5)->getParent(), win);
}

TEST_F(JWCustomViewTest, TwelveControlsAreConfiguredFiveAFrameAndListsLaidOutAtTheEnd)
{
    std::string text = "<Layout|bg=1|id=root|children=[list]>"
                       "<ListView|id=list|children=[a,b]|width=40|height=60|margin=3>"
                       "<Img|id=b|width=10|height=10><Img|id=a|width=10|height=10>";
    for (int i = 0; i < 8; ++i)
        text += "<Button|width=8|height=8>";
    JWCustomView* view = show(text);
    ASSERT_EQ(view->getControls().size(), 12u);
    auto* list = static_cast<ax::ui::ListView*>(widget(view, 1));
    EXPECT_EQ(list->getParent(), widget(view, 0));
    // Claimed children become items in list order.
    ASSERT_EQ(list->getItems().size(), 2u);
    // Widget 2 is b and widget 3 is a, so the items follow the order of the elements in the text
    // and not the order [a,b] of the claim.
    EXPECT_EQ(list->getItems().at(0), widget(view, 2));
    EXPECT_EQ(list->getItems().at(1), widget(view, 3));
    // Five controls are applied in an update, so twelve need 5, 5 and 2. The third update still
    // has room when it runs out of controls, and it finishes the view itself.
    const std::vector<std::pair<int32_t, CustomViewState>> frames = {{5, CustomViewState::Configuring},
                                                                     {10, CustomViewState::Configuring},
                                                                     {12, CustomViewState::Configured}};
    for (const auto& [next, state] : frames)
    {
        view->update(0.0f);
        EXPECT_EQ(view->getNextControl(), next);
        EXPECT_EQ(view->getState(), state);
    }
    // Laid out: the second item sits below the first by its height and the margin.
    EXPECT_EQ(widget(view, 2)->getPositionY() - widget(view, 3)->getPositionY(),
              widget(view, 3)->getContentSize().height + 3);
    // Ten controls finish in the frame after the last Apply.
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += "<Img|width=4|height=4>";
    // Fetched before OnFlush, which replaces the list that getControls returns.
    ax::ui::Widget* firstRoot = widget(view, 0);
    view->OnFlush(ten);
    view->update(0.0f);
    view->update(0.0f);
    EXPECT_EQ(view->getState(), CustomViewState::Configuring);
    view->update(0.0f);
    EXPECT_EQ(view->getState(), CustomViewState::Configured);
    // The first text's widgets stay in the view.
    EXPECT_EQ(firstRoot->getParent(), view);
}

TEST_F(JWCustomViewTest, ApplyPlacesFromTheTopAndGreysButtons)
{
    JWCustomView* view = show("<Layout|bg=1|id=win|x=5|y=100|width=20|height=10>"
                              "<Button|id=g|width=16|height=16|grey=1>"
                              "<Button|width=16|height=16|grey=0>"
                              "<Button|width=16|height=16>"
                              "<Img|show=4|y=10>");
    // Five controls fill the first update exactly, so it takes a second one to reach Configured.
    for (int i = 0; i < 2; ++i)
        view->update(0.0f);
    ASSERT_EQ(view->getState(), CustomViewState::Configured);
    EXPECT_EQ(view->getContentSize(), _director->getVisibleSize());
    ax::ui::Widget* win = widget(view, 0);
    // The y attribute is not clamped: in a 64-point view, 64 - 100 gives -36, below the bottom
    // edge.
    EXPECT_EQ(win->getPosition(), ax::Vec2(5, view->getContentSize().height - 100));
    EXPECT_EQ(win->getAnchorPoint(), ax::Vec2(0, 1));
    EXPECT_EQ(win->getContentSize(), ax::Size(20, 10));
    auto renderer = [&](size_t i)
    { return dynamic_cast<ax::Sprite*>(widget(view, i)->getVirtualRenderer()); };
    ASSERT_NE(renderer(1), nullptr);
    EXPECT_TRUE(renderer(1)->isGray());
    EXPECT_FALSE(renderer(2)->isGray());
    EXPECT_FALSE(renderer(3)->isGray());
    // The Img centred by "show" = 4 on x, with "y" measured from its parent's top.
    EXPECT_EQ(widget(view, 4)->getPosition(), ax::Vec2(32, 10 - 10));
    // grey = 0 after grey = 1 restores the colour.
    auto* g = dynamic_cast<JWCustomUIButton*>(view->getControls().at(1));
    // SetData takes single key=value strings without brackets, and the colour is checked after
    // Apply has run as well.
    g->SetData({"grey=0"});
    g->Apply();
    EXPECT_FALSE(renderer(1)->isGray());
}

TEST_F(JWCustomViewTest, ExitLinkRemovesTheViewAndOtherLinksLeaveIt)
{
    // With y=32, ay=0 and a size of 32 the buttons fill the upper half of a 64-point window side
    // by side, so (16, 48) and (48, 48) are their centres.
    JWCustomView* view = show("<Button|bg=1|x=0|y=32|width=32|height=32|ay=0|link=other>"
                              "<Button|bg=1|x=32|y=32|width=32|height=32|ay=0|link=@exit>");
    view->update(0.0f);
    ASSERT_EQ(view->getState(), CustomViewState::Configured);
    frame();
    // The exit link takes the view out of the scene; this reference keeps it alive so that its
    // parent can still be read.
    view->retain();
    click(16, 48);
    EXPECT_EQ(view->getParent(), _scene);
    click(48, 48);
    EXPECT_EQ(view->getParent(), nullptr);
    // A control that outlives its view never calls into it.
    ax::ui::Widget* exit = widget(view, 1);
    // Taken before the view is released, so the button survives it. Its link is still @exit, and
    // the click below must find no view to remove.
    exit->retain();
    auto* control = dynamic_cast<JWCustomUIButton*>(exit);
    view->release();
    _scene->addChild(exit);
    // The same spot as inside the view: the lower left corner at (32, 32) puts the click at (48,
    // 48) in the middle.
    exit->setPosition(32, 32);
    frame();
    click(48, 48);
    EXPECT_EQ(exit->getParent(), _scene);
    ASSERT_NE(control, nullptr);
    exit->release();
}

TEST_F(JWCustomViewTest, MovableImageFollowsTheDrag)
{
    JWCustomView* view = show("<Img|bg=1|x=10|y=30|width=16|height=16|ay=0|move=1>");
    view->update(0.0f);
    frame();
    ax::ui::Widget* image = widget(view, 0);
    const ax::Vec2 start = image->getPosition();
    // The image covers x 10 to 26 and y 34 to 50, so the touch begins inside it.
    touch(&ax::GLView::handleTouchesBegin, 15, 40);
    moveTo(20, 45);
    EXPECT_EQ(image->getPosition(), start + ax::Vec2(5, 5));
    moveTo(25, 38);
    // Measured from where the touch began: the steps (5, 5) and (5, -7) add up to (10, -2).
    EXPECT_EQ(image->getPosition(), start + ax::Vec2(10, -2));
    touch(&ax::GLView::handleTouchesEnd, 25, 38);
}

TEST_F(JWCustomViewTest, RejectedTextsAndCyclesLeaveTheViewSound)
{
    JWCustomView* view = show("<Img|bg=1|id=a>");
    const auto children = view->getChildrenCount();
    // Texts that are empty, hold an empty element, or do not start and end with a bracket are
    // refused whole. A trailing line end is not trimmed, so it is enough to refuse a text. getText
    // still reports the refused text, while the earlier controls stay.
    for (const char* text : {"", "<>", "Img|x=1>", "<Img|x=1", "<Img|x=1>\r\n"})
    {
        view->OnFlush(text);
        EXPECT_EQ(view->getText(), text);
        EXPECT_EQ(view->getControls().size(), 1u) << text;
        EXPECT_EQ(view->getChildrenCount(), children) << text;
    }
    // Two controls claiming each other: the second goes to the root, not into a loop.
    vorn::test::LogCapture capture;
    view->OnFlush("<Layout|bg=1|id=r><Layout|id=p|children=[q]><Layout|id=q|children=[p]>");
    ASSERT_EQ(view->getControls().size(), 3u);
    // The claim of q on p is honoured first, as p comes first in the text. When p's claim on q
    // comes up, q already contains p, so q goes to r.
    EXPECT_EQ(widget(view, 1)->getParent(), widget(view, 2));
    EXPECT_EQ(widget(view, 2)->getParent(), widget(view, 0));
    EXPECT_TRUE(capture.contains("JWCustomView: control \"q\" would contain its own parent"))
        << capture.text();
    view->update(0.0f);
    frame();
    // Detached controls stay alive until configured.
    view->OnFlush("<Img|bg=1><Img|bg=1>");
    view->removeAllChildren();
    // With the children removed and the pool emptied, nothing but the view's own references can
    // keep the two controls alive for the update below.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    view->update(0.0f);
    EXPECT_EQ(view->getState(), CustomViewState::Configured);
}

// Many elements attach by one lookup each.
TEST_F(JWCustomViewTest, ManyElementsAttachToTheirClaimant)
{
    // No time is asserted, but the size matters: searching the claimed ids one by one for each
    // element would take about 200 million comparisons.
    constexpr int kCount = 20000;
    std::string ids;
    std::string elements;
    for (int i = 0; i < kCount; ++i)
    {
        ids += (i ? "," : "") + std::to_string(i);
        elements += "<Layout|id=" + std::to_string(i) + ">";
    }
    // The claimant comes last, after the elements it claims, so claims must be known before the
    // first element is attached. The root is control 0, the claimed layouts are 1 to 20000 and the
    // claimant is 20001.
    JWCustomView* view = show("<Layout|bg=1|id=r>" + elements + "<Layout|id=list|children=[" + ids + "]>");
    ASSERT_EQ(view->getControls().size(), static_cast<size_t>(kCount + 2));
    ax::ui::Widget* claimant = widget(view, kCount + 1);
    EXPECT_EQ(claimant->getParent(), widget(view, 0));
    EXPECT_EQ(claimant->getChildrenCount(), static_cast<size_t>(kCount));
    EXPECT_EQ(widget(view, 1)->getParent(), claimant);
    EXPECT_EQ(widget(view, kCount)->getParent(), claimant);
}

// The view reads "customUI.txt" at init, and a missing file leaves it empty.
TEST_F(JWCustomViewTest, InitReadsTheCustomUIFile)
{
    JWCustomView* empty = JWCustomView::create();
    EXPECT_EQ(empty->getState(), CustomViewState::None);
    _dir.write("customUI.txt", "<Img|bg=1|width=4|height=4>");
    JWCustomView* view = JWCustomView::create();
    _scene->addChild(view);
    EXPECT_EQ(view->getControls().size(), 1u);
    // Frames instead of direct calls to update, to show that a view made by create is updated by
    // the running scene.
    frame();
    frame();
    EXPECT_EQ(view->getState(), CustomViewState::Configured);
    // Made by new: built on OnFlush, but nothing configures it.
    auto* bare = new JWCustomView();
    bare->autorelease();
    _scene->addChild(bare);
    bare->OnFlush("<Img|bg=1>");
    frame();
    frame();
    // Two frames would be plenty for one control. The state stays put because neither the
    // constructor nor OnFlush arranges the per-frame update.
    EXPECT_EQ(bare->getState(), CustomViewState::Configuring);
}

} // namespace
