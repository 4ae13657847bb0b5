#include "game/world/CombatWalker.h"

#include "engine/base/Data.h"
#include "game/world/MapInfo.h"
#include "game/world/WalkGrid.h"
#include "tests/game/world/WorldTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using vorn::test::fillGrid;
using vorn::test::LogCapture;
using vorn::test::pathCells;

struct Draw
{
    CombatRandomDraw kind;
    uint32_t count;
};

// A random source that answers from a script (then 0) and records every draw.
struct ScriptedRandom
{
    std::vector<uint32_t> answers;
    std::vector<Draw> draws;

    CombatWalker::RandomSource source()
    {
        return [this](CombatRandomDraw kind, uint32_t count)
        {
            draws.push_back({kind, count});
            const uint32_t answer = draws.size() <= answers.size() ? answers[draws.size() - 1] : 0;
            return answer;
        };
    }
};

std::vector<std::pair<int32_t, int32_t>> coordinates(const CombatWalker& walker)
{
    std::vector<std::pair<int32_t, int32_t>> points;
    for (const CombatWalker::Point& point : walker.points())
        points.emplace_back(point.row, point.column);
    return points;
}

TEST(CombatWalkerTest, TheLatticeFollowsTheGridSize)
{
    CombatWalker walker;
    EXPECT_EQ(walker.rowLimit(), 700);
    EXPECT_EQ(walker.columnLimit(), 700);
    walker.build(42, 24);
    EXPECT_EQ(coordinates(walker), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {21, 12}}));
    EXPECT_EQ(walker.bandLength(), 2);
    EXPECT_EQ(walker.budget(), 1);

    walker.build(100, 50);
    ASSERT_EQ(walker.points().size(), 18u);
    EXPECT_EQ(walker.bandLength(), 6);
    EXPECT_EQ(walker.budget(), 17);
    EXPECT_EQ(walker.rowLimit(), 100);
    EXPECT_EQ(walker.columnLimit(), 50);
    const int32_t rows[] = {0, 21, 42, 63, 84, 105};
    for (int32_t band = 0; band < 3; ++band)
        for (int32_t k = 0; k < 6; ++k)
        {
            const CombatWalker::Point& point = walker.points()[band * 6 + k];
            EXPECT_EQ(point.row, rows[k]);
            EXPECT_EQ(point.column, 24 * band + (k % 2 ? 12 : 0));
            EXPECT_EQ(point.visited, 0);
        }
}

