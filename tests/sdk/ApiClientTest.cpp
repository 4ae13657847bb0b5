// ApiClient against the SDK server peer, which reads each request back with its own rendering
// of the scrambling: the body, the request object the SDK completes, what comes back for each
// kind of reply, and what reaches the log. The server settings as the library reads them.

#include "sdk/ApiClient.h"

#include "sdk/Scramble.h"
#include "sdk/SdkAttach.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkText.h"
#include "tests/sdk/SdkServerPeer.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::test::Json;
using vorn::test::parseJson;
using vorn::test::printJson;
using vorn::test::SdkServerPeer;

class ApiClientTest : public vorn::test::SdkServerLogFolder
{
};

TEST_F(ApiClientTest, TheBodyCarriesTheScrambledObjectAndTheClockTime)
{
    SdkServerPeer peer;
    qznet::setSdkServerSettings(peer.settings());
    const Json fields = parseJson(R"({"a":"b","n":2})");
    EXPECT_EQ(qznet::ApiClient("client", "echo", fields.get()), "{\"code\":0,\"msg\":\"ok\"}");
    // The caller's object is untouched.
    EXPECT_EQ(printJson(fields.get()), "{\"a\":\"b\",\"n\":2}");

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const cJSON* record = requests[0].get();
    EXPECT_EQ(vorn::test::stringMember(record, "path"), "/?ct=client&ac=echo");
    EXPECT_EQ(vorn::test::memberNames(nullptr).size(), 0u);
    std::vector<std::string> fieldNames;
    const cJSON* name = nullptr;
    cJSON_ArrayForEach(name, cJSON_GetObjectItemCaseSensitive(record, "fields"))
        fieldNames.push_back(name->valuestring);
    EXPECT_EQ(fieldNames, (std::vector<std::string>{"p", "ts", "is_jsdk", "js"}));
    const std::string json = R"({"a":"b","n":2,"is_jsdk":1,"is_encrypt_sdk":1})";
    EXPECT_EQ(vorn::test::stringMember(record, "decoded_text"), json);
    EXPECT_EQ(vorn::test::stringMember(record, "body"),
              "p=" + qznet::urlEncode(qznet::scrambleRequest(json, "1738310709")) +
                  "&ts=1738310709&is_jsdk=1&js=1");
}

TEST_F(ApiClientTest, CompletesTheRequestObject)
{
    SdkServerPeer peer;
    qznet::setSdkServerSettings(peer.settings());
    struct Case
    {
        const char* fields;
        const char* sent;
    };
    const Case cases[] = {
        {nullptr, R"({"is_jsdk":1,"is_encrypt_sdk":1})"},
        {R"({"is_jsdk":"0","a":"x","IS_ENCRYPT_SDK":false})", R"({"is_jsdk":1,"a":"x","is_encrypt_sdk":1})"},
        {R"({"channel":"krgame","id":"i7","key":"k7"})",
         R"({"channel":"krgame","id":"i7","key":"k7","is_jsdk":1,"is_encrypt_sdk":1,"openid":"i7","openkey":"k7","pf":"krgame"})"},
        {R"({"channel":"krgame","pf":"","id":"","key":5})",
         R"({"channel":"krgame","id":"","key":5,"is_jsdk":1,"is_encrypt_sdk":1,"pf":"krgame"})"},
        {R"({"channel":"krgame","pf":"qq","openid":"o","id":"i","openkey":"ok","key":"k"})",
         R"({"channel":"krgame","pf":"qq","openid":"o","id":"i","openkey":"ok","key":"k","is_jsdk":1,"is_encrypt_sdk":1})"},
        {R"({"channel":"krgame","pf":7})",
         R"({"channel":"krgame","is_jsdk":1,"is_encrypt_sdk":1,"pf":"krgame"})"},
        {R"({"channel":"KRGame","id":"i","key":"k"})",
         R"({"channel":"KRGame","id":"i","key":"k","is_jsdk":1,"is_encrypt_sdk":1})"},
    };
    for (const Case& c : cases)
    {
        const Json fields = c.fields ? parseJson(c.fields) : nullptr;
        ASSERT_TRUE(!c.fields || fields) << c.fields;
        qznet::ApiClient("user", "login", fields.get());
        const auto requests = peer.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(vorn::test::stringMember(requests.back().get(), "decoded_text"), c.sent)
            << (c.fields ? c.fields : "null");
    }
}

