// The resource manager's asynchronous loads.
//
// atlas_1024/loader: 200 atlases, each a 1024 x 1024 PNG (made once by ImageMagick) with a
// one-line frame table, queued at once and taken through the four workers and the
// "asyncLoadCall" pump, one scheduler step a frame until every Loaded arrived. The counter
// worst_pump_ms is the longest single step: it may pass the pump's 4 ms only by one item or
// one texture upload.
// atlas_1024/baseline: the same files on one thread, Image::initWithImageData on the PNG part
// and TextureCache::addImage, as a loader without workers would do it.
//
// Needs an X display (run under xvfb-run) and ImageMagick's convert.

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"
#include "game/resources/AtlasImageFile.h"
#include "game/resources/IVKListener.h"
#include "game/resources/VKListenerHub.h"
#include "game/resources/VKResourceMgr.h"
#include "game/world/VKAtlasManager.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Sets both the number of files made and the number of answers awaited in an iteration.
constexpr int kBenchLoadAtlases = 200;

// Registered for both Loaded and LoadFailed, so an atlas that fails is counted too and the waiting
// loop still ends.
class BenchLoadCounter : public IVKListener
{
public:
    bool OnMessage(int32_t, const void*, int32_t) override
    {
        ++heard;
        return true;
    }
    int heard = 0;
};

// The folder of the atlases "atlas/a<i>.png"; empty when ImageMagick failed.
const std::string& benchLoadFolder()
{
    // Made once per process under a fixed folder name; a later run writes over the same files.
    static const std::string folder = []() -> std::string
    {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / "vorn_bench_resource_loading";
        std::filesystem::create_directories(dir / "atlas");
        const std::string png = (dir / "base.png").string();
        // PNG32 forces an RGBA picture, which decodes to 4 MiB (1024 x 1024 x 4 bytes), so the 200
        // atlases come to 800 MiB of pixels in one iteration.
        if (std::system(
                ("convert -size 1024x1024 gradient:red-blue PNG32:" + png + " 2>/dev/null").c_str()) != 0)
            return {};
        std::ifstream in(png, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Each atlas is the same PNG followed directly by its text table. The frame name carries
        // the number, so atlas/a7.png brings frame f7 and no two atlases define the same frame.
        for (int i = 0; i < kBenchLoadAtlases; ++i)
            std::ofstream((dir / fmt::format("atlas/a{}.png", i)).string(), std::ios::binary)
                << bytes << fmt::format("header\r\nf{}|0|0|1024|1024|0|0|1024|1024|0\r\n", i);
        return dir.string() + "/";
    }();
    return folder;
}

// Must succeed before a benchmark touches textures or files; on false the state already carries
// the error and the caller just returns. The view comes first because textures need its OpenGL
// context.
bool benchLoadSetUp(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display: run under xvfb-run");
        return false;
    }
    if (benchLoadFolder().empty())
    {
        state.SkipWithError("ImageMagick's convert made no image");
        return false;
    }
    // Replaces the whole search path list, so names such as "atlas/a7.png" resolve in the
    // generated folder.
    ax::FileUtils::getInstance()->setSearchPaths({benchLoadFolder()});
    return true;
}

// Puts the caches back to empty between iterations; otherwise the next one could find its frames
// and textures already there and measure lookups instead of loads. The users of the textures are
// released before the texture cache, and the pool last, to let go of objects still waiting for
// autorelease.
void benchLoadCleanUp()
{
    VKAtlasManager::GetInstance()->ReleaseAll();
    ax::SpriteFrameCache::getInstance()->removeSpriteFrames();
    ax::Director::getInstance()->getTextureCache()->removeAllTextures();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Queues all atlases, then plays the part of the main loop: scheduler step, message delivery, pool
// clearing, until 200 answers have come.
void BM_LoadThroughLoader(benchmark::State& state)
{
    if (!benchLoadSetUp(state))
        return;
    VKResourceMgr* manager = VKResourceMgr::GetInstance();
    VKListenerHub* hub = VKListenerHub::GetInstance();
    BenchLoadCounter counter;
    hub->AddListener(&counter, Loaded);
    hub->AddListener(&counter, LoadFailed);
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    // Kept across all iterations, so the counter reports the longest step of the whole run and not
    // an average.
    double worst = 0.0;
    for (auto _ : state)
    {
        counter.heard = 0;
        for (int i = 0; i < kBenchLoadAtlases; ++i)
        {
            const std::string name = fmt::format("atlas/a{}.png", i);
            manager->SetAtlasLoad(name, false);
            manager->LoadSceneObject(name, 106);
        }
        while (counter.heard < kBenchLoadAtlases)
        {
            // The clock covers the scheduler step alone; delivery and pool clearing are left out
            // of worst_pump_ms but not out of the benchmark's own time.
            const auto begin = std::chrono::steady_clock::now();
            scheduler->update(1.0f / 60);
            worst = std::max(
                worst,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
            hub->Dispatch();
            // No main loop runs here to empty the pool after a frame, so autoreleased objects
            // would otherwise pile up until the cleanup.
            ax::PoolManager::getInstance()->getCurrentPool()->clear();
        }
        state.PauseTiming();
        benchLoadCleanUp();
        state.ResumeTiming();
    }
    // The hub was given the address of a local counter, so both registrations must end before this
    // function does.
    hub->RemoveListener(&counter, Loaded);
    hub->RemoveListener(&counter, LoadFailed);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchLoadAtlases);
    state.counters["worst_pump_ms"] = worst;
    VKResourceMgr::DestroyInstance();
}

void BM_LoadBaseline(benchmark::State& state)
{
    if (!benchLoadSetUp(state))
        return;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    ax::TextureCache* textures = ax::Director::getInstance()->getTextureCache();
    for (auto _ : state)
    {
        for (int i = 0; i < kBenchLoadAtlases; ++i)
        {
            const std::string name = fmt::format("atlas/a{}.png", i);
            const ax::Data data = files->getDataFromFile(files->fullPathForFilename(name));
            // The file goes on after the picture with the frame table, so the decoder is given the
            // bytes up to the PNG's end and not the file's full size.
            const size_t end = findPngEnd(data.getBytes(), data.getSize(), name);
            auto* image = new ax::Image();
            if (image->initWithImageData(data.getBytes(), static_cast<int64_t>(end)))
                benchmark::DoNotOptimize(textures->addImage(image, name));
            // Balances the new above, whether or not decoding worked; from here on the image is no
            // longer this loop's to use.
            image->release();
        }
        state.PauseTiming();
        benchLoadCleanUp();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchLoadAtlases);
}

} // namespace

// The iteration count is fixed at two, so the library does not search for one with repeated long
// runs. Wall time includes the waiting for the worker threads, which the main thread's CPU time
// would miss.
BENCHMARK(BM_LoadThroughLoader)
    ->Name("atlas_1024/loader")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_LoadBaseline)
    ->Name("atlas_1024/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
