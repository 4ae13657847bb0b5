#pragma once

// What the SDK takes from its process: the wall clock (time stamps, log lines) and the
// executable's folder. Both can be redirected, so tests move time and place files.

#include <chrono>
#include <string>

namespace qznet
{

using WallClock = std::chrono::system_clock::time_point (*)();

std::chrono::system_clock::time_point wallClockNow();
// Null restores the system clock.
void setWallClock(WallClock clock);

// The folder of /proc/self/exe, ending with '/'; empty when it cannot be read.
std::string executableFolder();
// An empty folder restores the real one.
void setExecutableFolder(const std::string& folder);

} // namespace qznet
