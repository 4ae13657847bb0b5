// The launch-parameter text forms: splitting and joining, the channels' command lines, the
// relaxed JSON repair and the JWT payload, with Python's json, base64 and "%g" as references.

#include "sdk/LaunchParams.h"

#include "tests/sdk/SdkTestSupport.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using vorn::test::runPython;
using vorn::test::splitLines;

// Walks the child list instead of looking names up, because a cJSON object can hold one name twice
// and the tests compare both copies in order. A null object gives an empty list. A value that is
// no string becomes a marker text, so the comparison fails rather than building a std::string from
// a null pointer.
std::vector<std::pair<std::string, std::string>> members(const cJSON* object)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const cJSON* child = object ? object->child : nullptr; child; child = child->next)
        out.emplace_back(child->string, cJSON_IsString(child) ? child->valuestring : "<not a string>");
    return out;
}

// For results whose order isn't fixed. A trailing '&' adds no piece, but a pair written twice
// collapses into one, so a test that cares about repeats has to compare the text itself.
std::set<std::string> pairSet(const std::string& params)
{
    std::set<std::string> out;
    std::stringstream stream(params);
    std::string piece;
    while (std::getline(stream, piece, '&'))
        out.insert(piece);
    return out;
}

TEST(LaunchParams, SplittingKeepsDuplicatesForJsonAndTheLastForMaps)
{
    using Members = std::vector<std::pair<std::string, std::string>>;
    // "b=x=y" splits at its first '=' only, and the nothing after the last '&' makes no member.
    const qznet::JsonObject twice = qznet::paramsToJson("a=1&b=x=y&a=2&");
    EXPECT_EQ(members(twice.get()), (Members{{"a", "1"}, {"b", "x=y"}, {"a", "2"}}));
    // cJSON's look-up returns the first match, so a reader of the JSON sees a=1 where the map
    // below holds a=2.
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(twice.get(), "a")->valuestring, "1");
    EXPECT_EQ(qznet::paramsToMap("a=1&b=x=y&a=2&"),
              (std::map<std::string, std::string>{{"a", "2"}, {"b", "x=y"}}));

    // A piece without '=' is dropped, while "y=" keeps its empty value. An empty key and the
    // blanks around a key or value are kept too, as the next check shows.
    EXPECT_EQ(members(qznet::paramsToJson("x&y=").get()), (Members{{"y", ""}}));
    EXPECT_EQ(members(qznet::paramsToJson("=v& k = v ").get()), (Members{{"", "v"}, {" k ", " v "}}));
    EXPECT_EQ(members(qznet::paramsToJson("").get()), Members{});
    EXPECT_TRUE(qznet::paramsToMap("").empty());

    using namespace std::string_literals;
    // The s suffix carries the length. From a plain literal the string would end at the first NUL,
    // and nothing would be left to remove.
    EXPECT_EQ(qznet::removeNULCharacters("a\0b\0\0c"s), "abc");
    // Only the separators change here: "x" stays although it has no '=', and it is paramsToJson
    // that would drop it.
    EXPECT_EQ(qznet::extsToParams("server_id=3,uid=u,x"), "server_id=3&uid=u&x");
}

TEST(LaunchParams, JsonToParamsWritesNumbersAsPythonsPercentG)
{
    // The values sit on both sides of each rule: whole and broken, 9.1e18 below and 9.3e18 above
    // the 9.2e18 limit for integer text, and a negative zero.
    const double numbers[] = {3,         2.5,    1e20,   -7,      0.1,  1.0 / 3,       123456789.0,
                              1234567.5, 9.1e18, 9.3e18, -9.3e18, 1e-5, 6.02214076e23, -0.0};
    qznet::JsonObject object(cJSON_CreateObject());
    for (size_t i = 0; i < std::size(numbers); ++i)
        cJSON_AddNumberToObject(object.get(), ("n" + std::to_string(i)).c_str(), numbers[i]);
    cJSON_AddTrueToObject(object.get(), "t");
    cJSON_AddNullToObject(object.get(), "z");
    cJSON_AddStringToObject(object.get(), "s", "a b=c");
    cJSON_AddItemToObject(object.get(), "o", cJSON_CreateObject());

    std::vector<std::string> texts;
    for (const double n : numbers)
    {
        // Seventeen significant digits bring a double back exactly, so Python formats the very
        // same value. With fewer, 1.0 / 3 would be rounded before the reference saw it.
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", n);
        texts.push_back(text);
    }
    // Whole values up to 9.2e18 print all their digits, the rest get six significant ones:
    // 123456789 stays as it is, 1234567.5 becomes 1.23457e+06, 1e20 becomes 1e+20 and -0.0 becomes
    // 0.
    const std::string script = "import sys\n"
                               "for a in sys.argv[1:]:\n"
                               "    v = float(a)\n"
                               "    print(str(int(v)) if v == int(v) and abs(v) <= 9.2e18 else '%g' % v)\n";
    const auto expected = splitLines(runPython(script, texts));
    ASSERT_EQ(expected.size(), std::size(numbers));
    std::string params;
    for (size_t i = 0; i < expected.size(); ++i)
        params += "n" + std::to_string(i) + "=" + expected[i] + "&";
    // True, null and a nested object leave just the key and its '='. The string is written
    // unescaped, so its own '=' stays, and no '&' ends the text.
    params += "t=&z=&s=a b=c&o=";
    EXPECT_EQ(qznet::jsonToParams(object.get()), params);
    EXPECT_EQ(qznet::jsonToParams(nullptr), "");
}

