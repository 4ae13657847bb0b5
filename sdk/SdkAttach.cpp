#include "sdk/SdkAttach.h"

#include "platform/logsink/LogSink.h"
#include "platform/profile/Profile.h"
#include "platform/regularfile/RegularFile.h"
#include "sdk/FormPost.h"
#include "sdk/Scramble.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"

#include <cjson/cJSON.h>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdio>

namespace qznet
{

namespace
{
// The settings file is small; a larger one is not read.
constexpr long long kMaxSettingsBytes = 1 << 20;

bool readSettingsText(const std::string& path, std::string& text)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return false;
    // Checked again on the open file: the name may stand for a FIFO by the time it is opened.
    std::string why;
    if (!vorn::platform::readRegularFile(path, &text, static_cast<size_t>(kMaxSettingsBytes), &why))
    {
        vorn::platform::logLine(vorn::platform::LogSeverity::Warning,
                                "QzNet: settings \"" + path + "\" not read: " + why);
        return false;
    }
    return true;
}

// The settings file's JSON, or null when it cannot be read or parsed.
cJSON* parseSettingsFile(const std::string& path)
{
    std::string text;
    if (path.empty() || !readSettingsText(path, text))
        return nullptr;
    return cJSON_ParseWithLength(text.data(), text.size());
}
} // namespace

int readDebugSetting(const std::string& folder)
{
    const vorn::platform::ProfileInt debug =
        vorn::platform::Profile::readInt(folder + "QZSdk_config.ini", u"setting", u"debug", 0);
    if (debug.lookup == vorn::platform::ProfileLookup::FileMissing)
        return -1;
    return debug.value > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(debug.value);
}

void attachSdk(const std::string& libraryFolder, const std::string& executableFolder)
{
    vorn::platform::setLogSink(&sdkLogSink);
    int debug = libraryFolder.empty() ? -1 : readDebugSetting(libraryFolder);
    if (debug < 0)
        debug = executableFolder.empty() ? -1 : readDebugSetting(executableFolder);
    sDebugLog = debug == 1;
    const std::string settingsPath =
        executableFolder.empty() ? std::string() : executableFolder + "vorn-settings.json";
    readCallbackKeySetting(settingsPath);
    readServerSettings(settingsPath);
    startSdkHttp();
}

void detachSdk()
{
    stopSdkHttp();
}

void readCallbackKeySetting(const std::string& settingsPath)
{
    std::string constant;
    cJSON* settings = parseSettingsFile(settingsPath);
    const cJSON* key = cJSON_GetObjectItemCaseSensitive(settings, "sdk_callback_key");
    if (cJSON_IsString(key) && key->valuestring)
        constant = key->valuestring;
    cJSON_Delete(settings);
    setCallbackKeyConstant(constant);
    if (!hasCallbackKeyConstant())
        writeLog("readCallbackKeySetting: no \"sdk_callback_key\" of 11 bytes in \"" + settingsPath +
                 "\"; the callback_key stays empty");
}

void readServerSettings(const std::string& settingsPath)
{
    SdkServerSettings read;
    cJSON* settings = parseSettingsFile(settingsPath);
    const cJSON* origin = cJSON_GetObjectItemCaseSensitive(settings, "sdk_server_origin");
    if (cJSON_IsString(origin) && origin->valuestring && isHttpsOrigin(origin->valuestring))
        read.origin = origin->valuestring;
    else if (origin)
        writeLog("readServerSettings: \"sdk_server_origin\" in \"" + settingsPath +
                 "\" is no https origin; no request is sent");
    const cJSON* timeout = cJSON_GetObjectItemCaseSensitive(settings, "sdk_http_timeout_seconds");
    if (cJSON_IsNumber(timeout) && std::floor(timeout->valuedouble) == timeout->valuedouble &&
        timeout->valuedouble >= 1 && timeout->valuedouble <= kMaxHttpTimeoutSeconds)
        read.timeoutSeconds = static_cast<long>(timeout->valuedouble);
    else if (timeout)
        writeLog("readServerSettings: \"sdk_http_timeout_seconds\" in \"" + settingsPath +
                 "\" is no whole number of seconds from 1 to " + std::to_string(kMaxHttpTimeoutSeconds) +
                 "; " + std::to_string(kDefaultHttpTimeoutSeconds) + " are used");
    const cJSON* caFile = cJSON_GetObjectItemCaseSensitive(settings, "extra_ca_file");
    if (cJSON_IsString(caFile) && caFile->valuestring)
        read.extraCaFile = caFile->valuestring;
    else if (caFile)
        writeLog("readServerSettings: \"extra_ca_file\" in \"" + settingsPath +
                 "\" is no text; it is ignored");
    const cJSON* hall = cJSON_GetObjectItemCaseSensitive(settings, "sdk_hall_page_origin");
    std::string hallOrigin;
    if (cJSON_IsString(hall) && hall->valuestring && isHttpsOrigin(hall->valuestring))
        hallOrigin = hall->valuestring;
    else if (hall)
        writeLog("readServerSettings: \"sdk_hall_page_origin\" in \"" + settingsPath +
                 "\" is no https origin; no privilege page is opened");
    const cJSON* hallPay = cJSON_GetObjectItemCaseSensitive(settings, "sdk_hall_pay_origin");
    std::string hallPayOrigin;
    if (cJSON_IsString(hallPay) && hallPay->valuestring && isHttpsOrigin(hallPay->valuestring))
        hallPayOrigin = hallPay->valuestring;
    else if (hallPay)
        writeLog("readServerSettings: \"sdk_hall_pay_origin\" in \"" + settingsPath +
                 "\" is no https origin; the hall's pay page is not opened");
    const cJSON* hallQueue = cJSON_GetObjectItemCaseSensitive(settings, "sdk_hall_queue_bytes");
    uint64_t hallQueueBytes = kDefaultHallQueueBytes;
    if (cJSON_IsNumber(hallQueue) && std::floor(hallQueue->valuedouble) == hallQueue->valuedouble &&
        hallQueue->valuedouble >= static_cast<double>(kMinHallQueueBytes) &&
        hallQueue->valuedouble <= static_cast<double>(kMaxHallQueueBytes))
        hallQueueBytes = static_cast<uint64_t>(hallQueue->valuedouble);
    else if (hallQueue)
        writeLog("readServerSettings: \"sdk_hall_queue_bytes\" in \"" + settingsPath +
                 "\" is no whole number of bytes from " + std::to_string(kMinHallQueueBytes) + " to " +
                 std::to_string(kMaxHallQueueBytes) + "; " + std::to_string(kDefaultHallQueueBytes) +
                 " are used");
    cJSON_Delete(settings);
    setSdkServerSettings(read);
    setSdkHallQueueBytes(hallQueueBytes);
    setSdkHallPageOrigin(hallOrigin);
    setSdkHallPayOrigin(hallPayOrigin);
}

} // namespace qznet
