// The tile-map reader's layer check on a 2,000 x 2,000 visible layer of zeros with five
// tilesets (the worst case: every tileset scans every cell) against a bare loop over the
// same gid array once per tileset.
#include "bench/BaselineReporter.h"
#include "engine/2d/TMXMapInfo.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/studio/GameMapReader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

// Times GameMapReader::checkMapLayers on a map built in memory, and a hand-written scan of the
// same tile array for comparison. Both benchmarks take the map from benchGameMap, which builds it
// on the first call, before a timed loop begins, and keeps it until the process exits. No cell
// holds a tile, so the baseline's early exit is not taken and one iteration reads 5 x 4,000,000 =
// 20,000,000 cells.
constexpr int kBenchGameMapSide = 2000;
constexpr int kBenchGameMapTilesets = 5;

struct BenchGameMap
{
    ax::TMXMapInfo* info = new ax::TMXMapInfo();

    BenchGameMap()
    {
        auto* layer = new ax::TMXLayerInfo();
        layer->_name = "L";
        layer->_layerSize = ax::Vec2(kBenchGameMapSide, kBenchGameMapSide);
        // calloc leaves gid 0, an empty cell, everywhere; a single non-zero gid could end a scan
        // early and change what is measured.
        layer->_tiles = static_cast<uint32_t*>(
            std::calloc(size_t(kBenchGameMapSide) * kBenchGameMapSide, sizeof(uint32_t)));
        info->getLayers().pushBack(layer);
        // pushBack retains the layer, so this gives up the reference from new and leaves the map
        // as owner. The tilesets below are handed over the same way.
        layer->release();
        for (int i = 0; i < kBenchGameMapTilesets; ++i)
        {
            auto* tileset = new ax::TMXTilesetInfo();
            // The first gids are 1, 101, 201, 301 and 401.
            tileset->_firstGid = 1 + i * 100;
            info->getTilesets().pushBack(tileset);
            tileset->release();
        }
    }
    ~BenchGameMap() { info->release(); }
};

BenchGameMap& benchGameMap()
{
    static BenchGameMap map;
    return map;
}

void BM_GameMapCheck(benchmark::State& state)
{
    ax::TMXMapInfo* info = benchGameMap().info;
    std::string failed;
    for (auto _ : state)
    {
        bool passed = axstudio::GameMapReader::checkMapLayers(info, failed);
        benchmark::DoNotOptimize(passed);
    }
    // The check has to fail and name the layer "L"; any other outcome means the full scan was not
    // what got timed, so the result is reported as an error.
    if (failed != "L")
        state.SkipWithError("the all-zero layer passed the check");
}

void BM_GameMapCheckBaseline(benchmark::State& state)
{
    ax::TMXMapInfo* info = benchGameMap().info;
    const uint32_t* tiles = info->getLayers().at(0)->_tiles;
    const size_t cells = size_t(kBenchGameMapSide) * kBenchGameMapSide;
    for (auto _ : state)
    {
        bool passed = false;
        for (int t = kBenchGameMapTilesets - 1; t >= 0 && !passed; --t)
        {
            const uint32_t firstGid = uint32_t(info->getTilesets().at(size_t(t))->_firstGid);
            for (size_t i = 0; i < cells; ++i)
            {
                const uint32_t gid = tiles[i];
                // The mask drops the top three bits before the comparison: 0x80000065 becomes 0x65
                // = 101, which reaches a first gid of 101 but not 201. Zero is ruled out first.
                if (gid != 0 && (gid & 0x1FFFFFFFu) >= firstGid)
                {
                    passed = true;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(passed);
    }
}

} // namespace

BENCHMARK(BM_GameMapCheck)->Name("gamemap_check/reader")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameMapCheckBaseline)->Name("gamemap_check/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    ax::AutoreleasePool pool("bench_gamemap_check");
    return vorn::bench::runWithBaselines(argc, argv);
}
