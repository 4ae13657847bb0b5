/*
 * Loads small generated map files into a MapInfo and checks how it decodes cells, refuses bad data
 * and fills its walk grid. Most tests write a map from a JSON spec, load it through the fixture
 * and compare cellInfo, nodeInfo or the grid with values worked out by hand. Rows run two ways:
 * specs, nodeInfo and the walk grid count them from the top, cellInfo from the bottom. Blocking is
 * a separate step after loading, and the grid has no blocked or free cells until it has run. The
 * last two tests work as a pair, a parent that starts this program again and a child that loads
 * the largest map under a memory limit.
 */
#include "game/world/MapInfo.h"

#include "engine/base/Data.h"
#include "tests/game/world/WorldTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using vorn::test::LogCapture;
using vorn::test::readData;
using vorn::test::TempDir;
using vorn::test::writeMapFile;

// Puts the whole record into one string, so a single comparison covers every field listed and a
// failure prints both records in full. A field left out here would go unchecked in the tests that
// compare through it.
std::string describe(const MapCellInfo& c)
{
    return fmt::format(
        "tile {} hasTile {} walkable {} smallTile {} hasSmallTile {} object {} hasObject {} "
        "objectPassable {} doorIndex {} hasDoorOffset {} doorOffset {} doorFlag {} animFrames {} "
        "animBlend {} isAnimated {} animTick {} objectFile {} tileFile {} smallTileFile {} light {} "
        "x {} rowsFromTop {}",
        c.tile, c.hasTile, c.walkable, c.smallTile, c.hasSmallTile, c.object, c.hasObject, c.objectPassable,
        c.doorIndex, c.hasDoorOffset, c.doorOffset, c.doorFlag, c.animFrames, c.animBlend, c.isAnimated,
        c.animTick, c.objectFile, c.tileFile, c.smallTileFile, c.light, c.x, c.rowsFromTop);
}

class MapInfoTest : public ::testing::Test
{
protected:
    // Writes the map and loads it; the bytes stay with the fixture, as the map-data cache
    // keeps them.
    bool load(const std::string& spec)
    {
        data = readData(writeMapFile(dir, "test.map", spec));
        return map->load(data);
    }

    TempDir dir;
    std::unique_ptr<MapInfo> map = std::make_unique<MapInfo>();
    ax::Data data;
};

TEST_F(MapInfoTest, TheKindByteSetsTheCellSize)
{
    struct Case
    {
        int kind;
        int size;
    };
    // Only kinds 2 and 6 change the cell size; the others, including the unused-looking 255, fall
    // back to 12 bytes.
    const Case cases[] = {{0, 12}, {1, 12}, {2, 14}, {3, 12}, {6, 36}, {7, 12}, {255, 12}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // The last record of the grid tells whether the stride is right; bytes 12 and 13 are
        // tile and small-tile file numbers only in the longer cells.
        ASSERT_TRUE(load(fmt::format(R"({{"width": 3, "height": 2, "kind": {}, "cells": [)"
                                     R"({{"row": 1, "column": 2, "u0": 78, "u2": 5, "b12": 4, "b13": 9}}]}})",
                                     c.kind)));
        EXPECT_EQ(map->cellSize(), c.size);
        // The header takes 52 bytes and the cells follow, so kind 2 gives 52 + 6 * 14 = 136 bytes.
        EXPECT_EQ(data.getSize(), 52u + 6u * c.size);
        EXPECT_EQ(map->width(), 3);
        EXPECT_EQ(map->height(), 2);
        EXPECT_EQ(map->pixelWidth(), 3 * 48);
        EXPECT_EQ(map->pixelHeight(), 2 * 32);
        // Grid row 1 of 2 is the bottom row, which cellInfo calls y = 0. Numbers are stored plus
        // one, so 78 reads as tile 77 and 5 as small tile 4.
        const MapCellInfo& cell = map->cellInfo(2, 0);
        EXPECT_EQ(cell.tile, 77);
        EXPECT_EQ(cell.smallTile, 4);
        // The file numbers go the other way: a stored 4 reads as 5 and a stored 9 as 10. In a
        // 12-byte cell these bytes belong to the next record, so the fields must stay 0.
        EXPECT_EQ(cell.tileFile, c.size > 12 ? 5 : 0);
        EXPECT_EQ(cell.smallTileFile, c.size > 12 ? 10 : 0);
        EXPECT_EQ(map->cellInfo(1, 1).hasTile, 0);
    }
}

