// QZ_PAY and the channel pay routes in process, against the SDK server peer, the fake platform
// libraries and the fake payment window, bound from a module folder that each test fills.

#include "sdk/ChannelPay.h"

#include "platform/libloader/LibraryLoader.h"
#include "platform/shellopen/ShellOpen.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/PayWindowLibrary.h"
#include "sdk/SdkAttach.h"
#include "sdk/SdkExports.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"
#include "tests/sdk/SdkServerPeer.h"
#include "tests/sdk/SdkTestSupport.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace
{

using vorn::test::Json;
using vorn::test::memberNames;
using vorn::test::parseJson;
using vorn::test::printJson;
using vorn::test::runPython;
using vorn::test::stringMember;

std::vector<std::string> s_payResults;

void payResultCallback(const char16_t* api, int code, const char16_t* msg, const char16_t* data,
                       const char16_t*)
{
    s_payResults.push_back(qznet::wideToUtf8(api) + " " + std::to_string(code) + " " +
                           qznet::wideToUtf8(msg) + (data && *data ? " data" : ""));
}

const char* const kOrder =
    R"({"cp_product_id":"p1","server_id":"s1","server_name":"S1","role_id":"r1",)"
    R"("role_name":"R","role_level":"10","product_name":"gem","product_desc":"60 gems",)"
    R"("amount":"600","count":1,"notify_url":"https://game.example/notify"})";

// The order with one member set (a JSON value) or, with null, removed.
std::string orderWith(const char* key, const char* value)
{
    Json order = parseJson(kOrder);
    cJSON_DeleteItemFromObjectCaseSensitive(order.get(), key);
    if (value)
        cJSON_AddItemToObject(order.get(), key, cJSON_Parse(value));
    return printJson(order.get());
}

std::string orderWithout(std::initializer_list<const char*> keys)
{
    Json order = parseJson(kOrder);
    for (const char* key : keys)
        cJSON_DeleteItemFromObjectCaseSensitive(order.get(), key);
    return printJson(order.get());
}

class SdkPay : public vorn::test::SdkServerLogFolder
{
protected:
    void SetUp() override
    {
        SdkServerLogFolder::SetUp();
        qznet::releaseSdkState();
        s_payResults.clear();
        qznet::sCallback = &payResultCallback;
        qznet::setSdkServerSettings(peer.settings());
        qznet::sGameId = "1001";
        qznet::sChannel = "tavu";
        qznet::sChannelID = qznet::TaVuChannelID;
        qznet::sChannelData = "channel=tavu&id=9&key=secret-key";
        qznet::sUserId = "u-204";
        qznet::sIsLogined = true;
        ::setenv("VORN_FAKE_CHANNEL_LOG", calls.c_str(), 1);
        ax::LibraryLoader::setModuleFolder(modules.path());
        linkModule(VORN_SDK_PAY_FAKES_DIR, "libLORIMPay.so");
        scriptOrder(
            R"({"order_id":"ord-1","amount":"600","ext":"{\"url_params\":\"https://pay.example/p?o=1\"}"})");
    }

    void TearDown() override
    {
        for (const char* name : {"VORN_FAKE_CHANNEL_LOG", "VORN_FAKE_PAY_ERRNO", "VORN_FAKE_PAY_QR",
                                 "VORN_FAKE_PAY_QR_FILL", "VORN_FAKE_PAY_STATUS", "VORN_FAKE_PELORA_PAY"})
            ::unsetenv(name);
        ax::ShellOpen::setSpawnFunction(nullptr);
        qznet::setSdkHallPayOrigin("");
        qznet::peloraDllManager::instance().release();
        qznet::sSdkTarnFunctions = {};
        ax::LibraryLoader::setModuleFolder("");
        qznet::releaseSdkState();
        SdkServerLogFolder::TearDown();
    }

    void linkModule(const std::string& folder, const std::string& name) const
    {
        std::filesystem::create_symlink(folder + name, modules.file(name));
    }

    // make_order succeeds with this order data (a JSON object).
    void scriptOrder(const std::string& data) const
    {
        peer.script(R"({"make_order":{"json":{"code":0,"msg":"ok"},"plain":)" + data + "}}");
    }

    // The order data of a pay route: the ext object (a JSON object) as its "ext" text.
    static std::string orderData(const std::string& ext, const std::string& members = R"("order_id":"ord-1")")
    {
        Json text(cJSON_CreateString(ext.c_str()));
        return "{" + members + (members.empty() ? "" : ",") + "\"ext\":" + printJson(text.get()) + "}";
    }

    // The requests by their "ac", step reports with their step: "make_order", "step 50", …
    std::vector<std::string> exchanges() const
    {
        std::vector<std::string> out;
        const std::vector<Json> records = peer.requests();
        for (size_t i = _seen; i < records.size(); ++i)
        {
            const Json& record = records[i];
            const std::string ac =
                stringMember(cJSON_GetObjectItemCaseSensitive(record.get(), "query"), "ac");
            const cJSON* decoded = cJSON_GetObjectItemCaseSensitive(record.get(), "decoded");
            out.push_back(ac == "sdk_step_report" ? "step " + stringMember(decoded, "step") : ac);
        }
        return out;
    }

    // The decoded make_order request.
    Json orderRequest() const
    {
        std::vector<Json> records = peer.requests();
        for (size_t i = _seen; i < records.size(); ++i)
            if (Json& record = records[i];
                stringMember(cJSON_GetObjectItemCaseSensitive(record.get(), "query"), "ac") == "make_order")
                return Json(cJSON_DetachItemFromObjectCaseSensitive(record.get(), "decoded"));
        return nullptr;
    }

    std::vector<std::string> recorded() const
    {
        std::vector<std::string> out;
        if (std::filesystem::exists(calls))
            for (const std::string& line : vorn::test::splitLines(vorn::test::TempDir::read(calls)))
                if (!line.empty())
                    out.push_back(line);
        return out;
    }

    bool logged(const std::string& message) const
    {
        const std::vector<std::string> messages = logMessages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    static std::string showRecord(const std::string& url, int width, int height)
    {
        return R"({"function":"ShowDuiLibWindow","args":[")" + url + R"(","支付",)" + std::to_string(width) +
               "," + std::to_string(height) + "]}";
    }

    // A fresh run of the route: results, calls and requests of the last one forgotten.
    void forget()
    {
        s_payResults.clear();
        std::filesystem::remove(calls);
        peer.script(R"({"make_order":{"json":{"code":0,"msg":"ok"}}})");
        std::filesystem::remove(dir.file("qzsdk.log"));
        _seen = peer.requests().size();
    }

    vorn::test::SdkServerPeer peer;
    vorn::test::TempDir modules;
    vorn::test::TempDir scratch;
    std::string calls = scratch.file("calls.jsonl");
    // Requests of earlier runs, which exchanges and orderRequest skip.
    size_t _seen = 0;
};

// Every failure before the order exists: one result, no step 50 and no request at all.
TEST_F(SdkPay, OrdersThatFailBeforeTheServerSendNothing)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> order;
        bool loggedIn;
        std::string userId;
        std::string result;
    };
    const std::string missingPrefix = "QZ_PAY 200 充值失败，调用QZ_PAY()缺少必须参数:";
    const std::string amountFails = "QZ_PAY 200 充值失败，调用QZ_PAY()时下单金额需大于0";
    const std::string nameFails = "QZ_PAY 200 充值失败，调用QZ_PAY()时如下参数: product_name 不能为空";
    const std::vector<Case> cases = {
        {"null", std::nullopt, true, "u-204", "QZ_PAY 200 充值失败，无效的订单参数"},
        {"empty", "", true, "u-204", "QZ_PAY 200 充值失败，无效的订单参数"},
        {"open brace", "{", true, "u-204", "QZ_PAY 200 充值失败，无效的订单参数！"},
        {"shape before login", "[1]", false, "u-204", "QZ_PAY 200 充值失败，无效的订单参数！"},
        {"login before parsing", "{\"a\":}", false, "u-204", "QZ_PAY 200 充值失败，请先登录游戏"},
        {"a good order before login", kOrder, false, "u-204", "QZ_PAY 200 充值失败，请先登录游戏"},
        {"no parse", "{\"a\":}", true, "u-204", "QZ_PAY 200 充值失败，JSON解析错误"},
        {"trailing text", "{}x", true, "u-204", missingPrefix + "cp_product_id"},
        {"count before notify_url", orderWithout({"count", "notify_url"}), true, "u-204",
         missingPrefix + "count"},
        {"amount 0.00", orderWith("amount", "\"0.00\""), true, "u-204", amountFails},
        {"amount abc", orderWith("amount", "\"abc\""), true, "u-204", amountFails},
        {"amount -1", orderWith("amount", "-1"), true, "u-204", amountFails},
        {"amount nan", orderWith("amount", "\"nan\""), true, "u-204", amountFails},
        {"product_name empty", orderWith("product_name", "\"\""), true, "u-204", nameFails},
        {"product_name 0", orderWith("product_name", "0"), true, "u-204", nameFails},
        {"product_name 0.4", orderWith("product_name", "0.4"), true, "u-204", nameFails},
        {"no user id", kOrder, true, "", "QZ_PAY 200 充值失败，未获取到user_id，请先调用QZ_LOGIN"},
        {"empty user id", orderWith("user_id", "\"\""), true, "",
         "QZ_PAY 200 充值失败，未获取到user_id，请先调用QZ_LOGIN"},
        {"number user id", orderWith("user_id", "7"), true, "",
         "QZ_PAY 200 充值失败，未获取到user_id，请先调用QZ_LOGIN"},
    };
    std::vector<Case> all = cases;
    // Each required key on its own, null counting as present.
    for (const char* key : {"cp_product_id", "server_id", "server_name", "role_id", "role_name", "role_level",
                            "product_name", "product_desc", "amount", "count", "notify_url"})
        all.push_back({key, orderWith(key, nullptr), true, "u-204", missingPrefix + key});
    for (const Case& c : all)
    {
        SCOPED_TRACE(c.name);
        s_payResults.clear();
        qznet::sIsLogined = c.loggedIn;
        qznet::sUserId = c.userId;
        qznet::qzPay(c.order ? c.order->c_str() : nullptr);
        EXPECT_EQ(s_payResults, std::vector<std::string>{c.result});
    }
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_TRUE(recorded().empty());
}

