#include "platform/shellopen/ShellOpen.h"

#include "platform/logsink/LogSink.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <system_error>

extern char** environ;

namespace ax
{

namespace
{

std::mutex shellOpenSpawnMutex;
ShellOpen::SpawnFunction shellOpenSpawn;

int shellOpenPosixSpawn(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        return rc;
    // The handler ends on its own; reap it so that it leaves no zombie behind.
    try
    {
        std::thread(
            [pid]
            {
                int status = 0;
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
                {
                }
            })
            .detach();
    }
    catch (const std::system_error& error)
    {
        vorn::platform::logLine(vorn::platform::LogSeverity::Warning,
                                std::string("ShellOpen: started \"") + argv[0] +
                                    "\" but can't start the thread that reaps it: " + error.what());
    }
    return 0;
}

} // namespace

std::vector<std::string> ShellOpen::buildArguments(std::string_view url)
{
    return {std::string("xdg-open"), std::string(url)};
}

void ShellOpen::setSpawnFunction(SpawnFunction spawn)
{
    std::lock_guard<std::mutex> lock(shellOpenSpawnMutex);
    shellOpenSpawn = std::move(spawn);
}

bool ShellOpen::open(std::string_view url)
{
    if (url.empty())
    {
        vorn::platform::logLine(vorn::platform::LogSeverity::Error, "ShellOpen: refusing an empty address");
        return false;
    }
    if (url.find('\0') != std::string_view::npos)
    {
        vorn::platform::logLine(vorn::platform::LogSeverity::Error,
                                "ShellOpen: refusing an address with a zero byte");
        return false;
    }
    if (url.front() == '-')
    {
        vorn::platform::logLine(vorn::platform::LogSeverity::Error,
                                "ShellOpen: refusing \"" + std::string(url) +
                                    "\": an address may not begin with '-'");
        return false;
    }

    SpawnFunction spawn;
    {
        std::lock_guard<std::mutex> lock(shellOpenSpawnMutex);
        spawn = shellOpenSpawn;
    }
    std::vector<std::string> arguments = buildArguments(url);
    int rc = spawn ? spawn(arguments) : shellOpenPosixSpawn(arguments);
    if (rc != 0)
    {
        vorn::platform::logLine(vorn::platform::LogSeverity::Error, "ShellOpen: can't start xdg-open for \"" +
                                                                        std::string(url) +
                                                                        "\": " + std::strerror(rc));
        return false;
    }
    return true;
}

} // namespace ax
