// The exports' bodies in process against the SDK server peer, which decodes each request on
// its own, and the fake platform libraries: what reaches the server, the results in their
// order, and the state left behind.

#include "sdk/SdkExports.h"

#include "platform/libloader/LibraryLoader.h"
#include "platform/msgloop/MsgLoop.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/DeviceInfo.h"
#include "sdk/Scramble.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/sdk/SdkServerPeer.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using vorn::test::Json;
using vorn::test::memberNames;
using vorn::test::parseJson;
using vorn::test::printJson;
using vorn::test::SdkServerPeer;
using vorn::test::shellQuote;
using vorn::test::stringMember;

struct ExportResult
{
    std::string api;
    int code;
    std::string msg, data, channel;
};

std::vector<ExportResult> s_exportResults;

void exportsCallback(const char16_t* api, int code, const char16_t* msg, const char16_t* data,
                     const char16_t* channel)
{
    s_exportResults.push_back({qznet::wideToUtf8(api), code, qznet::wideToUtf8(msg), qznet::wideToUtf8(data),
                               qznet::wideToUtf8(channel)});
}

// One request as the peer decoded it: its "ac" and its members in order, duplicates kept.
struct SentRequest
{
    std::string ac;
    std::vector<std::pair<std::string, std::string>> fields;
    Json object;

    std::string field(const std::string& name) const
    {
        for (const auto& [key, value] : fields)
            if (key == name)
                return value;
        return "<none>";
    }
    // The body's members come after the launch data's: the last of a name.
    std::string lastField(const std::string& name) const
    {
        std::string found = "<none>";
        for (const auto& [key, value] : fields)
            if (key == name)
                found = value;
        return found;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& [key, value] : fields)
            out.push_back(key);
        return out;
    }
};

const std::vector<std::string> kCommonNames = {
    "os", "version", "game_version", "os_version", "platform_version", "utma", "model"};

class SdkExports : public vorn::test::SdkServerLogFolder
{
protected:
    void SetUp() override
    {
        SdkServerLogFolder::SetUp();
        qznet::releaseSdkState();
        resetState();
        qznet::setSdkServerSettings(peer.settings());
        qznet::setCallbackKeyConstant("k3y9z0q7w1x");
        ax::LibraryLoader::setModuleFolder(VORN_SDK_FAKES_DIR);
        ::setenv("VORN_FAKE_CHANNEL_LOG", calls.c_str(), 1);
        s_exportResults.clear();
        qznet::sCallback = &exportsCallback;
    }

    void TearDown() override
    {
        qznet::peloraDllManager::instance().release();
        ::unsetenv("VORN_FAKE_CHANNEL_LOG");
        ::unsetenv("VORN_FAKE_PELORA_INIT");
        ::unsetenv("VORN_FAKE_MK_AUTH");
        ax::LibraryLoader::setModuleFolder("");
        qznet::setCallbackKeyConstant("");
        qznet::releaseSdkState();
        resetState();
        SdkServerLogFolder::TearDown();
    }

    static void resetState()
    {
        qznet::sChannelID = 0;
        qznet::sIsMicroClient = false;
        qznet::sIsLogined = false;
        qznet::sAutoRoleReport = false;
        qznet::sTarnAuthChecked = true;
    }

    std::vector<SentRequest> sent() const
    {
        std::vector<SentRequest> out;
        for (Json& record : peer.requests())
        {
            SentRequest request;
            request.ac = stringMember(cJSON_GetObjectItemCaseSensitive(record.get(), "query"), "ac");
            request.object = parseJson(stringMember(record.get(), "decoded_text"));
            for (const cJSON* member = request.object ? request.object->child : nullptr; member;
                 member = member->next)
                request.fields.emplace_back(member->string,
                                            cJSON_IsString(member) ? member->valuestring : printJson(member));
            out.push_back(std::move(request));
        }
        return out;
    }

    std::vector<std::string> sentActions() const
    {
        std::vector<std::string> out;
        for (const SentRequest& request : sent())
            out.push_back(request.ac == "sdk_step_report" ? "step " + request.field("step") : request.ac);
        return out;
    }

    std::vector<std::string> fakeCalls() const
    {
        std::vector<std::string> out;
        if (std::filesystem::exists(calls))
            for (const std::string& line : vorn::test::splitLines(vorn::test::TempDir::read(calls)))
                if (!line.empty())
                    out.push_back(line);
        return out;
    }

    // A whole line of the log, whatever its time.
    bool logHas(const std::string& line) const
    {
        return logBytes().find(" " + line + "\r\n") != std::string::npos;
    }

    SdkServerPeer peer;
    std::string calls = dir.file("calls.jsonl");
};

const char* const kFullRole = R"({"server_id":"s1","server_name":"一区","role_id":"r1","role_name":"hero",)"
                              R"("role_level":"10","vip_level":"2","guild_name":"g","guild_id":"g1",)"
                              R"("balance":"100","event_type":3})";

// The full role text without `key`.
std::string roleWithout(const std::string& key)
{
    Json role = parseJson(kFullRole);
    cJSON_DeleteItemFromObjectCaseSensitive(role.get(), key.c_str());
    return printJson(role.get());
}

std::string roleWith(const std::string& key, const std::string& jsonValue)
{
    Json role = parseJson(kFullRole);
    cJSON_DeleteItemFromObjectCaseSensitive(role.get(), key.c_str());
    cJSON_AddItemToObject(role.get(), key.c_str(), cJSON_Parse(jsonValue.c_str()));
    return printJson(role.get());
}

