/*
 * Checks a block cipher in its byte form, which adds a length word and pads the key, and in its
 * word form, which works in place. For the byte form a Python script encrypts the same cases
 * separately, with the hex helpers carrying bytes to and from it. Both directions are compared
 * with its answer, so a mistake shared by encrypt and decrypt cannot cancel out. The other cases
 * cover empty data, key lengths and damaged blocks. Buffers returned by the byte form belong to
 * the caller and are released with std::free.
 */
#include "engine/base/XXTEA.h"

#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// An independent reference, written from the published corrected Block TEA with the
// byte conventions of the cipher: little-endian words, zero fill, one trailing length
// word, key padded or cut to 16 bytes. Reads "data-hex key-hex" lines, prints the
// ciphertext in hex per line.
const char* const kXxteaReferenceScript = R"PY(
import struct, sys
M = 0xFFFFFFFF
DELTA = 0x9E3779B9

def words(b):
    b = b + b'\0' * (-len(b) % 4)
    return list(struct.unpack('<%dI' % (len(b) // 4), b))

def encrypt(v, k):
    n = len(v)
    if n < 2:
        return v
    rounds = 6 + 52 // n
    s = 0
    z = v[n - 1]
    for _ in range(rounds):
        s = (s + DELTA) & M
        e = (s >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            left = (((z >> 5) ^ ((y << 2) & M)) + ((y >> 3) ^ ((z << 4) & M))) & M
            right = ((s ^ y) + (k[(p & 3) ^ e] ^ z)) & M
            v[p] = (v[p] + (left ^ right)) & M
            z = v[p]
    return v

for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    data = bytes.fromhex(parts[0]) if parts[0] != '-' else b''
    key = bytes.fromhex(parts[1]) if parts[1] != '-' else b''
    k = words((key + b'\0' * 16)[:16])
    v = encrypt(words(data) + [len(data)], k)
    print(struct.pack('<%dI' % len(v), *v).hex())
)PY";

// Empty input becomes a dash because the script splits each line on whitespace: with nothing
// there, the key would slide into the place of the data.
std::string xxteaToHex(const unsigned char* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i)
    {
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 15]);
    }
    return hex.empty() ? "-" : hex;
}

