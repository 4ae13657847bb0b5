/*
 * Checks the helpers in ax::utils mostly against outside references rather than hand-written
 * answers: strtod, the openssl, md5sum and base64 commands, glm and the monotonic clock. Where no
 * reference applies, as for limits, clamping and failures, the expected values are written in
 * tables or inline. Tests that need a tool write their input to a temporary directory, run the
 * command on it and compare its output with the helper's result for the same bytes. Tests of
 * logged errors capture the log and clear it between cases. Each test builds its own inputs, so
 * none depends on another having run.
 */
#include "engine/base/Utils.h"

#include "engine/base/Mat4.h"
#include "engine/base/Vec3.h"
#include "engine/renderer/backend/Types.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <time.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

// One row of the conversion table. The expected value must hold for both strtod and the engine's
// atof, so behaviour where the two differ belongs in the separate tests below.
struct AtofCase
{
    std::string text;
    double expected;
};

TEST(UtilsAtof, ConvertsLikeTheCLibraryInTheCLocale)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Rows worth tracing: "-0x.8p1" is -(8/16) * 2 = -1, and "1e+" has no exponent digits, so only
    // the 1 counts. "10000000000e-330" is 1e10 * 1e-330 = 1e-320, a subnormal: the exponent alone
    // would underflow, so it must be applied together with the digits. No row has more than seven
    // digits after the point, since atof would cut it there.
    const AtofCase cases[] = {
        {"0", 0.0},
        {"42", 42.0},
        {"1.5", 1.5},
        {"-2.25", -2.25},
        {"+3.5", 3.5},
        {" \t\n\v\f\r7.25", 7.25},
        {"12abc", 12.0},
        {"1.5.5", 1.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"2.5E-2", 0.025},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"0x1p3", 8.0},
        {"0X1A", 26.0},
        {"-0x.8p1", -1.0},
        {"0x", 0.0},
        {"0xg", 0.0},
        {"abc", 0.0},
        {"", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"+-1", 0.0},
        {"--1", 0.0},
        {"- 1", 0.0},
        {"inf", inf},
        {"-Infinity", -inf},
        {"INFx", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"0.01e400", inf},
        {"100e-400", 0.0},
        {"1e-400", 0.0},
        {"10000000000e-330", 1e-320},
        {"0x1p2000", inf},
        {"0x1p-2000", 0.0},
    };
    // Under a locale with a decimal comma strtod would read "1.5" as 1, so the reference itself
    // would be wrong; the test stops here instead of reporting misleading rows.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    for (const AtofCase& c : cases)
    {
        // The C library in the C locale is the reference for every row.
        EXPECT_EQ(std::strtod(c.text.c_str(), nullptr), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(ax::utils::atof(c.text.c_str()), c.expected) << '"' << c.text << '"';
    }
}

TEST(UtilsAtof, NullGivesZero)
{
    // Kept out of the table because strtod has no defined result for a null pointer.
    EXPECT_EQ(ax::utils::atof(nullptr), 0.0);
}

TEST(UtilsAtof, NotANumberKeepsItsSign)
{
    // NaN compares unequal even to itself, so these texts can't be table rows checked with
    // EXPECT_EQ; isnan and signbit are tested instead.
    for (const char* text : {"nan", "NAN", "nan(123)", "  +nan"})
    {
        double v = ax::utils::atof(text);
        EXPECT_TRUE(std::isnan(v)) << text;
        EXPECT_FALSE(std::signbit(v)) << text;
    }
    double negative = ax::utils::atof("-nan");
    EXPECT_TRUE(std::isnan(negative));
    EXPECT_TRUE(std::signbit(negative));
    // -0.0 == 0.0 is true, so only the sign bit shows that the minus survived.
    EXPECT_TRUE(std::signbit(ax::utils::atof("-0")));
}

