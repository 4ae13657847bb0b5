// The binary JSON-era form: attaching a 5 MB body, raw and zlib-compressed, with and without a
// full walk of every node's name, kind and value, against zlib's own uncompress of the same
// stream (and a bare copy of the raw body), the floor of any attach. The walk's allocations
// are counted per node. The document comes from the fixtures' writer, run once at start.
#include "bench/AllocationCounter.h"
#include "bench/BaselineReporter.h"
#include "engine/studio/AxonLoader.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace
{

// Holds one generated document in two encodings, as whole files with their headers. The pair is
// built on first use and then shared: BM_Attach runs the loader over one of the two, and BM_Floor
// does the bare decompression or copy of the same bytes. Both take the body size from the header,
// so their byte rates count unpacked bytes even for the compressed file. A failed build leaves
// both strings empty, which is why each benchmark tests for that before reading the header.
struct BenchAxonFiles
{
    std::string raw;
    std::string packed;
};

std::string benchAxonRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The streambuf iterators take raw bytes without skipping whitespace, and a file that did not
    // open yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 255 panels of 125 widgets of seven members: about 320,000 nodes, a body of about 5 MB.
const BenchAxonFiles& benchAxonFiles()
{
    // The lambda runs on the first call and later calls return the same object. Callers fetch it
    // before their timed loop, so generating the document is not measured.
    static const BenchAxonFiles files = []
    {
        std::ostringstream json;
        json << "{\"panels\": [";
        for (int p = 0; p < 255; ++p)
        {
            json << (p ? "," : "") << "{\"name\": \"panel" << p << "\", \"children\": [";
            // Panel 2, widget 5 gets x 15, y 2.5, tag 2005 and gravity 5. A widget is 10 JSON
            // values: itself, its seven members and the two inside layoutParameter, so 255 * 125 *
            // 10 gives 318,750 before the panels are added.
            for (int w = 0; w < 125; ++w)
                json << (w ? "," : "") << "{\"name\": \"w" << w << "\", \"x\": " << w * 3 << ", \"y\": " << p
                     << ".5, \"tag\": " << p * 1000 + w << ", \"visible\": true, \"touchAble\": false, "
                     << "\"layoutParameter\": {\"type\": 1, \"gravity\": " << w % 7 << "}}";
            json << "]}";
        }
        json << "]}";
        // A writable array, because mkdtemp replaces the six X characters in place.
        char folder[] = "/tmp/bench_axonloaderXXXXXX";
        BenchAxonFiles made;
        if (mkdtemp(folder) == nullptr)
            return made;
        const std::string base = folder;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the writer opens it.
        std::ofstream(base + "/doc.json") << json.str();
        const std::string writer =
            "python3 " VORN_FIXTURES_DIR "/studio/axon_writer.py " + base + "/doc.json ";
        // The strings are filled after both runs succeed, so a failure of either one leaves
        // neither encoding usable.
        if (std::system((writer + base + "/raw.csb").c_str()) != 0 ||
            std::system((writer + base + "/packed.csb --zlib 6").c_str()) != 0)
            return made;
        made.raw = benchAxonRead(base + "/raw.csb");
        made.packed = benchAxonRead(base + "/packed.csb");
        std::system(("rm -r " + base).c_str());
        return made;
    }();
    return files;
}

// Returns the size of the visited subtree, this node included. The root is passed at depth 0.
size_t benchAxonWalk(axstudio::AxonLoader& loader, axstudio::stExpAxonNode* node, int depth)
{
    size_t visited = 1;
    benchmark::DoNotOptimize(node->getName(&loader));
    benchmark::DoNotOptimize(node->getType(&loader));
    benchmark::DoNotOptimize(node->getValue(&loader));
    // A node at the depth limit is itself counted, but its children are not entered, which bounds
    // the recursion.
    if (depth >= axstudio::AxonLoader::kMaxNodeDepth)
        return visited;
    // The children lie next to each other, so one pointer plus an index reaches them.
    axstudio::stExpAxonNode* children = node->getChildArray(&loader);
    for (int i = 0; i < node->getChildCount(); ++i)
        visited += benchAxonWalk(loader, children + i, depth + 1);
    return visited;
}

uint32_t benchAxonBodySize(const std::string& file)
{
    uint32_t size;
    // Copied rather than read through a cast pointer, which would break the aliasing rules and
    // could be misaligned. The file must hold at least 68 bytes, and the value is taken in the
    // machine's byte order.
    std::memcpy(&size, file.data() + 64, 4);
    return size;
}

void BM_Attach(benchmark::State& state, bool packed, bool walk)
{
    const std::string& file = packed ? benchAxonFiles().packed : benchAxonFiles().raw;
    if (file.empty())
        return state.SkipWithError("the fixtures' writer did not run");
    uint64_t nodes = 0, walkAllocations = 0;
    for (auto _ : state)
    {
        // Built inside the loop, so the cost of constructing and destroying the loader belongs to
        // the measurement.
        axstudio::AxonLoader loader;
        if (!loader.attachBuffer(file.data(), file.size()))
            return state.SkipWithError("the document was rejected");
        if (walk)
        {
            // Sampled after the attach, so allocations made while attaching stay out of the
            // per-node figure.
            const uint64_t before = vorn::bench::allocations();
            nodes += benchAxonWalk(loader, loader.getRootNode(), 0);
            walkAllocations += vorn::bench::allocations() - before;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * benchAxonBodySize(file));
    if (walk)
    {
        // The node total runs over all iterations, so it is divided back to one document's count;
        // the allocations below are divided by the whole total.
        state.counters["nodes"] = double(nodes) / double(state.iterations());
        state.counters["allocs_per_node"] = double(walkAllocations) / double(nodes);
    }
}

void BM_Floor(benchmark::State& state, bool packed)
{
    const std::string& file = packed ? benchAxonFiles().packed : benchAxonFiles().raw;
    if (file.empty())
        return state.SkipWithError("the fixtures' writer did not run");
    const uint32_t bodySize = benchAxonBodySize(file);
    const auto* stored = reinterpret_cast<const Bytef*>(file.data() + axstudio::AxonLoader::kHeaderSize);
    for (auto _ : state)
    {
        // Allocated each time, as the loader must.
        std::unique_ptr<unsigned char[]> body(new unsigned char[bodySize]);
        if (packed)
        {
            // uncompress reads this as the buffer's capacity and overwrites it with the length
            // produced, so it is set again for each pass.
            uLongf length = bodySize;
            if (uncompress(body.get(), &length, stored,
                           uLong(file.size() - axstudio::AxonLoader::kHeaderSize)) != Z_OK)
                return state.SkipWithError("zlib failed");
        }
        else
        {
            std::memcpy(body.get(), stored, bodySize);
        }
        benchmark::DoNotOptimize(body.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bodySize);
}

BENCHMARK_CAPTURE(BM_Floor, zlib, true)->Name("attach_zlib/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Attach, zlib, true, false)->Name("attach_zlib/attach")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Attach, zlib_walk, true, true)
    ->Name("attach_zlib/attach_walk")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Floor, raw, false)->Name("attach_raw/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Attach, raw, false, false)->Name("attach_raw/attach")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Attach, raw_walk, false, true)
    ->Name("attach_raw/attach_walk")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
