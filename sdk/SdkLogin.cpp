// QZ_LOGIN and the body of the SDK's own role reports.
#include "sdk/SdkExports.h"

#include "sdk/ApiClient.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelHooks.h"
#include "sdk/LaunchParams.h"
#include "sdk/SdkCallbacks.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <cjson/cJSON.h>

#include <utility>
#include <vector>

namespace qznet
{

namespace
{

// The text of the request's member (case ignored), or null when it is missing or no text.
const char* loginText(const cJSON* request, const char* key)
{
    const cJSON* item = cJSON_GetObjectItem(request, key);
    return cJSON_IsString(item) && item->valuestring ? item->valuestring : nullptr;
}

// The login fields of a channel: (target, source) in the order they are added.
using LoginFields = std::vector<std::pair<const char*, const char*>>;

LoginFields loginFieldsOf(int channel)
{
    switch (channel)
    {
    case GameTarnChannelID:
        return {{"uid", "user_id"}, {"auth_key", "auth_key"}};
    case BrumePcChannelID:
        return {{"ticket", "ticket"}};
    case PlimoPcChannelID:
        return {{"code", "code"}};
    case GameTarnPLUChannelID:
        return {{"qid", "qid"}, {"time", "time"}, {"server_id", "gameTarnplu_server_id"}, {"sign", "sign"}};
    case VeskPcChannelID:
        return {{"token", "token"}, {"source", "source"}, {"dwext", "dwext"}};
    case PeloraPcChannelID:
        return {{"user_id", "user_id"},
                {"time", "time"},
                {"agent", "agent"},
                {"is_adult", "is_adult"},
                {"server_id", "pelora_server_id"},
                {"pelora_game_id", "pelora_game_id"},
                {"sign", "sign"}};
    case SorinPcChannelID:
        return {{"uid", "uid"},
                {"token", "token"},
                {"time", "time"},
                {"channel_id", "channel_id"},
                {"sign", "sign"}};
    case GameruloPcChannelID:
        return {{"uid", "uid"},     {"time", "time"},     {"sign", "sign"},         {"gid", "gid"},
                {"adult", "adult"}, {"cp_uid", "cp_uid"}, {"cp_appid", "cp_appid"}, {"cp_exts", "cp_exts"}};
    case GamekestaPcChannelID:
        return {{"uid", "uid"},   {"gid", "gid"},   {"sid", "sid"},     {"fcm", "fcm"},
                {"time", "time"}, {"sign", "sign"}, {"level", "level"}, {"client", "client"}};
    case GamevimoPcChannelID:
        return {{"token", "token"}, {"server_id", "vimo_server_id"},
                {"uid", "uid"},     {"pid", "pid"},
                {"sign", "sign"},   {"other", "other"}};
    case ZentPcChannelID:
        return {{"pid", "pid"}, {"gid", "gid"},   {"sid", "sid"},
                {"uid", "uid"}, {"time", "time"}, {"sign", "sign"}};
    case GamedorbChannelID:
    case GameyelpChannelID:
        return {{"username", "username"}, {"time", "time"}, {"fcm", "fcm"}, {"sign", "sign"}, {"sid", "sid"}};
    default:
        return {{"uid", "user_id"}, {"time", "time"}, {"sign", "sign"}};
    }
}

void loginFillFields(const cJSON* request, cJSON* loginData)
{
    if (sChannelID == KRGameChannelID)
    {
        const char* openId = loginText(request, "openid");
        const char* openKey = loginText(request, "openkey");
        const char* pf = loginText(request, "pf");
        const char* id = loginText(request, "id");
        const char* key = loginText(request, "key");
        cJSON_AddStringToObject(loginData, "openid", openId ? openId : id ? id : "");
        cJSON_AddStringToObject(loginData, "openkey", openKey ? openKey : key ? key : "");
        cJSON_AddStringToObject(loginData, "pf", pf && pf[0] ? pf : "krgame");
        return;
    }
    if (sChannelID == MKChannelID)
    {
        // The fallback key counts only when the first key is absent, not when it is no text.
        copyLoginField(request, loginData, "user_id",
                       cJSON_GetObjectItem(request, "user_id") ? "user_id" : "userId");
        copyLoginField(request, loginData, "auth_key",
                       cJSON_GetObjectItem(request, "auth_key") ? "auth_key" : "authKey");
        return;
    }
    for (const auto& [target, source] : loginFieldsOf(sChannelID))
        copyLoginField(request, loginData, target, source);
}

// "data" as a text member holding the login data's JSON, in place of the first "data".
void loginSetData(cJSON* request, const std::string& loginJson)
{
    cJSON* text = cJSON_CreateString(loginJson.c_str());
    if (!text)
        return;
    const cJSON* existing = cJSON_GetObjectItem(request, "data");
    const bool placed = existing ? cJSON_ReplaceItemInObject(request, existing->string, text)
                                 : cJSON_AddItemToObject(request, "data", text);
    if (!placed)
        cJSON_Delete(text);
}

} // namespace

void copyLoginField(const cJSON* request, cJSON* loginData, const char* target, const char* source)
{
    if (const char* value = loginText(request, source))
        cJSON_AddStringToObject(loginData, target, value);
}

std::string buildAutoRoleJson(const std::string& eventType, const std::string& roleText)
{
    JsonObject role(roleText.empty() ? nullptr : cJSON_ParseWithLength(roleText.data(), roleText.size()));
    // Only an object can carry the members; anything else gets the placeholders.
    if (role && !cJSON_IsObject(role.get()))
        role.reset();
    if (!role)
    {
        role.reset(cJSON_CreateObject());
        if (!role)
            return {};
        const std::pair<const char*, const char*> placeholders[] = {
            {"server_id", "0"},  {"server_name", "无"}, {"role_id", "0"},     {"role_name", "无"},
            {"role_level", "0"}, {"vip_level", "0"},    {"guild_name", "无"}, {"guild_id", "无"},
            {"balance", "0"},    {"power", "0"},
        };
        for (const auto& [key, value] : placeholders)
            cJSON_AddStringToObject(role.get(), key, value);
    }
    cJSON_DeleteItemFromObject(role.get(), "event_type");
    cJSON_AddStringToObject(role.get(), "event_type", eventType.c_str());
    if (!sUserId.empty())
    {
        cJSON_DeleteItemFromObject(role.get(), "user_id");
        cJSON_AddStringToObject(role.get(), "user_id", sUserId.c_str());
    }
    return unformattedJson(role.get());
}

void qzLogin()
{
    reportSdkStep("30");
    sIsLogined = false;
    const std::unique_ptr<char[]> common = buildCommonParams();
    JsonObject request = paramsToJson(common.get());
    if (request)
    {
        const JsonObject loginData(cJSON_CreateObject());
        if (loginData)
        {
            loginFillFields(request.get(), loginData.get());
            const std::string loginJson = unformattedJson(loginData.get());
            if (!loginJson.empty())
                loginSetData(request.get(), loginJson);
        }
    }
    const std::string replyText = ApiClient("user", "login", request.get());
    request.reset();

    const JsonObject reply(cJSON_ParseWithLength(replyText.data(), replyText.size()));
    const cJSON* code = reply ? cJSON_GetObjectItem(reply.get(), "code") : nullptr;
    const cJSON* data = reply ? cJSON_GetObjectItem(reply.get(), "data") : nullptr;
    // Without a numeric code, or a success without data, the reply says nothing usable.
    if (!cJSON_IsNumber(code) || (code->valueint == 0 && !data))
    {
        loginCallBack(200, u"登陆失败", u"");
        return;
    }
    if (code->valueint != 0)
    {
        const cJSON* msg = cJSON_GetObjectItem(reply.get(), "msg");
        loginCallBack(
            code->valueint,
            utf8ToWide(std::string_view(cJSON_IsString(msg) && msg->valuestring ? msg->valuestring : "")),
            u"");
        return;
    }
    const std::string dataText = unformattedJson(data);
    if (const cJSON* userId = cJSON_IsObject(data) ? cJSON_GetObjectItem(data, "user_id") : nullptr)
    {
        if (cJSON_IsString(userId) && userId->valuestring)
            sUserId = userId->valuestring;
        else if (cJSON_IsNumber(userId))
            sUserId = std::to_string(userId->valueint);
        writeLog("QZ_LOGIN: user_id from response=" + sUserId);
    }
    sIsLogined = true;
    loginCallBack(0, u"登录成功", utf8ToWide(std::string_view(dataText)));
    postLoginHook(std::string(sChannelData));
    reportSdkStep("40");
    const std::string role = buildAutoRoleJson("1", "");
    writeLog("QZ_LOGIN: 自动上报 event_type=1 -----" + role);
    // Cleared however the report ends.
    struct AutoRoleReport
    {
        AutoRoleReport() { sAutoRoleReport = true; }
        ~AutoRoleReport() { sAutoRoleReport = false; }
    } autoRoleReport;
    qzUploadRole(role.c_str());
}

} // namespace qznet
