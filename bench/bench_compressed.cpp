// Software decoding of block-compressed textures, in megapixels a second: DXT5 against
// libsquish, ASTC through the parallel routine against libastcenc on one thread.
#include "BaselineReporter.h"

#include "engine/base/AstcDecompressJobManager.h"
#include "engine/base/JobSystem.h"
#include "engine/renderer/TextureDecoders.h"

#include <astcenc.h>
#include <benchmark/benchmark.h>
#include <squish.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

// The benchmarks share one square test picture, which is compressed on first request and kept for
// later runs. Each body fetches its blocks and allocates its output before the loop, so the timing
// covers decoding, and benchPixels turns the iteration count into a rate afterwards. The side
// divides evenly by 4 and by 8, the block footprints in use, so no block hangs over an edge. The
// parallel ASTC runs also configure a shared manager and put its settings back when they finish.
constexpr int kSide = 1024;

// A picture with gradients, edges and varying alpha, so that every block mode appears.
const std::vector<uint8_t>& benchPicture()
{
    static const std::vector<uint8_t> pixels = []
    {
        std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                // Rows are packed without padding: pixel (1, 1) starts at byte (1024 + 1) * 4 =
                // 4100.
                uint8_t* p = rgba.data() + (size_t(y) * kSide + x) * 4;
                p[0] = uint8_t(x);
                // The casts wrap, which makes the sharp edges: at row 86 the product is 258 and is
                // stored as 2, while red restarts every 256 columns.
                p[1] = uint8_t(y * 3);
                // A checkerboard of 16-pixel squares: (0, 0) gives 30 and (16, 0) gives 220.
                p[2] = uint8_t(((x / 16) ^ (y / 16)) & 1 ? 220 : 30);
                // The largest sum, 2046, gives 255, so alpha spans its range without wrapping.
                p[3] = uint8_t((x + y) / 8);
            }
        return rgba;
    }();
    return pixels;
}

const std::vector<uint8_t>& dxt5Blocks()
{
    static const std::vector<uint8_t> blocks = []
    {
        // 256 * 256 blocks of 16 bytes make 1,048,576 bytes, a quarter of the RGBA size.
        std::vector<uint8_t> out(size_t(kSide / 4) * (kSide / 4) * 16);
        squish::CompressImage(benchPicture().data(), kSide, kSide, out.data(), squish::kDxt5);
        return out;
    }();
    return blocks;
}

const std::vector<uint8_t>& astcBlocks(unsigned footprint)
{
    // One slot for footprint 4 and one for whatever else is passed. Just 8 is used besides 4; a
    // third footprint would share the second slot and get blocks of the wrong size, so it needs a
    // slot of its own.
    static std::vector<uint8_t> blocks[2];
    std::vector<uint8_t>& out = blocks[footprint == 4 ? 0 : 1];
    // An empty vector means the blocks have not been made yet.
    if (out.empty())
    {
        astcenc_config config{};
        astcenc_config_init(ASTCENC_PRF_LDR, footprint, footprint, 1, ASTCENC_PRE_FASTEST, 0, &config);
        astcenc_context* context = nullptr;
        astcenc_context_alloc(&config, 1, &context);
        // The image structure wants a mutable pointer, though compression just reads the pixels.
        void* slice = const_cast<uint8_t*>(benchPicture().data());
        astcenc_image image{kSide, kSide, 1, ASTCENC_TYPE_U8, &slice};
        const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        // Rounds partial blocks up. Footprint 8 gives 128 * 128 * 16 = 262,144 bytes, and
        // footprint 4 four times that.
        out.resize(size_t((kSide + footprint - 1) / footprint) * ((kSide + footprint - 1) / footprint) * 16);
        astcenc_compress_image(context, &image, &swizzle, out.data(), out.size(), 0);
        astcenc_context_free(context);
    }
    return out;
}

void benchPixels(benchmark::State& state)
{
    // One iteration is 1.048576 megapixels; kIsRate divides the total by the elapsed time.
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

void BM_Dxt5Baseline(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
    const auto& blocks = dxt5Blocks();
    for (auto _ : state)
    {
        squish::DecompressImage(out.data(), kSide, kSide, blocks.data(), squish::kDxt5);
        benchmark::DoNotOptimize(out.data());
    }
    benchPixels(state);
}

void BM_Dxt5Engine(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
    const auto& blocks = dxt5Blocks();
    for (auto _ : state)
    {
        ax::decodeS3tcBlocks(blocks.data(), out.data(), kSide, kSide, 5);
        benchmark::DoNotOptimize(out.data());
    }
    benchPixels(state);
}

void BM_AstcBaseline(benchmark::State& state)
{
    const unsigned footprint = unsigned(state.range(0));
    const auto& blocks = astcBlocks(footprint);
    astcenc_config config{};
    astcenc_config_init(ASTCENC_PRF_LDR, footprint, footprint, 1, ASTCENC_PRE_FASTEST,
                        ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
    void* slice = out.data();
    astcenc_image image{kSide, kSide, 1, ASTCENC_TYPE_U8, &slice};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state)
    {
        astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &swizzle, 0);
        // The context keeps track of progress through an image, and the reset readies it to decode
        // the same blocks again.
        astcenc_decompress_reset(context);
        benchmark::DoNotOptimize(out.data());
    }
    astcenc_context_free(context);
    benchPixels(state);
}

// The job count is part of the variant's name, so that each meets the baseline of its
// footprint.
template <unsigned jobs>
void BM_AstcParallel(benchmark::State& state)
{
    const unsigned footprint = unsigned(state.range(0));
    const auto& blocks = astcBlocks(footprint);
    // A static in a template exists once per job count. It is built before the timed loop and
    // outlives the function, so the pointer given to the manager stays valid throughout the run.
    static ax::JobSystem pool(8);
    auto* manager = ax::astc_decompress_job_manager::get_instance();
    manager->setJobSystem(&pool);
    manager->setJobCount(jobs);
    std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        manager->decompress_parallel_sync(blocks.data(), blocks.size(), out.data(), kSide, kSide, footprint,
                                          footprint);
        benchmark::DoNotOptimize(out.data());
    }
    // The manager is shared, so these settings would otherwise carry over into whatever uses it
    // next.
    manager->setJobCount(0);
    manager->setJobSystem(nullptr);
    benchPixels(state);
}

} // namespace

BENCHMARK(BM_Dxt5Baseline)->Name("decode_dxt5/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxt5Engine)->Name("decode_dxt5/decodeS3tcBlocks")->Unit(benchmark::kMillisecond);
// Wall-clock time is used here and in the parallel variants alike: the main thread's CPU time
// would miss work done on other threads, and the rates must share a clock to be compared.
BENCHMARK(BM_AstcBaseline)
    ->Name("decode_astc/baseline")
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AstcParallel<1>)
    ->Name("decode_astc/jobs1")
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AstcParallel<2>)
    ->Name("decode_astc/jobs2")
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AstcParallel<8>)
    ->Name("decode_astc/jobs8")
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
