#include "paywindow/PaySettings.h"

#include "platform/logsink/LogSink.h"

#include <json/json.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

using vorn::platform::logLine;
using vorn::platform::LogSeverity;

namespace
{
constexpr off_t kPaySettingsMaxBytes = 1 << 20;

std::string paySettingsPath()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    std::string exe(path, static_cast<size_t>(length));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1) + "vorn-settings.json";
}
} // namespace

std::string payExtraCaFile()
{
    const std::string path = paySettingsPath();
    struct stat info
    {
    };
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return {};
    if (!S_ISREG(info.st_mode) || info.st_size > kPaySettingsMaxBytes)
    {
        logLine(LogSeverity::Warning, "LORIMPay: settings \"" + path + "\" is no file of at most 1 MiB");
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    std::istringstream stream(text);
    if (!Json::parseFromStream(builder, stream, &root, &errors) || !root.isObject())
    {
        logLine(LogSeverity::Warning, "LORIMPay: settings \"" + path + "\" is no JSON object");
        return {};
    }
    const Json::Value& ca = root["extra_ca_file"];
    return ca.isString() ? ca.asString() : std::string();
}
