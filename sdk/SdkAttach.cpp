#include "sdk/SdkAttach.h"

#include "platform/logsink/LogSink.h"
#include "platform/profile/Profile.h"
#include "sdk/Scramble.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"

#include <cjson/cJSON.h>

#include <sys/stat.h>

#include <climits>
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
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxSettingsBytes)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    text.resize(static_cast<size_t>(info.st_size));
    const size_t got = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    text.resize(got);
    return true;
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
    readCallbackKeySetting(executableFolder.empty() ? std::string()
                                                    : executableFolder + "vorn-settings.json");
}

void readCallbackKeySetting(const std::string& settingsPath)
{
    std::string text;
    std::string constant;
    if (!settingsPath.empty() && readSettingsText(settingsPath, text))
    {
        cJSON* settings = cJSON_ParseWithLength(text.data(), text.size());
        const cJSON* key = cJSON_GetObjectItemCaseSensitive(settings, "sdk_callback_key");
        if (cJSON_IsString(key) && key->valuestring)
            constant = key->valuestring;
        cJSON_Delete(settings);
    }
    setCallbackKeyConstant(constant);
    if (!hasCallbackKeyConstant())
        writeLog("readCallbackKeySetting: no \"sdk_callback_key\" of 11 bytes in \"" + settingsPath +
                 "\"; the callback_key stays empty");
}

} // namespace qznet
