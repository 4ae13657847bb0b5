// The exports through libQzNet.so as a client loads it: the host, the library, the settings,
// QZSdk_config.ini and the fake platform libraries copied into a fresh folder per case,
// against the SDK server peer. What the peer decoded and the results the host printed are
// read back with Python's json.

#include "sdk/DeviceInfo.h"
#include "sdk/Scramble.h"
#include "sdk/SdkText.h"
#include "tests/sdk/SdkServerPeer.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using vorn::test::Json;
using vorn::test::parseJson;
using vorn::test::runCommand;
using vorn::test::runPython;
using vorn::test::SdkServerPeer;
using vorn::test::shellQuote;
using vorn::test::stringMember;
using vorn::test::TempDir;

constexpr const char* kHostCallbackKey = "k3y9z0q7w1x";

class ExportHost
{
public:
    // `fakes`: file names from `fakesDir` put beside the host.
    ExportHost(const SdkServerPeer& peer, const std::string& ini, const std::vector<std::string>& fakes = {},
               const std::string& fakesDir = VORN_SDK_FAKES_DIR)
    {
        std::filesystem::create_directories(_dir.file("lib"));
        std::filesystem::copy_file(VORN_QZNET_HOST, _dir.file("qznet_host"));
        std::filesystem::copy_file(VORN_QZNET_LIBRARY, _dir.file("lib/libQzNet.so"));
        for (const std::string& fake : fakes)
            std::filesystem::copy_file(fakesDir + fake, _dir.file(fake));
        _dir.write("QZSdk_config.ini", "[setting]\ndebug=1\n" + ini);
        _dir.write("vorn-settings.json", "{\"sdk_server_origin\":\"" + peer.origin +
                                             "\",\"extra_ca_file\":\"" + peer.caFile +
                                             "\",\"sdk_callback_key\":\"" + kHostCallbackKey + "\"}");
    }

    // The host's output lines as JSON, the exit status checked.
    std::vector<Json> run(const std::vector<std::string>& steps, const std::string& env = "") const
    {
        std::string command = "cd " + shellQuote(_dir.path()) +
                              " && env VORN_FAKE_CHANNEL_LOG=" + shellQuote(_dir.file("calls.jsonl")) + " " +
                              env + " timeout 60 ./qznet_host " + shellQuote(_dir.file("lib/libQzNet.so")) +
                              " register";
        for (const std::string& step : steps)
            command += " " + shellQuote(step);
        const auto result = runCommand(command + " 2>/dev/null");
        EXPECT_EQ(result.status, 0) << result.output;
        std::vector<Json> lines;
        for (const std::string& line : vorn::test::splitLines(result.output))
            if (!line.empty() && line != "{\"loaded\":true}")
                lines.push_back(parseJson(line));
        return lines;
    }

    std::vector<std::string> fakeCalls() const
    {
        std::vector<std::string> out;
        if (std::filesystem::exists(_dir.file("calls.jsonl")))
            for (const std::string& line : vorn::test::splitLines(TempDir::read(_dir.file("calls.jsonl"))))
                if (!line.empty())
                    out.push_back(line);
        return out;
    }

    std::string log() const { return TempDir::read(_dir.file("qzsdk.log")); }

private:
    TempDir _dir;
};

// "api code msg [channel]" of a result line.
std::string resultText(const cJSON* line)
{
    const cJSON* code = cJSON_GetObjectItemCaseSensitive(line, "code");
    return stringMember(line, "api") + " " + std::to_string(code ? code->valueint : -999) + " " +
           stringMember(line, "msg") + " [" + stringMember(line, "channel") + "]";
}

// The request's members after the common fields and before "is_jsdk", as k=v joined by "&".
std::string launchPairs(const cJSON* request)
{
    const Json decoded = parseJson(stringMember(request, "decoded_text"));
    std::string out;
    int index = 0;
    for (const cJSON* member = decoded ? decoded->child : nullptr; member; member = member->next, ++index)
    {
        const std::string name = member->string;
        if (index < 7 || name == "is_jsdk" || name == "is_encrypt_sdk")
            continue;
        out += (out.empty() ? "" : "&") + name + "=" + (cJSON_IsString(member) ? member->valuestring : "?");
    }
    return out;
}