TEST(LaunchParams, ObjectTextAndBraceBlocks)
{
    // Text after the object is accepted, but a blank before it is not.
    EXPECT_TRUE(qznet::isJsonObjectText("{}x"));
    EXPECT_TRUE(qznet::isJsonObjectText("{\"a\":\"}\"} tail"));
    EXPECT_FALSE(qznet::isJsonObjectText("{"));
    EXPECT_FALSE(qznet::isJsonObjectText(" {}"));
    EXPECT_FALSE(qznet::isJsonObjectText(""));

    const std::string line = "--x=1 --parameters={a:{b:1},c:2} --y=2";
    // The search for '{' begins at the option's name, so a brace in an earlier argument can't be
    // taken for the block's start. The inner {b:1} must not end the block.
    const size_t start = line.find('{', line.find("--parameters="));
    EXPECT_EQ(qznet::extractBraceBlock(line, start), "{a:{b:1},c:2}");
    // A block that never closes gives an empty text, as does a start beyond the end (5 in a text
    // of two characters).
    EXPECT_EQ(qznet::extractBraceBlock("{a:{b:1}", 0), "");
    EXPECT_EQ(qznet::extractBraceBlock("{}", 5), "");
}

TEST(LaunchParams, ChannelCommandLines)
{
    // Moskel: the pairs come in no fixed order; "+" stays, dlldir goes.
    EXPECT_EQ(
        pairSet(qznet::parseExtArgs("exe ext=gameId%3D7%2CuserId%3Du%2B1%2Cdlldir%3DC%3A%5Cx dlldir=y a=1")),
        (std::set<std::string>{"gameId=7", "userId=u+1", "a=1"}));
    // For a repeated key the last value wins, and the doubled blank makes no pair.
    EXPECT_EQ(pairSet(qznet::parseExtArgs("a=1 a=2  b=")), (std::set<std::string>{"a=2", "b="}));
    // A "%" that no hexadecimal digit follows is kept; a cut one is copied.
    EXPECT_EQ(qznet::parseExtArgs("ext=k%zz=v%4"), "k%zz=v%4");
    // The characters after '%' are "-1", and the result is the single byte 0xFF, the low byte of
    // minus one.
    EXPECT_EQ(qznet::parseExtArgs("ext=k=%-1"), "k=\xFF");

    // "%2B" turns into '+' and the bare '+' into a blank, so both must be decoded in one pass: a
    // second one would blank the decoded '+' as well. Arguments with one dash, without '=' or with
    // nothing after the dashes are dropped.
    EXPECT_EQ(qznet::parseDashArgs("--k=a%2Bb+c -s=1 --nokey -- --t=%zz% --u=x=y"), "k=a+b c&t=%zz%&u=x=y");
    EXPECT_EQ(qznet::parseDashArgs(""), "");
    EXPECT_EQ(qznet::urlDecode("%41%4a%"), "AJ%");
    EXPECT_EQ(qznet::urlDecode("%4"), "%4");
    EXPECT_EQ(qznet::urlDecode("%g1+"), "%g1 ");
}

TEST(LaunchParams, RepairedJsonParsesWithPythonsStrictJson)
{
    struct Case
    {
        const char* relaxed;
        const char* repaired;
    };
    // Bare words and numbers standing as member values become strings, but array elements stay
    // numbers. A quoted key doesn't protect its value: the 7 after "uid" gets quotes, while
    // {"ok":1} comes back unchanged.
    const Case cases[] = {
        {"{uid:123,sid:ab_c}", "{\"uid\":\"123\",\"sid\":\"ab_c\"}"},
        {"{ uid : 12.5 , name : x_y , n: -5}", "{ \"uid\" : \"12.5\" , \"name\" : \"x_y\" , \"n\": \"-5\"}"},
        {"{\"ok\":1}", "{\"ok\":1}"},
        {"{a:[1,2]}", "{\"a\":[1,2]}"},
        // Strings that are quoted already stay as they are.
        {"{uid:123,name:\"a b, c:d\"}", "{\"uid\":\"123\",\"name\":\"a b, c:d\"}"},
        {"{\"uid\":7,tok:\"x\\\"y\"}", "{\"uid\":\"7\",\"tok\":\"x\\\"y\"}"},
    };
    std::vector<std::string> repaired;
    for (const Case& c : cases)
    {
        repaired.push_back(qznet::repairJson(c.relaxed));
        EXPECT_EQ(repaired.back(), c.repaired) << c.relaxed;
    }
    // Python's json, which takes no relaxed form, reads every one of them.
    const std::string script = "import json, sys\n"
                               "for a in sys.argv[1:]:\n"
                               "    json.loads(a)\n"
                               "print('ok')\n";
    // One bad text raises in json.loads and ends the script before its print, so "ok" stands for
    // the whole list.
    EXPECT_EQ(runPython(script, repaired), "ok\n");

    // Unbalanced and odd texts come back without a crash.
    for (const char* odd : {"{", "}}}", "{a:", "{a:\"open", ":::", "{a:{b:{c:", "\xE4\xB8\xAD:\xE4"})
        EXPECT_NO_FATAL_FAILURE(qznet::repairJson(odd)) << odd;
    // The key is quoted, but the open string and the brace are not closed: the repair doesn't
    // balance a text.
    EXPECT_EQ(qznet::repairJson("{a:\"open"), "{\"a\":\"open");
}

