// The small exports: the chat report, the sensitive-word check, the privilege programme's
// query and report, the game step report, the channel keyword and the storefront stubs.
#include "sdk/SdkExports.h"

#include "sdk/ApiClient.h"
#include "sdk/LaunchParams.h"
#include "sdk/SdkCallbacks.h"
#include "sdk/SdkEnvironment.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <cjson/cJSON.h>

#include <chrono>

namespace qznet
{

namespace
{

using QueryDispatcher = void (*)(int, std::u16string_view, std::u16string_view);

// The SDK's identity fields that the body lacks.
void queryCompleteBody(cJSON* body)
{
    mergeCommonFields(body);
    const std::pair<const char*, const std::string*> ids[] = {{"channel", &sChannel},
                                                              {"game_id", &sGameId},
                                                              {"pf_game_id", &sPfGameId},
                                                              {"package_id", &sPackageId}};
    for (const auto& [name, value] : ids)
        if (!value->empty() && !cJSON_HasObjectItem(body, name))
            cJSON_AddStringToObject(body, name, value->c_str());
}

std::u16string queryText(const char* text)
{
    return utf8ToWide(std::string_view(text ? text : ""));
}

// Sends the body and reports the reply by the rule the four request exports share.
void querySend(const char* ct, const char* ac, const cJSON* body, QueryDispatcher dispatcher,
               const char16_t* successText, const char16_t* failureText, bool withData)
{
    const std::string replyText = ApiClient(ct, ac, body);
    const JsonObject reply(cJSON_ParseWithLength(replyText.data(), replyText.size()));
    if (!reply)
    {
        dispatcher(200, failureText, u"");
        return;
    }
    const cJSON* code = cJSON_GetObjectItem(reply.get(), "code");
    const int codeValue = cJSON_IsNumber(code) ? code->valueint : -1;
    if (codeValue != 0)
    {
        const cJSON* msg = cJSON_GetObjectItem(reply.get(), "msg");
        dispatcher(codeValue, cJSON_IsString(msg) ? queryText(msg->valuestring) : u"", u"");
        return;
    }
    std::u16string data;
    if (const cJSON* item = withData ? cJSON_GetObjectItem(reply.get(), "data") : nullptr)
        if (char* printed = cJSON_PrintUnformatted(item))
        {
            data = queryText(printed);
            cJSON_free(printed);
        }
    dispatcher(0, successText, data);
}

// Replaces the member (case ignored) by a text member of that name, or adds it at the end.
void querySetText(cJSON* body, const char* name, const std::string& value)
{
    cJSON* text = cJSON_CreateString(value.c_str());
    if (!text)
        return;
    const bool placed = cJSON_HasObjectItem(body, name) ? cJSON_ReplaceItemInObject(body, name, text)
                                                        : cJSON_AddItemToObject(body, name, text);
    if (!placed)
        cJSON_Delete(text);
}

void queryFenli(const char* exportName, const char* ac, QueryDispatcher dispatcher,
                const char16_t* notLoggedIn, const char16_t* successText, const char16_t* failureText)
{
    writeLog(exportName);
    if (!sIsLogined)
    {
        dispatcher(200, notLoggedIn, u"");
        return;
    }
    const JsonObject body(cJSON_CreateObject());
    if (!body)
    {
        dispatcher(200, failureText, u"");
        return;
    }
    queryCompleteBody(body.get());
    if (!sUserId.empty() && !cJSON_HasObjectItem(body.get(), "user_id"))
        cJSON_AddStringToObject(body.get(), "user_id", sUserId.c_str());
    querySend("user", ac, body.get(), dispatcher, successText, failureText, true);
}

} // namespace

void qzReportChat(const char* chatJson)
{
    const std::string text = ensureUtf8(chatJson ? chatJson : "");
    writeLog("QZ_REPORT_CHAT-----" + text);
    if (text.empty())
        return chatCallBack(200, u"上报失败,无效的聊天参数", u"");
    if (!isJsonObjectText(text))
        return chatCallBack(200, u"上报失败,无效的聊天参数!", u"");
    if (!sIsLogined)
        return chatCallBack(200, u"上报失败,请先登录游戏", u"");
    const JsonObject body(cJSON_ParseWithLength(text.data(), text.size()));
    if (!body)
        return chatCallBack(200, u"上报失败,JSON 解析错误", u"");
    for (const char* key : {"server_id", "server_create_time", "role_id", "role_name", "msg", "msg_type"})
        if (!cJSON_HasObjectItem(body.get(), key))
            return chatCallBack(
                200, utf8ToWide(std::string_view(std::string("上报失败,缺少必须参数:") + key)), u"");
    if (sUserId.empty())
        return chatCallBack(200, u"上报失败,未获取到 user_id, 请先调用 QZ_LOGIN", u"");
    querySetText(body.get(), "user_id", sUserId);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wallClockNow().time_since_epoch());
    querySetText(body.get(), "time", std::to_string(seconds.count()));
    queryCompleteBody(body.get());
    querySend("report", "chat_report", body.get(), &chatCallBack, u"上报成功", u"上报失败", false);
}

void qzUicFilter(const char* text, int scene)
{
    const std::string converted = ensureUtf8(text ? text : "");
    writeLog("QZ_UIC_FILTER text=" + converted + " scene=" + std::to_string(scene));
    if (converted.empty())
        return uicFilterCallBack(200, u"敏感词过滤失败,text 不能为空", u"");
    if (scene <= 0)
        return uicFilterCallBack(200, u"敏感词过滤失败,scene 参数错误", u"");
    const JsonObject body(cJSON_CreateObject());
    if (!body || !cJSON_AddStringToObject(body.get(), "text", converted.c_str()) ||
        !cJSON_AddNumberToObject(body.get(), "scene", scene))
        return uicFilterCallBack(200, u"敏感词过滤失败", u"");
    queryCompleteBody(body.get());
    querySend("user", "uic_filter", body.get(), &uicFilterCallBack, u"检测完成", u"敏感词过滤失败", true);
}

void qzGetFenliInfo()
{
    queryFenli("QZ_GET_FENLI_INFO", "dafenli_info", &fenliInfoCallBack, u"获取大fenlu信息失败,请先登录游戏",
               u"获取成功", u"获取大fenlu信息失败");
}

void qzReportFenli()
{
    queryFenli("QZ_REPORT_FENLI", "report_dafenli", &fenliReportCallBack, u"上报大fenlu失败,请先登录游戏",
               u"上报成功", u"上报大fenlu失败");
}

void qzReportProcess(int step)
{
    reportGameStep(std::to_string(step));
}

const char* qzGetChannel()
{
    writeLog("QZ_GET_CHANNEL: " + sChannel);
    return sChannel.c_str();
}

std::string qzStorefrontDisabled(const char* exportName)
{
    writeLog(std::string(exportName) + " API is not enabled in this build");
    return "false";
}

} // namespace qznet