TEST_F(MapInfoTest, CellsDecodeByTheFormatsRules)
{
    struct Case
    {
        const char* fields;
        MapCellInfo expected;
    };
    // Every expected record is whole: fields not named stay 0. The cell is map cell (1, 0)
    // of a 2 x 3 map of 14-byte cells, grid row 2.
    auto cell = [](auto set)
    {
        // An empty cell inside the map is walkable and passable, unlike the all-zero record
        // returned outside it. rowsFromTop counts from 1, so grid row 2 gives 3.
        MapCellInfo info{};
        info.walkable = 1;
        info.objectPassable = 1;
        info.x = 1;
        info.rowsFromTop = 3;
        set(info);
        return info;
    };
    // Bit 15 is a flag and the low 15 bits are the number plus one: 32769 is tile 0 and blocked,
    // while 32768 is blocked with no tile. Object number 0 counts as an object only with a
    // non-zero file byte. In byte 8 the top bit means blending and the rest is the frame count, so
    // 133 is 5 blended frames; 128 has no frames and therefore sets neither animBlend nor
    // isAnimated. An animated object does not set hasObject.
    const Case cases[] = {
        {R"("u0": 32769)", cell([](MapCellInfo& c) { c.hasTile = 1, c.walkable = 0; })},
        {R"("u0": 32768)", cell([](MapCellInfo& c) { c.walkable = 0; })},
        {R"("u4": 1, "b10": 0)", cell([](MapCellInfo&) {})},
        {R"("u4": 1, "b10": 3)",
         cell([](MapCellInfo& c) { c.hasObject = 1, c.object = 0, c.objectFile = 4; })},
        {R"("u4": 7, "b8": 133)",
         cell([](MapCellInfo& c) { c.object = 6, c.animFrames = 5, c.animBlend = 1, c.isAnimated = 1; })},
        {R"("u4": 32771)",
         cell([](MapCellInfo& c) { c.hasObject = 1, c.object = 2, c.objectPassable = 0, c.walkable = 0; })},
        {R"("b6": 131, "b7": 9)",
         cell([](MapCellInfo& c)
              { c.doorIndex = 3, c.doorFlag = 1, c.hasDoorOffset = 1, c.doorOffset = 9; })},
        // Bit 15 of the small tile blocks nothing.
        {R"("u2": 32772)", cell([](MapCellInfo& c) { c.smallTile = 3, c.hasSmallTile = 1; })},
        {R"("b8": 128, "b9": 7, "b11": 200)", cell([](MapCellInfo& c) { c.animTick = 7, c.light = 200; })},
        {R"("u0": 10, "b12": 0, "b13": 2)",
         cell([](MapCellInfo& c) { c.tile = 9, c.hasTile = 1, c.smallTileFile = 3; })},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fields);
        ASSERT_TRUE(load(fmt::format(R"({{"width": 2, "height": 3, "kind": 2, "cells": [)"
                                     R"({{"row": 2, "column": 1, {}}}]}})",
                                     c.fields)));
        EXPECT_EQ(describe(map->cellInfo(1, 0)), describe(c.expected));
    }
}

