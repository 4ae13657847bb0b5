#include "engine/renderer/Image.h"

#include "engine/renderer/TGAlib.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;
using vorn::test::LogCapture;
using vorn::test::TempDir;

void putLittle(Bytes& bytes, std::size_t at, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void putBig(Bytes& bytes, std::size_t at, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
}

// 18-byte TGA header and the packets after it.
Bytes tgaOf(uint8_t type, int width, int height, uint8_t depth, const Bytes& payload)
{
    Bytes bytes(18 + payload.size(), 0);
    bytes[2] = type;
    putLittle(bytes, 12, static_cast<uint64_t>(width), 2);
    putLittle(bytes, 14, static_cast<uint64_t>(height), 2);
    bytes[16] = depth;
    std::copy(payload.begin(), payload.end(), bytes.begin() + 18);
    return bytes;
}

// File header and BITMAPINFOHEADER of an uncompressed BMP, then `pixelBytes` zero bytes.
Bytes bmpOf(int32_t width, int32_t height, uint16_t bits, std::size_t pixelBytes)
{
    Bytes bytes(54 + pixelBytes, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLittle(bytes, 2, bytes.size(), 4);
    putLittle(bytes, 10, 54, 4);
    putLittle(bytes, 14, 40, 4);
    putLittle(bytes, 18, static_cast<uint32_t>(width), 4);
    putLittle(bytes, 22, static_cast<uint32_t>(height), 4);
    putLittle(bytes, 26, 1, 2);
    putLittle(bytes, 28, bits, 2);
    return bytes;
}

void appendPngChunk(Bytes& png, const char* type, const Bytes& data)
{
    Bytes chunk(8, 0);
    putBig(chunk, 0, data.size(), 4);
    for (int i = 0; i < 4; ++i)
        chunk[4 + i] = static_cast<uint8_t>(type[i]);
    chunk.insert(chunk.end(), data.begin(), data.end());
    uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    Bytes tail(4, 0);
    putBig(tail, 0, crc, 4);
    chunk.insert(chunk.end(), tail.begin(), tail.end());
    png.insert(png.end(), chunk.begin(), chunk.end());
}

// An RGBA PNG whose header declares the size; the image data is a few bytes only.
Bytes pngOf(uint32_t width, uint32_t height)
{
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header(13, 0);
    putBig(header, 0, width, 4);
    putBig(header, 4, height, 4);
    header[8] = 8;
    header[9] = 6;
    appendPngChunk(png, "IHDR", header);
    Bytes raw(64, 0);
    Bytes packed(compressBound(raw.size()));
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, raw.data(), raw.size());
    packed.resize(packedSize);
    appendPngChunk(png, "IDAT", packed);
    appendPngChunk(png, "IEND", {});
    return png;
}

// An extended WebP that declares an animated canvas of that size and holds no frame.
Bytes webpOf(uint32_t width, uint32_t height)
{
    Bytes bytes(30, 0);
    const char* tags = "RIFF\0\0\0\0WEBPVP8X";
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(tags[i]);
    putLittle(bytes, 4, bytes.size() - 8, 4);
    putLittle(bytes, 16, 10, 4);
    bytes[20] = 0x02;
    putLittle(bytes, 24, width - 1, 3);
    putLittle(bytes, 27, height - 1, 3);
    return bytes;
}

// A small JPEG from ImageMagick with the size in its frame header replaced.
Bytes jpegOf(const TempDir& dir, uint16_t width, uint16_t height)
{
    const std::string path = dir.file("small.jpg");
    const auto made =
        vorn::test::runCommand("convert -size 8x8 xc:red " + vorn::test::shellQuote(path) + " 2>&1");
    if (made.status != 0)
        return {};
    const std::string text = TempDir::read(path);
    Bytes bytes(text.begin(), text.end());
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2))
        {
            putBig(bytes, i + 5, height, 2);
            putBig(bytes, i + 7, width, 2);
            return bytes;
        }
    return {};
}

