// Decode time of ax::Image per megapixel for PNG, JPEG and WebP, each against its codec
// library called bare on the same bytes in the same run (the "baseline" variant). The
// fixtures are one megapixel made by ImageMagick and cwebp into a temporary folder.

#include "BaselineReporter.h"
#include "engine/renderer/Image.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Side of the square fixture in pixels: 1000 x 1000 is one megapixel. The fixture size, the PNG
// baseline's buffer and the reported rate all depend on it.
constexpr int kSide = 1000;

// A file that cannot be opened gives an empty string, which decodeThroughImage reports as a
// missing fixture.
std::string benchImageReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Holds the encoded files in memory, so the loops decode without touching the disk. The
// constructor makes them, reads them and removes its folder.
struct ImageBenchFiles
{
    ImageBenchFiles()
    {
        // mkdtemp writes the folder's real name over the X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/vorn-bench-image-XXXXXX";
        std::string root = std::string(mkdtemp(pattern)) + "/";
        // The trailing "!" makes ImageMagick ignore the source's aspect ratio; without it
        // "1000x1000" would only be a bounding box.
        std::string size = std::to_string(kSide) + "x" + std::to_string(kSide) + "!";
        // The PNG comes first because the JPEG and WebP are encoded from it. png24: leaves out
        // alpha, matching the three bytes per pixel the baselines decode to.
        run("convert rose: -resize " + size + " png24:" + root + "in.png");
        run("convert " + root + "in.png -quality 90 " + root + "in.jpg");
        run("cwebp -quiet -q 90 " + root + "in.png -o " + root + "in.webp");
        png = benchImageReadAll(root + "in.png");
        jpeg = benchImageReadAll(root + "in.jpg");
        webp = benchImageReadAll(root + "in.webp");
        std::filesystem::remove_all(root);
    }

    // A failed command is only printed.
    static void run(const std::string& command)
    {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "bench_image: fixture command failed: %s\n", command.c_str());
    }

    std::string png;
    std::string jpeg;
    std::string webp;
};

// The fixtures are built on the first call, and later calls share the same object.
const ImageBenchFiles& benchImageFiles()
{
    static const ImageBenchFiles files;
    return files;
}

// A view of the string's own bytes, valid only while the string is alive and unchanged.
const uint8_t* bytesOf(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

// The cast comes first so the product is 64-bit: 5,000 iterations make 5,000,000,000 pixels, too
// many for 32 bits.
void reportMegapixels(benchmark::State& state)
{
    // Items are pixels: the rate column reads as pixels per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void decodeThroughImage(benchmark::State& state, const std::string& bytes)
{
    if (bytes.empty())
    {
        state.SkipWithError("fixture missing");
        return;
    }
    for (auto _ : state)
    {
        // Constructed inside the loop, so each iteration pays for a fresh image and its
        // destruction as well as the decode.
        ax::Image image;
        bool ok = image.initWithImageData(bytesOf(bytes), int64_t(bytes.size()));
        benchmark::DoNotOptimize(ok);
        if (!ok)
        {
            state.SkipWithError("decode failed");
            // SkipWithError does not leave a range-based loop by itself.
            break;
        }
    }
    reportMegapixels(state);
}

void BM_PngImage(benchmark::State& state)
{
    decodeThroughImage(state, benchImageFiles().png);
}

void BM_PngBaseline(benchmark::State& state)
{
    const std::string& bytes = benchImageFiles().png;
    // Allocated once outside the timing: 1000 x 1000 x 3 = 3,000,000 bytes.
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 3);
    for (auto _ : state)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        // Set between the two calls: the begin call fills in the file's own format, and the finish
        // call converts to the one found here.
        image.format = PNG_FORMAT_RGB;
        // A row stride of 0 means tightly packed rows, here 3,000 bytes each.
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        png_image_free(&image);
        benchmark::DoNotOptimize(pixels.data());
    }
    reportMegapixels(state);
}

void decodeJpegBare(const std::string& bytes, std::vector<uint8_t>& pixels)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytesOf(bytes), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Must follow jpeg_read_header, which sets the default, and precede jpeg_start_decompress,
    // which fixes the output layout.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    size_t rowBytes = size_t(cinfo.output_width) * 3;
    // Reallocates only on the first iteration, since the caller passes the same vector each time.
    pixels.resize(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height)
    {
        // The library advances output_scanline with each row read, so row 2 lands at byte 6,000.
        JSAMPROW row = pixels.data() + cinfo.output_scanline * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

void BM_JpegImage(benchmark::State& state)
{
    decodeThroughImage(state, benchImageFiles().jpeg);
}

void BM_JpegBaseline(benchmark::State& state)
{
    std::vector<uint8_t> pixels;
    for (auto _ : state)
    {
        decodeJpegBare(benchImageFiles().jpeg, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    reportMegapixels(state);
}

void BM_WebpImage(benchmark::State& state)
{
    decodeThroughImage(state, benchImageFiles().webp);
}

void BM_WebpBaseline(benchmark::State& state)
{
    const std::string& bytes = benchImageFiles().webp;
    for (auto _ : state)
    {
        int width = 0;
        int height = 0;
        // The library allocates the output on each call, so this baseline's time includes an
        // allocation and a free.
        uint8_t* pixels = WebPDecodeRGB(bytesOf(bytes), bytes.size(), &width, &height);
        benchmark::DoNotOptimize(pixels);
        WebPFree(pixels);
    }
    reportMegapixels(state);
}

} // namespace

BENCHMARK(BM_PngBaseline)->Name("decode_png/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngImage)->Name("decode_png/image")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBaseline)->Name("decode_jpeg/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegImage)->Name("decode_jpeg/image")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpBaseline)->Name("decode_webp/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpImage)->Name("decode_webp/image")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
