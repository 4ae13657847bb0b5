/*
 * Pins the pixel format table, the rules for what a GPU accepts, and the conversions between
 * formats. Formats are often given as raw numbers, so the tests also fix the enum's order: 0 to 19
 * are compressed, 20 to 29 are not. The conversion tests share one contract: a successful
 * conversion returns the target format and a new malloc buffer that the caller frees, while a
 * refused one returns the source format and the input pointer itself. Log captures check which
 * warning, if any, goes with each outcome.
 */
#include "engine/renderer/backend/PixelFormat.h"
#include "engine/base/Configuration.h"
#include "engine/base/Value.h"
#include "engine/renderer/backend/PixelFormatUtils.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using ax::backend::convertPixels;
using ax::backend::GPUFormatSupport;
using ax::backend::PixelFormat;
using ax::backend::pixelLayoutOf;

namespace
{

using Bytes = std::vector<uint8_t>;

// Lets the tests use numbers in loops, including ones that have no enumerator, such as 30.
PixelFormat formatOf(uint32_t value)
{
    return static_cast<PixelFormat>(value);
}

// Runs one conversion and frees a converted output, keeping a copy of what it held.
struct Converted
{
    PixelFormat result;
    // True when the output pointer is the input pointer, meaning that no new buffer was made.
    bool passedThrough;
    Bytes bytes;
};

Converted convert(const Bytes& input, PixelFormat src, PixelFormat dst)
{
    uint8_t* out = nullptr;
    // Starts at a length no test expects, so a conversion that forgets to set it can't pass by
    // chance.
    size_t outLen = 12345;
    const PixelFormat result = convertPixels(input.data(), input.size(), src, dst, out, outLen);
    Converted converted{result, out == input.data(), {}};
    if (out)
        converted.bytes.assign(out, out + outLen);
    // On a pass-through, out points into the input vector, which owns that memory; freeing it here
    // would corrupt the heap. The bytes have been copied by now, so a converted buffer can go.
    if (out != input.data())
        std::free(out);
    return converted;
}

} // namespace

TEST(PixelFormatLayout, TableHoldsEveryFormat)
{
    struct Row
    {
        // bpp is rounded up to whole bits where a block doesn't divide evenly: ASTC5x5 packs 16 *
        // 8 = 128 bits into 25 pixels, 5.12 each, and is listed as 6. It is therefore too coarse
        // for computing data sizes of such formats; the block fields are exact.
        uint8_t bpp, blockWidth, blockHeight, bytesPerBlock, minBlockX, minBlockY;
        bool alpha;
        std::string name;
    };
    // A row's position is its enum value, so the order matters as much as the contents.
    // Uncompressed formats count as 1 by 1 blocks, with bytesPerBlock equal to bpp / 8. The PVRTC
    // rows alone need at least 2 blocks in each direction.
    const std::vector<Row> expected = {
        {4, 4, 4, 8, 2, 2, false, "PVRTC4"},    {4, 4, 4, 8, 2, 2, true, "PVRTC4A"},
        {2, 8, 4, 8, 2, 2, false, "PVRTC2"},    {2, 8, 4, 8, 2, 2, true, "PVRTC2A"},
        {4, 4, 4, 8, 1, 1, false, "ETC1"},      {4, 4, 4, 8, 1, 1, false, "ETC2"},
        {8, 4, 4, 16, 1, 1, true, "ETC2A"},     {4, 4, 4, 8, 1, 1, true, "BC1"},
        {8, 4, 4, 16, 1, 1, true, "BC2"},       {8, 4, 4, 16, 1, 1, true, "BC3"},
        {4, 4, 4, 8, 1, 1, false, "ATC"},       {8, 4, 4, 16, 1, 1, true, "ATCE"},
        {8, 4, 4, 16, 1, 1, true, "ATCI"},      {8, 4, 4, 16, 1, 1, true, "ASTC4x4"},
        {6, 5, 5, 16, 1, 1, true, "ASTC5x5"},   {4, 6, 6, 16, 1, 1, true, "ASTC6x6"},
        {4, 8, 5, 16, 1, 1, true, "ASTC8x5"},   {3, 8, 6, 16, 1, 1, true, "ASTC8x6"},
        {2, 8, 8, 16, 1, 1, true, "ASTC8x8"},   {3, 10, 5, 16, 1, 1, true, "ASTC10x5"},
        {32, 1, 1, 4, 1, 1, true, "RGBA8"},     {32, 1, 1, 4, 1, 1, true, "BGRA8"},
        {24, 1, 1, 3, 1, 1, false, "RGB8"},     {16, 1, 1, 2, 1, 1, false, "R5G6B5"},
        {16, 1, 1, 2, 1, 1, true, "RGBA4"},     {16, 1, 1, 2, 1, 1, true, "RGB5A1"},
        {8, 1, 1, 1, 1, 1, true, "R8"},         {16, 1, 1, 2, 1, 1, true, "RG8"},
        {128, 1, 1, 16, 1, 1, true, "RGBA32F"}, {32, 1, 1, 4, 1, 1, false, "D24S8"},
    };
    // Stops the test when a format is added without a row here, before the loop pairs rows with
    // the wrong values.
    ASSERT_EQ(expected.size(), static_cast<size_t>(PixelFormat::COUNT));
    for (uint32_t value = 0; value < expected.size(); ++value)
    {
        SCOPED_TRACE(value);
        const auto& layout = pixelLayoutOf(formatOf(value));
        const Row& row = expected[value];
        EXPECT_EQ(layout.bpp, row.bpp);
        EXPECT_EQ(layout.blockWidth, row.blockWidth);
        EXPECT_EQ(layout.blockHeight, row.blockHeight);
        EXPECT_EQ(layout.bytesPerBlock, row.bytesPerBlock);
        EXPECT_EQ(layout.minBlockX, row.minBlockX);
        EXPECT_EQ(layout.minBlockY, row.minBlockY);
        EXPECT_EQ(layout.alpha, row.alpha);
        // Must be fatal, because the next line compares the characters behind the pointer.
        ASSERT_NE(layout.name, nullptr);
        EXPECT_EQ(layout.name, row.name);
        // Compressed formats fill the first 20 values, so a new one inserted elsewhere would break
        // this rule.
        EXPECT_EQ(ax::backend::isCompressed(formatOf(value)), value < 20);
    }
}

