#include "engine/renderer/TGAlib.h"

#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

struct TgaDeleter
{
    void operator()(ax::TgaImage* image) const { ax::destroyTga(image); }
};
using TgaPtr = std::unique_ptr<ax::TgaImage, TgaDeleter>;

TgaPtr parse(const std::string& bytes)
{
    return TgaPtr(ax::loadTgaBuffer(reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<int64_t>(bytes.size())));
}

std::string pixelsOf(const ax::TgaImage& image)
{
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height * (image.pixelDepth / 8);
    return std::string(reinterpret_cast<const char*>(image.imageData), size);
}

// An 18-byte header with no image-ID field and no colour map, followed by the payload.
std::string craftTga(uint8_t type, int width, int height, uint8_t depth, uint8_t descriptor,
                     const std::string& payload)
{
    std::string bytes(18, '\0');
    bytes[2] = static_cast<char>(type);
    bytes[12] = static_cast<char>(width & 0xFF);
    bytes[13] = static_cast<char>((width >> 8) & 0xFF);
    bytes[14] = static_cast<char>(height & 0xFF);
    bytes[15] = static_cast<char>((height >> 8) & 0xFF);
    bytes[16] = static_cast<char>(depth);
    bytes[17] = static_cast<char>(descriptor);
    return bytes + payload;
}

std::string bgr(uint8_t b, uint8_t g, uint8_t r)
{
    return {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
}

std::string rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
}

struct MagickCase
{
    const char* name;
    const char* tgaOptions; // how ImageMagick writes the TGA from the source
    const char* rawMap;     // the reference layout ImageMagick dumps, bottom row first
    uint8_t type;
    uint8_t depth;
};

TEST(TGATest, DecodesImageMagickFilesBottomRowFirst)
{
    TempDir dir;
    const std::string source = dir.path() + "source.png";
    // Alpha varies across the row so that the 32-bit cases carry a real alpha channel.
    ASSERT_EQ(
        runCommand("convert rose: -strip -alpha set -channel A -fx 'i/w' +channel " + shellQuote(source))
            .status,
        0);

    const MagickCase cases[] = {
        {"rgb24", "-alpha off", "rgb", 2, 24},
        {"rgb24rle", "-alpha off -compress RLE", "rgb", 10, 24},
        {"rgba32", "", "rgba", 2, 32},
        {"rgba32rle", "-compress RLE", "rgba", 10, 32},
        {"grey8", "-alpha off -colorspace Gray -type Grayscale", "gray", 3, 8},
        {"rgb24top", "-alpha off -orient TopLeft", "rgb", 2, 24},
        {"rgba32rletop", "-compress RLE -orient TopLeft", "rgba", 10, 32},
    };
    for (const MagickCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string tga = dir.path() + c.name + ".tga";
        const std::string raw = dir.path() + c.name + ".raw";
        ASSERT_EQ(
            runCommand("convert " + shellQuote(source) + " " + c.tgaOptions + " " + shellQuote(tga)).status,
            0);
        // ImageMagick marks the rows it reads with the file's orientation; turned upright and
        // then flipped, they come out in the bottom-first order the parser keeps.
        ASSERT_EQ(runCommand("convert " + shellQuote(tga) + " -auto-orient -flip " + c.rawMap + ":" +
                             shellQuote(raw))
                      .status,
                  0);
        const std::string file = TempDir::read(tga);
        ASSERT_GT(file.size(), 18u);
        ASSERT_EQ(file[0], 0) << "fixture carries an image-ID field";

        TgaPtr image = parse(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->status, ax::TGA_STATUS_OK);
        EXPECT_EQ(image->type, c.type);
        EXPECT_EQ(image->pixelDepth, c.depth);
        EXPECT_EQ(image->width, 70);
        EXPECT_EQ(image->height, 46);
        EXPECT_EQ(image->flipped, 0);
        ASSERT_NE(image->imageData, nullptr);
        EXPECT_TRUE(pixelsOf(*image) == TempDir::read(raw));
    }
}

