#include "launcher/LauncherPaths.h"

#include "launcher/LauncherSettings.h"
#include "platform/shell/DesktopEntry.h"
#include "platform/shell/ShellFolders.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace launcher
{

std::string GetExeDir()
{
    char target[4097];
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof(target));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(target))
        return {};
    const std::string path(target, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string GetDesktopDir()
{
    return vorn::platform::ShellFolders::specialFolderPath(vorn::platform::CSIDL_DESKTOPDIRECTORY);
}

std::string GetProgramFilesX86Dir()
{
    // The first use of the settings hands the folder to the shell stand-in.
    LauncherSettings::current();
    return vorn::platform::ShellFolders::specialFolderPath(vorn::platform::CSIDL_PROGRAM_FILESX86);
}

std::string GetLocalAppDataDir()
{
    return vorn::platform::ShellFolders::specialFolderPath(vorn::platform::CSIDL_LOCAL_APPDATA);
}

bool DirectoryExists(const std::string& path)
{
    if (path.empty())
        return false;
    std::string probe = path;
    if (probe.size() > 1 && probe.back() == '/')
        probe.pop_back();
    struct stat info;
    return ::stat(probe.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeFolderWithParents(const std::string& path)
{
    if (path.empty())
    {
        errno = ENOENT;
        return false;
    }
    // Each prefix ending before a "/" in turn, then the whole path.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1))
    {
        const std::string folder = path.substr(0, end);
        if (!folder.empty() && folder.back() != '/' && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            break;
    }
    if (!DirectoryExists(path))
    {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

std::string LauncherDataFolder(std::string& problem)
{
    problem.clear();
    const std::string appData = GetLocalAppDataDir();
    if (appData.empty())
    {
        problem = "no local application data folder (XDG_DATA_HOME and HOME unset)";
        return {};
    }
    const std::string folder = appData + "/Vesk_Center";
    if (!MakeFolderWithParents(folder))
    {
        problem = "can't make the folder \"" + folder + "\": " + std::strerror(errno);
        return {};
    }
    return folder;
}

bool CreateShortcut(const std::string& shortcutPath, const std::string& targetPath,
                    const std::string& iconPath)
{
    constexpr std::string_view extension = ".desktop";
    std::string_view name = shortcutPath;
    if (const size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension)
        name.remove_suffix(extension.size());
    const size_t slash = targetPath.rfind('/');

    vorn::platform::DesktopEntry entry;
    entry.name = std::string(name);
    entry.target = targetPath;
    entry.icon = iconPath;
    entry.workingFolder = slash == std::string::npos ? targetPath : targetPath.substr(0, slash);
    return entry.save(shortcutPath);
}

} // namespace launcher
