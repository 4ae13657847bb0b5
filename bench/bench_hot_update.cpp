// The hot updater's file loops against their baselines, in the same run:
// - the final move of 10,000 downloaded files from the temporary folder into the storage
//   folder, stepped as the scheduler steps it (20 entries each 0.01 s), against a bare
//   rename(2) loop over the same files; CPU time per entry;
// - the extraction of a 50 MB zip of 1,000 entries by decompress against "unzip -o -q" of
//   the same archive.

#include "BaselineReporter.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "game/resources/AssetsManagerEx.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

constexpr int kMoveFiles = 10000;
constexpr int kZipEntries = 1000;
constexpr size_t kZipEntryBytes = 50 * 1000;

void hotUpdateBenchRun(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
    {
        std::fprintf(stderr, "bench_hot_update: \"%s\" failed\n", command.c_str());
        std::exit(1);
    }
}

const std::string& hotUpdateBenchDir()
{
    static const std::string dir = []
    {
        char name[] = "/tmp/bench-hot-update-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            std::exit(1);
        const std::string d = std::string(name) + "/";
        ax::FileUtils::getInstance()->setWritablePath(d);
        // Entries of pseudo-random bytes, so the archive keeps about their size.
        hotUpdateBenchRun("python3 -c \"import os, zipfile\nwith zipfile.ZipFile('" + d +
                          "big.zip', 'w', zipfile.ZIP_STORED) as z:\n    for i in range(" +
                          std::to_string(kZipEntries) +
                          "):\n        z.writestr('d%d/f%d.bin' % (i // 100, i), "
                          "os.urandom(" +
                          std::to_string(kZipEntryBytes) + "))\"");
        return d;
    }();
    return dir;
}

// Fills the folder with kMoveFiles small files in 100 subfolders.
void hotUpdateBenchFill(const std::string& folder)
{
    for (int i = 0; i < kMoveFiles; ++i)
    {
        const std::string sub = folder + "d" + std::to_string(i / 100) + "/";
        if (i % 100 == 0)
            ax::FileUtils::getInstance()->createDirectories(sub);
        std::ofstream(sub + "f" + std::to_string(i) + ".txt") << i;
    }
}

// The manager's own move, started on a filled temporary folder.
class MoveBenchManager : public ax::extension::AssetsManagerEx
{
public:
    using AssetsManagerEx::AssetsManagerEx;
    void move()
    {
        updateSucceed();
        ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
        while (getState() == State::MOVING_FILES)
            scheduler->update(0.0101f);
    }
};

void BM_MoveBaseline(benchmark::State& state)
{
    const std::string root = hotUpdateBenchDir() + "rename/";
    for (auto _ : state)
    {
        state.PauseTiming();
        hotUpdateBenchRun("rm -rf " + root);
        hotUpdateBenchFill(root + "from/");
        ax::FileUtils::getInstance()->createDirectories(root + "to/");
        state.ResumeTiming();
        for (int i = 0; i < kMoveFiles; ++i)
        {
            const std::string name = "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt";
            if (i % 100 == 0)
                ax::FileUtils::getInstance()->createDirectories(root + "to/d" + std::to_string(i / 100));
            std::rename((root + "from/" + name).c_str(), (root + "to/" + name).c_str());
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoveFiles);
}

void BM_MoveFilesStep(benchmark::State& state)
{
    const std::string root = hotUpdateBenchDir() + "move/";
    for (auto _ : state)
    {
        state.PauseTiming();
        hotUpdateBenchRun("rm -rf " + root);
        auto* manager = new MoveBenchManager("bench", "http://127.0.0.1:1", root);
        hotUpdateBenchFill(root + "_temp/");
        state.ResumeTiming();
        manager->move();
        state.PauseTiming();
        manager->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMoveFiles);
}

void BM_UnzipBaseline(benchmark::State& state)
{
    const std::string dir = hotUpdateBenchDir();
    for (auto _ : state)
    {
        state.PauseTiming();
        hotUpdateBenchRun("rm -rf " + dir + "unzip && mkdir -p " + dir + "unzip");
        state.ResumeTiming();
        hotUpdateBenchRun("unzip -o -q " + dir + "big.zip -d " + dir + "unzip");
    }
    state.SetBytesProcessed(state.iterations() * kZipEntries * static_cast<int64_t>(kZipEntryBytes));
}

void BM_Decompress(benchmark::State& state)
{
    const std::string dir = hotUpdateBenchDir();
    for (auto _ : state)
    {
        state.PauseTiming();
        hotUpdateBenchRun("rm -rf " + dir + "ours && mkdir -p " + dir + "ours && cp " + dir + "big.zip " +
                          dir + "ours/big.zip");
        state.ResumeTiming();
        if (!ax::extension::AssetsManagerEx::decompress(dir + "ours/big.zip"))
            state.SkipWithError("decompress failed");
    }
    state.SetBytesProcessed(state.iterations() * kZipEntries * static_cast<int64_t>(kZipEntryBytes));
}

} // namespace

BENCHMARK(BM_MoveBaseline)
    ->Name("move_10000_files/baseline")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_MoveFilesStep)
    ->Name("move_10000_files/moveFilesStep")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_UnzipBaseline)->Name("extract_50mb_zip/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decompress)->Name("extract_50mb_zip/decompress")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