TEST(UtilsAtof, ReadsAtMostSevenDigitsAfterThePoint)
{
    // The extra digits are dropped, not rounded: rounding would give 1.1234568 here and -1.0 on
    // the next line.
    EXPECT_EQ(ax::utils::atof("1.123456789"), 1.1234567);
    EXPECT_EQ(ax::utils::atof("-0.99999999"), -0.9999999);
    EXPECT_EQ(ax::utils::atof("1.1234567"), 1.1234567);
    // The cut also drops an exponent written after the seventh digit.
    EXPECT_EQ(ax::utils::atof("1.12345678e5"), 1.1234567);
    // With one digit after the point the exponent lies before the cut and still applies.
    EXPECT_EQ(ax::utils::atof("1.5e5"), 150000.0);
}

TEST(UtilsAtof, ReadsAtMostTheFirst255Bytes)
{
    // 300 digits: only the first 255 are read.
    std::string digits(300, '1');
    // Both 255 and 300 ones stay within the range of a double, so a missing cut would show up as a
    // different finite value rather than as infinity.
    double expected = std::strtod(std::string(255, '1').c_str(), nullptr);
    EXPECT_EQ(ax::utils::atof(digits.c_str()), expected);

    // A point at offset 246 keeps 7 digits, though 8 would fit in 255 bytes.
    std::string early = std::string(246, '0') + ".123456789";
    EXPECT_EQ(ax::utils::atof(early.c_str()), 0.1234567);
    // A point at offset 248 is past the cut; the 255-byte limit leaves 6 digits.
    std::string late = std::string(248, '0') + ".123456789";
    // 248 zeros and the point take 249 bytes, leaving 255 - 249 = 6 digits. In the case above, 246
    // + 1 + 7 = 254 bytes, so there the seven-digit rule is what ends the text.
    EXPECT_EQ(ax::utils::atof(late.c_str()), 0.123456);
}

TEST(UtilsAtof, IgnoresTheProcessLocale)
{
    vorn::test::CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with ',' as decimal point could be selected";
    // The C library reads only up to the point here; the engine does not.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);
    EXPECT_EQ(ax::utils::atof("1.5"), 1.5);
    // The comma ends the number even though the current locale uses it as the decimal point. In
    // the hexadecimal case below, 1.8 is 1 + 8/16 = 1.5, doubled by p1.
    EXPECT_EQ(ax::utils::atof("1,5"), 1.0);
    EXPECT_EQ(ax::utils::atof("-0x1.8p1"), -3.0);
}

using vorn::test::runCommand;
using vorn::test::shellQuote;

// The first word of a tool's output: the hex digest of "openssl dgst -r" and md5sum.
std::string utilsTestFirstWord(const std::string& output)
{
    // Without a separator find_first_of gives npos and the whole output is returned; empty output
    // stays empty, which the digest test checks for.
    return output.substr(0, output.find_first_of(" \n"));
}

