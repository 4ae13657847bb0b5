#include "game/world/WalkGrid.h"

#include "engine/base/Data.h"
#include "game/world/MapInfo.h"
#include "tests/game/world/WorldTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using vorn::test::fillGrid;
using vorn::test::LogCapture;
using vorn::test::pathCells;
using vorn::test::readData;
using vorn::test::shellQuote;
using vorn::test::TempDir;
using vorn::test::worldScript;

using Cells = std::vector<std::pair<int32_t, int32_t>>;

class WalkGridTest : public ::testing::Test
{
protected:
    std::unique_ptr<WalkGrid> grid = std::make_unique<WalkGrid>();
};

TEST_F(WalkGridTest, MarksBlockByTheZoneMask)
{
    struct Case
    {
        const char* marks;
        int mask;
        int flags;
        bool blocked;
    };
    const Case cases[] = {
        {"", 0, 0, false},  {"", 7, 1, false},   {"*", 0, 0, false},  {"*", 1, 0, true},  {"*", 1, 1, false},
        {"*", 9, 1, true},  {"*", 2, 0, false},  {"$", 2, 0, true},   {"$", 1, 0, false}, {"&", 4, 0, true},
        {"&", 3, 0, false}, {"$&", 9, 1, false}, {"$&", 14, 1, true}, {"%", 0, 0, true},  {"%", 7, 0, true},
        {"%", 9, 1, true},  {"%*", 0, 0, false}, {"%*", 1, 0, true},  {"2", 7, 0, false}, {"2*", 1, 0, true},
        {"#", 0, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(fmt::format("marks \"{}\" mask {} flags {}", c.marks, c.mask, c.flags));
        ASSERT_TRUE(grid->init(3, 2));
        grid->setWalkable(1, 2, true);
        for (const char* mark = c.marks; *mark; ++mark)
            grid->setZoneMark(1, 2, *mark, 2);
        grid->setConfigMask(c.mask, c.flags);
        EXPECT_EQ(grid->isBlocked(1, 2), c.blocked);
        EXPECT_EQ(grid->isZoneFree(1, 2), c.marks[0] == 0);
    }
    // A sized cell whose blocking was never applied is free to walk, not zone-free.
    ASSERT_TRUE(grid->init(3, 2));
    EXPECT_FALSE(grid->isBlocked(0, 0));
    EXPECT_FALSE(grid->isZoneFree(0, 0));
    grid->setWalkable(0, 0, false);
    EXPECT_EQ(grid->cell(0, 0), 0x03);
    EXPECT_TRUE(grid->isBlocked(0, 0));
}

TEST_F(WalkGridTest, ZoneMarksFollowTheirTable)
{
    struct Case
    {
        bool blocked;
        const char* before;
        int character;
        int mode;
        int expected;
    };
    const Case cases[] = {
        {false, "", '#', 2, 0x02},  {false, "", '#', 1, 0x02},  {false, "*", '#', 2, 0x08},
        {false, "2", '#', 2, 0x04}, {false, "", '$', 2, 0x10},  {false, "", '%', 2, 0x40},
        {false, "", '&', 2, 0x20},  {false, "", '*', 2, 0x08},  {false, "", '2', 2, 0x04},
        {false, "*", '$', 1, 0x08}, {false, "%", '2', 1, 0x40}, {false, "*", '$', 2, 0x18},
        {false, "2", '*', 1, 0x0C}, {false, "2*%", '1', 2, 0},  {false, "$", '1', 1, 0x10},
        {false, "*", 'x', 2, 0x08}, {false, "", 0, 2, 0},       {true, "", '1', 2, 0x03},
        {true, "", '*', 2, 0x03},   {true, "", '#', 2, 0x03},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(fmt::format("{} \"{}\" + '{}' mode {}", c.blocked ? "blocked" : "free", c.before,
                                 static_cast<char>(c.character), c.mode));
        ASSERT_TRUE(grid->init(2, 2));
        grid->setWalkable(0, 1, !c.blocked);
        for (const char* mark = c.before; *mark; ++mark)
            grid->setZoneMark(0, 1, *mark, 2);
        grid->setZoneMark(0, 1, c.character, c.mode);
        EXPECT_EQ(grid->cell(0, 1), c.expected);
    }
    // '#' needs a byte below 2: a sized cell (0x01) is blocked too.
    ASSERT_TRUE(grid->init(2, 2));
    grid->setZoneMark(1, 1, '#', 2);
    EXPECT_EQ(grid->cell(1, 1), 0x03);
}

TEST_F(WalkGridTest, CellsOutsideTheGridAreBlockedAndLeftAlone)
{
    fillGrid(*grid, {"....", "...."});
    const std::pair<int32_t, int32_t> outside[] = {{-1, 0}, {2, 0}, {0, 4}, {0, -1}, {30000, -30000}};
    for (const auto& [row, column] : outside)
    {
        SCOPED_TRACE(fmt::format("({}, {})", row, column));
        EXPECT_TRUE(grid->isBlocked(row, column));
        EXPECT_FALSE(grid->isZoneFree(row, column));
        grid->setZoneMark(row, column, '#', 2);
        grid->setWalkable(row, column, false);
        EXPECT_EQ(grid->cell(row, column), 0);
        EXPECT_EQ(grid->zoneLabel(row, column), 0);
    }
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t column = 0; column < 4; ++column)
            EXPECT_EQ(grid->cell(row, column), 0);
    EXPECT_FALSE(grid->init(2001, 5));
    EXPECT_FALSE(grid->init(5, 0));
    EXPECT_FALSE(grid->isInitialised());
    EXPECT_TRUE(grid->init(2000, 2000));
}

TEST_F(WalkGridTest, ZonesJoinDiagonallyAndMarksNeverRelabel)
{
    fillGrid(*grid, {
                        "..#...",
                        "..#...",
                        "##.###",
                        "#.#..#",
                        "#####.",
                    });
    // The two areas at the top meet only through (2, 2), diagonally; (3, 1) and (3, 3) touch it
    // diagonally too, between two blocked cells, and (4, 5) touches (3, 4).
    const uint8_t top = grid->zoneLabel(0, 0);
    EXPECT_NE(top, 0);
    for (const auto& [row, column] : Cells{{0, 3}, {1, 5}, {2, 2}, {3, 1}, {3, 3}, {3, 4}, {4, 5}})
        EXPECT_EQ(grid->zoneLabel(row, column), top) << row << ", " << column;
    for (const auto& [row, column] : Cells{{0, 2}, {2, 0}, {2, 3}, {4, 0}})
        EXPECT_EQ(grid->zoneLabel(row, column), 0) << row << ", " << column;
    grid->setZoneMark(2, 2, '%', 2);
    grid->setZoneMark(1, 1, '#', 2);
    EXPECT_EQ(grid->zoneLabel(2, 2), top);
    EXPECT_EQ(grid->zoneLabel(1, 1), top);
    // Still one zone: the search runs, and the mark makes it fail.
    EXPECT_FALSE(grid->findPath(0, 0, 0, 5));
    EXPECT_GT(grid->nodeCount(), 0u);
}

