/*
 * Runs a Python script as a background process and reads what it prints through a file in a
 * temporary folder. The constructor starts it through the shell and waits for a first line;
 * ready() holds when that line is "ready", and records() polls the same file for the lines after
 * it. The destructor ends the process by the pid the shell echoed.
 */
#include "tests/launcher/WindowPeer.h"

#include "tests/support/Command.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <signal.h>

namespace vorn::test
{

namespace
{

std::vector<std::string> windowPeerLines(const std::string& path)
{
    // A file that cannot be opened or is still empty gives an empty text, so polling can begin
    // before the peer has written.
    std::ifstream file(path);
    std::ostringstream content;
    content << file.rdbuf();
    return splitLines(content.str());
}

// Polls the peer's output file until `enough` holds or the time is up.
template <typename Enough>
std::vector<std::string> windowPeerWait(const std::string& path, int timeoutMs, Enough enough)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> lines = windowPeerLines(path);
    // The condition is tested before the clock, so lines already there return without a sleep; on
    // timeout the last lines read come back and the caller must judge them.
    while (!enough(lines) && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = windowPeerLines(path);
    }
    return lines;
}

} // namespace

// _output is built from _folder, so _folder must stay declared first. env replaces itself with the
// interpreter, so the echoed $! is the peer's own pid.
WindowPeer::WindowPeer(const std::string& id, const std::string& title, int count,
                       const std::string& interpreter, bool refuse)
    : _output(_folder.file("peer.out"))
{
    // The interpreter needs nothing a sanitizer run preloads (which takes it seconds to map);
    // a loaded machine can still take many seconds to start it.
    const CommandResult started = runCommand(
        "env -u LD_PRELOAD " + shellQuote(interpreter) + " " + shellQuote(VORN_WINDOW_PEER_SCRIPT) + " " +
        shellQuote(id) + " " + shellQuote(title) + " " + std::to_string(count) + (refuse ? " 1" : "") +
        " > " + shellQuote(_output) + " 2>" + shellQuote(_folder.file("peer.err")) + " & echo $!");
    if (started.status == 0)
        _pid = std::atoi(started.output.c_str());
    const auto lines =
        windowPeerWait(_output, 60000, [](const std::vector<std::string>& l) { return !l.empty(); });
    _ready = !lines.empty() && lines.front() == "ready";
}

WindowPeer::~WindowPeer()
{
    // kill with 0 or -1 would signal the caller's process group or every process it may reach.
    if (_pid > 0)
        ::kill(_pid, SIGTERM);
}

std::vector<std::string> WindowPeer::records(size_t count, int timeoutMs) const
{
    // The readiness line counts too, so two records need three lines; it is dropped below. More
    // than count can come back, or fewer on timeout.
    auto lines = windowPeerWait(_output, timeoutMs,
                                [count](const std::vector<std::string>& l) { return l.size() >= count + 1; });
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

std::string WindowPeer::interpreterAs(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    std::filesystem::copy_file(std::filesystem::canonical("/usr/bin/python3"), path,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

} // namespace vorn::test