TEST_F(SdkExports, RoleReportOutcomes)
{
    qznet::sUserId = "u-1";
    struct Case
    {
        const char* what;
        std::string text;
        bool null;
        int code;
        std::string msg;
        std::string ac;
    };
    const std::string missing = "上报失败，调用QZ_UPLOAD_ROLE()缺少必须参数:";
    const Case cases[] = {
        {"null", "", true, 200, "上报失败，无效的角色信息", ""},
        {"empty", "", false, 200, "上报失败，无效的角色信息", ""},
        {"an array", "[1]", false, 200, "上报失败，无效的角色信息！", ""},
        {"an open brace", "{", false, 200, "上报失败，无效的角色信息！", ""},
        {"balanced but no JSON", "{\"a\":}", false, 200, "上报失败，无效的角色信息！！", ""},
        {"an empty object and text", "{}x", false, 200, missing + "server_id", ""},
        {"no guild_id", roleWithout("guild_id"), false, 200, missing + "guild_id", ""},
        {"several missing: the first named", R"({"server_id":"1","role_id":"r"})", false, 200,
         missing + "server_name", ""},
        {"server_id 0", roleWith("server_id", "0"), false, 200,
         "上报失败，调用QZ_UPLOAD_ROLE()时如下参数: server_id 不能为空", ""},
        {"server_id empty", roleWith("server_id", "\"\""), false, 200,
         "上报失败，调用QZ_UPLOAD_ROLE()时如下参数: server_id 不能为空", ""},
        {"server_id text 0", roleWith("server_id", "\"0\""), false, 0, "上报成功", "login"},
        {"the game's own event 1", R"({"event_type":1})", false, 0, "上报成功", ""},
        {"the game's own event 5 as text", R"({"event_type":"5"})", false, 0, "上报成功", ""},
        {"event 6", roleWith("event_type", "6"), false, 0, "上报成功", ""},
        {"event abc", roleWith("event_type", "\"abc\""), false, 0, "上报成功", ""},
        {"event 2", roleWith("event_type", "\"2\""), false, 0, "上报成功", "add"},
        {"event 4.7", roleWith("event_type", "4.7"), false, 0, "上报成功", "level"},
        {"keys in other case",
         R"({"Server_ID":"s","SERVER_NAME":"n","role_id":"r","role_name":"x","role_level":"1",)"
         R"("vip_level":"0","guild_name":"g","guild_id":"g","Balance":"1","Event_Type":3})",
         false, 0, "上报成功", "login"},
        {"deep nesting", "{" + std::string(10000, '[') + std::string(10000, ']') + "}", false, 200,
         "上报失败，无效的角色信息！！", ""},
    };
    for (const Case& c : cases)
    {
        s_exportResults.clear();
        const size_t before = peer.requests().size();
        qznet::qzUploadRole(c.null ? nullptr : c.text.c_str());
        ASSERT_EQ(s_exportResults.size(), 1u) << c.what;
        EXPECT_EQ(s_exportResults[0].api, "QZ_UPLOAD_ROLE") << c.what;
        EXPECT_EQ(s_exportResults[0].code, c.code) << c.what;
        EXPECT_EQ(s_exportResults[0].msg, c.msg) << c.what;
        EXPECT_EQ(s_exportResults[0].data, "") << c.what;
        const auto requests = sent();
        if (c.ac.empty())
        {
            EXPECT_EQ(requests.size(), before) << c.what;
        }
        else
        {
            ASSERT_EQ(requests.size(), before + 1) << c.what;
            EXPECT_EQ(requests.back().ac, c.ac) << c.what;
        }
    }
    EXPECT_TRUE(logHas("QZ_UPLOAD_ROLE: 拦截研发调用 event_type=1, SDK 自动管理, 直接返回成功"));
    EXPECT_TRUE(logHas("QZ_UPLOAD_ROLE: event_type=6 无对应 kesdk_api 接口, 直接回调成功"));
}

TEST_F(SdkExports, RoleReportBodyReachesTheServerAsText)
{
    qznet::sUserId = "u-1";
    qznet::sChannelData = "channel=tavu_pc&game_id=9";
    struct Case
    {
        const char* what;
        std::string role;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {"balance the number 12.9", roleWith("balance", "12.9"), {{"balance", "12"}}},
        {"balance the text 12.9", roleWith("balance", "\"12.9\""), {{"balance", "12"}}},
        {"balance abc", roleWith("balance", "\"abc\""), {{"balance", "abc"}}},
        {"balance empty", roleWith("balance", "\"\""), {{"balance", ""}}},
        {"balance beyond int", roleWith("balance", "5e12"), {{"balance", "-2147483648"}}},
        {"power without fighting", roleWith("power", "1500"), {{"power", "1500"}, {"fighting", "1500"}}},
        {"power as text", roleWith("power", "\"9\""), {{"power", "9"}, {"fighting", "9"}}},
        {"power with fighting",
         R"({"fighting":"7","power":9,)" + roleWith("event_type", "3").substr(1),
         {{"power", "9"}, {"fighting", "7"}}},
        // A name holding "&" and "=" arrives whole and adds no field.
        {"a role name with &",
         roleWith("role_name", "\"x&user_id=1&y=2\""),
         {{"role_name", "x&user_id=1&y=2"}}},
        {"a user id given", roleWith("user_id", "\"own\""), {{"user_id", "u-1"}}},
    };
    for (const Case& c : cases)
    {
        s_exportResults.clear();
        qznet::qzUploadRole(c.role.c_str());
        ASSERT_EQ(s_exportResults.size(), 1u) << c.what;
        EXPECT_EQ(s_exportResults[0].code, 0) << c.what << " " << s_exportResults[0].msg;
        const auto requests = sent();
        ASSERT_FALSE(requests.empty()) << c.what;
        const SentRequest& request = requests.back();
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(request.field(key), value) << c.what << " " << key;
        // The common fields, the launch data, then the body's members in order, user_id
        // once, all as text.
        std::vector<std::string> names = kCommonNames;
        names.insert(names.end(), {"channel", "game_id"});
        const Json body = parseJson(c.role);
        for (const std::string& name : memberNames(body.get()))
            names.push_back(name);
        if (!cJSON_HasObjectItem(body.get(), "user_id"))
            names.push_back("user_id");
        if (cJSON_HasObjectItem(body.get(), "power") && !cJSON_HasObjectItem(body.get(), "fighting"))
            names.push_back("fighting");
        names.insert(names.end(), {"is_jsdk", "is_encrypt_sdk"});
        EXPECT_EQ(request.names(), names) << c.what;
        for (const cJSON* member = request.object->child; member; member = member->next)
        {
            const std::string name = member->string;
            EXPECT_TRUE(cJSON_IsString(member) || name == "is_jsdk" || name == "is_encrypt_sdk")
                << c.what << name;
        }
    }
}