TEST_F(WalkGridTest, MoreThan255RegionsLeaveNoWalkableCellUnlabelled)
{
    // 400 single cells three apart: past label 255 the labels start again at 1.
    std::vector<std::string> rows(60, std::string(60, '#'));
    for (int r = 0; r < 60; r += 3)
        for (int c = 0; c < 60; c += 3)
            rows[r][c] = '.';
    fillGrid(*grid, rows);
    int region = 0;
    for (int r = 0; r < 60; r += 3)
        for (int c = 0; c < 60; c += 3)
        {
            EXPECT_EQ(grid->zoneLabel(r, c), region % 255 + 1) << r << ", " << c;
            ++region;
        }
    // Regions 1 and 256 share label 1; the search between them runs and fails.
    EXPECT_EQ(grid->zoneLabel(0, 0), grid->zoneLabel(36, 45));
    EXPECT_FALSE(grid->findPath(0, 0, 36, 45));
    EXPECT_TRUE(grid->path().empty());
}

TEST_F(WalkGridTest, AGoalInAnotherZoneFailsWithoutASearch)
{
    fillGrid(*grid, {
                        "....#...",
                        "....#...",
                        "....#...",
                    });
    ASSERT_TRUE(grid->findPath(0, 0, 2, 3));
    const Cells before = pathCells(*grid);
    const size_t nodes = grid->nodeCount();
    EXPECT_FALSE(grid->findPath(0, 0, 1, 6));
    // The table and the path of the search before are still there.
    EXPECT_EQ(pathCells(*grid), before);
    EXPECT_EQ(grid->nodeCount(), nodes);
}

TEST_F(WalkGridTest, AGoalBehindMarksFailsAfterExhaustingItsZone)
{
    fillGrid(*grid, {
                        "........",
                        "........",
                        "........",
                        "........",
                        ".....%%%",
                        ".....%..",
                        ".....%..",
                        "........",
                    });
    // Walled off by '%' on three sides and the cell (7, 5) open below: the goal is reachable.
    ASSERT_TRUE(grid->findPath(0, 0, 5, 6));
    grid->setZoneMark(7, 5, '%', 2);
    grid->setZoneMark(7, 6, '%', 2);
    grid->setZoneMark(7, 7, '%', 2);
    EXPECT_FALSE(grid->findPath(0, 0, 5, 6));
    EXPECT_TRUE(grid->path().empty());
    // Every cell outside the pocket and its eight marks was recorded: 64 - 4 - 8.
    EXPECT_EQ(grid->nodeCount(), 52u);
}

TEST_F(WalkGridTest, StartEqualToGoalIsAOneCellPath)
{
    fillGrid(*grid, {"...", "..."});
    ASSERT_TRUE(grid->findPath(1, 2, 1, 2));
    EXPECT_EQ(pathCells(*grid), (Cells{{1, 2}}));
}

TEST_F(WalkGridTest, StepsNextToBlockedCellsCostMore)
{
    fillGrid(*grid, {
                        "....",
                        ".#..",
                        "....",
                    });
    ASSERT_TRUE(grid->findPath(0, 0, 0, 0));
    // The 2 x 2 block ending at the target: (1, 2) sees the blocked (1, 1), (2, 3) does not,
    // nor does (0, 0), whose block lies mostly outside the grid.
    EXPECT_EQ(grid->stepCost(0, 0, 1, 2), 17);
    EXPECT_EQ(grid->stepCost(0, 0, 2, 2), 17);
    EXPECT_EQ(grid->stepCost(0, 0, 2, 3), 10);
    EXPECT_EQ(grid->stepCost(0, 0, 0, 0), 10);
    EXPECT_EQ(grid->stepCost(0, 0, 0, 1), 10);
    grid->setZoneMark(0, 3, '%', 2);
    EXPECT_EQ(grid->stepCost(0, 0, 1, 3), 17);
}

TEST_F(WalkGridTest, TheLimitFailsOnTheFirstCellBeyondIt)
{
    fillGrid(*grid, std::vector<std::string>(11, std::string(20, '.')));
    // Along the start's own row: the distance is the cells' Euclidean distance.
    EXPECT_FALSE(grid->findPath(5, 0, 5, 12, 8));
    EXPECT_TRUE(grid->path().empty());
    EXPECT_TRUE(grid->findPath(5, 0, 5, 12, 12));
    EXPECT_TRUE(grid->findPath(5, 0, 5, 12, 0));

    // A goal within the limit behind a wall: the way round lies beyond it.
    std::vector<std::string> walled(11, std::string(20, '.'));
    for (int r = 1; r < 11; ++r)
        walled[r][8] = '#';
    fillGrid(*grid, walled);
    EXPECT_FALSE(grid->findPath(9, 6, 9, 10, 6));
    EXPECT_TRUE(grid->findPath(9, 6, 9, 10, 0));
    EXPECT_GT(grid->path().size(), 10u);
}

TEST_F(WalkGridTest, OutsideStartsAndGoalsAreRefusedBeforeTheZoneCheck)
{
    fillGrid(*grid, {"#...", "...."});
    ASSERT_TRUE(grid->findPath(1, 0, 0, 3));
    const Cells before = pathCells(*grid);
    // The blocked start has label 0, as every cell beyond the grid would read.
    const std::pair<int32_t, int32_t> outside[] = {{2, 0},  {0, 4},       {-1, 0},
                                                   {0, -1}, {1999, 1999}, {30000, 3}};
    for (const auto& [row, column] : outside)
    {
        SCOPED_TRACE(fmt::format("({}, {})", row, column));
        LogCapture capture;
        EXPECT_FALSE(grid->findPath(0, 0, row, column));
        EXPECT_FALSE(grid->findPath(row, column, 0, 0));
        EXPECT_TRUE(
            capture.contains(fmt::format("WalkGrid::findPath: start (0, 0) or goal ({}, {}) lies outside "
                                         "the grid of 2 rows and 4 columns",
                                         row, column)))
            << capture.text();
        EXPECT_EQ(pathCells(*grid), before);
        EXPECT_FALSE(grid->searchAround(row, column, 0, 0));
        EXPECT_TRUE(capture.contains("WalkGrid::searchAround: start")) << capture.text();
        EXPECT_EQ(pathCells(*grid), before);
    }
}

