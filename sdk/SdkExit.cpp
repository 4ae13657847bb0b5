// QZ_EXIT: the automatic logout report, the popups closed, and the channel's own way out.
#include "sdk/SdkExports.h"

#include "platform/msgloop/MsgLoop.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ShellProcess.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelHooks.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/GameWindow.h"
#include "sdk/PayWindowLibrary.h"
#include "sdk/SdkEnvironment.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace qznet
{

namespace
{

constexpr const char* kExitNotice = "{\"type\":1}";

bool exitIsRegularFile(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Step 4c: the game's launcher with the exit notice, from the executable's folder.
void exitStartLauncher()
{
    std::string folder = executableFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return;
    writeLog("Vesk_pc QZ_EXIT: curPath=" + folder);
    std::string ini = folder + "/QZSdk_config.ini";
    char cwd[4096];
    if (::getcwd(cwd, sizeof(cwd)))
    {
        const std::string current = std::string(cwd) + "/QZSdk_config.ini";
        if (::access(current.c_str(), F_OK) == 0)
            ini = current;
    }
    const std::u16string name16 =
        vorn::platform::Profile::readString(ini, u"vesk_pc", u"game_name", u"", 255).value;
    const std::string name = wideToUtf8(name16);
    // The name comes from a file that may lie in the current folder: it must not lead out of
    // the game's folder.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos)
    {
        writeLog("Vesk_pc QZ_EXIT: game_name \"" + name + "\" is refused: it leaves the game's folder");
        return;
    }
    const std::string launcher = folder + "/" + name + "_main";
    writeLog("Vesk_pc QZ_EXIT: exe=" + name + "_main param=" + kExitNotice);
    if (!exitIsRegularFile(launcher))
    {
        writeLog("Vesk_pc QZ_EXIT: \"" + launcher + "\" is no file; nothing is started");
        return;
    }
    // Not waited for: the launcher outlives the call and this library, which may be unloaded
    // while it runs, so nothing of the library is left to reap it.
    const int result =
        vorn::platform::ShellProcess::startDetached({launcher, kExitNotice}, folder) ? 0 : errno;
    writeLog("Vesk_pc QZ_EXIT: ShellExecute ret=" + std::to_string(result));
}

} // namespace

void qzExit()
{
    writeLog("--------------------------------QZ_EXIT");
    if (sIsLogined && !sLastRoleInfo.empty())
    {
        const std::string role = buildAutoRoleJson("5", sLastRoleInfo);
        writeLog("QZ_EXIT: 自动上报 event_type=5 -----" + role);
        sAutoRoleReport = true;
        qzUploadRole(role.c_str());
        sAutoRoleReport = false;
    }
    else
    {
        writeLog(std::string("QZ_EXIT: 跳过自动上报 event_type=5, sIsLogined=") +
                 (sIsLogined ? "true" : "false") +
                 " sLastRoleInfo.empty=" + (sLastRoleInfo.empty() ? "true" : "false"));
    }
    if (void* module = findLoadedPayWindowLibrary())
    {
        if (CloseAllWindowFunction close = payCloseFunction(module))
        {
            writeLog("QZ_EXIT: calling LORIMPay CloseAllWindow");
            close();
        }
        releaseLoadedPayWindowLibrary(module);
    }
    switch (sChannelID)
    {
    case KRGameChannelID:
    case MKChannelID:
    case GameTarnRgChannelID:
        // Without a visible game window the kill has nothing to act on; a thread timer of the
        // same id is not the channel's.
        if (const uintptr_t window = findMainWindow())
            vorn::msgloop::killTimer(window, kChannelTimerId);
        break;
    case GameTarnChannelID:
        LaunchTarnGame();
        break;
    case BrumePcChannelID:
    case VeskPcChannelID:
        exitStartLauncher();
        break;
    case GameTarnPLUChannelID:
        if (sTarnGameEngineHelper.initialised)
        {
            releaseGameEngine();
            // The flag stays set: a second call finds nothing more to release.
            sTarnGameEngineHelper.initialised = true;
        }
        break;
    default:
        break;
    }
}

} // namespace qznet
