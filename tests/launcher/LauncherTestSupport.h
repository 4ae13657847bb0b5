#pragma once

// Shared pieces of the launcher tests: the in-process log (one per test program, in a folder
// of its own), environment variables set for a scope, and children of this program run under
// another name or with another environment.

#include "tests/support/Command.h"
#include "tests/support/ScopedEnvironment.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test
{

// 2025-07-03 08:05:09.007 UTC.
std::chrono::system_clock::time_point launcherFixedTime();

// The launcher log's lines written since construction, without their CR LF.
class LauncherLogTail
{
public:
    LauncherLogTail();

    std::vector<std::string> lines() const;
    // The texts (after "] : ") of the lines logged under `function`.
    std::vector<std::string> messages(std::string_view function) const;

private:
    std::string _path;
    size_t _offset = 0;
};

// The lines of the platform stand-ins' log sink while it lives; the sink goes back to standard
// error after.
class PlatformSinkCapture
{
public:
    PlatformSinkCapture();
    ~PlatformSinkCapture();
    PlatformSinkCapture(const PlatformSinkCapture&) = delete;
    PlatformSinkCapture& operator=(const PlatformSinkCapture&) = delete;

    std::vector<std::string> lines() const;
    void clear();
};

// A hard link of this test program (a copy where no link can be made) as `folder`/`name`.
std::string linkSelfAs(const std::string& folder, const std::string& name);
// Runs a test program with `environment` (assignments, or "env -u NAME ...") before it and a
// test filter; both output streams collected.
CommandResult runTestProgram(const std::string& environment, const std::string& program,
                             const std::string& filter);
// This test program's path.
std::string selfPath();

} // namespace vorn::test