std::vector<std::string> requestActions(const SdkServerPeer& peer)
{
    std::vector<std::string> out;
    for (const Json& request : peer.requests())
    {
        const std::string ac = stringMember(cJSON_GetObjectItemCaseSensitive(request.get(), "query"), "ac");
        out.push_back(
            ac == "sdk_step_report"
                ? "step " + stringMember(cJSON_GetObjectItemCaseSensitive(request.get(), "decoded"), "step")
                : ac);
    }
    return out;
}

// A JSON Web Token whose payload is `payload`, made by Python.
std::string pythonJwt(const std::string& payload)
{
    return vorn::test::splitLines(
               runPython("import base64, sys\n"
                         "b = lambda s: base64.urlsafe_b64encode(s.encode()).decode().rstrip('=')\n"
                         "print(b('{\"alg\":\"HS256\"}') + '.' + b(sys.argv[1]) + '.c2ln')",
                         {payload}))
        .at(0);
}

std::string expectedCallbackKey(const std::string& channel, const std::string& gameId,
                                const std::string& gameName, const std::string& pfGameId,
                                const std::string& packageId)
{
    qznet::setCallbackKeyConstant(kHostCallbackKey);
    const std::string key = qznet::makeCallbackKey(
        {"0", channel, gameId, gameName, pfGameId, packageId, qznet::md5Hex(qznet::getMachineGuid()),
         qznet::wideToUtf8(qznet::getComputerName()), qznet::GetShortFileVersion(),
         qznet::GetShortFileVersion(), qznet::getOsName(), ""});
    qznet::setCallbackKeyConstant("");
    return key;
}

