#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The tests whose child caps its address space skip under the address sanitizer, whose shadow
// memory the cap leaves no room for, by testing __SANITIZE_ADDRESS__. GCC defines it; clang 14
// (the asan preset) announces the sanitizer only through __has_feature, so it is defined here
// with GCC's meaning (the system headers test either).
#if !defined(__SANITIZE_ADDRESS__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define __SANITIZE_ADDRESS__ 1
#endif
#endif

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

// The X id of the first window on $DISPLAY whose title is exactly `title`, as xdotool gives
// it; empty while there is none.
std::string findWindowByTitle(std::string_view title);

// Runs this test program again as a child, with `environment` (assignments such as
// "VORN_X_CHILD=1") before it and the given test filter; both output streams are collected.
CommandResult runSelf(const std::string& environment, const std::string& filter);

// Caps this process's address space at what it maps now plus `headroom` bytes, so that a
// large allocation fails at once; false when the figure or the limit cannot be had.
bool capAddressSpace(std::size_t headroom);

} // namespace vorn::test
