#pragma once

// Stands in for the toolhelp process snapshot (CreateToolhelp32Snapshot, Process32FirstW,
// Process32NextW) and for OpenProcess with TerminateProcess.
//
// Keeps: every process of /proc with its id, its executable name and its full path, in the
// order /proc lists them. The executable name is the base name of /proc/<pid>/exe without the
// " (deleted)" the kernel adds once the file is replaced, as the client's launch gate reads it
// (not comm, which the kernel cuts to 15 characters); when the link cannot be read (another
// user's process) it is the base name of argv[0]. Names are compared by the caller; they may
// hold any byte but '/' and NUL, blanks and line feeds included. A process is ended with
// SIGKILL, as TerminateProcess ends it without a chance to clean up.
//
// LIMITATIONS: a walk is not a snapshot: a process that starts or ends during it may or may
// not be seen, and one that vanishes between the listing and the reading of its entry is
// skipped. Processes without any name (kernel threads, zombies) are skipped. The path is empty
// when the link cannot be read. No threads, no parent ids, no exit codes.

#include <functional>
#include <string>
#include <string_view>

namespace vorn::platform
{

struct ProcessEntry
{
    int pid = 0;
    std::string executableName;
    std::string path;
};

class ProcessTable
{
public:
    // Calls `visit` for each process until it returns false. False (errno set) when /proc
    // cannot be listed; one log line through platform/logsink.
    static bool forEach(const std::function<bool(const ProcessEntry&)>& visit);

    // 0 when a process of that id exists and may be signalled (kill with signal 0), else the
    // errno value (ESRCH, EPERM). Ids below 1 name no process here, so never a group: ESRCH.
    static int probe(int pid);
    // SIGKILL to the process: 0, or the errno value; ids below 1 give ESRCH, nothing is sent.
    static int terminate(int pid);

    // The executable name in a /proc/<pid>/exe link target: its base name without the kernel's
    // " (deleted)".
    static std::string executableName(std::string_view linkTarget);
};

} // namespace vorn::platform
