#include "sdk/SdkEnvironment.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>

namespace qznet
{

namespace
{
std::atomic<WallClock> s_wallClock{nullptr};
std::mutex s_folderMutex;
// Built on first use: the library's attach reads it before the module's other variables may
// have been initialised.
std::string& executableFolderOverride()
{
    static std::string folder;
    return folder;
}
} // namespace

std::chrono::system_clock::time_point wallClockNow()
{
    const WallClock clock = s_wallClock.load();
    return clock ? clock() : std::chrono::system_clock::now();
}

void setWallClock(WallClock clock)
{
    s_wallClock.store(clock);
}

std::string executableFolder()
{
    {
        std::lock_guard lock(s_folderMutex);
        if (!executableFolderOverride().empty())
            return executableFolderOverride();
    }
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path)
        return {};
    std::string folder(path, static_cast<size_t>(length));
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return {};
    folder.resize(slash + 1);
    return folder;
}

void setExecutableFolder(const std::string& folder)
{
    std::lock_guard lock(s_folderMutex);
    std::string& override = executableFolderOverride();
    override = folder;
    if (!folder.empty() && folder.back() != '/')
        override.push_back('/');
}

} // namespace qznet