bool inImageHostileChild()
{
    return std::getenv("VORN_IMAGE_HOSTILE_CHILD") != nullptr;
}

TEST(ImageHostile, DeclaredSizesBeyondTheDataFailWithinAMemoryBudget)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_IMAGE_HOSTILE_CHILD=1", "ImageHostileChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 2 tests"), std::string::npos) << child.output;
#endif
}

TEST(ImageHostileChild, Decoders)
{
    if (!inImageHostileChild())
        GTEST_SKIP() << "runs in the child process of DeclaredSizesBeyondTheDataFailWithinAMemoryBudget";
    TempDir dir;
    const Bytes jpeg = jpegOf(dir, 20000, 20000);
    ASSERT_FALSE(jpeg.empty()) << "ImageMagick made no JPEG";

    struct Case
    {
        const char* what;
        Bytes bytes;
        std::string line;
    };
    const std::string ceiling = ", more than the 268435456 an image may have";
    const std::vector<Case> cases = {
        // 24 bytes, read as TGA: 16000 x 16000 pixels fit under the ceiling but not in the
        // packets.
        {"run-length TGA", tgaOf(10, 16000, 16000, 32, {0xFF, 1, 2, 3, 4, 0x01}),
         "unsupported image format!"},
        {"TGA beyond the ceiling", tgaOf(10, 32767, 32767, 32, {0xFF, 1, 2, 3, 4, 0x01}),
         "Image: the TGA image \"(data in memory)\" declares 32767 x 32767 pixels" + ceiling},
        // 70 bytes that the BMP decoder would read as 1 GiB of zeros.
        {"short BMP", bmpOf(16384, 16384, 32, 16),
         "Image: the BMP image \"(data in memory)\" holds 70 bytes, its 16384 x 16384 rows at 32 bits a "
         "pixel "
         "need 1073741878"},
        {"top-first short BMP", bmpOf(4096, -4096, 24, 16),
         "Image: the BMP image \"(data in memory)\" holds 70 bytes, its 4096 x 4096 rows at 24 bits a pixel "
         "need 50331702"},
        {"BMP beyond the ceiling", bmpOf(20000, 20000, 32, 16),
         "Image: the BMP image \"(data in memory)\" declares 20000 x 20000 pixels" + ceiling},
        {"PNG beyond the ceiling", pngOf(20000, 20000),
         "Image: the PNG image \"(data in memory)\" declares 20000 x 20000 pixels" + ceiling},
        {"JPEG beyond the ceiling", jpeg,
         "Image: the JPEG image \"(data in memory)\" declares 20000 x 20000 pixels" + ceiling},
        {"WebP beyond the ceiling", webpOf(20000, 20000),
         "Image: the WebP image \"(data in memory)\" declares 20000 x 20000 pixels" + ceiling},
    };
    // What the process maps now and 64 MiB more: a decoder that allocates for a declared size
    // fails in its allocation instead of taking the machine's memory.
    ASSERT_TRUE(vorn::test::capAddressSpace(64u << 20));
    for (const Case& each : cases)
    {
        LogCapture cap;
        auto* image = new ax::Image();
        EXPECT_FALSE(image->initWithImageData(each.bytes.data(), static_cast<int64_t>(each.bytes.size())))
            << each.what;
        EXPECT_EQ(image->pixelData(), nullptr) << each.what;
        EXPECT_TRUE(cap.contains(each.line)) << each.what << ": " << cap.text();
        image->release();
    }

    // The file's name is in the line.
    const std::string path = dir.file("huge.png");
    const Bytes png = pngOf(30000, 10000);
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(png.data(), 1, png.size(), file);
        std::fclose(file);
    }
    LogCapture cap;
    auto* image = new ax::Image();
    EXPECT_FALSE(image->initWithImageFile(path));
    EXPECT_TRUE(cap.contains("Image: the PNG image \"" + path + "\" declares 30000 x 10000 pixels" + ceiling))
        << cap.text();
    image->release();
}

