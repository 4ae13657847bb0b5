// QZ_INIT: from the launch text to the channel's launch data, the platform start-up, the
// reports and init/index, and the one "QZ_INIT" result with the start-up data.
#include "sdk/SdkExports.h"

#include "platform/libloader/LibraryLoader.h"
#include "sdk/ApiClient.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelHooks.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/DeviceInfo.h"
#include "sdk/GameWindow.h"
#include "sdk/LaunchParams.h"
#include "sdk/Scramble.h"
#include "sdk/SdkCallbacks.h"
#include "sdk/SdkEnvironment.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <cjson/cJSON.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <optional>

namespace qznet
{

namespace
{

// The first "server_id=" of the text gets the new key when it starts the text or follows "&".
std::string initRenameServerId(const std::string& params, const std::string& newKey)
{
    const size_t at = params.find("server_id=");
    if (at == std::string::npos || (at != 0 && params[at - 1] != '&'))
        return params;
    return params.substr(0, at) + newKey + params.substr(at + std::strlen("server_id="));
}

std::string initMapValue(const std::map<std::string, std::string>& map, const char* key)
{
    const auto found = map.find(key);
    return found == map.end() ? std::string() : found->second;
}

std::string initExecutablePath()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path)
        return {};
    std::string full(path, static_cast<size_t>(length));
    const size_t slash = full.rfind('/');
    return executableFolder() + (slash == std::string::npos ? full : full.substr(slash + 1));
}

std::string initConfigPath()
{
    return executableFolder() + kSdkConfigFile;
}

// The five values of a channel's section of QZSdk_config.ini and the lengths read.
struct InitChannelConfig
{
    std::string channel, gameId, gameName, pfGameId, packageId;
    std::array<int, 5> lengths{};
};

InitChannelConfig initReadChannelConfig(const char16_t* section, const std::string& path)
{
    InitChannelConfig config;
    const std::u16string widePath = utf8ToWide(path);
    const std::pair<const char16_t*, std::string*> keys[] = {
        {u"channel", &config.channel},      {u"game_id", &config.gameId},
        {u"game_name", &config.gameName},   {u"pf_game_id", &config.pfGameId},
        {u"package_id", &config.packageId},
    };
    size_t n = 0;
    for (const auto& [key, value] : keys)
    {
        char16_t buffer[kIniValueUnits] = {};
        config.lengths[n++] = readIniString(section, key, buffer, widePath.c_str());
        *value = wideToAnsi(buffer);
    }
    return config;
}