TEST_F(WalkGridTest, SearchAroundStaysWithinFifteenCells)
{
    // Open ground only far to the right: the nearest free cell to the centre lies 16 away.
    std::vector<std::string> rows(41, std::string(60, '#'));
    for (int r = 0; r < 41; ++r)
        for (int c = 36; c < 60; ++c)
            rows[r][c] = '.';
    fillGrid(*grid, rows);
    EXPECT_FALSE(grid->searchAround(20, 50, 20, 20));
    rows[20][35] = '.';
    fillGrid(*grid, rows);
    ASSERT_TRUE(grid->searchAround(20, 50, 20, 20));
    const Cells path = pathCells(*grid);
    EXPECT_EQ(path.front(), (std::pair<int32_t, int32_t>{20, 35}));
    EXPECT_EQ(path.back(), (std::pair<int32_t, int32_t>{20, 50}));

    // On open ground the centre itself is taken; a centre beyond the grid reaches in.
    fillGrid(*grid, std::vector<std::string>(30, std::string(30, '.')));
    ASSERT_TRUE(grid->searchAround(0, 0, 10, 12));
    EXPECT_EQ(pathCells(*grid).front(), (std::pair<int32_t, int32_t>{10, 12}));
    ASSERT_TRUE(grid->searchAround(0, 0, 40, 10));
    const auto [row, column] = pathCells(*grid).front();
    EXPECT_LE(std::hypot(row - 40, column - 10), 15.0);
    EXPECT_FALSE(grid->searchAround(0, 0, 46, 10));
}

// What searchAround must answer, call by call: every window cell around the centre in
// breadth-first order, each one searched to, until one search succeeds.
bool searchAroundByEverySearch(WalkGrid& grid, int32_t startRow, int32_t startColumn, int32_t centreRow,
                               int32_t centreColumn)
{
    constexpr int32_t offsets[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
    std::vector<std::pair<int32_t, int32_t>> queue{{0, 0}};
    std::vector<std::pair<int32_t, int32_t>> seen{{0, 0}};
    for (size_t head = 0; head < queue.size(); ++head)
    {
        const auto [dr, dc] = queue[head];
        if (!grid.isBlocked(centreRow + dr, centreColumn + dc) &&
            grid.findPath(startRow, startColumn, centreRow + dr, centreColumn + dc))
            return true;
        for (const auto& offset : offsets)
        {
            const std::pair<int32_t, int32_t> next{dr + offset[0], dc + offset[1]};
            if (std::hypot(next.first, next.second) > WalkGrid::kSearchRadius ||
                std::find(seen.begin(), seen.end(), next) != seen.end())
                continue;
            seen.push_back(next);
            queue.push_back(next);
        }
    }
    return false;
}

// A square of '%' marks at `radius` cells around a spot: 8-connected steps cannot cross it.
void markSquare(std::vector<std::string>& rows, int32_t row, int32_t column, int32_t radius)
{
    for (int32_t r = row - radius; r <= row + radius; ++r)
        for (int32_t c = column - radius; c <= column + radius; ++c)
            if (std::max(std::abs(r - row), std::abs(c - column)) == radius && r >= 0 &&
                r < static_cast<int32_t>(rows.size()) && c >= 0 && c < static_cast<int32_t>(rows[0].size()))
                rows[r][c] = '%';
}

TEST_F(WalkGridTest, SearchAroundProposesWhatASearchToEveryWindowCellWould)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> rows;
        int calls = 40;
        int32_t start = 8; // the row and column of the first calls' start
    };
    std::vector<Case> cases;
    {
        // The whole window walled off from the start; a gap in the wall; the start walled in;
        // a walled pocket larger than a flood takes, so that it is searched once.
        std::vector<std::string> rows(70, std::string(70, '.'));
        markSquare(rows, 35, 35, 17);
        cases.push_back({"walled centre", rows});
        rows[35][18] = '.';
        cases.push_back({"walled centre with a gap", rows});
        rows.assign(70, std::string(70, '.'));
        markSquare(rows, 8, 8, 3);
        cases.push_back({"walled start", rows});
        rows.assign(80, std::string(80, '.'));
        markSquare(rows, 40, 40, 33);
        cases.push_back({"wide walled centre", rows, 12, 2});
    }
    std::mt19937 random(7);
    for (int n = 0; n < 3; ++n)
    {
        // Rough ground with walls of '#', '%' and '*' marks.
        std::vector<std::string> rows(60, std::string(60, '.'));
        for (std::string& row : rows)
            for (char& cell : row)
            {
                const unsigned roll = random() % 100;
                cell = roll < 15 ? '#' : roll < 30 ? '%' : roll < 40 ? '*' : '.';
            }
        cases.push_back({"rough", rows});
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto reference = std::make_unique<WalkGrid>();
        fillGrid(*grid, c.rows);
        fillGrid(*reference, c.rows);
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t col = 0; col < c.rows[r].size(); ++col)
                if (c.rows[r][col] == '*')
                {
                    grid->setZoneMark(static_cast<int32_t>(r), static_cast<int32_t>(col), '*', 2);
                    reference->setZoneMark(static_cast<int32_t>(r), static_cast<int32_t>(col), '*', 2);
                }
        const int32_t side = static_cast<int32_t>(c.rows.size());
        // Calls in a row from one start, as the combat walker makes them, then edits in
        // between: what one call learnt of the start's region must not outlive an edit.
        for (int call = 0; call < c.calls; ++call)
        {
            const int32_t startRow = call < c.calls / 2 ? c.start : static_cast<int32_t>(random() % side);
            const int32_t startColumn = call < c.calls / 2 ? c.start : static_cast<int32_t>(random() % side);
            const int32_t centreRow = static_cast<int32_t>(random() % side);
            const int32_t centreColumn = static_cast<int32_t>(random() % side);
            if (call % 10 == 5)
            {
                const int32_t r = static_cast<int32_t>(random() % side);
                const int32_t col = static_cast<int32_t>(random() % side);
                grid->setZoneMark(r, col, '1', 2);
                reference->setZoneMark(r, col, '1', 2);
            }
            if (call % 10 == 8)
            {
                const int32_t mask = call % 20 == 8 ? 1 : 0;
                grid->setConfigMask(mask, 0);
                reference->setConfigMask(mask, 0);
            }
            SCOPED_TRACE(fmt::format("call {}: start ({}, {}) centre ({}, {})", call, startRow, startColumn,
                                     centreRow, centreColumn));
            const bool expected =
                searchAroundByEverySearch(*reference, startRow, startColumn, centreRow, centreColumn);
            ASSERT_EQ(grid->searchAround(startRow, startColumn, centreRow, centreColumn), expected);
            ASSERT_EQ(pathCells(*grid), pathCells(*reference));
            if (expected)
            {
                ASSERT_EQ(grid->nodeCount(), reference->nodeCount());
            }
        }
    }
    // The walled window is proposed nothing, and a wall opened by a script is seen at once.
    std::vector<std::string> rows(70, std::string(70, '.'));
    markSquare(rows, 35, 35, 17);
    fillGrid(*grid, rows);
    EXPECT_FALSE(grid->searchAround(5, 5, 35, 35));
    EXPECT_FALSE(grid->searchAround(5, 5, 35, 35));
    grid->setZoneMark(35, 18, '1', 2);
    ASSERT_TRUE(grid->searchAround(5, 5, 35, 35));
    EXPECT_EQ(pathCells(*grid).back(), (std::pair<int32_t, int32_t>{5, 5}));
}

