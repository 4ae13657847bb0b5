#pragma once

// Stands in for CreateProcessW with an application name, a command line and a current folder.
//
// Keeps: a program started from its path (no PATH search) with an argument vector, so no
// shell ever parses an argument; an optional working folder; the new process's id back.
//
// LIMITATIONS: no window state, no creation flags, no handles: the caller gets an id and reaps
// the process itself (waitpid) unless it ends first. The child inherits only descriptors
// without close-on-exec. A failed start logs one line through platform/logsink.

#include <string>
#include <vector>

namespace vorn::platform
{

class ShellProcess
{
public:
    // arguments[0] is the program's path; an empty working folder keeps the caller's.
    // The id, or -1 when nothing started (errno then holds the reason).
    static int start(const std::vector<std::string>& arguments, const std::string& workingFolder);
    // The same start for a process nobody waits for, as a program started from a library that
    // may be unloaded: it is handed to the system's reaper at once (started through a child
    // that ends right away), so no thread or handler of the caller stays behind to reap it.
    // True once the program runs; false when it could not start (errno then holds the reason).
    static bool startDetached(const std::vector<std::string>& arguments, const std::string& workingFolder);
};

} // namespace vorn::platform