// The parser on its own: six bytes of packets cannot give 32767 x 32767 pixels.
TEST(ImageHostileChild, RunLengthTgaParser)
{
    if (!inImageHostileChild())
        GTEST_SKIP() << "runs in the child process of DeclaredSizesBeyondTheDataFailWithinAMemoryBudget";
    const Bytes bytes = tgaOf(10, 32767, 32767, 32, {0xFF, 1, 2, 3, 4, 0x01});
    ASSERT_EQ(bytes.size(), 24u);
    ASSERT_TRUE(vorn::test::capAddressSpace(64u << 20));
    ax::TgaImage* image = ax::loadTgaBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->status, ax::TGA_STATUS_SHORT_DATA);
    EXPECT_EQ(image->imageData, nullptr);
    ax::destroyTga(image);
}

// The peak of the process's address space in bytes, from /proc; 0 when unreadable.
int64_t imageHostileVmPeak()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
    {
        if (std::sscanf(line, "VmPeak: %ld kB", &kilobytes) == 1)
            break;
    }
    std::fclose(status);
    return static_cast<int64_t>(kilobytes) * 1024;
}

// A fuzzer's input (tests/fixtures/fuzz/README): 197 bytes whose one chunk declares about 1.95 GB.
// The chunk is skipped rather than allocated, and the short file fails as any other.
TEST(ImageHostile, AChunkDeclaringGigabytesIsNotAllocated)
{
    std::FILE* file = std::fopen(VORN_FIXTURES_DIR "/fuzz/png/chunk-length-2gb.png", "rb");
    ASSERT_NE(file, nullptr);
    Bytes bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    ASSERT_EQ(bytes.size(), 197u);

    const int64_t before = imageHostileVmPeak();
    ASSERT_GT(before, 0);
    auto* image = new ax::Image();
    EXPECT_FALSE(image->initWithImageData(bytes.data(), static_cast<int64_t>(bytes.size())));
    EXPECT_EQ(image->pixelData(), nullptr);
    image->release();
    EXPECT_LT(imageHostileVmPeak() - before, int64_t(256) << 20);
}

// The BMP decoder itself, as a file whose name ends in .bmp reaches it.
class ImageHostileBmp : public ax::Image
{
public:
    using ax::Image::decodeBmp;
};

// A header cut short still declares its size, and the ceiling applies to it.
TEST(ImageHostile, ABmpCutInsideItsHeaderIsRefusedByItsDeclaredSize)
{
    std::FILE* file = std::fopen(VORN_FIXTURES_DIR "/fuzz/bmp/header-cut-59144x8197.bmp", "rb");
    ASSERT_NE(file, nullptr);
    Bytes bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    ASSERT_EQ(bytes.size(), 32u);

    vorn::test::LogCapture log;
    const int64_t before = imageHostileVmPeak();
    ASSERT_GT(before, 0);
    auto* image = new ImageHostileBmp();
    EXPECT_FALSE(image->decodeBmp(bytes.data(), static_cast<int64_t>(bytes.size())));
    EXPECT_EQ(image->pixelData(), nullptr);
    image->release();
    EXPECT_LT(imageHostileVmPeak() - before, int64_t(256) << 20);
    EXPECT_TRUE(log.contains("declares 59144 x 8197 pixels")) << log.text();
}

// Bytes that are no BMP are not decoded by the BMP decoder: 20 bytes whose TGA header declares
// 16942 x 11853 pixels were decoded as that TGA, 800 MB, past every check of the BMP's own layout.
TEST(ImageHostile, TheBmpDecoderDecodesNothingButABmp)
{
    const Bytes bytes = {0x42, 0x00, 0x02, 0x00, 0x00, 0x2e, 0x00, 0x20, 0x00, 0xff,
                         0xff, 0x00, 0x2e, 0x42, 0x4d, 0x2e, 0x20, 0xa3, 0xff, 0xff};
    const int64_t before = imageHostileVmPeak();
    ASSERT_GT(before, 0);
    auto* image = new ImageHostileBmp();
    EXPECT_FALSE(image->decodeBmp(bytes.data(), static_cast<int64_t>(bytes.size())));
    EXPECT_EQ(image->pixelData(), nullptr);
    image->release();
    EXPECT_LT(imageHostileVmPeak() - before, int64_t(64) << 20);
}

