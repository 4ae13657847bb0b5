/*
 * Tests which cells a table keeps in use, where it puts them and what it tells its delegate, with
 * ordinary and with hostile data sources. A list source hands out cells, first from the table's
 * own queue, and counts those it had to make; a delegate writes each callback into a journal. Most
 * tests build a table through one helper, scroll or edit it, and then compare indices, positions
 * and journal. The numbers mostly come from ten cells 50 high in a view 200 high, so the content
 * is 500 high. One test runs in a child process, because its memory and CPU limits would otherwise
 * stay in force for the tests after it.
 */
#include "engine/ui/extension/TableView.h"

#include "engine/base/Scheduler.h"
#include "engine/ui/extension/TableViewCell.h"
#include "engine/ui/extension/TableViewDataSource.h"
#include "engine/ui/extension/TableViewDelegate.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::extension::TableView;
using ax::extension::TableViewCell;

namespace
{

// Cells of one height; new ones only when the queue is empty. Every cell it made is counted.
class ListSource : public ax::extension::TableViewDataSource
{
public:
    // What the source claims to hold. Tests change it without telling the table, or set it out of
    // range on purpose.
    ssize_t count = 10;
    float height = 50.0f;
    // Indices for which the source refuses to give a cell.
    std::set<ssize_t> nullAt;
    // Grows only when a cell is created, so an unchanged size means that the table was served from
    // its queue.
    std::vector<TableViewCell*> made;

    Size tableCellSizeForIndex(TableView*, ssize_t) override { return Size(200, height); }
    TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override
    {
        // Comes before the dequeue, so a refused index does not take a cell out of the queue and
        // lose it.
        if (nullAt.count(idx))
            return nullptr;
        if (TableViewCell* cell = table->dequeueCell())
            return cell;
        TableViewCell* cell = TableViewCell::create();
        made.push_back(cell);
        return cell;
    }
    ssize_t numberOfCellsInTableView(TableView*) override { return count; }
};

class JournalDelegate : public ax::extension::TableViewDelegate
{
public:
    void onCellTouched(TableView*, TableViewCell* cell) override { log("touched", cell); }
    void onCellHighlighted(TableView*, TableViewCell* cell) override { log("highlighted", cell); }
    void onCellUnhighlighted(TableView*, TableViewCell* cell) override { log("unhighlighted", cell); }
    void onCellWillRecycle(TableView*, TableViewCell* cell) override { log("recycle", cell); }
    void log(const std::string& what, TableViewCell* cell)
    {
        // The index is read during the callback. An entry such as "recycle 0" therefore shows that
        // the delegate is told before the cell's index is reset to -1.
        journal.push_back(what + " " + std::to_string(cell->getIdx()));
    }
    std::vector<std::string> journal;
};

class TableViewTest : public vorn::test::WidgetSceneTest
{
protected:
    // Sets the fill order and the delegate before the reload, so the first layout already uses
    // them. The journal is emptied afterwards, so a test sees only what it causes itself.
    TableView* makeTable(int order, Size size = Size(200, 200))
    {
        TableView* table = TableView::create(&source, size);
        table->setVerticalFillOrder(order);
        table->setDelegate(&delegate);
        scene->addChild(table);
        table->reloadData();
        delegate.journal.clear();
        return table;
    }

    // The indices of the cells in use, in index order, as the table reports them.
    static std::vector<ssize_t> inUse(TableView* table, ssize_t upTo = 10)
    {
        std::vector<ssize_t> shown;
        // cellAtIndex gives null for an index that is not in use, so probing 0 up to the limit
        // finds the shown cells; indices from upTo on are not looked at.
        for (ssize_t i = 0; i < upTo; ++i)
            if (table->cellAtIndex(i))
                shown.push_back(i);
        return shown;
    }

