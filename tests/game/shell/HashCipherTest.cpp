/*
 * Holds the hashing, hex, UTF-8 and encryption helpers to answers that come from elsewhere:
 * published vectors, the openssl command, or a rule worked out again in the test. Md5 is used as
 * an object that keeps state between update, digest and reset, while the UtilEx helpers are plain
 * calls that fill a buffer or return a string. Edge cases stand beside the vectors: empty input,
 * block boundaries, zero bytes and malformed text.
 */
#include "game/shell/Md5.h"
#include "game/shell/UtilEx.h"
#include "tests/engine/base/OpensslCommand.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{

using vorn::test::fromHex;
using vorn::test::toHex;

std::string md5Hex(const std::string& text)
{
    Md5 md5;
    md5.fromString(text);
    return md5.hexDigest();
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(Md5Test, Rfc1321SuiteInUpperCase)
{
    // Expected digests stand in lower case and pass through upper before the comparison. The
    // 62-character input needs 9 more bytes for the end marker and the length, 71 in all, so its
    // padding spills into a second 64-byte block.
    const std::pair<std::string, std::string> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : suite)
        EXPECT_EQ(md5Hex(input), upper(digest)) << "input \"" << input << "\"";
}

TEST(Md5Test, DigestIsKeptAndResetStartsOver)
{
    Md5 md5;
    // Fed in odd pieces that straddle the 64-byte blocks.
    const std::string message(1000, 'x');
    // Offsets run 0, 37, ... 999: the second piece covers bytes 37 to 73 and so crosses byte 64,
    // and the last is cut by std::min to the single byte left.
    for (size_t i = 0; i < message.size(); i += 37)
        md5.update(message.data() + i, std::min<size_t>(37, message.size() - i));
    const auto first = md5.digest();
    // Asking again must not pad and hash the finished state a second time, or the two digests
    // would differ.
    const auto second = md5.digest();
    EXPECT_EQ(first, second);
    EXPECT_EQ(md5.hexDigest(), md5Hex(message));
    // The digest has already been taken; reset must clear the byte count as well as the state,
    // since MD5 hashes the length too.
    md5.reset();
    md5.update(message.data(), message.size());
    EXPECT_EQ(md5.digest(), first);
}

TEST(UtilExTest, ToHexWritesLowerCaseWithoutTerminator)
{
    const uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    char out[9];
    // Four bytes make eight digits, indexes 0 to 7; the mark at index 8 would be lost if a
    // terminating zero were written.
    out[8] = '#';
    UtilEx::toHex(bytes, 4, out);
    EXPECT_EQ(std::string(out, 9), "000fa5ff#");
}

TEST(UtilExTest, Utf8ToWideIsStrict)
{
    struct Case
    {
        std::string text;
        bool valid;
        std::u16string wide;
    };
    // Rejected inputs leave wide empty because it is not compared for them. U+1F600 lies above
    // U+FFFF, so its expected text is two UTF-16 units, 0xD83D and 0xDE00.
    const Case cases[] = {
        {"", true, u""},
        {"abc", true, u"abc"},
        {"\xe4\xb8\xad\xe6\x96\x87", true, u"\u4e2d\u6587"},
        {"\xf0\x9f\x98\x80", true, u"\U0001F600"},
        {"\xc0\xaf", false, {}},         // overlong '/'
        {"\xe0\x80\xaf", false, {}},     // overlong, three bytes
        {"\xed\xa0\x80", false, {}},     // a surrogate
        {"\x80", false, {}},             // a lone continuation byte
        {"a\xe4\xb8", false, {}},        // truncated sequence
        {"\xf4\x90\x80\x80", false, {}}, // beyond U+10FFFF
    };
    for (const auto& c : cases)
    {
        // Starts non-empty so that the empty input passes only if a successful call replaces the
        // old content.
        std::u16string out = u"unchanged";
        EXPECT_EQ(UtilEx::utf8ToWide(c.text, out), c.valid) << toHex(c.text);
        if (c.valid)
        {
            EXPECT_TRUE(out == c.wide) << toHex(c.text);
        }
    }
}

