#include "launcher/LauncherProcess.h"

#include "launcher/Logger.h"
#include "platform/proctable/ProcessTable.h"

#include <cerrno>
#include <cstdio>

namespace launcher
{

std::vector<std::string> GameExeNames = {"vorn"};

namespace
{

// A process name in a log line: control bytes (a line feed in a file name) as "\xNN", so
// that one process gives one line.
std::string launcherProcessShownName(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
        {
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
            shown += escaped;
        }
        else
            shown += c;
    }
    return shown;
}

// The lines name the operation, as lambdas would give "operator()" for __func__.
#define LAUNCHER_PROCESS_LOG(function, text) Logger::log(0, __FILE__, __LINE__, function, text)

} // namespace

int GetProcessIdByName(std::string_view name)
{
    if (name.empty())
        return -1;
    int found = -1;
    const bool listed = vorn::platform::ProcessTable::forEach(
        [&](const vorn::platform::ProcessEntry& entry)
        {
            LAUNCHER_PROCESS_LOG("GetProcessIdByName", "Process32Next processName:" +
                                                           launcherProcessShownName(entry.executableName));
            if (entry.executableName != name)
                return true;
            found = entry.pid;
            return false;
        });
    return listed ? found : -1;
}

bool KillProcess(int processId)
{
    using vorn::platform::ProcessTable;
    const std::string id = std::to_string(processId);
    if (const int error = ProcessTable::probe(processId))
    {
        LAUNCHER_PROCESS_LOG("KillProcess", "OpenProcess1 " + id + " falsed code:" + std::to_string(error));
        // No privilege to raise here: the Windows step's failure, as the system would refuse it.
        LAUNCHER_PROCESS_LOG("KillProcess",
                             "EnableDebugPrivilege " + id + " falsed code:" + std::to_string(EPERM));
        if (const int again = ProcessTable::probe(processId))
        {
            LAUNCHER_PROCESS_LOG("KillProcess",
                                 "OpenProcess2 " + id + " falsed code:" + std::to_string(again));
            return false;
        }
    }
    return ProcessTable::terminate(processId) == 0;
}

void KillGeneralProcess()
{
    using vorn::platform::ProcessTable;
    for (const std::string& name : GameExeNames)
    {
        const int processId = GetProcessIdByName(name);
        if (processId == -1 || KillProcess(processId))
            continue;
        // The forced "taskkill /im" of Windows: every process of that name, from a new scan.
        int error = 0;
        const bool listed = ProcessTable::forEach(
            [&](const vorn::platform::ProcessEntry& entry)
            {
                if (entry.executableName == name)
                    if (const int failed = ProcessTable::terminate(entry.pid))
                        error = failed;
                return true;
            });
        if (!listed)
            error = errno;
        if (error != 0)
            LAUNCHER_PROCESS_LOG("KillGeneralProcess", "KillProcess " + launcherProcessShownName(name) +
                                                           " falsed code:" + std::to_string(error));
    }
}

bool GeneralProcessExist()
{
    for (const std::string& name : GameExeNames)
    {
        const int processId = GetProcessIdByName(name);
        if (processId == -1)
            continue;
        LAUNCHER_PROCESS_LOG("GeneralProcessExist", "GeneralProcessExist,GetProcessIdByName " +
                                                        launcherProcessShownName(name) +
                                                        " idProcess:" + std::to_string(processId));
        return true;
    }
    return false;
}

} // namespace launcher