TEST_F(MapInfoTest, NodeInfoTakesTheTileOfTheEvenAlignedCell)
{
    // Each cell's fields name it: tile 16 * column + row + 1 (+ 1 encoded, blocked bit set),
    // object 256 + 16 * column + row, byte 8 the same without the 256.
    std::string cells;
    for (int column = 0; column < 6; ++column)
        for (int row = 0; row < 8; ++row)
            cells += fmt::format(R"({}{{"row": {}, "column": {}, "u0": {}, "u4": {}, "b8": {}}})",
                                 cells.empty() ? "" : ", ", row, column, 0x8000 + 16 * column + row + 1,
                                 256 + 16 * column + row, 16 * column + row);
    ASSERT_TRUE(load(R"({"width": 6, "height": 8, "cells": [)" + cells + "]}"));
    struct Case
    {
        int column, row;
        int tileColumn, tileRow;
    };
    const Case cases[] = {{3, 5, 2, 4}, {1, 2, 0, 2}, {2, 4, 2, 4}, {0, 0, 0, 0}, {5, 7, 4, 6}, {4, 3, 4, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(fmt::format("({}, {})", c.column, c.row));
        // Only the tile comes from the aligned cell; object and animation come from the cell
        // itself. For (3, 5) the tile is read at (2, 4) and gives 37, the object is 309 and the
        // animation 53. nodeInfo drops the blocked bit but keeps the stored plus-one number, where
        // cellInfo subtracts the one.
        const MapNodeInfo info = map->nodeInfo(c.column, c.row);
        EXPECT_EQ(info.tile, 16 * c.tileColumn + c.tileRow + 1);
        EXPECT_EQ(info.object, 256 + 16 * c.column + c.row);
        EXPECT_EQ(info.animation, 16 * c.column + c.row);
    }
}

TEST_F(MapInfoTest, TileAnchorsAreEvenColumnsOfEvenRowsFromTheTop)
{
    // A stored 1 is tile number 0, so an anchor has to be decided by hasTile and not by a non-zero
    // tile. The record appended last names a cell already in the list, and the expectation relies
    // on the later record winning.
    std::string cells;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 5; ++row)
            cells += fmt::format(R"({}{{"row": {}, "column": {}, "u0": 1}})", cells.empty() ? "" : ", ", row,
                                 column);
    // Cell (row 0, column 2) has no tile: no anchor, though even-aligned.
    ASSERT_TRUE(
        load(R"({"width": 4, "height": 5, "cells": [)" + cells + R"(, {"row": 0, "column": 2, "u0": 0}]})"));
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 5; ++y)
        {
            const int rowFromTop = 4 - y;
            const MapCellInfo& cell = map->cellInfo(x, y);
            // This count starts at 1, so anchors sit at odd values: y = 4 is row 0 from the top
            // and reads 1.
            EXPECT_EQ(cell.rowsFromTop, rowFromTop + 1);
            EXPECT_EQ(cell.isTileAnchor(), x % 2 == 0 && rowFromTop % 2 == 0 && !(x == 2 && rowFromTop == 0))
                << x << ", " << y;
        }
}

