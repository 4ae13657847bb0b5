/*
 * Drives whole menus through the touch path: the fixture's touches enter at the GL view, pass the
 * event dispatcher and reach the menu, which highlights and activates its items. Items and
 * callbacks write into one shared journal, and comparing it whole catches missing, extra and
 * misordered calls alike. The layout tests need no touches; they compare item positions with sums
 * worked out by hand.
 */
#include "engine/2d/Menu.h"
#include "engine/2d/MenuItem.h"
#include "engine/base/EventListenerTouch.h"
#include "tests/engine/2d/MenuTestSupport.h"
#include "tests/engine/base/RecordingScriptEngine.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using ax::Menu;
using ax::MenuItem;
using ax::Size;
using ax::Value;
using ax::ValueVector;
using ax::Vec2;
using Journal = std::vector<std::string>;
using Item = vorn::test::JournalItem<MenuItem>;

namespace
{

class MenuTest : public vorn::test::MenuSceneTest
{
protected:
    // A menu at the window's centre with items A at (-60, 0) and B at (60, 0), 40 x 40 each:
    // A covers x 160..200, B 280..320, both y 140..180.
    Menu* twoItemMenu()
    {
        a = Item::create(&journal, "A");
        b = Item::create(&journal, "B");
        for (Item* item : {a, b})
        {
            // create() only constructs a journal item, so its callback is set here. The callback
            // compares the sender with the fixture's member when it is called, so one lambda
            // serves both items.
            item->initWithCallback(
                [this](ax::Object* sender)
                { journal.push_back(std::string(sender == a ? "A" : "B") + " callback"); });
            item->setContentSize(Size(40.0f, 40.0f));
        }
        a->setPosition(Vec2(-60.0f, 0.0f));
        b->setPosition(Vec2(60.0f, 0.0f));
        // The null pointer ends the variable argument list; without it the call would read past
        // the last item.
        Menu* menu = Menu::create(a, b, nullptr);
        scene->addChild(menu);
        return menu;
    }

    // Touches that no menu claims reach this listener, which sits after the scene graph.
    void listenForUnclaimed()
    {
        auto* listener = ax::EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this](ax::Touch*, ax::Event*)
        {
            // Returning false declines the touch, so this listener gets no move or end for it and
            // writes a single entry per press.
            journal.push_back("unclaimed");
            return false;
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    }

