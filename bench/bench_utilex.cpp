// UtilEx's file loops against their baselines, in the same run:
// - lz4UnFile of a 64 MiB frame (4 MiB blocks) against LZ4F_decompress over the same file
//   with the same 16 KiB input and block-sized output buffers, and against "lz4 -d";
//   throughput as bytes per second, and the peak resident memory that one call adds;
// - unZipFile of a 50 MiB archive of 10 KiB files against the unzip command line;
// - unZipFile of an archive of Lua files in "enc_lua" mode against the same call in plain
//   mode: the cost of re-encrypting each script, per MB of Lua entries.

#include "BaselineReporter.h"

#include "engine/base/FileUtils.h"
#include "game/shell/UtilEx.h"

#include <benchmark/benchmark.h>
#include <lz4frame.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Compares UtilEx's unpacking with direct library calls and command-line tools on the same input
// files. The first benchmark to call utilexBenchData builds those inputs in a temporary folder,
// and later ones reuse them. Each benchmark unpacks to a target of its own in that folder and
// counts unpacked bytes, so the throughputs within a group can be compared directly. The folder is
// shared state, so main removes it only after the last benchmark.
constexpr size_t utilexBenchFrameBytes = size_t{64} << 20;
// 5,000 files of 10,240 bytes make 51,200,000 bytes unpacked; the 400 Lua files make 4,096,000.
constexpr int utilexBenchZipFiles = 5000;
constexpr int utilexBenchLuaFiles = 400;
constexpr size_t utilexBenchFileBytes = 10 << 10;

// Runs a shell command and ends the whole program if it fails, because figures taken without its
// result would mean nothing.
void utilexBenchRun(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
    {
        std::fprintf(stderr, "bench_utilex: \"%s\" failed\n", command.c_str());
        std::exit(1);
    }
}

// Text-like bytes that compress about 3:1.
std::string utilexBenchContent(size_t size, uint32_t seed)
{
    // The generator is seeded by the caller, so equal seeds give equal bytes and runs can be
    // compared. With seed 1 the first x is 1103527590: (x >> 16) % 6 is 2, which picks "object ",
    // and (x >> 8) % 3 is 2, so no letter follows.
    static const char* const words[] = {"tile ", "layer ", "object ", "0,0,1,", "spawn ", "\n"};
    std::string text;
    text.reserve(size);
    uint32_t x = seed;
    while (text.size() < size)
    {
        x = x * 1103515245u + 12345u;
        text += words[(x >> 16) % 6];
        if ((x >> 8) % 3 == 0)
            text.push_back(static_cast<char>('a' + (x >> 20) % 26));
    }
    // The last word can run past the end, so the text is cut to the exact size that the byte
    // counts rely on.
    text.resize(size);
    return text;
}

// Paths of the prepared inputs; dir ends in a slash, so file names are simply appended.
struct UtilexBenchData
{
    std::string dir;
    std::string frame;
    std::string zip;
    std::string luaZip;
};

