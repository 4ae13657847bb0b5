/*
 * Builds lists of fixed-size widgets, drives them through layout, selection, cloning, position
 * queries, snapping, flings and taps, and compares the results with numbers worked out by hand.
 * The items are mostly 200 x 50 in a view 100 high, so a container of ten items is 500 high and
 * its y runs from -400, with the first item at the top, to 0, with the last item at the bottom.
 * Tests that need touches add the view to the scene and use begin, move and end; the others call
 * the view directly and step its time with update.
 */
#include "engine/ui/ListView.h"

#include "engine/ui/LayoutParameter.h"
#include "engine/ui/PageView.h"
#include "engine/ui/Widget.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::ui::ListView;
using ax::ui::Widget;
using ListEvent = ax::ui::ListView::EventType;

namespace
{

// The list clips with the stencil: each test has a GL context of its own.
class ListViewTest : public vorn::test::WidgetSceneTest
{
protected:
    // The old backend goes before the new context exists, and the driver's state is reset before
    // the base class builds the scene on it. A failed assertion leaves SetUp early and skips the
    // test body, but TearDown still runs.
    void SetUp() override
    {
        vorn::test::BackendGLFixture::dropBackend();
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        ASSERT_TRUE(_context->ok());
        ax::backend::DriverBase::getInstance()->resetState();
        WidgetSceneTest::SetUp();
    }

    // The reverse order of SetUp: scene nodes release their GL objects while the backend and
    // context still exist, and the context goes last, after the backend that uses it.
    void TearDown() override
    {
        WidgetSceneTest::TearDown();
        vorn::test::BackendGLFixture::dropBackend();
        _context.reset();
    }

    static Widget* item(float w, float h, const std::string& name = "")
    {
        Widget* widget = Widget::create();
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(Size(w, h));
        widget->setName(name);
        return widget;
    }

    // A vertical list of the given size holding count items of 200 x 50.
    static ListView* list(Size size, int count)
    {
        ListView* view = ListView::create();
        view->setContentSize(size);
        for (int i = 0; i < count; ++i)
            view->pushBackCustomItem(item(200, 50, "item" + std::to_string(i)));
        return view;
    }

    std::unique_ptr<vorn::test::HiddenGLContext> _context;
};

TEST_F(ListViewTest, LayoutSumsItemsMarginsAndPaddings)
{
    ListView* view = list(Size(200, 100), 3);
    view->setItemsMargin(5);
    view->setPadding(0, 10, 0, 10);
    view->forceDoLayout();
    // 10 + 50 + 5 + 50 + 5 + 50 + 10 = 180: two margins between three items, none after the last.
    // It exceeds the view's 100, so the sum wins.
    EXPECT_FLOAT_EQ(view->getInnerContainerSize().height, 180.0f);
    EXPECT_EQ(view->getDescription(), "ListView");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view->getItem(i)->getLocalZOrder(), i);
    // From the container's top: padding 10, then 50 + 5 + 50 + 5 + 50.
    EXPECT_FLOAT_EQ(view->getItem(0)->getBottomBoundary(), 180.0f - 10.0f - 50.0f);
    EXPECT_FLOAT_EQ(view->getItem(2)->getBottomBoundary(), 10.0f);

    // A taller view raises the container to its own height; an empty list takes the view's size.
    view->setContentSize(Size(200, 400));
    view->forceDoLayout();
    EXPECT_FLOAT_EQ(view->getInnerContainerSize().height, 400.0f);
    ListView* empty = list(Size(120, 90), 0);
    empty->forceDoLayout();
    EXPECT_EQ(empty->getInnerContainerSize(), Size(120, 90));
    EXPECT_EQ(empty->getCenterItemInCurrentView(), nullptr);

