#include "tests/support/PrivateDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace vorn::test
{

PrivateDisplay::PrivateDisplay(const char* screen)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    _pid = fork();
    if (_pid == 0)
    {
        close(fds[0]);
        int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
        {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        std::string fd = std::to_string(fds[1]);
        // -noreset: a test that closes its last window and opens another must not meet a
        // server in the middle of its reset.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (_pid < 0)
    {
        close(fds[0]);
        return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd entry{fds[0], POLLIN, 0};
        if (poll(&entry, 1, 200) <= 0)
            continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty())
        _name = ":" + number;
}

PrivateDisplay::~PrivateDisplay()
{
    if (_pid > 0)
    {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }
}

} // namespace vorn::test