// searchAround's regions against a flood of the grid as it blocks now, after each of a run of
// edits: walls opened and closed, marks set and cleared, the mask turned (past the number of
// cells a mask change mends, too).
TEST_F(WalkGridTest, RegionsFollowEveryEditAsAFloodOfTheGridWould)
{
    const auto checkPartition = [](WalkGrid& grid)
    {
        const int32_t rows = grid.rows();
        const int32_t columns = grid.columns();
        std::vector<int32_t> flood(static_cast<size_t>(rows) * columns, -1);
        std::vector<std::pair<int32_t, int32_t>> queue;
        int32_t components = 0;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
            {
                if (grid.isBlocked(r, c) || flood[r * columns + c] >= 0)
                    continue;
                queue.assign(1, {r, c});
                flood[r * columns + c] = components;
                for (size_t head = 0; head < queue.size(); ++head)
                    for (int32_t nr = queue[head].first - 1; nr <= queue[head].first + 1; ++nr)
                        for (int32_t nc = queue[head].second - 1; nc <= queue[head].second + 1; ++nc)
                            if (!grid.isBlocked(nr, nc) && flood[nr * columns + nc] < 0)
                            {
                                flood[nr * columns + nc] = components;
                                queue.emplace_back(nr, nc);
                            }
                ++components;
            }
        std::vector<uint32_t> regionOf(static_cast<size_t>(components), 0);
        std::vector<std::pair<uint32_t, int32_t>> seen;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
            {
                const uint32_t region = grid.walkRegion(r, c);
                const int32_t component = flood[r * columns + c];
                if (component < 0)
                {
                    ASSERT_EQ(region, 0u) << r << " " << c;
                    continue;
                }
                ASSERT_NE(region, 0u) << r << " " << c;
                if (regionOf[component] == 0)
                {
                    // One region for one component only.
                    for (const auto& [other, otherComponent] : seen)
                        ASSERT_NE(other, region) << r << " " << c << " joins component " << otherComponent;
                    regionOf[component] = region;
                    seen.emplace_back(region, component);
                }
                ASSERT_EQ(region, regionOf[component]) << r << " " << c;
            }
    };

    std::mt19937 random(11);
    const char marks[] = {'$', '%', '&', '*', '2', '#', '1'};
    for (const int32_t side : {24, 48})
    {
        SCOPED_TRACE(side);
        std::vector<std::string> rows(side, std::string(side, '.'));
        for (std::string& row : rows)
            for (char& cell : row)
                cell = random() % 100 < 20 ? '#' : '.';
        fillGrid(*grid, rows);
        for (int edit = 0; edit < 600; ++edit)
        {
            const int32_t r = static_cast<int32_t>(random() % side);
            const int32_t c = static_cast<int32_t>(random() % side);
            const unsigned kind = random() % 10;
            if (kind < 3)
                grid->setWalkable(r, c, random() % 2 == 0);
            else if (kind < 9)
                grid->setZoneMark(r, c, marks[random() % std::size(marks)],
                                  static_cast<int32_t>(random() % 2 + 1));
            else
                grid->setConfigMask(static_cast<int32_t>(random() % 16), static_cast<int32_t>(random() % 2));
            SCOPED_TRACE(fmt::format("edit {}", edit));
            ASSERT_NO_FATAL_FAILURE(checkPartition(*grid));
        }
    }
    // A ring closed by its last cell cuts its inside off, and opens again with it.
    std::vector<std::string> rows(30, std::string(30, '.'));
    markSquare(rows, 15, 15, 5);
    rows[15][10] = '.';
    fillGrid(*grid, rows);
    EXPECT_EQ(grid->walkRegion(15, 15), grid->walkRegion(0, 0));
    grid->setZoneMark(15, 10, '%', 2);
    EXPECT_NE(grid->walkRegion(15, 15), grid->walkRegion(0, 0));
    ASSERT_NO_FATAL_FAILURE(checkPartition(*grid));
    grid->setZoneMark(15, 10, '1', 2);
    EXPECT_EQ(grid->walkRegion(15, 15), grid->walkRegion(0, 0));
    // More marked cells than a mask change mends: the next look labels anew.
    rows.assign(300, std::string(300, '.'));
    fillGrid(*grid, rows);
    for (int32_t r = 0; r < 300; ++r)
        for (int32_t c = 0; c < 300; ++c)
            if (c % 4 != 1 || r % 7 == 3)
                grid->setZoneMark(r, c, '*', 2);
    ASSERT_NO_FATAL_FAILURE(checkPartition(*grid));
    grid->setConfigMask(1, 0);
    ASSERT_NO_FATAL_FAILURE(checkPartition(*grid));
    grid->setConfigMask(0, 0);
    ASSERT_NO_FATAL_FAILURE(checkPartition(*grid));
}

bool inWalkGridStallChild()
{
    return std::getenv("VORN_WALK_GRID_STALL_CHILD") != nullptr;
}

// Behind a wall of script marks every window cell shares the start's zone but none is
// reachable: each search to one would exhaust the start's region again. The child half runs
// under a CPU-time limit, so that a search per cell ends it instead of holding the suite.
TEST(WalkGridStallChild, AWindowBehindMarksCostsOneSearchOfTheRegion)
{
    if (!inWalkGridStallChild())
        GTEST_SKIP() << "run by WalkGridStallTest in a child";
    const rlimit cpu{20, 25};
    ASSERT_EQ(setrlimit(RLIMIT_CPU, &cpu), 0);
    auto grid = std::make_unique<WalkGrid>();
    // A wall just outside the window, and one far enough out that its pocket is searched.
    for (const int32_t radius : {17, 60})
    {
        SCOPED_TRACE(radius);
        std::vector<std::string> rows(400, std::string(400, '.'));
        markSquare(rows, 200, 200, radius);
        fillGrid(*grid, rows);
        // Each start once, and the grid edited between calls: no call leans on an earlier one.
        for (const auto& [row, column] :
             std::vector<std::pair<int32_t, int32_t>>{{5, 5}, {390, 20}, {20, 390}})
        {
            grid->setConfigMask(0, 0);
            EXPECT_FALSE(grid->searchAround(row, column, 200, 200));
            EXPECT_TRUE(grid->path().empty());
        }
        grid->setZoneMark(200, 200 - radius, '1', 2);
        ASSERT_TRUE(grid->searchAround(5, 5, 200, 200));
        EXPECT_EQ(pathCells(*grid).front(), (std::pair<int32_t, int32_t>{200, 200}));
    }
}

