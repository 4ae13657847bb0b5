// The result dispatchers: what reaches the callback and what each writes to the SDK log, with
// and without a registered callback; and the state the library starts with.

#include "sdk/SdkCallbacks.h"

#include "sdk/SdkText.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

struct Delivered
{
    std::u16string api, msg, data, channel;
    int code;
    bool anyNull;
};

std::vector<Delivered> s_delivered;
std::vector<Delivered> s_deliveredToSecond;

Delivered record(const char16_t* api, int code, const char16_t* msg, const char16_t* data,
                 const char16_t* channel)
{
    const bool anyNull = !api || !msg || !data || !channel;
    auto text = [](const char16_t* p) { return p ? std::u16string(p) : std::u16string(); };
    return {text(api), text(msg), text(data), text(channel), code, anyNull};
}

void recordingCallback(const char16_t* api, int code, const char16_t* msg, const char16_t* data,
                       const char16_t* channel)
{
    s_delivered.push_back(record(api, code, msg, data, channel));
}

void secondCallback(const char16_t* api, int code, const char16_t* msg, const char16_t* data,
                    const char16_t* channel)
{
    s_deliveredToSecond.push_back(record(api, code, msg, data, channel));
}

class SdkCallbacks : public vorn::test::SdkLogFolder
{
protected:
    void SetUp() override
    {
        SdkLogFolder::SetUp();
        s_delivered.clear();
        s_deliveredToSecond.clear();
    }
};

// The six lines of the long form for a dispatcher and api, with lastPrefix on the last.
std::vector<std::string> longForm(const std::string& name, const std::string& api, int code,
                                  const std::string& lastPrefix)
{
    const std::string c = std::to_string(code);
    return {name + " type:回调给游戏type-----" + api, name + " code:回调给游戏code-----" + c,
            name + " msg:回调给游戏msg-----消息",     name + " data:回调给游戏data----{\"a\":1}",
            name + " channel:回调给游戏channel-----", lastPrefix + ":" + c + "{\"a\":1}"};
}

TEST_F(SdkCallbacks, EachDispatcherDeliversAndLogsItsOwnWay)
{
    const std::u16string msg = u"消息";
    const std::u16string data = u"{\"a\":1}";
    struct Case
    {
        const char* name;
        std::function<void()> dispatch;
        std::u16string api;
        int code;
        std::vector<std::string> lines;
    };
    const std::string shortTail = " code:7 msg:消息";
    const Case cases[] = {
        {"initCallBack",
         [&] { qznet::initCallBack(7, msg, data, u"krgame"); },
         u"QZ_INIT",
         7,
         {"initCallBack-----", "qz_callback------", "initCallBack type:回调给游戏type-----QZ_INIT",
          "initCallBack code:回调给游戏code-----7", "initCallBack msg:回调给游戏msg-----消息",
          "initCallBack data:回调给游戏data----{\"a\":1}",
          "initCallBack channel:回调给游戏channel-----krgame"}},
        {"loginCallBack", [&] { qznet::loginCallBack(7, msg, data); }, u"QZ_LOGIN", 7,
         longForm("loginCallBack", "QZ_LOGIN", 7, "loginCallBack")},
        {"roleCallBack", [&] { qznet::roleCallBack(7, msg, data); }, u"QZ_UPLOAD_ROLE", 7,
         longForm("roleCallBack", "QZ_UPLOAD_ROLE", 7, "roleCallBack")},
        {"payCallBack", [&] { qznet::payCallBack(7, msg, data); }, u"QZ_PAY", 7,
         longForm("payCallBack", "QZ_PAY", 7, "payCallBack")},
        {"exitCallBack", [&] { qznet::exitCallBack(msg, data); }, u"QZ_EXIT", 0,
         longForm("exitCallBack", "QZ_EXIT", 0, "QZ_EXIT")},
        {"userBindPhoneCallBack", [&] { qznet::userBindPhoneCallBack(7, msg, data); }, u"QZ_USER_BIND_PHONE",
         7, longForm("userBindPhoneCallBack", "QZ_USER_BIND_PHONE", 7, "userBindPhoneCallBack")},
        {"userBindPhoneStatusCallBack", [&] { qznet::userBindPhoneStatusCallBack(msg, data); },
         u"QZ_USER_BIND_PHONE_STATUS", 0,
         longForm("userBindPhoneStatusCallBack", "QZ_USER_BIND_PHONE_STATUS", 0,
                  "userBindPhoneStatusCallBack")},
        {"chatCallBack",
         [&] { qznet::chatCallBack(7, msg, data); },
         u"QZ_REPORT_CHAT",
         7,
         {"chatCallBack" + shortTail}},
        {"uicFilterCallBack",
         [&] { qznet::uicFilterCallBack(7, msg, data); },
         u"QZ_UIC_FILTER",
         7,
         {"uicFilterCallBack" + shortTail + " data:{\"a\":1}"}},
        {"fenliInfoCallBack",
         [&] { qznet::fenliInfoCallBack(7, msg, data); },
         u"QZ_GET_FENLI_INFO",
         7,
         {"fenliInfoCallBack" + shortTail + " data:{\"a\":1}"}},
        {"fenliReportCallBack",
         [&] { qznet::fenliReportCallBack(7, msg, data); },
         u"QZ_REPORT_FENLI",
         7,
         {"fenliReportCallBack" + shortTail + " data:{\"a\":1}"}},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove(logPath());

        // Without a callback only initCallBack writes, and only its name.
        qznet::sCallback = nullptr;
        c.dispatch();
        const std::vector<std::string> unregistered =
            c.api == u"QZ_INIT" ? std::vector<std::string>{"initCallBack-----"} : std::vector<std::string>{};
        EXPECT_EQ(logMessages(), unregistered) << c.name;
        std::filesystem::remove(logPath());

        s_delivered.clear();
        qznet::sCallback = &recordingCallback;
        c.dispatch();
        ASSERT_EQ(s_delivered.size(), 1u) << c.name;
        const Delivered& got = s_delivered[0];
        EXPECT_EQ(got.api, c.api) << c.name;
        EXPECT_EQ(got.code, c.code) << c.name;
        EXPECT_EQ(got.msg, msg) << c.name;
        EXPECT_EQ(got.data, data) << c.name;
        EXPECT_EQ(got.channel, c.api == u"QZ_INIT" ? u"krgame" : u"") << c.name;
        EXPECT_FALSE(got.anyNull) << c.name;
        EXPECT_EQ(logMessages(), c.lines) << c.name;
    }
}