TEST(TGATest, RefusesColourMappedAndUnsupportedTypes)
{
    TempDir dir;
    const std::string palette = dir.path() + "palette.tga";
    const std::string greyRle = dir.path() + "greyrle.tga";
    ASSERT_EQ(runCommand("convert rose: -strip -type Palette " + shellQuote(palette)).status, 0);
    ASSERT_EQ(runCommand("convert rose: -strip -colorspace Gray -compress RLE " + shellQuote(greyRle)).status,
              0);

    TgaPtr mapped = parse(TempDir::read(palette));
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->type, 1);
    EXPECT_EQ(mapped->status, ax::TGA_STATUS_COLOR_MAPPED);
    EXPECT_EQ(mapped->imageData, nullptr);

    TgaPtr grey = parse(TempDir::read(greyRle));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->type, 11);
    EXPECT_EQ(grey->status, ax::TGA_STATUS_UNSUPPORTED_TYPE);
    EXPECT_EQ(grey->imageData, nullptr);
}

TEST(TGATest, SixteenBitPixelsKeepTheirStoredBytes)
{
    const std::string payload = "\x01\x02\x03\x04\x05\x06\x07\x08";
    TgaPtr image = parse(craftTga(2, 2, 2, 16, 0x20, payload));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->status, ax::TGA_STATUS_OK);
    // Only the top-first rows are reversed; the bytes within a pixel stay as stored.
    EXPECT_EQ(pixelsOf(*image), std::string("\x05\x06\x07\x08\x01\x02\x03\x04", 8));
}

TEST(TGATest, BadHeadersEndWithTheirStatus)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        int status;
        const char* line; // the refusal line, or null when none is written
    };
    const std::string pixel = bgr(1, 2, 3);
    const Case cases[] = {
        {"empty", std::string(), ax::TGA_STATUS_BAD_HEADER_OR_MEMORY, nullptr},
        {"17 bytes", craftTga(2, 1, 1, 24, 0, "").substr(0, 17), ax::TGA_STATUS_BAD_HEADER_OR_MEMORY,
         nullptr},
        {"zero width", craftTga(2, 0, 1, 24, 0, pixel), ax::TGA_STATUS_BAD_HEADER_OR_MEMORY,
         "loadTgaBuffer: unusable size 0 x 1 at 24 bits a pixel"},
        {"zero height", craftTga(10, 4, 0, 24, 0, pixel), ax::TGA_STATUS_BAD_HEADER_OR_MEMORY,
         "loadTgaBuffer: unusable size 4 x 0 at 24 bits a pixel"},
        {"negative width", craftTga(2, 0xFFFF, 1, 24, 0, pixel), ax::TGA_STATUS_BAD_HEADER_OR_MEMORY,
         "loadTgaBuffer: unusable size -1 x 1 at 24 bits a pixel"},
        {"negative height", craftTga(10, 1, 0x8000, 32, 0, pixel), ax::TGA_STATUS_BAD_HEADER_OR_MEMORY,
         "loadTgaBuffer: unusable size 1 x -32768 at 32 bits a pixel"},
        {"depth below a byte", craftTga(3, 1, 1, 4, 0, pixel), ax::TGA_STATUS_BAD_HEADER_OR_MEMORY,
         "loadTgaBuffer: unusable size 1 x 1 at 4 bits a pixel"},
        {"raw data short", craftTga(2, 2, 1, 24, 0, pixel), ax::TGA_STATUS_SHORT_DATA, nullptr},
        // 32767 x 32767 x 4 bytes wraps to a small number in 32 bits.
        {"huge raw", craftTga(2, 32767, 32767, 32, 0, pixel + pixel), ax::TGA_STATUS_SHORT_DATA, nullptr},
        {"unknown type", craftTga(7, 1, 1, 24, 0, pixel), ax::TGA_STATUS_UNSUPPORTED_TYPE, nullptr},
        // Run-length data: a packet of 1 + 3 bytes gives at most 128 pixels.
        {"run-length header only", craftTga(10, 4, 1, 24, 0, ""), ax::TGA_STATUS_SHORT_DATA, nullptr},
        {"run-length 129 pixels from one packet", craftTga(10, 129, 1, 24, 0, "\xFF" + pixel),
         ax::TGA_STATUS_SHORT_DATA, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vorn::test::LogCapture cap;
        TgaPtr image = parse(c.bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->status, c.status);
        EXPECT_EQ(image->imageData, nullptr);
        if (c.line)
            EXPECT_TRUE(cap.contains(c.line));
        else
            EXPECT_TRUE(cap.lines().empty());
    }

    EXPECT_EQ(ax::loadTgaBuffer(nullptr, 18), nullptr);
    ax::destroyTga(nullptr);
}

