/*
 * Checks zlib, gzip and CCZ decoding against data that a Python script packs without using the
 * engine. Tests load the script's files with fixture(name), pass them to ax::ZipUtils as a raw
 * pointer and length, and compare the result with the plain bytes that went in. Failures are
 * judged by the return value, the cleared out pointer and the captured log text. Output buffers
 * belong to the caller and go back through std::free. The inflate ceiling outlives a single call,
 * so a test that lowers it has to put it back.
 */
#include "engine/base/ZipUtils.h"

#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptFixtureSuite.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Streams and containers made with Python's zlib and gzip; the scrambled container's key
// stream comes from an XXTEA written here in Python, not from the engine.
const char* const kZipUtilsFixtureScript = R"PY(
import gzip, random, struct, zlib

def save(name, data):
    with open(name, 'wb') as f:
        f.write(data)

content = bytes(random.Random(5).choice(b'abcdefgh \n') for _ in range(100000))
z = zlib.compress(content, 9)
save('content.bin', content)
save('content.gz', gzip.compress(content))
save('content.z', z)
save('truncated.z', z[:len(z) // 2])
save('truncated.gz', gzip.compress(content)[:-20])
corrupt = bytearray(z)
for i in range(10, 40):
    corrupt[i] ^= 0x55
save('corrupt.z', bytes(corrupt))
d = zlib.compressobj(zdict=b'abcdefgh')
save('dict.z', d.compress(content) + d.flush())
c = zlib.compressobj(9)
bomb = b''.join(c.compress(bytes(1 << 20)) for _ in range(100)) + c.flush()
save('bomb.z', bomb)
save('zeros4m.z', zlib.compress(bytes(4 << 20), 9))

def ccz(sig, ctype, version, length, stream):
    return sig + struct.pack('>HHII', ctype, version, 0, length) + stream

small = b'CCZ payload ' * 50
sz = zlib.compress(small)
save('small.bin', small)
save('ccz_v0.ccz', ccz(b'CCZ!', 0, 0, len(small), sz))
save('ccz_v2.ccz', ccz(b'CCZ!', 0, 2, len(small), sz))
save('ccz_v3.ccz', ccz(b'CCZ!', 0, 3, len(small), sz))
save('ccz_type1.ccz', ccz(b'CCZ!', 1, 0, len(small), sz))
save('cczp_v1.ccz', ccz(b'CCZp', 0, 1, len(small), sz))
save('ccz_len0.ccz', ccz(b'CCZ!', 0, 0, 0, sz))
save('ccz_longer.ccz', ccz(b'CCZ!', 0, 0, len(small) + 10, sz))
save('ccz_shorter.ccz', ccz(b'CCZ!', 0, 0, len(small) - 10, sz))
save('ccz_truncated.ccz', ccz(b'CCZ!', 0, 0, len(small), sz[:-6]))
save('ccz_huge.ccz', ccz(b'CCZ!', 0, 0, 0xFFFFFFF0, sz))
save('ccz_badsig.ccz', b'CCZx' + ccz(b'CCZ!', 0, 0, len(small), sz)[4:])

M = 0xFFFFFFFF
def xxtea_words(v, k):
    n = len(v)
    s, z = 0, v[n - 1]
    for _ in range(6 + 52 // n):
        s = (s + 0x9E3779B9) & M
        e = (s >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            mx = ((((z >> 5) ^ ((y << 2) & M)) + ((y >> 3) ^ ((z << 4) & M))) & M) ^ (((s ^ y) + (k[(p & 3) ^ e] ^ z)) & M)
            v[p] = (v[p] + mx) & M
            z = v[p]
    return v

keys = xxtea_words([0] * 1024, [0, 0, 0, 0])

def scramble(container):
    b = bytearray(container)
    count = (len(b) - 12) // 4
    ki = 512
    for i in range(count):
        if i < 512:
            key = keys[i]
        elif (i - 512) % 64 == 0:
            key = keys[ki]
            ki = 0 if ki == 1023 else ki + 1
        else:
            continue
        off = 12 + 4 * i
        w = struct.unpack_from('<I', b, off)[0] ^ key
        struct.pack_into('<I', b, off, w)
    return bytes(b)

# Long enough that the sparse words wrap around the key stream, and a stream whose last
# bytes do not fill a word.
rng = random.Random(9)
big = rng.randbytes(150000)
while len(zlib.compress(big)) % 4 != 2:
    big += b'x'
save('big.bin', big)
save('cczp.ccz', scramble(ccz(b'CCZp', 0, 0, len(big), zlib.compress(big))))
)PY";

// The script's ccz helper writes a 16-byte header: 4 signature bytes, then type, version, a zero
// and the inflated length, big-endian. Scrambling starts at byte 12, so it covers the length field
// but leaves signature, type and version readable.
class ZipUtilsTest : public vorn::test::ScriptFixtureSuite<ZipUtilsTest>
{
public:
    static const char* fixtureScript() { return kZipUtilsFixtureScript; }
    static const char* fixtureName() { return "zip-utils"; }

protected:
    // Runs after a failed ASSERT too, so the 16 MiB ceiling of the bomb test can't change which
    // streams a later test sees refused.
    void TearDown() override { ax::ZipUtils::setInflateCeiling(ax::ZipUtils::kDefaultInflateCeiling); }
    // Borrows the string's storage without a copy, so the string must stay alive and unmodified
    // while the pointer is used.
    static const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
};

TEST_F(ZipUtilsTest, RecognisesContainersByHeader)
{
    // With a right signature, 4 + 11 = 15 bytes is one short of the 16-byte header and fails,
    // while 4 + 12 = 16 passes with nothing behind the header. The zeros come from std::string(n,
    // '\0') because a string built from a bare literal would end at the first zero.
    struct
    {
        std::string data;
        bool ccz;
        bool gzip;
    } cases[] = {
        {std::string("CCZ!") + std::string(11, '\0'), false, false},
        {std::string("CCZ!") + std::string(12, '\0'), true, false},
        {std::string("CCZp") + std::string(12, '\0'), true, false},
        {std::string("CCZx") + std::string(12, '\0'), false, false},
        {"\x1f\x8b", false, true},
        {"\x1f", false, false},
        {"\x1f\x8c", false, false},
        {"", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(ax::ZipUtils::isCCZData(bytes(c.data), c.data.size()), c.ccz);
        EXPECT_EQ(ax::ZipUtils::isGzipData(bytes(c.data), c.data.size()), c.gzip);
    }
    EXPECT_FALSE(ax::ZipUtils::isCCZData(nullptr, 16));
    EXPECT_FALSE(ax::ZipUtils::isGzipData(nullptr, 2));
}

TEST_F(ZipUtilsTest, InflateWholeGivesTheSameBytesForGzipAndZlib)
{
    const std::string content = fixture("content.bin");
    for (const char* name : {"content.gz", "content.z"})
    {
        SCOPED_TRACE(name);
        const std::string packed = fixture(name);
        uint8_t* out = nullptr;
        const size_t size = ax::ZipUtils::inflateWhole(bytes(packed), packed.size(), &out);
        // Fatal checks come first: memcmp below reads size bytes from both sides, so a wrong
        // length or a null out must end the test here.
        ASSERT_EQ(size, content.size());
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::memcmp(out, content.data(), size), 0);
        std::free(out);
    }
    // Without an out pointer only the length comes back.
    const std::string packed = fixture("content.z");
    EXPECT_EQ(ax::ZipUtils::inflateWhole(bytes(packed), packed.size(), nullptr), content.size());
}

TEST_F(ZipUtilsTest, InflateToBufferGrowsPastASmallHintAndCapsALargeOne)
{
    const std::string content = fixture("content.bin");
    const std::string packed = fixture("content.z");

    // The hint of 10 is a starting size and no limit: all 100000 bytes must arrive.
    ax::Data small = ax::ZipUtils::inflateToBuffer(bytes(packed), packed.size(), 10);
    ASSERT_EQ(small.getSize(), content.size());
    EXPECT_EQ(std::memcmp(small.getBytes(), content.data(), content.size()), 0);

    // A caller's hint never reserves more than the stream may produce.
    ax::Data large = ax::ZipUtils::inflateToBuffer(bytes(packed), packed.size(), int64_t(1) << 40);
    ASSERT_EQ(large.getSize(), content.size());
    // The hint was 2^40 bytes. Capacity is checked because an oversized reservation would still
    // report the right size.
    EXPECT_LE(large.getCapacity(), ax::ZipUtils::maxInflatedLength(packed.size()));

    ax::Data defaulted = ax::ZipUtils::inflateToBuffer(bytes(packed), packed.size());
    EXPECT_EQ(defaulted.getSize(), content.size());
}

// The two messages separate two kinds of failure. Input that ends too soon, the empty string
// included, gives the unknown error; bytes that break the format give the incorrect-data one.
// dict.z is well formed but needs a preset dictionary, which these calls have no parameter for.
TEST_F(ZipUtilsTest, BadStreamsFailWithTheirMessage)
{
    const std::string incorrect = "ZipUtils: Incorrect zlib compressed data!\n";
    const std::string unknown = "ZipUtils: Unknown error while decompressing map data!\n";
    struct
    {
        std::string data;
        std::string message;
    } cases[] = {
        {fixture("truncated.z"), unknown},
        {fixture("truncated.gz"), unknown},
        {fixture("corrupt.z"), incorrect},
        {fixture("dict.z"), incorrect},
        {"this is not compressed at all", incorrect},
        {"", unknown},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message + " for " + std::to_string(c.data.size()) + " bytes");
        vorn::test::LogCapture cap;
        // Starts as a non-null junk address, so the null check below proves that the failing call
        // wrote to out. Nothing here dereferences it.
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        EXPECT_EQ(ax::ZipUtils::inflateWhole(bytes(c.data), c.data.size(), &out), 0u);
        EXPECT_EQ(out, nullptr);
        ASSERT_EQ(cap.lines().size(), 1u);
        EXPECT_EQ(cap.lines()[0].text, c.message);
        EXPECT_EQ(cap.lines()[0].level, static_cast<int>(ax::LogLevel::Warn));

        // Kept after the log checks, because this call fails on the same bytes and could add lines
        // to the same capture.
        ax::Data buffer = ax::ZipUtils::inflateToBuffer(bytes(c.data), c.data.size());
        EXPECT_TRUE(buffer.isNull());
        EXPECT_EQ(buffer.getCapacity(), 0u);
    }
}

// bomb.z unpacks to 100 MiB of zeros. A valid deflate stream stays within about 1032 to 1, so the
// ratio bound alone would let the whole output through; the 16 MiB ceiling is what has to stop it.
TEST_F(ZipUtilsTest, ZlibBombTripsTheCeiling)
{
    const std::string bomb = fixture("bomb.z");
    ax::ZipUtils::setInflateCeiling(16 << 20);
    EXPECT_EQ(ax::ZipUtils::getInflateCeiling(), uint64_t(16) << 20);
    vorn::test::LogCapture cap;
    uint8_t* out = nullptr;
    EXPECT_EQ(ax::ZipUtils::inflateWhole(bytes(bomb), bomb.size(), &out), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(cap.contains("ZipUtils: Out of memory while decompressing map data!\n"));
    EXPECT_EQ(cap.lines().size(), 1u);
}

// 4 MiB is 4194304 bytes, and 4194304 / 1032 is a little over 4064, so the packed file must have
// at least 4065 bytes to pass. A smaller ratio in maxInflatedLength could reject valid data like
// this.
TEST_F(ZipUtilsTest, DenseRealDataStaysUnderTheRatioCap)
{
    // zlib's best case on zeros comes close to the ratio but never passes it.
    const std::string zeros = fixture("zeros4m.z");
    ax::Data buffer = ax::ZipUtils::inflateToBuffer(bytes(zeros), zeros.size());
    ASSERT_EQ(buffer.getSize(), size_t(4) << 20);
    EXPECT_EQ(buffer.getBytes()[0], 0);
    EXPECT_EQ(buffer.getBytes()[buffer.getSize() - 1], 0);
}

TEST_F(ZipUtilsTest, CczContainersAreCheckedBeforeTheyInflate)
{
    const std::string small = fixture("small.bin");
    // CCZ! is accepted with versions 0 and 2 but not 3, and CCZp is refused with 1. small.bin has
    // 600 bytes and the declared length must match it: 610 and 590 both fail. A declared 0 is an
    // error, not an empty result. 0xFFFFFFF0 is far more than 1032 times this short stream.
    struct
    {
        const char* file;
        const char* message; // null: accepted
    } cases[] = {
        {"ccz_v0.ccz", nullptr},
        {"ccz_v2.ccz", nullptr},
        {"ccz_v3.ccz", "Unsupported CCZ header format\n"},
        {"cczp_v1.ccz", "Unsupported CCZ header format\n"},
        {"ccz_type1.ccz", "CCZ Unsupported compression method\n"},
        {"ccz_badsig.ccz", "Invalid CCZ file\n"},
        {"ccz_len0.ccz", "CCZ: Failed to allocate memory for texture\n"},
        {"ccz_longer.ccz", "CCZ: Failed to uncompress data\n"},
        {"ccz_shorter.ccz", "CCZ: Failed to uncompress data\n"},
        {"ccz_truncated.ccz", "CCZ: Failed to uncompress data\n"},
        {"ccz_huge.ccz", "ZipUtils: Out of memory while decompressing map data!\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string container = fixture(c.file);
        vorn::test::LogCapture cap;
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        const int64_t length = ax::ZipUtils::inflateCCZData(bytes(container), container.size(), &out);
        if (c.message == nullptr)
        {
            ASSERT_EQ(length, static_cast<int64_t>(small.size()));
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(std::memcmp(out, small.data(), small.size()), 0);
            EXPECT_TRUE(cap.lines().empty());
            std::free(out);
        }
        else
        {
            EXPECT_EQ(length, -1);
            EXPECT_EQ(out, nullptr);
            ASSERT_EQ(cap.lines().size(), 1u);
            EXPECT_EQ(cap.lines()[0].text, c.message);
        }
    }
}

TEST_F(ZipUtilsTest, CczShorterThanItsHeaderIsInvalid)
{
    const std::string shortContainer = std::string("CCZ!") + std::string(11, '\0');
    vorn::test::LogCapture cap;
    uint8_t* out = nullptr;
    EXPECT_EQ(ax::ZipUtils::inflateCCZData(bytes(shortContainer), shortContainer.size(), &out), -1);
    EXPECT_TRUE(cap.contains("Invalid CCZ file\n"));
    EXPECT_EQ(ax::ZipUtils::inflateCCZData(nullptr, 0, &out), -1);
}

// The first 512 words from byte 12 are all scrambled, after that one word in 64. Those sparse
// words use up keys 512 to 1023 at one per 256 bytes, so the key index wraps to 0 after 2048 + 512
// * 256 = 133120 bytes; big.bin has at least 150000 random bytes to get past that point. The
// stream length leaves 2 when divided by 4, so its last two bytes stay unscrambled.
TEST_F(ZipUtilsTest, ScrambledCczDecodesAndLeavesTheInputAlone)
{
    const std::string big = fixture("big.bin");
    const std::string container = fixture("cczp.ccz");
    // Kept for the comparison below: descrambling in place would change the caller's bytes.
    const std::string copy = container;
    uint8_t* out = nullptr;
    const int64_t length = ax::ZipUtils::inflateCCZData(bytes(container), container.size(), &out);
    ASSERT_EQ(length, static_cast<int64_t>(big.size()));
    EXPECT_EQ(std::memcmp(out, big.data(), big.size()), 0);
    std::free(out);
    EXPECT_EQ(container, copy);

    // A second decode of the same bytes works as the first did.
    EXPECT_EQ(ax::ZipUtils::inflateCCZData(bytes(container), container.size(), &out), length);
    std::free(out);
}

TEST_F(ZipUtilsTest, ScrambledCczFirstUsedByTwoThreadsAtOnce)
{
    const std::string big = fixture("big.bin");
    const std::string container = fixture("cczp.ccz");
    // Holds each thread until both have arrived, so the two decodes overlap as closely as
    // possible.
    std::barrier start(2);
    int64_t lengths[2] = {0, 0};
    bool same[2] = {false, false};
    auto decode = [&](int i)
    {
        start.arrive_and_wait();
        uint8_t* out = nullptr;
        lengths[i] = ax::ZipUtils::inflateCCZData(bytes(container), container.size(), &out);
        // Null and length are tested before memcmp, which would otherwise read from a null or too
        // short buffer. std::free accepts null, so the failing path needs no branch.
        same[i] = out != nullptr && lengths[i] == static_cast<int64_t>(big.size()) &&
                  std::memcmp(out, big.data(), big.size()) == 0;
        std::free(out);
    };
    std::thread first(decode, 0);
    std::thread second(decode, 1);
    first.join();
    second.join();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(lengths[i], static_cast<int64_t>(big.size()));
        EXPECT_TRUE(same[i]);
    }
}

// A plain TEST has no TearDown from the fixture, so the last line restores the ceiling. EXPECT
// lets that line run even after a failed check.
TEST(ZipUtilsCeiling, RatioAndCeilingBoundTheOutput)
{
    // The bound is the smaller of 1032 times the input and the ceiling: 1000 bytes give 1032000,
    // 2^40 bytes would give over 10^15 and are held to the ceiling, and a ceiling of 5000 wins
    // over 1032000.
    EXPECT_EQ(ax::ZipUtils::maxInflatedLength(0), 0u);
    EXPECT_EQ(ax::ZipUtils::maxInflatedLength(1000), 1032000u);
    EXPECT_EQ(ax::ZipUtils::maxInflatedLength(uint64_t(1) << 40), ax::ZipUtils::kDefaultInflateCeiling);
    ax::ZipUtils::setInflateCeiling(5000);
    EXPECT_EQ(ax::ZipUtils::maxInflatedLength(1000), 5000u);
    ax::ZipUtils::setInflateCeiling(ax::ZipUtils::kDefaultInflateCeiling);
}

} // namespace