TEST_F(SdkCallbacks, EmptyTextsArriveAsEmptyTextsAndALaterCallbackTakesOver)
{
    qznet::sCallback = &recordingCallback;
    qznet::payCallBack(200, {}, {});
    ASSERT_EQ(s_delivered.size(), 1u);
    EXPECT_FALSE(s_delivered[0].anyNull);
    EXPECT_EQ(s_delivered[0].msg, u"");

    qznet::sCallback = &secondCallback;
    qznet::loginCallBack(0, u"ok", u"");
    EXPECT_EQ(s_delivered.size(), 1u);
    ASSERT_EQ(s_deliveredToSecond.size(), 1u);
    EXPECT_EQ(s_deliveredToSecond[0].api, u"QZ_LOGIN");
}

TEST(SdkState, TheLibraryStartsEmptyAndUnloadEmptiesIt)
{
    EXPECT_EQ(qznet::sChannelID, 0);
    EXPECT_EQ(qznet::sCallback, nullptr);
    EXPECT_FALSE(qznet::sIsLogined);
    EXPECT_TRUE(qznet::sChannel.empty());
    EXPECT_TRUE(qznet::sOrderId.empty());
    EXPECT_EQ(qznet::sLastTimerStart, 0);
    EXPECT_FALSE(qznet::sTarnGameEngineHelper.initialised);
    EXPECT_EQ(qznet::sSdkTarnFunctions.SDKTarn_Pay, nullptr);
    EXPECT_EQ(qznet::sTarnEngine, nullptr);
    EXPECT_FALSE(qznet::sHallClient);

    const std::map<std::string, std::u16string> captions = {
        {"yqlbtq", u"游券礼包特权"}, {"gjfltq", u"高阶fenlu特权"}, {"srzstq", u"生日专属特权"},
        {"zsfwtq", u"专属服务特权"}, {"czgxtq", u"充值共享特权"},  {"tqhqsm", u"特权获取说明"},
    };
    EXPECT_EQ(qznet::sDflPrivilegeCaptions, captions);

    qznet::sChannel = "krgame";
    qznet::sLastRoleInfo = "{\"role\":1}";
    qznet::sInitData = u"{}";
    qznet::releaseSdkState();
    EXPECT_TRUE(qznet::sChannel.empty());
    EXPECT_TRUE(qznet::sLastRoleInfo.empty());
    EXPECT_TRUE(qznet::sInitData.empty());
}

} // namespace