// Bytes that cross chunk boundaries and hold every byte value.
std::string utilsTestSampleBytes(size_t length)
{
    std::string bytes(length, '\0');
    // A fixed start value gives the same bytes on every run, so a failure can be repeated. The
    // state is unsigned because its product wraps modulo 2^32 at nearly every step, which would be
    // undefined for a signed type.
    uint32_t state = 12345;
    for (char& c : bytes)
    {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state. The lowest eight bits of such a generator repeat every
        // 256 steps, which would make the sample periodic.
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

TEST(UtilsDigest, MatchesOpensslAndMd5sum)
{
    vorn::test::TempDir dir;
    const std::string bytes = utilsTestSampleBytes(10000);
    const std::string path = dir.write("sample.bin", bytes);
    const std::string empty = dir.write("empty.bin", "");

    for (const char* algorithm : {"md5", "sha1", "sha256", "sha512", "sha3-256"})
    {
        SCOPED_TRACE(algorithm);
        // The -r option prints the digest first, followed by the file name; the default format
        // puts it last, where utilsTestFirstWord would miss it.
        auto tool = runCommand(std::string("openssl dgst -") + algorithm + " -r " + shellQuote(path));
        ASSERT_EQ(tool.status, 0);
        const std::string expected = utilsTestFirstWord(tool.output);
        ASSERT_FALSE(expected.empty());

        EXPECT_EQ(ax::utils::digestBytes(bytes.data(), bytes.size(), algorithm), expected);
        // For 10000 bytes, chunk 7 ends in a partial read of 4 bytes, 4096 gives 4096 + 4096 +
        // 1808, and 1 << 20 takes the file in a single read. The split must not change the digest.
        for (int chunk : {1, 7, 4096, 1 << 20})
            EXPECT_EQ(ax::utils::digestFile(path, algorithm, chunk), expected) << "chunk " << chunk;
        // With false as the last argument the result is raw bytes, which may include zeros, so its
        // length comes from size() and not from a terminator.
        const std::string raw = ax::utils::digestFile(path, algorithm, 4096, false);
        EXPECT_EQ(ax::utils::bytesToHex(raw.data(), raw.size()), expected);

        // A chunk size of 0 reads nothing: the digest of empty input.
        auto emptyTool = runCommand(std::string("openssl dgst -") + algorithm + " -r " + shellQuote(empty));
        EXPECT_EQ(ax::utils::digestFile(path, algorithm, 0), utilsTestFirstWord(emptyTool.output));
    }

    auto md5sum = runCommand("md5sum " + shellQuote(path));
    ASSERT_EQ(md5sum.status, 0);
    EXPECT_EQ(ax::utils::getFileMD5Hash(path), utilsTestFirstWord(md5sum.output));
    EXPECT_EQ(ax::utils::getStringMD5Hash(bytes), utilsTestFirstWord(md5sum.output));
    auto emptyMd5 = runCommand("md5sum " + shellQuote(empty));
    EXPECT_EQ(ax::utils::getStringMD5Hash(""), utilsTestFirstWord(emptyMd5.output));
    // MatchesRegex must match the whole string, so this demands exactly 32 lowercase digits: 128
    // bits at 4 bits a digit.
    EXPECT_THAT(ax::utils::getStringMD5Hash("abc"), ::testing::MatchesRegex("[0-9a-f]{32}"));
}

TEST(UtilsDigest, FailuresGiveEmptyTextAndALogLine)
{
    vorn::test::TempDir dir;
    const std::string path = dir.write("a.txt", "abc");
    vorn::test::LogCapture log;

    EXPECT_EQ(ax::utils::digestBytes("abc", 3, "no-such-digest"), "");
    EXPECT_TRUE(log.contains("no digest named \"no-such-digest\"", 3)) << log.text();
    EXPECT_EQ(ax::utils::digestFile(path, "no-such-digest"), "");

    // Cleared so that a line logged by an earlier case can't satisfy the next check.
    log.clear();
    const std::string missing = dir.file("missing.bin");
    EXPECT_EQ(ax::utils::getFileMD5Hash(missing), "");
    EXPECT_TRUE(log.contains("can't open \"" + missing + "\"", 3)) << log.text();

    log.clear();
    // A negative chunk size is an error, unlike 0, which the test above accepts as reading
    // nothing.
    EXPECT_EQ(ax::utils::digestFile(path, "md5", -1), "");
    EXPECT_TRUE(log.contains("refused the chunk size -1", 3)) << log.text();
}

TEST(UtilsHex, WritesPrefixesAndDelimiters)
{
    // 0x0A and 0x00 show that leading zeros are kept, giving two digits for each byte.
    const uint8_t bytes[] = {0x0A, 0xFF, 0x00};
    struct Case
    {
        size_t length;
        // Written after every byte, the last one included, so two bytes with ':' give
        // "0x0a:0xff:". With -1 no delimiter is written.
        int delimiter;
        bool prefix;
        const char* expected;
    } cases[] = {
        {2, ':', true, "0x0a:0xff:"}, {3, -1, false, "0aff00"}, {3, ' ', false, "0a ff 00 "},
        {2, -1, true, "0x0a0xff"},    {0, ':', true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ax::utils::bytesToHex(bytes, c.length, c.delimiter, c.prefix), c.expected) << c.expected;
}

TEST(UtilsBase64, MatchesCoreutils)
{
    vorn::test::TempDir dir;
    // Holds each byte value once, including zero, so the encoder and decoder must go by length and
    // not stop at a terminator.
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<char>(i);
    // The lengths cover all remainders modulo 3, and so two, one or no padding characters: 256 = 3
    // * 85 + 1 ends in "==", 1001 = 3 * 333 + 2 ends in "=".
    const std::string inputs[] = {"f",     "fo",     "foo", "foob",
                                  "fooba", "foobar", all,   utilsTestSampleBytes(1001)};
    for (const std::string& input : inputs)
    {
        SCOPED_TRACE(input.size());
        const std::string path = dir.write("in.bin", input);
        // -w0 turns off line wrapping and the final newline, so the output can be compared as it
        // is.
        auto tool = runCommand("base64 -w0 " + shellQuote(path));
        ASSERT_EQ(tool.status, 0);
        const std::string& expected = tool.output;

        EXPECT_EQ(ax::utils::base64Encode(input), expected);
        char* encoded = nullptr;
        int count =
            ax::utils::base64Encode(reinterpret_cast<const uint8_t*>(input.data()), input.size(), &encoded);
        ASSERT_NE(encoded, nullptr);
        // The count leaves out the terminator, which the next check relies on to read the buffer
        // as a C string. The caller owns the buffer and releases it with free.
        EXPECT_EQ(count, static_cast<int>(expected.size()));
        EXPECT_EQ(std::string(encoded), expected);
        std::free(encoded);

        uint8_t* decoded = nullptr;
        count = ax::utils::base64Decode(expected.data(), expected.size(), &decoded);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), static_cast<size_t>(count)), input);
        std::free(decoded);

        ax::Data buffer = ax::utils::base64Decode(expected);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.getBytes()), buffer.getSize()), input);
        // The capacity is sized from whole groups of four characters before padding is known. For
        // "Zg==" that is 3 * ((4 + 3) / 4) = 3, though only one byte is decoded.
        EXPECT_EQ(buffer.getCapacity(), 3 * ((expected.size() + 3) / 4));
    }
}

