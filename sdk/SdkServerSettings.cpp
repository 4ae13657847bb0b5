/*
 * Holds the server settings, the two hall origins and the hall queue limit for the whole process,
 * and checks the form of an https origin. Getters return copies and setters replace whole values
 * under one shared mutex, so a reader on another thread never sees a half-written text. Nothing is
 * validated on storing.
 */
#include "sdk/SdkServerSettings.h"

#include <mutex>

namespace qznet
{

namespace
{
// Guards all four stored values; the stored...() functions return bare references and must be
// called with it held.
std::mutex s_serverSettingsMutex;

// Built on first use: the library's attach sets it before the module's other variables may
// have been initialised.
SdkServerSettings& storedServerSettings()
{
    static SdkServerSettings settings;
    return settings;
}
std::string& storedHallPageOrigin()
{
    static std::string origin;
    return origin;
}
std::string& storedHallPayOrigin()
{
    static std::string origin;
    return origin;
}
uint64_t& storedHallQueueBytes()
{
    static uint64_t bytes = kDefaultHallQueueBytes;
    return bytes;
}
} // namespace

SdkServerSettings sdkServerSettings()
{
    std::lock_guard lock(s_serverSettingsMutex);
    return storedServerSettings();
}

void setSdkServerSettings(const SdkServerSettings& settings)
{
    std::lock_guard lock(s_serverSettingsMutex);
    storedServerSettings() = settings;
}

std::string sdkHallPageOrigin()
{
    std::lock_guard lock(s_serverSettingsMutex);
    return storedHallPageOrigin();
}

void setSdkHallPageOrigin(const std::string& origin)
{
    std::lock_guard lock(s_serverSettingsMutex);
    storedHallPageOrigin() = origin;
}

std::string sdkHallPayOrigin()
{
    std::lock_guard lock(s_serverSettingsMutex);
    return storedHallPayOrigin();
}

void setSdkHallPayOrigin(const std::string& origin)
{
    std::lock_guard lock(s_serverSettingsMutex);
    storedHallPayOrigin() = origin;
}

uint64_t sdkHallQueueBytes()
{
    std::lock_guard lock(s_serverSettingsMutex);
    return storedHallQueueBytes();
}

void setSdkHallQueueBytes(uint64_t bytes)
{
    std::lock_guard lock(s_serverSettingsMutex);
    storedHallQueueBytes() = bytes;
}

bool isHttpsOrigin(const std::string& text)
{
    constexpr std::string_view scheme = "https://";
    if (text.size() <= scheme.size() || text.compare(0, scheme.size(), scheme) != 0)
        return false;
    for (size_t i = scheme.size(); i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= ' ' || c == 0x7F || c == '/' || c == '?' || c == '#' || c == '\\' || c == '@')
            return false;
    }
    return true;
}

} // namespace qznet