    // The only item gets no closing padding.
    ListView* single = list(Size(200, 100), 1);
    single->setPadding(1, 2, 3, 4);
    single->forceDoLayout();
    // Four different paddings show which side each value goes to. This item is both first and
    // last: it takes the top padding as the first, and its bottom stays 0.
    const ax::ui::Margin margin = single->getItem(0)->getLayoutParameter()->getMargin();
    EXPECT_EQ(margin.left, 1);
    EXPECT_EQ(margin.top, 2);
    EXPECT_EQ(margin.right, 3);
    EXPECT_EQ(margin.bottom, 0);
}

TEST_F(ListViewTest, SelectionFollowsInsertsAndRemovals)
{
    ListView* view = list(Size(200, 100), 3);
    view->setCurSelectedIndex(2);
    EXPECT_EQ(view->getCurSelectedIndex(), 2);
    // An insert before the selected item moves the index from 2 to 3, so the same widget stays
    // selected.
    view->insertCustomItem(item(200, 50, "new"), 0);
    EXPECT_EQ(view->getCurSelectedIndex(), 3);
    EXPECT_EQ(view->getItems().size(), 4u);
    EXPECT_EQ(view->getChildrenCount(), 4u);
    EXPECT_EQ(view->getItem(0)->getName(), "new");
    // Removing an item before the selection lowers the index again; removing the selected item
    // itself, next, clears it to -1.
    view->removeItem(1);
    EXPECT_EQ(view->getCurSelectedIndex(), 2);
    view->removeItem(2);
    EXPECT_EQ(view->getCurSelectedIndex(), -1);

    // Refused inserts warn and add nothing.
    vorn::test::LogCapture log;
    view->insertCustomItem(item(10, 10), -1);
    view->insertCustomItem(item(10, 10), 99);
    EXPECT_EQ(view->getItems().size(), 2u);
    // Each warning is a line of its own.
    EXPECT_NE(log.text().find("ListView::insertCustomItem: index 99 is outside 0..2; nothing inserted\n"),
              std::string::npos)
        << log.text();

    // A non-item widget child removed while an item is selected lowers the selection.
    view->setCurSelectedIndex(1);
    Widget* loose = item(10, 10);
    view->getInnerContainer()->addChild(loose);
    view->removeChild(loose);
    EXPECT_EQ(view->getCurSelectedIndex(), 0);

    view->removeAllItems();
    EXPECT_TRUE(view->getItems().empty());
    EXPECT_EQ(view->getCurSelectedIndex(), -1);
    EXPECT_EQ(view->getItem(0), nullptr);
}

TEST_F(ListViewTest, DefaultItemsCloneTheModel)
{
    ListView* view = list(Size(200, 100), 0);
    view->pushBackDefaultItem();
    EXPECT_TRUE(view->getItems().empty());
    view->setItemModel(item(200, 30, "model"));
    // A null model is ignored: the two calls that follow still clone the 200 x 30 one.
    view->setItemModel(nullptr);
    view->pushBackDefaultItem();
    view->insertDefaultItem(0);
    ASSERT_EQ(view->getItems().size(), 2u);
    EXPECT_EQ(view->getItem(1)->getName(), "model");
    EXPECT_EQ(view->getItem(0)->getContentSize(), Size(200, 30));

    ListView* clone = dynamic_cast<ListView*>(view->clone());
    ASSERT_NE(clone, nullptr);
    // Two items and two children: the clone holds each item once, not once as an item and again as
    // a copied child.
    EXPECT_EQ(clone->getItems().size(), 2u);
    EXPECT_EQ(clone->getChildrenCount(), 2u);
}