// The static is initialised once, on the first call, so any single benchmark can run alone and
// still find its inputs. Call it before starting to time or measure memory, because building the
// data is slow and uses far more memory than the calls under test.
const UtilexBenchData& utilexBenchData()
{
    static const UtilexBenchData data = []
    {
        UtilexBenchData d;
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char name[] = "/tmp/bench-utilex-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            std::exit(1);
        d.dir = std::string(name) + "/";
        {
            // The enclosing block closes the file, and so flushes it, before lz4 reads it.
            std::ofstream out(d.dir + "map.bin", std::ios::binary);
            out << utilexBenchContent(utilexBenchFrameBytes, 1);
        }
        d.frame = d.dir + "map.bin.lz4";
        // -B7 selects blocks of at most 4 MiB, the size of the output buffer in
        // utilexBenchRawDecompress.
        utilexBenchRun("lz4 -q -f -B7 " + d.dir + "map.bin " + d.frame);
        for (int i = 0; i < utilexBenchZipFiles; ++i)
        {
            // A hundred files go to each folder, and the first of each hundred creates it: file
            // 250 becomes tree/d2/f250.txt.
            const std::string folder = d.dir + "tree/d" + std::to_string(i / 100);
            if (i % 100 == 0)
                utilexBenchRun("mkdir -p " + folder);
            std::ofstream(folder + "/f" + std::to_string(i) + ".txt", std::ios::binary)
                << utilexBenchContent(utilexBenchFileBytes, static_cast<uint32_t>(i));
        }
        d.zip = d.dir + "small.zip";
        // Zipping from inside the tree keeps the temporary path out of the entry names.
        utilexBenchRun("cd " + d.dir + "tree && zip -q -r " + d.zip + " .");
        utilexBenchRun("mkdir -p " + d.dir + "lua");
        for (int i = 0; i < utilexBenchLuaFiles; ++i)
            std::ofstream(d.dir + "lua/m" + std::to_string(i) + ".lua", std::ios::binary)
                << utilexBenchContent(utilexBenchFileBytes, static_cast<uint32_t>(i + 7));
        d.luaZip = d.dir + "lua.zip";
        utilexBenchRun("cd " + d.dir + "lua && zip -q -r " + d.luaZip + " .");
        utilexBenchRun("openssl genrsa -traditional -out " + d.dir + "key.pem 2048 2>/dev/null");
        std::ifstream pem(d.dir + "key.pem");
        const std::string key((std::istreambuf_iterator<char>(pem)), std::istreambuf_iterator<char>());
        ax::FileUtils* files = ax::FileUtils::getInstance();
        // The writable path and the key are set on the shared FileUtils instance, so they stay in
        // force for every later benchmark.
        files->setWritablePath(d.dir);
        files->setResourcePrivateKey(key);
        return d;
    }();
    return data;
}

// The peak resident set, in KiB, since the last reset.
long utilexBenchPeakKiB()
{
    // Linux reports this peak as VmHWM. strtol skips the blanks after the six-character label and
    // stops at the unit; 0 means the line wasn't found.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// The resident set at this moment, read in the same way from VmRSS.
long utilexBenchRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

void utilexBenchResetPeak()
{
    // Writing 5 makes Linux lower the recorded peak to the current resident set. The temporary
    // stream is closed at the end of the statement, which sends the write.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The same file loop, written directly against the library.
bool utilexBenchRawDecompress(const std::string& source, const std::string& destination)
{
    FILE* in = std::fopen(source.c_str(), "rb");
    FILE* out = std::fopen(destination.c_str(), "wb");
    LZ4F_dctx* context = nullptr;
    LZ4F_createDecompressionContext(&context, LZ4F_VERSION);
    std::vector<uint8_t> input(16384);
    std::vector<uint8_t> output(4 << 20);
    // LZ4F_decompress returns 0 once the frame is complete, so any other value gets the loop
    // started.
    size_t status = 1;
    bool ok = in && out;
    while (ok && status != 0)
    {
        size_t got = std::fread(input.data(), 1, input.size(), in);
        // The input ended before the frame did, or couldn't be read, so the call fails.
        if (got == 0)
        {
            ok = false;
            break;
        }
        size_t position = 0;
        while (position < got && status != 0)
        {
            // Both sizes work in two directions: they go in as room and bytes available, and come
            // back as bytes written and consumed. They must be set again before each call.
            size_t outSize = output.size();
            size_t inSize = got - position;
            status =
                LZ4F_decompress(context, output.data(), &outSize, input.data() + position, &inSize, nullptr);
            if (LZ4F_isError(status) || std::fwrite(output.data(), 1, outSize, out) != outSize)
            {
                ok = false;
                break;
            }
            // Moves on by what was consumed, which may be less than what was offered; the inner
            // loop then passes the rest.
            position += inSize;
        }
    }
    LZ4F_freeDecompressionContext(context);
    if (in)
        std::fclose(in);
    if (out)
        std::fclose(out);
    return ok;
}

void BM_lz4UnFile_baseline(benchmark::State& state)
{
    const UtilexBenchData& d = utilexBenchData();
    for (auto _ : state)
        if (!utilexBenchRawDecompress(d.frame, d.dir + "raw.map"))
            state.SkipWithError("LZ4F_decompress failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utilexBenchFrameBytes));
}

void BM_lz4UnFile_UtilEx(benchmark::State& state)
{
    const UtilexBenchData& d = utilexBenchData();
    // The order matters: the inputs are built first, then the peak is reset, then the starting
    // level is read. One untimed call follows, and its peak less that level is the memory added:
    // 24,096 KiB over a start of 20,000 gives 4,096.
    utilexBenchResetPeak();
    const long before = utilexBenchRssKiB();
    if (!UtilEx::lz4UnFile(d.frame, d.dir + "utilex.map"))
        state.SkipWithError("lz4UnFile failed");
    state.counters["peak_added_KiB"] = static_cast<double>(utilexBenchPeakKiB() - before);
    for (auto _ : state)
        if (!UtilEx::lz4UnFile(d.frame, d.dir + "utilex.map"))
            state.SkipWithError("lz4UnFile failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utilexBenchFrameBytes));
}

// Each pass also pays for starting a shell and the tool.
void BM_lz4UnFile_lz4_tool(benchmark::State& state)
{
    const UtilexBenchData& d = utilexBenchData();
    for (auto _ : state)
        utilexBenchRun("lz4 -q -d -f " + d.frame + " " + d.dir + "tool.map");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utilexBenchFrameBytes));
}

void BM_unZipFile_baseline(benchmark::State& state)
{
    const UtilexBenchData& d = utilexBenchData();
    // -o overwrites without asking; from the second pass on, the files are already there.
    for (auto _ : state)
        utilexBenchRun("unzip -q -o " + d.zip + " -d " + d.dir + "unzip-tool");
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * utilexBenchZipFiles * utilexBenchFileBytes));
}

