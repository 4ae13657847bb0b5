#include "sdk/ApiClient.h"

#include "sdk/DeviceInfo.h"
#include "sdk/FormPost.h"
#include "sdk/LaunchParams.h"
#include "sdk/Scramble.h"
#include "sdk/SdkEnvironment.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <cjson/cJSON.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace qznet
{

namespace
{

std::string secondsSince1970()
{
    return std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(wallClockNow().time_since_epoch()).count());
}

// Puts the number 1 under `name`: in place when the member exists, else at the end.
void setNumberOne(cJSON* object, const char* name)
{
    cJSON* one = cJSON_CreateNumber(1);
    if (!one)
        return;
    if (cJSON_HasObjectItem(object, name))
    {
        if (!cJSON_ReplaceItemInObject(object, name, one))
            cJSON_Delete(one);
    }
    else if (!cJSON_AddItemToObject(object, name, one))
        cJSON_Delete(one);
}

const char* nonEmptyString(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItem(object, name);
    return cJSON_IsString(item) && item->valuestring && item->valuestring[0] ? item->valuestring : nullptr;
}

// The game hall's login fields, which its server expects under other names.
void completeHallFields(cJSON* object)
{
    const cJSON* channel = cJSON_GetObjectItem(object, "channel");
    if (!cJSON_IsString(channel) || !channel->valuestring || std::strcmp(channel->valuestring, "krgame") != 0)
        return;
    if (!cJSON_HasObjectItem(object, "openid"))
        if (const char* id = nonEmptyString(object, "id"))
            cJSON_AddStringToObject(object, "openid", id);
    if (!cJSON_HasObjectItem(object, "openkey"))
        if (const char* key = nonEmptyString(object, "key"))
            cJSON_AddStringToObject(object, "openkey", key);
    if (!nonEmptyString(object, "pf"))
    {
        while (cJSON_HasObjectItem(object, "pf"))
            cJSON_DeleteItemFromObject(object, "pf");
        cJSON_AddStringToObject(object, "pf", "krgame");
    }
}

std::string printUnformatted(const cJSON* json, const char* failed)
{
    char* printed = cJSON_PrintUnformatted(json);
    if (!printed)
        return failed;
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

// The report members common to the step and device reports, before the merge.
void addReportIds(cJSON* report, bool withOrderId)
{
    cJSON_AddStringToObject(report, "utma", sUtma.c_str());
    cJSON_AddStringToObject(report, "device_time", secondsSince1970().c_str());
    cJSON_AddStringToObject(report, "game_id", sGameId.c_str());
    cJSON_AddStringToObject(report, "pf_game_id", sPfGameId.c_str());
    cJSON_AddStringToObject(report, "package_id", sPackageId.c_str());
    cJSON_AddStringToObject(report, "channel", sChannel.c_str());
    cJSON_AddStringToObject(report, "user_id", sUserId.c_str());
    if (withOrderId)
        cJSON_AddStringToObject(report, "order_id", sOrderId.c_str());
    cJSON_AddStringToObject(report, "sdk_type", sSdkType.c_str());
    cJSON_AddStringToObject(report, "version", sSdkVersion.c_str());
}

void sendReport(const char* ac, cJSON* report)
{
    mergeCommonFields(report);
    ApiClient("client", ac, report);
    cJSON_Delete(report);
}

void sendStepReport(const char* ac, const std::string& step)
{
    cJSON* report = cJSON_CreateObject();
    if (!report)
        return;
    cJSON_AddStringToObject(report, "step", step.c_str());
    addReportIds(report, true);
    sendReport(ac, report);
}

} // namespace

std::string replyTimeStampText(const cJSON* ts)
{
    if (cJSON_IsString(ts) && ts->valuestring)
        return ts->valuestring;
    if (!cJSON_IsNumber(ts))
        return {};
    const double value = ts->valuedouble;
    // Values no 64-bit integer holds give what the x86 truncating conversion gives for them.
    constexpr double limit = 9223372036854775808.0;
    if (!(value >= -limit && value < limit))
        return std::to_string(std::numeric_limits<int64_t>::min());
    return std::to_string(static_cast<int64_t>(value));
}

std::string ApiClient(const std::string& ct, const std::string& ac, const cJSON* fields)
{
    const std::string timeStamp = secondsSince1970();
    cJSON* copy = fields ? cJSON_Duplicate(fields, true) : cJSON_CreateObject();
    std::string json = "{}";
    if (copy)
    {
        setNumberOne(copy, "is_jsdk");
        setNumberOne(copy, "is_encrypt_sdk");
        completeHallFields(copy);
        json = printUnformatted(copy, "{}");
        cJSON_Delete(copy);
    }
    const std::string tag = "[ApiClient] " + ct + "/" + ac;
    const SdkServerSettings settings = sdkServerSettings();
    if (settings.origin.empty())
    {
        writeLog(tag + ": no \"sdk_server_origin\" setting; the request is not sent");
        return {};
    }
    const std::string body =
        "p=" + urlEncode(scrambleRequest(json, timeStamp)) + "&ts=" + timeStamp + "&is_jsdk=1&js=1";
    const std::string url = settings.origin + "/?ct=" + ct + "&ac=" + ac;
    writeLog(tag + " biz: " + json);
    // "p" is a reversible transform of every field, credentials included: only its size.
    writeLog(tag + " body: " + std::to_string(body.size()) + " bytes");

    std::string reply = postForm(body, url);
    writeLog(tag + " raw response: " + reply);
    if (reply.empty())
        return {};
    cJSON* parsed = cJSON_ParseWithLength(reply.data(), reply.size());
    if (!parsed)
        return reply;
    cJSON* data = cJSON_GetObjectItem(parsed, "data");
    if (cJSON_IsObject(data))
    {
        const cJSON* d = cJSON_GetObjectItem(data, "d");
        const cJSON* ts = cJSON_GetObjectItem(data, "ts");
        const std::string replyStamp =
            cJSON_IsString(d) && d->valuestring && ts ? replyTimeStampText(ts) : "";
        if (!replyStamp.empty())
        {
            const std::string plain = unscrambleReply(d->valuestring, replyStamp);
            writeLog(tag + " decrypted: " + plain);
            if (cJSON* payload = cJSON_ParseWithLength(plain.data(), plain.size()))
            {
                if (!cJSON_ReplaceItemInObject(parsed, "data", payload))
                    cJSON_Delete(payload);
            }
        }
    }
    std::string out = printUnformatted(parsed, "");
    cJSON_Delete(parsed);
    return out;
}

std::unique_ptr<char[]> buildCommonParams()
{
    sSdkVersion = GetShortFileVersion();
    sUtma = md5Hex(getMachineGuid());
    std::string text;
    if (cJSON* common = cJSON_CreateObject())
    {
        cJSON_AddStringToObject(common, "os", "5");
        cJSON_AddStringToObject(common, "version", sSdkVersion.c_str());
        cJSON_AddStringToObject(common, "game_version", sSdkVersion.c_str());
        cJSON_AddStringToObject(common, "os_version", sSdkVersion.c_str());
        cJSON_AddStringToObject(common, "platform_version", getOsName().c_str());
        cJSON_AddStringToObject(common, "utma", sUtma.c_str());
        cJSON_AddStringToObject(common, "model", wideToUtf8(getComputerName()).c_str());
        text = jsonToParams(common);
        cJSON_Delete(common);
    }
    sCommonFields = text + "&game_name=" + sGameName;
    writeLog("result--------:" + text);
    const std::string result = text + "&" + sChannelData;
    auto copy = std::make_unique<char[]>(result.size() + 1);
    std::memcpy(copy.get(), result.c_str(), result.size() + 1);
    return copy;
}

void mergeCommonFields(cJSON* fields)
{
    if (!fields || sCommonFields.empty())
        return;
    const JsonObject common = paramsToJson(sCommonFields);
    if (!common)
        return;
    for (const cJSON* member = common->child; member; member = member->next)
    {
        if (!member->string || cJSON_HasObjectItem(fields, member->string))
            continue;
        if (cJSON_IsNumber(member))
            cJSON_AddNumberToObject(fields, member->string, member->valuedouble);
        else
            cJSON_AddStringToObject(fields, member->string, member->valuestring ? member->valuestring : "");
    }
}

void reportSdkStep(const std::string& step)
{
    sendStepReport("sdk_step_report", step);
}

void reportGameStep(const std::string& step)
{
    sendStepReport("sdk_game_step_report", step);
}

void reportDevice()
{
    const DeviceInfo info = collectDeviceInfo();
    cJSON* report = cJSON_CreateObject();
    if (!report)
        return;
    addReportIds(report, false);
    const std::pair<const char*, std::string> members[] = {
        {"dev_os", info.dev_os},
        {"dev_os_version", info.dev_os_version},
        {"os_bit", info.os_bit},
        {"cpu", info.cpu},
        {"mem_mb", std::to_string(info.mem_mb)},
        {"gpu", info.gpu},
        {"dev_screen", info.dev_screen},
        {"is_admin", info.is_admin ? "1" : "0"},
        {"cpu_cores", std::to_string(info.cpu_cores)},
        {"cpu_threads", std::to_string(info.cpu_threads)},
        {"disk_free_bytes", std::to_string(info.disk_free_bytes)},
        {"disk_total_bytes", std::to_string(info.disk_total_bytes)},
        {"disk_type", info.disk_type},
        {"mem_avail_mb", std::to_string(info.mem_avail_mb)},
        {"gpu_mem_mb", std::to_string(info.gpu_mem_mb)},
        {"gpu_driver", info.gpu_driver},
        {"screen_dpi", std::to_string(info.screen_dpi)},
        {"screen_refresh", std::to_string(info.screen_refresh)},
        {"monitor_count", std::to_string(info.monitor_count)},
    };
    for (const auto& [key, value] : members)
        cJSON_AddStringToObject(report, key, value.c_str());
    sendReport("device_report", report);
}

} // namespace qznet