TEST_F(ListViewTest, QueriesFindTheNearestItemAndRespectTheDirection)
{
    ListView* view = list(Size(200, 100), 10);
    view->jumpToTop();
    // The container is 500 high with the first item at its top.
    EXPECT_EQ(view->getTopmostItemInCurrentView()->getName(), "item0");
    EXPECT_EQ(view->getBottommostItemInCurrentView()->getName(), "item1");
    EXPECT_EQ(view->getLeftmostItemInCurrentView(), nullptr);
    EXPECT_EQ(view->getRightmostItemInCurrentView(), nullptr);
    for (int i = 0; i < 10; ++i)
    {
        const Vec2 centre =
            ax::ui::ScrollView::calculateItemPositionWithAnchor(view->getItem(i), Vec2(0.5f, 0.5f));
        EXPECT_EQ(view->getClosestItemToPosition(centre + Vec2(0, 20), Vec2(0.5f, 0.5f)), view->getItem(i));
    }
    // Item 5 has its centre at 500 - 5 * 50 - 25 = 225 in the container; y = 50 - 225 = -175
    // brings it to the view's middle, well inside the bounds.
    view->jumpToItem(5, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    EXPECT_EQ(view->getCenterItemInCurrentView()->getName(), "item5");
    // Items beyond the end stay inside the bounds without bounce.
    view->jumpToItem(9, Vec2(0.5f, 1.0f), Vec2(0.5f, 1.0f));
    // Putting the last item's top, at 50, on the view's top, at 100, would take y to 50; it is
    // held at 0. Index 10 names no item and moves nothing.
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 0.0f);
    view->jumpToItem(10, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().y, 0.0f);

    view->setDirection(static_cast<ax::ui::ScrollView::Direction>(7));
    EXPECT_EQ(view->getDirection(), ax::ui::ScrollView::Direction::Vertical);
    view->setDirection(ax::ui::ScrollView::Direction::Horizontal);
    EXPECT_EQ(view->getTopmostItemInCurrentView(), nullptr);
    EXPECT_EQ(view->getInnerContainer()->getLayoutType(), ax::ui::Layout::Type::HORIZONTAL);
}

TEST_F(ListViewTest, CenterSnappingEndsWithAnItemInTheMiddle)
{
    ListView* view = list(Size(200, 100), 10);
    view->jumpToTop();
    // The view's middle is now at 50 + 380 = 430 in the container. The nearest item centre is item
    // 1's, at 425, so the snap that setMagneticType starts has 5 to go, to y -375.
    view->setInnerContainerPosition(Vec2(0, -380));
    view->setMagneticType(ListView::MagneticType::Center);
    ASSERT_TRUE(view->isAutoScrolling());
    view->update(0.5f);
    EXPECT_TRUE(view->isAutoScrolling());
    view->update(0.5f);
    EXPECT_FALSE(view->isAutoScrolling());
    Widget* centre = view->getCenterItemInCurrentView();
    const Vec2 at = ax::ui::ScrollView::calculateItemPositionWithAnchor(centre, Vec2(0.5f, 0.5f)) +
                    view->getInnerContainerPosition();
    EXPECT_FLOAT_EQ(at.y, 50.0f);

    // With Center the first item may reach the middle without being out of bounds.
    view->jumpToTop();
    // From y -400 to -425: the first item's centre, at 475 in the container, lands on the view's
    // 50. One unit further is reported as 1 out of bounds.
    view->setInnerContainerPosition(view->getInnerContainerPosition() - Vec2(0, 25));
    EXPECT_EQ(view->getHowMuchOutOfBoundary(), Vec2(0, 0));
    view->setInnerContainerPosition(view->getInnerContainerPosition() - Vec2(0, 1));
    EXPECT_EQ(view->getHowMuchOutOfBoundary(), Vec2(0, 1));
}