TEST(QzInitHost, ChannelLaunchDataAndTheStartUpResult)
{
    struct Case
    {
        const char* what;
        std::string launch;
        std::string ini;
        std::vector<std::string> fakes;
        std::string env;
        std::string pairs;
        std::vector<std::string> results;
        std::string client = "";
        std::string vipLevel = "";
    };
    const std::string vesk = "[vesk_pc]\nchannel=vesk\ngame_id=10\ngame_name=vg\npf_game_id=100\n";
    const std::string sorin =
        "[sorin_pc]\nchannel=sorin\ngame_id=12\ngame_name=sg\npf_game_id=120\npackage_id=121\n";
    const std::string jwt = pythonJwt(R"({"sub":"mu","vip_info":{"level":7,"exp":3}})");
    const Case cases[] = {
        {"brevik",
         "channel=brevik_pc&game_id=6&game_name=bg&pf_game_id=60&package_id=61&user_id=u6",
         "",
         {},
         "",
         "channel=brevik_pc&game_id=6&game_name=bg&pf_game_id=60&package_id=61&user_id=u6",
         {"QZ_INIT 0 初始化成功 [brevik_pc]"}},
        {"a client of its own",
         "channel=brevik_pc&client=pc&user_id=u",
         "",
         {},
         "",
         "channel=brevik_pc&client=pc&user_id=u",
         {"QZ_INIT 0 初始化成功 [brevik_pc]"},
         "pc"},
        {"a micro client without a client pair",
         "channel=gamerulopc&x=client=pc&uid=7",
         "",
         {},
         "",
         "channel=gamerulopc&x=client=pc&uid=7",
         {"QZ_INIT 0 初始化成功 [gamerulopc]"},
         "pc"},
        {"vimo renames its server id",
         "channel=vimo_pc&server_id=9&uid=3",
         "",
         {},
         "",
         "channel=vimo_pc&vimo_server_id=9&uid=3",
         {"QZ_INIT 0 初始化成功 [vimo_pc]"}},
        {"vimo looks at the first server_id only",
         "xserver_id=9&server_id=1&channel=vimo_pc",
         "",
         {},
         "",
         "xserver_id=9&server_id=1&channel=vimo_pc",
         {"QZ_INIT 0 初始化成功 [vimo_pc]"}},
        {"the Tarn launcher's words",
         "TarnGameContext user_id:7 extraInfo:game_id:1,channel:tarn",
         "",
         {},
         "",
         "user_id=7&game_id=1&channel=tarn",
         {"QZ_INIT 0 初始化成功 [tarn]"}},
        {"zent, dorb, yelp, kesta keep the text",
         "pid=zent&channel=zent&uid=z1",
         "",
         {},
         "",
         "pid=zent&channel=zent&uid=z1",
         {"QZ_INIT 0 初始化成功 [zent]"}},
        {"vesk",
         "--token=t1 --source=s%20x",
         vesk + "package_id=101\n",
         {},
         "",
         "token=t1&source=s x&channel=vesk&game_id=10&game_name=vg&pf_game_id=100&package_id=101",
         {"QZ_INIT 0 初始化成功 [vesk]"}},
        {"vesk without package_id",
         "--token=t1",
         vesk,
         {},
         "",
         "token=t1",
         {"QZ_INIT 200 QZSdk_config.ini配置错误请检查 []", "QZ_INIT 0 初始化成功 []"}},
        {"sorin without parameters",
         "--other=1",
         sorin,
         {},
         "",
         "channel=sorin&game_id=12&game_name=sg&pf_game_id=120&package_id=121&uid=&token=&sid=1&channel_id=&"
         "slug=sg"
         "&time=&sign=",
         {"QZ_INIT 0 初始化成功 [sorin]"}},
        {"sorin with relaxed JSON",
         "--parameters={uid:55,token:tk,sid:3,channel_id:8,time:99,sign:sg} --x=1",
         sorin,
         {},
         "",
         "channel=sorin&game_id=12&game_name=sg&pf_game_id=120&package_id=121&uid=55&token=tk&sid=3&channel_"
         "id=8"
         "&slug=sg&time=99&sign=sg",
         {"QZ_INIT 0 初始化成功 [sorin]"}},
        {"moskel refuses the user",
         "gameId=mg userId=mu channel=moskel mkData=" + jwt,
         "",
         {"libMKGameLauncher.so"},
         "VORN_FAKE_MK_AUTH=0",
         "channel=moskel&gameId=mg&mkData=" + jwt + "&userId=mu",
         {"QZ_EXIT 0 退出游戏 []", "QZ_INIT 0 初始化成功 [moskel]"},
         "",
         "7"},
        {"moskel without its launcher",
         "gameId=mg userId=mu channel=moskel mkData=" + jwt,
         "",
         {},
         "",
         "channel=moskel&gameId=mg&mkData=" + jwt + "&userId=mu",
         {"QZ_INIT 0 初始化成功 [moskel]"},
         "",
         "7"},
    };
    for (const Case& c : cases)
    {
        SdkServerPeer peer;
        ExportHost host(peer, c.ini, c.fakes);
        const auto lines = host.run({"init:" + c.launch}, c.env);
        std::vector<std::string> results;
        for (const Json& line : lines)
            results.push_back(resultText(line.get()));
        EXPECT_EQ(results, c.results) << c.what;
        const auto requests = peer.requests();
        ASSERT_EQ(requestActions(peer),
                  (std::vector<std::string>{"step 10", "device_report", "index", "step 10"}))
            << c.what;
        EXPECT_EQ(launchPairs(requests[2].get()), c.pairs) << c.what;
        ASSERT_FALSE(lines.empty()) << c.what;
        const std::string data = stringMember(lines.back().get(), "data");
        // The five members in their order, read by Python.
        const std::string members = runPython("import json, sys\nprint(json.dumps(json.loads(sys.argv[1], "
                                              "object_pairs_hook=list), ensure_ascii=False))",
                                              {data});
        const Json launch = parseJson(stringMember(requests[2].get(), "decoded_text"));
        auto launchValue = [&launch](const char* name)
        {
            const cJSON* item = cJSON_GetObjectItemCaseSensitive(launch.get(), name);
            return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
        };
        const std::string key =
            expectedCallbackKey(launchValue("channel"), launchValue("game_id"), launchValue("game_name"),
                                launchValue("pf_game_id"), launchValue("package_id"));
        EXPECT_EQ(members, "[[\"callback_key\", \"" + key +
                               "\"], [\"server_id\", \"\"], [\"moskel_viplv\", \"" + c.vipLevel +
                               "\"], [\"channel\", \"" + launchValue("channel") + "\"], [\"client\", \"" +
                               c.client + "\"]]\n")
            << c.what;
    }
}