TEST_F(SdkPay, PassingShapesOfAmountAndProductNameReachTheServer)
{
    std::string capitalAmount = kOrder;
    capitalAmount.replace(capitalAmount.find("\"amount\":\"600\""), 14, "\"Amount\":\" 6.5x\"");
    for (const std::string& order : {orderWith("amount", "true"), orderWith("amount", "null"),
                                     orderWith("product_name", "\"0\""), capitalAmount})
    {
        SCOPED_TRACE(order);
        forget();
        qznet::qzPay(order.c_str());
        ASSERT_TRUE(orderRequest()) << order;
    }
}

TEST_F(SdkPay, ReplyOutcomes)
{
    struct Case
    {
        const char* script;
        std::string result;
    };
    const Case cases[] = {
        {R"({"make_order":{"raw":""}})", "QZ_PAY 200 下单失败"},
        {R"({"make_order":{"raw":"<html>"}})", "QZ_PAY 200 下单失败"},
        {R"({"make_order":{"json":{"msg":"no code"}}})", "QZ_PAY 200 下单失败"},
        {R"({"make_order":{"json":{"code":"0","msg":"text code"}}})", "QZ_PAY 200 下单失败"},
        {R"({"make_order":{"json":{"code":0,"msg":"ok"}}})", "QZ_PAY 200 下单失败"},
        {R"({"make_order":{"json":{"code":1001,"msg":"订单重复"}}})", "QZ_PAY 1001 订单重复"},
        {R"({"make_order":{"json":{"code":7,"msg":5}}})", "QZ_PAY 7 "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        s_payResults.clear();
        peer.script(c.script);
        qznet::qzPay(kOrder);
        EXPECT_EQ(s_payResults, std::vector<std::string>{c.result});
    }
    // Step 60 only for an order the server created: none of these.
    const auto steps = exchanges();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "step 50"), 7);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "step 60"), 0);
    EXPECT_TRUE(recorded().empty());
}

TEST_F(SdkPay, AWindowChannelReportsItsStepsInOrderAndOpensThePage)
{
    qznet::qzPay(kOrder);
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"step 50", "make_order", "step 60", "step 70"}));
    EXPECT_EQ(recorded(), std::vector<std::string>{showRecord("https://pay.example/p?o=1", 800, 600)});
    // After make_order nothing is reported on this route.
    EXPECT_TRUE(s_payResults.empty());
    EXPECT_TRUE(logged("--------------------------------url_params"));
    EXPECT_TRUE(logged("https://pay.example/p?o=1"));
    EXPECT_TRUE(logged("-----------TaVuChannelID---------url_params"));
}

