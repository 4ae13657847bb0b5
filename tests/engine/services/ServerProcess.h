#pragma once

// A server program for the network tests (a Python or node script) run as a child process:
// its first line of output is the port it listens on; it is ended (SIGTERM, then waited for)
// when the object goes away, so no test leaves a server behind. A test program that dies
// (a sanitizer report, a crash) takes its servers with it: one left running would hold the
// test runner's output pipe open until the runner's time-out.

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace vorn::test
{

class ServerProcess
{
public:
    // Runs the command line through /bin/sh; waits up to 60 s for the port line (a loaded
    // machine can take many seconds to start an interpreter).
    explicit ServerProcess(const std::string& command)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        const std::string line = "exec " + command;
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child < 0)
        {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        if (child == 0)
        {
            // Kept across exec; the check covers a parent that died before the call.
            if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
                ::_exit(127);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        _pid = child;
        _out = out[0];
        std::string text;
        while (text.find('\n') == std::string::npos)
        {
            pollfd p{_out, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0)
                break;
            char buffer[64];
            const ssize_t n = ::read(_out, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
        const size_t end = text.find('\n');
        if (end != std::string::npos && end > 0)
            port = static_cast<uint16_t>(std::stoi(text.substr(0, end)));
    }

    ~ServerProcess()
    {
        if (_pid > 0)
        {
            ::kill(_pid, SIGTERM);
            ::waitpid(_pid, nullptr, 0);
        }
        if (_out >= 0)
            ::close(_out);
    }

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    uint16_t port = 0;

private:
    pid_t _pid = -1;
    int _out = -1;
};

} // namespace vorn::test
