/*
 * Runs shell commands for tests and takes their output apart. runCommand is the base:
 * findWindowByTitle and runSelf build a command line, quote their arguments with shellQuote and
 * pass it on. capAddressSpace stands apart and changes the limits of the calling process itself.
 */
#include "tests/support/Command.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace vorn::test
{

CommandResult runCommand(const std::string& command)
{
    CommandResult result{-1, {}};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char chunk[4096];
    size_t got = 0;
    // Reading to the end before pclose keeps a command with much output from blocking on a full
    // pipe.
    while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        result.output.append(chunk, got);
    const int status = pclose(pipe);
    // A command the shell can't find still exits normally, with 127; -1 is left for a failed start
    // or wait, or an end by signal.
    if (status != -1 && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

std::string shellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text)
    {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty())
    {
        const size_t end = text.find('\n');
        // Without a '\n' the count is npos and the rest is taken whole. "a\n\nb\n" gives "a", ""
        // and "b".
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string findWindowByTitle(std::string_view title)
{
    // The anchors keep a longer title that merely contains this one from matching.
    const std::string pattern = "^" + std::string(title) + "$";
    const CommandResult found = runCommand("xdotool search --name " + shellQuote(pattern) + " 2>/dev/null");
    if (found.status != 0 || found.output.empty())
        return {};
    return splitLines(found.output).front();
}

CommandResult runSelf(const std::string& environment, const std::string& filter)
{
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return {-1, "readlink /proc/self/exe failed"};
    // The environment stays unquoted so that the shell reads it as assignments.
    return runCommand(environment + " " + shellQuote(std::string_view(self, static_cast<size_t>(length))) +
                      " --gtest_filter=" + shellQuote(filter) + " 2>&1");
}

bool capAddressSpace(std::size_t headroom)
{
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return false;
    const bool read = std::fscanf(statm, "%ld", &pages) == 1;
    std::fclose(statm);
    if (!read)
        return false;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    // Only the soft limit changes. 50000 pages of 4096 bytes give 204800000 bytes plus the
    // headroom.
    limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace vorn::test