// The order's members arrive whole as text, after the common fields and in their order.
TEST_F(SdkPay, TheRequestCarriesTheOrderWholeWithTheUserIdInPlace)
{
    const std::string order =
        R"({"cp_product_id":"p1","server_id":"s1","server_name":"S1","role_id":"r1","role_name":"x&amount=1",)"
        R"("USER_ID":"someone-else","role_level":10,"product_name":"gem","product_desc":"a=b","amount":6.5,)"
        R"("count":600,"notify_url":"https://game.example/n?a=1&b=2","flag":true,"extra":{"k":1}})";
    qznet::qzPay(order.c_str());
    const Json request = orderRequest();
    ASSERT_TRUE(request);
    const std::vector<std::string> names = memberNames(request.get());
    const std::vector<std::string> orderNames = {
        "cp_product_id", "server_id",    "server_name", "role_id", "role_name",  "user_id", "role_level",
        "product_name",  "product_desc", "amount",      "count",   "notify_url", "flag",    "extra"};
    // The common fields, the launch data, then the order; ApiClient's own fields follow.
    const auto first = std::find(names.begin(), names.end(), "cp_product_id");
    ASSERT_GE(names.end() - first, static_cast<long>(orderNames.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(orderNames.size())), orderNames);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"os", "version", "game_version"}));
    EXPECT_EQ(*(first - 1), "key");
    // Every member up to the order's end is text.
    for (const cJSON* member = request->child; member && std::string(member->string) != "is_jsdk";
         member = member->next)
        EXPECT_TRUE(cJSON_IsString(member)) << member->string;
    EXPECT_EQ(stringMember(request.get(), "user_id"), "u-204");
    EXPECT_EQ(stringMember(request.get(), "role_name"), "x&amount=1");
    EXPECT_EQ(stringMember(request.get(), "amount"), "6.5");
    EXPECT_EQ(stringMember(request.get(), "count"), "600");
    EXPECT_EQ(stringMember(request.get(), "role_level"), "10");
    EXPECT_EQ(stringMember(request.get(), "product_desc"), "a=b");
    EXPECT_EQ(stringMember(request.get(), "notify_url"), "https://game.example/n?a=1&b=2");
    EXPECT_EQ(stringMember(request.get(), "flag"), "");
    EXPECT_EQ(stringMember(request.get(), "extra"), "");
    EXPECT_EQ(stringMember(request.get(), "channel"), "tavu");
    EXPECT_EQ(std::count(names.begin(), names.end(), "amount"), 1);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(request.get(), "ext"), nullptr);
}

TEST_F(SdkPay, WithoutAnSdkUserIdTheOrdersOwnIsSentAndOneIsAddedAtTheEnd)
{
    qznet::sUserId = "";
    const std::string withOwn = orderWith("user_id", "\"own-1\"");
    qznet::qzPay(withOwn.c_str());
    Json request = orderRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(stringMember(request.get(), "user_id"), "own-1");

    forget();
    scriptOrder(R"({"ext":"{\"url_params\":\"u\"}"})");
    qznet::sUserId = "u-9";
    qznet::qzPay(kOrder);
    request = orderRequest();
    ASSERT_TRUE(request);
    const auto names = memberNames(request.get());
    const auto notify = std::find(names.begin(), names.end(), "notify_url");
    ASSERT_NE(notify, names.end());
    EXPECT_EQ(*(notify + 1), "user_id");
    EXPECT_EQ(stringMember(request.get(), "user_id"), "u-9");
}

TEST_F(SdkPay, TheHallChannelAddsItsExtText)
{
    qznet::sChannelID = qznet::KRGameChannelID;
    qznet::sChannelData = "channel=krgame&id=open-9&key=secret-key&pfkey=pk&ext=old";
    const std::string order = orderWith("product_desc", "\"\"");
    qznet::qzPay(order.c_str());
    const Json request = orderRequest();
    ASSERT_TRUE(request);
    // The order ends with product_desc and the SDK's user id; "ext" follows it.
    const auto names = memberNames(request.get());
    const auto userId = std::find(names.begin(), names.end(), "user_id");
    ASSERT_NE(userId, names.end());
    EXPECT_EQ(*(userId + 1), "ext");
    EXPECT_EQ(std::count(names.begin(), names.end(), "ext"), 1);
    const std::string ext = stringMember(request.get(), "ext");
    EXPECT_EQ(runPython("import json, sys\n"
                        "ext = json.loads(sys.argv[1])\n"
                        "print([(k, v) for k, v in ext.items()])\n",
                        {ext}),
              "[('openid', 'open-9'), ('openkey', 'secret-key'), ('pf', 'krgame'), ('pfkey', 'pk'), "
              "('count', '1'), ('product_name', 'gem')]\n");
}

TEST_F(SdkPay, WindowChannelsOpenAtTheirSizes)
{
    struct Case
    {
        int channel;
        int width;
        int height;
        const char* channelLine;
    };
    const Case cases[] = {
        {qznet::TaVuChannelID, 800, 600, "-----------TaVuChannelID---------url_params"},
        {qznet::BrevikCnChannelID, 800, 600, "-----------BrevikCnChannelID---------url_params"},
        {qznet::PlimoPcChannelID, 800, 600, "-----------BrevikCnChannelID---------url_params"},
        {qznet::VeskPcChannelID, 800, 600, "-----------BrevikCnChannelID---------url_params"},
        {qznet::SorinPcChannelID, 680, 600, "SorinPcChannelID pay url_params"},
        {qznet::GameruloPcChannelID, 660, 450, "GameruloPcChannelID pay url_params"},
        {qznet::GamekestaPcChannelID, 761, 490, "GamekestaPcChannelID pay url_params"},
        {qznet::GamevimoPcChannelID, 600, 460, "GamevimoPcChannelID pay url_params"},
        {qznet::ZentPcChannelID, 800, 600, "-----------ZentPcChannelID---------url_params"},
        {qznet::GamedorbChannelID, 800, 600, "-----------Gamedorb/GameyelpChannelID---------url_params"},
        {qznet::GameyelpChannelID, 800, 600, "-----------Gamedorb/GameyelpChannelID---------url_params"},
        {qznet::GameTarnPLUChannelID, 800, 600, "-----------GameTarnPLUChannelID---------url_params"},
    };
    const Json launch = parseJson("{}");
    const Json data = parseJson(orderData(R"({"url_params":"https://pay.example/p?o=1"})"));
    const std::string modulePath = modules.file("libLORIMPay.so");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channel);
        forget();
        qznet::sChannelID = c.channel;
        qznet::startChannelPay(launch.get(), data.get());
        EXPECT_EQ(recorded(),
                  std::vector<std::string>{showRecord("https://pay.example/p?o=1", c.width, c.height)});
        EXPECT_TRUE(logged(c.channelLine));
        const bool pathLogged =
            logged("hModule  name:" + modulePath) || logged("Sorin hModule name:" + modulePath);
        EXPECT_EQ(pathLogged, c.width != 660 && c.width != 761 && c.width != 600);
        EXPECT_EQ(exchanges().back(), "step 70");
        EXPECT_TRUE(s_payResults.empty());
    }
}

