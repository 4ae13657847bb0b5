// The game client's entry point: crash handlers, the settings file, the command line and
// the launch gate, then the application loop. Exit codes: 255 (-1) no command line or
// access refused, 1 a third running client or a failed start-up script, 0 a normal end.

#include "app/AppDelegate.h"
#include "engine/base/Application.h"
#include "engine/base/Log.h"
#include "game/shell/CommandLineArgs.h"
#include "game/shell/CrashReporter.h"
#include "game/shell/LaunchGate.h"
#include "game/shell/PlatformAdapterWin32.h"
#include "game/shell/ShellSettings.h"
#include "platform/libloader/LibraryLoader.h"

#include <sys/stat.h>

#include <string>

namespace
{

constexpr int kExitRefused = -1;
constexpr int kExitTooManyInstances = 1;
constexpr int kExitStartupFailed = 1;

// Filled once by parseCommandLine; read only here.
CommandLineArgs commandLineArgs;

void loadSettings()
{
    const std::string path = ShellSettings::defaultPath();
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        AXLOGW("{}vorn: no settings file \"{}\"; the built-in defaults apply\n", path);
    ShellSettings settings;
    // An invalid file is named in its own log line and leaves the defaults.
    ShellSettings::load(path, settings);
    ShellSettings::install(settings);
    ShellSettings::current().applyResourceKeys();
}

} // namespace

int main(int argc, char** argv)
{
    installCrashHandlers("");
    loadSettings();

    const std::string commandLine = joinCommandLineArguments(argc, argv);
    parseCommandLine(commandLineArgs, commandLine.c_str());
    if (commandLineArgs.text.empty())
    {
        AXLOGE("{}vorn: started without a command line; expected launch options or a launch object\n");
        return kExitRefused;
    }

    const auto& accessCode = ShellSettings::current().developerAccessCode;
    const bool developerMode = launchgate::developerModeOn(commandLineArgs.table, accessCode);

    if (!developerMode)
    {
        const std::string name = launchgate::ownExecutableName();
        const int running =
            name.empty() ? -1 : launchgate::countProcessesNamed(name, launchgate::kInstanceLimit);
        if (running > launchgate::kInstanceLimit)
        {
            AXLOGE("{}vorn: {} clients named \"{}\" already run; at most {} may\n", running - 1, name,
                   launchgate::kInstanceLimit);
            return kExitTooManyInstances;
        }
    }

    if (!commandLineArgs.isJson)
    {
        if (launchgate::channelSdkPresent(ax::LibraryLoader::executableFolder()))
        {
            launchgate::handOptionsToAdapter(commandLineArgs.table, *PlatformAdapterWin32::GetInstance());
        }
        else if (!launchgate::accessCodeMatches(commandLineArgs.table, accessCode))
        {
            AXLOGE("{}vorn: the channel SDK library is not beside the executable and \"sign\" is not the "
                   "developer access code; the start is refused\n");
            return kExitRefused;
        }
    }

    int result = 0;
    {
        AppDelegate app;
        if (commandLineArgs.isJson && !ax::Application::getInstance()->initCommandLine(commandLineArgs.text))
            return kExitRefused;
        result = ax::Application::getInstance()->run();
        // A failed start-up script ends the client with 1 also after its error window closed.
        if (app.hasStartupFailed() && result == 0)
            result = kExitStartupFailed;
    }
    return result;
}