void BM_unZipFile_UtilEx(benchmark::State& state)
{
    const UtilexBenchData& d = utilexBenchData();
    for (auto _ : state)
        if (!UtilEx::unZipFile(d.zip, d.dir + "unzip-utilex/", "", ""))
            state.SkipWithError("unZipFile failed");
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * utilexBenchZipFiles * utilexBenchFileBytes));
}

void BM_encLua_baseline(benchmark::State& state)
{
    const UtilexBenchData& d = utilexBenchData();
    for (auto _ : state)
        if (!UtilEx::unZipFile(d.luaZip, d.dir + "lua-plain/", "", ""))
            state.SkipWithError("unZipFile failed");
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * utilexBenchLuaFiles * utilexBenchFileBytes));
}

// Differs from BM_encLua_baseline only in the mode and the target folder, so the gap between them
// is the cost of the mode.
void BM_encLua_enc_lua(benchmark::State& state)
{
    const UtilexBenchData& d = utilexBenchData();
    for (auto _ : state)
        if (!UtilEx::unZipFile(d.luaZip, d.dir + "lua-enc/", "", "enc_lua"))
            state.SkipWithError("unZipFile failed");
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * utilexBenchLuaFiles * utilexBenchFileBytes));
    // Time per MB of Lua entries.
    state.counters["s_per_MB"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * utilexBenchLuaFiles * utilexBenchFileBytes / 1e6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

// Wall-clock time is needed because the command-line tools work in child processes, whose CPU time
// the benchmark's own CPU clock doesn't count. The rates use the same clock.
BENCHMARK(BM_lz4UnFile_baseline)->Name("lz4UnFile/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_lz4UnFile_UtilEx)->Name("lz4UnFile/UtilEx")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_lz4UnFile_lz4_tool)->Name("lz4UnFile/lz4_tool")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_unZipFile_baseline)->Name("unZipFile/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_unZipFile_UtilEx)->Name("unZipFile/UtilEx")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_encLua_baseline)->Name("encLua/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_encLua_enc_lua)->Name("encLua/enc_lua")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The result is kept so that the program still returns it after the clean-up.
    const int result = vorn::bench::runWithBaselines(argc, argv);
    if (!utilexBenchData().dir.empty())
        utilexBenchRun("rm -rf " + utilexBenchData().dir);
    return result;
}
