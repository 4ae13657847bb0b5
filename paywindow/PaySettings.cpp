/*
 * Finds a JSON settings file in the running program's folder and returns one string member of it.
 * Each failure gives an empty text, so a caller cannot tell a missing file from a broken one; only
 * the log can. The file is read anew on each call.
 */
#include "paywindow/PaySettings.h"

#include "platform/logsink/LogSink.h"
#include "platform/regularfile/RegularFile.h"

#include <json/json.h>

#include <algorithm>
#include <memory>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

using vorn::platform::logLine;
using vorn::platform::LogSeverity;

namespace
{
constexpr size_t kPaySettingsMaxBytes = 1 << 20;

std::string paySettingsPath()
{
    char path[PATH_MAX];
    // The link names the running executable, not this library. readlink adds no terminating zero,
    // so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    std::string exe(path, static_cast<size_t>(length));
    const size_t slash = exe.rfind('/');
    // The slash stays: "/opt/game/client" gives "/opt/game/vorn-settings.json".
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1) + "vorn-settings.json";
}
} // namespace

std::string payExtraCaFile()
{
    const std::string path = paySettingsPath();
    struct stat info
    {
    };
    // Having no settings file is a normal case and ends here without a log line.
    if (path.empty() || ::lstat(path.c_str(), &info) != 0)
        return {};
    // The file sits in the game's folder, which its user can change: a FIFO, a directory or a
    // device there is read as no settings at all, and nothing the reader throws leaves the
    // library's exports.
    std::string text;
    std::string why;
    if (!vorn::platform::readRegularFile(path, &text, kPaySettingsMaxBytes, &why))
    {
        logLine(LogSeverity::Warning, "LORIMPay: settings \"" + path + "\" not read: " + why);
        return {};
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Deeper nesting makes the reader throw instead of returning false, which is why the parse
    // sits in a try block.
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    try
    {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    }
    catch (const Json::Exception& error)
    {
        errors = error.what();
    }
    // An array or a number is valid JSON too, but looking up a member in it would throw outside
    // the try block.
    if (!parsed || !root.isObject())
    {
        // The reader's report can span several lines; it is flattened, then cut to 200 characters,
        // to stay one log line.
        std::replace(errors.begin(), errors.end(), '\n', ' ');
        logLine(LogSeverity::Warning, "LORIMPay: settings \"" + path + "\" is no JSON object" +
                                          (errors.empty() ? "" : ": " + errors.substr(0, 200)));
        return {};
    }
    // On a missing member this lookup adds a null one to `root`, which is no string and so gives
    // the empty text.
    const Json::Value& ca = root["extra_ca_file"];
    return ca.isString() ? ca.asString() : std::string();
}