TEST_F(SdkExports, RoleReportRepliesAndTheRememberedRole)
{
    qznet::sUserId = "u-1";
    struct Case
    {
        std::string script;
        int code;
        std::string msg;
    };
    const Case cases[] = {
        {R"({"level":{"json":{"msg":"no code"}}})", -1, "no code"},
        {R"({"level":{"json":{"code":41,"msg":"坏"}}})", 41, "坏"},
        {R"({"level":{"json":{"code":41,"msg":5}}})", 41, ""},
        {R"({"level":{"raw":"<html>"}})", 200, "上报失败"},
        {R"({"level":{"raw":""}})", 200, "上报失败"},
    };
    for (const Case& c : cases)
    {
        peer.script(c.script);
        qznet::sLastRoleInfo.clear();
        s_exportResults.clear();
        qznet::qzUploadRole(roleWith("event_type", "4").c_str());
        ASSERT_EQ(s_exportResults.size(), 1u) << c.script;
        EXPECT_EQ(s_exportResults[0].code, c.code) << c.script;
        EXPECT_EQ(s_exportResults[0].msg, c.msg) << c.script;
        // Kept whatever the server said.
        const Json remembered = parseJson(qznet::sLastRoleInfo);
        EXPECT_EQ(stringMember(remembered.get(), "user_id"), "u-1") << c.script;
        EXPECT_EQ(cJSON_GetObjectItem(remembered.get(), "event_type")->valueint, 4) << c.script;
    }
    // Event types 1 (the SDK's own), 5 and 6 leave it alone.
    qznet::sLastRoleInfo = "kept";
    qznet::sAutoRoleReport = true;
    qznet::qzUploadRole(roleWith("event_type", "1").c_str());
    qznet::sAutoRoleReport = false;
    qznet::qzUploadRole(roleWith("event_type", "6").c_str());
    EXPECT_EQ(qznet::sLastRoleInfo, "kept");

    // Without an SDK user id the body must bring its own.
    qznet::sUserId.clear();
    s_exportResults.clear();
    qznet::qzUploadRole(kFullRole);
    qznet::qzUploadRole(roleWith("user_id", "\"given\"").c_str());
    ASSERT_EQ(s_exportResults.size(), 2u);
    EXPECT_EQ(s_exportResults[0].msg, "上报失败，未获取到user_id，请先调用QZ_LOGIN");
    EXPECT_EQ(sent().back().field("user_id"), "given");
}

TEST_F(SdkExports, RoleReportCallsTheMoskelLauncher)
{
    qznet::sChannelID = qznet::MKChannelID;
    qznet::sUserId = "u-1";
    qznet::sMoskelGameId = "mg";
    qznet::sMoskelUserId = "mu";
    qznet::sAutoRoleReport = true;
    qznet::qzUploadRole(qznet::buildAutoRoleJson("1", "").c_str());
    qznet::sAutoRoleReport = false;
    qznet::qzUploadRole(roleWith("server_id", "\"s9\"").c_str());
    const auto calls = fakeCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], R"({"function":"MK_PlayGame","args":["mg","0","mu"]})");
    const Json first = parseJson(calls[1]);
    EXPECT_EQ(
        printJson(cJSON_GetObjectItem(first.get(), "args")),
        R"(["mg","mu",1,"{\n\t\"roleId\":\t\"0\",\n\t\"roleName\":\t\"无\",\n\t\"serverId\":\t\"0\",\n\t)"
        R"(\"serverName\":\t\"无\"\n}"])");
    const Json second = parseJson(calls[2]);
    const cJSON* args = cJSON_GetObjectItem(second.get(), "args");
    EXPECT_EQ(cJSON_GetArrayItem(args, 2)->valueint, 2);
    const std::string parsed = vorn::test::runPython(
        "import json, sys\nprint(json.dumps(json.loads(sys.argv[1]), ensure_ascii=False))",
        {cJSON_GetArrayItem(args, 3)->valuestring});
    EXPECT_EQ(
        parsed,
        "{\"roleId\": \"r1\", \"roleName\": \"hero\", \"serverId\": \"s9\", \"serverName\": \"一区\"}\n");
    ASSERT_EQ(s_exportResults.size(), 2u);
    EXPECT_EQ(s_exportResults[1].code, 0);
}

TEST_F(SdkExports, RoleReportOnPeloraWithoutItsLibraryEndsSilently)
{
    qznet::sChannelID = qznet::PeloraPcChannelID;
    qznet::sUserId = "u-1";
    ax::LibraryLoader::setModuleFolder(dir.path());
    qznet::qzUploadRole(kFullRole);
    EXPECT_TRUE(s_exportResults.empty());
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_TRUE(logHas("Pelora PC UPLOAD_ROLE: LoadDll failed"));

    ax::LibraryLoader::setModuleFolder(VORN_SDK_FAKES_DIR);
    qznet::qzUploadRole(roleWith("event_type", "2").c_str());
    ASSERT_EQ(s_exportResults.size(), 1u);
    EXPECT_EQ(s_exportResults[0].code, 0);
    // Activate needs the values of Init, which did not run here.
    EXPECT_TRUE(logHas("Pelora PC CreateRole result: -11001"));
}

TEST_F(SdkExports, AutoRoleJson)
{
    const std::string placeholders = R"({"server_id":"0","server_name":"无","role_id":"0","role_name":"无",)"
                                     R"("role_level":"0","vip_level":"0","guild_name":"无","guild_id":"无",)"
                                     R"("balance":"0","power":"0",)";
    EXPECT_EQ(qznet::buildAutoRoleJson("1", ""), placeholders + R"("event_type":"1"})");
    EXPECT_EQ(qznet::buildAutoRoleJson("5", "{nope"), placeholders + R"("event_type":"5"})");
    EXPECT_EQ(qznet::buildAutoRoleJson("5", "[1]"), placeholders + R"("event_type":"5"})");
    qznet::sUserId = "u-9";
    EXPECT_EQ(qznet::buildAutoRoleJson("1", ""), placeholders + R"("event_type":"1","user_id":"u-9"})");
    EXPECT_EQ(qznet::buildAutoRoleJson("5", R"({"a":1,"Event_Type":3,"user_id":"old","b":"c"})"),
              R"({"a":1,"b":"c","event_type":"5","user_id":"u-9"})");
}

