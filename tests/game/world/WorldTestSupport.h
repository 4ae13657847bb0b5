#pragma once

#include "engine/base/Data.h"
#include "game/world/WalkGrid.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorn::test
{

// Runs one of the test tree's Python scripts with Debian's Python (networkx is Debian's);
// its output, the status checked.
inline std::string worldScript(const std::string& script, const std::string& arguments)
{
    const auto result =
        runCommand("/usr/bin/python3 " + shellQuote(std::string(VORN_WORLD_TEST_DIR) + "/" + script) + " " +
                   arguments + " 2>&1");
    EXPECT_EQ(result.status, 0) << script << " " << arguments << "\n" << result.output;
    return result.output;
}

// Writes a map file from map_file.py's JSON spec and returns its path.
inline std::string writeMapFile(const TempDir& dir, const std::string& name, const std::string& spec)
{
    const std::string path = dir.file(name);
    worldScript("map_file.py", "write " + shellQuote(path) + " " + shellQuote(spec));
    return path;
}

inline ax::Data readData(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ax::Data data;
    data.copy(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
    return data;
}

// A grid from text, one string a row: '#' blocked, '%' marked '%', anything else free.
inline void fillGrid(WalkGrid& grid, const std::vector<std::string>& rows)
{
    ASSERT_TRUE(grid.init(static_cast<int32_t>(rows.front().size()), static_cast<int32_t>(rows.size())));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            grid.setWalkable(static_cast<int32_t>(r), static_cast<int32_t>(c), rows[r][c] != '#');
    grid.computeZones();
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] == '%')
                grid.setZoneMark(static_cast<int32_t>(r), static_cast<int32_t>(c), '%', 2);
}

// The path as (row, column) pairs, goal first.
inline std::vector<std::pair<int32_t, int32_t>> pathCells(const WalkGrid& grid)
{
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (const uint32_t entry : grid.path())
        cells.emplace_back(WalkGrid::pathRow(entry), WalkGrid::pathColumn(entry));
    return cells;
}

} // namespace vorn::test