TEST(PixelFormatLayout, ValuesWithoutLayoutAreAllZero)
{
    // 30 is the first value after the table and 0xFFFF is NONE. 0x10000 would turn into 0, and so
    // find the PVRTC4 layout, if the lookup cut the value to 16 bits.
    for (uint32_t value : {30u, 31u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(value);
        const auto& layout = pixelLayoutOf(formatOf(value));
        EXPECT_EQ(layout.bpp, 0);
        EXPECT_EQ(layout.blockWidth, 0);
        EXPECT_EQ(layout.blockHeight, 0);
        EXPECT_EQ(layout.bytesPerBlock, 0);
        EXPECT_EQ(layout.minBlockX, 0);
        EXPECT_EQ(layout.minBlockY, 0);
        EXPECT_FALSE(layout.alpha);
        // Callers get an empty name instead of a null one, so they can print it without a check.
        ASSERT_NE(layout.name, nullptr);
        EXPECT_STREQ(layout.name, "");
        EXPECT_FALSE(ax::backend::isCompressed(formatOf(value)));
    }
    EXPECT_EQ(static_cast<uint32_t>(PixelFormat::NONE), 0xFFFFu);
}

TEST(PixelFormatSupport, GPUAcceptsFormatsOfSupportedFamilies)
{
    using Flag = bool GPUFormatSupport::*;
    struct Family
    {
        Flag flag;
        std::vector<uint32_t> formats;
    };
    // Value 4, ETC1, is listed under two families, since either flag is enough for it.
    const std::vector<Family> families = {
        {&GPUFormatSupport::pvrtc, {0, 1, 2, 3}}, {&GPUFormatSupport::etc1, {4}},
        {&GPUFormatSupport::etc2, {4, 5, 6}},     {&GPUFormatSupport::s3tc, {7, 8, 9}},
        {&GPUFormatSupport::atitc, {10, 11, 12}}, {&GPUFormatSupport::astc, {13, 14, 15, 16, 17, 18, 19}},
        {&GPUFormatSupport::bgra8888, {21}},
    };
    GPUFormatSupport all;
    for (const auto& family : families)
        all.*family.flag = true;

    // Each family is tried from both sides: its flag alone must be enough for its formats, and
    // with every other flag set its formats must still be refused. The second half catches a
    // format tied to the wrong flag.
    for (const auto& family : families)
    {
        GPUFormatSupport only;
        only.*family.flag = true;
        GPUFormatSupport allBut = all;
        allBut.*family.flag = false;
        for (uint32_t value : family.formats)
        {
            SCOPED_TRACE(value);
            EXPECT_TRUE(ax::backend::isAcceptedByGPU(formatOf(value), only));
            // ETC1 data also goes to an ETC2 device.
            const bool otherFamilyTakesIt = value == 4;
            EXPECT_EQ(ax::backend::isAcceptedByGPU(formatOf(value), allBut), otherFamilyTakesIt);
        }
    }

    // With no flags set, the uncompressed formats pass except 21, BGRA8, which has a flag of its
    // own.
    const GPUFormatSupport none;
    for (uint32_t value : {20u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u})
        EXPECT_TRUE(ax::backend::isAcceptedByGPU(formatOf(value), none)) << value;
    for (uint32_t value : {0u, 4u, 9u, 13u, 21u, 30u, 0xFFFFu})
        EXPECT_FALSE(ax::backend::isAcceptedByGPU(formatOf(value), none)) << value;
    // Values without a layout are refused even when every family is supported.
    for (uint32_t value : {30u, 0xFFFFu})
        EXPECT_FALSE(ax::backend::isAcceptedByGPU(formatOf(value), all)) << value;
}

TEST(PixelFormatSupport, DeviceFormat)
{
    GPUFormatSupport none;
    GPUFormatSupport etc1;
    etc1.etc1 = true;
    GPUFormatSupport etc2;
    etc2.etc2 = true;
    GPUFormatSupport pvrtc;
    pvrtc.pvrtc = true;
    GPUFormatSupport allButEtcPvrtc;
    // Turns on the families that can't help with ETC1 or PVRTC data, to show that they don't
    // prevent the fallback to RGBA8.
    allButEtcPvrtc.s3tc = allButEtcPvrtc.atitc = allButEtcPvrtc.astc = allButEtcPvrtc.bgra8888 = true;

    struct Case
    {
        PixelFormat format;
        GPUFormatSupport support;
        PixelFormat expected;
    };
    GPUFormatSupport etc1And2 = etc1;
    etc1And2.etc2 = true;
    // Only ETC1 and PVRTC are replaced here. ETC1 stays as it is if the device takes it, even when
    // ETC2 is there too; otherwise it becomes ETC2_RGB, and without both it becomes RGBA8. Other
    // formats come back unchanged even when the device lacks them, as S3TC_DXT5 with no flags
    // shows, so the result alone doesn't prove that the GPU accepts it.
    const std::vector<Case> cases = {
        {PixelFormat::ETC1, etc1, PixelFormat::ETC1},
        {PixelFormat::ETC1, etc1And2, PixelFormat::ETC1},
        {PixelFormat::ETC1, etc2, PixelFormat::ETC2_RGB},
        {PixelFormat::ETC1, none, PixelFormat::RGBA8},
        {PixelFormat::ETC1, pvrtc, PixelFormat::RGBA8},
        {PixelFormat::PVRTC4, pvrtc, PixelFormat::PVRTC4},
        {PixelFormat::PVRTC2A, pvrtc, PixelFormat::PVRTC2A},
        {PixelFormat::PVRTC2A, none, PixelFormat::RGBA8},
        {PixelFormat::PVRTC4A, allButEtcPvrtc, PixelFormat::RGBA8},
        {PixelFormat::S3TC_DXT5, none, PixelFormat::S3TC_DXT5},
        {PixelFormat::ETC2_RGBA, none, PixelFormat::ETC2_RGBA},
        {PixelFormat::ASTC8x8, none, PixelFormat::ASTC8x8},
        {PixelFormat::BGRA8, none, PixelFormat::BGRA8},
        {PixelFormat::R8, none, PixelFormat::R8},
        {PixelFormat::NONE, none, PixelFormat::NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ax::backend::deviceFormatFor(c.format, c.support), c.expected)
            << static_cast<uint32_t>(c.format);
}

TEST(PixelFormatSupport, FlagsComeFromConfiguration)
{
    // Drops values left in the singleton by earlier tests, so that the first read sees missing
    // keys, which must count as false.
    ax::Configuration::destroyInstance();
    auto* configuration = ax::Configuration::getInstance();
    const GPUFormatSupport unset = GPUFormatSupport::fromConfiguration();
    EXPECT_FALSE(unset.pvrtc || unset.etc1 || unset.etc2 || unset.s3tc || unset.atitc || unset.astc ||
                 unset.bgra8888);

    // Mixing true and false makes several swapped keys visible, and shows that a key that is
    // present but false stays false.
    configuration->setValue("supports_PVRTC", ax::Value(false));
    configuration->setValue("supports_ETC1", ax::Value(false));
    configuration->setValue("supports_ETC2", ax::Value(true));
    configuration->setValue("supports_S3TC", ax::Value(true));
    configuration->setValue("supports_ATITC", ax::Value(false));
    configuration->setValue("supports_ASTC", ax::Value(true));
    configuration->setValue("supports_BGRA8888", ax::Value(true));
    const GPUFormatSupport support = GPUFormatSupport::fromConfiguration();
    // The flags were copied into support, so the singleton can go before they are checked; later
    // tests then don't inherit these settings.
    ax::Configuration::destroyInstance();

    EXPECT_FALSE(support.pvrtc);
    EXPECT_FALSE(support.etc1);
    EXPECT_TRUE(support.etc2);
    EXPECT_TRUE(support.s3tc);
    EXPECT_FALSE(support.atitc);
    EXPECT_TRUE(support.astc);
    EXPECT_TRUE(support.bgra8888);
    EXPECT_EQ(ax::backend::deviceFormatFor(PixelFormat::ETC1, support), PixelFormat::ETC2_RGB);
}

// Expected bytes follow the channel formulas, 16-bit words little-endian.
TEST(PixelFormatConvert, EverySupportedPair)
{
    struct Case
    {
        PixelFormat src, dst;
        Bytes input, expected;
    };
    // Narrowing drops the low bits without rounding. Grey 0xA5 to RGB565 gives 0xA5 >> 3 = 20 for
    // red and blue and 0xA5 >> 2 = 41 for green; the word is 0xA534, stored as 0x34, 0xA5. R8
    // takes a single channel from its source: the second byte of RG8, the first byte of RGB8 and
    // RGBA8.
    const std::vector<Case> cases = {
        // Alpha of R8 to RGBA8 is the grey value; the other targets are opaque.
        {PixelFormat::R8,
         PixelFormat::RGBA8,
         {0x00, 0xA5, 0xFF},
         {0x00, 0x00, 0x00, 0x00, 0xA5, 0xA5, 0xA5, 0xA5, 0xFF, 0xFF, 0xFF, 0xFF}},
        {PixelFormat::R8,
         PixelFormat::RGB8,
         {0x00, 0xA5, 0xFF},
         {0x00, 0x00, 0x00, 0xA5, 0xA5, 0xA5, 0xFF, 0xFF, 0xFF}},
        {PixelFormat::R8, PixelFormat::RGB565, {0x00, 0xA5, 0xFF}, {0x00, 0x00, 0x34, 0xA5, 0xFF, 0xFF}},
        {PixelFormat::R8, PixelFormat::RGBA4, {0x00, 0xA5, 0xFF}, {0x0F, 0x00, 0xAF, 0xAA, 0xFF, 0xFF}},
        {PixelFormat::R8, PixelFormat::RGB5A1, {0x00, 0xA5, 0xFF}, {0x01, 0x00, 0x29, 0xA5, 0xFF, 0xFF}},
        {PixelFormat::R8, PixelFormat::RG8, {0x00, 0xA5, 0xFF}, {0x00, 0xFF, 0xA5, 0xFF, 0xFF, 0xFF}},
        // RG8 spreads as (X, Y, X, Y).
        {PixelFormat::RG8,
         PixelFormat::RGBA8,
         {10, 200, 0xA5, 0x3C},
         {10, 200, 10, 200, 0xA5, 0x3C, 0xA5, 0x3C}},
        {PixelFormat::RG8, PixelFormat::RGB8, {10, 200, 0xA5, 0x3C}, {10, 200, 10, 0xA5, 0x3C, 0xA5}},
        {PixelFormat::RG8, PixelFormat::RGB565, {10, 200, 0xA5, 0x3C}, {0x41, 0x0E, 0xF4, 0xA1}},
        {PixelFormat::RG8, PixelFormat::RGBA4, {10, 200, 0xA5, 0x3C}, {0x0C, 0x0C, 0xA3, 0xA3}},
        {PixelFormat::RG8, PixelFormat::RGB5A1, {10, 200, 0xA5, 0x3C}, {0x43, 0x0E, 0xE8, 0xA1}},
        {PixelFormat::RG8, PixelFormat::R8, {10, 200, 0xA5, 0x3C}, {200, 0x3C}},
        {PixelFormat::RGB8,
         PixelFormat::RGBA8,
         {0xA5, 0x3C, 0xF1, 0x12, 0xFE, 0x07},
         {0xA5, 0x3C, 0xF1, 0xFF, 0x12, 0xFE, 0x07, 0xFF}},
        {PixelFormat::RGB8,
         PixelFormat::RGB565,
         {0xA5, 0x3C, 0xF1, 0x12, 0xFE, 0x07},
         {0xFE, 0xA1, 0xE0, 0x17}},
        {PixelFormat::RGB8,
         PixelFormat::RGBA4,
         {0xA5, 0x3C, 0xF1, 0x12, 0xFE, 0x07},
         {0xFF, 0xA3, 0x0F, 0x1F}},
        {PixelFormat::RGB8,
         PixelFormat::RGB5A1,
         {0xA5, 0x3C, 0xF1, 0x12, 0xFE, 0x07},
         {0xFD, 0xA1, 0xC1, 0x17}},
        {PixelFormat::RGB8, PixelFormat::R8, {0xA5, 0x3C, 0xF1, 0x12, 0xFE, 0x07}, {0xA5, 0x12}},
        {PixelFormat::RGB8, PixelFormat::RG8, {0xA5, 0x3C, 0xF1, 0x12, 0xFE, 0x07}, {0xA5, 0x3C, 0x12, 0xFE}},
        {PixelFormat::RGBA8,
         PixelFormat::RGB8,
         {10, 20, 30, 128, 0xA5, 0x3C, 0xF1, 0x7F},
         {10, 20, 30, 0xA5, 0x3C, 0xF1}},
        {PixelFormat::RGBA8,
         PixelFormat::RGB565,
         {10, 20, 30, 128, 0xA5, 0x3C, 0xF1, 0x7F},
         {0xA3, 0x08, 0xFE, 0xA1}},
        {PixelFormat::RGBA8,
         PixelFormat::RGBA4,
         {10, 20, 30, 128, 0xA5, 0x3C, 0xF1, 0x7F},
         {0x18, 0x01, 0xF7, 0xA3}},
        // Alpha 128 sets the RGB5A1 alpha bit, 127 clears it.
        {PixelFormat::RGBA8,
         PixelFormat::RGB5A1,
         {10, 20, 30, 128, 0xA5, 0x3C, 0xF1, 0x7F},
         {0x87, 0x08, 0xFC, 0xA1}},
        {PixelFormat::RGBA8, PixelFormat::R8, {10, 20, 30, 128, 0xA5, 0x3C, 0xF1, 0x7F}, {10, 0xA5}},
        {PixelFormat::RGBA8,
         PixelFormat::RG8,
         {10, 20, 30, 128, 0xA5, 0x3C, 0xF1, 0x7F},
         {10, 20, 0xA5, 0x3C}},
        // RGB565 white widens to 248, 252, 248; RGBA4 channels scale by 17.
        {PixelFormat::RGB565,
         PixelFormat::RGBA8,
         {0xFF, 0xFF, 0x34, 0x12},
         {248, 252, 248, 255, 0x10, 0x44, 0xA0, 0xFF}},
        {PixelFormat::RGBA4,
         PixelFormat::RGBA8,
         {0xF0, 0xF0, 0x34, 0x12},
         {255, 0, 255, 0, 0x11, 0x22, 0x33, 0x44}},
        {PixelFormat::RGB5A1,
         PixelFormat::RGBA8,
         {0xCD, 0xAB, 0x34, 0x12},
         {0xA8, 0x78, 0x30, 0xFF, 0x10, 0x40, 0xD0, 0x00}},
        {PixelFormat::BGRA8,
         PixelFormat::RGBA8,
         {1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0},
         {3, 2, 1, 4, 0xC0, 0xB0, 0xA0, 0xD0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << static_cast<uint32_t>(c.src) << " to " << static_cast<uint32_t>(c.dst));
        vorn::test::LogCapture cap;
        const Converted converted = convert(c.input, c.src, c.dst);
        EXPECT_EQ(converted.result, c.dst);
        // Guards the ownership rule: a converted result must live in a buffer other than the
        // input.
        EXPECT_FALSE(converted.passedThrough);
        EXPECT_EQ(converted.bytes, c.expected);
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
    }
}

// Widening a 16-bit format to RGBA8 and narrowing it back restores every word, which
// pins each channel's place in both directions.
TEST(PixelFormatConvert, SixteenBitFormatsRoundTripThroughRGBA8)
{
    Bytes words(65536 * 2);
    // Fills the buffer with every 16-bit value once, low byte first: 0x1234 is stored as 0x34,
    // 0x12.
    for (uint32_t p = 0; p < 65536; ++p)
    {
        words[2 * p] = static_cast<uint8_t>(p & 0xFF);
        words[2 * p + 1] = static_cast<uint8_t>(p >> 8);
    }
    for (PixelFormat format : {PixelFormat::RGB565, PixelFormat::RGBA4, PixelFormat::RGB5A1})
    {
        SCOPED_TRACE(static_cast<uint32_t>(format));
        const Converted wide = convert(words, format, PixelFormat::RGBA8);
        ASSERT_EQ(wide.result, PixelFormat::RGBA8);
        ASSERT_EQ(wide.bytes.size(), 65536u * 4);
        // The way back loses nothing because widening keeps the significant bits at the top: a
        // 5-bit 20 becomes 160, and 160 >> 3 is 20 again. A 4-bit value times 17 keeps itself in
        // the upper half, and a set alpha bit becomes 255, above the threshold of 128.
        const Converted back = convert(wide.bytes, PixelFormat::RGBA8, format);
        ASSERT_EQ(back.result, format);
        EXPECT_TRUE(back.bytes == words);
    }
}

TEST(PixelFormatConvert, SameFormatHandsBackTheInput)
{
    const Bytes input = {1, 2, 3, 4, 5, 6, 7, 8};
    // Includes compressed formats' value 0 and NONE, so equal formats must be accepted whether or
    // not a conversion exists for them.
    for (uint32_t value : {0u, 20u, 21u, 22u, 26u, 28u, 29u, 0xFFFFu})
    {
        SCOPED_TRACE(value);
        vorn::test::LogCapture cap;
        uint8_t* out = nullptr;
        size_t outLen = 0;
        EXPECT_EQ(convertPixels(input.data(), input.size(), formatOf(value), formatOf(value), out, outLen),
                  formatOf(value));
        EXPECT_EQ(out, input.data());
        EXPECT_EQ(outLen, input.size());
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
    }
}

TEST(PixelFormatConvert, UnsupportedPairsPassThroughWithTheirWarning)
{
    const std::string tail = ", we will use it's origin format PixelFormat::";
    struct Case
    {
        PixelFormat src, dst;
        std::string warning; // empty: no message at all
    };
    // Texts are matched literally, including names that differ from the enumerators: R8 is logged
    // as L8, and RG8 appears as LA8 and then RG8 in one message. The IDs are enum values, so 21 is
    // BGRA8. Sources such as S3TC_DXT1 get a shorter message, and BGRA8 to RGB8 is refused
    // silently.
    const std::vector<Case> cases = {
        {PixelFormat::R8, PixelFormat::BGRA8,
         "Can not convert image format PixelFormat::L8 to format ID:21" + tail + "L8"},
        {PixelFormat::RG8, PixelFormat::D24S8,
         "Can not convert image format PixelFormat::LA8 to format ID:29" + tail + "RG8"},
        {PixelFormat::RGB8, PixelFormat::BGRA8,
         "Can not convert image format PixelFormat::RGB8 to format ID:21" + tail + "RGB8"},
        {PixelFormat::RGBA8, PixelFormat::BGRA8,
         "Can not convert image format PixelFormat::RGBA8 to format ID:21" + tail + "RGBA8"},
        {PixelFormat::RGB565, PixelFormat::RGB8,
         "Can not convert image format PixelFormat::RGB565 to format ID:22" + tail + "RGB565"},
        {PixelFormat::RGBA4, PixelFormat::R8,
         "Can not convert image format PixelFormat::RGBA444 to format ID:26" + tail + "RGBA4"},
        {PixelFormat::RGB5A1, PixelFormat::RGBA4,
         "Can not convert image format PixelFormat::RGB5A1 to format ID:24" + tail + "RGB51A"},
        {PixelFormat::R8, PixelFormat::NONE,
         "Can not convert image format PixelFormat::L8 to format ID:65535" + tail + "L8"},
        {PixelFormat::S3TC_DXT1, PixelFormat::RGBA8, "unsupported conversion from format 7 to format 20"},
        {PixelFormat::RGBA32F, PixelFormat::RGBA8, "unsupported conversion from format 28 to format 20"},
        {PixelFormat::NONE, PixelFormat::RGBA8, "unsupported conversion from format 65535 to format 20"},
        {PixelFormat::BGRA8, PixelFormat::RGB8, ""},
    };
    const Bytes input = {10, 20, 30, 40, 50, 60, 70, 80};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << static_cast<uint32_t>(c.src) << " to " << static_cast<uint32_t>(c.dst));
        vorn::test::LogCapture cap;
        uint8_t* out = nullptr;
        size_t outLen = 0;
        // The returned format is the caller's sign that nothing was converted; the bytes must be
        // treated as src, not as the dst that was asked for.
        EXPECT_EQ(convertPixels(input.data(), input.size(), c.src, c.dst, out, outLen), c.src);
        EXPECT_EQ(out, input.data());
        EXPECT_EQ(outLen, input.size());
        const auto lines = cap.lines();
        if (c.warning.empty())
        {
            EXPECT_TRUE(lines.empty()) << cap.text();
            continue;
        }
        // Fatal, because the checks below index the first line.
        ASSERT_EQ(lines.size(), 1u) << cap.text();
        EXPECT_EQ(lines[0].text, c.warning + "\n");
        EXPECT_EQ(lines[0].level, static_cast<int>(ax::LogLevel::Warn));
    }
}

TEST(PixelFormatConvert, PerSourceRoutinesKeepTheSameContract)
{
    const Bytes input = {10, 200, 30, 40};
    const Converted viaRoutine = [&]
    {
        uint8_t* out = nullptr;
        size_t outLen = 0;
        const PixelFormat result =
            ax::backend::convertFromRG8(input.data(), input.size(), PixelFormat::RGBA8, out, outLen);
        // Copies the bytes before the buffer is freed, as the result outlives it.
        Converted c{result, out == input.data(), Bytes(out, out + outLen)};
        std::free(out);
        return c;
    }();
    EXPECT_EQ(viaRoutine.result, PixelFormat::RGBA8);
    EXPECT_EQ(viaRoutine.bytes, (Bytes{10, 200, 10, 200, 30, 40, 30, 40}));

    vorn::test::LogCapture cap;
    uint8_t* out = nullptr;
    size_t outLen = 0;
    // Called directly, a routine must handle an unsupported target as convertPixels does: same
    // pointer, same length, source format and a warning.
    EXPECT_EQ(ax::backend::convertFromRGB565(input.data(), input.size(), PixelFormat::RGB8, out, outLen),
              PixelFormat::RGB565);
    EXPECT_EQ(out, input.data());
    EXPECT_EQ(outLen, input.size());
    EXPECT_TRUE(cap.contains("PixelFormat::RGB565 to format ID:22", static_cast<int>(ax::LogLevel::Warn)));
}

TEST(PixelFormatConvert, TrailingPartialPixelsAreIgnored)
{
    struct Case
    {
        PixelFormat src, dst;
        size_t inputLen, outputLen;
    };
    // The output length is whole input pixels times the target's pixel size. Seven bytes of RGBA8
    // hold 7 / 4 = 1 pixel, so RGB8 gets 3 bytes; two bytes of RGB8 hold none, so the length is 0.
    const std::vector<Case> cases = {
        {PixelFormat::RGBA8, PixelFormat::RGB8, 7, 3},   {PixelFormat::RGB8, PixelFormat::RGBA8, 2, 0},
        {PixelFormat::RG8, PixelFormat::RGBA8, 3, 4},    {PixelFormat::RG8, PixelFormat::R8, 5, 2},
        {PixelFormat::RGB565, PixelFormat::RGBA8, 5, 8}, {PixelFormat::BGRA8, PixelFormat::RGBA8, 6, 4},
        {PixelFormat::R8, PixelFormat::RGBA8, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << static_cast<uint32_t>(c.src) << " to "
                                        << static_cast<uint32_t>(c.dst) << ", " << c.inputLen << " bytes");
        const Bytes input(c.inputLen, 0x5A);
        uint8_t* out = nullptr;
        // Starts away from 0, so the empty conversions must really write their length.
        size_t outLen = 99;
        EXPECT_EQ(convertPixels(input.data(), input.size(), c.src, c.dst, out, outLen), c.dst);
        EXPECT_EQ(outLen, c.outputLen);
        // Even an empty conversion is a buffer of its own, which the caller frees.
        ASSERT_NE(out, nullptr);
        EXPECT_NE(out, input.data());
        std::free(out);
    }
}

TEST(PixelFormatConvert, MissingInputPassesThrough)
{
    vorn::test::LogCapture cap;
    // Starts as a non-null pointer, so the null expected below has to be written by the call.
    uint8_t* out = reinterpret_cast<uint8_t*>(&cap);
    size_t outLen = 0;
    EXPECT_EQ(convertPixels(nullptr, 16, PixelFormat::RGBA8, PixelFormat::RGB8, out, outLen),
              PixelFormat::RGBA8);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(outLen, 16u);
    EXPECT_TRUE(cap.contains("convertPixels: no input data to convert from format 20 to format 22",
                             static_cast<int>(ax::LogLevel::Warn)));
}

// An output size beyond what memory can hold must not wrap around: the input stays as it
// is, in its own format. The input is never read on this path.
TEST(PixelFormatConvert, OversizedOutputKeepsTheSourceFormat)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    vorn::test::LogCapture cap;
    uint8_t* out = nullptr;
    size_t outLen = 0;
    // Four times this length wraps around to 4 bytes.
    const size_t hugeLen = std::numeric_limits<size_t>::max() / 4 + 2;
    EXPECT_EQ(convertPixels(pixel, hugeLen, PixelFormat::R8, PixelFormat::RGBA8, out, outLen),
              PixelFormat::R8);
    EXPECT_EQ(out, pixel);
    EXPECT_EQ(outLen, hugeLen);
    EXPECT_TRUE(cap.contains("convertPixels: can't allocate", static_cast<int>(ax::LogLevel::Warn)))
        << cap.text();
    EXPECT_TRUE(cap.contains("keeping format 26")) << cap.text();
}

