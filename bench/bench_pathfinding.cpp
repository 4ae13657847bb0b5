// The walk grid against Boost.Graph on the same grid graph, in the same run:
// - WalkGrid::findPath corner to corner on a 1000 x 1000 open field and across a
//   1000 x 1000 maze, against astar_search with the same heuristic and the same step costs
//   (10, or 17 into a cell whose 2 x 2 block holds a blocked one), stopped at the goal;
// - MapInfo::load + applyBlocking (which labels the zones) of a 2000 x 2000 map with 35 %
//   blocked cells, against connected_components on the 8-connected graph of its walkable
//   cells;
// - WalkGrid::searchAround on a 400 x 400 field whose whole search window lies behind a square
//   of '%' marks (one zone, nothing in the window reachable), against one breadth-first flood
//   fill of the start's region with the search's neighbour rule;
// - WalkGrid::searchAround on a 2000 x 2000 map, one mark changed before each call, with the
//   window behind a '%' square too large for a pocket flood (argument 0) or in a strip whose
//   zone label wrapped back to the start's (argument 1), against one flood fill of the start's
//   two million cells (what a search that runs out of them costs); the first call, which
//   labels the regions, is the counter first_call_ms;
// - WalkGrid::searchAround on a 2000 x 2000 map split by a wall with one gap that is closed or
//   opened before every call, with the slowest call as worst_call_ms, against one flood fill
//   of the start's half.

#include "BaselineReporter.h"

#include "engine/base/Data.h"
#include "game/world/MapInfo.h"
#include "game/world/WalkGrid.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/connected_components.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{

// One grid: rows x columns, true where blocked.
struct PathBenchGrid
{
    int32_t rows;
    int32_t columns;
    std::vector<uint8_t> blocked;

    bool isBlocked(int32_t row, int32_t column) const
    {
        return blocked[static_cast<size_t>(row) * columns + column];
    }
};

PathBenchGrid pathBenchOpenField(int32_t side)
{
    return {side, side, std::vector<uint8_t>(static_cast<size_t>(side) * side, 0)};
}

// A depth-first maze: rooms on odd cells, walls between, one way between any two rooms.
PathBenchGrid pathBenchMaze(int32_t side)
{
    PathBenchGrid grid{side, side, std::vector<uint8_t>(static_cast<size_t>(side) * side, 1)};
    auto at = [&grid](int32_t r, int32_t c) -> uint8_t&
    { return grid.blocked[static_cast<size_t>(r) * grid.columns + c]; };
    std::mt19937 random(96);
    std::vector<std::pair<int32_t, int32_t>> stack{{1, 1}};
    at(1, 1) = 0;
    const int32_t steps[4][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}};
    while (!stack.empty())
    {
        const auto [r, c] = stack.back();
        int32_t open[4];
        int32_t count = 0;
        for (int32_t i = 0; i < 4; ++i)
        {
            const int32_t nr = r + steps[i][0], nc = c + steps[i][1];
            if (nr > 0 && nr < side - 1 && nc > 0 && nc < side - 1 && at(nr, nc))
                open[count++] = i;
        }
        if (count == 0)
        {
            stack.pop_back();
            continue;
        }
        const int32_t i = open[random() % count];
        at(r + steps[i][0] / 2, c + steps[i][1] / 2) = 0;
        at(r + steps[i][0], c + steps[i][1]) = 0;
        stack.emplace_back(r + steps[i][0], c + steps[i][1]);
    }
    return grid;
}

PathBenchGrid pathBenchRandom(int32_t side, double share)
{
    PathBenchGrid grid{side, side, std::vector<uint8_t>(static_cast<size_t>(side) * side, 0)};
    std::mt19937 random(35);
    std::bernoulli_distribution blocked(share);
    for (uint8_t& cell : grid.blocked)
        cell = blocked(random) ? 1 : 0;
    return grid;
}