TEST(UtilsBase64, EmptyAndShortInputsGiveNothing)
{
    // A non-null start value, never dereferenced, proves that the call itself sets the pointer to
    // null rather than leaving it alone.
    char* encoded = reinterpret_cast<char*>(1);
    EXPECT_EQ(ax::utils::base64Encode(reinterpret_cast<const uint8_t*>(""), 0, &encoded), 0);
    EXPECT_EQ(encoded, nullptr);
    EXPECT_EQ(ax::utils::base64Encode(""), "");

    // Fewer than four characters decode to nothing, even though "Zg" and "Zm9" are unpadded forms
    // of "f" and "fo".
    for (const char* text : {"", "Zg", "Zm9"})
    {
        uint8_t* decoded = reinterpret_cast<uint8_t*>(1);
        EXPECT_EQ(ax::utils::base64Decode(text, std::strlen(text), &decoded), 0) << text;
        EXPECT_EQ(decoded, nullptr) << text;
        ax::Data buffer = ax::utils::base64Decode(text);
        EXPECT_EQ(buffer.getSize(), 0u) << text;
        EXPECT_EQ(buffer.getCapacity(), 0u) << text;
    }
    // Nothing decodable in four characters: the buffer is freed.
    uint8_t* decoded = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(ax::utils::base64Decode("====", 4, &decoded), 0);
    EXPECT_EQ(decoded, nullptr);

    // A last group without padding still decodes.
    ax::Data buffer = ax::utils::base64Decode("Zm9vYg");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.getBytes()), buffer.getSize()), "foob");
    // Six characters round up to two groups, (6 + 3) / 4 = 2, so 2 * 3 = 6 bytes are reserved for
    // the four that are used.
    EXPECT_EQ(buffer.getCapacity(), 6u);
}

