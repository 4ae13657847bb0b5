#pragma once

// The launcher's start-up: log folder, single instance, command text, exit notice, then the
// main window and its loop. `main` hands argv over (the system has split it already).

#include <string>
#include <vector>

namespace launcher
{

// The exit code: 0, or 100 for an exit notice that was not delivered.
int wWinMain(const std::vector<std::string>& arguments);

} // namespace launcher