TEST_F(SdkPay, TheMicroClientAddsChid2OnChannels9And2)
{
    linkModule(VORN_SDK_FAKES_DIR, qznet::kTarnLauncherFile);
    struct Case
    {
        int channel;
        bool micro;
        std::string urlParams;
        std::string address;
    };
    const Case cases[] = {
        {qznet::GameTarnPLUChannelID, true, "https://pay.example/p?o=1", "https://pay.example/p?o=1&chid=2"},
        {qznet::GameTarnPLUChannelID, true, "https://pay.example/p", "https://pay.example/p?chid=2"},
        {qznet::GameTarnPLUChannelID, false, "https://pay.example/p?o=1", "https://pay.example/p?o=1"},
        {qznet::GameTarnChannelID, true, "https://pay.example/p?o=1", "https://pay.example/p?o=1&chid=2"},
        {qznet::GameTarnChannelID, true, "https://pay.example/p", "https://pay.example/p?chid=2"},
        {qznet::GameTarnChannelID, false, "https://pay.example/p", "https://pay.example/p"},
    };
    const Json launch = parseJson("{}");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.channel) + " " + c.urlParams + (c.micro ? " micro" : ""));
        forget();
        qznet::sChannelID = c.channel;
        qznet::sIsMicroClient = c.micro;
        const Json data = parseJson(orderData(R"({"url_params":")" + c.urlParams + "\"}"));
        qznet::startChannelPay(launch.get(), data.get());
        if (c.channel == qznet::GameTarnPLUChannelID)
        {
            EXPECT_EQ(recorded(), std::vector<std::string>{showRecord(c.address, 800, 600)});
            EXPECT_EQ(exchanges().back(), "step 70");
            EXPECT_EQ(logged("GameTarnPLU 微端: 追加 chid=2 -> " + c.address), c.micro);
        }
        else
        {
            EXPECT_EQ(recorded(), std::vector<std::string>{R"({"function":"TR_OpenPayUrl","args":[")" +
                                                           c.address + "\"]}"});
            // The launcher route sends no step 70.
            EXPECT_TRUE(exchanges().empty());
            EXPECT_EQ(logged("GameTarn 微端: 追加 chid=2 -> " + c.address), c.micro);
            EXPECT_TRUE(logged("start pay333:" + c.address));
        }
    }
}

