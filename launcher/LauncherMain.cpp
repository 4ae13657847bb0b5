#include "launcher/LauncherMain.h"

#include "launcher/GameLoaderWnd.h"
#include "launcher/LauncherCommand.h"
#include "launcher/LauncherPaths.h"
#include "launcher/LauncherSettings.h"
#include "launcher/Logger.h"
#include "platform/webview/WebBrowserUI.h"
#include "platform/winipc/WinIpc.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

void registerLauncherSkins();

namespace launcher
{

namespace
{

constexpr const char* kLauncherMutexName = "vorn_main.exe";

// The named mutex: an flock on a file of the data folder, held (close-on-exec, so the client
// never inherits it) for the process's life. False when another launcher holds it.
bool launcherMainTakeMutex(const std::string& dataFolder)
{
    if (dataFolder.empty())
    {
        LAUNCHER_LOG(0, "no data folder for vorn_main.lock; going on as the first instance");
        return true;
    }
    const std::string path = dataFolder + "/vorn_main.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
    {
        LAUNCHER_LOG(0, "can't open \"" + path + "\": " + std::strerror(errno) +
                            "; going on as the first instance");
        return true;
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
    const std::string appData = GetLocalAppDataDir();
    const std::string dataFolder = appData.empty() ? std::string() : appData + "/Vesk_Center";
    std::string logFolder = dataFolder.empty() ? std::string() : dataFolder + "/Log/";
    if (!dataFolder.empty())
    {
        if (!DirectoryExists(dataFolder))
            ::mkdir(dataFolder.c_str(), 0700);
        if (!DirectoryExists(logFolder))
            ::mkdir(logFolder.c_str(), 0700);
    }
    Logger::initializePathDir(logFolder);
    LAUNCHER_LOG(2, "Logger::initializePathDir:" + logFolder);

    if (!launcherMainTakeMutex(dataFolder))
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
