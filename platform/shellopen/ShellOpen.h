#pragma once

// Stands in for the shell's "open" verb that hands an address to the desktop.
//
// Keeps: one call that starts the desktop's default handler for a URL and reports whether
// it started. The handler is xdg-open, started with posix_spawnp and the address as its
// only argument: no shell ever parses the address.
//
// LIMITATIONS: success means xdg-open was started, not that a browser showed the page
// (xdg-open reports that later through its exit status, which is only reaped). No verbs
// other than "open", no working directory, no window state. Addresses that are empty,
// hold a zero byte or begin with '-' (xdg-open would read them as options) are refused
// with a log line through platform/logsink.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class ShellOpen
{
public:
    // Starts a program from an argument vector (argv[0] is looked up in PATH); returns 0
    // when it started, else an errno value.
    using SpawnFunction = std::function<int(const std::vector<std::string>& arguments)>;

    static bool open(std::string_view url);

    // The argument vector that open hands to the spawn function.
    static std::vector<std::string> buildArguments(std::string_view url);

    // Null restores posix_spawnp.
    static void setSpawnFunction(SpawnFunction spawn);
};

} // namespace ax