TEST(UtilsParseIntegers, ConvertsUntilTheFirstNonNumber)
{
    struct Case
    {
        std::string text;
        std::vector<int32_t> expected;
    } cases[] = {
        {"", {}},
        {"1 2 x 3", {1, 2}},
        {"  -7\t+8\n9", {-7, 8, 9}},
        {"12,13", {12}},
        {"2147483647 -2147483648", {INT32_MAX, INT32_MIN}},
        {std::string("4 5\0 6", 6), {4, 5}},
    };
    // Stopping early is not an error: a letter, a comma or an embedded zero ends the list without
    // a log line, and both 32-bit limits are accepted as they are. The last row passes its length,
    // as the string would otherwise end at the zero.
    vorn::test::LogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(ax::utils::parseIntegers(c.text), c.expected) << c.text;
    EXPECT_EQ(log.lines().size(), 0u) << log.text();

    // Numbers past 32 bits are kept clamped, each logged in a line of its own that quotes
    // it, cut at 32 bytes.
    const std::string longNumber = "1" + std::string(100, '0');
    const std::string text = "1 2147483648 -99999999999999999999999 3 " + longNumber;
    // A number out of range does not end the parse: 2147483648 is INT32_MAX + 1 and is clamped,
    // and the 3 further on is still read.
    EXPECT_EQ(ax::utils::parseIntegers(text), (std::vector<int32_t>{1, INT32_MAX, INT32_MIN, 3, INT32_MAX}));
    const std::vector<std::string> expected = {
        "2147483648 contains out of range integers\n",
        "-99999999999999999999999 contains out of range integers\n",
        longNumber.substr(0, 32) + "... contains out of range integers\n",
    };
    // Must hold before the loop below, which indexes the captured lines by the expected count.
    ASSERT_EQ(log.lines().size(), expected.size()) << log.text();
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(log.lines()[i].text, expected[i]);
        EXPECT_EQ(log.lines()[i].level, 3);
    }

    // A text full of such numbers logs a short line for each, not the text for each.
    log.clear();
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "99999999999 ";
    EXPECT_EQ(ax::utils::parseIntegers(many), std::vector<int32_t>(2000, INT32_MAX));
    EXPECT_EQ(log.count("99999999999 contains out of range integers"), 2000u);
    // The text is 2000 * 12 = 24000 bytes, so quoting all of it for each number would log about 48
    // million bytes. The message with its newline is 43 bytes, under the limit of 64.
    EXPECT_LT(log.text().size(), 2000u * 64);
}

TEST(UtilsNumbers, PackFourCharsAndNextPowerOfTwo)
{
    // The first character after '#' goes in the lowest byte: 'a' is 0x61 and 'b' is 0x62, giving
    // 0x6261. Characters past the fourth are ignored, and text not starting with '#' gives all one
    // bits.
    EXPECT_EQ(ax::utils::packFourChars("#ab"), 0x6261u);
    EXPECT_EQ(ax::utils::packFourChars("#abcd"), 0x64636261u);
    EXPECT_EQ(ax::utils::packFourChars("#abcdef"), 0x64636261u);
    EXPECT_EQ(ax::utils::packFourChars("#"), 0u);
    EXPECT_EQ(ax::utils::packFourChars("abc"), 0xFFFFFFFFu);
    EXPECT_EQ(ax::utils::packFourChars(""), 0xFFFFFFFFu);

    // Powers of two map to themselves, and zero and negatives give 0. 1 << 30 is the largest power
    // of two an int32_t can hold.
    const std::pair<int32_t, int32_t> powers[] = {
        {5, 8}, {8, 8}, {1, 1}, {0, 0}, {-5, 0}, {1000, 1024}, {1 << 30, 1 << 30}};
    for (auto [x, expected] : powers)
        EXPECT_EQ(ax::utils::nextPowerOfTwo(x), expected) << x;
}

