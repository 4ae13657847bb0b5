// Scrambling of requests and replies and the callback key: RFC 4648 vectors, the worked
// examples, and the keys against a short Python rendering of the additive step.

#include "sdk/Scramble.h"

#include "sdk/SdkState.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vorn::test::runPython;
using vorn::test::toHex;

TEST(Scramble, Base64VectorsOfRfc4648)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors)
    {
        EXPECT_EQ(qznet::base64Encode(plain), encoded);
        std::string unpadded = encoded;
        unpadded.erase(unpadded.find_last_not_of('=') + 1);
        EXPECT_EQ(qznet::base64UrlEncode(plain), unpadded);
        EXPECT_EQ(qznet::base64UrlDecode(unpadded), plain);
        EXPECT_EQ(qznet::base64UrlDecode(encoded), plain);
    }
    // The URL alphabet, and the decoder's skipping of everything outside it.
    EXPECT_EQ(qznet::base64UrlEncode("\xFB\xFF\xBF"), "-_-_");
    EXPECT_EQ(qznet::base64Encode("\xFB\xFF\xBF"), "+/+/");
    EXPECT_EQ(qznet::base64UrlDecode("Zm9v\r\nYm+/F=y"), "foobar");
}

TEST(Scramble, RequestsAreCutIntoPiecesAndReordered)
{
    // base64url of the bytes 00 10 83 10 51 87 20 92 8b 30 d3 8f is A to P; "ts" Q and R.
    const std::string json("\x00\x10\x83\x10\x51\x87\x20\x92\x8b", 9);
    ASSERT_EQ(qznet::base64UrlEncode(json), "ABCDEFGHIJKL");
    EXPECT_EQ(qznet::scrambleRequest(json, "MN"), "NBCEFHIKLADGJM");

    // 12 characters: e = 2, pieces of 1 and 2, the tail at most 2.
    EXPECT_EQ(qznet::scrambleRequest(std::string("\x00\x10\x83\x10\x51\x87", 6), "IJKL"), "KLBCEFHIADGJ");
    // Under 12 characters nothing moves; no time stamp gives nothing.
    EXPECT_EQ(qznet::scrambleRequest("a", "17000"), "YQ17000");
    EXPECT_EQ(qznet::scrambleRequest("{\"a\":1}", ""), "");
}

TEST(Scramble, RepliesAreRotatedBackAndLoseTheirTimeStamp)
{
    // ABCDEFGHIJ with a 4-character stamp: h = 2, CDEFGHIJAB, then CDEFGH.
    EXPECT_EQ(qznet::unscrambleReply("ABCDEFGHIJ", "1234"), qznet::base64UrlDecode("CDEFGH"));
    // 8 or 9 characters with a 10-digit stamp: all of the rotated text is decoded.
    EXPECT_EQ(qznet::unscrambleReply("ABCDEFGH", "1700000000"), qznet::base64UrlDecode("CDEFGHAB"));
    EXPECT_EQ(qznet::unscrambleReply("ABCDEFGHI", "1700000000"), qznet::base64UrlDecode("BCDEFGHIA"));
    // Under 8 characters only the stamp's length is dropped from the end, or all of it.
    EXPECT_EQ(qznet::unscrambleReply("Zm9vXYZ", "XYZ"), "foo");
    EXPECT_EQ(qznet::unscrambleReply("Zm9v", "1234"), "");
    EXPECT_EQ(qznet::unscrambleReply("Zm9vYmFy", ""), "");
    EXPECT_EQ(qznet::unscrambleReply("", "1"), "");

    // What the server builds: base64url(payload) + stamp, its last h characters moved to the front.
    const std::string payload = "{\"code\":0,\"data\":{\"user_id\":\"u-1\"}}";
    const std::string stamp = "1738310709";
    const std::string plain = qznet::base64UrlEncode(payload) + stamp;
    const size_t c = plain.size() / 4;
    const size_t h = plain.size() % c == 0 ? c : plain.size() % c;
    const std::string sent = plain.substr(plain.size() - h) + plain.substr(0, plain.size() - h);
    EXPECT_EQ(qznet::unscrambleReply(sent, stamp), payload);
    // Characters outside the alphabet are skipped.
    EXPECT_NO_FATAL_FAILURE(qznet::unscrambleReply("!!!!@@@@####", "12"));
}

TEST(Scramble, KeyItemsAreEscapedAndJoined)
{
    EXPECT_EQ(qznet::joinKeyItems({"a,b", "c\\d"}), "a.\\.b,c\\\\d");
    EXPECT_EQ(qznet::joinKeyItems({"a,b", "c\\d"}).size(), 10u);
    EXPECT_EQ(qznet::joinKeyItems({"", "", ""}), ",,");
    EXPECT_EQ(qznet::joinKeyItems({}), "");
}

// The additive step and the encoding, written again in Python from the description.
const char* kKeyScript = R"PY(
import base64, sys
k = sys.argv[1].encode()
for hexed in sys.argv[2:]:
    t = bytes.fromhex(hexed)
    out = bytes((t[i] + k[(len(k) - 1 + i) % len(k)]) % 256 for i in range(len(t)))
    print(base64.b64encode(out).decode().replace('+', '-').replace('/', '_'))
)PY";

class ScrambleKeys : public ::testing::Test
{
protected:
    void TearDown() override
    {
        qznet::setCallbackKeyConstant("");
        qznet::sChannel.clear();
        qznet::sChannelData.clear();
    }
};

TEST_F(ScrambleKeys, KeysMatchThePythonRendering)
{
    const std::string k = "k3y9z0q7w1x";
    qznet::setCallbackKeyConstant(k);
    const std::array<std::string, 12> items = {"0",      "krgame", "g1",    "游戏",  "pf1",   "pk1",
                                               "utma-1", "PC-1",   "2.0.1", "2.0.1", "Linux", "hall"};
    std::vector<std::string> joined = {
        qznet::joinKeyItems({"u-1", "secret,k"}),
        qznet::joinKeyItems({"", "only-key"}),
        qznet::joinKeyItems(std::vector<std::string>(items.begin(), items.end())),
        std::string("\xFF\xFE\x80", 3),
    };
    std::vector<std::string> arguments = {k};
    for (const auto& text : joined)
        arguments.push_back(toHex(text));
    const auto expected = vorn::test::splitLines(runPython(kKeyScript, arguments));
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(qznet::makeHallKey("u-1", "secret,k"), expected[0]);
    EXPECT_EQ(qznet::makeHallKey("", "only-key"), expected[1]);
    EXPECT_EQ(qznet::makeCallbackKey(items), expected[2]);
    EXPECT_EQ(qznet::makeHallKey("", ""), "");

    // The hall key item: "id" and "key" of the launch data, on the krgame channel only.
    qznet::sChannel = "krgame";
    qznet::sChannelData = "id=u-1&port=9&key=secret,k&id=second";
    EXPECT_EQ(qznet::hallKeyItem(), expected[0]);
    qznet::sChannel = "other";
    EXPECT_EQ(qznet::hallKeyItem(), "");
}

TEST_F(ScrambleKeys, WithoutAnElevenByteConstantKeysAreEmpty)
{
    for (const char* constant : {"", "short", "twelve-bytes"})
    {
        qznet::setCallbackKeyConstant(constant);
        EXPECT_FALSE(qznet::hasCallbackKeyConstant()) << constant;
        EXPECT_EQ(qznet::makeHallKey("a", "b"), "") << constant;
        EXPECT_EQ(qznet::makeCallbackKey({}), "") << constant;
    }
}

} // namespace