TEST_F(ListViewTest, FlingOnAMagneticListEndsExactlyOnAnItem)
{
    for (auto type :
         {ListView::MagneticType::Center, ListView::MagneticType::BothEnd, ListView::MagneticType::Top})
    {
        ListView* view = list(Size(200, 100), 20);
        scene->addChild(view);
        view->jumpToTop();
        view->setMagneticType(type);
        view->update(2.0f);
        view->setInertiaScrollEnabled(true);
        view->setClock([] { return int64_t{0}; });
        // A fling of 300 per second upwards, through the touch path.
        int64_t ms = 0;
        // The clock reads ms by reference, so the loop below sets the time of each touch by
        // raising it.
        view->setClock([&ms] { return ms; });
        begin(100, 20);
        for (int i = 1; i <= 3; ++i)
        {
            ms += 20;
            move(100, 20.0f + 6.0f * i);
        }
        end(100, 38);
        // The cap of 200 steps, under 7 seconds, turns a scroll that doesn't end into a failed
        // assertion instead of a hang.
        for (int i = 0; i < 200 && view->isAutoScrolling(); ++i)
            view->update(1.0f / 30.0f);
        ASSERT_FALSE(view->isAutoScrolling());
        const float y = view->getInnerContainerPosition().y;
        // The items are 50 high from the container's top: a rest on an item is a whole step.
        const float top = view->getContentSize().height - view->getInnerContainerSize().height;
        // With Top or BothEnd, y lies whole items from the top position of 100 - 1000 = -900. With
        // Center an item's middle rests at 50, so the positions are shifted by half an item: -925,
        // -875 and so on; adding 25 makes them multiples of 50 as well.
        EXPECT_FLOAT_EQ(std::fmod(y - top + (type == ListView::MagneticType::Center ? 25.0f : 0.0f), 50.0f),
                        0.0f)
            << "type " << static_cast<int>(type) << " y " << y;
        EXPECT_GT(y, top);
        view->removeFromParent();
    }
}

TEST_F(ListViewTest, FactoryCreatorsAndAOneItemMagneticList)
{
    struct Case
    {
        ax::Object* (*create)();
        const char* description;
    };
    const Case cases[] = {
        {&ax::ui::ScrollView::createInstance, "ScrollView"},
        {&ListView::createInstance, "ListView"},
        {&ax::ui::PageView::createInstance, "PageView"},
    };
    for (const Case& c : cases)
    {
        auto* made = dynamic_cast<Widget*>(c.create());
        ASSERT_NE(made, nullptr) << c.description;
        EXPECT_EQ(made->getDescription(), c.description);
    }

    // One item snapped to the centre of a taller view: it may rest in the middle.
    ListView* one = list(Size(200, 200), 1);
    // The container is raised to the view's 200, which puts the item's centre at 175. The snap
    // moves the container down by 75 so that the centre rests at 100.
    one->forceDoLayout();
    one->setMagneticType(ListView::MagneticType::Center);
    one->update(1.0f);
    EXPECT_FALSE(one->isAutoScrolling());
    const Vec2 at = ax::ui::ScrollView::calculateItemPositionWithAnchor(one->getItem(0), Vec2(0.5f, 0.5f)) +
                    one->getInnerContainerPosition();
    EXPECT_FLOAT_EQ(at.y, 100.0f);
}

TEST_F(ListViewTest, TapOnAnItemReportsStartThenEnd)
{
    ListView* view = list(Size(200, 100), 4);
    scene->addChild(view);
    for (Widget* w : view->getItems())
        w->setTouchEnabled(true);
    view->forceDoLayout();
    view->jumpToTop();
    std::vector<std::pair<ListEvent, ssize_t>> events;
    view->addEventListener([&](ax::Object*, ListEvent type)
                           { events.emplace_back(type, view->getCurSelectedIndex()); });
    // Item 1 lies at y 0..50 of the view.
    begin(100, 25);
    end(100, 25);
    EXPECT_EQ(events, (std::vector<std::pair<ListEvent, ssize_t>>{{ListEvent::OnSelectedItemStart, 1},
                                                                  {ListEvent::OnSelectedItemEnd, 1}}));
    // A drag the view takes over reports the start only.
    events.clear();
    // y 75 is inside item 0, at 50..100. The move of 15 is enough for the view to take the touch
    // as a drag, and the release then adds no end event.
    begin(100, 75);
    move(100, 90);
    end(100, 90);
    EXPECT_EQ(events, (std::vector<std::pair<ListEvent, ssize_t>>{{ListEvent::OnSelectedItemStart, 0}}));
}

} // namespace