TEST_F(ApiClientTest, UnscramblesDataWhereItCanAndReturnsTheRestAsReceived)
{
    SdkServerPeer peer;
    qznet::setSdkServerSettings(peer.settings());
    peer.script(R"({
        "number_ts": {"json": {"code": 0, "msg": "ok"}, "plain": {"user_id": "u1", "n": [1, 2]}, "ts": 1738310709},
        "string_ts": {"json": {"code": 0}, "plain": {"url": "https://x/?a=1"}, "ts": "17383"},
        "float_ts": {"json": {"code": 0}, "plain": {"k": "v"}, "ts": 1738310709.875},
        "negative_ts": {"json": {"code": 0}, "plain": {"k": "v"}, "ts": -5},
        "plain_text": {"json": {"code": 0}, "plain_text": "not json at all", "ts": 1738310709},
        "true_ts": {"json": {"code": 0, "data": {"d": "eyJrIjoidiJ9MTc", "ts": true}}},
        "number_d": {"json": {"code": 0, "data": {"d": 12, "ts": "1"}}},
        "no_ts": {"json": {"code": 0, "data": {"d": "abc"}}},
        "data_text": {"json": {"code": 3, "msg": "no", "data": "plain words"}},
        "error_page": {"status": 500, "raw": "<html>500</html>"},
        "error_json": {"status": 500, "json": {"code": 500, "msg": "busy"}},
        "empty": {"raw": ""},
        "not_object": {"raw": "[1, 2]"}})");
    struct Case
    {
        const char* ac;
        const char* reply;
    };
    const Case cases[] = {
        {"number_ts", R"({"code":0,"msg":"ok","data":{"user_id":"u1","n":[1,2]}})"},
        {"string_ts", R"({"code":0,"data":{"url":"https://x/?a=1"}})"},
        {"float_ts", R"({"code":0,"data":{"k":"v"}})"},
        {"negative_ts", R"({"code":0,"data":{"k":"v"}})"},
        {"plain_text", nullptr},
        {"true_ts", R"({"code":0,"data":{"d":"eyJrIjoidiJ9MTc","ts":true}})"},
        {"number_d", R"({"code":0,"data":{"d":12,"ts":"1"}})"},
        {"no_ts", R"({"code":0,"data":{"d":"abc"}})"},
        {"data_text", R"({"code":3,"msg":"no","data":"plain words"})"},
        {"error_page", "<html>500</html>"},
        {"error_json", R"({"code":500,"msg":"busy"})"},
        {"empty", ""},
        {"not_object", "[1,2]"},
    };
    for (const Case& c : cases)
    {
        const std::string reply = qznet::ApiClient("init", c.ac, nullptr);
        if (c.reply)
        {
            EXPECT_EQ(reply, c.reply) << c.ac;
            continue;
        }
        // The scrambled data stays as the server sent it.
        const Json parsed = parseJson(reply);
        const cJSON* data = cJSON_GetObjectItemCaseSensitive(parsed.get(), "data");
        EXPECT_EQ(vorn::test::memberNames(data), (std::vector<std::string>{"d", "ts"})) << reply;
        EXPECT_EQ(qznet::unscrambleReply(vorn::test::stringMember(data, "d"), "1738310709"),
                  "not json at all");
    }
}

TEST(ApiClientTimeStamp, TheReplyTimeStampAsText)
{
    struct Case
    {
        const char* ts;
        const char* text;
    };
    const Case cases[] = {
        {"1738310709", "1738310709"},
        {"1738310709.999", "1738310709"},
        {"-5.5", "-5"},
        {"\"abc\"", "abc"},
        {"\"\"", ""},
        {"true", ""},
        {"null", ""},
        {"{}", ""},
        {"9223372036854775807", "-9223372036854775808"},
        {"9.2233720368547748e18", "9223372036854774784"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1e300", "-9223372036854775808"},
        {"-1e300", "-9223372036854775808"},
    };
    for (const Case& c : cases)
    {
        const Json ts = parseJson(c.ts);
        ASSERT_TRUE(ts) << c.ts;
        EXPECT_EQ(qznet::replyTimeStampText(ts.get()), c.text) << c.ts;
    }
}

TEST_F(ApiClientTest, TheLogHoldsTheMaskedRequestAndOnlyTheBodyLength)
{
    SdkServerPeer peer;
    qznet::setSdkServerSettings(peer.settings());
    peer.script(R"({"login": {"json": {"code": 0}, "plain": {"user_id": "u1", "token": "tok-secret"}}})");
    const Json fields = parseJson(R"({"channel":"krgame","id":"i1","key":"key-secret","token":"tok-in"})");
    const std::string reply = qznet::ApiClient("user", "login", fields.get());
    EXPECT_EQ(reply, R"({"code":0,"data":{"user_id":"u1","token":"tok-secret"}})");

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string body = vorn::test::stringMember(requests[0].get(), "body");
    const std::string tag = "[ApiClient] user/login";
    const std::vector<std::string> expected = {
        tag +
            R"( biz: {"channel":"krgame","id":"i1","key":"***","token":"***","is_jsdk":1,"is_encrypt_sdk":1,)"
            R"("openid":"i1","openkey":"***","pf":"krgame"})",
        tag + " body: " + std::to_string(body.size()) + " bytes",
        "postUrl: " + peer.origin + "/?ct=user&ac=login",
        "post参数: " + std::to_string(body.size()) + " bytes",
        "执行请求...",
    };
    const auto messages = logMessages();
    ASSERT_GE(messages.size(), expected.size() + 3);
    EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + expected.size()), expected);
    EXPECT_EQ(messages[5].substr(0, 15), "Http response: ");
    EXPECT_EQ(messages[6].substr(0, tag.size() + 15), tag + " raw response: ");
    EXPECT_EQ(messages[7], tag + R"( decrypted: {"user_id": "u1", "token": "***"})");
    const std::string log = logBytes();
    EXPECT_EQ(log.find("p="), std::string::npos);
    EXPECT_EQ(log.find(body.substr(2, 40)), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_EQ(log.find("tok-in"), std::string::npos);
}