// The decimal integer at the start of the text (blanks and a sign before it); the reason
// when there is none or it leaves the int range. Empty text is 0.
std::optional<int> initPeloraNumber(const std::string& text, std::string& reason)
{
    if (text.empty())
        return 0;
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    const size_t signAt = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    const size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
    if (at == digits)
    {
        reason = "invalid stoi argument";
        return std::nullopt;
    }
    long long value = 0;
    // "+" is no part of what from_chars reads.
    const size_t from = text[signAt] == '+' ? signAt + 1 : signAt;
    const auto result = std::from_chars(text.data() + from, text.data() + at, value);
    if (result.ec != std::errc() || value < INT_MIN || value > INT_MAX)
    {
        reason = "stoi argument out of range";
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// The Moskel start-up after its launch data is set: the two reports and the user check.
void initMoskelStartUp()
{
    const auto map = paramsToMap(sChannelData);
    sMoskelUserId = initMapValue(map, "userId");
    sMoskelGameId = initMapValue(map, "gameId");
    void* module = LoadMoskelDll();
    if (!module)
        return;
    writeLog("MK_Report----3----:" + sMoskelGameId);
    writeLog("MK_Report----4----:" + sMoskelUserId);
    if (ax::LibraryLoader::findExport(module, "MK_Report"))
    {
        MK_ReportCall(sMoskelGameId, sMoskelUserId, 3, nullptr);
        MK_ReportCall(sMoskelGameId, sMoskelUserId, 4, nullptr);
    }
    if (ax::LibraryLoader::findExport(module, "MK_UserAuthentic"))
    {
        const int result = MK_UserAuthenticCall(findMainWindow(), sMoskelGameId, sMoskelUserId);
        writeLog("MK_Report----4---nResult----:" + std::to_string(result));
        if (result == 0)
            exitCallBack(u"退出游戏", u"");
    }
}

void initVesk(const std::string& launchText)
{
    sChannelData = parseDashArgs(launchText);
    writeLog("获取vesk参数--------:  ");
    writeLog("DLL路径--------: " + initExecutablePath());
    const std::string path = initConfigPath();
    writeLog("configFilePath--------: " + path);
    const InitChannelConfig config = initReadChannelConfig(u"vesk_pc", path);
    const char* names[] = {"charschannel--------:", "charsgame_id--------:", "charsgame_name--------:",
                           "charspf_game_id--------:", "charspackage_id--------:"};
    for (size_t n = 0; n < config.lengths.size(); ++n)
        writeLog(names[n] + std::to_string(config.lengths[n]));
    if (!config.channel.empty() && !config.gameId.empty() && !config.gameName.empty() &&
        !config.pfGameId.empty() && !config.packageId.empty())
        sChannelData += "&channel=" + config.channel + "&game_id=" + config.gameId +
                        "&game_name=" + config.gameName + "&pf_game_id=" + config.pfGameId +
                        "&package_id=" + config.packageId;
    else
        initCallBack(200, u"QZSdk_config.ini配置错误请检查", u"", u"");
}

// Steps 1 to 10 of Pelora; false when QZ_INIT ends here (its result is made).
bool initPeloraSteps(const std::string& launchText)
{
    writeLog("Pelora PC: starting init...");
    const auto launch = paramsToMap(launchText);
    const std::string userId = initMapValue(launch, "user_id"), gameId = initMapValue(launch, "game_id"),
                      sign = initMapValue(launch, "sign"), serverId = initMapValue(launch, "server_id");
    writeLog("Pelora PC: user_id=" + userId + " game_id=" + gameId + " server_id=" + serverId);
    const std::string path = initConfigPath();
    writeLog("Pelora PC: ini path=" + path);
    const InitChannelConfig config = initReadChannelConfig(u"pelora_pc", path);
    writeLog("Pelora PC: ini channel=" + config.channel + " game_id=" + config.gameId);
    const std::string time = initMapValue(launch, "time");
    sChannelData = "channel=" + config.channel + "&game_id=" + config.gameId +
                   "&game_name=" + config.gameName + "&pf_game_id=" + config.pfGameId +
                   "&package_id=" + config.packageId + "&user_id=" + userId +
                   "&agent=pelora&pelora_game_id=" + gameId + "&pelora_server_id=" + serverId +
                   "&time=" + time + "&sign=" + sign;
    std::string reason;
    const std::optional<int> gameNumber = initPeloraNumber(gameId, reason);
    const std::optional<int> serverNumber = gameNumber ? initPeloraNumber(serverId, reason) : std::nullopt;
    if (!gameNumber || !serverNumber)
    {
        writeLog("Pelora PC: EXCEPTION: " + reason);
        initCallBack(200, u"Pelora PC初始化异常", u"", u"pelora");
        return false;
    }
    writeLog("Pelora PC: calling peloraDllManager Init...");
    const int n = initPeloraSdk(kPeloraSdkFile, userId, *gameNumber, sign, *serverNumber);
    writeLog("Pelora PC: Init result=" + std::to_string(n));
    bool refused = false;
    if (n == -1)
        writeLog("[防沉迷] 实名认证为成年人，游戏不受限制");
    else if (n == -2)
    {
        writeLog("[防沉迷] 未成年人不允许登录（当前不在开放时段或时长已用完）");
        refused = true;
    }
    else if (n < 0)
        writeLog("[防沉迷] 实名认证进行中或其他错误，继续流程");
    else
    {
        writeLog("[防沉迷] 未成年人，剩余游戏时间: " + std::to_string(n) + " 分钟");
        if (!isMinorPlayTime())
        {
            writeLog("[防沉迷] 当前不在开放时间(20:00-22:00)，拒绝登录");
            refused = true;
        }
        else if (n > 0)
            writeLog("[防沉迷] 未成年人当次可游戏");
        else
        {
            writeLog("[防沉迷] 今日游戏时长已用完，拒绝登录");
            refused = true;
        }
    }
    if (refused)
    {
        initCallBack(200, u"未成年人不允许登录", u"", u"pelora");
        return false;
    }
    return true;
}

// Under the Part's guard: an allocation failure inside reports like a bad number.
bool initPelora(const std::string& launchText)
{
    try
    {
        return initPeloraSteps(launchText);
    }
    catch (const std::exception& error)
    {
        writeLog(std::string("Pelora PC: EXCEPTION: ") + error.what());
        initCallBack(200, u"Pelora PC初始化异常", u"", u"pelora");
        return false;
    }
}

// The text of a Sorin member: strings as they are, otherwise by the member's rule.
enum class SorinRule
{
    IntegerText,
    NumberOrText,
    TextOnly
};

void initSorinMember(const cJSON* object, const char* name, SorinRule rule, std::string& value)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (!item)
        return;
    if (cJSON_IsString(item) && item->valuestring)
        value = item->valuestring;
    else if (rule == SorinRule::IntegerText || (rule == SorinRule::NumberOrText && cJSON_IsNumber(item)))
        value = std::to_string(item->valueint);
    else
        value.clear();
}

void initSorin(const std::string& launchText)
{
    writeLog("Sorin PC: starting init...");
    std::string uid, token, channelId, time, sign, sid = "1";
    const size_t keyPos = launchText.find("--parameters=");
    writeLog("Sorin PC: str.len=" + std::to_string(launchText.size()) +
             " paramKeyPos=" + (keyPos == std::string::npos ? std::string("-1") : std::to_string(keyPos)));
    std::string parameters;
    if (keyPos != std::string::npos)
    {
        const size_t jsonStart = launchText.find('{', keyPos);
        writeLog("Sorin PC: jsonStart=" +
                 (jsonStart == std::string::npos ? std::string("-1") : std::to_string(jsonStart)));
        if (jsonStart != std::string::npos)
            parameters = extractBraceBlock(launchText, jsonStart);
    }
    writeLog("Sorin PC: parametersJson len=" + std::to_string(parameters.size()) + " raw:" + parameters);
    if (!parameters.empty())
    {
        const std::string repaired = repairJson(parameters);
        writeLog("Sorin PC: parsedJson len=" + std::to_string(repaired.size()) + " result:" + repaired);
        const JsonObject parsed(repaired.empty() ? nullptr : cJSON_Parse(repaired.c_str()));
        if (repaired.empty())
            writeLog("Sorin PC: failed to fix or parse JSON");
        else if (!parsed)
            writeLog("Sorin PC: failed to parse parameters JSON");
        else
        {
            initSorinMember(parsed.get(), "uid", SorinRule::IntegerText, uid);
            initSorinMember(parsed.get(), "token", SorinRule::TextOnly, token);
            initSorinMember(parsed.get(), "sid", SorinRule::IntegerText, sid);
            initSorinMember(parsed.get(), "channel_id", SorinRule::NumberOrText, channelId);
            initSorinMember(parsed.get(), "time", SorinRule::IntegerText, time);
            initSorinMember(parsed.get(), "sign", SorinRule::TextOnly, sign);
        }
    }
    writeLog("Sorin PC: uid=" + uid + " token=" + token + " sid=" + sid);
    const std::string path = initConfigPath();
    writeLog("Sorin PC: ini path=" + path);
    const InitChannelConfig config = initReadChannelConfig(u"sorin_pc", path);
    writeLog("Sorin PC: ini channel=" + config.channel + " game_id=" + config.gameId +
             " game_name=" + config.gameName);
    sChannelData = "channel=" + config.channel + "&game_id=" + config.gameId +
                   "&game_name=" + config.gameName + "&pf_game_id=" + config.pfGameId +
                   "&package_id=" + config.packageId + "&uid=" + uid + "&token=" + token + "&sid=" + sid +
                   "&channel_id=" + channelId + "&slug=" + config.gameName + "&time=" + time +
                   "&sign=" + sign;
}

const char* initUserIdKey(int channel)
{
    switch (channel)
    {
    case KRGameChannelID:
        return "id";
    case GameTarnChannelID:
    case TaVuChannelID:
    case BrevikCnChannelID:
    case GameTarnRgChannelID:
    case PeloraPcChannelID:
        return "user_id";
    case MKChannelID:
        return "userId";
    case GameTarnPLUChannelID:
        return "qid";
    case SorinPcChannelID:
    case GameruloPcChannelID:
    case GamekestaPcChannelID:
    case GamevimoPcChannelID:
    case ZentPcChannelID:
        return "uid";
    case GamedorbChannelID:
    case GameyelpChannelID:
        return "username";
    default:
        return nullptr;
    }
}

// An unsigned decimal number within 64 bits, nothing else.
std::optional<uint64_t> initQid(const char* text)
{
    const size_t length = std::strlen(text);
    uint64_t value = 0;
    const auto result = std::from_chars(text, text + length, value);
    if (length == 0 || result.ec != std::errc() || result.ptr != text + length)
        return std::nullopt;
    return value;
}

// The Tarn pay SDK's start after a good init reply; false when QZ_INIT ends (its result made).
bool initTarnPaySdk(const cJSON* reply)
{
    void* probe = ax::LibraryLoader::bind(kTarnPaySdkFile);
    if (!probe)
    {
        writeLog("LoadLibrary failed");
        initCallBack(200, u"初始化失败，无法加载 SDK DLL", u"", u"");
        return false;
    }
    void* module = LoadTarnPaySdk();
    ax::LibraryLoader::release(probe);
    if (!module)
    {
        writeLog("GetProcAddress failed");
        sSdkTarnFunctions = {};
        initCallBack(200, u"初始化失败，无法获取函数地址", u"", u"");
        return false;
    }
    const cJSON* data = cJSON_GetObjectItem(reply, "data");
    const cJSON* params = cJSON_IsObject(data) ? cJSON_GetObjectItem(data, "channel_init_params") : nullptr;
    const cJSON* appId = cJSON_IsObject(params) ? cJSON_GetObjectItem(params, "appid") : nullptr;
    const cJSON* qid = cJSON_IsObject(params) ? cJSON_GetObjectItem(params, "qid") : nullptr;
    const std::optional<uint64_t> qidNumber =
        cJSON_IsString(qid) && qid->valuestring ? initQid(qid->valuestring) : std::nullopt;
    if (!cJSON_IsString(appId) || !appId->valuestring || !qidNumber)
    {
        writeLog(
            "SDKTarn_Init: the init reply has no channel_init_params with a text appid and a decimal qid");
        initCallBack(200, u"初始化失败，缺少channel_init_params", u"", u"");
        return false;
    }
    TarnInitRecord record;
    std::u16string wideAppId = utf8ToWide(std::string_view(appId->valuestring));
    if (wideAppId.size() > std::size(record.wszAppId) - 1)
        wideAppId.resize(std::size(record.wszAppId) - 1);
    std::copy(wideAppId.begin(), wideAppId.end(), record.wszAppId);
    record.u64Qid = *qidNumber;
    writeLog("dwSize: " + std::to_string(record.dwSize));
    writeLog(std::string("wszAppId: ") + appId->valuestring);
    writeLog("u64Qid: " + std::to_string(record.u64Qid));
    const int result =
        reinterpret_cast<int (*)(const TarnInitRecord*)>(sSdkTarnFunctions.SDKTarn_Init)(&record);
    writeLog("pSDKTarn_Init result: " + std::to_string(result));
    if (result != 0)
    {
        ax::LibraryLoader::release(module);
        sSdkTarnFunctions = {};
        initCallBack(200, u"初始化失败，SDK初始化失败", u"", u"");
        return false;
    }
    return true;
}

std::string initPrint(const cJSON* json)
{
    char* printed = cJSON_PrintUnformatted(json);
    if (!printed)
        return {};
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

void initHandleReply(const std::string& replyText, const std::string& serverId)
{
    const JsonObject reply(cJSON_ParseWithLength(replyText.data(), replyText.size()));
    const cJSON* code = reply ? cJSON_GetObjectItem(reply.get(), "code") : nullptr;
    // A reply without a numeric code is as unreadable as one that is no JSON.
    if (!cJSON_IsNumber(code))
    {
        initCallBack(200, u"初始化失败", u"", u"");
        return;
    }
    if (code->valueint != 0)
    {
        const cJSON* msg = cJSON_GetObjectItem(reply.get(), "msg");
        const std::string message = cJSON_IsString(msg) && msg->valuestring ? msg->valuestring : "";
        writeLog(message);
        initCallBack(code->valueint, utf8ToWide(std::string_view(message)), u"", u"");
        return;
    }
    if (sChannelID == KRGameChannelID)
    {
        const auto launch = paramsToMap(sChannelData);
        startHallConnection(initMapValue(launch, "id"), initMapValue(launch, "port"));
    }
    if (sChannelID == GameTarnRgChannelID && !initTarnPaySdk(reply.get()))
        return;
    reportSdkStep("10");
    const JsonObject data(cJSON_CreateObject());
    if (!data)
    {
        writeLog("Failed to create JSON object.");
        initCallBack(200, u"初始化失败，无法创建 JSON 对象", u"", u"");
        return;
    }
    const std::string callbackKey = makeCallbackKey({"0", sChannel, sGameId, sGameName, sPfGameId, sPackageId,
                                                     sUtma, wideToUtf8(getComputerName()), sSdkVersion,
                                                     sSdkVersion, getOsName(), hallKeyItem()});
    writeLog("local callback_key generated: " + callbackKey);
    std::string client = initMapValue(paramsToMap(sChannelData), "client");
    if (client.empty() && sIsMicroClient)
        client = "pc";
    const std::pair<const char*, const std::string*> members[] = {
        {"callback_key", &callbackKey}, {"server_id", &serverId}, {"moskel_viplv", &sVipLevel},
        {"channel", &sChannel},         {"client", &client},
    };
    bool filled = true;
    for (const auto& [name, value] : members)
        filled = cJSON_AddStringToObject(data.get(), name, value->c_str()) && filled;
    const std::string printed = filled ? initPrint(data.get()) : std::string();
    if (printed.empty())
    {
        writeLog("Failed to serialize JSON object.");
        initCallBack(200, u"初始化失败，无法序列化 JSON 对象", u"", u"");
        return;
    }
    const cJSON* replyData = cJSON_GetObjectItem(reply.get(), "data");
    const cJSON* ext = cJSON_IsObject(replyData) ? cJSON_GetObjectItem(replyData, "ext") : nullptr;
    const cJSON* bindUrl = cJSON_IsObject(ext) ? cJSON_GetObjectItem(ext, "bind_phone_url") : nullptr;
    if (cJSON_IsString(bindUrl) && bindUrl->valuestring)
    {
        sBindPhoneUrl = std::string(bindUrl->valuestring) + "&user_id=" + sUserId + "&game_id=" + sGameId +
                        "&pf_game_id=" + sPfGameId + "&package_id=" + sPackageId;
        writeLog("user_bind_phone_url-----" + sBindPhoneUrl);
    }
    sInitData = utf8ToWide(std::string_view(printed));
    initCallBack(0, u"初始化成功", sInitData, utf8ToWide(std::string_view(sChannel)));
}

} // namespace

bool isMinorPlayTime()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(wallClockNow());
    std::tm local{};
    const int hour = ::localtime_r(&now, &local) ? local.tm_hour : -1;
    const bool open = hour == 20 || hour == 21;
    char line[160];
    std::snprintf(line, sizeof line, "[防沉迷] 当前时间: %02d:00, 是否在开放时段(20:00-22:00): %s", hour,
                  open ? "是" : "否");
    writeLog(line);
    return open;
}