TEST_F(SdkExports, LoginSendsTheChannelsFields)
{
    struct Case
    {
        int channel;
        std::string launch;
        std::string data;
    };
    const Case cases[] = {
        {1, "channel=krgame&id=7&key=k", R"({"openid":"7","openkey":"k","pf":"krgame"})"},
        {1, "channel=krgame&id=7&key=k&pf=", R"({"openid":"7","openkey":"k","pf":"krgame"})"},
        {1, "OPENID=o&openkey=ok&pf=qq&id=7", R"({"openid":"o","openkey":"ok","pf":"qq"})"},
        {1, "", R"({"openid":"","openkey":"","pf":"krgame"})"},
        {2, "user_id=u2&auth_key=a2&time=1", R"({"uid":"u2","auth_key":"a2"})"},
        {3, "userId=mu&authKey=ak", R"({"user_id":"mu","auth_key":"ak"})"},
        {3, "user_id=x&userId=mu&auth_key=a&authKey=ak", R"({"user_id":"x","auth_key":"a"})"},
        {4, "ticket=t&user_id=9", R"({"ticket":"t"})"},
        {9, "qid=q&time=1&gameTarnplu_server_id=s&sign=g",
         R"({"qid":"q","time":"1","server_id":"s","sign":"g"})"},
        {11, "user_id=u&agent=pelora&pelora_server_id=3&pelora_game_id=4&sign=s&time=5",
         R"({"user_id":"u","time":"5","agent":"pelora","server_id":"3","pelora_game_id":"4","sign":"s"})"},
        {15, "token=t&vimo_server_id=2&uid=u&other=o",
         R"({"token":"t","server_id":"2","uid":"u","other":"o"})"},
        {17, "username=n&fcm=1&sid=2", R"({"username":"n","fcm":"1","sid":"2"})"},
        {0, "user_id=u0&sign=s&extra=1", R"({"uid":"u0","sign":"s"})"},
        {0, "", R"({})"},
    };
    for (const Case& c : cases)
    {
        qznet::releaseSdkState();
        qznet::sChannelID = c.channel;
        qznet::sChannelData = c.launch;
        const size_t before = peer.requests().size();
        qznet::qzLogin();
        const auto requests = sent();
        ASSERT_GE(requests.size(), before + 2) << c.launch;
        const SentRequest& login = requests[before + 1];
        EXPECT_EQ(login.ac, "login") << c.launch;
        // The data travels as the text of a JSON object.
        EXPECT_EQ(login.field("data"), c.data) << c.channel << " " << c.launch;
        EXPECT_EQ(vorn::test::runPython("import json, sys\nprint(type(json.loads(sys.argv[1])).__name__)",
                                        {login.field("data")}),
                  "dict\n");
    }
}

TEST_F(SdkExports, LoginReplacesTheLaunchDataPairNamedData)
{
    qznet::sChannelID = 0;
    qznet::sChannelData = "a=1&DATA=old&user_id=u";
    qznet::qzLogin();
    const auto requests = sent();
    ASSERT_GE(requests.size(), 2u);
    const SentRequest& login = requests[1];
    std::vector<std::string> names = kCommonNames;
    names.insert(names.end(), {"a", "DATA", "user_id", "is_jsdk", "is_encrypt_sdk"});
    EXPECT_EQ(login.names(), names);
    EXPECT_EQ(login.field("DATA"), R"({"uid":"u"})");
}

TEST_F(SdkExports, LoginOutcomes)
{
    struct Case
    {
        const char* what;
        std::string script;
        int code;
        std::string msg;
        std::string data;
        std::string userId;
        std::vector<std::string> actions;
    };
    const std::vector<std::string> full = {"step 30", "login", "step 40", "user_login"};
    const std::vector<std::string> failed = {"step 30", "login"};
    const Case cases[] = {
        {"user_id as text", R"({"login":{"json":{"code":0,"msg":"ok","data":{"user_id":"abc","x":[1]}}}})", 0,
         "登录成功", R"({"user_id":"abc","x":[1]})", "abc", full},
        {"user_id as 42", R"({"login":{"json":{"code":0,"data":{"user_id":42}}}})", 0, "登录成功",
         R"({"user_id":42})", "42", full},
        {"user_id true", R"({"login":{"json":{"code":0,"data":{"user_id":true}}}})", 0, "登录成功",
         R"({"user_id":true})", "launch", full},
        {"user_id an array", R"({"login":{"json":{"code":0,"data":{"user_id":[1]}}}})", 0, "登录成功",
         R"({"user_id":[1]})", "launch", full},
        {"empty data", R"({"login":{"json":{"code":0,"data":{}}}})", 0, "登录成功", "{}", "launch", full},
        {"scrambled data", R"({"login":{"json":{"code":0},"plain":{"user_id":"p7"}}})", 0, "登录成功",
         R"({"user_id":"p7"})", "p7", full},
        {"a server failure", R"({"login":{"json":{"code":1003,"msg":"签名错误"}}})", 1003, "签名错误", "",
         "launch", failed},
        {"a failure without msg", R"({"login":{"json":{"code":9}}})", 9, "", "", "launch", failed},
        {"no code", R"({"login":{"json":{"msg":"x","data":{}}}})", 200, "登陆失败", "", "launch", failed},
        {"success without data", R"({"login":{"json":{"code":0,"msg":"ok"}}})", 200, "登陆失败", "", "launch",
         failed},
        {"not JSON", R"({"login":{"raw":"<html>"}})", 200, "登陆失败", "", "launch", failed},
        {"no reply", R"({"login":{"raw":""}})", 200, "登陆失败", "", "launch", failed},
    };
    for (const Case& c : cases)
    {
        qznet::releaseSdkState();
        peer.script(c.script);
        qznet::sChannelID = qznet::BrevikCnChannelID;
        qznet::sChannelData = "channel=brevik_pc&user_id=launch";
        qznet::sUserId = "launch";
        qznet::sIsLogined = true;
        s_exportResults.clear();
        const size_t before = peer.requests().size();
        qznet::qzLogin();
        ASSERT_GE(s_exportResults.size(), 1u) << c.what;
        EXPECT_EQ(s_exportResults[0].api, "QZ_LOGIN") << c.what;
        EXPECT_EQ(s_exportResults[0].code, c.code) << c.what;
        EXPECT_EQ(s_exportResults[0].msg, c.msg) << c.what;
        EXPECT_EQ(s_exportResults[0].data, c.data) << c.what;
        EXPECT_EQ(qznet::sUserId, c.userId) << c.what;
        EXPECT_EQ(qznet::sIsLogined, c.code == 0) << c.what;
        EXPECT_FALSE(qznet::sAutoRoleReport) << c.what;
        std::vector<std::string> actions = sentActions();
        actions.erase(actions.begin(), actions.begin() + static_cast<long>(before));
        EXPECT_EQ(actions, c.actions) << c.what;
        if (c.code == 0)
        {
            ASSERT_EQ(s_exportResults.size(), 2u) << c.what;
            EXPECT_EQ(s_exportResults[1].api, "QZ_UPLOAD_ROLE") << c.what;
            EXPECT_EQ(s_exportResults[1].code, 0) << c.what;
            const auto requests = sent();
            const SentRequest& role = requests.back();
            EXPECT_EQ(role.field("server_name"), "无") << c.what;
            EXPECT_EQ(role.field("event_type"), "1") << c.what;
            EXPECT_EQ(role.lastField("user_id"), c.userId) << c.what;
        }
        else
            EXPECT_EQ(s_exportResults.size(), 1u) << c.what;
    }
}

