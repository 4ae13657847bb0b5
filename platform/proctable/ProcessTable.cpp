#include "platform/proctable/ProcessTable.h"

#include "platform/logsink/LogSink.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace vorn::platform
{

namespace
{

struct ProcessTableDirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string_view processTableBaseName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view processTableWithoutDeletedSuffix(std::string_view linkTarget)
{
    if (linkTarget.size() > kDeletedSuffix.size() &&
        linkTarget.substr(linkTarget.size() - kDeletedSuffix.size()) == kDeletedSuffix)
        linkTarget.remove_suffix(kDeletedSuffix.size());
    return linkTarget;
}

// The link target without the kernel's suffix; empty when unreadable. A target that fills
// the buffer may be cut, so it counts as unreadable too.
std::string processTableReadLink(const std::string& link)
{
    char target[4097];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof(target));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(target))
        return {};
    return std::string(
        processTableWithoutDeletedSuffix(std::string_view(target, static_cast<size_t>(length))));
}

// argv[0] from /proc/<pid>/cmdline (world-readable); empty for kernel threads and zombies.
std::string processTableFirstArgument(const std::string& cmdlinePath)
{
    const int fd = ::open(cmdlinePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[4096];
    ssize_t got = 0;
    do
        got = ::read(fd, buffer, sizeof(buffer));
    while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return {};
    const size_t end = ::strnlen(buffer, static_cast<size_t>(got));
    return std::string(buffer, end);
}

} // namespace

std::string ProcessTable::executableName(std::string_view linkTarget)
{
    return std::string(processTableBaseName(processTableWithoutDeletedSuffix(linkTarget)));
}

bool ProcessTable::forEach(const std::function<bool(const ProcessEntry&)>& visit)
{
    std::unique_ptr<DIR, ProcessTableDirCloser> proc(::opendir("/proc"));
    if (!proc)
    {
        const int error = errno;
        logLine(LogSeverity::Error,
                std::string("ProcessTable: can't list \"/proc\": ") + std::strerror(error));
        errno = error;
        return false;
    }
    ProcessEntry entry;
    while (const dirent* item = ::readdir(proc.get()))
    {
        const char* name = item->d_name;
        int pid = 0;
        bool numeric = *name != '\0';
        for (const char* c = name; *c != '\0' && numeric; ++c)
        {
            numeric = *c >= '0' && *c <= '9' && pid <= (0x7fffffff - 9) / 10;
            pid = pid * 10 + (*c - '0');
        }
        if (!numeric || pid <= 0)
            continue;
        const std::string folder = std::string("/proc/") + name;
        entry.pid = pid;
        entry.path = processTableReadLink(folder + "/exe");
        if (!entry.path.empty())
            entry.executableName = std::string(processTableBaseName(entry.path));
        else
            entry.executableName =
                std::string(processTableBaseName(processTableFirstArgument(folder + "/cmdline")));
        if (entry.executableName.empty())
            continue;
        if (!visit(entry))
            break;
    }
    return true;
}

int ProcessTable::probe(int pid)
{
    if (pid <= 0)
        return ESRCH;
    return ::kill(pid, 0) == 0 ? 0 : errno;
}

int ProcessTable::terminate(int pid)
{
    if (pid <= 0)
        return ESRCH;
    return ::kill(pid, SIGKILL) == 0 ? 0 : errno;
}

} // namespace vorn::platform