TEST_F(MapInfoTest, RefusedDataResetsTheMap)
{
    struct Case
    {
        const char* spec;
        bool loads;
        const char* line;
    };
    // The sizes follow from 52 + 6 * cell size: 124, 136 and 268 bytes for cells of 12, 14 and 36.
    // Cutting 216 from 268 leaves exactly the header, which is refused for its missing cells;
    // cutting 73 from 124 leaves 51, one byte short of a header. A side of 2000 still loads and
    // 2001 does not.
    const Case cases[] = {
        {R"({"width": 1, "height": 1})", true, nullptr},
        {R"({"width": 0, "height": 4})", false, "of 0 x 4 cells"},
        {R"({"width": 4, "height": 0})", false, "of 4 x 0 cells"},
        {R"({"width": 3, "height": 2, "truncate": 1})", false, "fewer than the 124"},
        {R"({"width": 3, "height": 2, "kind": 2, "truncate": 1})", false, "fewer than the 136"},
        {R"({"width": 3, "height": 2, "kind": 6, "truncate": 1})", false, "fewer than the 268"},
        {R"({"width": 3, "height": 2, "kind": 6, "truncate": 216})", false, "has 52 bytes"},
        {R"({"width": 3, "height": 2, "truncate": 73})", false, "header"},
        {R"({"width": 2001, "height": 1})", false, "of 2001 x 1 cells is outside 1 to 2000"},
        {R"({"width": 1, "height": 2001})", false, "of 1 x 2001 cells"},
        {R"({"width": 2000, "height": 1})", true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.spec);
        // A good map first: a refused one must not leave it behind.
        ASSERT_TRUE(load(R"({"width": 2, "height": 2, "cells": [{"row": 0, "column": 0, "u0": 9}]})"));
        // The refusal message carries this name, although the same refused load clears it, so the
        // message must be built before the reset.
        map->setName("scene/map/7.map");
        LogCapture capture;
        EXPECT_EQ(load(c.spec), c.loads);
        EXPECT_EQ(map->isLoaded(), c.loads);
        if (c.loads)
            continue;
        EXPECT_TRUE(capture.contains("MapInfo::load: map \"scene/map/7.map\"")) << capture.text();
        EXPECT_TRUE(capture.contains(c.line)) << capture.text();
        EXPECT_EQ(map->width(), 0);
        EXPECT_EQ(map->height(), 0);
        EXPECT_EQ(map->cellSize(), 0);
        EXPECT_EQ(map->pixelWidth(), 0);
        EXPECT_EQ(map->name(), "");
        EXPECT_EQ(map->data(), nullptr);
        EXPECT_FALSE(map->walkGrid().isInitialised());
        EXPECT_EQ(map->cellInfo(0, 0).hasTile, 0);
        EXPECT_EQ(map->nodeInfo(0, 0).tile, 0);
        // The map node applies blocking whatever load answered.
        map->applyBlocking();
        // A grid that was never initialised reads as blocked, so nothing can walk on a refused
        // map.
        EXPECT_TRUE(map->walkGrid().isBlocked(0, 0));
    }
    // The name is still set here because the last row of the table loads, and a successful load
    // keeps the name. With a refused row at the end the message would carry an empty name.
    ax::Data empty;
    LogCapture capture;
    EXPECT_FALSE(map->load(empty));
    EXPECT_TRUE(capture.contains("MapInfo::load: the data of map \"scene/map/7.map\" is empty"))
        << capture.text();
}

TEST_F(MapInfoTest, CellsOutsideTheGridReadAsZeros)
{
    // Every record and the header's free bytes are non-zero, so a read beside the grid shows.
    std::string cells;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            cells += fmt::format(R"({}{{"row": {}, "column": {}, "u0": 5, "u4": 6, "b8": 7, "b11": 8}})",
                                 cells.empty() ? "" : ", ", row, column);
    ASSERT_TRUE(load(R"({"width": 3, "height": 4, "cells": [)" + cells + "]}"));
    const MapCellInfo zero{};
    // The extreme values need the range check before any index arithmetic: 1 << 30 rows times 3
    // columns no longer fits an int, nor does a row count minus INT32_MIN.
    for (const auto& [x, y] :
         {std::pair{-1, 0}, {3, 0}, {0, 4}, {0, -1}, {2, 4}, {-70000, 3}, {1, 1 << 30}, {0, INT32_MIN}})
    {
        SCOPED_TRACE(fmt::format("cell ({}, {})", x, y));
        EXPECT_EQ(describe(map->cellInfo(x, y)), describe(zero));
        // nodeInfo takes (column, row from the top).
        const MapNodeInfo node = map->nodeInfo(x, y);
        EXPECT_EQ(node.tile, 0);
        EXPECT_EQ(node.object, 0);
        EXPECT_EQ(node.animation, 0);
    }
    // The last cell inside the grid still reads its record, so the bounds are not one too tight.
    EXPECT_EQ(map->cellInfo(2, 3).light, 8);
    EXPECT_EQ(map->nodeInfo(2, 3).object, 6);
}

