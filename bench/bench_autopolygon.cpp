// AutoPolygon::generatePolygon on 256 and 512 pixel Adwaita icons against decoding the same
// PNG with ax::Image in the same run; reports the mesh's vertex count against a rectangle's 4.

#include "engine/2d/AutoPolygon.h"
#include "engine/renderer/Image.h"

#include "bench/BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

// An index into this table reaches both benchmarks as state.range(0), so the pairs registered with
// 0 and with 1 work on the same icon. Each body builds its path string before the loop, which
// leaves generation or decoding, with the matching cleanup, as the timed work.
const char* const kIcons[] = {"/usr/share/icons/Adwaita/256x256/places/user-trash.png",
                              "/usr/share/icons/Adwaita/512x512/places/folder.png"};

void BM_Generate(benchmark::State& state)
{
    const std::string path = kIcons[state.range(0)];
    unsigned int vertices = 0;
    for (auto _ : state)
    {
        const ax::PolygonInfo info = ax::AutoPolygon::generatePolygon(path);
        // Overwritten on each pass, so the counters describe the last mesh; a count still at 0
        // after the loop is reported as an error.
        vertices = info.getVertCount();
        benchmark::DoNotOptimize(info.triangles.verts);
    }
    if (vertices == 0)
        state.SkipWithError("no mesh (is adwaita-icon-theme installed?)");
    state.counters["vertices"] = vertices;
    // A mesh of 10 vertices reports 2.5.
    state.counters["vs_rect"] = vertices / 4.0;
}

void BM_Decode(benchmark::State& state)
{
    const std::string path = kIcons[state.range(0)];
    for (auto _ : state)
    {
        auto* image = new ax::Image();
        if (!image->initWithImageFile(path))
            state.SkipWithError("the icon does not decode");
        benchmark::DoNotOptimize(image->pixelData());
        // Gives back the reference that new created; without it each pass would leak a decoded
        // icon.
        image->release();
    }
}

BENCHMARK(BM_Generate)->Name("icon_256/auto_polygon")->Arg(0);
BENCHMARK(BM_Decode)->Name("icon_256/baseline")->Arg(0);
BENCHMARK(BM_Generate)->Name("icon_512/auto_polygon")->Arg(1);
BENCHMARK(BM_Decode)->Name("icon_512/baseline")->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