TEST(UtilsNormalMatrix, IsTheInverseTransposeOfTheUpper3x3)
{
    ax::Mat4 transform;
    ax::Mat4::createRotationZ(0.7f, &transform);
    ax::Mat4 rotation;
    // The axis has length 1, as each component is 1 / sqrt(2).
    ax::Mat4::createRotation(ax::Vec3(0.70710678f, 0.70710678f, 0.0f), 0.3f, &rotation);
    transform.multiply(rotation);
    ax::Mat4 scale;
    // The scale differs on each axis on purpose. With rotation alone the inverse transpose equals
    // the matrix itself, so a helper that just copied the 3x3 part would pass.
    scale.m[0] = 2.0f;
    scale.m[5] = 0.5f;
    scale.m[10] = 3.0f;
    transform.multiply(scale);
    // In this column-major layout elements 12 to 14 hold the translation, which must not affect
    // the result; the conversion to glm::mat3 drops it from the reference too.
    transform.m[12] = 10.0f;
    transform.m[13] = -4.0f;
    transform.m[14] = 2.5f;

    const glm::mat3 expected = glm::inverseTranspose(glm::mat3(glm::make_mat4(transform.m)));
    const std::array<float, 12> normal = ax::utils::normalMatrixOf(transform);
    for (int column = 0; column < 3; ++column)
    {
        // The result is three columns of four floats, so column 1, row 2 is at index 6. The fourth
        // float of each column is padding and must be exactly zero.
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(normal[column * 4 + row], expected[column][row], 1e-5f) << column << "," << row;
        EXPECT_EQ(normal[column * 4 + 3], 0.0f);
    }
}

TEST(UtilsBlendFactors, MapBothWays)
{
    using BF = ax::backend::BlendFactor;
    struct Case
    {
        int gl;
        BF factor;
        // Differs from gl where the mapping can't be reversed: 0x8003 becomes CONSTANT_ALPHA,
        // which maps back to 1, and unknown values such as 0x1234 become ONE and so also give 1.
        int back;
    } cases[] = {
        {0, BF::ZERO, 0},
        {1, BF::ONE, 1},
        {0x300, BF::SRC_COLOR, 0x300},
        {0x301, BF::ONE_MINUS_SRC_COLOR, 0x301},
        {0x302, BF::SRC_ALPHA, 0x302},
        {0x303, BF::ONE_MINUS_SRC_ALPHA, 0x303},
        {0x304, BF::DST_ALPHA, 0x304},
        {0x305, BF::ONE_MINUS_DST_ALPHA, 0x305},
        {0x306, BF::DST_COLOR, 0x306},
        {0x307, BF::ONE_MINUS_DST_COLOR, 0x307},
        {0x308, BF::SRC_ALPHA_SATURATE, 0x308},
        {0x8003, BF::CONSTANT_ALPHA, 1},
        {0x8004, BF::ONE_MINUS_CONSTANT_ALPHA, 1},
        {0x8005, BF::BLEND_COLOR, 0x8005},
        {0x1234, BF::ONE, 1},
        {-1, BF::ONE, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ax::utils::toBackendBlendFactor(c.gl), c.factor) << std::hex << c.gl;
        // Starts from the table's factor, not from the result above, so an error in one direction
        // does not hide or cause a failure in the other.
        EXPECT_EQ(ax::utils::toGLBlendFactor(c.factor), c.back) << std::hex << c.gl;
    }
}

double utilsTestMonotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(UtilsTime, FollowsTheMonotonicClock)
{
    // The order matters: both engine calls must fall between the two readings of the clock for the
    // bounds below to hold.
    const double before = utilsTestMonotonicSeconds();
    const double seconds = ax::utils::gettime();
    const int64_t milliseconds = ax::utils::getTimeInMilliseconds();
    const double after = utilsTestMonotonicSeconds();
    // Microsecond resolution: allow one microsecond of truncation below the bracket.
    EXPECT_GE(seconds, before - 1e-6);
    EXPECT_LE(seconds, after);
    // Whole milliseconds lose their fraction, so the lower bound is rounded down with one more to
    // spare: 12.3456 s gives 12345 - 1 = 12344.
    EXPECT_GE(static_cast<double>(milliseconds), std::floor(before * 1000.0) - 1.0);
    EXPECT_LE(static_cast<double>(milliseconds), after * 1000.0);
}

TEST(UtilsTerminateDeathTest, ExitsWithCode15WithoutCleanUp)
{
    // The statement runs in a child process, so neither the exit nor the registered handler
    // touches the test runner. A normal exit would run the handler and print to stderr, the output
    // the matcher searches; its absence shows that atexit handlers were skipped.
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("clean-up ran", stderr); });
            ax::utils::terminateProcess();
        },
        ::testing::ExitedWithCode(15), ::testing::Not(::testing::HasSubstr("clean-up ran")));
}

} // namespace