TEST_F(MapInfoTest, ApplyingTheBlockingFillsTheWalkGrid)
{
    // Blocked by the tile's bit 15, by the object's, and free though the small tile's is set.
    ASSERT_TRUE(load(R"({"width": 3, "height": 2, "cells": [{"row": 0, "column": 1, "u0": 32770},)"
                     R"( {"row": 1, "column": 2, "u4": 32768}, {"row": 1, "column": 0, "u2": 32768}]})"));
    const WalkGrid& grid = map->walkGrid();
    // Loading only sizes the grid, and each cell keeps kCellSized until applyBlocking runs.
    EXPECT_FALSE(map->isBlockingApplied());
    ASSERT_EQ(grid.rows(), 2);
    ASSERT_EQ(grid.columns(), 3);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(grid.cell(row, column), WalkGrid::kCellSized);
    map->applyBlocking();
    EXPECT_TRUE(map->isBlockingApplied());
    // 3 is blocked and 0 is free. All free cells share zone 1, including row 0, column 2, which
    // touches the others only diagonally through row 1, column 1.
    const uint8_t expected[2][3] = {{0, 3, 0}, {0, 0, 3}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
        {
            EXPECT_EQ(grid.cell(row, column), expected[row][column]) << row << ", " << column;
            EXPECT_EQ(grid.zoneLabel(row, column), expected[row][column] ? 0 : 1) << row << ", " << column;
        }
    // A new load takes the flag back.
    ASSERT_TRUE(load(R"({"width": 1, "height": 1})"));
    EXPECT_FALSE(map->isBlockingApplied());
}

bool inMapBombChild()
{
    return std::getenv("VORN_MAP_BOMB_CHILD") != nullptr;
}

// The largest map the walk grid takes, loaded and searched within a fixed address space,
// and a header that claims it without its cells.
TEST(MapInfoBombChild, TheLargestMapFitsItsBudget)
{
    if (!inMapBombChild())
        GTEST_SKIP() << "runs in the child process of TheLargestMapIsSearchedWithinABudget";
    // The cells take 48,000,000 bytes. They stay zero, which means 12-byte cells without any
    // blocking, so the whole map is open to the search.
    std::vector<uint8_t> bytes(MapInfo::kHeaderSize + size_t{2000} * 2000 * 12, 0);
    // Both sides are stored low byte first: 2000 is 0xD0 followed by 0x07.
    bytes[0] = bytes[2] = 2000 & 0xFF;
    bytes[1] = bytes[3] = 2000 >> 8;
    ax::Data full;
    full.copy(bytes.data(), static_cast<ssize_t>(bytes.size()));
    ax::Data header;
    header.copy(bytes.data(), static_cast<ssize_t>(MapInfo::kHeaderSize));
    bytes = {};
    // The input is built before the limit of 160 MiB is set, so the allocations put to the test
    // are those of the map and its grid.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{160} << 20));

    auto map = std::make_unique<MapInfo>();
    // The header alone claims 4,000,000 cells and must be refused; the same object then has to
    // load the full data.
    EXPECT_FALSE(map->load(header));
    ASSERT_TRUE(map->load(full));
    map->applyBlocking();
    WalkGrid& grid = map->walkGrid();
    ASSERT_TRUE(grid.findPath(0, 0, 1999, 1999));
    // The straight diagonal takes 1999 steps, and the path counts both its ends.
    EXPECT_EQ(grid.path().size(), 2000u);
    grid.startWalker(1000, 1000);
    EXPECT_TRUE(grid.nextCombatPos(1000, 1000));
}

TEST(MapInfoBombTest, TheLargestMapIsSearchedWithinABudget)
{
    if (inMapBombChild())
        GTEST_SKIP() << "the parent's test";
    const auto result = vorn::test::runSelf("VORN_MAP_BOMB_CHILD=1", "MapInfoBombChild.*");
    EXPECT_EQ(result.status, 0) << result.output;
    // Exit status 0 is not enough, since a filter that matches nothing or a skipped test also ends
    // with 0. The output must show one passed test and no skipped one.
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("SKIPPED"), std::string::npos) << result.output;
}

} // namespace