TEST(UtilExTest, ScrambleFollowsTheByteRuleAndEncodeDecodeRoundTrip)
{
    std::mt19937 random(7);
    std::vector<uint8_t> input(1000);
    for (auto& b : input)
        b = static_cast<uint8_t>(random());
    std::vector<uint8_t> out(input.size());
    EXPECT_EQ(UtilEx::xorScramble(input.data(), int(input.size()), out.data()), int(input.size()));
    // The key byte depends on the index alone and repeats every 256 bytes, so positions 0, 256,
    // 512 and 768 share one.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(out[i], uint8_t(input[i] ^ uint8_t((i + UtilEx::kScrambleOffset) % 256))) << i;
    // Zero and negative lengths must return 0 and write nothing; the marker byte would show a
    // write.
    uint8_t untouched = 0x55;
    EXPECT_EQ(UtilEx::xorScramble(input.data(), 0, &untouched), 0);
    EXPECT_EQ(UtilEx::xorScramble(input.data(), -3, &untouched), 0);
    EXPECT_EQ(untouched, 0x55);

    for (int round = 0; round < 200; ++round)
    {
        // Lengths run from 0 to 599 and bytes from 1 to 255; zero is left out because decode ends
        // its text there.
        std::string text(random() % 600, '\0');
        for (auto& c : text)
            c = static_cast<char>(1 + random() % 255);
        const std::string encoded = UtilEx::encode(text);
        ASSERT_EQ(encoded.size(), text.size() * 2);
        ASSERT_EQ(UtilEx::decode(encoded), text);
    }
    // A zero byte ends the decoded text; odd lengths come back; foreign digits count as 0.
    EXPECT_EQ(UtilEx::decode(UtilEx::encode(std::string("ab\0cd", 5))), "ab");
    EXPECT_EQ(UtilEx::encode(""), "");
    EXPECT_EQ(UtilEx::decode(""), "");
    EXPECT_EQ(UtilEx::decode("abc"), "abc");
    // At index 0 the key byte equals the low byte of kScrambleOffset, so that very byte scrambles
    // to 0 and encodes as 00. Two foreign digits read as 00 and lead back to it.
    const std::string zeroByte = UtilEx::encode(std::string(1, char(UtilEx::kScrambleOffset)));
    EXPECT_EQ(zeroByte, "00");
    EXPECT_EQ(UtilEx::decode("zz"), std::string(1, char(UtilEx::kScrambleOffset)));
    EXPECT_EQ(UtilEx::decode("4" + std::string("g")), UtilEx::decode("40"));
}

TEST(UtilExTest, AesCbcEncryptMatchesNistAndOpenssl)
{
    // NIST SP 800-38A F.2.1, the first two blocks: without padding they are the
    // ciphertext's first 32 bytes.
    const std::string key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const std::string plain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    std::vector<uint8_t> out;
    ASSERT_TRUE(UtilEx::aesCbcEncrypt(reinterpret_cast<const uint8_t*>(key.data()),
                                      reinterpret_cast<const uint8_t*>(iv.data()),
                                      reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), out));
    // The 32 bytes already fill two blocks, so padding adds a whole third one: 32 + 16 = 48.
    ASSERT_EQ(out.size(), 48u);
    EXPECT_EQ(toHex(std::string(out.begin(), out.begin() + 32)),
              "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");

    vorn::test::TempDir dir;
    const std::string keyHex = "000102030405060708090a0b0c0d0e0f";
    const std::string ivHex = "f0e0d0c0b0a090807060504030201000";
    const std::string k = fromHex(keyHex), v = fromHex(ivHex);
    // out still holds the 48 bytes from above, so each call must replace its content. The four
    // lengths give 16, 16, 32 and 1008 bytes; for the last, 1000 / 16 + 1 = 63 blocks.
    for (size_t length : {0u, 15u, 16u, 1000u})
    {
        std::string data(length, '\0');
        for (size_t i = 0; i < length; ++i)
            data[i] = static_cast<char>(i * 7 + 3);
        const std::string expected = vorn::test::opensslEncrypt(dir, "aes-128-cbc", keyHex, ivHex, data);
        ASSERT_TRUE(UtilEx::aesCbcEncrypt(reinterpret_cast<const uint8_t*>(k.data()),
                                          reinterpret_cast<const uint8_t*>(v.data()),
                                          reinterpret_cast<const uint8_t*>(data.data()), data.size(), out));
        EXPECT_EQ(toHex(std::string(out.begin(), out.end())), toHex(expected)) << length << " bytes";
        EXPECT_EQ(out.size(), (length / 16 + 1) * 16) << length << " bytes";
    }
}

TEST(UtilExTest, HmacSha256MatchesRfc4231)
{
    struct Case
    {
        std::string key;
        std::string data;
        std::string mac;
    };
    // Keys run from 4 to 131 bytes around the 64-byte block of HMAC-SHA256: shorter ones are
    // filled up with zeros, the 131-byte ones are hashed first.
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
         "to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases)
    {
        uint8_t mac[32] = {};
        ASSERT_TRUE(UtilEx::hmacSha256(reinterpret_cast<const uint8_t*>(c.key.data()), c.key.size(),
                                       reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), mac));
        EXPECT_EQ(toHex(std::string(reinterpret_cast<char*>(mac), 32)), c.mac) << c.data;
    }
}

} // namespace
