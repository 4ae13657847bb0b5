// The hot updater's file loops against their baselines, in the same run:
// - the final move of 10,000 downloaded files from the temporary folder into the storage
//   folder, stepped as the scheduler steps it (20 entries each 0.01 s), against a bare
//   rename(2) loop over the same files; CPU time per entry;
// - the extraction of a 50 MB zip of 1,000 entries by decompress against "unzip -o -q" of
//   the same archive;
// - the byte progress of an update of 10,000 and of 100,000 assets against a bare map of the
//   received sizes with a running sum: each asset reports four times as its bytes arrive, four
//   assets at a time as the manager's four transfers do; an event's cost no longer grows with
//   the number of assets (main-thread CPU).

#include "BaselineReporter.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "game/resources/AssetsManagerEx.h"

#include "tests/engine/services/NginxServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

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

// A manager in the middle of an update of `assets` assets: its manifests come from nginx, its
// package URL names a closed port, and the scheduler is not stepped once the update began, so
// no download result comes back while the events are fed.
class ProgressBenchManager : public ax::extension::AssetsManagerEx
{
public:
    using AssetsManagerEx::AssetsManagerEx;
    using AssetsManagerEx::onProgress;
};

struct ProgressBenchUpdate
{
    std::unique_ptr<vorn::test::NginxServer> nginx;
    ProgressBenchManager* manager = nullptr;
    std::vector<std::string> ids;
};

ProgressBenchUpdate* progressBenchUpdate(int assets)
{
    static std::map<int, std::unique_ptr<ProgressBenchUpdate>> updates;
    auto& update = updates[assets];
    if (update)
        return update->manager ? update.get() : nullptr;
    update = std::make_unique<ProgressBenchUpdate>();
    const std::string root = hotUpdateBenchDir() + "progress" + std::to_string(assets) + "/";
    const std::string module = "p" + std::to_string(assets);
    hotUpdateBenchRun("rm -rf " + root + " && mkdir -p " + root + "www");
    std::string list;
    for (int i = 0; i < assets; ++i)
    {
        update->ids.push_back("a" + std::to_string(i));
        list += (i ? ", \"" : "\"") + update->ids.back() + "\": {\"path\": \"f/" + update->ids.back() +
                "\", \"size\": 1000}";
    }
    const std::string head = "\"version\": \"1.0.1\", \"packageUrl\": \"http://127.0.0.1:1/\"";
    std::ofstream(root + "www/vk_" + module + "_version.manifest") << "{" << head << "}";
    std::ofstream(root + "www/vk_" + module + "_project.manifest")
        << "{" << head << ", \"assets\": {" << list << "}}";
    std::ofstream(root + "vk_" + module + "_project.manifest") << "{\"version\": \"1.0.0\", \"assets\": {}}";
    update->nginx = std::make_unique<vorn::test::NginxServer>("server { listen 127.0.0.1:@PORT0@; root " +
                                                              root + "www; }");
    if (!update->nginx->ok())
        return nullptr;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    files->setDefaultResourceRootPath(root);
    files->setSearchPaths({});
    auto* manager = new ProgressBenchManager(
        module, "http://127.0.0.1:" + std::to_string(update->nginx->port()), root + "store/");
    manager->setVersionCompareHandle([](std::string_view a, std::string_view b) { return a == b ? 1 : -1; });
    manager->update();
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (manager->getState() != ax::extension::AssetsManagerEx::State::UPDATING &&
           std::chrono::steady_clock::now() < deadline)
    {
        scheduler->update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (manager->getState() != ax::extension::AssetsManagerEx::State::UPDATING)
        return nullptr;
    update->manager = manager;
    return update.get();
}

// The events of one pass: every asset's four reports, four assets at a time.
template <typename Report>
void progressBenchPass(const std::vector<std::string>& ids, Report report)
{
    for (size_t group = 0; group < ids.size(); group += 4)
        for (double received = 250; received <= 1000; received += 250)
            for (size_t i = group; i < std::min(group + 4, ids.size()); ++i)
                report(ids[i], received);
}

void BM_ProgressBaseline(benchmark::State& state)
{
    const int assets = static_cast<int>(state.range(0));
    std::vector<std::string> ids;
    for (int i = 0; i < assets; ++i)
        ids.push_back("a" + std::to_string(i));
    std::unordered_map<std::string, double> received;
    double total = 0;
    for (auto _ : state)
    {
        progressBenchPass(ids,
                          [&](const std::string& id, double bytes)
                          {
                              double& size = received[id];
                              total += bytes - size;
                              size = bytes;
                          });
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * assets * 4);
}

void BM_ProgressEvents(benchmark::State& state)
{
    const int assets = static_cast<int>(state.range(0));
    ProgressBenchUpdate* update = progressBenchUpdate(assets);
    if (!update)
    {
        state.SkipWithError("the update did not begin (nginx, or the manifests)");
        return;
    }
    for (auto _ : state)
        progressBenchPass(update->ids, [&](const std::string& id, double bytes)
                          { update->manager->onProgress(1000, bytes, "", id); });
    state.SetItemsProcessed(state.iterations() * assets * 4);
}

} // namespace

BENCHMARK(BM_ProgressBaseline)
    ->Name("progress_events/baseline")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressEvents)
    ->Name("progress_events/onProgress")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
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
