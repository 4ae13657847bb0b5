/*
 * Checks the row of dots a page view shows for its pages: how many there are, where they stand,
 * which one the highlight covers and what is logged when a dot's image can't be made. Two tests
 * reach the indicator through its page view, which rebuilds the dots when pages change; the last
 * one makes an indicator on its own and calls reset directly. The GL context has to exist before a
 * dot is made, since the dots are sprites.
 */
#include "engine/ui/PageViewIndicator.h"

#include "engine/2d/Sprite.h"
#include "engine/ui/PageView.h"
#include "engine/ui/Widget.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

using ax::Size;
using ax::Vec2;
using ax::ui::PageView;
using ax::ui::PageViewIndicator;
using ax::ui::Widget;

namespace
{

// The dots are sprites of the built-in circle: each test has a GL context of its own.
class PageViewIndicatorTest : public vorn::test::WidgetSceneTest
{
protected:
    void SetUp() override
    {
        vorn::test::BackendGLFixture::dropBackend();
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        ASSERT_TRUE(_context->ok());
        ax::backend::DriverBase::getInstance()->resetState();
        WidgetSceneTest::SetUp();
    }

    void TearDown() override
    {
        WidgetSceneTest::TearDown();
        vorn::test::BackendGLFixture::dropBackend();
        _context.reset();
    }

    // The indicator is a protected child, so it isn't among the view's items. Null means that the
    // view has none at the moment, as after it is switched off.
    static PageViewIndicator* indicatorOf(PageView* view)
    {
        for (ax::Node* child : view->getProtectedChildren())
            if (auto* indicator = dynamic_cast<PageViewIndicator*>(child))
                return indicator;
        return nullptr;
    }

    std::unique_ptr<vorn::test::HiddenGLContext> _context;
};

TEST_F(PageViewIndicatorTest, DotsAreCentredOnTheIndicatorAndTheHighlightFollowsThePage)
{
    PageView* view = PageView::create();
    view->setContentSize(Size(300, 200));
    EXPECT_FALSE(view->getIndicatorEnabled());
    EXPECT_FLOAT_EQ(view->getIndicatorSpaceBetweenIndexNodes(), 23.0f);
    EXPECT_EQ(view->getIndicatorIndexNodesOpacity(), 76);
    // Switched on before the pages are added, so that each addPage brings the dots up to date.
    view->setIndicatorEnabled(true);
    for (int i = 0; i < 3; ++i)
        view->addPage(Widget::create());
    PageViewIndicator* indicator = indicatorOf(view);
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->getPosition(), Vec2(150, 20));
    EXPECT_EQ(view->getIndicatorSelectedIndexColor(), ax::Color3B(100, 100, 255));
    ASSERT_EQ(indicator->getIndexNodes().size(), 3u);
    // Neighbours stand 55 apart: the spacing of 23, which leaves 32 for the dot itself. Three dots
    // centred on 0 give -55, 0 and 55, and y 16 is half of those 32.
    const float xs[] = {-55, 0, 55};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(indicator->getIndexNodes()[i]->getPositionX(), xs[i]);
        EXPECT_FLOAT_EQ(indicator->getIndexNodes()[i]->getPositionY(), 16.0f);
        EXPECT_EQ(indicator->getIndexNodes()[i]->getOpacity(), 76);
    }
    EXPECT_TRUE(indicator->getCurrentIndexNode()->isVisible());

    view->forceDoLayout();
    // The dot of the current page is hidden while the highlight stands in its place; turning to
    // page 2 brings it back and moves the highlight to x 55.
    EXPECT_FALSE(indicator->getIndexNodes()[0]->isVisible());
    view->setCurrentPageIndex(2);
    EXPECT_TRUE(indicator->getIndexNodes()[0]->isVisible());
    EXPECT_FALSE(indicator->getIndexNodes()[2]->isVisible());
    EXPECT_EQ(indicator->getCurrentIndexNode()->getPosition(), Vec2(55, 16));

    view->removePageAtIndex(0);
    EXPECT_EQ(indicator->getIndexNodes().size(), 2u);
    view->setIndicatorEnabled(false);
    EXPECT_EQ(indicatorOf(view), nullptr);
}

TEST_F(PageViewIndicatorTest, EnabledAfterThePagesShowsNoDotsUntilTheListChanges)
{
    PageView* view = PageView::create();
    view->setContentSize(Size(300, 200));
    view->addPage(Widget::create());
    view->addPage(Widget::create());
    view->setIndicatorEnabled(true);
    PageViewIndicator* indicator = indicatorOf(view);
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->getIndexNodes().empty());
    EXPECT_FALSE(indicator->getCurrentIndexNode()->isVisible());
    // The change counts all pages anew: three dots, not one.
    view->addPage(Widget::create());
    EXPECT_EQ(indicator->getIndexNodes().size(), 3u);
}

TEST_F(PageViewIndicatorTest, ADotThatCannotBeMadeIsSkippedWithALogLine)
{
    PageViewIndicator* indicator = PageViewIndicator::create();
    ASSERT_NE(indicator, nullptr);
    indicator->setIndexNodesTexture("no/such/dot.png");
    vorn::test::LogCapture log;
    // Three dots are tried and fail, yet the log has one line for them.
    indicator->reset(3);
    EXPECT_TRUE(indicator->getIndexNodes().empty());
    EXPECT_FALSE(indicator->getCurrentIndexNode()->isVisible());
    // One warning, a line of its own.
    EXPECT_EQ(log.count("can't make a dot from \"no/such/dot.png\"; dot skipped\n"), 1u) << log.text();

    indicator->setIndexNodesTexture("no-such-frame", Widget::TextureResType::PLIST);
    indicator->reset(2);
    EXPECT_TRUE(indicator->getIndexNodes().empty());
    EXPECT_EQ(log.count("no sprite frame \"no-such-frame\"; dot skipped\n"), 1u) << log.text();
    // There are no dots to point at, and both calls have to return without touching one.
    indicator->indicate(0);
    indicator->indicate(-1);
}

} // namespace
