#include "platform/shell/ShellFolders.h"

#include "platform/logsink/LogSink.h"
#include "platform/regularfile/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include <unistd.h>

namespace vorn::platform
{

namespace
{

constexpr size_t kUserDirsMaxBytes = 64 * 1024;

std::mutex s_programFilesMutex;
std::string s_programFilesFolder = "/opt";

std::string shellFoldersHome()
{
    const char* home = std::getenv("HOME");
    return home ? std::string(home) : std::string();
}

// An absolute folder from the environment, else empty.
std::string shellFoldersAbsoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string shellFoldersWithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A folder under `base` ("/" included), or empty when `base` is.
std::string shellFoldersJoin(std::string base, const char* name)
{
    if (base.empty())
        return {};
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/" + name;
}

// The value of `key` in user-dirs.dirs: KEY="$HOME/Desktop" or KEY="/abs/path", with "\"
// taking the next character as it is. Empty when the file or the line is missing or is not of
// that form, or when it needs HOME and HOME is unset.
std::string shellFoldersUserDir(std::string_view key)
{
    std::string config = shellFoldersAbsoluteVariable("XDG_CONFIG_HOME");
    const std::string home = shellFoldersHome();
    if (config.empty())
    {
        if (home.empty())
            return {};
        config = home + "/.config";
    }
    // The user's config folder: a FIFO or a device there is no file to wait on.
    const std::string path = config + "/user-dirs.dirs";
    std::string why;
    std::FILE* file = vorn::platform::openRegularFileStream(path, &why);
    if (!file)
    {
        if (::access(path.c_str(), F_OK) == 0 || errno != ENOENT)
            vorn::platform::logLine(vorn::platform::LogSeverity::Warning,
                                    "ShellFolders: \"" + path + "\" not read: " + why);
        return {};
    }
    std::string text(kUserDirsMaxBytes + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    if (text.size() > kUserDirsMaxBytes)
        return {};

    std::string_view rest = text;
    std::string found;
    while (!rest.empty())
    {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.substr(0, key.size()) != key || line.substr(key.size(), 2) != "=\"")
            continue;
        line.remove_prefix(key.size() + 2);
        std::string path;
        if (line.substr(0, 5) == "$HOME" && (line.substr(5, 1) == "/" || line.substr(5, 1) == "\""))
        {
            if (home.empty())
                return {};
            path = home;
            line.remove_prefix(5);
        }
        else if (line.empty() || line.front() != '/')
            continue;
        bool closed = false;
        for (size_t i = 0; i < line.size() && !closed; ++i)
        {
            if (line[i] == '\\' && i + 1 < line.size())
                path += line[++i];
            else if (line[i] == '"')
                closed = true;
            else
                path += line[i];
        }
        if (closed)
            found = path;
    }
    return found;
}

std::string shellFoldersFromHome(const char* userDirKey, const char* fallbackName)
{
    std::string path = shellFoldersUserDir(userDirKey);
    if (!path.empty())
        return shellFoldersWithoutTrailingSlash(path);
    return shellFoldersJoin(shellFoldersHome(), fallbackName);
}

} // namespace

std::string ShellFolders::specialFolderPath(int csidl)
{
    switch (csidl)
    {
    case CSIDL_LOCAL_APPDATA:
    {
        const std::string data = shellFoldersAbsoluteVariable("XDG_DATA_HOME");
        if (!data.empty())
            return shellFoldersWithoutTrailingSlash(data);
        return shellFoldersJoin(shellFoldersHome(), ".local/share");
    }
    case CSIDL_DESKTOPDIRECTORY:
        return shellFoldersFromHome("XDG_DESKTOP_DIR", "Desktop");
    case CSIDL_PERSONAL:
        return shellFoldersFromHome("XDG_DOCUMENTS_DIR", "Documents");
    case CSIDL_PROGRAM_FILESX86:
    {
        std::lock_guard<std::mutex> lock(s_programFilesMutex);
        return s_programFilesFolder;
    }
    default:
        logLine(LogSeverity::Warning, "ShellFolders: folder id " + std::to_string(csidl) +
                                          " has no Linux form; giving an empty path");
        return {};
    }
}

void ShellFolders::setProgramFilesFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(s_programFilesMutex);
    s_programFilesFolder = folder.empty() ? std::string("/opt") : shellFoldersWithoutTrailingSlash(folder);
}

} // namespace vorn::platform