TEST(QzInitHost, MoskelReportsAndAsksBeforeTheServer)
{
    SdkServerPeer peer;
    ExportHost host(peer, "", {"libMKGameLauncher.so"});
    host.run({"init:gameId=mg userId=mu mkData=a.b.c"}, "VORN_FAKE_MK_AUTH=0");
    const auto calls = host.fakeCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], R"({"function":"MK_Report","args":["mg","mu",3,null]})");
    EXPECT_EQ(calls[1], R"({"function":"MK_Report","args":["mg","mu",4,null]})");
    EXPECT_EQ(calls[2].substr(0, 37), R"({"function":"MK_UserAuthentic","args")");
    const std::string log = host.log();
    EXPECT_NE(log.find(" MK_Report----4---nResult----:0\r\n"), std::string::npos);
}

TEST(QzInitHost, TheTarnPaySdkStartsWithTheReplysRecord)
{
    struct Case
    {
        const char* what;
        std::string script;
        std::string fakesDir;
        bool withFake;
        std::string env;
        std::string result;
    };
    const std::string longAppId(200, 'a');
    const std::string good =
        R"({"index":{"json":{"code":0,"msg":"ok","data":{"channel_init_params":{"appid":")" + longAppId +
        R"(","qid":"18446744073709551615"}}}}})";
    auto withQid = [](const std::string& qid) {
        return R"({"index":{"json":{"code":0,"data":{"channel_init_params":{"appid":"a","qid":)" + qid +
               "}}}}}";
    };
    const Case cases[] = {
        {"the record", good, VORN_SDK_FAKES_DIR, true, "", "QZ_INIT 0 初始化成功 [gameTarnrg]"},
        {"no library", good, VORN_SDK_FAKES_DIR, false, "", "QZ_INIT 200 初始化失败，无法加载 SDK DLL []"},
        {"a function missing", good, VORN_SDK_PARTIAL_FAKES_DIR, true, "",
         "QZ_INIT 200 初始化失败，无法获取函数地址 []"},
        {"the SDK refuses", good, VORN_SDK_FAKES_DIR, true, "VORN_FAKE_TARN_INIT=5",
         "QZ_INIT 200 初始化失败，SDK初始化失败 []"},
        {"no params", R"({"index":{"json":{"code":0,"data":{}}}})", VORN_SDK_FAKES_DIR, true, "",
         "QZ_INIT 200 初始化失败，缺少channel_init_params []"},
        {"a negative qid", withQid("\"-1\""), VORN_SDK_FAKES_DIR, true, "",
         "QZ_INIT 200 初始化失败，缺少channel_init_params []"},
        {"a qid beyond 64 bits", withQid("\"18446744073709551616\""), VORN_SDK_FAKES_DIR, true, "",
         "QZ_INIT 200 初始化失败，缺少channel_init_params []"},
        {"a qid with letters", withQid("\"12x\""), VORN_SDK_FAKES_DIR, true, "",
         "QZ_INIT 200 初始化失败，缺少channel_init_params []"},
        {"a numeric qid", withQid("12"), VORN_SDK_FAKES_DIR, true, "",
         "QZ_INIT 200 初始化失败，缺少channel_init_params []"},
        {"an empty qid", withQid("\"\""), VORN_SDK_FAKES_DIR, true, "",
         "QZ_INIT 200 初始化失败，缺少channel_init_params []"},
    };
    for (const Case& c : cases)
    {
        SdkServerPeer peer;
        peer.script(c.script);
        ExportHost host(peer, "",
                        c.withFake ? std::vector<std::string>{"libTarnLysdk.so"} : std::vector<std::string>{},
                        c.fakesDir);
        const auto lines = host.run({"init:channel=gameTarnrg&user_id=7u"}, c.env);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(resultText(lines[0].get()), c.result) << c.what;
        // The second step "10" follows a started SDK only.
        EXPECT_EQ(requestActions(peer).size(), c.result.find(" 0 ") != std::string::npos ? 4u : 3u) << c.what;
    }
    SdkServerPeer peer;
    peer.script(good);
    ExportHost host(peer, "", {"libTarnLysdk.so"});
    host.run({"init:channel=gameTarnrg"});
    const auto calls = host.fakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    const Json call = parseJson(calls[0]);
    const std::string record = cJSON_GetArrayItem(cJSON_GetObjectItem(call.get(), "args"), 0)->valuestring;
    EXPECT_EQ(runPython("import struct, sys\n"
                        "size, appid, qid = struct.unpack('<I256sQ', bytes.fromhex(sys.argv[1]))\n"
                        "text = appid.decode('utf-16-le')\n"
                        "print(size, len(text.rstrip('\\0')), text[127] == '\\0', qid)",
                        {record}),
              "268 127 True 18446744073709551615\n");
}