TEST(LaunchParams, JwtPayloads)
{
    // The parts lose their '=' padding, as in a real JWT. In the first payload "~?>" begins on a
    // three-byte boundary and encodes to "fj8-", so the URL-safe alphabet is tested too.
    // json.dumps writes é as an escape, which has to come back as UTF-8.
    const std::string script =
        "import base64, json\n"
        "def part(o):\n"
        "    return base64.urlsafe_b64encode(json.dumps(o).encode()).decode().rstrip('=')\n"
        "print(part({'alg': 'HS256'}) + '.' + part({'viplv': '5', 'u': 'é~?>'}) + '.sig')\n"
        "print(part({'alg': 'HS256'}) + '.' + part({'k': 'vv'}) + '.')\n"
        "print('h.' + base64.urlsafe_b64encode(b'not json').decode() + '.s')\n";
    const auto tokens = splitLines(runPython(script));
    ASSERT_EQ(tokens.size(), 3u);

    const qznet::JsonObject payload = qznet::parseJwtPayload(tokens[0]);
    ASSERT_TRUE(payload);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(payload.get(), "viplv")->valuestring, "5");
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(payload.get(), "u")->valuestring, "é~?>");
    // This token ends in its second dot: an empty signature is no format error.
    EXPECT_TRUE(qznet::parseJwtPayload(tokens[1]));

    struct Case
    {
        std::string token;
        const char* error;
    };
    // The error is compared only as far as the text given here, so the last case leaves open what
    // the message quotes after its colon.
    const Case failures[] = {
        {"onlyone.part", "Invalid JWT format!\n"},
        {"nodots", "Invalid JWT format!\n"},
        {tokens[2], "Failed to parse JSON: not json\n"},
        {"h.!!!!.s", "Failed to parse JSON: "},
    };
    for (const Case& c : failures)
    {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(qznet::parseJwtPayload(c.token)) << c.token;
        // This also ends the capture. gtest allows one stderr capture at a time, so it has to run
        // before the next round starts another.
        const std::string error = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.token;
    }

    EXPECT_EQ(qznet::base64Decode("TWFu"), "Man");
    EXPECT_EQ(qznet::base64Decode("TWE="), "Ma");
    EXPECT_EQ(qznet::base64Decode("TQ=="), "M");
    // One character carries 6 bits, too few for a byte, so nothing comes out.
    EXPECT_EQ(qznet::base64Decode("T"), "");
}

TEST(LaunchParams, MebibyteTextsGoThrough)
{
    // Each key holds the length reached so far (key0, key7, ...), so no key repeats. The size
    // check below needs that, since the map would merge duplicates and the JSON would not.
    std::string params;
    while (params.size() < (1 << 20))
        params += "key" + std::to_string(params.size()) + "=v&";
    const qznet::JsonObject object = qznet::paramsToJson(params);
    ASSERT_TRUE(object);
    EXPECT_EQ(qznet::jsonToParams(object.get()) + "&", params);
    EXPECT_EQ(qznet::paramsToMap(params).size(), static_cast<size_t>(cJSON_GetArraySize(object.get())));

    // Over a million open braces: code that recursed once for each would run out of stack, and
    // code that rescanned from each would take far too long.
    const std::string braces(1 << 20, '{');
    EXPECT_FALSE(qznet::isJsonObjectText(braces));
    EXPECT_EQ(qznet::extractBraceBlock(braces, 0), "");
    EXPECT_EQ(qznet::repairJson(braces).size(), braces.size());
    const std::string blanks(1 << 20, ' ');
    EXPECT_EQ(qznet::parseDashArgs(blanks), "");
    EXPECT_EQ(qznet::parseExtArgs(blanks), "");
    EXPECT_EQ(qznet::urlDecode(std::string(1 << 20, '%')).size(), size_t(1) << 20);
    // 'A' stands for six zero bits in base64, so the payload decodes to NUL bytes, which are no
    // JSON.
    EXPECT_FALSE(qznet::parseJwtPayload("a." + std::string(1 << 20, 'A') + ".b"));
}

} // namespace
