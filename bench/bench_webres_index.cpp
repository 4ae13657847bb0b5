// The web-resource index against its baselines, in the same run:
// - load of a 100,000-entry project index (20 groups of 5,000) against a bare
//   FileUtils::getDataFromFile of the same file: only the group table is parsed;
// - the first find in a 5,000-entry group (the group's list parsed) against building a
//   std::set<std::string> of the same 5,000 paths;
// - steady finds and misses in a group already read against std::set<std::string>::find.

#include "BaselineReporter.h"

#include "engine/base/FileUtils.h"
#include "game/resources/VKManifestEx.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{

// 20 groups of 5,000 make the 100,000 entries that the benchmark names quote, so the names must
// change with these numbers. Group 7 supplies the looked-up paths, so there must be at least eight
// groups.
constexpr int kGroups = 20;
constexpr int kPerGroup = 5000;

// Zero padding makes text order equal number order: group 7, entry 2500 gives
// res/g07/file02500.png, 21 characters, well inside the buffer.
std::string webresBenchPath(int group, int entry)
{
    char text[64];
    std::snprintf(text, sizeof text, "res/g%02d/file%05d.png", group, entry);
    return text;
}

// Writes the index once into a fresh temp folder and returns its path.
const std::string& webresBenchIndex()
{
    // The lambda runs on the first call only. The benchmarks call this function ahead of their
    // timing loops, so writing the index is never timed.
    static const std::string path = []
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vorn-bench-webres-XXXXXX";
        const std::string root = std::string(mkdtemp(pattern)) + "/";
        ax::FileUtils* files = ax::FileUtils::getInstance();
        files->setWritablePath(root);
        files->setDefaultResourceRootPath(root);
        VKManifestEx writer;
        for (int g = 0; g < kGroups; ++g)
            for (int i = 0; i < kPerGroup; ++i)
                writer.addEntry(webresBenchPath(g, i));
        const std::string file = root + "webres_project.bin";
        writer.save(file);
        return file;
    }();
    return path;
}

const std::vector<std::string>& webresBenchGroupPaths()
{
    // Built once, in ascending order, and shared by reference between the baselines and the index
    // benchmarks, so both sides look up identical strings.
    static const std::vector<std::string> paths = []
    {
        std::vector<std::string> out;
        for (int i = 0; i < kPerGroup; ++i)
            out.push_back(webresBenchPath(7, i));
        return out;
    }();
    return paths;
}

void loadBaseline(benchmark::State& state)
{
    const std::string& path = webresBenchIndex();
    for (auto _ : state)
    {
        ax::Data data = ax::FileUtils::getInstance()->getDataFromFile(path);
        benchmark::DoNotOptimize(data.getBytes());
    }
}
BENCHMARK(loadBaseline)->Name("webres_load_100k/baseline");

void loadIndex(benchmark::State& state)
{
    const std::string& path = webresBenchIndex();
    for (auto _ : state)
    {
        // A new index in each iteration makes every load start from nothing; its construction and
        // destruction are part of the figure.
        VKManifestEx index;
        index.load("", path);
        benchmark::DoNotOptimize(index.isLoaded());
    }
}
BENCHMARK(loadIndex)->Name("webres_load_100k/VKManifestEx");

void firstFindBaseline(benchmark::State& state)
{
    const auto& paths = webresBenchGroupPaths();
    for (auto _ : state)
    {
        // The input is already sorted, which lets the set be built in linear time. Its destruction
        // is timed as well.
        std::set<std::string> set(paths.begin(), paths.end());
        benchmark::DoNotOptimize(set.find(paths[kPerGroup / 2]));
    }
}
BENCHMARK(firstFindBaseline)->Name("webres_first_find_5000/baseline");

void firstFindIndex(benchmark::State& state)
{
    const std::string& path = webresBenchIndex();
    const auto& paths = webresBenchGroupPaths();
    for (auto _ : state)
    {
        // Only the find is timed. The index must be new in every iteration, because a second find
        // in the same one would meet a group that is already parsed.
        state.PauseTiming();
        auto* index = new VKManifestEx;
        index->load("", path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(index->find(paths[kPerGroup / 2]));
        state.PauseTiming();
        index->release();
        state.ResumeTiming();
    }
}
BENCHMARK(firstFindIndex)->Name("webres_first_find_5000/VKManifestEx");

void findBaseline(benchmark::State& state)
{
    const auto& paths = webresBenchGroupPaths();
    const std::set<std::string, std::less<>> set(paths.begin(), paths.end());
    // Entry 5000 is one past the last, 4999, so the path belongs to the group already read but is
    // not in it.
    const std::string miss = webresBenchPath(7, kPerGroup);
    size_t i = 0;
    for (auto _ : state)
    {
        // Argument 1 walks through the 5,000 paths and wraps around; argument 0 repeats the one
        // missing path.
        const std::string& path = state.range(0) ? paths[i++ % paths.size()] : miss;
        benchmark::DoNotOptimize(set.find(path) != set.end() ? path : std::string());
    }
}
BENCHMARK(findBaseline)->Name("webres_find/baseline")->Arg(1)->Arg(0);

void findIndex(benchmark::State& state)
{
    const auto& paths = webresBenchGroupPaths();
    VKManifestEx index;
    index.load("", webresBenchIndex());
    // This untimed find has the group parsed before the loop, which leaves only steady lookups to
    // measure.
    index.find(paths[0]);
    const std::string miss = webresBenchPath(7, kPerGroup);
    size_t i = 0;
    for (auto _ : state)
    {
        const std::string& path = state.range(0) ? paths[i++ % paths.size()] : miss;
        benchmark::DoNotOptimize(index.find(path));
    }
}
BENCHMARK(findIndex)->Name("webres_find/VKManifestEx")->Arg(1)->Arg(0);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