TEST_F(SdkPay, TheTarnLauncherRouteWithoutItsLibraryStops)
{
    qznet::sChannelID = qznet::GameTarnChannelID;
    const Json launch = parseJson("{}");
    const Json data = parseJson(orderData(R"({"url_params":"https://pay.example/p"})"));
    qznet::startChannelPay(launch.get(), data.get());
    EXPECT_TRUE(logged("load dll failed..."));
    EXPECT_FALSE(logged("start pay222:https://pay.example/p"));
    EXPECT_TRUE(recorded().empty());
}

TEST_F(SdkPay, TheMoskelRouteHandsItsAddressAndUserToTheLauncher)
{
    qznet::sChannelID = qznet::MKChannelID;
    qznet::sMoskelUserId = "mk-77";
    const Json launch = parseJson("{}");
    const Json data = parseJson(orderData(R"({"url_params":"https://pay.example/mk?a=1"})"));
    // A launcher without MK_OpenPayUrl: nothing, silently.
    linkModule(VORN_SDK_FAKES_DIR, qznet::kMoskelLauncherFile);
    qznet::startChannelPay(launch.get(), data.get());
    EXPECT_TRUE(recorded().empty());
    EXPECT_TRUE(exchanges().empty());
    EXPECT_TRUE(logged("start pay11:UserIdmk-77"));
}

TEST_F(SdkPay, TheMoskelPayCallGetsTheAddressAfterStep70)
{
    qznet::sChannelID = qznet::MKChannelID;
    qznet::sMoskelUserId = "mk-77";
    linkModule(VORN_SDK_PAYROUTE_FAKES_DIR, qznet::kMoskelLauncherFile);
    const Json launch = parseJson("{}");
    const Json data = parseJson(orderData(R"({"url_params":"https://pay.example/mk?a=1"})"));
    qznet::startChannelPay(launch.get(), data.get());
    EXPECT_EQ(recorded(),
              std::vector<std::string>{
                  R"({"function":"MK_OpenPayUrl","args":["https://pay.example/mk?a=1","mk-77"]})"});
    EXPECT_EQ(exchanges(), std::vector<std::string>{"step 70"});
    EXPECT_TRUE(logged("start pay11:urlhttps://pay.example/mk?a=1"));
}

TEST_F(SdkPay, ChannelsFourAndZeroOpenNothingAndReportNothing)
{
    linkModule(VORN_SDK_FAKES_DIR, qznet::kTarnLauncherFile);
    const Json launch = parseJson("{}");
    const Json data = parseJson(orderData(R"({"url_params":"https://pay.example/p"})"));
    for (int channel : {int{qznet::BrumePcChannelID}, 0, 19, -1})
    {
        SCOPED_TRACE(channel);
        forget();
        qznet::sChannelID = channel;
        qznet::startChannelPay(launch.get(), data.get());
        EXPECT_TRUE(recorded().empty());
        EXPECT_TRUE(exchanges().empty());
        EXPECT_TRUE(s_payResults.empty());
        EXPECT_EQ(logged("-----------url_params---------url_paramshttps://pay.example/p"),
                  channel == qznet::BrumePcChannelID);
    }
}

TEST_F(SdkPay, OrderDataWithoutAUsableExtEndsTheFlowAfterOneLine)
{
    struct Case
    {
        std::string data;
        std::string line;
    };
    const std::vector<Case> cases = {
        {R"({"order_id":"o"})", "startChannelPay: the order data has no text \"ext\" (channel 5)"},
        {R"({"ext":{"url_params":"u"}})", "startChannelPay: the order data has no text \"ext\" (channel 5)"},
        {R"({"ext":"not json"})", "startChannelPay: the order's \"ext\" is no JSON object (channel 5)"},
        {R"({"ext":"[\"url_params\"]"})",
         "startChannelPay: the order's \"ext\" is no JSON object (channel 5)"},
        {R"({"ext":"{\"url_params\":5}"})",
         "startChannelPay: the order's \"ext\" has no text \"url_params\" (channel 5)"},
        {R"("just text")", "startChannelPay: the order data has no text \"ext\" (channel 5)"},
    };
    const Json launch = parseJson("{}");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        forget();
        const Json data = parseJson(c.data);
        qznet::startChannelPay(launch.get(), data.get());
        EXPECT_EQ(logMessages(), std::vector<std::string>{c.line});
        EXPECT_TRUE(recorded().empty());
        EXPECT_TRUE(exchanges().empty());
    }
}

// The popup library missing, or without its export: no window, no step 70, no result.
TEST_F(SdkPay, APayWindowRouteWithoutThePopupShowsNothing)
{
    const Json launch = parseJson("{}");
    const Json data = parseJson(orderData(R"({"url_params":"https://pay.example/p"})"));
    std::filesystem::remove(modules.file("libLORIMPay.so"));
    qznet::startChannelPay(launch.get(), data.get());
    // A library of that name without ShowDuiLibWindow.
    linkModule(VORN_SDK_FAKES_DIR, qznet::kTarnLauncherFile);
    std::filesystem::rename(modules.file(qznet::kTarnLauncherFile), modules.file("libLORIMPay.so"));
    qznet::startChannelPay(launch.get(), data.get());
    EXPECT_TRUE(recorded().empty());
    EXPECT_TRUE(exchanges().empty());
    EXPECT_TRUE(s_payResults.empty());
    const std::vector<std::string> messages = logMessages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "-----------url_params---------url_paramshttps://pay.example/p"),
              2);
}

// The SDK's unload forgets the libraries it bound: a start after it binds each one again, from
// the module folder of that time.
TEST_F(SdkPay, TheUnloadForgetsTheLibrariesItBound)
{
    struct Case
    {
        const char* what;
        std::string folder;
        void* (*bind)();
    };
    const Case cases[] = {
        {"payment window", VORN_SDK_PAY_FAKES_DIR, &qznet::loadPayWindowLibrary},
        {"Tarn launcher", VORN_SDK_FAKES_DIR, &qznet::LoadTarnDll},
        {"Moskel launcher", VORN_SDK_FAKES_DIR, &qznet::LoadMoskelDll},
    };
    const vorn::test::TempDir empty;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ax::LibraryLoader::setModuleFolder(c.folder);
        ASSERT_NE(c.bind(), nullptr);
        qznet::releaseSdkState();
        ax::LibraryLoader::setModuleFolder(empty.path());
        EXPECT_EQ(c.bind(), nullptr);
    }
}

// The hall's dialog through its URL scheme, handed to a recorder xdg-open on PATH.
TEST_F(SdkPay, TheHallChannelOpensItsPayDialogThroughTheShell)
{
    const std::string recorder =
        scratch.write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.args.tmp\" && "
                                      "mv \"$0.args.tmp\" \"$0.args\"\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    ::setenv("PATH", (scratch.file("bin") + ":" + savedPath).c_str(), 1);
    qznet::setSdkHallPayOrigin("https://hall.example");
    qznet::sChannelID = qznet::KRGameChannelID;
    qznet::sChannelData = "id=open-9&key=secret-key&pfkey=pk&port=7000";
    scriptOrder(
        orderData(R"({"url_params":"https://goods.example/t?a=1&b=2","sandbox":1,"channel_appid":"app 5"})"));
    qznet::qzPay(kOrder);
    std::string command;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (command.empty() && std::chrono::steady_clock::now() < deadline)
    {
        if (std::filesystem::exists(recorder + ".args"))
            command = vorn::test::TempDir::read(recorder + ".args");
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::setenv("PATH", savedPath.c_str(), 1);
    const std::string prefix = "krgameprotocol:///openembedwebdialog Caption=支付 Width=800 Height=680 New=1 "
                               "Url=https://hall.example/pemopay/?param=";
    ASSERT_EQ(command.substr(0, prefix.size()), prefix) << command;
    const std::string encoded = command.substr(prefix.size());
    EXPECT_EQ(runPython("import json, sys, urllib.parse\n"
                        "text = urllib.parse.unquote(sys.argv[1])\n"
                        "param = json.loads(text)\n"
                        "print(list(param.items()))\n"
                        "print(urllib.parse.quote(text, safe=\"!*'()\") == sys.argv[1])\n",
                        {encoded}),
              "[('action', 'buy'), ('sandbox', 1), ('appid', 'app 5'), "
              "('goodstokenurl', 'https://goods.example/t?a=1&b=2'), ('openid', 'open-9'), "
              "('openkey', 'secret-key')]\nTrue\n");
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"step 50", "make_order", "step 60", "step 70"}));
    // The open key stays out of the log, in the clear and encoded.
    const std::string log = logBytes();
    EXPECT_EQ(log.find("secret-key"), std::string::npos);
    EXPECT_EQ(log.find(encoded), std::string::npos);
    EXPECT_TRUE(s_payResults.empty());
}

TEST_F(SdkPay, ThePayOriginSettingTakesOnlyAnHttpsOrigin)
{
    const std::string path = scratch.file("vorn-settings.json");
    const std::string refused = "readServerSettings: \"sdk_hall_pay_origin\" in \"" + path +
                                "\" is no https origin; the hall's pay page is not opened";
    const std::pair<const char*, const char*> cases[] = {
        {R"({"sdk_hall_pay_origin":"https://hall.example:8443"})", "https://hall.example:8443"},
        {R"({"sdk_hall_pay_origin":"http://hall.example"})", ""},
        {R"({"sdk_hall_pay_origin":"https://hall.example/pemopay"})", ""},
        {R"({"sdk_hall_pay_origin":5})", ""},
        {R"({})", ""},
    };
    for (const auto& [settings, origin] : cases)
    {
        SCOPED_TRACE(settings);
        forget();
        scratch.write("vorn-settings.json", settings);
        qznet::setSdkHallPayOrigin("https://stale");
        qznet::readServerSettings(path);
        EXPECT_EQ(qznet::sdkHallPayOrigin(), origin);
        EXPECT_EQ(logged(refused), std::string(settings) != "{}" && !*origin);
    }
}

TEST_F(SdkPay, TheHallChannelWithoutItsPayOriginOpensNothing)
{
    std::vector<std::vector<std::string>> opened;
    ax::ShellOpen::setSpawnFunction(
        [&opened](const std::vector<std::string>& arguments)
        {
            opened.push_back(arguments);
            return 0;
        });
    qznet::sChannelID = qznet::KRGameChannelID;
    const Json launch = parseJson(R"({"id":"i","key":"k"})");
    const Json data = parseJson(orderData(R"({"url_params":"https://goods.example/t"})"));
    qznet::startChannelPay(launch.get(), data.get());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(exchanges().empty());
    EXPECT_TRUE(
        logged("startChannelPay: no \"sdk_hall_pay_origin\" setting; the hall's pay page is not opened"));

    // A long parameter: the command is cut at 1023 UTF-16 units.
    qznet::setSdkHallPayOrigin("https://hall.example");
    const Json longData = parseJson(orderData(R"({"url_params":")" + std::string(3000, 'u') + "\"}"));
    qznet::startChannelPay(launch.get(), longData.get());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(qznet::utf8ToWide(std::string_view(opened[0].at(1))).size(), 1023u);
}

class SdkTarnPay : public SdkPay
{
protected:
    void SetUp() override
    {
        SdkPay::SetUp();
        ax::LibraryLoader::setModuleFolder(VORN_SDK_FAKES_DIR);
        tarn = qznet::LoadTarnPaySdk();
        ASSERT_NE(tarn, nullptr);
        ax::LibraryLoader::setModuleFolder(modules.path());
        qznet::sChannelID = qznet::GameTarnRgChannelID;
    }

    void TearDown() override
    {
        if (auto join = reinterpret_cast<void (*)()>(::dlsym(tarn, "FakeTarn_JoinStatus")))
            join();
        SdkPay::TearDown();
    }

    // The request record the fake saw, as Python's struct reads it.
    std::string requestFields() const
    {
        std::string hex;
        for (const std::string& line : recorded())
            if (line.find("\"SDKTarn_Pay\"") != std::string::npos)
            {
                const Json record = parseJson(line);
                hex = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(record.get(), "args"), 0)
                          ->valuestring;
            }
        return runPython("import struct, sys\n"
                         "b = bytes.fromhex(sys.argv[1])\n"
                         "def text(at, units):\n"
                         "    raw = b[at:at + 2 * units].decode('utf-16-le')\n"
                         "    return raw[:raw.index('\\0')]\n"
                         "size, = struct.unpack_from('<I', b, 0)\n"
                         "amount, created = struct.unpack_from('<iq', b, 84)\n"
                         "print(len(b), size, repr(text(4, 40)), amount, created, repr(text(96, 40)),\n"
                         "      repr(text(176, 40)), repr(text(256, 400)), b[1056:] == bytes(2324))\n",
                         {hex});
    }

    void* tarn = nullptr;
};

TEST_F(SdkTarnPay, TheRequestRecordCarriesTheOrderAndTheQrLinkIsEncoded)
{
    ::setenv("VORN_FAKE_PAY_QR", "https://qr.example/a b:c", 1);
    struct Case
    {
        std::string amount;
        std::string orderId;
        std::string description;
        std::string fields;
    };
    const std::string longId(50, 'o');
    const Case cases[] = {
        {"\"600\"", "ord-1", R"(,"product_desc":"60 gems")",
         "3380 3380 'ord-1' 600 1738310709 'tu-1' 'prod-1' '60 gems' True\n"},
        {"600.9", longId, "",
         "3380 3380 '" + std::string(39, 'o') + "' 600 1738310709 'tu-1' 'prod-1' '' True\n"},
        {"\"-7.9\"", "ord-2", R"(,"product_desc":")" + std::string(450, 'd') + "\"",
         "3380 3380 'ord-2' -7 1738310709 'tu-1' 'prod-1' '" + std::string(399, 'd') + "' True\n"},
    };
    const Json launch = parseJson("{}");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.amount);
        forget();
        const std::string ext = R"({"url_params":"https://pay.example/qr?u=","amount":)" + c.amount +
                                R"(,"user_id":"tu-1","product_id":"prod-1")" + c.description + "}";
        const Json data = parseJson(orderData(ext, "\"order_id\":\"" + c.orderId + "\""));
        qznet::startChannelPay(launch.get(), data.get());
        EXPECT_EQ(requestFields(), c.fields);
        const std::vector<std::string> calls = recorded();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1],
                  showRecord("https://pay.example/qr?u=https%3A%2F%2Fqr%2Eexample%2Fa%20b%3Ac", 800, 600));
        EXPECT_EQ(exchanges(), std::vector<std::string>{"step 70"});
    }
    EXPECT_TRUE(logged("支付二维码链接: https://qr.example/a b:c"));
    EXPECT_TRUE(s_payResults.empty());
}

TEST_F(SdkTarnPay, FailuresEndTheRouteWithoutAWindow)
{
    struct Case
    {
        const char* name;
        std::string members;
        std::string ext;
        std::string line;
    };
    const std::string full = R"("url_params":"u","amount":"600","user_id":"tu-1","product_id":"p")";
    const Case cases[] = {
        {"no order id", "", "{" + full + "}", "错误：在 JSON 数据中未找到 'order_id'。"},
        {"no amount", R"("order_id":"o")", R"({"url_params":"u","user_id":"tu-1","product_id":"p"})",
         "错误：在 JSON 数据中未找到 'amount'。"},
        {"amount true", R"("order_id":"o")",
         R"({"url_params":"u","amount":true,"user_id":"tu-1","product_id":"p"})",
         "错误：'amount' 既不是字符串也不是数字。"},
        {"amount huge", R"("order_id":"o")",
         R"({"url_params":"u","amount":"1e400","user_id":"tu-1","product_id":"p"})",
         "startChannelPay: the Tarn amount \"1e400\" is outside the fen range"},
        {"no user id", R"("order_id":"o")", R"({"url_params":"u","amount":"600","product_id":"p"})",
         "错误：在 JSON 数据中未找到 'user_id'。"},
        {"no product id", R"("order_id":"o")", R"({"url_params":"u","amount":"600","user_id":"tu-1"})",
         "错误：在 JSON 数据中未找到 'product_id'。"},
    };
    const Json launch = parseJson("{}");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        forget();
        const Json data = parseJson(orderData(c.ext, c.members));
        qznet::startChannelPay(launch.get(), data.get());
        EXPECT_EQ(logMessages().back(), c.line);
        EXPECT_TRUE(recorded().empty());
        EXPECT_TRUE(exchanges().empty());
    }

    // The pay SDK's own error: no window and no step 70.
    forget();
    ::setenv("VORN_FAKE_PAY_ERRNO", "1", 1);
    const Json data = parseJson(orderData("{" + full + "}", R"("order_id":"o")"));
    qznet::startChannelPay(launch.get(), data.get());
    EXPECT_EQ(recorded().size(), 1u);
    EXPECT_TRUE(logged("订单生成失败，错误码: 1"));
    EXPECT_TRUE(exchanges().empty());

    // Without the pay SDK's function.
    forget();
    qznet::sSdkTarnFunctions = {};
    qznet::startChannelPay(launch.get(), data.get());
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(logMessages().back(),
              "startChannelPay: SDKTarn_Pay is not bound (the Tarn pay SDK did not start); no pay page");
    EXPECT_TRUE(s_payResults.empty());
}

TEST_F(SdkTarnPay, AnUnterminatedQrLinkIsReadWithinItsField)
{
    ::setenv("VORN_FAKE_PAY_QR_FILL", "1", 1);
    const Json launch = parseJson("{}");
    const Json data = parseJson(orderData(R"({"url_params":"u","amount":1,"user_id":"t","product_id":"p"})"));
    qznet::startChannelPay(launch.get(), data.get());
    const std::vector<std::string> calls = recorded();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], showRecord("u" + std::string((4380 - 268) / 2, 'q'), 800, 600));
}

// The fake calls the status callback from a thread of its own while this one logs on.
TEST_F(SdkTarnPay, StatusCallsFromThePaySdksThreadLogWholeLines)
{
    ::setenv("VORN_FAKE_PAY_STATUS", "200", 1);
    const Json launch = parseJson("{}");
    const Json data = parseJson(orderData(R"({"url_params":"u","amount":1,"user_id":"t","product_id":"p"})"));
    qznet::startChannelPay(launch.get(), data.get());
    for (int i = 0; i < 200; ++i)
        qznet::writeLog("main thread line " + std::to_string(i));
    reinterpret_cast<void (*)()>(::dlsym(tarn, "FakeTarn_JoinStatus"))();
    const std::vector<std::string> messages = logMessages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "支付状态回调 - 订单号(dwTicket): 7"), 200);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "支付成功"), 100);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "二维码失效"), 100);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "支付渠道(iPayChanel): 3"), 200);
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.rfind("main thread line ", 0) == 0; }),
              200);
}