// Takes two digits at a time, so "0a10" gives 10 and 16. A single leftover digit is dropped, which
// also turns the dash for empty input back into no bytes.
std::vector<unsigned char> xxteaFromHex(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

struct XxteaCase
{
    std::string data;
    std::string key;
};

// Runs the reference over the cases and returns one ciphertext per case.
std::vector<std::string> xxteaReference(const std::vector<XxteaCase>& cases)
{
    vorn::test::TempDir dir;
    std::string input;
    for (const auto& c : cases)
        input += xxteaToHex(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size()) + " " +
                 xxteaToHex(reinterpret_cast<const unsigned char*>(c.key.data()), c.key.size()) + "\n";
    const std::string script = dir.write("reference.py", kXxteaReferenceScript);
    const std::string inputPath = dir.write("input.txt", input);
    const vorn::test::CommandResult python = vorn::test::runCommand(
        "python3 " + vorn::test::shellQuote(script) + " < " + vorn::test::shellQuote(inputPath));
    // ASSERT_EQ cannot be used in a function that returns a value. If the script fails, the
    // caller's check on the number of lines stops the test.
    EXPECT_EQ(python.status, 0) << "the reference script failed";
    return vorn::test::splitLines(python.output);
}

// Makes repeatable bytes: the same seed gives the same string on each run, zeros included. The low
// bits of such a generator repeat quickly, so the byte comes from bits 16 to 23.
std::string xxteaBinary(size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// The pointer is good only while the string lives. A temporary passed straight into a cipher call
// lasts until the end of that statement, which is long enough.
const unsigned char* xxteaBytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(XXTEA, EncryptMatchesIndependentReferenceAndDecryptsIt)
{
    // The script runs 6 + 52 / n rounds for n words, the length word included: 32 rounds for 2
    // words, 19 for 4, and 6 from 53 words up.
    const std::vector<XxteaCase> cases = {
        {"0123456789", "key"},                       // 3 data words and the length word
        {"a", "0123456789abcdef"},                   // 2 words: the most rounds
        {"abcd", "0123456789abcdef"},                // an exact word
        {"abcde", std::string(16, '\xff')},          // all key bits set
        {"{\"server\":\"127.0.0.1\"}", "vkconfig"},  // a short text
        {xxteaBinary(1000, 7), xxteaBinary(16, 3)},  // 251 words: the fewest rounds
        {xxteaBinary(4093, 11), xxteaBinary(40, 5)}, // long key, partial last word
    };
    const std::vector<std::string> expected = xxteaReference(cases);
    ASSERT_EQ(expected.size(), cases.size());

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE("case " + std::to_string(i));
        const XxteaCase& c = cases[i];
        // Starts at a value no case produces, so a length that is never written is noticed.
        size_t length = 99;
        unsigned char* encrypted =
            xxtea_encrypt(xxteaBytes(c.data), c.data.size(), xxteaBytes(c.key), c.key.size(), &length);
        ASSERT_NE(encrypted, nullptr);
        // Data is rounded up to whole words and one length word follows: 10 bytes give 3 + 1
        // words, or 16 bytes.
        EXPECT_EQ(length, 4 * ((c.data.size() + 3) / 4 + 1));
        // The buffer holds one zero byte beyond the reported length.
        EXPECT_EQ(encrypted[length], 0);
        EXPECT_EQ(xxteaToHex(encrypted, length), expected[i]);
        std::free(encrypted);

        // Decrypt the reference's ciphertext, not our own.
        const std::vector<unsigned char> block = xxteaFromHex(expected[i]);
        length = 99;
        unsigned char* plain =
            xxtea_decrypt(block.data(), block.size(), xxteaBytes(c.key), c.key.size(), &length);
        ASSERT_NE(plain, nullptr);
        // This has to stop the test on a mismatch, because the comparison below reads that many
        // bytes from both sides.
        ASSERT_EQ(length, c.data.size());
        EXPECT_EQ(std::memcmp(plain, c.data.data(), length), 0);
        EXPECT_EQ(plain[length], 0);
        std::free(plain);
    }
}

TEST(XXTEA, TenBytesGiveSixteenAndComeBack)
{
    const std::string data = "0123456789";
    size_t length = 0;
    unsigned char* encrypted =
        xxtea_encrypt(xxteaBytes(data), data.size(), xxteaBytes(std::string("k")), 1, &length);
    ASSERT_NE(encrypted, nullptr);
    EXPECT_EQ(length, 16u);
    size_t plainLength = 0;
    unsigned char* plain = xxtea_decrypt(encrypted, length, xxteaBytes(std::string("k")), 1, &plainLength);
    ASSERT_NE(plain, nullptr);
    // Building the string from the bare pointer relies on the zero byte after the plain text.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain)), data);
    std::free(plain);
    std::free(encrypted);
}

TEST(XXTEA, EmptyDataIsABareLengthWordThatNeverDecrypts)
{
    vorn::test::LogCapture cap;
    size_t length = 99;
    unsigned char* encrypted = xxtea_encrypt(nullptr, 0, xxteaBytes(std::string("key")), 3, &length);
    ASSERT_NE(encrypted, nullptr);
    ASSERT_EQ(length, 4u);
    // Four zero bytes are the length word and the fifth is the terminator. A single word is below
    // the cipher's minimum of two, so it stays as it is.
    EXPECT_EQ(std::memcmp(encrypted, "\0\0\0\0\0", 5), 0);

    length = 99;
    EXPECT_EQ(xxtea_decrypt(encrypted, 4, xxteaBytes(std::string("key")), 3, &length), nullptr);
    EXPECT_EQ(length, 0u);
    std::free(encrypted);

    // The length is reset so that the zero checked below must come from this call. The pointer is
    // valid, which leaves the zero size as the reason to refuse.
    length = 99;
    const unsigned char none[1] = {0};
    EXPECT_EQ(xxtea_decrypt(none, 0, xxteaBytes(std::string("key")), 3, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(cap.contains("xxtea_decrypt"));
}

TEST(XXTEA, KeysArePaddedWithZerosAndCutAtSixteenBytes)
{
    const std::string data = "the same plain text";
    auto encryptHex = [&](const std::string& key)
    {
        size_t length = 0;
        unsigned char* out =
            xxtea_encrypt(xxteaBytes(data), data.size(), xxteaBytes(key), key.size(), &length);
        std::string hex = xxteaToHex(out, length);
        std::free(out);
        return hex;
    };
    // Five characters and eleven zeros make the full sixteen bytes.
    EXPECT_EQ(encryptHex("short"), encryptHex(std::string("short") + std::string(11, '\0')));
    EXPECT_EQ(encryptHex("0123456789abcdefXYZ"), encryptHex("0123456789abcdef-other-tail"));
    EXPECT_EQ(encryptHex(""), encryptHex(std::string(16, '\0')));
    // These keys differ only in the sixteenth character, the last one that counts.
    EXPECT_NE(encryptHex("0123456789abcdeX"), encryptHex("0123456789abcdef"));
}

TEST(XXTEA, BadBlocksFailTheLengthCheck)
{
    const std::string data = "settings that matter";
    const std::string key = "right key";
    size_t length = 0;
    unsigned char* encrypted =
        xxtea_encrypt(xxteaBytes(data), data.size(), xxteaBytes(key), key.size(), &length);
    ASSERT_NE(encrypted, nullptr);

    vorn::test::LogCapture cap;
    // The 20 bytes of data encrypt to 24. Dropping a word leaves 20, still whole words but without
    // the true last one; dropping a byte leaves 23. A wrong key has no marker of its own and shows
    // only as a length word that does not fit the block.
    struct
    {
        const char* what;
        size_t length;
        std::string key;
    } cases[] = {
        {"wrong key", length, "wrong key"},
        {"truncated by a word", length - 4, key},
        {"not a whole word", length - 1, key},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        size_t plainLength = 99;
        EXPECT_EQ(xxtea_decrypt(encrypted, c.length, xxteaBytes(c.key), c.key.size(), &plainLength), nullptr);
        EXPECT_EQ(plainLength, 0u);
    }
    EXPECT_TRUE(cap.contains("xxtea_decrypt:"));

    // Text that was never encrypted.
    const std::string plainText = "{\"not\":\"encrypted\"}";
    // These 19 bytes are not a whole number of words. The call reuses length, which is no longer
    // needed for the encrypted block.
    EXPECT_EQ(xxtea_decrypt(xxteaBytes(plainText), plainText.size(), xxteaBytes(key), key.size(), &length),
              nullptr);
    std::free(encrypted);
}

TEST(XXTEA, WordFormLeavesOneWordAndInvertsItself)
{
    const uint32_t key[4] = {1, 2, 3, 4};
    uint32_t single[1] = {0x12345678};
    // The count is in words and no length word is added, so a lone word has no neighbour to mix
    // with and is left alone.
    ax::xxteaEncryptWords(single, 1, key);
    EXPECT_EQ(single[0], 0x12345678u);

    uint32_t words[5] = {0, 0, 0, 0, 0};
    ax::xxteaEncryptWords(words, 5, key);
    // The combined value is non-zero as soon as one word has changed.
    EXPECT_NE(words[0] | words[1] | words[2] | words[3] | words[4], 0u);
    ax::xxteaDecryptWords(words, 5, key);
    for (uint32_t w : words)
        EXPECT_EQ(w, 0u);
}

} // namespace