TEST_F(ApiClientTest, WithoutAnOriginNothingIsSent)
{
    qznet::setSdkServerSettings({"", 30, ""});
    EXPECT_EQ(qznet::ApiClient("init", "index", nullptr), "");
    EXPECT_EQ(logMessages(),
              std::vector<std::string>{
                  "[ApiClient] init/index: no \"sdk_server_origin\" setting; the request is not sent"});
}

TEST_F(ApiClientTest, ServerSettingsAreReadAndNeverLogged)
{
    struct Case
    {
        const char* settings;
        qznet::SdkServerSettings read;
        std::vector<std::string> lines;
    };
    const std::string path = dir.file("vorn-settings.json");
    const std::string origin =
        "\"sdk_server_origin\" in \"" + path + "\" is no https origin; no request is sent";
    const std::string timeout = "\"sdk_http_timeout_seconds\" in \"" + path +
                                "\" is no whole number of seconds from 1 to 86400; 30 are used";
    const Case cases[] = {
        {R"({"sdk_server_origin":"https://sdk.example:8443","sdk_http_timeout_seconds":5,"extra_ca_file":"/ca.pem"})",
         {"https://sdk.example:8443", 5, "/ca.pem"},
         {}},
        {R"({"extra_ca_file":""})", {"", 30, ""}, {}},
        {R"({"sdk_server_origin":"http://sdk.example"})", {"", 30, ""}, {origin}},
        {R"({"sdk_server_origin":"https://sdk.example/"})", {"", 30, ""}, {origin}},
        {R"({"sdk_server_origin":"https://user@sdk.example"})", {"", 30, ""}, {origin}},
        {R"({"sdk_server_origin":"https://"})", {"", 30, ""}, {origin}},
        {R"({"sdk_server_origin":7,"sdk_http_timeout_seconds":0})", {"", 30, ""}, {origin, timeout}},
        {R"({"sdk_http_timeout_seconds":1.5})", {"", 30, ""}, {timeout}},
        {R"({"sdk_http_timeout_seconds":1e300})", {"", 30, ""}, {timeout}},
        {R"({"sdk_http_timeout_seconds":"30"})", {"", 30, ""}, {timeout}},
        {R"({"extra_ca_file":["/ca.pem"]})",
         {"", 30, ""},
         {"\"extra_ca_file\" in \"" + path + "\" is no text; it is ignored"}},
        {"{\"sdk_server_origin\":", {"", 30, ""}, {}},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove(logPath());
        dir.write("vorn-settings.json", c.settings);
        qznet::setSdkServerSettings({"https://stale", 9, "stale"});
        qznet::readServerSettings(path);
        const qznet::SdkServerSettings read = qznet::sdkServerSettings();
        EXPECT_EQ(read.origin, c.read.origin) << c.settings;
        EXPECT_EQ(read.timeoutSeconds, c.read.timeoutSeconds) << c.settings;
        EXPECT_EQ(read.extraCaFile, c.read.extraCaFile) << c.settings;
        std::vector<std::string> lines;
        for (const std::string& line : c.lines)
            lines.push_back("readServerSettings: " + line);
        EXPECT_EQ(logMessages(), lines) << c.settings;
        EXPECT_EQ(logBytes().find("sdk.example"), std::string::npos) << c.settings;
    }
}

} // namespace