std::unique_ptr<WalkGrid> pathBenchWalkGrid(const PathBenchGrid& grid)
{
    auto walk = std::make_unique<WalkGrid>();
    walk->init(grid.columns, grid.rows);
    for (int32_t r = 0; r < grid.rows; ++r)
        for (int32_t c = 0; c < grid.columns; ++c)
            walk->setWalkable(r, c, !grid.isBlocked(r, c));
    walk->computeZones();
    return walk;
}

struct PathBenchEdge
{
    int32_t weight;
};

using PathBenchGraph =
    boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, PathBenchEdge>;
using PathBenchVertex = boost::graph_traits<PathBenchGraph>::vertex_descriptor;

// Every step between walkable 8-neighbours, weighted as the walk grid weighs it.
std::unique_ptr<PathBenchGraph> pathBenchGraph(const PathBenchGrid& grid)
{
    auto crowded = [&grid](int32_t r, int32_t c)
    {
        for (int32_t br = r - 1; br <= r; ++br)
            for (int32_t bc = c - 1; bc <= c; ++bc)
                if (br >= 0 && bc >= 0 && grid.isBlocked(br, bc))
                    return true;
        return false;
    };
    std::vector<std::pair<size_t, size_t>> edges;
    std::vector<PathBenchEdge> weights;
    for (int32_t r = 0; r < grid.rows; ++r)
        for (int32_t c = 0; c < grid.columns; ++c)
        {
            if (grid.isBlocked(r, c))
                continue;
            for (int32_t nr = r - 1; nr <= r + 1; ++nr)
                for (int32_t nc = c - 1; nc <= c + 1; ++nc)
                {
                    if ((nr == r && nc == c) || nr < 0 || nc < 0 || nr >= grid.rows || nc >= grid.columns ||
                        grid.isBlocked(nr, nc))
                        continue;
                    edges.emplace_back(static_cast<size_t>(r) * grid.columns + c,
                                       static_cast<size_t>(nr) * grid.columns + nc);
                    weights.push_back({crowded(nr, nc) ? WalkGrid::kCrowdedCost : WalkGrid::kStraightCost});
                }
        }
    return std::make_unique<PathBenchGraph>(boost::edges_are_sorted, edges.begin(), edges.end(),
                                            weights.begin(), static_cast<size_t>(grid.rows) * grid.columns);
}

class PathBenchHeuristic : public boost::astar_heuristic<PathBenchGraph, int32_t>
{
public:
    PathBenchHeuristic(int32_t columns, int32_t goalRow, int32_t goalColumn)
        : _columns(columns), _goalRow(goalRow), _goalColumn(goalColumn)
    {
    }
    int32_t operator()(PathBenchVertex v) const
    {
        const int32_t dr = std::abs(static_cast<int32_t>(v / _columns) - _goalRow);
        const int32_t dc = std::abs(static_cast<int32_t>(v % _columns) - _goalColumn);
        return 10 * (dr + dc) - 6 * std::min(dr, dc);
    }

private:
    int32_t _columns, _goalRow, _goalColumn;
};

struct PathBenchFound
{
};

class PathBenchGoalVisitor : public boost::default_astar_visitor
{
public:
    explicit PathBenchGoalVisitor(PathBenchVertex goal) : _goal(goal) {}
    void examine_vertex(PathBenchVertex v, const PathBenchGraph&) const
    {
        if (v == _goal)
            throw PathBenchFound();
    }

private:
    PathBenchVertex _goal;
};

// The bench's own grids, made once.
struct PathBenchCase
{
    PathBenchGrid grid;
    int32_t startRow, startColumn, goalRow, goalColumn;
};

const PathBenchCase& pathBenchOpen()
{
    static const PathBenchCase c{pathBenchOpenField(1000), 0, 0, 999, 999};
    return c;
}

const PathBenchCase& pathBenchMazeCase()
{
    static const PathBenchCase c{pathBenchMaze(1000), 1, 1, 997, 997};
    return c;
}