bool inImageWrappedChild()
{
    return std::getenv("VORN_IMAGE_WRAPPED_CHILD") != nullptr;
}

// A wrapped image unpacks no further than the size its header declares can need.
TEST(ImageHostile, WrappedImagesUnpackNoFurtherThanTheirDeclaredSize)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_IMAGE_WRAPPED_CHILD=1", "ImageWrappedChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

// A 1 x 1 PNG followed by 200 MiB of zeros, wrapped by gzip and in a CCZ container whose
// header declares all of it: each fails within 64 MiB, with one line naming its file.
TEST(ImageWrappedChild, OneByOnePixelAndTwoHundredMebibytesOfZeros)
{
    if (!inImageWrappedChild())
        GTEST_SKIP() << "runs in the child process of WrappedImagesUnpackNoFurtherThanTheirDeclaredSize";
    TempDir dir;
    const std::string png = dir.file("dot.png");
    const std::string gz = dir.file("dot.png.gz");
    const std::string ccz = dir.file("dot.ccz");
    const auto drawn =
        vorn::test::runCommand("convert -size 1x1 xc:red " + vorn::test::shellQuote(png) + " 2>&1");
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    const std::string script =
        "import gzip, zlib, struct, sys\n"
        "d = open(sys.argv[1], 'rb').read() + bytes(200 << 20)\n"
        "open(sys.argv[2], 'wb').write(gzip.compress(d, 9))\n"
        "open(sys.argv[3], 'wb').write(b'CCZ!' + struct.pack('>HHII', 0, 2, 0, len(d)) + "
        "zlib.compress(d, 9))\n";
    const auto wrapped = vorn::test::runCommand("python3 -c " + vorn::test::shellQuote(script) + " " + png +
                                                " " + gz + " " + ccz + " 2>&1");
    ASSERT_EQ(wrapped.status, 0) << wrapped.output;

    const struct
    {
        std::string path;
        std::string line;
    } cases[] = {
        {gz, "Image: the wrapped image \"" + gz +
                 "\" unpacks to more than the 65541 bytes that its 1 x 1 pixels can need\n"},
        {ccz, "Image: the wrapped image \"" + ccz +
                  "\" declares more unpacked bytes than the 65541 that its 1 x 1 pixels can need\n"},
    };
    ASSERT_TRUE(vorn::test::capAddressSpace(64u << 20));
    for (const auto& c : cases)
    {
        LogCapture cap;
        auto* image = new ax::Image();
        EXPECT_FALSE(image->initWithImageFile(c.path)) << c.path;
        EXPECT_EQ(image->pixelData(), nullptr) << c.path;
        EXPECT_TRUE(cap.contains(c.line)) << cap.text();
        EXPECT_FALSE(cap.contains("ZipUtils")) << cap.text();
        image->release();
    }
}

// The ceiling is a setting; a smaller one refuses what the default takes.
TEST(ImageHostile, TheCeilingIsASetting)
{
    EXPECT_EQ(ax::Image::getMaxPixelCount(), int64_t{16384} * 16384);
    const Bytes bmp = bmpOf(4, 4, 32, 64);
    {
        ax::Image image;
        EXPECT_TRUE(image.initWithImageData(bmp.data(), static_cast<int64_t>(bmp.size())));
        EXPECT_EQ(image.getWidth(), 4);
    }
    ax::Image::setMaxPixelCount(15);
    LogCapture cap;
    {
        ax::Image image;
        EXPECT_FALSE(image.initWithImageData(bmp.data(), static_cast<int64_t>(bmp.size())));
    }
    ax::Image::setMaxPixelCount(int64_t{16384} * 16384);
    EXPECT_TRUE(cap.contains("declares 4 x 4 pixels, more than the 15 an image may have")) << cap.text();
}

} // namespace