// A failed allocation hands back the input in its own format. The sanitizers abort on an
// impossible allocation unless told otherwise, so the check runs in a child of this
// program that allows malloc to return null.
TEST(PixelFormatConvert, FailedAllocationKeepsTheSourceFormat)
{
    // The variable marks the child run. The parent starts this same test again with it set, judges
    // the outcome and returns, so the huge allocation is tried only in the child.
    if (!std::getenv("VORN_PIXFMT_ALLOC_CHILD"))
    {
        const auto result =
            vorn::test::runSelf("VORN_PIXFMT_ALLOC_CHILD=1 ASAN_OPTIONS=allocator_may_return_null=1",
                                "PixelFormatConvert.FailedAllocationKeepsTheSourceFormat");
        EXPECT_EQ(result.status, 0) << result.output;
        // The exit status isn't enough: a run whose filter matches no test also ends with 0, so
        // the summary must show that one test passed.
        EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
        return;
    }
    const uint8_t pixel[3] = {1, 2, 3};
    vorn::test::LogCapture cap;
    uint8_t* out = nullptr;
    size_t outLen = 0;
    // Three times this length fits in 64 bits but in no address space.
    const size_t hugeLen = size_t{1} << 61;
    EXPECT_EQ(convertPixels(pixel, hugeLen, PixelFormat::R8, PixelFormat::RGB8, out, outLen),
              PixelFormat::R8);
    EXPECT_EQ(out, pixel);
    EXPECT_EQ(outLen, hugeLen);
    // R8 has one byte per pixel, so the pixel count in the message equals hugeLen, 2^61.
    EXPECT_TRUE(
        cap.contains("convertPixels: can't allocate 2305843009213693952 pixels of format 22 to convert "
                     "from format 26, keeping format 26",
                     static_cast<int>(ax::LogLevel::Warn)))
        << cap.text();
}
