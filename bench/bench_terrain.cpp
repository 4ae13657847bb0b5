// The terrain's view update against decoding the cells alone, in the same run:
// - MyTerrain::updateView panning a 1280 x 720 view one cell at a time across a 400 x 200 map
//   whose every cell draws (tiles on the anchors, small tiles and ground objects between),
//   against MapInfo::cellInfo of the cells that enter the window at each step;
// - updateView with an unchanged view, against computing the window and comparing it.

#include "BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Data.h"
#include "engine/renderer/Texture2D.h"
#include "game/world/MapInfo.h"
#include "game/world/MyTerrain.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr int32_t kTerrainBenchColumns = 400;
constexpr int32_t kTerrainBenchRows = 200;
constexpr size_t kTerrainBenchCell = 14;
constexpr float kTerrainBenchViewWidth = 1280.0f;
constexpr float kTerrainBenchViewHeight = 720.0f;
// Cells panned in one direction before turning back.
constexpr int32_t kTerrainBenchPanSteps = 200;

void terrainBenchPut16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// A map of 14-byte cells in the file's column order, each column from the top row.
ax::Data terrainBenchMap()
{
    std::vector<uint8_t> bytes(MapInfo::kHeaderSize +
                               kTerrainBenchCell * kTerrainBenchColumns * kTerrainBenchRows);
    terrainBenchPut16(bytes.data(), kTerrainBenchColumns);
    terrainBenchPut16(bytes.data() + 2, kTerrainBenchRows);
    bytes[28] = 2;
    for (int32_t column = 0; column < kTerrainBenchColumns; ++column)
        for (int32_t row = 0; row < kTerrainBenchRows; ++row)
        {
            uint8_t* cell = bytes.data() + MapInfo::kHeaderSize +
                            kTerrainBenchCell * (static_cast<size_t>(column) * kTerrainBenchRows + row);
            terrainBenchPut16(cell, static_cast<uint16_t>(1 + (column + row) % 16));
            if ((column + row) % 3 == 0)
                terrainBenchPut16(cell + 2, static_cast<uint16_t>(1 + row % 8));
            if ((column * 7 + row) % 10 == 0)
                terrainBenchPut16(cell + 4, static_cast<uint16_t>(2 + column % 8));
        }
    ax::Data data;
    data.copy(bytes.data(), static_cast<ssize_t>(bytes.size()));
    return data;
}

// Every frame the map names, from one small texture: the pieces make their sprites.
void terrainBenchFrames()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    std::vector<uint8_t> pixels(48 * 64 * 4, 0xFF);
    auto* texture = new ax::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, 48, 64, false);
    ax::SpriteFrameCache* frames = ax::SpriteFrameCache::getInstance();
    for (int i = 0; i < 16; ++i)
    {
        frames->addSpriteFrame(ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, 48, 64)),
                               fmt::format("T_0_{:06}.png", i));
        frames->addSpriteFrame(ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, 48, 32)),
                               fmt::format("S_0_{:06}.png", i));
        frames->addSpriteFrame(ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, 48, 32)),
                               fmt::format("O_0_{:06}.png", i));
    }
    texture->release();
}

struct TerrainBenchWorld
{
    ax::Data data = terrainBenchMap();
    std::unique_ptr<MapInfo> map = std::make_unique<MapInfo>();
    ax::MyTerrain* terrain = nullptr;

    bool ready()
    {
        if (!vorn::bench::directorView() || !map->load(data))
            return false;
        terrainBenchFrames();
        terrain = ax::MyTerrain::create();
        terrain->retain();
        terrain->setMap(map.get());
        return true;
    }
    ~TerrainBenchWorld()
    {
        if (terrain)
            terrain->release();
    }
};

ax::Rect terrainBenchView(int32_t step)
{
    return ax::Rect(static_cast<float>(step) * MapInfo::kCellWidth, 2000.0f, kTerrainBenchViewWidth,
                    kTerrainBenchViewHeight);
}

// Right along the map and back, one cell a step.
int32_t terrainBenchStep(int64_t iteration)
{
    const int64_t phase = iteration % (2 * kTerrainBenchPanSteps);
    return static_cast<int32_t>(phase < kTerrainBenchPanSteps ? phase : 2 * kTerrainBenchPanSteps - phase);
}

void terrainPan_updateView(benchmark::State& state)
{
    TerrainBenchWorld world;
    if (!world.ready())
    {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    world.terrain->updateView(terrainBenchView(0), nullptr, "");
    int64_t iteration = 1;
    for (auto _ : state)
        world.terrain->updateView(terrainBenchView(terrainBenchStep(iteration++)), nullptr, "");
    state.counters["entries"] = static_cast<double>(world.terrain->entryCount());
}

void terrainPan_baseline(benchmark::State& state)
{
    TerrainBenchWorld world;
    if (!world.ready())
    {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    world.terrain->updateView(terrainBenchView(0), nullptr, "");
    const ax::MyTerrain::Window window = world.terrain->getWindow();
    int64_t iteration = 1;
    for (auto _ : state)
    {
        // The column that enters the window at this step: its right edge going right, its
        // left edge coming back (c0 = step - 8, c1 = c0 + 42 for a 1280-pixel view).
        const int32_t step = terrainBenchStep(iteration);
        const bool right = iteration % (2 * kTerrainBenchPanSteps) <= kTerrainBenchPanSteps;
        ++iteration;
        const int32_t column =
            right ? std::min(step - 8 + 42, kTerrainBenchColumns - 1) : std::max(step - 8, 0);
        for (int32_t row = window.lastRow; row >= window.firstRow; --row)
            benchmark::DoNotOptimize(world.map->cellInfo(column, row).tile);
    }
}

void terrainUnchanged_updateView(benchmark::State& state)
{
    TerrainBenchWorld world;
    if (!world.ready())
    {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    const ax::Rect view = terrainBenchView(20);
    world.terrain->updateView(view, nullptr, "");
    for (auto _ : state)
        world.terrain->updateView(view, nullptr, "");
}

void terrainUnchanged_baseline(benchmark::State& state)
{
    TerrainBenchWorld world;
    if (!world.ready())
    {
        state.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    ax::Rect view = terrainBenchView(20);
    world.terrain->updateView(view, nullptr, "");
    const ax::MyTerrain::Window stored = world.terrain->getWindow();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(view);
        // The window's arithmetic and the comparison, as the update starts.
        const int32_t c0 = static_cast<int32_t>(view.origin.x / 48.0f - 8);
        const int32_t c1 = static_cast<int32_t>(view.size.width / 48.0f + c0 + 16);
        const int32_t r0 = static_cast<int32_t>(view.origin.y / 32.0f - 8);
        const int32_t r1 = static_cast<int32_t>(view.size.height / 32.0f + r0 + 16);
        const ax::MyTerrain::Window next{std::max(c0, 0), std::max(r0 - 5, 0),
                                         std::min(c1, kTerrainBenchColumns - 1),
                                         std::min(r1, kTerrainBenchRows - 1)};
        benchmark::DoNotOptimize(next == stored);
    }
}

} // namespace

BENCHMARK(terrainPan_updateView)->Name("terrainPan/updateView")->Unit(benchmark::kMicrosecond);
BENCHMARK(terrainPan_baseline)->Name("terrainPan/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(terrainUnchanged_updateView)->Name("terrainUnchanged/updateView")->Unit(benchmark::kNanosecond);
BENCHMARK(terrainUnchanged_baseline)->Name("terrainUnchanged/baseline")->Unit(benchmark::kNanosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
