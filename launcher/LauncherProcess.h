#pragma once

// Finding and ending processes by executable name. Names are compared exactly (case-
// sensitive); every step logs through the Logger at level 0.
//
// - KillGeneralProcess and GeneralProcessExist may run on a worker thread; they share only
//   GameExeNames (set it before they run) and the Logger.

#include <string>
#include <string_view>
#include <vector>

namespace launcher
{

// The client executable names, in the order KillGeneralProcess and GeneralProcessExist go
// through them.
extern std::vector<std::string> GameExeNames;

// The id of the first process whose executable name is `name`, or -1; logs one line for each
// process examined up to the match.
int GetProcessIdByName(std::string_view name);
// Ends the process (SIGKILL); false with its log lines when it cannot be reached.
bool KillProcess(int processId);
// Ends at most one process per name of GameExeNames; when that fails, a second scan ends every
// process of that name.
void KillGeneralProcess();
// True when a process of one of GameExeNames runs.
bool GeneralProcessExist();

} // namespace launcher
