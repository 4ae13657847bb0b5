#include "platform/shell/ShellProcess.h"

#include "platform/logsink/LogSink.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

bool ShellProcess::startDetached(const std::vector<std::string>& arguments, const std::string& workingFolder)
{
    if (arguments.empty() || arguments[0].empty())
    {
        logLine(LogSeverity::Error, "ShellProcess: refusing to start a program without a path");
        errno = EINVAL;
        return false;
    }
    // Everything is ready before the fork: between fork and exec only async-signal-safe calls.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const char* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

    // The grandchild reports a failed chdir or exec through this pipe; a successful exec
    // closes it empty.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
    {
        const int error = errno;
        logLine(LogSeverity::Error,
                "ShellProcess: can't start \"" + arguments[0] + "\": " + std::strerror(error));
        errno = error;
        return false;
    }
    const pid_t middle = ::fork();
    if (middle == 0)
    {
        ::close(report[0]);
        if (::fork() == 0)
        {
            int error = 0;
            if (folder && ::chdir(folder) != 0)
                error = errno;
            else
            {
                ::execve(argv[0], argv.data(), environ);
                error = errno;
            }
            [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof(error));
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int error = 0;
    if (middle < 0)
        error = errno;
    else
    {
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR)
        {
        }
        ssize_t got;
        while ((got = ::read(report[0], &error, sizeof(error))) < 0 && errno == EINTR)
        {
        }
        if (got != static_cast<ssize_t>(sizeof(error)))
            error = 0;
    }
    ::close(report[0]);
    if (error != 0)
    {
        logLine(LogSeverity::Error, "ShellProcess: can't start \"" + arguments[0] + "\" in \"" +
                                        workingFolder + "\": " + std::strerror(error));
        errno = error;
        return false;
    }
    return true;
}

} // namespace vorn::platform
