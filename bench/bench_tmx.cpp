// Drawing a 256 x 256 orthogonal TMX layer: the first build of its quads and buffer upload
// against a bare loop writing the same quads, a frame with a still camera, and a rebuild of
// the visible-cell indices against a bare loop writing the same indices.
#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"
#include "engine/2d/FastTMXLayer.h"
#include "engine/2d/TMXMapInfo.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Renderer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

// Times an ax::FastTMXLayer's draw in three situations, with plain loops as yardsticks for the two
// that fill arrays. Each engine benchmark asks directorView for a window and skips itself without
// one, then lets BenchTmxMap write an image, parse a generated map and hand out a layer that the
// benchmark must release. Draws queue commands on the Director's renderer, which is cleaned after
// each draw with the clock stopped, so every draw starts with an empty queue. The still and pan
// cases draw once before their loop to keep the first build out of their times.
constexpr int kBenchTmxSide = 256;

// Owns the parsed map and the temporary folder with its image for the length of one benchmark; the
// destructor gives up both.
struct BenchTmxMap
{
    std::filesystem::path dir;
    ax::TMXMapInfo* info = nullptr;

    explicit BenchTmxMap(bool automaticVertexZ)
    {
        // The process id keeps two runs at the same time from sharing, and deleting, one folder.
        dir = std::filesystem::temp_directory_path() / ("bench_tmx_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::string png = (dir / "t.png").string();
        // If the image can't be made, info stays null and layer() returns null.
        if (std::system(("convert -size 256x256 xc:blue 'PNG32:" + png + "'").c_str()) != 0)
            return;
        std::string csv;
        // Three characters a cell are enough: one or two digits and a comma.
        csv.reserve(kBenchTmxSide * kBenchTmxSide * 3);
        // The 256 x 256 image holds 8 x 8 tiles of 32 pixels, so the ids run from 1 to 64 and
        // start again: cell 63 gets 64, cell 64 gets 1. No cell is 0, which TMX reads as empty, so
        // every cell needs a quad.
        for (int i = 0; i < kBenchTmxSide * kBenchTmxSide; ++i)
            csv += (i ? "," : "") + std::to_string(1 + i % 64);
        std::string side = std::to_string(kBenchTmxSide);
        std::string xml = "<map orientation=\"orthogonal\" width=\"" + side + "\" height=\"" + side +
                          "\" tilewidth=\"32\" tileheight=\"32\"><tileset firstgid=\"1\" name=\"t\" "
                          "tilewidth=\"32\" "
                          "tileheight=\"32\"><image source=\"t.png\"/></tileset><layer name=\"L\" "
                          "width=\"" +
                          side + "\" height=\"" + side + "\">" +
                          (automaticVertexZ ? "<properties><property name=\"ax_vertexz\" "
                                              "value=\"automatic\"/></properties>"
                                            : "") +
                          "<data encoding=\"csv\">" + csv + "</data></layer></map>";
        info = ax::TMXMapInfo::createWithXML(xml, dir.string());
        // The factory's result is autoreleased; this reference keeps the map alive until the
        // destructor.
        if (info)
            info->retain();
    }
    ~BenchTmxMap()
    {
        if (info)
            info->release();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // A fresh layer over a copy of the cells (the layer owns and frees its array).
    ax::FastTMXLayer* layer() const
    {
        if (!info)
            return nullptr;
        ax::TMXLayerInfo* source = info->getLayers().at(0);
        auto* copy = new ax::TMXLayerInfo();
        copy->_name = source->_name;
        copy->_layerSize = source->_layerSize;
        size_t cells = static_cast<size_t>(kBenchTmxSide) * kBenchTmxSide;
        copy->_tiles = static_cast<uint32_t*>(malloc(cells * sizeof(uint32_t)));
        std::copy(source->_tiles, source->_tiles + cells, copy->_tiles);
        copy->getProperties() = source->getProperties();
        auto* layer = ax::FastTMXLayer::create(info->getTilesets().at(0), copy, info);
        // The cells now belong to the layer. The copy must drop its claim before its reference
        // goes, or its destructor could free an array the layer still reads.
        copy->_ownTiles = false;
        copy->release();
        // This reference is the caller's, who must release it.
        layer->retain();
        layer->setupTiles();
        return layer;
    }
};

// Each pass needs a new layer, because one that has been drawn already has its quads. Making it
// and letting it go happen with the clock stopped, so only the draw counts.
void BM_TmxFirstBuild(benchmark::State& state)
{
    if (!vorn::bench::directorView(1280.0f))
    {
        state.SkipWithError("no X display");
        return;
    }
    BenchTmxMap map(false);
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    ax::Mat4 transform;
    for (auto _ : state)
    {
        state.PauseTiming();
        ax::FastTMXLayer* layer = map.layer();
        state.ResumeTiming();
        layer->draw(renderer, transform, 0);
        state.PauseTiming();
        // Queued commands belong to the layer, so the queue is emptied before the layer is
        // released.
        renderer->clean();
        layer->release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBenchTmxSide * kBenchTmxSide);
}

// Writes four vertices for each of the 65,536 cells into an array allocated before the loop, so
// the time is that of the arithmetic and the stores alone.
void BM_TmxFirstBuildBaseline(benchmark::State& state)
{
    std::vector<ax::PosColorTexVertex> quads(static_cast<size_t>(kBenchTmxSide) * kBenchTmxSide * 4);
    for (auto _ : state)
    {
        size_t n = 0;
        for (int y = 0; y < kBenchTmxSide; ++y)
            for (int x = 0; x < kBenchTmxSide; ++x)
            {
                // TMX rows run downwards and the engine's y runs upwards: row 0 starts at y = 255
                // * 32 = 8160, row 255 at 0.
                const float x0 = x * 32.0f, y0 = (kBenchTmxSide - 1 - y) * 32.0f;
                // Cell 10 shows tile column 10 % 8 = 2 and row 10 % 64 / 8 = 1, so u = 0.25 and v
                // = 0.125; a tile spans 0.125 each way.
                const float u = static_cast<float>((y * kBenchTmxSide + x) % 8) / 8.0f;
                const float v = static_cast<float>((y * kBenchTmxSide + x) % 64 / 8) / 8.0f;
                ax::PosColorTexVertex* q = &quads[n];
                q[0] = {ax::Vec3(x0, y0, 0), ax::Color4B(255, 255, 255, 255), ax::Tex2F{u, v + 0.125f}};
                q[1] = {ax::Vec3(x0, y0 + 32, 0), ax::Color4B(255, 255, 255, 255), ax::Tex2F{u, v}};
                q[2] = {ax::Vec3(x0 + 32, y0, 0), ax::Color4B(255, 255, 255, 255),
                        ax::Tex2F{u + 0.125f, v + 0.125f}};
                q[3] = {ax::Vec3(x0 + 32, y0 + 32, 0), ax::Color4B(255, 255, 255, 255),
                        ax::Tex2F{u + 0.125f, v}};
                n += 4;
            }
        // These two calls make the compiler treat the array as read, so it can't drop the stores.
        benchmark::DoNotOptimize(quads.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBenchTmxSide * kBenchTmxSide);
}

// Draws again with the same transform and no flags, so the layer can reuse what the draw before
// the loop built. The argument chooses whether the map asks for automatic vertex z.
void BM_TmxStillFrame(benchmark::State& state)
{
    if (!vorn::bench::directorView(1280.0f))
    {
        state.SkipWithError("no X display");
        return;
    }
    BenchTmxMap map(state.range(0) != 0);
    ax::FastTMXLayer* layer = map.layer();
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    ax::Mat4 transform;
    layer->draw(renderer, transform, 0);
    renderer->clean();
    for (auto _ : state)
    {
        layer->draw(renderer, transform, 0);
        state.PauseTiming();
        renderer->clean();
        state.ResumeTiming();
    }
    // Reported so that the times of the two arguments can be read against the number of commands
    // each one queues.
    state.counters["commands"] = static_cast<double>(layer->getDrawCommands().size());
    layer->release();
}

// A transform flag forces the visible-cell rebuild a pan of more than one tile makes.
void BM_TmxPanStep(benchmark::State& state)
{
    if (!vorn::bench::directorView(1280.0f))
    {
        state.SkipWithError("no X display");
        return;
    }
    BenchTmxMap map(false);
    ax::FastTMXLayer* layer = map.layer();
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    ax::Mat4 transform;
    layer->draw(renderer, transform, 0);
    renderer->clean();
    size_t visible = 0;
    for (auto _ : state)
    {
        layer->draw(renderer, transform, 1);
        state.PauseTiming();
        renderer->clean();
        state.ResumeTiming();
    }
    // A cell takes six indices, so the index count over six gives the cells drawn by the last
    // rebuild.
    for (const auto& [z, command] : layer->getDrawCommands())
        visible += command->getIndexDrawCount() / 6;
    state.counters["visible_cells"] = static_cast<double>(visible);
    layer->release();
}

void BM_TmxPanStepBaseline(benchmark::State& state)
{
    // The cells a 1280 x 1280 view around the origin sees, with the rebuild's one-row margin.
    const int columns = 21, rows = 22;
    std::vector<uint32_t> indices(static_cast<size_t>(kBenchTmxSide) * kBenchTmxSide * 6);
    std::vector<int> quadOf(static_cast<size_t>(kBenchTmxSide) * kBenchTmxSide);
    // Cell i simply has quad i, but the loop below still pays for the table lookup.
    for (size_t i = 0; i < quadOf.size(); ++i)
        quadOf[i] = static_cast<int>(i);
    for (auto _ : state)
    {
        size_t slot = 0;
        // The last rows lie nearest the origin. With 32-unit tiles, half the view is 640 / 32 = 20
        // cells, and one more is partly seen, which gives the 21 columns.
        for (int y = kBenchTmxSide - rows; y < kBenchTmxSide; ++y)
            for (int x = 0; x < columns; ++x)
            {
                uint32_t b = 4u * static_cast<uint32_t>(quadOf[size_t(x) + size_t(y) * kBenchTmxSide]);
                uint32_t* out = &indices[slot * 6];
                // Two triangles share the edge from b + 1 to b + 2. Quad 3, for example, starts at
                // vertex 12 and gives 12, 13, 14 and 15, 14, 13.
                out[0] = b;
                out[1] = b + 1;
                out[2] = b + 2;
                out[3] = b + 3;
                out[4] = b + 2;
                out[5] = b + 1;
                ++slot;
            }
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_TmxFirstBuild)->Name("tmx_first_build/fasttmx")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TmxFirstBuildBaseline)->Name("tmx_first_build/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TmxStillFrame)->Name("tmx_still_frame/fasttmx")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TmxPanStep)->Name("tmx_pan_step/fasttmx")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TmxPanStepBaseline)->Name("tmx_pan_step/baseline")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Created before any benchmark so that autoreleased maps and layers have a pool to go to.
    ax::AutoreleasePool pool("bench_tmx");
    return vorn::bench::runWithBaselines(argc, argv);
}