void runWalkGrid(benchmark::State& state, const PathBenchCase& c)
{
    const auto walk = pathBenchWalkGrid(c.grid);
    for (auto _ : state)
    {
        const bool found = walk->findPath(c.startRow, c.startColumn, c.goalRow, c.goalColumn);
        if (!found)
            state.SkipWithError("no path");
        benchmark::DoNotOptimize(walk->path().data());
    }
    state.counters["steps"] = static_cast<double>(walk->path().size());
}

void runBoostAstar(benchmark::State& state, const PathBenchCase& c)
{
    const auto graph = pathBenchGraph(c.grid);
    const size_t vertices = boost::num_vertices(*graph);
    std::vector<PathBenchVertex> predecessors(vertices);
    std::vector<int32_t> distances(vertices);
    const PathBenchVertex start = static_cast<size_t>(c.startRow) * c.grid.columns + c.startColumn;
    const PathBenchVertex goal = static_cast<size_t>(c.goalRow) * c.grid.columns + c.goalColumn;
    size_t steps = 0;
    for (auto _ : state)
    {
        bool found = false;
        try
        {
            boost::astar_search(*graph, start, PathBenchHeuristic(c.grid.columns, c.goalRow, c.goalColumn),
                                boost::weight_map(boost::get(&PathBenchEdge::weight, *graph))
                                    .predecessor_map(predecessors.data())
                                    .distance_map(distances.data())
                                    .visitor(PathBenchGoalVisitor(goal)));
        }
        catch (const PathBenchFound&)
        {
            found = true;
        }
        if (!found)
            state.SkipWithError("no path");
        steps = 1;
        for (PathBenchVertex v = goal; v != start && steps <= vertices; v = predecessors[v])
            ++steps;
        benchmark::DoNotOptimize(steps);
    }
    state.counters["steps"] = static_cast<double>(steps);
}

void findPathOpenField_walkGrid(benchmark::State& state)
{
    runWalkGrid(state, pathBenchOpen());
}
void findPathOpenField_baseline(benchmark::State& state)
{
    runBoostAstar(state, pathBenchOpen());
}
void findPathMaze_walkGrid(benchmark::State& state)
{
    runWalkGrid(state, pathBenchMazeCase());
}
void findPathMaze_baseline(benchmark::State& state)
{
    runBoostAstar(state, pathBenchMazeCase());
}

const PathBenchGrid& pathBenchZonesGrid()
{
    static const PathBenchGrid grid = pathBenchRandom(2000, 0.35);
    return grid;
}

// The grid as a map file of 12-byte cells: blocked by the tile's bit 15.
ax::Data pathBenchMapData(const PathBenchGrid& grid)
{
    const size_t cells = static_cast<size_t>(grid.rows) * grid.columns;
    std::vector<uint8_t> bytes(MapInfo::kHeaderSize + cells * 12, 0);
    bytes[0] = static_cast<uint8_t>(grid.columns & 0xFF);
    bytes[1] = static_cast<uint8_t>(grid.columns >> 8);
    bytes[2] = static_cast<uint8_t>(grid.rows & 0xFF);
    bytes[3] = static_cast<uint8_t>(grid.rows >> 8);
    for (int32_t c = 0; c < grid.columns; ++c)
        for (int32_t r = 0; r < grid.rows; ++r)
        {
            uint8_t* record =
                bytes.data() + MapInfo::kHeaderSize + (static_cast<size_t>(c) * grid.rows + r) * 12;
            record[0] = 1;
            record[1] = grid.isBlocked(r, c) ? 0x80 : 0;
        }
    ax::Data data;
    data.copy(bytes.data(), static_cast<ssize_t>(bytes.size()));
    return data;
}

void mapZones_mapInfo(benchmark::State& state)
{
    const ax::Data data = pathBenchMapData(pathBenchZonesGrid());
    auto map = std::make_unique<MapInfo>();
    for (auto _ : state)
    {
        if (!map->load(data))
            state.SkipWithError("load failed");
        map->applyBlocking();
        benchmark::DoNotOptimize(map->walkGrid().zoneLabel(1999, 1999));
    }
}