    ListSource source;
    JournalDelegate delegate;
};

TEST_F(TableViewTest, TopDownPutsIndexZeroAtTheTop)
{
    TableView* table = makeTable(TableView::TOP_DOWN);
    EXPECT_EQ(table->getDirection(), TableView::VERTICAL);
    EXPECT_EQ(table->getContentSize(), Size(200, 500));
    // The top of the content is in view: 200 - 500 = -300.
    EXPECT_EQ(table->getContentOffset(), Vec2(0, -300));
    // The view covers container y 300..500, which cells 0 to 3 fill. Cell 4 at 250..300 only
    // touches the lower edge and is in use as well.
    EXPECT_EQ(inUse(table), (std::vector<ssize_t>{0, 1, 2, 3, 4}));
    // Top down, cell i has its bottom at 500 - 50 * (i + 1), which is 450 for cell 0 and 250 for
    // cell 4.
    EXPECT_EQ(table->cellAtIndex(0)->getPosition(), Vec2(0, 450));
    EXPECT_EQ(table->cellAtIndex(4)->getPosition(), Vec2(0, 250));
    EXPECT_EQ(table->getContainer()->getChildrenCount(), 5u);
}

TEST_F(TableViewTest, BottomUpShowsTheLastCellsFirstAndIndexZeroAtTheBottom)
{
    TableView* table = makeTable(TableView::BOTTOM_UP);
    // The starting offset is the same as top down, but cell i now sits at 50 * i, so the last
    // cells are the ones in view.
    EXPECT_EQ(table->getContentOffset(), Vec2(0, -300));
    EXPECT_EQ(inUse(table), (std::vector<ssize_t>{5, 6, 7, 8, 9}));
    EXPECT_EQ(table->cellAtIndex(5)->getPosition(), Vec2(0, 250));
    table->setContentOffset(Vec2(0, 0));
    EXPECT_EQ(inUse(table), (std::vector<ssize_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(table->cellAtIndex(0)->getPosition(), Vec2(0, 0));
}

TEST_F(TableViewTest, ACellThatLeavesIsRecycledAndDequeuedAgain)
{
    TableView* table = makeTable(TableView::TOP_DOWN);
    TableViewCell* first = table->cellAtIndex(0);
    ASSERT_NE(first, nullptr);
    delegate.journal.clear();
    // The view now covers 250..450. Cell 0 at 450..500 merely touches the upper edge and leaves,
    // so touching an edge does not by itself keep a cell in use.
    table->setContentOffset(Vec2(0, -250));
    EXPECT_EQ(delegate.journal, (std::vector<std::string>{"recycle 0"}));
    // A recycled cell has no index and no parent, yet the pointer stays usable because the table's
    // queue holds the cell.
    EXPECT_EQ(first->getIdx(), -1);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(inUse(table), (std::vector<ssize_t>{1, 2, 3, 4}));

    // The next cell to come into sight is the recycled one.
    const size_t madeBefore = source.made.size();
    // The view covers 200..400, which brings in cell 5 at 200..250.
    table->setContentOffset(Vec2(0, -200));
    EXPECT_EQ(inUse(table), (std::vector<ssize_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(table->cellAtIndex(5), first);
    EXPECT_EQ(source.made.size(), madeBefore);
    // The queue held one cell, and index 5 has taken it.
    EXPECT_EQ(table->dequeueCell(), nullptr);
}

TEST_F(TableViewTest, RemovingRenumbersTheFollowingCellsButNotTheRecordedIndices)
{
    // At offset 0 a view 260 high reaches into cell 5 at 250..300, so six cells are in use.
    TableView* table = makeTable(TableView::BOTTOM_UP, Size(200, 260));
    table->setContentOffset(Vec2(0, 0));
    ASSERT_EQ(inUse(table), (std::vector<ssize_t>{0, 1, 2, 3, 4, 5}));
    TableViewCell* c0 = table->cellAtIndex(0);
    TableViewCell* c1 = table->cellAtIndex(1);
    TableViewCell* c3 = table->cellAtIndex(3);
    TableViewCell* c4 = table->cellAtIndex(4);
    TableViewCell* c5 = table->cellAtIndex(5);
    // The source has to give the new count before the table is told of the change, because the
    // table asks for it during the removal.
    source.count = 9;
    table->removeCellAtIndex(2);
    EXPECT_EQ(c0->getIdx(), 0);
    EXPECT_EQ(c0->getPosition(), Vec2(0, 0));
    EXPECT_EQ(c1->getIdx(), 1);
    EXPECT_EQ(c1->getPosition(), Vec2(0, 50));
    // These three each move down by one: c3 goes from index 3 and y 150 to index 2 and y 100.
    const std::vector<TableViewCell*> moved = {c3, c4, c5};
    for (size_t i = 0; i < moved.size(); ++i)
    {
        EXPECT_EQ(moved[i]->getIdx(), static_cast<ssize_t>(2 + i));
        EXPECT_EQ(moved[i]->getPosition(), Vec2(0, 50.0f * static_cast<float>(2 + i)));
    }
    // The recorded indices are still 0, 1, 3, 4, 5.
    EXPECT_EQ(table->cellAtIndex(2), nullptr);
    // A lookup needs both a recorded index and a cell that carries it. Index 3 is recorded and c4
    // now carries it; c3 carries 2, which is not recorded; 5 is recorded, but no cell carries it
    // any more.
    EXPECT_EQ(table->cellAtIndex(3), c4);
    EXPECT_EQ(table->cellAtIndex(5), nullptr);
    // A reload finds every cell again.
    table->reloadData();
    table->setContentOffset(Vec2(0, 0));
    EXPECT_EQ(inUse(table), (std::vector<ssize_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(TableViewTest, InsertingRenumbersFromTheIndexAndPlacesANewCell)
{
    TableView* table = makeTable(TableView::BOTTOM_UP);
    table->setContentOffset(Vec2(0, 0));
    TableViewCell* c1 = table->cellAtIndex(1);
    TableViewCell* c2 = table->cellAtIndex(2);
    source.count = 11;
    table->insertCellAtIndex(1);
    // Cells from the insertion index on move up by one, so c2 lands at 3 * 50 = 150 and the
    // content grows to 11 * 50 = 550.
    EXPECT_EQ(c1->getIdx(), 2);
    EXPECT_EQ(c2->getIdx(), 3);
    EXPECT_EQ(c2->getPosition(), Vec2(0, 150));
    EXPECT_EQ(table->getContentSize(), Size(200, 550));
    TableViewCell* added = table->cellAtIndex(1);
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, c1);
    EXPECT_EQ(added->getPosition(), Vec2(0, 50));

    // Out of range or the sentinel: nothing.
    const size_t children = table->getContainer()->getChildrenCount();
    // With 11 cells the valid indices are 0..10, so 11 is the first one past the end. The largest
    // value is included because adding 1 to it would overflow.
    for (ssize_t idx : {ssize_t(-1), ssize_t(-7), ssize_t(11), std::numeric_limits<ssize_t>::max()})
    {
        table->insertCellAtIndex(idx);
        table->updateCellAtIndex(idx);
        table->removeCellAtIndex(idx);
    }
    EXPECT_EQ(table->getContainer()->getChildrenCount(), children);
}

TEST_F(TableViewTest, UpdateReplacesTheCellAndReloadRecyclesEveryCell)
{
    TableView* table = makeTable(TableView::TOP_DOWN);
    TableViewCell* old = table->cellAtIndex(2);
    delegate.journal.clear();
    // The old cell is recycled before the source is asked for a new one, so the same object comes
    // back and no cell is made.
    table->updateCellAtIndex(2);
    EXPECT_EQ(delegate.journal, (std::vector<std::string>{"recycle 2"}));
    // The data source dequeued the cell it was just given back.
    EXPECT_EQ(table->cellAtIndex(2), old);

    delegate.journal.clear();
    table->reloadData();
    // The five cells in use go to the queue first, and the refill then takes them from there.
    EXPECT_EQ(delegate.journal.size(), 5u);
    EXPECT_EQ(inUse(table), (std::vector<ssize_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(source.made.size(), 5u) << "the reload takes its cells from the queue";
}

TEST_F(TableViewTest, ATapReportsUnhighlightThenTouchOnlyWhenItEndsInside)
{
    TableView* table = makeTable(TableView::TOP_DOWN);
    // The table now covers x 100..300 and y 50..250 in the scene.
    table->setPosition(Vec2(100, 50));
    // The container's world y is 50 - 300: GL y 60 is container y 310, in cell 3 (300..350).
    begin(150, 60);
    end(150, 60);
    // The highlight is withdrawn before the touch is reported, so a delegate handling the touch
    // sees the cell in its normal state.
    EXPECT_EQ(delegate.journal, (std::vector<std::string>{"highlighted 3", "unhighlighted 3", "touched 3"}));

    delegate.journal.clear();
    // y 240 is container y 240 + 250 = 490, in cell 0 at 450..500. The release at x 20 is left of
    // the table, so no touch is reported.
    begin(150, 240);
    end(20, 240);
    EXPECT_EQ(delegate.journal, (std::vector<std::string>{"highlighted 0"}));

    // A second touch withdraws the highlight of the first.
    delegate.journal.clear();
    // The last argument tells the two fingers apart.
    begin(150, 240, 1);
    begin(160, 200, 2);
    EXPECT_EQ(delegate.journal, (std::vector<std::string>{"highlighted 0", "unhighlighted 0"}));
    end(160, 200, 2);
    end(150, 240, 1);
    // Still the same two entries: lifting either finger afterwards does not count as a tap.
    EXPECT_EQ(delegate.journal.size(), 2u);
}

TEST_F(TableViewTest, NullCellsAndBadCountsAreSkippedWithALogLine)
{
    // Has to exist before the table is made, since the reload inside makeTable writes the line.
    vorn::test::LogCapture log;
    source.nullAt = {3};
    TableView* table = makeTable(TableView::TOP_DOWN);
    // The refused index leaves a gap and the cells after it are still placed.
    EXPECT_EQ(inUse(table), (std::vector<ssize_t>{0, 1, 2, 4}));
    EXPECT_TRUE(log.contains("TableView: the data source gave no cell for index 3; skipped"));

    for (ssize_t bad :
         {ssize_t(-5), std::numeric_limits<ssize_t>::min(), std::numeric_limits<ssize_t>::max()})
    {
        log.clear();
        source.count = bad;
        table->reloadData();
        EXPECT_EQ(inUse(table), std::vector<ssize_t>{});
        // Without cells the width is 0 too, whereas ten cells of height 0 still give a width of
        // 200.
        EXPECT_EQ(table->getContentSize(), Size(0, 0));
        EXPECT_TRUE(log.contains("TableView: the data source's count " + std::to_string(bad) +
                                 " is outside 0..16777216; taken as 0"));
    }
}

TEST_F(TableViewTest, CountsThatChangeUnderTheTableAndEmptyCellsStayInBounds)
{
    // The positions are worked out for ten cells here and stay that way while the count changes
    // below.
    TableView* table = makeTable(TableView::BOTTOM_UP);
    // More cells than the positions know of, without a reload.
    source.count = 1000;
    table->setContentOffset(Vec2(0, -100));
    // Far beyond the 500 high content, so a lookup from this offset must not run past the known
    // positions.
    table->setContentOffset(Vec2(0, -5000));
    // Fewer.
    source.count = 2;
    table->setContentOffset(Vec2(0, 0));
    // Index 1 is the last one the source still has.
    table->updateCellAtIndex(1);
    table->removeCellAtIndex(1);
    table->insertCellAtIndex(0);
    EXPECT_EQ(table->cellAtIndex(5), nullptr);

    // Cells of size 0: every position is 0 and the search still ends.
    source.count = 10;
    source.height = 0.0f;
    table->reloadData();
    EXPECT_EQ(table->getContentSize(), Size(200, 0));
    // With every position at 0 a search cannot narrow down by position, so it has to end by index.
    EXPECT_FALSE(inUse(table).empty());
}

TEST_F(TableViewTest, NonFiniteOffsetsAndScalesLeaveTheTableUsable)
{
    TableView* table = makeTable(TableView::TOP_DOWN);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN compares false with everything, so a check of the form "below min or above max" does not
    // catch it.
    table->setContentOffset(Vec2(nan, nan));
    table->setContentOffset(Vec2(0, inf));
    table->setContentOffset(Vec2(0, -inf));
    table->setMinScale(0.0f);
    table->setZoomScale(0.0f);
    table->setZoomScale(nan);
    table->setZoomScale(1.0f);
    // The five cells must be those of a new table, which shows that no broken offset or scale is
    // left behind.
    table->reloadData();
    EXPECT_EQ(inUse(table), (std::vector<ssize_t>{0, 1, 2, 3, 4}));
}

TEST_F(TableViewTest, WithoutADataSourceEveryOperationDoesNothing)
{
    TableView* table = TableView::create(nullptr, Size(200, 200));
    ASSERT_NE(table, nullptr);
    // As scripts make them: constructed and initialised without a source.
    auto* bare = new TableView();
    ASSERT_TRUE(bare->init());
    bare->autorelease();
    // Each table leaves the scene at the end of its round, so the touches of the second round meet
    // only the second table.
    for (TableView* t : {table, bare})
    {
        scene->addChild(t);
        t->setDelegate(&delegate);
        t->reloadData();
        t->_updateContentSize();
        t->insertCellAtIndex(0);
        t->updateCellAtIndex(0);
        t->removeCellAtIndex(0);
        t->setContentOffset(Vec2(0, -40));
        // The animated form keeps working after the call returns; the scheduler step further down
        // gives it time to run without a source.
        t->setContentOffset(Vec2(0, -80), true);
        t->setVerticalFillOrder(TableView::TOP_DOWN);
        EXPECT_EQ(t->cellAtIndex(0), nullptr);
        EXPECT_EQ(t->dequeueCell(), nullptr);
        begin(50, 50);
        move(50, 120);
        end(50, 120);
        director->getScheduler()->update(0.5f);
        EXPECT_EQ(t->getContainer()->getChildrenCount(), 0u);
        t->removeFromParent();
    }
    // The delegate was set on both tables, so the empty journal means that no cell callback was
    // made.
    EXPECT_TRUE(delegate.journal.empty());
}

} // namespace

namespace
{

// Cells of no size are all in sight at once: an update makes no more of them than the view
// holds at one point a cell (and the two on its edges), with one line the first time.
TEST_F(TableViewTest, CellsOfNoSizeAreShownOnlyAsFarAsTheViewHoldsThem)
{
    struct Case
    {
        const char* what;
        float viewHeight;
        float cellHeight;
        // Cells the source creates over the whole case, including the second reload and the
        // scroll.
        std::size_t made;
        // Whether the bound cut the cells in sight.
        bool capped;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bound is the view's height plus two: 200 + 2 = 202. For the view of 1.0e9 that sum would
    // be far too large, so a fixed maximum takes over.
    const Case cases[] = {
        {"height 0 in a view of 200", 200.0f, 0.0f, 202, true},
        {"a view taller than any screen", 1.0e9f, 0.0f, std::size_t(TableView::kMaxCellsInSight), true},
        // A view without length, positions that fall or are NaN: the search meets one cell.
        {"a view of no height", 0.0f, 0.0f, 1, false},
        {"a view of NaN height", nan, 0.0f, 1, false},
        {"negative height", 200.0f, -3.0f, 1, false},
        {"NaN height", 200.0f, nan, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The source is shared by the cases, so its tally starts again for each one.
        source.made.clear();
        source.count = 100000;
        source.height = c.cellHeight;
        vorn::test::LogCapture log;
        TableView* table = makeTable(TableView::TOP_DOWN, Size(200, c.viewHeight));
        EXPECT_EQ(source.made.size(), c.made);
        // A second reload and a scroll must be served from the queue, and must not write the line
        // a second time.
        table->reloadData();
        table->setContentOffset(Vec2(0, 5));
        EXPECT_EQ(source.made.size(), c.made);
        EXPECT_EQ(log.count(" are in sight at once, more than the " + std::to_string(c.made) +
                            " a view holds at one point a cell; only the first " + std::to_string(c.made) +
                            " are shown"),
                  c.capped ? 1u : 0u)
            << log.text();
        if (c.capped)
        {
            EXPECT_NE(table->cellAtIndex(0), nullptr);
            // Shown indices run from 0 to made - 1, so the index equal to made is the first one
            // left out.
            EXPECT_EQ(table->cellAtIndex(static_cast<ssize_t>(c.made)), nullptr);
        }
        table->removeFromParent();
    }
}

// A data source whose count changes while the table asks it for a cell.
class ShiftingSource : public ListSource
{
public:
    // The counts to step through, one for each request for a cell. While it is empty the count
    // stays as it is.
    std::vector<ssize_t> counts;
    std::size_t next = 0;
    TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override
    {
        // The count changes after the table has asked for it and before it gets the cell. {1, 0,
        // 3} gives 1, 0, 3, 1 and so on.
        if (!counts.empty())
            count = counts[next++ % counts.size()];
        return ListSource::tableCellAtIndex(table, idx);
    }
};

TEST_F(TableViewTest, ACountThatChangesInsideACallbackKeepsTheTableInBounds)
{
    // Covers a list that empties, one that shrinks and grows, the largest valid count, and counts
    // just outside the range at either end.
    const std::vector<std::vector<ssize_t>> sequences = {
        {0}, {1, 0, 3}, {TableView::kMaxCellCount}, {-1, 5}, {TableView::kMaxCellCount + 1, 2}};
    for (const auto& counts : sequences)
    {
        ShiftingSource shifting;
        shifting.counts = counts;
        TableView* table = TableView::create(&shifting, Size(200, 200));
        scene->addChild(table);
        table->reloadData();
        table->setContentOffset(Vec2(0, -100));
        // Insertion, removal and update may each ask for a cell, so the count can move in the
        // middle of any of them.
        table->insertCellAtIndex(1);
        table->removeCellAtIndex(0);
        table->updateCellAtIndex(2);
        table->reloadData();
        director->mainLoop(1.0f / 60.0f);
        // A loose ceiling, since the exact number differs between the sequences; it catches a
        // table that keeps making cells.
        EXPECT_LE(shifting.made.size(), 40u);
        for (ssize_t i = 0; i < 10; ++i)
        {
            TableViewCell* cell = table->cellAtIndex(i);
            // A cell found by index must sit in the container; a recycled one has no parent.
            EXPECT_TRUE(!cell || cell->getParent() == table->getContainer()) << i;
        }
        table->removeFromParent();
    }
}

// Only the presence of the variable counts, not its value. The parent test sets it for the child.
bool inTableViewCappedChild()
{
    return std::getenv("VORN_TABLE_VIEW_CAPPED_CHILD") != nullptr;
}

// 16,777,216 cells of height 0: a reload and a frame under a 512 MiB cap and a CPU limit.
TEST(TableViewCapped, SixteenMillionCellsOfNoHeightFitInHalfAGibibyte)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    // The limits stay on a process once set, so the work is done in a child and the other tests
    // keep their memory and CPU time.
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_TABLE_VIEW_CAPPED_CHILD=1", "TableViewCappedChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    // An exit status of 0 is not enough, because a skipped test or a filter that matches nothing
    // also ends with 0. The summary line shows that one test really passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

// A suite name of its own gives the parent something to filter by.
class TableViewCappedChild : public TableViewTest
{
};

TEST_F(TableViewCappedChild, ReloadAndFrame)
{
    if (!inTableViewCappedChild())
        GTEST_SKIP() << "runs in the child process of SixteenMillionCellsOfNoHeightFitInHalfAGibibyte";
    // A hang ends the child instead of the run; the cells the fault made took minutes.
    const rlimit cpu{60, 60};
    // Counts CPU seconds and not time on the clock, so waiting on a busy machine does not use it
    // up.
    ASSERT_EQ(setrlimit(RLIMIT_CPU, &cpu), 0);
    // 512 << 20 is 536,870,912 bytes. The fixture has set up the scene by now, and the table is
    // still to be made.
    ASSERT_TRUE(vorn::test::capAddressSpace(512u << 20));
    source.count = TableView::kMaxCellCount;
    source.height = 0.0f;
    vorn::test::LogCapture log;
    TableView* table = makeTable(TableView::BOTTOM_UP);
    director->mainLoop(1.0f / 60.0f);
    table->reloadData();
    director->mainLoop(1.0f / 60.0f);
    // The default view is 200 high, so 200 + 2 cells are made, and the second reload adds none.
    EXPECT_EQ(source.made.size(), 202u);
    EXPECT_EQ(log.count("are in sight at once"), 1u) << log.text();
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    std::printf("CPU seconds: %ld.%06ld\n", static_cast<long>(used.ru_utime.tv_sec + used.ru_stime.tv_sec),
                static_cast<long>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) % 1000000);
}

} // namespace