// 2025-01-31 at the hour and minute, UTC.
std::chrono::system_clock::time_point s_peloraNow;
std::chrono::system_clock::time_point peloraClock()
{
    return s_peloraNow;
}

void setPeloraTime(int hour, int minute)
{
    s_peloraNow =
        std::chrono::system_clock::time_point(std::chrono::seconds(1738281600 + hour * 3600 + minute * 60));
}

TEST_F(SdkExports, PeloraMinorsRule)
{
    dir.write("QZSdk_config.ini", "[pelora_pc]\nchannel=pelora\ngame_id=70\ngame_name=vorn\npf_game_id=71\n"
                                  "package_id=72\n");
    struct Case
    {
        int hour, minute;
        const char* answer;
        bool refused;
        std::string line;
    };
    const Case cases[] = {
        {21, 30, "0", true, "[防沉迷] 今日游戏时长已用完，拒绝登录"},
        {19, 59, "30", true, "[防沉迷] 当前不在开放时间(20:00-22:00)，拒绝登录"},
        {22, 0, "30", true, "[防沉迷] 当前不在开放时间(20:00-22:00)，拒绝登录"},
        {20, 0, "30", false, "[防沉迷] 未成年人当次可游戏"},
        {3, 0, "-1", false, "[防沉迷] 实名认证为成年人，游戏不受限制"},
        {20, 30, "-2", true, "[防沉迷] 未成年人不允许登录（当前不在开放时段或时长已用完）"},
        {12, 0, "-7", false, "[防沉迷] 实名认证进行中或其他错误，继续流程"},
    };
    for (const Case& c : cases)
    {
        qznet::releaseSdkState();
        std::filesystem::remove(logPath());
        setPeloraTime(c.hour, c.minute);
        qznet::setWallClock(&peloraClock);
        ::setenv("VORN_FAKE_PELORA_INIT", c.answer, 1);
        s_exportResults.clear();
        const size_t before = peer.requests().size();
        qznet::qzInit(u"agent=pelora&user_id=p1&game_id=12ab&server_id=3&time=99&sign=sg");
        qznet::setWallClock(&vorn::test::sdkFixedTime);
        ASSERT_FALSE(s_exportResults.empty()) << c.hour << ":" << c.minute << " " << c.answer;
        const ExportResult& last = s_exportResults.back();
        EXPECT_EQ(last.api, "QZ_INIT");
        std::string hourLine =
            "[防沉迷] 当前时间: " + std::string(c.hour < 10 ? "0" : "") + std::to_string(c.hour) +
            ":00, 是否在开放时段(20:00-22:00): " + (c.hour == 20 || c.hour == 21 ? "是" : "否");
        if (std::atoi(c.answer) >= 0)
        {
            EXPECT_TRUE(logHas(hourLine)) << hourLine;
        }
        EXPECT_TRUE(logHas(c.line)) << c.line;
        if (c.refused)
        {
            EXPECT_EQ(last.code, 200);
            EXPECT_EQ(last.msg, "未成年人不允许登录");
            EXPECT_EQ(last.channel, "pelora");
            EXPECT_EQ(peer.requests().size(), before);
        }
        else
        {
            EXPECT_EQ(last.code, 0) << last.msg;
            EXPECT_EQ(qznet::sChannelData,
                      "channel=pelora&game_id=70&game_name=vorn&pf_game_id=71&package_id=72&user_id=p1"
                      "&agent=pelora&pelora_game_id=12ab&pelora_server_id=3&time=99&sign=sg");
            EXPECT_EQ(qznet::sUserId, "p1");
        }
        // "12ab" counts as 12.
        const auto calls = fakeCalls();
        ASSERT_FALSE(calls.empty());
        const Json init = parseJson(calls.back());
        EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetObjectItem(init.get(), "args"), 1)->valueint, 12);
        EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetObjectItem(init.get(), "args"), 3)->valueint, 3);
    }
}

