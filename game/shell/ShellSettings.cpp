#include "game/shell/ShellSettings.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "platform/libloader/LibraryLoader.h"
#include "platform/regularfile/RegularFile.h"
#include "platform/typedjson/TypedJson.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include <sys/stat.h>

namespace
{
std::mutex s_shellSettingsMutex;

ShellSettings& shellSettingsInstance()
{
    static ShellSettings settings;
    return settings;
}

bool isHexText(const std::string& text)
{
    return std::all_of(
        text.begin(), text.end(),
        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

// A protocol key member: -1 is the mark of an absent one. The value itself is a key and
// never reaches the log.
std::optional<uint16_t> shellSettingsProtocolKey(const std::string& path, const char* member, int value)
{
    if (value >= 0 && value <= 0xFFFF)
        return static_cast<uint16_t>(value);
    if (value != -1)
        AXLOGE("{}ShellSettings: \"{}\" in \"{}\" is outside 0..65535; the game network client will not "
               "connect\n",
               member, path);
    return std::nullopt;
}
} // namespace

bool ShellSettings::load(const std::string& path, ShellSettings& out)
{
    // Opened without blocking and read only when it is a regular file of a settings file's
    // size: a FIFO put in its place would keep the client from starting.
    std::string text;
    std::string why;
    if (!vorn::platform::readRegularFile(path, &text, kMaxFileBytes, &why))
    {
        struct stat info
        {
        };
        if (::stat(path.c_str(), &info) != 0 && errno == ENOENT)
        {
            out = ShellSettings();
            return true;
        }
        AXLOGE("{}ShellSettings: can't read \"{}\": {}\n", path, why);
        return false;
    }

    ShellSettings read;
    std::string developerAccessCode, salt, blobSecret;
    bool hasDeveloperAccessCode = false, hasSalt = false, hasBlobSecret = false;
    // Below the range: an absent member stays out of it.
    int senderValue = -1, keyConstant = -1;
    ax::typedjson::Schema crash;
    crash.text("host", &read.crashUpload.host)
        .text("access_key_id", &read.crashUpload.accessKeyId)
        .text("secret_key", &read.crashUpload.secretKey);
    ax::typedjson::Schema schema;
    schema.text("developer_access_code", &developerAccessCode, &hasDeveloperAccessCode)
        .text("launch_signature_salt", &salt, &hasSalt)
        .text("package_info_host", &read.packageInfoHost)
        .text("extra_ca_file", &read.extraCaFile)
        .text("user_config_key", &read.userConfigKey)
        .text("signed_zip_key", &read.signedZipKey)
        .text("blob_master_secret", &blobSecret, &hasBlobSecret)
        .text("resource_private_key_file", &read.resourcePrivateKeyFile)
        .text("preset_resource_key", &read.presetResourceKey)
        .object("crash_upload", &crash)
        .integer("net_sender_value", &senderValue)
        .integer("net_key_constant", &keyConstant)
        .integer("net_queue_messages", &read.netQueueMessages)
        .integer("net_queue_bytes", &read.netQueueBytes)
        .integer("net_send_queue_bytes", &read.netSendQueueBytes)
        .integer("download_deadline_seconds", &read.downloadDeadlineSeconds)
        .integer("download_deadline_seconds_per_4mib", &read.downloadDeadlineSecondsPer4MiB)
        .integer("download_floor_bytes", &read.downloadFloorBytes)
        .integer("download_floor_seconds", &read.downloadFloorSeconds)
        .integer("unpack_ratio", &read.unpackRatio)
        .integer("unpack_cap_mib", &read.unpackCapMiB)
        .integer("font_atlas_idle_cache", &read.fontAtlasIdleCache)
        .integer("label_texture_budget_mib", &read.labelTextureBudgetMiB);
    std::string error;
    if (!ax::typedjson::read(text, schema, &error))
    {
        AXLOGE("{}ShellSettings: \"{}\" is not a valid settings file: {}\n", path, error);
        return false;
    }
    if (hasDeveloperAccessCode)
        read.developerAccessCode = developerAccessCode;
    if (hasSalt)
        read.launchSignatureSalt = salt;
    if (hasBlobSecret)
    {
        if (blobSecret.size() == 64 && isHexText(blobSecret))
            read.blobMasterSecret = blobSecret;
        else
            AXLOGE("{}ShellSettings: \"blob_master_secret\" in \"{}\" is not 64 hexadecimal characters; "
                   "encrypted "
                   "blobs will not decrypt\n",
                   path);
    }
    for (const auto& [member, value] :
         {std::pair{"net_queue_messages", &read.netQueueMessages},
          std::pair{"net_queue_bytes", &read.netQueueBytes},
          std::pair{"net_send_queue_bytes", &read.netSendQueueBytes},
          std::pair{"download_deadline_seconds", &read.downloadDeadlineSeconds},
          std::pair{"download_deadline_seconds_per_4mib", &read.downloadDeadlineSecondsPer4MiB},
          std::pair{"download_floor_bytes", &read.downloadFloorBytes},
          std::pair{"download_floor_seconds", &read.downloadFloorSeconds},
          std::pair{"unpack_ratio", &read.unpackRatio}, std::pair{"unpack_cap_mib", &read.unpackCapMiB},
          std::pair{"font_atlas_idle_cache", &read.fontAtlasIdleCache},
          std::pair{"label_texture_budget_mib", &read.labelTextureBudgetMiB}})
    {
        if (*value < 0)
        {
            AXLOGE("{}ShellSettings: \"{}\" in \"{}\" is {}, below 0; the default is taken\n", member, path,
                   *value);
            *value = 0;
        }
    }
    read.netSenderValue = shellSettingsProtocolKey(path, "net_sender_value", senderValue);
    read.netKeyConstant = shellSettingsProtocolKey(path, "net_key_constant", keyConstant);
    out = std::move(read);
    return true;
}

void ShellSettings::applyResourceKeys() const
{
    auto* files = ax::FileUtils::getInstance();
    if (!resourcePrivateKeyFile.empty())
    {
        std::string pem;
        std::string why;
        if (!vorn::platform::readRegularFile(resourcePrivateKeyFile, &pem, kMaxKeyFileBytes, &why) ||
            pem.empty())
            AXLOGE("{}ShellSettings: can't read the resource key file \"{}\"{}\n", resourcePrivateKeyFile,
                   why.empty() ? std::string() : ": " + why);
        else
            files->setResourcePrivateKey(pem);
    }
    if (!presetResourceKey.empty())
        files->setPresetResourceKey(presetResourceKey);
}

std::string ShellSettings::defaultPath()
{
    return ax::LibraryLoader::executableFolder() + std::string(kFileName);
}

const ShellSettings& ShellSettings::current()
{
    std::lock_guard lock(s_shellSettingsMutex);
    return shellSettingsInstance();
}

void ShellSettings::install(ShellSettings settings)
{
    std::lock_guard lock(s_shellSettingsMutex);
    shellSettingsInstance() = std::move(settings);
}