TEST(QzInitHost, RepliesOfOddShape)
{
    struct Case
    {
        std::string script;
        std::string result;
    };
    const Case cases[] = {
        {R"({"index":{"raw":"<html>"}})", "QZ_INIT 200 初始化失败 []"},
        {R"({"index":{"raw":""}})", "QZ_INIT 200 初始化失败 []"},
        {R"({"index":{"json":{"msg":"no code"}}})", "QZ_INIT 200 初始化失败 []"},
        {R"({"index":{"json":{"code":"0"}}})", "QZ_INIT 200 初始化失败 []"},
        {R"({"index":{"json":{"code":1001,"msg":"游戏不存在"}}})", "QZ_INIT 1001 游戏不存在 []"},
        {R"({"index":{"json":{"code":3,"msg":[1]}}})", "QZ_INIT 3  []"},
        {R"({"index":{"json":{"code":0,"data":{"ext":{"bind_phone_url":7}}}}})",
         "QZ_INIT 0 初始化成功 [brevik_pc]"},
    };
    for (const Case& c : cases)
    {
        SdkServerPeer peer;
        peer.script(c.script);
        ExportHost host(peer, "");
        const auto lines = host.run({"init:channel=brevik_pc"});
        ASSERT_EQ(lines.size(), 1u) << c.script;
        EXPECT_EQ(resultText(lines[0].get()), c.result) << c.script;
    }
}