    // Items and callbacks keep pointers to this journal, so it belongs to the fixture and is
    // cleared between steps, never replaced by another object.
    Journal journal;
    // Both stay null until twoItemMenu() runs; the pointers hold no reference of their own.
    Item* a = nullptr;
    Item* b = nullptr;
};

TEST_F(MenuTest, DragFromAToBActivatesBAndSendsOneScriptEvent)
{
    vorn::test::ScriptRecord record;
    vorn::test::InstalledScriptEngine engine(&record);
    Menu* menu = twoItemMenu();
    EXPECT_EQ(menu->getPosition(), Vec2(240.0f, 160.0f));
    EXPECT_EQ(menu->getDescription(), "<Menu | Tag = -1>");
    // Cleared so that the count below covers the touches alone.
    record.eventTypes.clear();

    // The press at x 180 falls in A (160..200), and the move to 185 stays there, so it adds
    // nothing. At 300 the touch is in B (280..320): A is unselected before B is selected. The move
    // to 302 again adds nothing, and the end unselects B before activating it.
    begin(180.0f, 160.0f);
    move(185.0f, 162.0f);
    move(300.0f, 160.0f);
    move(302.0f, 161.0f);
    end(302.0f, 161.0f);
    EXPECT_EQ(journal, (Journal{"A selected", "A unselected", "B selected", "B unselected", "B activate",
                                "B callback"}));
    // Although the drag passes over two items, exactly one event of type 1 may be sent.
    EXPECT_EQ(std::count(record.eventTypes.begin(), record.eventTypes.end(), 1), 1);
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    // The selected item stays set after the end.
    EXPECT_EQ(menu->getSelectedItem(), b);
}

TEST_F(MenuTest, TouchesAreNotClaimedWhileTheMenuOrAnAncestorIsOffOrOutsideTheItems)
{
    ax::Node* holder = ax::Node::create();
    scene->addChild(holder);
    Menu* menu = twoItemMenu();
    // The extra reference keeps the menu alive between the two parents; it is given back once the
    // holder has taken the menu in.
    menu->retain();
    menu->removeFromParent();
    holder->addChild(menu);
    menu->release();
    listenForUnclaimed();

    // Each case switches one thing off and back on, with the name used both in the trace and to
    // pick the touch position.
    struct Case
    {
        const char* what;
        std::function<void()> set;
        std::function<void()> reset;
    };
    const std::vector<Case> cases = {
        {"menu disabled", [&] { menu->setEnabled(false); }, [&] { menu->setEnabled(true); }},
        {"ancestor hidden", [&] { holder->setVisible(false); }, [&] { holder->setVisible(true); }},
        {"item disabled", [&] { a->setEnabled(false); }, [&] { a->setEnabled(true); }},
        {"item hidden", [&] { a->setVisible(false); }, [&] { a->setVisible(true); }},
        {"outside the items", [] {}, [] {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        journal.clear();
        c.set();
        // The gap between the items runs from 200 to 280, so 240 hits neither, while 180 is inside
        // A.
        const float x = std::string(c.what) == "outside the items" ? 240.0f : 180.0f;
        begin(x, 160.0f);
        end(x, 160.0f);
        EXPECT_EQ(journal, (Journal{"unclaimed"}));
        // Without this the next case would start with two things switched off and could pass for
        // the wrong reason.
        c.reset();
    }
    // And claimed again once all is back.
    journal.clear();
    begin(180.0f, 160.0f);
    end(180.0f, 160.0f);
    EXPECT_EQ(journal, (Journal{"A selected", "A unselected", "A activate", "A callback"}));
}

TEST_F(MenuTest, MovingOffTheItemsOrRemovingTheItemActivatesNothing)
{
    Menu* menu = twoItemMenu();
    begin(180.0f, 160.0f);
    // This point is below both items, which reach down to y 140, so the selection becomes null and
    // the end has nothing to activate.
    move(240.0f, 10.0f);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    end(240.0f, 10.0f);
    EXPECT_EQ(journal, (Journal{"A selected", "A unselected"}));

    journal.clear();
    begin(300.0f, 160.0f);
    // Removing the item in mid-touch must clear the selection at once, or the end would unselect
    // and activate an item that has left the menu. No "B unselected" is expected.
    menu->removeChild(b, true);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    end(300.0f, 160.0f);
    EXPECT_EQ(journal, (Journal{"B selected"}));

    // Cancel unselects without activating.
    journal.clear();
    begin(180.0f, 160.0f);
    cancel(180.0f, 160.0f);
    EXPECT_EQ(journal, (Journal{"A selected", "A unselected"}));
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
}

TEST_F(MenuTest, AnActivatedItemMayRemoveTheMenu)
{
    Menu* menu = twoItemMenu();
    // Replaces the callback from twoItemMenu(), so the menu loses its parent while it is still
    // handling the end of the touch.
    a->setCallback([menu](ax::Object*) { menu->removeFromParent(); });
    // The scene holds the only other reference: the menu lives on through its own retain.
    menu->retain();
    // Clearing the pool first drops pending autoreleases, so that the count taken next changes
    // only through the removal.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    const uint32_t held = menu->getReferenceCount();
    begin(180.0f, 160.0f);
    end(180.0f, 160.0f);
    EXPECT_EQ(menu->getParent(), nullptr);
    // The scene's reference is the one that goes. A higher count would mean that handling the
    // touch had kept a reference, a lower one that it had released too many.
    EXPECT_EQ(menu->getReferenceCount(), held - 1);
    menu->release();
}

TEST_F(MenuTest, VerticalHorizontalAndColumnLayouts)
{
    Menu* menu = Menu::create();
    std::vector<MenuItem*> items;
    for (float h : {20.0f, 20.0f, 20.0f})
    {
        MenuItem* item = MenuItem::create();
        item->setContentSize(Size(10.0f, h));
        menu->addChild(item);
        items.push_back(item);
    }
    menu->alignItemsVertically();
    // The height is -5 + 3 * 25 = 70, so y starts at 35 and the first centre is 35 - 10 = 25; each
    // further item lies 20 + 5 lower.
    EXPECT_EQ(items[0]->getPosition(), Vec2(0.0f, 25.0f));
    EXPECT_EQ(items[1]->getPosition(), Vec2(0.0f, 0.0f));
    EXPECT_EQ(items[2]->getPosition(), Vec2(0.0f, -25.0f));

    // Scale counts in the layout: this item is 10 * 2 = 20 wide, which puts its neighbours 20 away
    // from the centre.
    items[1]->setScaleX(2.0f);
    menu->alignItemsHorizontally();
    // Width -5 + 15 + 25 + 15 = 50.
    EXPECT_EQ(items[0]->getPosition(), Vec2(-20.0f, 0.0f));
    EXPECT_EQ(items[1]->getPosition(), Vec2(0.0f, 0.0f));
    EXPECT_EQ(items[2]->getPosition(), Vec2(20.0f, 0.0f));

    // Counts (2, 1), heights 30, 20, 40, a menu 300 wide; a plain node is moved as well.
    Menu* columns = Menu::create();
    columns->setContentSize(Size(300.0f, 200.0f));
    std::vector<ax::Node*> children;
    for (float h : {30.0f, 20.0f, 40.0f})
    {
        ax::Node* child = h == 20.0f ? ax::Node::create() : MenuItem::create();
        child->setContentSize(Size(10.0f, h));
        columns->addChild(child);
        children.push_back(child);
    }
    columns->alignItemsInColumns(ValueVector{Value(2), Value(1)});
    // The height is -5 + 35 + 45 = 75, halved in whole numbers to 37. The first row steps by 300 /
    // 3 = 100, so x is 100 - 150 = -50 and y is 37 - 15 = 22. The second row starts at 37 - 35 =
    // 2, and its item lies at 2 - 20 = -18.
    EXPECT_EQ(children[0]->getPosition(), Vec2(-50.0f, 22.0f));
    EXPECT_EQ(children[1]->getPosition(), Vec2(50.0f, 27.0f));
    EXPECT_EQ(children[2]->getPosition(), Vec2(0.0f, -18.0f));
}

TEST_F(MenuTest, RowLayoutPlacesColumnsByTheirWidths)
{
    Menu* menu = Menu::create();
    menu->setContentSize(Size(300.0f, 200.0f));
    std::vector<MenuItem*> items;
    for (Size s : {Size(40.0f, 20.0f), Size(60.0f, 30.0f), Size(20.0f, 10.0f)})
    {
        MenuItem* item = MenuItem::create();
        item->setContentSize(s);
        menu->addChild(item);
        items.push_back(item);
    }
    // Here the counts are items per column: the first two items share column 0 and the third
    // stands alone in column 1.
    menu->alignItemsInRows(ValueVector{Value(2), Value(1)});
    // First pass: column 0 is 60 wide and -5 + 25 + 35 = 55 high; column 1 is 20 wide and 10
    // high; width = -10 + 70 + 30 = 90. Second pass: x starts at -45, y at the column height.
    EXPECT_EQ(items[0]->getPosition(), Vec2(-45.0f + 30.0f, 55.0f - 100.0f));
    EXPECT_EQ(items[1]->getPosition(), Vec2(-45.0f + 30.0f, 55.0f - 30.0f - 100.0f));
    // Column 1 begins 65 further on, the 60 of column 0 plus 5, so its centre is -45 + 65 + 10 =
    // 30.
    EXPECT_EQ(items[2]->getPosition(), Vec2(-45.0f + 65.0f + 10.0f, 10.0f - 100.0f));
}

TEST_F(MenuTest, AColumnCountOfIntMaxSpacesTheRowIn64Bits)
{
    // The step is the width over (count + 1): with a width of 0 it is +0, whereas a count that
    // wrapped to INT_MIN makes it -0.
    vorn::test::LogCapture log;
    Menu* menu = Menu::create();
    menu->setContentSize(Size(0.0f, 200.0f));
    MenuItem* item = MenuItem::create();
    item->setContentSize(Size(10.0f, 20.0f));
    menu->addChild(item);
    menu->alignItemsInColumns(ValueVector{Value(std::numeric_limits<int>::max())});
    EXPECT_TRUE(log.contains("Menu::alignItemsInColumns: the 1 counts do not add up to the 1 children"))
        << log.text();
    // The unfinished row adds no height: y is (-5 / 2) - 20 / 2.
    EXPECT_EQ(item->getPosition(), Vec2(0.0f, -12.0f));
    // The comparison above takes -0 and +0 as equal, so the sign bit has to be read separately.
    EXPECT_FALSE(std::signbit(item->getPositionX()));
}

TEST_F(MenuTest, CountsThatDoNotAddUpStopAtTheLastCount)
{
    vorn::test::LogCapture log;
    Menu* menu = Menu::create();
    menu->setContentSize(Size(300.0f, 200.0f));
    std::vector<MenuItem*> items;
    for (int i = 0; i < 4; ++i)
    {
        MenuItem* item = MenuItem::create();
        item->setContentSize(Size(10.0f, 20.0f));
        // A position no layout here produces, so an item still at (7, 7) was not moved.
        item->setPosition(Vec2(7.0f, 7.0f));
        menu->addChild(item);
        items.push_back(item);
    }
    // The single count covers items 0 and 1; the other two have no row and must keep their place.
    menu->alignItemsInColumns(ValueVector{Value(2)});
    EXPECT_TRUE(log.contains("Menu::alignItemsInColumns: the 1 counts do not add up to the 4 children"))
        << log.text();
    EXPECT_NE(items[0]->getPosition(), Vec2(7.0f, 7.0f));
    EXPECT_EQ(items[2]->getPosition(), Vec2(7.0f, 7.0f));
    EXPECT_EQ(items[3]->getPosition(), Vec2(7.0f, 7.0f));

    log.clear();
    // These counts add up to 8, more than the 4 children, which is the opposite mismatch.
    menu->alignItemsInRows(ValueVector{Value(1), Value(2), Value(5)});
    EXPECT_TRUE(log.contains("Menu::alignItemsInRows: the 3 counts do not add up to the 4 children"))
        << log.text();

    log.clear();
    // Put back because the row layout may have moved the item.
    items[3]->setPosition(Vec2(7.0f, 7.0f));
    // The sum matches the four children, so the zero alone causes the refusal, and the 4 after it
    // must not be laid out.
    menu->alignItemsInColumns(ValueVector{Value(0), Value(4)});
    EXPECT_TRUE(log.contains("refused the count 0")) << log.text();
    EXPECT_EQ(items[3]->getPosition(), Vec2(7.0f, 7.0f));
}

} // namespace
