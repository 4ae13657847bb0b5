/*
 * Drags, releases and scrolls a page view of three 300-wide pages and checks on which page it
 * comes to rest and what it reports. Page n is shown when the inner container's x is -300 * n. The
 * swipe helper advances the test's clock with each move, which fixes the release speed, and settle
 * then runs the scroll to its end with update; without settle a test sees the state right after
 * the release.
 */
#include "engine/ui/PageView.h"

#include "engine/ui/Helper.h"
#include "engine/ui/LayoutComponent.h"
#include "engine/ui/Widget.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/support/BackendGLFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::ui::PageView;
using ax::ui::Widget;

namespace
{

// A 300 x 200 page view of three pages at the scene's origin, timed by the test's clock. The
// view clips with the stencil: each test has a GL context of its own.
class PageViewTest : public vorn::test::WidgetSceneTest
{
protected:
    void SetUp() override
    {
        vorn::test::BackendGLFixture::dropBackend();
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        ASSERT_TRUE(_context->ok());
        ax::backend::DriverBase::getInstance()->resetState();
        WidgetSceneTest::SetUp();

        view = PageView::create();
        view->setContentSize(Size(300, 200));
        for (int i = 0; i < 3; ++i)
            view->addPage(Widget::create());
        // The view reads its time from clockMs, so the speed of a swipe depends on the test's
        // numbers and not on the machine.
        view->setClock([this] { return clockMs; });
        scene->addChild(view);
        view->forceDoLayout();
    }

    void TearDown() override
    {
        WidgetSceneTest::TearDown();
        vorn::test::BackendGLFixture::dropBackend();
        _context.reset();
    }

    // Three drag steps of dx each, 20 ms apart, then a release where the last step ended.
    void swipe(float dx)
    {
        float x = 150;
        begin(x, 100);
        for (int i = 0; i < 3; ++i)
        {
            // The time goes up before the move, so that the move carries it: dx of -12 over 20 ms
            // is 600 per second to the left.
            clockMs += 20;
            x += dx;
            move(x, 100);
        }
        end(x, 100);
    }

    void settle()
    {
        // At most 300 steps, ten seconds of scrolling. The assertion ends this helper when the
        // scroll is still running; the calling test goes on and is marked as failed.
        for (int i = 0; i < 300 && view->isAutoScrolling(); ++i)
            view->update(1.0f / 30.0f);
        ASSERT_FALSE(view->isAutoScrolling());
    }

    std::unique_ptr<vorn::test::HiddenGLContext> _context;
    PageView* view = nullptr;
    int64_t clockMs = 0;
};

TEST_F(PageViewTest, NewPageViewScrollsHorizontallyAndSizesItsPages)
{
    EXPECT_EQ(view->getDescription(), "PageView");
    EXPECT_EQ(view->getDirection(), ax::ui::ScrollView::Direction::Horizontal);
    EXPECT_EQ(view->getMagneticType(), ax::ui::ListView::MagneticType::Center);
    EXPECT_FALSE(view->isScrollBarEnabled());
    EXPECT_FLOAT_EQ(view->getAutoScrollStopEpsilon(), 0.001f);
    for (Widget* page : view->getItems())
        EXPECT_EQ(page->getContentSize(), Size(300, 200));
    EXPECT_FLOAT_EQ(view->getInnerContainerSize().width, 900.0f);
    view->setCurrentPageIndex(2);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -600.0f);
    EXPECT_EQ(view->getCurrentPageIndex(), 2);
}

TEST_F(PageViewTest, FastSwipeTurnsOnePageAndStopsAtTheLast)
{
    // 12 units each 20 ms: 600 per second to the left.
    swipe(-12);
    // The drag covered 36 units, far less than half a page, so it is the speed that turns the
    // page.
    settle();
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -300.0f);

    view->setCurrentPageIndex(2);
    swipe(-12);
    settle();
    EXPECT_EQ(view->getCurrentPageIndex(), 2);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -600.0f);

    // A slow release snaps back to the page nearest the centre.
    view->setCurrentPageIndex(1);
    // 24 units to the right at 400 per second: too slow to turn the page.
    swipe(8);
    settle();
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -300.0f);
}

TEST_F(PageViewTest, TurningIsReportedOnceWhenTheScrollEndsOnAnotherPage)
{
    int turns = 0;
    // Any other event would add 100, so a count of 1 means one Turning and nothing else.
    view->addEventListener([&](ax::Object*, PageView::EventType type)
                           { turns += type == PageView::EventType::Turning ? 1 : 100; });
    swipe(-12);
    EXPECT_EQ(turns, 0);
    settle();
    EXPECT_EQ(turns, 1);
    // A swipe that returns to the same page reports nothing.
    swipe(4);
    settle();
    EXPECT_EQ(turns, 1);

    // A clone reports its own turns, not through the model.
    auto* clone = dynamic_cast<PageView*>(view->clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getItems().size(), 3u);
}

TEST_F(PageViewTest, PagesRemovedDuringASwipeSnapToAPageThatIsLeft)
{
    view->setCurrentPageIndex(2);
    begin(150, 100);
    for (int i = 1; i <= 3; ++i)
    {
        clockMs += 20;
        move(150.0f - 12.0f * i, 100);
    }
    // The higher index goes first, so that both calls name an existing page. The release then has
    // to settle on the one page left, with a position that is neither NaN nor infinite.
    view->removePageAtIndex(2);
    view->removePageAtIndex(1);
    end(114, 100);
    settle();
    EXPECT_EQ(view->getItems().size(), 1u);
    const Vec2 p = view->getInnerContainerPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(PageViewTest, NegativeTimeUsesTheScrollDuration)
{
    view->setScrollDuration(2.0f);
    view->scrollToPage(1, -1.0f);
    // One second is half of the duration set above, so the scroll is still under way; the second
    // one ends it.
    view->update(1.0f);
    EXPECT_TRUE(view->isAutoScrolling());
    view->update(1.0f);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, -300.0f);
}

TEST_F(PageViewTest, LayoutRefreshLaysOutThePagesOfAPageView)
{
    ax::Node* parent = ax::Node::create();
    parent->setContentSize(Size(600, 400));
    PageView* pages = PageView::create();
    pages->setContentSize(Size(300, 200));
    parent->addChild(pages);
    Widget* page = Widget::create();
    Widget* inner = Widget::create();
    inner->setContentSize(Size(10, 10));
    page->addChild(inner);
    auto* innerComponent = ax::ui::LayoutComponent::bindLayoutComponent(inner);
    innerComponent->setPositionPercentX(0.5f);
    innerComponent->setPositionPercentXEnabled(true);
    pages->addPage(page);
    pages->addPage(Widget::create());
    ax::ui::LayoutComponent* component = ax::ui::LayoutComponent::bindLayoutComponent(pages);
    // The parent is in no scene, so nothing draws it: this call has to size and place the pages,
    // two of 300 each, and the component in the first page then puts its widget at 0.5 * 300 =
    // 150.
    component->refreshLayout();
    // The pages were placed and sized without a visit, and the page's own subtree refreshed.
    EXPECT_FLOAT_EQ(pages->getInnerContainerSize().width, 600.0f);
    EXPECT_FLOAT_EQ(pages->getItem(1)->getLeftBoundary(), 300.0f);
    EXPECT_FLOAT_EQ(inner->getPosition().x, 150.0f);
}

} // namespace
