// QZ_UPLOAD_ROLE: the role report's checks, its completion, the platform calls and the
// role/... request.
#include "sdk/SdkExports.h"

#include "platform/libloader/LibraryLoader.h"
#include "sdk/ApiClient.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/LaunchParams.h"
#include "sdk/SdkCallbacks.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

namespace qznet
{

namespace
{

// The text that cJSON prints is allocated by cJSON, so it is copied into the string and handed
// back through cJSON_free. A null object or a failed print gives an empty text.
std::string rolePrint(const cJSON* json, bool indented = false)
{
    char* printed = json ? (indented ? cJSON_Print(json) : cJSON_PrintUnformatted(json)) : nullptr;
    if (!printed)
        return {};
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

// A number truncated toward zero into the int range; values outside it (and NaN) give `outside`.
int roleTruncate(double value, int outside)
{
    // The bounds lie one outside the int range and are exclusive because the cast drops the
    // fraction afterwards: 2147483647.9 passes and becomes 2147483647, while 2147483648.0 gives
    // `outside`. The range is tested positively and then negated, so NaN, which fails every
    // comparison, is caught before the cast.
    if (!(value > static_cast<double>(INT_MIN) - 1.0 && value < static_cast<double>(INT_MAX) + 1.0))
        return outside;
    return static_cast<int>(value);
}

// The event type: a number's integer part, the decimal value of a text, 0 when neither.
int roleEventType(const cJSON* object)
{
    const cJSON* item = cJSON_GetObjectItem(object, "event_type");
    if (cJSON_IsNumber(item))
        return roleTruncate(item->valuedouble, 0);
    if (!cJSON_IsString(item) || !item->valuestring)
        return 0;
    const char* text = item->valuestring;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped first: "
    // +3" gives 3. It stops at the first character that is no digit, so "3.9" also gives 3, while
    // "abc" and a value beyond int give 0.
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text == '+')
        ++text;
    int value = 0;
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    return result.ec == std::errc() ? value : 0;
}

// Null tells qzUploadRole that the event has no request of its own; the report then counts as
// successful without reaching the server.
const char* roleAction(int eventType)
{
    switch (eventType)
    {
    case 1:
        return "user_login";
    case 2:
        return "add";
    case 3:
        return "login";
    case 4:
        return "level";
    case 5:
        return "logout";
    default:
        return nullptr;
    }
}

// A missing key reads as an empty text, so callers compare and pass on values without testing for
// presence.
std::string roleMapValue(const std::map<std::string, std::string>& map, const char* key)
{
    const auto found = map.find(key);
    return found == map.end() ? std::string() : found->second;
}

// Returns nothing on purpose of its caller's flow: whatever happens here, qzUploadRole goes on to
// the server request, even after the exit callback for a library that did not load.
void roleMoskelCalls(const std::map<std::string, std::string>& pairs)
{
    void* module = LoadMoskelDll();
    writeLog("MK_PlayGame------000--");
    if (!module)
    {
        writeLog("load dll failed...");
        exitCallBack(u"退出游戏", u"");
        return;
    }
    writeLog("MK_PlayGame------111--");
    const std::string serverId = roleMapValue(pairs, "server_id");
    const std::string eventType = roleMapValue(pairs, "event_type");
    // Event 1 gets this far only while sAutoRoleReport is set; otherwise qzUploadRole has already
    // answered it. The export is looked up first because the library may load without offering it.
    if (ax::LibraryLoader::findExport(module, "MK_PlayGame") && eventType == "1")
    {
        writeLog("MK_PlayGame--------:" + sMoskelGameId);
        writeLog("MK_PlayGame--------:" + serverId);
        writeLog("MK_PlayGame--------:" + sMoskelUserId);
        MK_PlayGameCall(sMoskelGameId, serverId, sMoskelUserId);
    }
    if (!ax::LibraryLoader::findExport(module, "MK_Report"))
        return;
    writeLog("MK_Report--------:" + sMoskelGameId);
    // Event 3 is reported as action 2, every other event as action 1.
    const int actionType = eventType == "3" ? 2 : 1;
    const JsonObject params(cJSON_CreateObject());
    if (params)
    {
        cJSON_AddStringToObject(params.get(), "roleId", roleMapValue(pairs, "role_id").c_str());
        cJSON_AddStringToObject(params.get(), "roleName", roleMapValue(pairs, "role_name").c_str());
        cJSON_AddStringToObject(params.get(), "serverId", serverId.c_str());
        cJSON_AddStringToObject(params.get(), "serverName", roleMapValue(pairs, "server_name").c_str());
    }
    const std::string text = rolePrint(params.get(), true);
    writeLog("MK_Report---actionType-----:" + std::to_string(actionType));
    writeLog("MK_Report---params-----:" + text);
    writeLog("MK_Report--------:" + sMoskelUserId);
    MK_ReportCall(sMoskelGameId, sMoskelUserId, actionType, text.c_str());
}

// False when the report ends here without a result (no Pelora library).
bool rolePeloraCalls(const std::map<std::string, std::string>& pairs)
{
    const std::string eventType = roleMapValue(pairs, "event_type");
    if (!LoadpeloraDll())
    {
        writeLog("Pelora PC UPLOAD_ROLE: LoadDll failed");
        return false;
    }
    if (eventType == "2")
        writeLog("Pelora PC CreateRole result: " + std::to_string(peloraActivate()));
    else if (eventType == "3")
        writeLog("Pelora PC StartGame result: " + std::to_string(peloraStartgame()));
    return true;
}

void roleFail(const std::string& reason)
{
    roleCallBack(200, utf8ToWide(std::string_view("上报失败，" + reason)), u"");
}

// Puts a text member under the name of the existing one (case ignored), else at the end.
void roleSetText(cJSON* object, const char* name, const std::string& value)
{
    cJSON* text = cJSON_CreateString(value.c_str());
    if (!text)
        return;
    // The lookup ignores case, and passing the found member's own name keeps its spelling:
    // "Balance" stays "Balance". Replacing deletes the old item, so a pointer the caller holds to
    // it must not be used afterwards.
    const cJSON* existing = cJSON_GetObjectItem(object, name);
    const bool placed = existing ? cJSON_ReplaceItemInObject(object, existing->string, text)
                                 : cJSON_AddItemToObject(object, name, text);
    // A text that was not placed still belongs to this function and would leak otherwise.
    if (!placed)
        cJSON_Delete(text);
}

} // namespace

// Empty means an empty text or a number whose integer part is 0, so 0.5 counts as empty. A number
// beyond int becomes 1 and counts as filled. A missing member, null or a boolean is not empty
// here, which is why checkRoleFields tests presence separately.
bool isEmptyValue(const cJSON* object, const char* key)
{
    const cJSON* item = cJSON_GetObjectItem(object, key);
    if (cJSON_IsString(item))
        return !item->valuestring || item->valuestring[0] == '\0';
    return cJSON_IsNumber(item) && roleTruncate(item->valuedouble, 1) == 0;
}

// Gives the reason of the first failed check, or an empty text when the role passes. Only
// server_id must also have a value; the other members may be present but empty.
std::string checkRoleFields(const cJSON* role)
{
    for (const char* key : {"server_id", "server_name", "role_id", "role_name", "role_level", "vip_level",
                            "guild_name", "guild_id", "balance", "event_type"})
        if (!cJSON_HasObjectItem(role, key))
            return std::string("调用QZ_UPLOAD_ROLE()缺少必须参数:") + key;
    if (isEmptyValue(role, "server_id"))
        return "调用QZ_UPLOAD_ROLE()时如下参数: server_id 不能为空";
    return {};
}

// The path is: answer the events the SDK reports itself, check the role, complete a copy of it,
// make the channel's library calls, then send the request. Every early end answers through
// roleCallBack except the one where rolePeloraCalls returns false.
void qzUploadRole(const char* roleJson)
{
    const std::string text = ensureUtf8(roleJson ? roleJson : "");
    writeLog("QZ_UPLOAD_ROLE-----" + text);
    // Without automatic reporting, login (1) and logout (5) are answered as successful before any
    // field check. Text that does not parse as an object counts as event 0 here and falls through
    // to the checks below, which name the error.
    if (!sAutoRoleReport && !text.empty())
    {
        const JsonObject parsed(cJSON_ParseWithLength(text.data(), text.size()));
        const int eventType = cJSON_IsObject(parsed.get()) ? roleEventType(parsed.get()) : 0;
        if (eventType == 1 || eventType == 5)
        {
            writeLog("QZ_UPLOAD_ROLE: 拦截研发调用 event_type=" + std::to_string(eventType) +
                     ", SDK 自动管理, 直接返回成功");
            roleCallBack(0, u"上报成功", u"");
            return;
        }
    }
    if (text.empty())
    {
        roleCallBack(200, u"上报失败，无效的角色信息", u"");
        return;
    }
    if (!isJsonObjectText(text))
    {
        roleCallBack(200, u"上报失败，无效的角色信息！", u"");
        return;
    }
    const JsonObject checked(cJSON_ParseWithLength(text.data(), text.size()));
    if (!checked)
    {
        roleCallBack(200, u"上报失败，无效的角色信息！！", u"");
        return;
    }
    if (const std::string reason = checkRoleFields(checked.get()); !reason.empty())
    {
        roleFail(reason);
        return;
    }

    // A second parse gives a tree that may be edited while `checked` stays as the game sent it.
    const JsonObject body(cJSON_ParseWithLength(text.data(), text.size()));
    if (!body)
    {
        roleCallBack(200, u"上报失败，无效的角色信息！！", u"");
        return;
    }
    const cJSON* balance = cJSON_GetObjectItem(body.get(), "balance");
    if (cJSON_IsString(balance) || cJSON_IsNumber(balance))
    {
        // The balance is sent as whole units in text form: both "12.75" and 12.75 become "12". A
        // number beyond int becomes the text of INT_MIN.
        std::string value = cJSON_IsString(balance)
                                ? std::string(balance->valuestring ? balance->valuestring : "")
                                : std::to_string(roleTruncate(balance->valuedouble, INT_MIN));
        if (const size_t dot = value.find('.'); dot != std::string::npos)
            value.resize(dot);
        // `value` is already a copy, which matters because this call deletes the item that
        // `balance` points to.
        roleSetText(body.get(), "balance", value);
    }
    // The user id of the SDK's login wins over the one in the role; the role's own is accepted
    // only while sUserId is empty.
    if (!sUserId.empty())
        roleSetText(body.get(), "user_id", sUserId);
    else
    {
        const cJSON* userId = cJSON_GetObjectItem(body.get(), "user_id");
        if (!cJSON_IsString(userId) || !userId->valuestring || !userId->valuestring[0])
        {
            roleFail("未获取到user_id，请先调用QZ_LOGIN");
            return;
        }
    }
    // "fighting" is filled from "power" only when the game left it out; a number loses its
    // fraction, a text is taken unchanged.
    if (!cJSON_HasObjectItem(body.get(), "fighting"))
    {
        const cJSON* power = cJSON_GetObjectItem(body.get(), "power");
        if (cJSON_IsString(power) && power->valuestring)
            cJSON_AddStringToObject(body.get(), "fighting", power->valuestring);
        else if (cJSON_IsNumber(power))
            cJSON_AddNumberToObject(body.get(), "fighting", std::trunc(power->valuedouble));
    }

    // Built after the edits above, so the channel libraries see the completed values.
    const std::string pairsText = jsonToParams(body.get());
    const auto pairs = paramsToMap(pairsText);
    if (sChannelID == MKChannelID)
        roleMoskelCalls(pairs);
    else if (sChannelID == PeloraPcChannelID && !rolePeloraCalls(pairs))
        return;

    const int eventType = roleEventType(body.get());
    // Stored before the request, so the last role is kept even when the server refuses the report.
    if (eventType >= 2 && eventType <= 4)
        sLastRoleInfo = rolePrint(body.get());
    const char* action = roleAction(eventType);
    if (!action)
    {
        writeLog("QZ_UPLOAD_ROLE: event_type=" + std::to_string(eventType) +
                 " 无对应 kesdk_api 接口, 直接回调成功");
        roleCallBack(0, u"上报成功", u"");
        return;
    }

    // Only the common text is parameter text: the body's members go in whole, so a value
    // holding "&" or "=" can neither be cut nor add fields.
    const std::unique_ptr<char[]> common = buildCommonParams();
    const JsonObject request = paramsToJson(common.get());
    // Members are appended after the common fields without looking for an equal name, so a name
    // present in both appears twice, the common one first.
    if (request)
        for (const cJSON* member = body->child; member; member = member->next)
            if (member->string)
                cJSON_AddStringToObject(request.get(), member->string, paramValueText(member).c_str());
    const std::string replyText = ApiClient("role", action, request.get());

    const JsonObject reply(cJSON_ParseWithLength(replyText.data(), replyText.size()));
    if (!reply)
    {
        roleCallBack(200, u"上报失败", u"");
        return;
    }
    const cJSON* code = cJSON_GetObjectItem(reply.get(), "code");
    // A reply without a numeric code counts as -1 and so as a failure; the game then receives that
    // code with the server's message, or an empty text when there is none.
    const int codeValue = cJSON_IsNumber(code) ? code->valueint : -1;
    if (codeValue == 0)
    {
        roleCallBack(0, u"上报成功", u"");
        return;
    }
    const cJSON* msg = cJSON_GetObjectItem(reply.get(), "msg");
    roleCallBack(
        codeValue,
        utf8ToWide(std::string_view(cJSON_IsString(msg) && msg->valuestring ? msg->valuestring : "")), u"");
}

} // namespace qznet