using PathBenchUndirected =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::no_property, boost::no_property, boost::vecS>;

void mapZones_baseline(benchmark::State& state)
{
    const PathBenchGrid& grid = pathBenchZonesGrid();
    const size_t vertices = static_cast<size_t>(grid.rows) * grid.columns;
    PathBenchUndirected graph(vertices);
    // Each undirected edge once: to the right, down-left, down and down-right.
    const int32_t forward[4][2] = {{0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (int32_t r = 0; r < grid.rows; ++r)
        for (int32_t c = 0; c < grid.columns; ++c)
        {
            if (grid.isBlocked(r, c))
                continue;
            for (const auto& step : forward)
            {
                const int32_t nr = r + step[0], nc = c + step[1];
                if (nr < grid.rows && nc >= 0 && nc < grid.columns && !grid.isBlocked(nr, nc))
                    boost::add_edge(static_cast<size_t>(r) * grid.columns + c,
                                    static_cast<size_t>(nr) * grid.columns + nc, graph);
            }
        }
    std::vector<int> components(vertices);
    for (auto _ : state)
        benchmark::DoNotOptimize(boost::connected_components(graph, components.data()));
}

constexpr int32_t kWalledSide = 400;
constexpr int32_t kWalledCentre = 200;
constexpr int32_t kWalledRadius = 17;

bool pathBenchInWall(int32_t row, int32_t column)
{
    return std::max(std::abs(row - kWalledCentre), std::abs(column - kWalledCentre)) == kWalledRadius;
}

void searchAroundWalled_walkGrid(benchmark::State& state)
{
    const auto walk = pathBenchWalkGrid(pathBenchOpenField(kWalledSide));
    for (int32_t r = 0; r < kWalledSide; ++r)
        for (int32_t c = 0; c < kWalledSide; ++c)
            if (pathBenchInWall(r, c))
                walk->setZoneMark(r, c, '%', 2);
    for (auto _ : state)
    {
        // An edit between calls, as a script's marks would make: each call searches anew.
        walk->setConfigMask(0, 0);
        if (walk->searchAround(5, 5, kWalledCentre, kWalledCentre))
            state.SkipWithError("the walled window was reached");
    }
}

void searchAroundWalled_baseline(benchmark::State& state)
{
    std::vector<uint8_t> seen(static_cast<size_t>(kWalledSide) * kWalledSide);
    std::deque<std::pair<int32_t, int32_t>> queue;
    for (auto _ : state)
    {
        std::fill(seen.begin(), seen.end(), 0);
        queue.assign(1, {5, 5});
        seen[5 * kWalledSide + 5] = 1;
        size_t reached = 0;
        while (!queue.empty())
        {
            const auto [r, c] = queue.front();
            queue.pop_front();
            ++reached;
            for (int32_t nr = r - 1; nr <= r + 1; ++nr)
                for (int32_t nc = c - 1; nc <= c + 1; ++nc)
                {
                    if (nr < 0 || nc < 0 || nr >= kWalledSide || nc >= kWalledSide || pathBenchInWall(nr, nc))
                        continue;
                    uint8_t& mark = seen[static_cast<size_t>(nr) * kWalledSide + nc];
                    if (mark)
                        continue;
                    mark = 1;
                    queue.emplace_back(nr, nc);
                }
        }
        benchmark::DoNotOptimize(reached);
    }
}

// The largest map: an open top half, and under it strips five columns wide; the 255th strip
// shares the top's zone label.
constexpr int32_t kLargestSide = WalkGrid::kMaxSide;
constexpr int32_t kLargestWallRow = 500;
constexpr int32_t kLargestWallColumn = 1000;
constexpr int32_t kLargestWallRadius = 60;
constexpr int32_t kLargestStripRow = 1500;
constexpr int32_t kLargestStripColumn = 6 * 254 + 2;

bool pathBenchLargestBlocked(int32_t row, int32_t column)
{
    return row == 1000 || (row > 1000 && column % 6 == 5);
}

bool pathBenchLargestInWall(int32_t row, int32_t column)
{
    return std::max(std::abs(row - kLargestWallRow), std::abs(column - kLargestWallColumn)) ==
           kLargestWallRadius;
}

struct PathBenchLargest
{
    std::unique_ptr<WalkGrid> walk;
    double firstCallMs = 0;
};

PathBenchLargest& pathBenchLargest()
{
    static PathBenchLargest largest = []
    {
        PathBenchGrid grid{kLargestSide, kLargestSide,
                           std::vector<uint8_t>(static_cast<size_t>(kLargestSide) * kLargestSide, 0)};
        for (int32_t r = 0; r < kLargestSide; ++r)
            for (int32_t c = 0; c < kLargestSide; ++c)
                grid.blocked[static_cast<size_t>(r) * kLargestSide + c] = pathBenchLargestBlocked(r, c);
        PathBenchLargest made{pathBenchWalkGrid(grid)};
        for (int32_t r = 0; r < kLargestSide; ++r)
            for (int32_t c = 0; c < kLargestSide; ++c)
                if (pathBenchLargestInWall(r, c))
                    made.walk->setZoneMark(r, c, '%', 2);
        const auto start = std::chrono::steady_clock::now();
        made.walk->searchAround(5, 5, kLargestWallRow, kLargestWallColumn);
        made.firstCallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return made;
    }();
    return largest;
}

void searchAroundLargest_walkGrid(benchmark::State& state)
{
    PathBenchLargest& largest = pathBenchLargest();
    const bool strip = state.range(0) == 1;
    int32_t edit = 0;
    for (auto _ : state)
    {
        // One mark changed between calls, far from the window, that blocks its cell or frees it.
        largest.walk->setZoneMark(100 + edit % 200, 1900, edit % 400 < 200 ? '%' : '1', 2);
        ++edit;
        if (largest.walk->searchAround(5, 5, strip ? kLargestStripRow : kLargestWallRow,
                                       strip ? kLargestStripColumn : kLargestWallColumn))
            state.SkipWithError("the window was reached");
    }
    state.counters["first_call_ms"] = largest.firstCallMs;
}

void searchAroundLargest_baseline(benchmark::State& state)
{
    std::vector<uint8_t> seen(static_cast<size_t>(kLargestSide) * kLargestSide);
    std::vector<uint32_t> queue;
    queue.reserve(seen.size());
    for (auto _ : state)
    {
        std::fill(seen.begin(), seen.end(), 0);
        queue.assign(1, 5 * kLargestSide + 5);
        seen[queue[0]] = 1;
        for (size_t head = 0; head < queue.size(); ++head)
        {
            const int32_t r = static_cast<int32_t>(queue[head] / kLargestSide);
            const int32_t c = static_cast<int32_t>(queue[head] % kLargestSide);
            for (int32_t nr = r - 1; nr <= r + 1; ++nr)
                for (int32_t nc = c - 1; nc <= c + 1; ++nc)
                {
                    if (nr < 0 || nc < 0 || nr >= kLargestSide || nc >= kLargestSide ||
                        pathBenchLargestBlocked(nr, nc) || pathBenchLargestInWall(nr, nc))
                        continue;
                    uint8_t& mark = seen[static_cast<size_t>(nr) * kLargestSide + nc];
                    if (mark)
                        continue;
                    mark = 1;
                    queue.push_back(static_cast<uint32_t>(nr) * kLargestSide + nc);
                }
        }
        benchmark::DoNotOptimize(queue.size());
    }
}

// The largest map split by a wall at column 1000 with one gap, closed ('%') and opened again
// before every call, each searching from one side to a spot just beyond the gap; worst_call_ms
// is the slowest call of all runs, toggle included (the call after the first close labels the
// grid), and found_share the calls that found a cell (every call has one to find). The baseline
// floods the start's half once, what a call that labelled the grid anew or ran out of the half would cost at
// least.
constexpr int32_t kDoorRow = 1000;
constexpr int32_t kDoorColumn = 1000;

void searchAroundDoor_walkGrid(benchmark::State& state)
{
    static std::unique_ptr<WalkGrid> walk = []
    {
        auto made = std::make_unique<WalkGrid>();
        made->init(kLargestSide, kLargestSide);
        for (int32_t r = 0; r < kLargestSide; ++r)
            if (r != kDoorRow)
                made->setWalkable(r, kDoorColumn, false);
        made->computeZones();
        made->searchAround(kDoorRow, kDoorColumn - 10, kDoorRow, kDoorColumn + 10);
        return made;
    }();
    // Over every run of the row: the calls right after the first close are the costly ones.
    static bool open = true;
    static double worst = 0;
    static int64_t found = 0;
    static int64_t calls = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        walk->setZoneMark(kDoorRow, kDoorColumn, open ? '%' : '1', 2);
        open = !open;
        found += walk->searchAround(kDoorRow, kDoorColumn - 10, kDoorRow, kDoorColumn + 10) ? 1 : 0;
        ++calls;
        worst = std::max(
            worst,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["worst_call_ms"] = worst;
    state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(calls);
}

void searchAroundDoor_baseline(benchmark::State& state)
{
    std::vector<uint8_t> seen(static_cast<size_t>(kLargestSide) * kLargestSide);
    std::vector<uint32_t> queue;
    queue.reserve(seen.size());
    for (auto _ : state)
    {
        std::fill(seen.begin(), seen.end(), 0);
        queue.assign(1, kDoorRow * kLargestSide + kDoorColumn - 10);
        seen[queue[0]] = 1;
        for (size_t head = 0; head < queue.size(); ++head)
        {
            const int32_t r = static_cast<int32_t>(queue[head] / kLargestSide);
            const int32_t c = static_cast<int32_t>(queue[head] % kLargestSide);
            for (int32_t nr = r - 1; nr <= r + 1; ++nr)
                for (int32_t nc = c - 1; nc <= c + 1; ++nc)
                {
                    if (nr < 0 || nc < 0 || nr >= kLargestSide || nc >= kDoorColumn)
                        continue;
                    uint8_t& mark = seen[static_cast<size_t>(nr) * kLargestSide + nc];
                    if (mark)
                        continue;
                    mark = 1;
                    queue.push_back(static_cast<uint32_t>(nr) * kLargestSide + nc);
                }
        }
        benchmark::DoNotOptimize(queue.size());
    }
}

} // namespace

BENCHMARK(searchAroundDoor_walkGrid)->Name("searchAroundDoor/walkGrid")->Unit(benchmark::kMillisecond);
BENCHMARK(searchAroundDoor_baseline)->Name("searchAroundDoor/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(findPathOpenField_walkGrid)->Name("findPathOpenField/walkGrid")->Unit(benchmark::kMillisecond);
BENCHMARK(findPathOpenField_baseline)->Name("findPathOpenField/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(findPathMaze_walkGrid)->Name("findPathMaze/walkGrid")->Unit(benchmark::kMillisecond);
BENCHMARK(findPathMaze_baseline)->Name("findPathMaze/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(mapZones_mapInfo)->Name("mapZones/mapInfo")->Unit(benchmark::kMillisecond);
BENCHMARK(mapZones_baseline)->Name("mapZones/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(searchAroundWalled_walkGrid)->Name("searchAroundWalled/walkGrid")->Unit(benchmark::kMillisecond);
BENCHMARK(searchAroundWalled_baseline)->Name("searchAroundWalled/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(searchAroundLargest_walkGrid)
    ->Name("searchAroundLargest/walkGrid")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(searchAroundLargest_baseline)
    ->Name("searchAroundLargest/baseline")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
