#include "platform/shell/ShellProcess.h"

#include "platform/logsink/LogSink.h"

#include <cerrno>
#include <cstring>

#include <spawn.h>

extern char** environ;

namespace vorn::platform
{

int ShellProcess::start(const std::vector<std::string>& arguments, const std::string& workingFolder)
{
    if (arguments.empty() || arguments[0].empty())
    {
        logLine(LogSeverity::Error, "ShellProcess: refusing to start a program without a path");
        return -1;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int rc =
        workingFolder.empty() ? 0 : posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = -1;
    if (rc == 0)
        rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
    {
        logLine(LogSeverity::Error, "ShellProcess: can't start \"" + arguments[0] + "\" in \"" +
                                        workingFolder + "\": " + std::strerror(rc));
        errno = rc;
        return -1;
    }
    return static_cast<int>(pid);
}

} // namespace vorn::platform
