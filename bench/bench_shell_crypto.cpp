// The shell's digest, scrambler and machine id against their baselines, in the same run:
// - Md5 over 1 MiB against OpenSSL's EVP MD5 of the same bytes;
// - UtilEx::xorScramble over 1 MiB against a plain byte loop of the same rule (results
//   compared once before timing);
// - PlatformAdapterWin32::GetMachineID (recomputed on every call) against the bare
//   getifaddrs and three statvfs calls it is built on.

#include "BaselineReporter.h"

#include "game/shell/Md5.h"
#include "game/shell/PlatformAdapterWin32.h"
#include "game/shell/UtilEx.h"

#include <benchmark/benchmark.h>

#include <ifaddrs.h>
#include <openssl/evp.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

// The buffer is filled on the first call and then shared, so both sides of a pair read the same
// 1,048,576 bytes. The recurrence wraps modulo 2^32, and each byte takes bits 16 to 23, because
// the low bits of such a generator repeat after short periods. From the seed 12345 the first state
// is 3554416254, which gives the byte 220.
const std::vector<uint8_t>& shellBenchInput()
{
    static const std::vector<uint8_t> bytes = []
    {
        std::vector<uint8_t> data(1 << 20);
        uint32_t x = 12345;
        for (auto& b : data)
        {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        return data;
    }();
    return bytes;
}

void md5Baseline(benchmark::State& state)
{
    const auto& input = shellBenchInput();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state)
    {
        // This one-shot call does the whole digest, context included, in each iteration. The
        // buffer has room for the longest EVP digest, of which MD5 fills 16 bytes.
        EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(md5Baseline)->Name("md5_1MiB/baseline");

void md5Shell(benchmark::State& state)
{
    const auto& input = shellBenchInput();
    Md5 md5;
    for (auto _ : state)
    {
        // One object serves every iteration, so the reset is what starts a new message each time.
        md5.reset();
        md5.update(input.data(), input.size());
        benchmark::DoNotOptimize(md5.digest());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(md5Shell)->Name("md5_1MiB/Md5");

void plainScramble(const uint8_t* in, size_t length, uint8_t* out)
{
    // The key byte depends only on the position, so bytes i and i + 256 get the same one. As the
    // rule is a plain XOR, applying it twice gives the input back.
    for (size_t i = 0; i < length; ++i)
        out[i] = in[i] ^ static_cast<uint8_t>((i + UtilEx::kScrambleOffset) % 256);
}

void scrambleBaseline(benchmark::State& state)
{
    const auto& input = shellBenchInput();
    std::vector<uint8_t> out(input.size());
    for (auto _ : state)
    {
        plainScramble(input.data(), input.size(), out.data());
        // Handing out the pointer and then clobbering memory makes the stores count as observed.
        // Without the pair the optimizer could drop the loop's work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(scrambleBaseline)->Name("xor_scramble_1MiB/baseline");

void scrambleShell(benchmark::State& state)
{
    const auto& input = shellBenchInput();
    std::vector<uint8_t> out(input.size());
    std::vector<uint8_t> expected(input.size());
    // The check runs once, outside the timed loop. On a mismatch the function returns before
    // timing, so a wrong result never gets a speed.
    plainScramble(input.data(), input.size(), expected.data());
    UtilEx::xorScramble(input.data(), int(input.size()), out.data());
    if (out != expected)
    {
        state.SkipWithError("xorScramble differs from the byte rule");
        return;
    }
    for (auto _ : state)
    {
        UtilEx::xorScramble(input.data(), int(input.size()), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(scrambleShell)->Name("xor_scramble_1MiB/xorScramble");

void machineIdBaseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        ifaddrs* list = nullptr;
        // The list is allocated by getifaddrs and exists only on success, so it is freed only
        // then.
        if (getifaddrs(&list) == 0)
            freeifaddrs(list);
        for (const char* path : {"/", "/home", "/boot"})
        {
            struct statvfs info;
            // The return value is consumed whether the call succeeds or not, so a path that does
            // not exist still costs its call here.
            benchmark::DoNotOptimize(statvfs(path, &info));
        }
    }
}
BENCHMARK(machineIdBaseline)->Name("machine_id/baseline");

void machineIdShell(benchmark::State& state)
{
    PlatformAdapterWin32 adapter;
    for (auto _ : state)
        benchmark::DoNotOptimize(adapter.GetMachineID());
}
BENCHMARK(machineIdShell)->Name("machine_id/GetMachineID");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