TEST_F(SdkExports, PeloraIdsThatAreNoNumbers)
{
    struct Case
    {
        std::u16string launch;
        std::string line;
    };
    const Case cases[] = {
        {u"agent=pelora&game_id=ab12", "Pelora PC: EXCEPTION: invalid stoi argument"},
        {u"agent=pelora&game_id=1&server_id=-", "Pelora PC: EXCEPTION: invalid stoi argument"},
        {u"agent=pelora&game_id=2147483648", "Pelora PC: EXCEPTION: stoi argument out of range"},
        {u"agent=pelora&server_id=-99999999999999999999999",
         "Pelora PC: EXCEPTION: stoi argument out of range"},
    };
    for (const Case& c : cases)
    {
        qznet::releaseSdkState();
        s_exportResults.clear();
        qznet::qzInit(c.launch.c_str());
        ASSERT_EQ(s_exportResults.size(), 1u);
        EXPECT_EQ(s_exportResults[0].code, 200);
        EXPECT_EQ(s_exportResults[0].msg, "Pelora PC初始化异常");
        EXPECT_EQ(s_exportResults[0].channel, "pelora");
        EXPECT_TRUE(logHas(c.line)) << c.line;
        EXPECT_TRUE(fakeCalls().empty());
    }
    EXPECT_TRUE(peer.requests().empty());
    // Blanks and a sign before the digits are read.
    qznet::releaseSdkState();
    qznet::qzInit(u"agent=pelora&game_id= +7x&server_id=-3");
    const Json init = parseJson(fakeCalls().back());
    EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetObjectItem(init.get(), "args"), 1)->valueint, 7);
    EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetObjectItem(init.get(), "args"), 3)->valueint, -3);
}

} // namespace

TEST_F(SdkExports, ChatChecksRunInOrder)
{
    const std::string full = R"({"server_id":1,"server_create_time":2,"role_id":3,"role_name":"n","msg":"m",)"
                             R"("msg_type":1})";
    struct Case
    {
        const char* what;
        std::string text;
        bool null;
        bool loggedIn;
        std::string userId;
        std::string msg;
    };
    const Case cases[] = {
        {"null", "", true, false, "u", "上报失败,无效的聊天参数"},
        {"empty before the login test", "", false, false, "u", "上报失败,无效的聊天参数"},
        {"an array", "[1]", false, true, "u", "上报失败,无效的聊天参数!"},
        {"shape before the login test", "{", false, false, "u", "上报失败,无效的聊天参数!"},
        {"not logged in", full, false, false, "u", "上报失败,请先登录游戏"},
        {"no JSON", "{\"a\":}", false, true, "u", "上报失败,JSON 解析错误"},
        {"msg_type missing",
         R"({"server_id":1,"server_create_time":2,"role_id":3,"role_name":"n","msg":"m"})", false, true, "u",
         "上报失败,缺少必须参数:msg_type"},
        {"role_id and msg missing: role_id named",
         R"({"server_id":1,"server_create_time":2,"role_name":"n"})", false, true, "u",
         "上报失败,缺少必须参数:role_id"},
        {"no user id", full, false, true, "", "上报失败,未获取到 user_id, 请先调用 QZ_LOGIN"},
    };
    for (const Case& c : cases)
    {
        qznet::sIsLogined = c.loggedIn;
        qznet::sUserId = c.userId;
        s_exportResults.clear();
        qznet::qzReportChat(c.null ? nullptr : c.text.c_str());
        ASSERT_EQ(s_exportResults.size(), 1u) << c.what;
        EXPECT_EQ(s_exportResults[0].api, "QZ_REPORT_CHAT") << c.what;
        EXPECT_EQ(s_exportResults[0].code, 200) << c.what;
        EXPECT_EQ(s_exportResults[0].msg, c.msg) << c.what;
    }
    EXPECT_TRUE(peer.requests().empty());

    // The caller's "user_id" and "time" are replaced in place; other keys keep their types.
    qznet::sIsLogined = true;
    qznet::sUserId = "u-3";
    qznet::sChannel = "tavu_pc";
    qznet::sGameId = "g";
    qznet::qzReportChat(R"({"USER_ID":"x","time":1,"server_id":1,"server_create_time":2,"role_id":3,)"
                        R"("role_name":"n","msg":"m","msg_type":1,"extra":[1]})");
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].ac, "chat_report");
    EXPECT_EQ(requests[0].names(),
              (std::vector<std::string>{"user_id", "time", "server_id", "server_create_time", "role_id",
                                        "role_name", "msg", "msg_type", "extra", "channel", "game_id",
                                        "is_jsdk", "is_encrypt_sdk"}));
    EXPECT_EQ(requests[0].field("user_id"), "u-3");
    EXPECT_EQ(requests[0].field("time"), "1738310709");
    EXPECT_EQ(requests[0].field("extra"), "[1]");
}

TEST_F(SdkExports, FilterAndPrivilegeChecksAndTheReplyRule)
{
    struct Check
    {
        std::function<void()> call;
        std::string api, msg;
    };
    const Check checks[] = {
        {[] { qznet::qzUicFilter(nullptr, 1); }, "QZ_UIC_FILTER", "敏感词过滤失败,text 不能为空"},
        {[] { qznet::qzUicFilter("", 0); }, "QZ_UIC_FILTER", "敏感词过滤失败,text 不能为空"},
        {[] { qznet::qzUicFilter("x", 0); }, "QZ_UIC_FILTER", "敏感词过滤失败,scene 参数错误"},
        {[] { qznet::qzUicFilter("x", -1); }, "QZ_UIC_FILTER", "敏感词过滤失败,scene 参数错误"},
        {[] { qznet::qzGetFenliInfo(); }, "QZ_GET_FENLI_INFO", "获取大fenlu信息失败,请先登录游戏"},
        {[] { qznet::qzReportFenli(); }, "QZ_REPORT_FENLI", "上报大fenlu失败,请先登录游戏"},
    };
    for (const Check& c : checks)
    {
        s_exportResults.clear();
        c.call();
        ASSERT_EQ(s_exportResults.size(), 1u) << c.msg;
        EXPECT_EQ(s_exportResults[0].api, c.api);
        EXPECT_EQ(s_exportResults[0].code, 200);
        EXPECT_EQ(s_exportResults[0].msg, c.msg);
    }
    EXPECT_TRUE(peer.requests().empty());

    struct Reply
    {
        std::string script;
        int code;
        std::string filterMsg, fenliMsg;
        std::string data;
    };
    const Reply replies[] = {
        {R"({"json":{"code":0}})", 0, "检测完成", "获取成功", ""},
        {R"({"json":{"code":0,"data":{"a":[1,"二"]}}})", 0, "检测完成", "获取成功", R"({"a":[1,"二"]})"},
        {R"({"json":{"code":0,"data":"t"}})", 0, "检测完成", "获取成功", R"("t")"},
        {R"({"json":{"code":12}})", 12, "", "", ""},
        {R"({"json":{"code":12,"msg":"忙"}})", 12, "忙", "忙", ""},
        {R"({"json":{"msg":"no code"}})", -1, "no code", "no code", ""},
        {R"({"json":{"code":"0","msg":"text code"}})", -1, "text code", "text code", ""},
        {R"({"raw":"nope"})", 200, "敏感词过滤失败", "获取大fenlu信息失败", ""},
    };
    qznet::sIsLogined = true;
    qznet::sUserId = "u-5";
    for (const Reply& r : replies)
    {
        peer.script(R"({"*":)" + r.script + "}");
        s_exportResults.clear();
        qznet::qzUicFilter("字", 3);
        qznet::qzGetFenliInfo();
        ASSERT_EQ(s_exportResults.size(), 2u) << r.script;
        EXPECT_EQ(s_exportResults[0].code, r.code) << r.script;
        EXPECT_EQ(s_exportResults[0].msg, r.filterMsg) << r.script;
        EXPECT_EQ(s_exportResults[0].data, r.data) << r.script;
        EXPECT_EQ(s_exportResults[1].code, r.code) << r.script;
        EXPECT_EQ(s_exportResults[1].msg, r.fenliMsg) << r.script;
        EXPECT_EQ(s_exportResults[1].data, r.data) << r.script;
    }
    const auto requests = sent();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].names(), (std::vector<std::string>{"text", "scene", "is_jsdk", "is_encrypt_sdk"}));
    EXPECT_EQ(requests[1].field("user_id"), "u-5");
}