TEST(TGATest, HeaderFieldsAreReadAsFarAsTheBufferReaches)
{
    const std::string header = craftTga(2, 300, 200, 24, 0, "");
    TgaPtr image = parse(header.substr(0, 16));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, ax::TGA_STATUS_BAD_HEADER_OR_MEMORY);
    EXPECT_EQ(image->type, 2);
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 200);
    EXPECT_EQ(image->pixelDepth, 0);
}

TEST(TGATest, RunLengthPacketsStopAtTheEndOfTheImageAndOfTheInput)
{
    struct Case
    {
        const char* name;
        int width;
        std::string packets;
        std::string expectedPrefix; // the pixels the input defines, bottom row first
    };
    const std::string red = bgr(0, 0, 255);
    const std::string green = bgr(0, 255, 0);
    const Case cases[] = {
        // A 128-pixel run into a 3-pixel image.
        {"run past image", 3, "\xFF" + red, rgb(255, 0, 0) + rgb(255, 0, 0) + rgb(255, 0, 0)},
        // 128 literal values announced and present, image of 2.
        {"literal past image", 2, std::string("\x7F") + green + red + std::string(126 * 3, 'x'),
         rgb(0, 255, 0) + rgb(255, 0, 0)},
        // A second run after the image is full is ignored.
        {"extra packets", 2, "\x81" + green + "\x85" + red, rgb(0, 255, 0) + rgb(0, 255, 0)},
        // Three literals announced, one and a half present.
        {"literal cut short", 4, "\x02" + red + green.substr(0, 1), rgb(255, 0, 0)},
        // A run header whose value is cut off.
        {"run value cut short", 4, "\x80" + red + "\x83" + green.substr(0, 2), rgb(255, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TgaPtr image = parse(craftTga(10, c.width, 1, 24, 0, c.packets));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->status, ax::TGA_STATUS_OK);
        ASSERT_NE(image->imageData, nullptr);
        EXPECT_EQ(pixelsOf(*image).substr(0, c.expectedPrefix.size()), c.expectedPrefix);
    }
}

// Pixels the packets never reach must not carry whatever the heap held before.
TEST(TGATest, PixelsThePacketsNeverReachAreZero)
{
    constexpr int kWidth = 128;
    const std::string red = bgr(0, 0, 255);
    // A literal packet of one pixel: 4 bytes, enough for the whole row by the packet bound.
    const std::string bytes = craftTga(10, kWidth, 1, 24, 0, std::string(1, '\0') + red);
    // A block of the pixel buffer's size, dirtied and freed just before: the allocator hands
    // it out again.
    void* dirty = std::malloc(kWidth * 3);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xAA, kWidth * 3);
    std::free(dirty);
    TgaPtr image = parse(bytes);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->status, ax::TGA_STATUS_OK);
    EXPECT_EQ(pixelsOf(*image), rgb(255, 0, 0) + std::string((kWidth - 1) * 3, '\0'));
}

TEST(TGATest, LoadsFilesThroughFileUtils)
{
    TempDir dir;
    const std::string path = dir.write("two.tga", craftTga(2, 2, 1, 24, 0, bgr(1, 2, 3) + bgr(4, 5, 6)));
    TgaPtr image(ax::loadTgaFile(path));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, ax::TGA_STATUS_OK);
    EXPECT_EQ(pixelsOf(*image), rgb(3, 2, 1) + rgb(6, 5, 4));

    EXPECT_EQ(ax::loadTgaFile(dir.path() + "missing.tga"), nullptr);
    EXPECT_EQ(ax::loadTgaFile(dir.write("empty.tga", "")), nullptr);
}

} // namespace
