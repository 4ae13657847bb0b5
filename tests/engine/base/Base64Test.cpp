#include "engine/base/Base64.h"

#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// Encodes into a buffer of exactly the announced size, so a sanitizer build catches any
// write past it.
std::string encodeText(const std::string& bytes)
{
    std::vector<char> out(ax::base64::encodedLength(bytes.size()));
    const size_t written =
        ax::base64::encode(out.data(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(written, out.size());
    return std::string(out.data(), written);
}

std::string decodeText(const std::string& text)
{
    std::vector<uint8_t> out(ax::base64::decodedLength(text.size()));
    const size_t written = ax::base64::decode(out.data(), text.data(), text.size());
    EXPECT_LE(written, out.size());
    return std::string(reinterpret_cast<const char*>(out.data()), written);
}

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    struct Case
    {
        const char* bytes;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(encodeText(c.bytes), c.text);
        EXPECT_EQ(decodeText(c.text), c.bytes);
    }
}

// Every byte value, every remainder length, against Python's encoder.
TEST(Base64, EncodingMatchesPython)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(255 - i);
    vorn::test::TempDir dir;
    const std::string input = dir.write("bytes.bin", bytes);
    const std::string command = "python3 -c \"import base64,sys; d=open(sys.argv[1],'rb').read(); "
                                "[print(base64.b64encode(d[:n]).decode()) for n in (254,255,256)]\" " +
                                vorn::test::shellQuote(input);
    const vorn::test::CommandResult python = vorn::test::runCommand(command);
    ASSERT_EQ(python.status, 0);
    const std::string& output = python.output;

    std::string expected;
    for (const size_t n : {254u, 255u, 256u})
    {
        const std::string encoded = encodeText(bytes.substr(0, n));
        EXPECT_EQ(decodeText(encoded), bytes.substr(0, n));
        expected += encoded + "\n";
    }
    EXPECT_EQ(output, expected);
}

TEST(Base64, DecodingStopsAtTheFirstUnknownSymbol)
{
    struct Case
    {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"Zm9v=Zm9v", "foo"}, // first '=' ends the data
        {"Zm9vYg==Zm9v", "foob"},
        {"Zm9v Zm9v", "foo"}, // white space is not skipped
        {"Zm9v\nYmFy", "foo"},
        {"Zm 9v", "f"},      // two symbols before the space give one byte
        {"Zm9v!!!!", "foo"}, // garbage after valid data is ignored
        {"Zg", "f"},         // final group without padding
        {"Zm8", "fo"},
        {"Zm9vYmE", "fooba"},
        {"Z", ""}, // a single leftover symbol gives nothing
        {"Zm9vY", "foo"},
        {"=Zm9v", ""},
        {std::string("Zm\0v", 4), "f"},
        {"-_-_", ""}, // the URL-safe alphabet is not this one
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeText(c.text), c.bytes);
    }
}

TEST(Base64, DecodingReadsNoMoreThanTheGivenLength)
{
    const char text[] = "Zm9vYmFy";
    uint8_t out[8] = {};
    EXPECT_EQ(ax::base64::decode(out, text, 4), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), 3), "foo");
    EXPECT_EQ(ax::base64::decode(out, text, 0), 0u);
}

// The reverse table knows exactly the 64 symbols of the alphabet.
TEST(Base64, ReverseTableHoldsExactlyTheAlphabet)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int value = 0; value < 256; ++value)
    {
        SCOPED_TRACE(value);
        const char c = static_cast<char>(value);
        const std::string group(4, c);
        uint8_t out[3] = {};
        const size_t known = alphabet.find(c);
        if (known == std::string::npos)
        {
            EXPECT_EQ(ax::base64::decode(out, group.data(), group.size()), 0u);
            continue;
        }
        ASSERT_EQ(ax::base64::decode(out, group.data(), group.size()), 3u);
        const uint32_t bits = (uint32_t{out[0]} << 16) | (uint32_t{out[1]} << 8) | out[2];
        const uint32_t v = static_cast<uint32_t>(known);
        EXPECT_EQ(bits, (v << 18) | (v << 12) | (v << 6) | v);
    }
}

TEST(Base64, SizeHelpersCoverEveryRemainder)
{
    struct Case
    {
        size_t length;
        size_t encoded;
        size_t decoded;
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 4, 0}, {2, 4, 1}, {3, 4, 2}, {4, 8, 3}, {5, 8, 3}, {6, 8, 4}, {7, 12, 5}, {8, 12, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(ax::base64::encodedLength(c.length), c.encoded);
        EXPECT_EQ(ax::base64::decodedLength(c.length), c.decoded);
    }
}

} // namespace
