// Atlas nodes and the statistics overlay.
//
// tilemap_256x256: TileMapAtlas::updateAtlasValues over a 256 x 256 map with a tile in every
// cell (65,536 quads and their keys), against a bare loop that writes the same 96-byte quads
// (positions, texture coordinates, colours) into a plain array.
//
// stats_frame: one Director frame without a scene and with the overlay on, every one of its
// seven lines changing (rate refresh each frame, varying clock, heap and text, growing draw
// counters), against the same frame with the overlay off plus a bare loop that formats the
// same seven texts with snprintf. The difference is what showStats adds to a frame: the label
// rebuilds and their drawing.
//
// Both need an X display (run under xvfb-run); without one they are skipped with a message.

#include "engine/2d/TileMapAtlas.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Object.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr int kBenchAtlasMapSide = 256;
constexpr int kBenchAtlasItem = 16;

// An uncompressed TGA of the given depth (24 or 32) whose pixels come from the function.
template <class Pixel>
std::string benchAtlasWriteTga(const std::string& name, int width, int height, int depth, Pixel pixel)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = static_cast<uint8_t>(width & 0xFF);
    bytes[13] = static_cast<uint8_t>(width >> 8);
    bytes[14] = static_cast<uint8_t>(height & 0xFF);
    bytes[15] = static_cast<uint8_t>(height >> 8);
    bytes[16] = static_cast<uint8_t>(depth);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto [r, g, b] = pixel(x, y);
            // TGA stores blue, green, red (and alpha).
            bytes.push_back(b);
            bytes.push_back(g);
            bytes.push_back(r);
            if (depth == 32)
                bytes.push_back(255);
        }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct Rgb
{
    uint8_t r, g, b;
};

void BM_TileMapUpdate(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    const std::string tiles = benchAtlasWriteTga("vorn_bench_tiles.tga", 64, 64, 32,
                                                 [](int, int) {
                                                     return Rgb{255, 255, 255};
                                                 });
    const std::string map =
        benchAtlasWriteTga("vorn_bench_map.tga", kBenchAtlasMapSide, kBenchAtlasMapSide, 24,
                           [](int x, int y) {
                               return Rgb{static_cast<uint8_t>(1 + (x + y) % 15), 0, 0};
                           });
    ax::TileMapAtlas* atlas = ax::TileMapAtlas::create(tiles, map, kBenchAtlasItem, kBenchAtlasItem);
    if (!atlas || atlas->getTextureAtlas()->getTotalQuads() != kBenchAtlasMapSide * kBenchAtlasMapSide)
    {
        state.SkipWithError("the tile map did not load");
        return;
    }
    atlas->retain();
    for (auto _ : state)
    {
        atlas->updateAtlasValues();
        benchmark::DoNotOptimize(atlas->getTextureAtlas()->getQuads());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchAtlasMapSide *
                            kBenchAtlasMapSide);
    atlas->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_TileMapBaseline(benchmark::State& state)
{
    const int side = kBenchAtlasMapSide;
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 3, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels[(static_cast<size_t>(y) * side + x) * 3] = static_cast<uint8_t>(1 + (x + y) % 15);
    std::vector<ax::PosColorTexQuad> quads(static_cast<size_t>(side) * side);
    const int perRow = 64 / kBenchAtlasItem;
    const float w = static_cast<float>(kBenchAtlasItem) / 64.0f;
    for (auto _ : state)
    {
        size_t n = 0;
        for (int x = 0; x < side; ++x)
            for (int y = 0; y < side; ++y)
            {
                const int r = pixels[(static_cast<size_t>(y) * side + x) * 3];
                if (r == 0)
                    continue;
                const float left = static_cast<float>(r % perRow) * w;
                const float top = static_cast<float>(r / perRow) * w;
                ax::PosColorTexQuad& q = quads[n++];
                const auto x0 = static_cast<float>(x * kBenchAtlasItem);
                const auto x1 = static_cast<float>((x + 1) * kBenchAtlasItem);
                const auto y0 = static_cast<float>(y * kBenchAtlasItem);
                const auto y1 = static_cast<float>((y + 1) * kBenchAtlasItem);
                q.vertices[0].position = ax::Vec3(x0, y1, 0.0f);
                q.vertices[1].position = ax::Vec3(x0, y0, 0.0f);
                q.vertices[2].position = ax::Vec3(x1, y1, 0.0f);
                q.vertices[3].position = ax::Vec3(x1, y0, 0.0f);
                q.vertices[0].texCoord = ax::Tex2F{left, top};
                q.vertices[1].texCoord = ax::Tex2F{left, top + w};
                q.vertices[2].texCoord = ax::Tex2F{left + w, top};
                q.vertices[3].texCoord = ax::Tex2F{left + w, top + w};
                for (auto& vertex : q.vertices)
                    vertex.color = ax::Color4B(255, 255, 255, 255);
            }
        benchmark::DoNotOptimize(quads.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * side * side);
}

// The seven texts of a frame in which every line changes.
int benchAtlasFormat(char (*lines)[64], int64_t i)
{
    int written = 0;
    written += std::snprintf(lines[0], 64, "%.1f / %.3f ref leak : %d", 60.0f + static_cast<float>(i % 7),
                             0.016f, ax::Object::getLiveReferenceCount());
    written += std::snprintf(lines[1], 64, "GL calls:%6u", static_cast<unsigned>(i));
    written += std::snprintf(lines[2], 64, "GL verts:%6u", static_cast<unsigned>(i * 4));
    written += std::snprintf(lines[3], 64, "luaVM :%.2fKB", static_cast<float>(i % 4096) / 1024.0f);
    written += std::snprintf(lines[4], 64, "lt:%lldms", static_cast<long long>(i % 3));
    written += std::snprintf(lines[5], 64, "rt:%lldms", static_cast<long long>(i % 5));
    written += std::snprintf(lines[6], 64, "actions %lld", static_cast<long long>(i));
    return written;
}

void benchAtlasStatsFrames(benchmark::State& state, bool overlay)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    ax::Director* director = ax::Director::getInstance();
    // A clock whose steps differ, so that the update and render times change every frame.
    static int64_t now = 0;
    static int64_t step = 0;
    director->setClock([] { return now += 1000000 * (1 + (step++ % 3)); });
    director->setStatsDisplay(overlay);
    char lines[7][64];
    int64_t i = 0;
    for (auto _ : state)
    {
        director->setLuaVMMemory(static_cast<int32_t>(i % 4096));
        std::snprintf(lines[6], sizeof(lines[6]), "actions %lld", static_cast<long long>(i));
        director->setStatsText(lines[6]);
        // More than half a second a frame: the rate line refreshes every time.
        director->mainLoop(0.6f);
        if (!overlay)
            benchmark::DoNotOptimize(benchAtlasFormat(lines, i));
        ++i;
    }
    director->setStatsDisplay(false);
    director->setClock(nullptr);
}

void BM_StatsOverlay(benchmark::State& state)
{
    benchAtlasStatsFrames(state, true);
}

void BM_StatsBaseline(benchmark::State& state)
{
    benchAtlasStatsFrames(state, false);
}

BENCHMARK(BM_TileMapUpdate)->Name("tilemap_256x256/update_atlas_values")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileMapBaseline)->Name("tilemap_256x256/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsOverlay)->Name("stats_frame/overlay")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatsBaseline)->Name("stats_frame/baseline")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
