#include "sdk/ChannelHooks.h"

#include "platform/msgloop/MsgLoop.h"
#include "sdk/ApiClient.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/GameWebSocketClient.h"
#include "sdk/GameWindow.h"
#include "sdk/LaunchParams.h"
#include "sdk/SdkCallbacks.h"
#include "sdk/SdkEnvironment.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <chrono>
#include <optional>

namespace qznet
{

namespace
{

// The port as the hall's launch data gives it: blanks, a sign, digits up to the first other
// character; nothing for no digits or a value beyond 32 bits.
std::optional<int64_t> hallPortValue(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int64_t value = 0;
    bool digits = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        digits = true;
        value = value * 10 + (text[at] - '0');
        if (value > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return value;
}

void armChannelTimer(uint32_t periodMs, vorn::msgloop::TimerProc proc)
{
    const uintptr_t window = findMainWindow();
    vorn::msgloop::killTimer(window, kChannelTimerId);
    sLastTimerStart = fileTimeNow();
    vorn::msgloop::setTimer(window, kChannelTimerId, periodMs, proc);
}

} // namespace

int64_t fileTimeNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(wallClockNow().time_since_epoch()).count() /
           100;
}

void startHallConnection(const std::string& openId, const std::string& port)
{
    writeLog("openid-----" + openId);
    writeLog("port-----" + port);
    const std::optional<int64_t> value = hallPortValue(port);
    auto client = std::make_shared<game_websocket_client>();
    sHallClient = client;
    if (!value || *value < 1 || *value > 65535)
    {
        writeLog("startHallConnection: \"" + port + "\" is no port from 1 to 65535; no connection is made");
        onHallBroken();
        return;
    }
    const std::string portText = std::to_string(*value);
    writeLog("start_websocket-----");
    if (!client->start_websocket(utf8ToWide(openId.c_str()), utf8ToWide(portText.c_str()), &onHallConnect,
                                 &onHallMessage, &onHallBroken))
    {
        writeLog("startHallConnection: the hall connection to port " + portText + " did not start");
        onHallBroken();
    }
}

void onHallConnect(bool connected)
{
    if (!connected)
    {
        writeLog("与大厅链接失败");
        return;
    }
    reportSdkStep("20");
    writeLog("与大厅链接成功");
}

void onHallMessage(const std::string& text)
{
    writeLog("收到data-----" + text);
    if (text == "{\"cmd\":\"pay_close\"}")
    {
        reportSdkStep("80");
        writeLog("data-----收到pay_close");
    }
    else
        writeLog("data-----收到其它");
}

void onHallBroken()
{
    writeLog("onWsBroken-----");
}

void hallLoginPoll(uintptr_t, uint32_t, uintptr_t, uint32_t)
{
    const int64_t now = fileTimeNow();
    if (now - sLastTimerStart < kHallLoginCheckTicks)
        return;
    writeLog("Check IsLogin ....");
    std::unique_ptr<char[]> common = buildCommonParams();
    JsonObject fields = paramsToJson(common ? common.get() : "");
    const std::string reply = ApiClient("user", "is_login", fields.get());
    cJSON* json = cJSON_ParseWithLength(reply.data(), reply.size());
    // Reply fields are read without regard to case, as every reply of the platform is.
    const cJSON* code = cJSON_GetObjectItem(json, "code");
    if (cJSON_IsNumber(code) && code->valuedouble == 0)
        sLastTimerStart = now;
    cJSON_Delete(json);
}

void moskelHeartbeat(uintptr_t, uint32_t, uintptr_t, uint32_t)
{
    const std::map<std::string, std::string> data = paramsToMap(sChannelData);
    const auto user = data.find("userId");
    const auto game = data.find("gameId");
    sMoskelUserId = user == data.end() ? std::string() : user->second;
    sMoskelGameId = game == data.end() ? std::string() : game->second;
    if (!LoadMoskelDll())
        return;
    MK_HeartbeatCall(sMoskelGameId, sMoskelUserId);
}

void postLoginHook(const std::string&)
{
    switch (sChannelID)
    {
    case KRGameChannelID:
        armChannelTimer(kHallPollPeriodMs, &hallLoginPoll);
        return;
    case MKChannelID:
        armChannelTimer(kMoskelHeartbeatPeriodMs, &moskelHeartbeat);
        return;
    case GameTarnChannelID:
    {
        if (sTarnAuthChecked)
            return;
        const int result = TarnUserAuthentic(findMainWindow());
        if (result == 0 || result == 3)
        {
            LaunchTarnGame();
            writeLog("TRTarnSDKFunction, ExitProcess renzheng 0");
            exitCallBack(u"退出游戏", u"");
        }
        sTarnAuthChecked = true;
        return;
    }
    default:
        return;
    }
}

} // namespace qznet
