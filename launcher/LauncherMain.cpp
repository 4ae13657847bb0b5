#include "launcher/LauncherMain.h"

#include "launcher/GameLoaderWnd.h"
#include "launcher/LauncherCommand.h"
#include "launcher/LauncherPaths.h"
#include "launcher/LauncherSettings.h"
#include "launcher/Logger.h"
#include "platform/webview/WebBrowserUI.h"
#include "platform/winipc/WinIpc.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

void registerLauncherSkins();

namespace launcher
{

namespace
{

constexpr const char* kLauncherMutexName = "vorn_main.exe";

// Where the data folder cannot be had, the mutex is an abstract Unix socket: it needs no
// folder, the kernel frees it with the process, and only one process can bind a name. The name
// carries the user and the data folder the launcher meant to use, as the lock file's path does.
bool launcherMainTakeSocketMutex(const std::string& intendedFolder)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        LAUNCHER_LOG(0, std::string("can't make the mutex socket: ") + std::strerror(errno) +
                            "; going on as the first instance");
        return true;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = std::string(kLauncherMutexName) + "." + std::to_string(::getuid()) + "." +
                             std::to_string(std::hash<std::string>{}(intendedFolder));
    // sun_path[0] stays 0: the abstract namespace.
    std::memcpy(address.sun_path + 1, name.data(), std::min(name.size(), sizeof(address.sun_path) - 1));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                               std::min(name.size(), sizeof(address.sun_path) - 1));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return true; // held, like the lock file, for the process's life
    const bool held = errno == EADDRINUSE;
    if (!held)
        LAUNCHER_LOG(0, std::string("can't bind the mutex socket: ") + std::strerror(errno) +
                            "; going on as the first instance");
    ::close(fd);
    return !held;
}

// The named mutex: an flock on a file of the data folder, held (close-on-exec, so the client
// never inherits it) for the process's life. False when another launcher holds it.
bool launcherMainTakeMutex(const std::string& dataFolder, const std::string& intendedFolder)
{
    if (dataFolder.empty())
    {
        LAUNCHER_LOG(0, "no data folder for vorn_main.lock; the mutex is a socket");
        return launcherMainTakeSocketMutex(intendedFolder);
    }
    const std::string path = dataFolder + "/vorn_main.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
    {
        LAUNCHER_LOG(0, "can't open \"" + path + "\": " + std::strerror(errno) + "; the mutex is a socket");
        return launcherMainTakeSocketMutex(intendedFolder);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return !held;
}

} // namespace

int wWinMain(const std::vector<std::string>& arguments)
{
    // Without a home nothing is made at the file system's root; the log falls back.
    std::string folderProblem;
    const std::string dataFolder = LauncherDataFolder(folderProblem);
    std::string logFolder = dataFolder.empty() ? std::string() : dataFolder + "/Log/";
    if (!logFolder.empty() && !MakeFolderWithParents(dataFolder + "/Log"))
    {
        folderProblem = "can't make the folder \"" + logFolder + "\": " + std::strerror(errno);
        logFolder.clear();
    }
    Logger::initializePathDir(logFolder);
    if (!folderProblem.empty())
        LAUNCHER_LOG(0, folderProblem);
    LAUNCHER_LOG(2, "Logger::initializePathDir:" + logFolder);

    const std::string appData = GetLocalAppDataDir();
    if (!launcherMainTakeMutex(dataFolder, appData.empty() ? std::string() : appData + "/Vesk_Center"))
    {
        LAUNCHER_LOG(2, std::string("CreateMutex ERROR_ALREADY_EXISTS:") + kLauncherMutexName);
        const vorn::winipc::RemoteWindow first = vorn::winipc::FindWindow(GameTitle());
        if (vorn::winipc::IsWindow(first))
        {
            LAUNCHER_LOG(2, "FindWindow:" + GameTitle());
            vorn::winipc::PostMessage(first, WM_LOADER_ACTIVATE, 0, 0);
        }
        return 0;
    }
    LAUNCHER_LOG(2, std::string("CreateMutex not ERROR_ALREADY_EXISTS:") + kLauncherMutexName);

    std::u16string cmdText;
    if (!ParseCmdParam(cmdText, arguments))
    {
        LAUNCHER_LOG(0, "ParseCmdParam false");
        return 0;
    }
    switch (IsGameExit(cmdText))
    {
    case 1:
        return 0;
    case 2:
        return 100;
    default:
        break;
    }

    registerLauncherSkins();
    DuiLib::CWebBrowserUI::SetExtraCaFile(LauncherSettings::current().extraCaFile);
    // The page keeps its cookies and cache in the data folder. Where that could not be made
    // the web view logs the folder it meant and runs on a temporary one.
    const std::string intended = appData.empty() ? std::string() : appData + "/Vesk_Center";
    std::string webFolder = dataFolder.empty() ? intended : dataFolder;
    if (!webFolder.empty())
        webFolder += "/webview";
    DuiLib::CWebBrowserUI::SetDataFolder(webFolder);
    auto* window = new GameLoaderWnd(cmdText);
    // Made without WS_VISIBLE: the window shows itself once the page is ready, and a start
    // without the page must never map it.
    if (!window->Create(0, GameTitle(), DuiLib::WS_OVERLAPPEDWINDOW, 0))
    {
        LAUNCHER_LOG(0, "GameLoaderWnd Create false");
        delete window;
        return 0;
    }
    window->CenterWindow();
    vorn::msgloop::runModal([] { return false; });
    return 0;
}

} // namespace launcher