TEST_F(SdkPay, TarnStatusWords)
{
    qznet::onTarnPayStatus(4294967295u, 2, -1);
    qznet::onTarnPayStatus(1, 3, 0);
    EXPECT_EQ(logMessages(), (std::vector<std::string>{
                                 "支付状态回调 - 订单号(dwTicket): 4294967295", "支付状态(iOderStatus): 2",
                                 "支付渠道(iPayChanel): -1", "支付失败", "支付状态回调 - 订单号(dwTicket): 1",
                                 "支付状态(iOderStatus): 3", "支付渠道(iPayChanel): 0"}));
}

class SdkPeloraPay : public SdkPay
{
protected:
    void SetUp() override
    {
        SdkPay::SetUp();
        qznet::sChannelID = qznet::PeloraPcChannelID;
    }

    // Binds the Pelora SDK from `folder` as QZ_INIT would have.
    void startPelora(const std::string& folder)
    {
        linkModule(folder, qznet::kPeloraSdkFile);
        qznet::initPeloraSdk(qznet::kPeloraSdkFile, "user-1", 42, "sign", 7);
    }

    // The yuan text and the two order ids of the fake's last Pay, decoded.
    std::string payArguments() const
    {
        std::string line;
        for (const std::string& call : recorded())
            if (call.find("\"Pay\"") != std::string::npos)
                line = call;
        if (line.empty())
            return "";
        return runPython("import json, sys\n"
                         "args = json.loads(sys.argv[1])['args']\n"
                         "print(*[bytes.fromhex(a).decode() for a in args[3:]])\n",
                         {line});
    }
};

