/*
 * Tests the readers for two ways of packing frame records with an atlas image: a binary container
 * with the records in front of the image, and a PNG with a text table behind its end. Container
 * input is built by containerBytes and passes through classification, bounds check and record
 * decoding. For the PNG form, findPngEnd gives the offset where the image stops, and
 * parseFrameTable turns the text into the same FrameRecord type. The inputs are mostly edge cases:
 * cut-off, overflowing or malformed data.
 */
#include "game/resources/AtlasImageFile.h"

#include "engine/base/Log.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Builds the 32-byte container header: magic at 0, count at 16, version at 24 and the number of
// records n at 28, with unset bytes left zero. A magicLength of 13 for the 12-letter magic also
// copies its terminating NUL, which byte 12 must hold.
std::string containerBytes(const char* magic, size_t magicLength, int32_t count, int32_t version, int32_t n)
{
    std::string bytes(32, '\0');
    std::memcpy(bytes.data(), magic, magicLength);
    auto put = [&](size_t at, int32_t value)
    {
        // Writes the low byte first, whatever the host's byte order. The cast to unsigned makes
        // the shifts well defined for negative values, so -1 becomes four 0xFF bytes.
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    };
    put(16, count);
    put(24, version);
    put(28, n);
    return bytes;
}

const uint8_t* bytesOf(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

TEST(AtlasImageFileTest, ContainerClassification)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool container;
    };
    const Case cases[] = {
        {"a container", containerBytes("vkframeimage", 13, 1, 20240919, 0), true},
        {"version 20240918", containerBytes("vkframeimage", 13, 1, 20240918, 0), false},
        {"byte 12 not 0", containerBytes("vkframeimagex", 13, 1, 20240919, 0), false},
        {"count 0", containerBytes("vkframeimage", 13, 0, 20240919, 0), false},
        {"31 bytes", containerBytes("vkframeimage", 13, 1, 20240919, 0).substr(0, 31), false},
        {"bytes 13 to 15 not examined", containerBytes("vkframeimage\0abc", 16, 1, 20240919, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isFrameImageContainer(bytesOf(c.bytes), c.bytes.size()), c.container) << c.what;
}

TEST(AtlasImageFileTest, ContainerBoundsAndRecords)
{
    struct Case
    {
        const char* what;
        int32_t n;
        size_t extra;
        bool ok;
    };
    // Records take 68 bytes each, so with n = 1 the image starts at 32 + 68 = 100. 69 extra bytes
    // make 101 in all and leave one image byte; 68 make exactly 100 and are refused, since an
    // image must follow the records. In the overflow case 32 + 68 * 63161284 would wrap to 48,
    // which lies inside the 132 bytes given.
    const Case cases[] = {
        {"one record and an image byte", 1, 69, true},
        {"nothing behind the records", 1, 68, false},
        {"records past the end", 2, 100, false},
        // 32 + 68 * N wraps to a small number in 32 bits.
        {"a count that overflows 32 bits", 63161284, 100, false},
        {"a negative count", -1, 100, false},
    };
    for (const Case& c : cases)
    {
        const std::string bytes =
            containerBytes("vkframeimage", 13, 1, 20240919, c.n) + std::string(c.extra, 'x');
        int32_t count = -5;
        size_t start = 0;
        EXPECT_EQ(frameContainerImageStart(bytesOf(bytes), bytes.size(), &count, &start), c.ok) << c.what;
        if (c.ok)
        {
            EXPECT_EQ(count, c.n) << c.what;
            EXPECT_EQ(start, 32u + 68u * static_cast<size_t>(c.n)) << c.what;
        }
    }

    // A name of 32 bytes without a NUL stops there rather than running into the numbers.
    std::string bytes = containerBytes("vkframeimage", 13, 1, 20240919, 1) + std::string(68, '\0') + "i";
    std::memset(bytes.data() + 32, 'n', 32);
    // x sits 32 bytes into the record, right behind the name, and is stored as a little-endian
    // integer: the single byte 7 reads back as 7.0, where float bits would give a tiny fraction.
    // The rotation flag is at 64, and 2 counts as set, not just 1.
    bytes[32 + 32] = 7;
    bytes[32 + 64] = 2;
    const FrameRecord record = frameContainerRecord(bytesOf(bytes), 0);
    EXPECT_EQ(record.name, std::string(32, 'n'));
    EXPECT_EQ(record.x, 7.0f);
    EXPECT_TRUE(record.rotated);
}

TEST(AtlasImageFileTest, PngEndIsJustPastTheFirstIend)
{
    // The chunk contains NUL bytes and begins with them, so the explicit length of 12 is needed;
    // without it the string would be empty.
    const std::string iend("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    vorn::test::LogCapture log;
    struct Case
    {
        const char* what;
        std::string bytes;
        size_t end;
    };
    // The result is an offset, with 0 for not found. In the second case 7 bytes of data plus the
    // 12-byte chunk give 19, and the later chunk behind the table is ignored. A single wrong CRC
    // byte is enough to reject a chunk.
    const Case cases[] = {
        {"iend alone", iend, 12},
        {"iend after data, table behind", "PNGDATA" + iend + "\r\nx" + iend, 19},
        {"a broken crc", "PNG" + iend.substr(0, 11) + "\x83", 0},
        {"shorter than 12", iend.substr(0, 11), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findPngEnd(bytesOf(c.bytes), c.bytes.size(), "maps/a.png"), c.end) << c.what;
    // Two of the four inputs fail, and each failure logs one error naming the path.
    EXPECT_EQ(log.count("PNG image formatError Error Error Error ========filePath:maps/a.png"), 2u);
    EXPECT_TRUE(log.contains("PNG image formatError Error Error Error ========filePath:maps/a.png",
                             static_cast<int>(ax::LogLevel::Error)));
}

TEST(AtlasImageFileTest, FrameTableLines)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool found;
        std::vector<std::string> names;
    };
    // The text up to the first CR LF is a header and yields no record. The result says whether a
    // terminated line follows it, not whether a record came out: a line of 9 fields returns true
    // with an empty list. Names keep their spaces.
    const Case cases[] = {
        {"empty header, one line", "\r\na|1|2|3|4|5|6|7|8|0\r\n", true, {"a"}},
        {"no final CR LF", "\r\na|1|2|3|4|5|6|7|8|0", false, {}},
        {"header only", "header\r\n", false, {}},
        {"nothing", "", false, {}},
        {"a 9-field line is skipped", "h\r\na|1|2|3|4|5|6|7|8\r\n", true, {}},
        {"fields past the tenth ignored",
         "h\r\n b |1|2|3|4|5|6|7|8|0|x|y\r\nc|1|2|3|4|5|6|7|8|0\r\n",
         true,
         {" b ", "c"}},
        // An empty line runs on to the next CR LF.
        {"an empty line", "h\r\n\r\na|1|2|3|4|5|6|7|8|0\r\n", true, {"\r\na"}},
        {"text after the last CR LF", "h\r\na|1|2|3|4|5|6|7|8|0\r\nb|1|2|3|4|5|6|7|8|0", true, {"a"}},
    };
    for (const Case& c : cases)
    {
        std::vector<FrameRecord> records;
        EXPECT_EQ(parseFrameTable(c.text.data(), c.text.size(), records), c.found) << c.what;
        std::vector<std::string> names;
        for (const FrameRecord& r : records)
            names.push_back(r.name);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST(AtlasImageFileTest, FrameLineFields)
{
    struct Case
    {
        std::string line;
        FrameRecord expected;
    };
    // The line's order differs from the struct's: fields 2 to 5 (1.5, 2, 3, 4) fill the last four
    // members and fields 6 to 9 (-5, 6, 7, 8) the four before them. Text that is not a number
    // reads as 0, so "yes" means not rotated while "2" means rotated. Empty fields still count as
    // fields, so the line of bars gives a record of zeros.
    const Case cases[] = {
        {"f|1.5|2|3|4|-5|6|7|8|2", {true, "f", -5, 6, 7, 8, 1.5f, 2, 3, 4}},
        {"g|x|2|3|4|5|6|7|8|yes", {false, "g", 5, 6, 7, 8, 0, 2, 3, 4}},
        {"||||||||||", {false, "", 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const std::string text = "\r\n" + c.line + "\r\n";
        std::vector<FrameRecord> records;
        ASSERT_TRUE(parseFrameTable(text.data(), text.size(), records)) << c.line;
        ASSERT_EQ(records.size(), 1u) << c.line;
        const FrameRecord& r = records[0];
        const FrameRecord& e = c.expected;
        EXPECT_EQ(r.rotated, e.rotated) << c.line;
        EXPECT_EQ(r.name, e.name) << c.line;
        EXPECT_EQ(std::vector<float>({r.x, r.y, r.width, r.height, r.offsetX, r.offsetY, r.untrimmedWidth,
                                      r.untrimmedHeight}),
                  std::vector<float>({e.x, e.y, e.width, e.height, e.offsetX, e.offsetY, e.untrimmedWidth,
                                      e.untrimmedHeight}))
            << c.line;
    }
}

} // namespace
