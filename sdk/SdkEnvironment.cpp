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
// Constant-initialised: the library's attach reads it before dynamic initialisation runs.
std::string s_executableFolderOverride;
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
        if (!s_executableFolderOverride.empty())
            return s_executableFolderOverride;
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
    s_executableFolderOverride = folder;
    if (!folder.empty() && folder.back() != '/')
        s_executableFolderOverride.push_back('/');
}

} // namespace qznet