int qzInit(const char16_t* launchArgs)
{
    const std::string converted = wideToUtf8(launchArgs);
    writeLog("QZ_INIT----strtemp----:" + converted);
    const std::string launchText = removeNULCharacters(converted);
    detectChannel(launchText);
    writeLog("QZ_INIT----removeNULCharacters----:" + launchText);
    writeLog("sChannelID--------:  " + std::to_string(sChannelID));
    std::string serverId;

    if (sChannelID == GameTarnPLUChannelID)
    {
        std::string exts, skey;
        readEngineParams(exts, skey);
        if (!exts.empty() && !skey.empty())
        {
            const std::string params = extsToParams(exts);
            writeLog("游戏参数 exts: " + params);
            serverId = skey;
            sChannelData = initRenameServerId(params, "gameTarnplu_server_id=");
        }
        else
            writeLog("游戏参数 exts:获取失败 ");
    }

    switch (sChannelID)
    {
    case KRGameChannelID:
    case GameTarnChannelID:
        sChannelData = launchTextToParams(launchText);
        break;
    case MKChannelID:
        sChannelData = parseExtArgs(launchText);
        initMoskelStartUp();
        break;
    case TaVuChannelID:
        if (checkFields(launchText))
            sChannelData = launchText;
        break;
    case BrevikCnChannelID:
    case GameTarnRgChannelID:
    case PlimoPcChannelID:
    case GameruloPcChannelID:
    case GamekestaPcChannelID:
    case ZentPcChannelID:
    case GamedorbChannelID:
    case GameyelpChannelID:
        sChannelData = launchText;
        break;
    case VeskPcChannelID:
        initVesk(launchText);
        break;
    case PeloraPcChannelID:
        if (!initPelora(launchText))
            return 0;
        break;
    case SorinPcChannelID:
        initSorin(launchText);
        break;
    case GamevimoPcChannelID:
        sChannelData = initRenameServerId(launchText, "vimo_server_id=");
        break;
    default:
        break;
    }

    writeLog("sChannelData--------:" + sChannelData);
    const auto launch = paramsToMap(sChannelData);
    if (const char* key = initUserIdKey(sChannelID))
        sUserId = initMapValue(launch, key);
    if (sChannelID == MKChannelID)
    {
        const JsonObject payload = parseJwtPayload(initMapValue(launch, "mkData"));
        const cJSON* vip = payload ? cJSON_GetObjectItem(payload.get(), "vip_info") : nullptr;
        const cJSON* level = cJSON_IsObject(vip) ? cJSON_GetObjectItem(vip, "level") : nullptr;
        if (level)
        {
            sVipLevel = std::to_string(cJSON_IsNumber(level) ? level->valueint : 0);
            writeLog("sChannelData----level----:" + sVipLevel);
        }
    }
    sGameId = initMapValue(launch, "game_id");
    sPfGameId = initMapValue(launch, "pf_game_id");
    sPackageId = initMapValue(launch, "package_id");
    sChannel = initMapValue(launch, "channel");
    sGameName = initMapValue(launch, "game_name");
    sSdkType = "1";

    const std::unique_ptr<char[]> common = buildCommonParams();
    writeLog(std::string("payload------1111--:") + common.get());
    reportSdkStep("10");
    reportDevice();
    const JsonObject request = paramsToJson(common.get());
    initHandleReply(ApiClient("init", "index", request.get()), serverId);
    return 0;
}

} // namespace qznet
