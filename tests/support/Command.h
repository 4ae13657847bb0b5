#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn::test
{

struct CommandResult
{
    // The exit code, or -1 when the command did not run or did not exit normally.
    int status;
    // Everything the command wrote to its standard output; append " 2>&1" to the command
    // to collect its error output too.
    std::string output;
};

// Runs a command line through /bin/sh and waits for it.
CommandResult runCommand(const std::string& command);

// The text as one shell word: single-quoted, so nothing in it is expanded.
std::string shellQuote(std::string_view text);

// The lines of a text without their '\n'; a final line needs no '\n'.
std::vector<std::string> splitLines(std::string_view text);

} // namespace vorn::test
