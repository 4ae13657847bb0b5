#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace vorn::test
{

// Running copies of sleep under chosen paths, for the count of processes by executable
// name; killed and reaped when the object goes.
class NamedSleepers
{
public:
    NamedSleepers() = default;
    NamedSleepers(const NamedSleepers&) = delete;
    NamedSleepers& operator=(const NamedSleepers&) = delete;
    ~NamedSleepers()
    {
        for (pid_t pid : _pids)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Copies sleep to path, starts it and waits until /proc shows it under that file.
    bool start(const std::string& path)
    {
        std::error_code error;
        std::filesystem::copy_file("/bin/sleep", path, std::filesystem::copy_options::overwrite_existing,
                                   error);
        if (error || ::chmod(path.c_str(), 0755) != 0)
            return false;
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("120"), nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
            return false;
        _pids.push_back(pid);
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (std::filesystem::read_symlink(link, error).string() == path)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The ids in the order the sleepers started.
    const std::vector<pid_t>& pids() const { return _pids; }

    // Waits for one of them to end and hands it back: the wait status, or -1 when it is none
    // of ours or could not be waited for.
    int waitForExit(pid_t pid)
    {
        const auto it = std::find(_pids.begin(), _pids.end(), pid);
        if (it == _pids.end())
            return -1;
        _pids.erase(it);
        int status = 0;
        pid_t got = 0;
        do
            got = ::waitpid(pid, &status, 0);
        while (got < 0 && errno == EINTR);
        return got == pid ? status : -1;
    }

private:
    std::vector<pid_t> _pids;
};

} // namespace vorn::test
