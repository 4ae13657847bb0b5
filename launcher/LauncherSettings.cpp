#include "launcher/LauncherSettings.h"

#include "launcher/LauncherPaths.h"
#include "platform/logsink/LogSink.h"
#include "platform/regularfile/RegularFile.h"
#include "platform/shell/ShellFolders.h"

#include <json/json.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>

#include <sys/stat.h>

namespace launcher
{

namespace
{

// The settings are read while the log itself starts (its fallback folder), so their lines go
// through the platform sink, which reaches the launcher log once that exists.
void launcherSettingsLog(const std::string& line)
{
    vorn::platform::logLine(vorn::platform::LogSeverity::Error, "LauncherSettings: " + line);
}

void launcherSettingsText(const Json::Value& root, const char* name, const std::string& path,
                          std::string& field)
{
    if (!root.isMember(name))
        return;
    const Json::Value& value = root[name];
    if (value.isString())
        field = value.asString();
    else
        launcherSettingsLog("\"" + std::string(name) + "\" in \"" + path + "\" is no text; keeping \"" +
                            field + "\"");
}

std::mutex s_launcherSettingsMutex;
bool s_launcherSettingsLoaded = false;
LauncherSettings s_launcherSettings;

// Called with the mutex held.
void launcherSettingsApply(LauncherSettings settings)
{
    vorn::platform::ShellFolders::setProgramFilesFolder(settings.programFilesDir);
    s_launcherSettings = std::move(settings);
    s_launcherSettingsLoaded = true;
}

} // namespace

bool LauncherSettings::load(const std::string& path, LauncherSettings& out)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)
    {
        out = LauncherSettings();
        return true;
    }
    // Opened without blocking and read only when regular: the folder is the user's.
    std::string text;
    std::string why;
    if (!vorn::platform::readRegularFile(path, &text, kMaxFileBytes, &why))
    {
        launcherSettingsLog("\"" + path + "\" is no regular file of at most " +
                            std::to_string(kMaxFileBytes) + " bytes: " + why);
        return false;
    }

    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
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
    if (!parsed || !root.isObject())
    {
        launcherSettingsLog("\"" + path + "\" is not a JSON object" + (errors.empty() ? "" : ": " + errors));
        return false;
    }
    LauncherSettings read;
    launcherSettingsText(root, "program_files_dir", path, read.programFilesDir);
    launcherSettingsText(root, "launcher_log_fallback_dir", path, read.logFallbackDir);
    launcherSettingsText(root, "launcher_page_url", path, read.launcherPageUrl);
    launcherSettingsText(root, "extra_ca_file", path, read.extraCaFile);
    out = std::move(read);
    return true;
}

LauncherSettings LauncherSettings::current()
{
    std::lock_guard<std::mutex> lock(s_launcherSettingsMutex);
    if (!s_launcherSettingsLoaded)
    {
        LauncherSettings settings;
        const std::string folder = GetExeDir();
        if (!folder.empty())
            load(folder + "/" + std::string(kFileName), settings);
        launcherSettingsApply(std::move(settings));
    }
    return s_launcherSettings;
}

void LauncherSettings::install(LauncherSettings settings)
{
    std::lock_guard<std::mutex> lock(s_launcherSettingsMutex);
    launcherSettingsApply(std::move(settings));
}

} // namespace launcher