TEST_F(SdkPeloraPay, PayGetsTheYuanTextAndTheOrderIdTwiceAndSucceedsWhateverItAnswers)
{
    startPelora(VORN_SDK_FAKES_DIR);
    ::setenv("VORN_FAKE_PELORA_PAY", "-3", 1);
    struct Case
    {
        std::string members;
        std::string arguments;
    };
    const Case cases[] = {
        {R"("order_id":"ord-9","amount":"1050")", "10.5 ord-9 ord-9\n"},
        {R"("order_id":"ord-9","amount":99.5)", "1 ord-9 ord-9\n"},
        {R"("order_id":"ord-9","amount":" -12x")", "0 ord-9 ord-9\n"},
        {R"("order_id":123,"amount":5)", "0.05 123 123\n"},
    };
    const Json launch = parseJson("{}");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.members);
        forget();
        // Channel 11 needs no ext.
        const Json data = parseJson("{" + c.members + "}");
        qznet::startChannelPay(launch.get(), data.get());
        EXPECT_EQ(payArguments(), c.arguments);
        EXPECT_EQ(s_payResults, std::vector<std::string>{"QZ_PAY 0 支付成功"});
        EXPECT_EQ(exchanges(), std::vector<std::string>{"step 70"});
        EXPECT_TRUE(logged("Pelora PC PAY result: -3"));
    }
    EXPECT_TRUE(logged("Pelora PC PAY: orderIdItem=123 amountItem=5"));
}

TEST_F(SdkPeloraPay, FailuresReport200)
{
    struct Case
    {
        const char* name;
        std::string data;
        const char* folder;
        std::string result;
        std::string line;
    };
    const Case cases[] = {
        {"no order id", R"({"amount":"1"})", VORN_SDK_FAKES_DIR, "QZ_PAY 200 支付失败，参数错误",
         "Pelora PC PAY: missing order_id or amount"},
        {"no amount", R"({"order_id":"o"})", VORN_SDK_FAKES_DIR, "QZ_PAY 200 支付失败，参数错误",
         "Pelora PC PAY: missing order_id or amount"},
        {"huge amount", R"({"order_id":"o","amount":1e300})", VORN_SDK_FAKES_DIR,
         "QZ_PAY 200 支付失败，参数错误", "Pelora PC PAY: amount \"1e+300\" is outside the fen range"},
        {"no library", R"({"order_id":"o","amount":"1"})", nullptr, "QZ_PAY 200 支付失败，加载SDK失败",
         "Pelora PC PAY: LoadDll failed"},
        {"no Pay export", R"({"order_id":"o","amount":"1"})", VORN_SDK_PAYROUTE_FAKES_DIR,
         "QZ_PAY 200 支付失败，加载SDK失败", "Pelora PC PAY: the SDK has no Pay; nothing was called"},
    };
    const Json launch = parseJson("{}");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        forget();
        qznet::peloraDllManager::instance().release();
        std::filesystem::remove(modules.file(qznet::kPeloraSdkFile));
        if (c.folder)
            startPelora(c.folder);
        const Json data = parseJson(c.data);
        qznet::startChannelPay(launch.get(), data.get());
        EXPECT_EQ(s_payResults, std::vector<std::string>{c.result});
        EXPECT_TRUE(logged(c.line));
        EXPECT_TRUE(exchanges().empty());
        const std::vector<std::string> calls = recorded();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& call)
                                { return call.find("\"Pay\"") != std::string::npos; }),
                  0);
    }
}