TEST_F(SdkExports, StepReportAndChannelKeyword)
{
    EXPECT_STREQ(qznet::qzGetChannel(), "");
    qznet::qzReportProcess(7);
    qznet::qzReportProcess(-2147483647 - 1);
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].ac, "sdk_game_step_report");
    EXPECT_EQ(requests[0].field("step"), "7");
    EXPECT_EQ(requests[1].field("step"), "-2147483648");
    EXPECT_TRUE(s_exportResults.empty());

    qznet::qzInit(u"channel=brevik_pc&user_id=7");
    const char* channel = qznet::qzGetChannel();
    EXPECT_STREQ(channel, "brevik_pc");
    EXPECT_TRUE(logHas("QZ_GET_CHANNEL: brevik_pc"));
    EXPECT_EQ(qznet::qzStorefrontDisabled("QZ_GET_BRUMEID"), "false");
    EXPECT_TRUE(logHas("QZ_GET_BRUMEID API is not enabled in this build"));
}

TEST_F(SdkExports, ASecondInitKeepsTheBindPhoneUrlAndTheLogin)
{
    peer.script(
        R"({"index":{"json":{"code":0,"data":{"ext":{"bind_phone_url":"https://bind.example/p?a=1"}}}}})");
    qznet::qzInit(u"channel=brevik_pc&user_id=7&game_id=3&pf_game_id=4&package_id=5");
    EXPECT_EQ(qznet::sBindPhoneUrl,
              "https://bind.example/p?a=1&user_id=7&game_id=3&pf_game_id=4&package_id=5");
    qznet::sIsLogined = true;
    qznet::sLastRoleInfo = "{\"role\":1}";
    for (const char* script : {R"({"index":{"json":{"code":0,"data":{"ext":{}}}}})",
                               R"({"index":{"json":{"code":0,"data":{"ext":{"bind_phone_url":["x"]}}}}})",
                               R"({"index":{"json":{"code":0}}})"})
    {
        peer.script(script);
        s_exportResults.clear();
        qznet::qzInit(u"channel=brevik_pc&user_id=8&game_id=3");
        ASSERT_EQ(s_exportResults.size(), 1u) << script;
        EXPECT_EQ(s_exportResults[0].code, 0) << script;
        EXPECT_EQ(qznet::sBindPhoneUrl,
                  "https://bind.example/p?a=1&user_id=7&game_id=3&pf_game_id=4&package_id=5")
            << script;
    }
    EXPECT_TRUE(qznet::sIsLogined);
    EXPECT_EQ(qznet::sLastRoleInfo, "{\"role\":1}");
    EXPECT_EQ(qznet::sUserId, "8");
}

TEST_F(SdkExports, HostileInputGivesOneResult)
{
    qznet::sIsLogined = true;
    qznet::sUserId = "u";
    const std::string deep = "{\"a\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
    const std::string huge = "{\"server_id\":\"" + std::string(4u << 20, 'x') + "\"}";
    // "角色" in GBK.
    const std::string gbk = "{\"server_id\":\"\xBD\xC7\xC9\xAB\"}";
    struct Case
    {
        std::string text;
        std::string roleMsg, chatMsg;
    };
    const std::string missing = "上报失败，调用QZ_UPLOAD_ROLE()缺少必须参数:server_name";
    const Case cases[] = {
        {deep, "上报失败，无效的角色信息！！", "上报失败,JSON 解析错误"},
        {huge, missing, "上报失败,缺少必须参数:server_create_time"},
        {gbk, missing, "上报失败,缺少必须参数:server_create_time"},
        {std::string(3u << 20, '{'), "上报失败，无效的角色信息！", "上报失败,无效的聊天参数!"},
    };
    for (const Case& c : cases)
    {
        s_exportResults.clear();
        qznet::qzUploadRole(c.text.c_str());
        qznet::qzReportChat(c.text.c_str());
        qznet::qzUicFilter(c.text.c_str(), 1);
        ASSERT_EQ(s_exportResults.size(), 3u) << c.text.substr(0, 40);
        EXPECT_EQ(s_exportResults[0].msg, c.roleMsg) << c.text.substr(0, 40);
        EXPECT_EQ(s_exportResults[1].msg, c.chatMsg) << c.text.substr(0, 40);
        EXPECT_EQ(s_exportResults[2].api, "QZ_UIC_FILTER");
        // The GBK text reaches the server as UTF-8.
        if (c.text == gbk)
        {
            EXPECT_EQ(sent().back().field("text"), "{\"server_id\":\"角色\"}");
        }
    }
}

TEST_F(SdkExports, TheHallChannelConnectsToItsLaunchPort)
{
    const std::string events = dir.write("hall.jsonl", "");
    vorn::test::ServerProcess hall(
        "env NODE_PATH=" + shellQuote(std::string(VORN_FIXTURES_DIR) + "/../../build/npm/node_modules") +
        " node " + shellQuote(std::string(VORN_SDK_TEST_PEERS) + "hall_ws_peer.js") + " " +
        shellQuote(events));
    ASSERT_NE(hall.port, 0) << "the hall peer did not start";
    const std::u16string launch = qznet::utf8ToWide(std::string_view(
        "pfkey:pk port:" + std::to_string(hall.port) + " id:other key:hk channel:krgame game_id:1"));
    qznet::qzInit(launch.c_str());
    ASSERT_EQ(s_exportResults.size(), 1u);
    EXPECT_EQ(s_exportResults[0].code, 0) << s_exportResults[0].msg;
    EXPECT_EQ(qznet::sUserId, "other");
    // The hall key enters the callback key; the request gains the hall's login fields.
    const auto requests = sent();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[2].field("openid"), "other");
    EXPECT_EQ(requests[2].field("openkey"), "hk");
    EXPECT_EQ(requests[2].field("pf"), "krgame");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::optional<int> quit;
    while (vorn::test::TempDir::read(events).find("\"url\"") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
    {
        vorn::msgloop::pump(&quit);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Json connection = parseJson(vorn::test::splitLines(vorn::test::TempDir::read(events)).at(0));
    EXPECT_EQ(stringMember(connection.get(), "url"), "/websocket/other");
    qznet::releaseSdkState();
}

bool inExportsHostileChild()
{
    return std::getenv("VORN_SDK_EXPORTS_HOSTILE_CHILD") != nullptr;
}

TEST(SdkExportsHostile, LargeInputStaysWithinAMemoryBudget)
{
#if defined(VORN_SDK_TEST_SANITIZED)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_SDK_EXPORTS_HOSTILE_CHILD=1", "SdkExportsHostileChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(SdkExportsHostileChild, Exports)
{
    if (!inExportsHostileChild())
        GTEST_SKIP() << "runs in the child process of LargeInputStaysWithinAMemoryBudget";
    // No server: every request fails before it is sent, so only the texts take memory.
    qznet::setSdkServerSettings({});
    qznet::sCallback = &exportsCallback;
    std::string pairs;
    while (pairs.size() < (6u << 20))
        pairs += "k" + std::to_string(pairs.size()) + "=v&";
    const std::string role = "{\"server_id\":\"" + std::string(6u << 20, 'x') + "\",\"role_name\":\"" +
                             std::string(1u << 20, '&') + "\"}";
    const std::string deep = "{\"a\":" + std::string(8u << 20, '[') + "}";
    ASSERT_TRUE(vorn::test::capAddressSpace(400u << 20));

    const std::u16string launch = qznet::utf8ToWide(std::string_view("channel=brevik_pc&" + pairs));
    qznet::qzInit(launch.c_str());
    ASSERT_EQ(s_exportResults.size(), 1u);
    EXPECT_EQ(s_exportResults[0].msg, "初始化失败");
    qznet::sUserId = "u";
    qznet::sIsLogined = true;
    for (const std::string* text : {&role, &deep})
    {
        s_exportResults.clear();
        qznet::qzUploadRole(text->c_str());
        qznet::qzReportChat(text->c_str());
        qznet::qzUicFilter(text->c_str(), 1);
        ASSERT_EQ(s_exportResults.size(), 3u);
    }
    EXPECT_EQ(s_exportResults[0].msg, "上报失败，无效的角色信息！！");
    s_exportResults.clear();
    qznet::qzLogin();
    ASSERT_EQ(s_exportResults.size(), 1u);
    EXPECT_EQ(s_exportResults[0].msg, "登陆失败");
    qznet::releaseSdkState();
}

// QZ_EXIT after a role of event type 4: the logout report goes out with the SDK's own body,
// reports through QZ_UPLOAD_ROLE's callback alone, and leaves the login state as it was.
TEST_F(SdkExports, ExitSendsTheLogoutReportOfTheLastRole)
{
    qznet::sUserId = "u-1";
    qznet::sIsLogined = true;
    peer.script(R"({"level":{"json":{"code":0,"msg":"ok"}},"logout":{"json":{"code":0,"msg":"ok"}}})");
    qznet::qzUploadRole(roleWith("event_type", "4").c_str());
    const std::string remembered = qznet::sLastRoleInfo;
    ASSERT_FALSE(remembered.empty());
    s_exportResults.clear();
    const size_t before = sent().size();

    qznet::qzExit();
    const std::vector<SentRequest> requests = sent();
    ASSERT_EQ(requests.size(), before + 1);
    const SentRequest& logout = requests.back();
    EXPECT_EQ(logout.ac, "logout");
    EXPECT_EQ(logout.lastField("event_type"), "5");
    EXPECT_EQ(logout.lastField("user_id"), "u-1");
    // The role body as logged: the SDK's own form, "user_id" last.
    const std::string bytes = logBytes();
    const std::string mark = "QZ_EXIT: 自动上报 event_type=5 -----";
    const size_t at = bytes.find(mark);
    ASSERT_NE(at, std::string::npos);
    const Json body = parseJson(bytes.substr(at + mark.size(), bytes.find("\r\n", at) - at - mark.size()));
    const std::vector<std::string> names = vorn::test::memberNames(body.get());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "user_id") << printJson(body.get());
    EXPECT_EQ(stringMember(body.get(), "event_type"), "5");
    ASSERT_EQ(s_exportResults.size(), 1u);
    EXPECT_EQ(s_exportResults[0].api, "QZ_UPLOAD_ROLE");
    EXPECT_TRUE(qznet::sIsLogined);
    EXPECT_FALSE(qznet::sAutoRoleReport);
    EXPECT_EQ(qznet::sLastRoleInfo, remembered);
}