TEST(WalkGridStallTest, AWindowBehindMarksEndsWithinTheChildsCpuLimit)
{
    if (inWalkGridStallChild())
        GTEST_SKIP() << "the parent's test";
    const auto result = vorn::test::runSelf("VORN_WALK_GRID_STALL_CHILD=1", "WalkGridStallChild.*");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

// The largest grid: windows behind a '%' wall in the start's region, and in a strip whose zone
// label wrapped back to the start's, each call after one mark changes. A search to each would
// run out of the start's two million cells every call; the child's CPU limit ends a grid that
// still does so.
TEST(WalkGridLargeStallChild, WindowsOutOfReachOnTheLargestGrid)
{
    if (std::getenv("VORN_WALK_GRID_LARGE_CHILD") == nullptr)
        GTEST_SKIP() << "run by WalkGridLargeStallTest in a child";
    const rlimit cpu{20, 25};
    ASSERT_EQ(setrlimit(RLIMIT_CPU, &cpu), 0);
    auto grid = std::make_unique<WalkGrid>();
    std::vector<std::string> rows(WalkGrid::kMaxSide, std::string(WalkGrid::kMaxSide, '.'));
    // Under the open top half, strips five columns wide (more cells than a pocket flood takes):
    // the 255th strip takes the top's label again.
    rows[1000].assign(WalkGrid::kMaxSide, '#');
    for (int32_t r = 1001; r < WalkGrid::kMaxSide; ++r)
        for (int32_t c = 5; c < WalkGrid::kMaxSide; c += 6)
            rows[r][c] = '#';
    markSquare(rows, 500, 1000, 60);
    fillGrid(*grid, rows);
    const int32_t wrappedRow = 1500;
    const int32_t wrappedColumn = 6 * 254 + 2;
    ASSERT_EQ(grid->zoneLabel(wrappedRow, wrappedColumn), grid->zoneLabel(5, 5));
    for (int call = 0; call < 100; ++call)
    {
        SCOPED_TRACE(call);
        grid->setZoneMark(100 + call, 1900, '%', 2);
        grid->setZoneMark(100 + call, 100, '2', 2);
        EXPECT_FALSE(
            grid->searchAround(5, 5, call % 2 == 0 ? 500 : wrappedRow, call % 2 == 0 ? 1000 : wrappedColumn));
        EXPECT_TRUE(grid->path().empty());
    }
    grid->setZoneMark(500, 1000 - 60, '1', 2);
    ASSERT_TRUE(grid->searchAround(5, 5, 500, 1000));
    EXPECT_EQ(pathCells(*grid).front(), (std::pair<int32_t, int32_t>{500, 1000}));
    EXPECT_EQ(pathCells(*grid).back(), (std::pair<int32_t, int32_t>{5, 5}));
}

TEST(WalkGridLargeStallTest, WindowsOutOfReachEndWithinTheChildsCpuLimit)
{
    if (std::getenv("VORN_WALK_GRID_LARGE_CHILD") != nullptr)
        GTEST_SKIP() << "the parent's test";
    const auto result = vorn::test::runSelf("VORN_WALK_GRID_LARGE_CHILD=1", "WalkGridLargeStallChild.*");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

// The largest grid as a thousand corridors one cell wide, joined at the top and the bottom, with
// a masked mark halfway down each: a mask change closes them all, and each cut's floods meet
// only after running round through the neighbouring corridors. Mending each of them costs a
// region's flood; the child's CPU limit ends a grid that still pays it for every cell.
TEST(WalkGridMaskStallChild, AMaskChangeOverThinCorridors)
{
    if (std::getenv("VORN_WALK_GRID_MASK_CHILD") == nullptr)
        GTEST_SKIP() << "run by WalkGridMaskStallTest in a child";
    const rlimit cpu{20, 25};
    ASSERT_EQ(setrlimit(RLIMIT_CPU, &cpu), 0);
    auto grid = std::make_unique<WalkGrid>();
    ASSERT_TRUE(grid->init(WalkGrid::kMaxSide, WalkGrid::kMaxSide));
    for (int32_t r = 1; r < WalkGrid::kMaxSide - 1; ++r)
        for (int32_t c = 1; c < WalkGrid::kMaxSide; c += 2)
            grid->setWalkable(r, c, false);
    grid->computeZones();
    for (int32_t c = 0; c < WalkGrid::kMaxSide; c += 2)
        grid->setZoneMark(1000, c, '*', 2);
    ASSERT_TRUE(grid->searchAround(0, 0, 1500, 0));
    for (int change = 0; change < 20; ++change)
    {
        SCOPED_TRACE(change);
        grid->setConfigMask(1, 0);
        EXPECT_NE(grid->walkRegion(0, 0), grid->walkRegion(WalkGrid::kMaxSide - 1, 0));
        EXPECT_TRUE(grid->searchAround(0, 0, 990, 0));
        grid->setConfigMask(0, 0);
        EXPECT_EQ(grid->walkRegion(0, 0), grid->walkRegion(WalkGrid::kMaxSide - 1, 0));
        EXPECT_TRUE(grid->searchAround(0, 0, 1010, 0));
    }
}

TEST(WalkGridMaskStallTest, AMaskChangeOverThinCorridorsEndsWithinTheChildsCpuLimit)
{
    if (std::getenv("VORN_WALK_GRID_MASK_CHILD") != nullptr)
        GTEST_SKIP() << "the parent's test";
    const auto result = vorn::test::runSelf("VORN_WALK_GRID_MASK_CHILD=1", "WalkGridMaskStallChild.*");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST_F(WalkGridTest, LongPathsNearTheSizeLimitComeOutWhole)
{
    // A corridor folded across a 2000 x 2000 grid: walls on every row 4k + 2 with a gap at
    // alternate ends. Its path has over a million steps, far past 16-bit costs.
    ASSERT_TRUE(grid->init(2000, 2000));
    for (int32_t row = 0; row < 2000; ++row)
        for (int32_t column = 0; column < 2000; ++column)
        {
            const bool wall = row % 4 == 2 && column != (row % 8 == 2 ? 1999 : 0);
            grid->setWalkable(row, column, !wall);
        }
    grid->computeZones();
    ASSERT_TRUE(grid->findPath(0, 0, 1999, 1999));
    const Cells path = pathCells(*grid);
    EXPECT_EQ(path.front(), (std::pair<int32_t, int32_t>{1999, 1999}));
    EXPECT_EQ(path.back(), (std::pair<int32_t, int32_t>{0, 0}));
    EXPECT_GT(path.size(), 900000u);
    bool chained = true;
    for (size_t i = 1; i < path.size() && chained; ++i)
        chained = std::max(std::abs(path[i].first - path[i - 1].first),
                           std::abs(path[i].second - path[i - 1].second)) == 1 &&
                  !grid->isBlocked(path[i].first, path[i].second);
    EXPECT_TRUE(chained);
}

TEST_F(WalkGridTest, ThePathRunsThroughTheCellAtOneThousand)
{
    // (1000, 1000) is a cell like any other: the start has no parent at all.
    ASSERT_TRUE(grid->init(1100, 1100));
    for (int32_t row = 0; row < 1100; ++row)
        for (int32_t column = 0; column < 1100; ++column)
            grid->setWalkable(row, column, true);
    grid->computeZones();
    ASSERT_TRUE(grid->findPath(990, 990, 1010, 1010));
    Cells expected;
    for (int32_t i = 1010; i >= 990; --i)
        expected.emplace_back(i, i);
    EXPECT_EQ(pathCells(*grid), expected);
}

// The same grids through the map file, against networkx.
class WalkGridOracleTest : public ::testing::Test
{
protected:
    struct Grid
    {
        rapidjson::Document spec;
        ax::Data data;
        std::unique_ptr<MapInfo> map = std::make_unique<MapInfo>();
    };

    void makeGrid(Grid& grid, const std::string& kind, int rows, int columns, int seed)
    {
        prefix = dir.file(fmt::format("{}-{}", kind, seed));
        worldScript("walk_oracle.py",
                    fmt::format("grid {} {} {} {} {}", kind, rows, columns, seed, shellQuote(prefix)));
        grid.data = readData(prefix + ".map");
        ASSERT_TRUE(grid.map->load(grid.data));
        grid.map->applyBlocking();
        grid.spec.Parse(TempDir::read(prefix + ".json").c_str());
        ASSERT_TRUE(grid.spec.IsObject());
    }

    TempDir dir;
    std::string prefix;
};

TEST_F(WalkGridOracleTest, ZonesAndPathsAgreeWithNetworkx)
{
    struct Case
    {
        const char* kind;
        int rows, columns, seed;
    };
    const Case cases[] = {{"random", 60, 80, 1},
                          {"random", 45, 70, 2},
                          {"random", 90, 40, 3},
                          {"maze", 41, 61, 4},
                          {"open", 30, 45, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(fmt::format("{} {} x {} seed {}", c.kind, c.rows, c.columns, c.seed));
        Grid g;
        makeGrid(g, c.kind, c.rows, c.columns, c.seed);
        WalkGrid& grid = g.map->walkGrid();
        const auto& cells = g.spec["cells"].GetArray();

        std::string labels;
        for (int r = 0; r < c.rows; ++r)
        {
            const std::string row = cells[r].GetString();
            for (int col = 0; col < c.columns; ++col)
            {
                ASSERT_EQ(grid.isBlocked(r, col), row[col] == '#') << r << ", " << col;
                labels += fmt::format("{} ", grid.zoneLabel(r, col));
                if (row[col] == '%')
                    grid.setZoneMark(r, col, '%', 2);
            }
            labels += '\n';
        }
        const std::string labelsPath = prefix + ".labels";
        std::ofstream(labelsPath) << labels;
        EXPECT_EQ(worldScript("walk_oracle.py",
                              "check-zones " + shellQuote(prefix + ".json") + " " + shellQuote(labelsPath))
                      .substr(0, 3),
                  "ok ");

        std::string results = "[";
        for (const auto& pair : g.spec["pairs"].GetArray())
        {
            const int sr = pair[0].GetInt(), sc = pair[1].GetInt(), gr = pair[2].GetInt(),
                      gc = pair[3].GetInt();
            const bool found = grid.findPath(sr, sc, gr, gc);
            std::string path;
            if (found)
                for (const auto& [row, column] : pathCells(grid))
                    path += fmt::format("{}[{}, {}]", path.empty() ? "" : ", ", row, column);
            results += fmt::format("{}{{\"pair\": [{}, {}, {}, {}], \"found\": {}, \"path\": [{}]}}",
                                   results.size() > 1 ? ", " : "", sr, sc, gr, gc, found, path);
        }
        results += "]";
        const std::string resultsPath = prefix + ".results";
        std::ofstream(resultsPath) << results;
        const std::string verdict = worldScript(
            "walk_oracle.py", "check-paths " + shellQuote(prefix + ".json") + " " + shellQuote(resultsPath));
        EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
    }
}

TEST_F(WalkGridOracleTest, PathsFollowTheDocumentedHeapExactly)
{
    struct Case
    {
        const char* kind;
        int rows, columns, seed;
    };
    // Open ground, where equal f values abound and the heap alone decides, and a rough grid.
    for (const Case& c : {Case{"open", 9, 13, 11}, Case{"random", 14, 18, 12}})
    {
        SCOPED_TRACE(c.kind);
        Grid g;
        makeGrid(g, c.kind, c.rows, c.columns, c.seed);
        WalkGrid& grid = g.map->walkGrid();
        const auto& cells = g.spec["cells"].GetArray();
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.columns; ++col)
                if (cells[r].GetString()[col] == '%')
                    grid.setZoneMark(r, col, '%', 2);
        std::string mine = "[";
        std::string pairs = "[";
        for (const auto& pair : g.spec["pairs"].GetArray())
        {
            const int sr = pair[0].GetInt(), sc = pair[1].GetInt(), gr = pair[2].GetInt(),
                      gc = pair[3].GetInt();
            pairs += fmt::format("{}[{}, {}, {}, {}]", pairs.size() > 1 ? ", " : "", sr, sc, gr, gc);
            std::string path = "null";
            if (grid.findPath(sr, sc, gr, gc))
            {
                path.clear();
                for (const auto& [row, column] : pathCells(grid))
                    path += fmt::format("{}[{}, {}]", path.empty() ? "[" : ", ", row, column);
                path += "]";
            }
            mine += (mine.size() > 1 ? ", " : "") + path;
        }
        mine += "]";
        pairs += "]";
        std::string theirs =
            worldScript("walk_oracle.py", "astar " + shellQuote(prefix + ".json") + " " + shellQuote(pairs));
        if (!theirs.empty() && theirs.back() == '\n')
            theirs.pop_back();
        EXPECT_EQ(mine, theirs);
        EXPECT_NE(mine.find("[["), std::string::npos) << "no path was found";
    }
}

} // namespace

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The largest grid split by a wall with one gap, which a script closes and opens ('%', then a
// reset) before every search from one side to a spot just beyond it: each search finds the
// cell beyond the gap while it is open and one on its own side while it is closed, and none
// labels the grid anew. The wall stands at the middle or at either edge, and the door turns
// once or twice between searches.
TEST_F(WalkGridTest, ADoorToggledBeforeEverySearchCostsLessThanAFrame)
{
    struct Case
    {
        int32_t wall;
        int toggles;
    };
    constexpr int32_t kGapRow = 1000;
    for (const Case c : {Case{1000, 1}, Case{1000, 2}, Case{1, 1}, Case{1998, 1}})
    {
        SCOPED_TRACE(fmt::format("wall at {}, {} toggles", c.wall, c.toggles));
        ASSERT_TRUE(grid->init(WalkGrid::kMaxSide, WalkGrid::kMaxSide));
        for (int32_t row = 0; row < WalkGrid::kMaxSide; ++row)
            if (row != kGapRow)
                grid->setWalkable(row, c.wall, false);
        grid->computeZones();
        const int32_t startColumn = std::max(0, c.wall - 10);
        const int32_t centreColumn = std::min(WalkGrid::kMaxSide - 1, c.wall + 10);
        ASSERT_TRUE(grid->searchAround(kGapRow, startColumn, kGapRow, centreColumn)); // labels
        bool open = true;
        double worst = 0.0;
        int slow = 0;
        for (int call = 0; call < 120; ++call)
        {
            SCOPED_TRACE(call);
            const double before = threadCpuMilliseconds();
            for (int t = 0; t < c.toggles; ++t)
            {
                grid->setZoneMark(kGapRow, c.wall, open ? '%' : '1', 2);
                open = !open;
            }
            const bool found = grid->searchAround(kGapRow, startColumn, kGapRow, centreColumn);
            worst = std::max(worst, threadCpuMilliseconds() - before);
            if (threadCpuMilliseconds() - before >= 16.0)
                ++slow;
            ASSERT_TRUE(found);
            const int32_t column = pathCells(*grid).front().second;
            if (open)
                EXPECT_GT(column, c.wall);
            else
                EXPECT_LT(column, c.wall);
        }
        std::printf("worst call, wall at %d, %d toggles: %.2f ms\n", c.wall, c.toggles, worst);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The first close of a door that parts two halves is too costly to mend; the search
        // right after it cannot tell the halves apart within its budget and labels the grid.
        EXPECT_LE(slow, 1);
#endif
    }
}

namespace
{

// What searchAround must answer on the grid as it blocks now: the open cells of the window
// (within kSearchRadius of the centre) that share the start's zone label and that a walk from
// the start reaches over open cells.
std::vector<std::pair<int32_t, int32_t>> referenceAround(const WalkGrid& grid, int32_t startRow,
                                                         int32_t startColumn, int32_t centreRow,
                                                         int32_t centreColumn)
{
    const int32_t rows = grid.rows();
    const int32_t columns = grid.columns();
    std::vector<uint8_t> reached(static_cast<size_t>(rows) * columns, 0);
    std::vector<uint32_t> queue{static_cast<uint32_t>(startRow * columns + startColumn)};
    reached[queue[0]] = 1;
    for (size_t head = 0; head < queue.size(); ++head)
    {
        const int32_t r = static_cast<int32_t>(queue[head] / columns);
        const int32_t c = static_cast<int32_t>(queue[head] % columns);
        for (int32_t nr = r - 1; nr <= r + 1; ++nr)
            for (int32_t nc = c - 1; nc <= c + 1; ++nc)
                if (!grid.isBlocked(nr, nc) && !reached[nr * columns + nc])
                {
                    reached[nr * columns + nc] = 1;
                    queue.push_back(static_cast<uint32_t>(nr * columns + nc));
                }
    }
    std::vector<std::pair<int32_t, int32_t>> cells;
    const int32_t radius = WalkGrid::kSearchRadius;
    for (int32_t dr = -radius; dr <= radius; ++dr)
        for (int32_t dc = -radius; dc <= radius; ++dc)
        {
            const int32_t r = centreRow + dr;
            const int32_t c = centreColumn + dc;
            if (std::sqrt(static_cast<double>(dr * dr + dc * dc)) > radius || grid.isBlocked(r, c) ||
                !reached[r * columns + c] || grid.zoneLabel(r, c) != grid.zoneLabel(startRow, startColumn))
                continue;
            cells.emplace_back(r, c);
        }
    return cells;
}

// One script's edits between two searches: a cell toggled once or twice, a wall of many cells
// set or cleared, a door of a wall toggled, the mask turned.
void editGrid(WalkGrid& grid, std::mt19937& random, const std::vector<std::pair<int32_t, int32_t>>& doors)
{
    const int32_t rows = grid.rows();
    const int32_t columns = grid.columns();
    const auto any = [&random](int32_t n)
    { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
    const char marks[] = {'$', '%', '&', '*', '2', '#', '1'};
    const unsigned edits = random() % 4;
    for (unsigned e = 0; e <= edits; ++e)
    {
        switch (random() % 7)
        {
        case 0:
        {
            const auto& [r, c] = doors[static_cast<size_t>(any(static_cast<int32_t>(doors.size())))];
            grid.setZoneMark(r, c, grid.isBlocked(r, c) ? '1' : '%', 2);
            break;
        }
        case 1:
        {
            const auto& [r, c] = doors[static_cast<size_t>(any(static_cast<int32_t>(doors.size())))];
            for (int t = 0; t < 2; ++t)
                grid.setWalkable(r, c, grid.isBlocked(r, c));
            break;
        }
        case 2:
            grid.setWalkable(any(rows), any(columns), random() % 3 == 0);
            break;
        case 3:
            grid.setZoneMark(any(rows), any(columns), marks[random() % std::size(marks)],
                             static_cast<int32_t>(random() % 2 + 1));
            break;
        case 4:
        {
            // A wall or a corridor across much of the grid.
            const bool across = random() % 2 == 0;
            const int32_t at = any(across ? rows : columns);
            const bool walkable = random() % 2 == 0;
            const char mark = random() % 2 == 0 ? '*' : '%';
            for (int32_t i = 0; i < (across ? columns : rows); ++i)
                if (random() % 16 != 0)
                {
                    const int32_t r = across ? at : i;
                    const int32_t c = across ? i : at;
                    if (walkable)
                        grid.setZoneMark(r, c, '1', 2);
                    else
                        grid.setZoneMark(r, c, mark, 2);
                }
            break;
        }
        case 5:
            grid.setConfigMask(any(16), any(2));
            break;
        default:
            break;
        }
    }
}

void checkAround(WalkGrid& grid, int32_t startRow, int32_t startColumn, int32_t centreRow,
                 int32_t centreColumn)
{
    const auto expected = referenceAround(grid, startRow, startColumn, centreRow, centreColumn);
    const bool found = grid.searchAround(startRow, startColumn, centreRow, centreColumn);
    ASSERT_EQ(found, !expected.empty())
        << "from (" << startRow << ", " << startColumn << ") near (" << centreRow << ", " << centreColumn
        << "), " << expected.size() << " cells reachable";
    if (!found)
        return;
    const Cells path = pathCells(grid);
    ASSERT_FALSE(path.empty());
    EXPECT_NE(std::find(expected.begin(), expected.end(), path.front()), expected.end());
    EXPECT_EQ(path.back(), std::make_pair(startRow, startColumn));
}

} // namespace

// Random grids under random edits between searches: every searchAround answers what a search of
// the grid as it blocks now would, whether the edits were mended cell by cell or were too many
// or too costly to mend (long walls with doors, a wall of many cells, the mask turned).
TEST_F(WalkGridTest, SearchAroundAnswersAsAFloodOfTheGridAfterEveryEdit)
{
    std::mt19937 random(static_cast<uint32_t>(
        std::getenv("VORN_WALK_SEED") ? std::atoi(std::getenv("VORN_WALK_SEED")) : 143));
    for (int grids = 0; grids < 10; ++grids)
    {
        // The odd grids are wider: past the cells one search labels anew, so that some searches
        // run on stale regions, and with parts larger than a stale search's budget.
        const int32_t rows = grids % 2 == 0 ? 64 + static_cast<int32_t>(random() % 193) : 256;
        const int32_t columns = grids % 2 == 0 ? 64 + static_cast<int32_t>(random() % 193)
                                               : 600 + static_cast<int32_t>(random() % 500);
        SCOPED_TRACE(fmt::format("grid {}: {} x {}", grids, rows, columns));
        ASSERT_TRUE(grid->init(columns, rows));
        const unsigned density = grids % 2 == 0 ? random() % 30 : random() % 6;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
                if (random() % 100 < density)
                    grid->setWalkable(r, c, false);
        // Long walls, each with a door or two, whose closing cuts the grid in large parts.
        std::vector<std::pair<int32_t, int32_t>> doors;
        for (int w = 0; w < 3; ++w)
        {
            // A lone wall stands near an edge: the side beyond it is the larger part of the grid.
            const int32_t column =
                grids % 2 == 0      ? 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(columns - 2))
                : random() % 2 == 0 ? 20 + static_cast<int32_t>(random() % 40)
                                    : columns - 21 - static_cast<int32_t>(random() % 40);
            const auto door = static_cast<int32_t>(random() % static_cast<uint32_t>(rows));
            const auto other = static_cast<int32_t>(random() % static_cast<uint32_t>(rows));
            for (int32_t r = 0; r < rows; ++r)
                grid->setWalkable(r, column, r == door || r == other);
            doors.emplace_back(door, column);
            doors.emplace_back(other, column);
        }
        grid->computeZones();
        for (int call = 0; call < (grids % 2 == 0 ? 160 : 60); ++call)
        {
            SCOPED_TRACE(call);
            if (call > 0)
                editGrid(*grid, random, doors);
            const auto& door = doors[random() % doors.size()];
            // Near a door, from either side of its wall, or anywhere.
            const bool nearDoor = random() % 2 == 0;
            const int32_t side = random() % 2 == 0 ? 1 : -1;
            const auto around = [&](int32_t at, int32_t size, int32_t span)
            { return std::clamp(at + static_cast<int32_t>(random() % (2 * span + 1)) - span, 0, size - 1); };
            const int32_t startRow =
                nearDoor ? around(door.first, rows, 12) : around(rows / 2, rows, rows / 2);
            const int32_t startColumn =
                nearDoor ? std::clamp(door.second - side * (1 + static_cast<int32_t>(random() % 12)), 0,
                                      columns - 1)
                         : around(columns / 2, columns, columns / 2);
            const int32_t centreRow =
                nearDoor ? around(door.first, rows, 8) : around(rows / 2, rows, rows / 2);
            const int32_t centreColumn =
                nearDoor ? std::clamp(door.second + side * (1 + static_cast<int32_t>(random() % 12)), 0,
                                      columns - 1)
                         : around(columns / 2, columns, columns / 2);
            ASSERT_NO_FATAL_FAILURE(checkAround(*grid, startRow, startColumn, centreRow, centreColumn));
        }
    }
}

// The largest grid with a wall of two doors 300 rows apart: closing one leaves the halves
// joined round the other, too far round for a cut to mend, and closing both parts them. Every
// search answers as a flood of the grid would, the ones right after a costly cut too.
TEST_F(WalkGridTest, SearchAroundOnTheLargestGridAnswersAsAFloodAfterCostlyCuts)
{
    constexpr int32_t kSide = WalkGrid::kMaxSide;
    constexpr int32_t kWall = 1000;
    constexpr int32_t kNear = 1000;
    constexpr int32_t kFar = 1300;
    ASSERT_TRUE(grid->init(kSide, kSide));
    for (int32_t r = 0; r < kSide; ++r)
        if (r != kNear && r != kFar)
            grid->setWalkable(r, kWall, false);
    grid->computeZones();
    std::mt19937 random(7);
    double worst = 0.0;
    for (int call = 0; call < 15; ++call)
    {
        SCOPED_TRACE(call);
        switch (call % 5)
        {
        case 0:
            grid->setZoneMark(kNear, kWall, grid->isBlocked(kNear, kWall) ? '1' : '%', 2);
            break;
        case 1:
            grid->setZoneMark(kFar, kWall, grid->isBlocked(kFar, kWall) ? '1' : '%', 2);
            break;
        case 2:
            for (int t = 0; t < 2; ++t)
                grid->setZoneMark(kNear, kWall, grid->isBlocked(kNear, kWall) ? '1' : '%', 2);
            break;
        case 3:
            grid->setConfigMask(static_cast<int32_t>(random() % 16), 0);
            break;
        default:
            break;
        }
        const auto expected = referenceAround(*grid, kNear, kWall - 10, kNear, kWall + 10);
        const double before = threadCpuMilliseconds();
        const bool found = grid->searchAround(kNear, kWall - 10, kNear, kWall + 10);
        worst = std::max(worst, threadCpuMilliseconds() - before);
        ASSERT_EQ(found, !expected.empty());
        ASSERT_NE(std::find(expected.begin(), expected.end(), pathCells(*grid).front()), expected.end());
    }
    // A search to a cell reached only round the far door costs what its search of the grid
    // costs, labelled regions or not.
    std::printf("worst searchAround on the largest grid with two doors: %.2f ms\n", worst);
}