// Through the library's export in the host program.
TEST(SdkPayHost, TheExportReportsThroughTheCallback)
{
    vorn::test::TempDir folder;
    std::filesystem::create_directories(folder.file("lib"));
    std::filesystem::copy_file(VORN_QZNET_HOST, folder.file("qznet_host"));
    std::filesystem::copy_file(VORN_QZNET_LIBRARY, folder.file("lib/libQzNet.so"));
    const auto result = vorn::test::runCommand(
        "cd " + vorn::test::shellQuote(folder.path()) + " && timeout 30 ./qznet_host " +
        vorn::test::shellQuote(folder.file("lib/libQzNet.so")) +
        " register pay: " + vorn::test::shellQuote("pay:" + std::string(kOrder)) + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "{\"loaded\":true}\n"
                             "{\"api\":\"QZ_PAY\",\"code\":200,\"msg\":\"充值失败，无效的订单参数\",\"data\":"
                             "\"\",\"channel\":\"\"}\n"
                             "{\"api\":\"QZ_PAY\",\"code\":200,\"msg\":\"充值失败，请先登录游戏\",\"data\":"
                             "\"\",\"channel\":\"\"}\n");
}

// Run by the next test under an address-space cap: sizes follow the input, fields stay within
// their records and nothing crashes.
// The child half: its own suite, so that ctest leaves it to its parent.
class SdkTarnPayChild : public SdkTarnPay
{
};

TEST_F(SdkTarnPayChild, HostileOrdersStayWithinAMemoryBudget)
{
    if (!std::getenv("VORN_SDK_PAY_HOSTILE_CHILD"))
        GTEST_SKIP() << "the child half of SdkPayHostile.LargeAndMalformedOrders";
    linkModule(VORN_SDK_FAKES_DIR, qznet::kPeloraSdkFile);
    qznet::initPeloraSdk(qznet::kPeloraSdkFile, "user-1", 42, "sign", 7);
    const std::string big(2u << 20, 'x');
    const std::string deep = "{\"a\":" + std::string(1u << 20, '[') + std::string(1u << 20, ']') + "}";
    ASSERT_TRUE(vorn::test::capAddressSpace(384u << 20));

    const std::pair<std::string, std::string> orders[] = {
        {deep, "QZ_PAY 200 充值失败，JSON解析错误"},
        {std::string(4u << 20, '{'), "QZ_PAY 200 充值失败，无效的订单参数！"},
        {orderWith("amount", ("\"" + std::string(1u << 20, '9') + "\"").c_str()), ""},
        {orderWith("role_name", ("\"" + big + "&amount=1\"").c_str()), ""},
    };
    for (const auto& [order, result] : orders)
    {
        forget();
        qznet::qzPay(order.c_str());
        if (!result.empty())
            EXPECT_EQ(s_payResults, std::vector<std::string>{result});
        else
            EXPECT_TRUE(orderRequest());
    }

    const Json launch = parseJson("{}");
    const std::string longExt = R"({"url_params":")" + big + R"(","amount":"1e308","user_id":")" + big +
                                R"(","product_id":")" + big + R"(","product_desc":")" + big + "\"}";
    const Json tooMuch = parseJson(orderData(longExt, "\"order_id\":\"" + big + "\""));
    qznet::startChannelPay(launch.get(), tooMuch.get());
    EXPECT_TRUE(logged("startChannelPay: the Tarn amount \"1e308\" is outside the fen range"));
    const std::string longTexts = R"({"url_params":"u","amount":-1e9,"user_id":")" + big +
                                  R"(","product_id":")" + big + R"(","product_desc":")" + big + "\"}";
    const Json cut = parseJson(orderData(longTexts, "\"order_id\":\"" + big + "\""));
    ::setenv("VORN_FAKE_PAY_QR_FILL", "1", 1);
    qznet::startChannelPay(launch.get(), cut.get());
    EXPECT_EQ(requestFields(), "3380 3380 '" + std::string(39, 'x') + "' -1000000000 1738310709 '" +
                                   std::string(39, 'x') + "' '" + std::string(39, 'x') + "' '" +
                                   std::string(399, 'x') + "' True\n");

    qznet::sChannelID = qznet::PeloraPcChannelID;
    for (const std::string& amount :
         {"\"" + std::string(1u << 20, '9') + "\"", std::string("-1e300"), std::string("\"-99999999999\"")})
    {
        forget();
        const Json data = parseJson("{\"order_id\":\"o\",\"amount\":" + amount + "}");
        qznet::startChannelPay(launch.get(), data.get());
        EXPECT_EQ(s_payResults, std::vector<std::string>{"QZ_PAY 200 支付失败，参数错误"});
    }

    std::vector<std::vector<std::string>> opened;
    ax::ShellOpen::setSpawnFunction(
        [&opened](const std::vector<std::string>& arguments)
        {
            opened.push_back(arguments);
            return 0;
        });
    qznet::setSdkHallPayOrigin("https://hall.example");
    qznet::sChannelID = qznet::KRGameChannelID;
    const Json hall = parseJson(orderData(R"({"url_params":")" + big + "\"}"));
    qznet::startChannelPay(launch.get(), hall.get());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(qznet::utf8ToWide(std::string_view(opened[0].at(1))).size(), 1023u);
}

TEST(SdkPayHostile, LargeAndMalformedOrders)
{
#if defined(VORN_SDK_TEST_SANITIZED)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child = vorn::test::runSelf(
        "VORN_SDK_PAY_HOSTILE_CHILD=1", "SdkTarnPayChild.HostileOrdersStayWithinAMemoryBudget");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(SdkCentsToYuan, Table)
{
    const std::pair<int, const char*> cases[] = {
        {0, "0"},
        {-5, "0"},
        {5, "0.05"},
        {7, "0.07"},
        {70, "0.7"},
        {100, "1"},
        {1000, "10"},
        {1005, "10.05"},
        {1050, "10.5"},
        {1230, "12.3"},
        {12345, "123.45"},
        {INT_MIN, "0"},
        {INT_MAX, "21474836.47"},
    };
    for (const auto& [fen, yuan] : cases)
        EXPECT_EQ(qznet::centsToYuanText(fen), yuan) << fen;
}

} // namespace
