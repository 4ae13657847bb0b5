#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The shell's settings file, "vorn-settings.json" beside the executable, read once at start
// by the entry point. A missing file or member gives the default named below. No value of
// it is ever written to a log line.
struct ShellSettings
{
    struct CrashUpload
    {
        std::string host;
        std::string accessKeyId;
        std::string secretKey;
    };

    // Absent: developer mode is off and a start without the SDK library is refused.
    std::optional<std::string> developerAccessCode;
    // Absent: every launch-parameter object is refused.
    std::optional<std::string> launchSignatureSalt;
    // The host of the package information's "init_url".
    std::string packageInfoHost = "127.0.0.1";
    // A CA bundle trusted in addition to the system store (HTTPS fetches of the shell).
    std::string extraCaFile;
    // XXTEA keys of the user settings file and of signed zips; the installed file carries
    // the shipped values.
    std::string userConfigKey;
    std::string signedZipKey;
    // 64 hexadecimal characters; absent or malformed: every encrypted blob fails.
    std::optional<std::string> blobMasterSecret;
    std::string resourcePrivateKeyFile;
    std::string presetResourceKey;
    CrashUpload crashUpload;
    // The game-server protocol's sender value and key constant (servers must match them);
    // absent or outside 0..65535: the network client refuses to connect.
    std::optional<uint16_t> netSenderValue;
    std::optional<uint16_t> netKeyConstant;
    // Bounds against servers that send or unpack without end; 0 (absent) gives the client's
    // own default, named after each, and a negative value is refused with one line.
    // The messages a game connection holds for the scripts: 10,000, of 32 MiB of blocks.
    int netQueueMessages = 0;
    int netQueueBytes = 0;
    // The bytes of frames a game connection holds to be sent: 8 MiB.
    int netSendQueueBytes = 0;
    // One resource download's deadline: 120 s, plus 60 s for each 4 MiB of its size.
    int downloadDeadlineSeconds = 0;
    int downloadDeadlineSecondsPer4MiB = 0;
    // The floor of progress of every download: at least 1,024 bytes in each window of 30 s.
    int downloadFloorBytes = 0;
    int downloadFloorSeconds = 0;
    // What an update package may unpack to: 64 times its size, at most 4,096 MiB.
    int unpackRatio = 0;
    int unpackCapMiB = 0;
    // The font atlases no label uses that stay for the next label that asks: 4.
    int fontAtlasIdleCache = 0;
    // What all labels and rich texts hold in textures and the atlases they use: 256 MiB.
    int labelTextureBudgetMiB = 0;

    static constexpr std::string_view kFileName = "vorn-settings.json";
    // Reads past these fail with one line: the settings file and the resource key file.
    static constexpr size_t kMaxFileBytes = size_t{1} << 20;
    static constexpr size_t kMaxKeyFileBytes = size_t{64} << 10;

    // Reads a settings document; false (settings left as they were, one log line naming
    // the file and the fault) when it is not valid, no regular file or over kMaxFileBytes. A missing file
    // gives the defaults and true.
    static bool load(const std::string& path, ShellSettings& out);
    // Hands the resource key pair to the file layer: the PEM text of
    // resource_private_key_file (one log line naming the file when it can't be read) and
    // preset_resource_key; empty members hand over nothing.
    void applyResourceKeys() const;
    // The settings file's path beside the executable.
    static std::string defaultPath();

    // The process's settings: the defaults until install replaces them.
    static const ShellSettings& current();
    static void install(ShellSettings settings);
};