TEST(CombatWalkerTest, NearestPointsAndDrawsBeyondTheLattice)
{
    CombatWalker walker;
    ScriptedRandom random;
    walker.setRandomSource(random.source());
    walker.build(100, 50);
    struct Case
    {
        int32_t row, column, index;
    };
    const Case cases[] = {{40, 30, 8}, {21, 12, 1}, {60, 13, 3}, {84, 48, 16}, {100, 55, 16}, {10, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(walker.nearestPoint(c.row, c.column), c.index) << c.row << ", " << c.column;
    EXPECT_TRUE(random.draws.empty());
    // Past the last point (105, 60) or before the first: a uniform draw over every point.
    for (const auto& [row, column] : {std::pair{106, 10}, {10, 61}, {-1, 10}, {10, -1}})
    {
        random.draws.clear();
        random.answers = {11};
        EXPECT_EQ(walker.nearestPoint(row, column), 11);
        ASSERT_EQ(random.draws.size(), 1u);
        EXPECT_EQ(random.draws[0].kind, CombatRandomDraw::Uniform);
        EXPECT_EQ(random.draws[0].count, 18u);
    }
}

TEST(CombatWalkerTest, StepsKeepToTheirBand)
{
    CombatWalker walker;
    ScriptedRandom random;
    walker.setRandomSource(random.source());
    walker.build(100, 50);
    // Index 12 is the first point of band 2, index 11 the last of band 1.
    walker.jumpTo(12);
    EXPECT_FALSE(walker.canStep(-1));
    EXPECT_FALSE(walker.canStep(-7));
    EXPECT_TRUE(walker.canStep(-5));
    EXPECT_TRUE(walker.canStep(1));
    walker.jumpTo(11);
    EXPECT_FALSE(walker.canStep(1));
    EXPECT_FALSE(walker.canStep(7));
    EXPECT_TRUE(walker.canStep(-1));
    EXPECT_TRUE(walker.canStep(5));

    // The candidates in their order, each taken by its draw: from 12 (even) 12 - 6 + 1,
    // 12 + 1 and 12 - 6; from 11 (odd) 10, 11 + 6 - 1, 5 and 17.
    struct Case
    {
        int32_t from;
        std::vector<int32_t> candidates;
    };
    for (const Case& c :
         {Case{12, {7, 13, 6}}, Case{11, {10, 16, 5, 17}}, Case{0, {1, 6}}, Case{17, {16, 11}}})
        for (size_t pick = 0; pick < c.candidates.size(); ++pick)
        {
            SCOPED_TRACE(fmt::format("from {} pick {}", c.from, pick));
            walker.rewind();
            walker.jumpTo(c.from);
            random.draws.clear();
            random.answers = {static_cast<uint32_t>(pick)};
            ASSERT_TRUE(walker.randomStep());
            ASSERT_EQ(random.draws.size(), 1u);
            EXPECT_EQ(random.draws[0].kind, CombatRandomDraw::Step);
            EXPECT_EQ(random.draws[0].count, c.candidates.size());
            EXPECT_EQ(walker.current(), c.candidates[pick]);
            EXPECT_EQ(walker.previous(), c.from);
            EXPECT_EQ(walker.points()[c.candidates[pick]].visited, 1);
        }
    // With the other neighbours visited, the wrapping ones are still never taken.
    walker.rewind();
    for (const int32_t index : {7, 13, 6})
        walker.jumpTo(index);
    walker.jumpTo(12);
    EXPECT_FALSE(walker.randomStep());
}

TEST(CombatWalkerTest, AFailedPointIsNotProposedAgainUntilARewind)
{
    CombatWalker walker;
    walker.build(200, 120);
    walker.restart(100, 60);
    int32_t row = -1, column = -1;
    ASSERT_TRUE(walker.next(row, column, true));
    const std::pair<int32_t, int32_t> failed{row, column};
    const int32_t failedIndex = walker.chosen();
    // The search around it failed: the next call marks it and steps back.
    ASSERT_TRUE(walker.next(row, column, false));
    EXPECT_TRUE(walker.isFailed(failedIndex));
    for (int call = 0; call < 200; ++call)
    {
        if (!walker.next(row, column, call % 3 != 0))
            break;
        EXPECT_NE(std::pair(row, column), failed) << "call " << call;
        EXPECT_NE(walker.chosen(), failedIndex);
    }
    walker.rewind();
    EXPECT_FALSE(walker.isFailed(failedIndex));
    EXPECT_EQ(walker.budget(), static_cast<int32_t>(walker.points().size()) - 1);
}

TEST(CombatWalkerTest, ABoxedInWalkerJumpsToTheNearestUnvisitedPoint)
{
    CombatWalker walker;
    ScriptedRandom random;
    walker.setRandomSource(random.source());
    walker.build(100, 50);
    walker.restart(21, 12);
    ASSERT_EQ(walker.current(), 1);
    // Everything around point 1 visited: the breadth-first jump takes an unvisited point
    // next to one of them, and names the point it was found from.
    for (const int32_t index : {0, 2, 6, 7, 8, 12, 13})
        walker.jumpTo(index);
    walker.jumpTo(1);
    int32_t row = 21, column = 12;
    ASSERT_TRUE(walker.next(row, column, true));
    EXPECT_EQ(walker.chosen(), 3);
    EXPECT_EQ(walker.previous(), 2);
    EXPECT_EQ(std::pair(row, column), std::pair(63, 12));
    EXPECT_EQ(walker.budget(), 16);
}

class CombatPositionTest : public ::testing::Test
{
protected:
    std::unique_ptr<WalkGrid> grid = std::make_unique<WalkGrid>();
};

TEST_F(CombatPositionTest, TheNextPositionLiesNearAProposedPoint)
{
    fillGrid(*grid, std::vector<std::string>(100, std::string(50, '.')));
    grid->startWalker(50, 25);
    EXPECT_TRUE(grid->lastSearchFound());
    for (int call = 0; call < 10; ++call)
    {
        ASSERT_TRUE(grid->nextCombatPos(50, 25));
        const auto path = pathCells(*grid);
        EXPECT_EQ(path.back(), std::pair(50, 25));
        const CombatWalker& walker = grid->walker();
        EXPECT_LE(
            std::hypot(path.front().first - walker.lastRow(), path.front().second - walker.lastColumn()),
            15.0);
    }
}

TEST_F(CombatPositionTest, AnEnclosedPlayerGetsFalseAfterTheBound)
{
    // Marks shut the player in, its own cell too: no search from it can succeed.
    fillGrid(*grid, std::vector<std::string>(100, std::string(50, '.')));
    for (int32_t row = 49; row <= 51; ++row)
        for (int32_t column = 24; column <= 26; ++column)
            grid->setZoneMark(row, column, '%', 2);
    grid->startWalker(50, 25);
    LogCapture capture;
    EXPECT_FALSE(grid->nextCombatPos(50, 25));
    EXPECT_TRUE(
        capture.contains("WalkGrid::nextCombatPos: no reachable cell near any of 18 lattice points from "
                         "(50, 25)"))
        << capture.text();
    EXPECT_FALSE(grid->lastSearchFound());
    // And again, from where the walk stopped.
    EXPECT_FALSE(grid->nextCombatPos(50, 25));
}

TEST_F(CombatPositionTest, ALaterMapKeepsTheWalkerOfTheFirst)
{
    vorn::test::TempDir dir;
    auto map = std::make_unique<MapInfo>();
    const ax::Data small =
        vorn::test::readData(vorn::test::writeMapFile(dir, "small.map", R"({"width": 24, "height": 42})"));
    ASSERT_TRUE(map->load(small));
    map->applyBlocking();
    map->walkGrid().startWalker(10, 10);
    ASSERT_EQ(map->walkGrid().walker().points().size(), 2u);
    // The new map's right half, where the player stands, is walled off from the old points.
    std::string wall;
    for (int row = 0; row < 100; ++row)
        wall += fmt::format(R"({}{{"row": {}, "column": 50, "u0": 32768}})", wall.empty() ? "" : ", ", row);
    const ax::Data large = vorn::test::readData(vorn::test::writeMapFile(
        dir, "large.map", R"({"width": 100, "height": 100, "cells": [)" + wall + "]}"));
    ASSERT_TRUE(map->load(large));
    map->applyBlocking();
    EXPECT_EQ(map->walkGrid().walker().points().size(), 2u);
    // Nothing near the old lattice is reachable; the walk still ends.
    LogCapture capture;
    EXPECT_FALSE(map->walkGrid().nextCombatPos(90, 90));
    EXPECT_TRUE(capture.contains("no reachable cell near any of 2 lattice points")) << capture.text();
}

TEST_F(CombatPositionTest, APositionOffTheGridLeavesTheWalkerWhereItWas)
{
    // 100 rows, 50 columns.
    fillGrid(*grid, std::vector<std::string>(100, std::string(50, '.')));
    grid->startWalker(10, 10);
    const CombatWalker& walker = grid->walker();
    const auto state = [&walker]
    {
        return fmt::format("current {} chosen {} previous {} budget {} last ({}, {})", walker.current(),
                           walker.chosen(), walker.previous(), walker.budget(), walker.lastRow(),
                           walker.lastColumn());
    };
    const std::string before = state();
    for (const auto& [row, column] : {std::pair{100, 10}, {10, 50}, {-1, 10}, {10, -1}, {101, 51}})
    {
        SCOPED_TRACE(fmt::format("({}, {})", row, column));
        LogCapture capture;
        EXPECT_FALSE(grid->nextCombatPos(row, column));
        EXPECT_TRUE(capture.contains(
            fmt::format("WalkGrid::nextCombatPos: ({}, {}) lies outside the grid of 100 rows and 50 columns",
                        row, column)))
            << capture.text();
        EXPECT_EQ(state(), before);
        grid->startWalker(row, column);
        EXPECT_TRUE(capture.contains("WalkGrid::startWalker:")) << capture.text();
        EXPECT_EQ(state(), before);
    }
    EXPECT_TRUE(grid->nextCombatPos(99, 49));
}

} // namespace