TEST(QzInitHost, LoginReportsAndQueriesAfterInit)
{
    SdkServerPeer peer;
    peer.script(R"({"login":{"json":{"code":0,"msg":"ok","data":{"user_id":"s-9"}}},)"
                R"("uic_filter":{"json":{"code":0},"plain":{"ok":true,"words":[]}},)"
                R"("dafenli_info":{"json":{"code":0}},)"
                R"("report_dafenli":{"json":{"code":7}},)"
                R"("chat_report":{"json":{"code":0,"msg":"ok"}}})");
    ExportHost host(peer, "");
    const auto lines = host.run({"channel", "init:channel=brevik_pc&user_id=u6", "channel", "call:QZ_LOGIN",
                                 R"(chat:{"server_id":1,"server_create_time":2,"role_id":3,"role_name":"n",)"
                                 R"("msg":"hi","msg_type":1,"time":5,"user_id":"x"})",
                                 "filter:2:你好", "call:QZ_GET_FENLI_INFO", "call:QZ_REPORT_FENLI",
                                 "process:7", "storefront"});
    std::vector<std::string> results;
    for (const Json& line : lines)
    {
        if (cJSON_GetObjectItemCaseSensitive(line.get(), "api"))
            results.push_back(resultText(line.get()) + " " + stringMember(line.get(), "data"));
        else
            results.push_back(vorn::test::printJson(line.get()));
    }
    ASSERT_EQ(results.size(), 10u);
    EXPECT_EQ(results[0], R"({"channel":""})");
    EXPECT_EQ(results[2], R"({"channel":"brevik_pc"})");
    EXPECT_EQ(results[3], R"(QZ_LOGIN 0 登录成功 [] {"user_id":"s-9"})");
    EXPECT_EQ(results[4], "QZ_UPLOAD_ROLE 0 上报成功 [] ");
    EXPECT_EQ(results[5], "QZ_REPORT_CHAT 0 上报成功 [] ");
    EXPECT_EQ(results[6], R"(QZ_UIC_FILTER 0 检测完成 [] {"ok":true,"words":[]})");
    EXPECT_EQ(results[7], "QZ_GET_FENLI_INFO 0 获取成功 [] ");
    EXPECT_EQ(results[8], "QZ_REPORT_FENLI 7  [] ");
    EXPECT_EQ(results[9], R"({"storefront":["false","false","false","false"]})");
    const std::string log = host.log();
    for (const char* line : {"QZ_GET_BRUME_TICKET API is not enabled in this build",
                             "QZ_BRUME_TICKET_RESPONSE API is not enabled in this build"})
        EXPECT_NE(log.find(std::string(" ") + line + "\r\n"), std::string::npos) << line;
    // Called by both names.
    size_t brumeLines = 0;
    for (size_t at = log.find(" QZ_GET_BRUMEID API is not enabled in this build\r\n");
         at != std::string::npos;
         at = log.find(" QZ_GET_BRUMEID API is not enabled in this build\r\n", at + 1))
        ++brumeLines;
    EXPECT_EQ(brumeLines, 2u);

    const auto requests = peer.requests();
    std::vector<std::string> actions = requestActions(peer);
    EXPECT_EQ(actions,
              (std::vector<std::string>{"step 10", "device_report", "index", "step 10", "step 30", "login",
                                        "step 40", "user_login", "chat_report", "uic_filter", "dafenli_info",
                                        "report_dafenli", "sdk_game_step_report"}));
    const cJSON* chat = cJSON_GetObjectItemCaseSensitive(requests[8].get(), "decoded");
    EXPECT_EQ(stringMember(chat, "user_id"), "s-9");
    // The SDK's own clock, not the caller's 5.
    const long long sentTime = std::atoll(stringMember(chat, "time").c_str());
    EXPECT_LE(std::llabs(sentTime - static_cast<long long>(std::time(nullptr))), 2)
        << stringMember(chat, "time");
    // Values keep their JSON types; the ids follow the common fields.
    EXPECT_TRUE(cJSON_IsNumber(cJSON_GetObjectItemCaseSensitive(chat, "server_id")));
    EXPECT_EQ(stringMember(chat, "channel"), "brevik_pc");
    const cJSON* filter = cJSON_GetObjectItemCaseSensitive(requests[9].get(), "decoded");
    EXPECT_EQ(stringMember(filter, "text"), "你好");
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(filter, "scene")->valueint, 2);
    EXPECT_FALSE(cJSON_HasObjectItem(filter, "user_id"));
    EXPECT_EQ(stringMember(cJSON_GetObjectItemCaseSensitive(requests[10].get(), "decoded"), "user_id"),
              "s-9");
    EXPECT_EQ(stringMember(cJSON_GetObjectItemCaseSensitive(requests[12].get(), "decoded"), "step"), "7");
}

} // namespace

TEST(QzInitHost, MoskelRoleReportWithoutTheLauncherAsksToQuitAndGoesOn)
{
    SdkServerPeer peer;
    ExportHost host(peer, "");
    const auto lines =
        host.run({"init:gameId=mg userId=mu mkData=a.b.c",
                  R"(role:{"server_id":"s","server_name":"n","role_id":"r","role_name":"x",)"
                  R"("role_level":"1","vip_level":"0","guild_name":"g","guild_id":"g","balance":"1",)"
                  R"("event_type":3})"});
    std::vector<std::string> results;
    for (const Json& line : lines)
        results.push_back(resultText(line.get()));
    EXPECT_EQ(results, (std::vector<std::string>{"QZ_INIT 0 初始化成功 []", "QZ_EXIT 0 退出游戏 []",
                                                 "QZ_UPLOAD_ROLE 0 上报成功 []"}));
    EXPECT_NE(host.log().find(" load dll failed...\r\n"), std::string::npos);
    // The user id came from the launch data.
    EXPECT_EQ(
        stringMember(cJSON_GetObjectItemCaseSensitive(peer.requests().back().get(), "decoded"), "user_id"),
        "mu");
}
