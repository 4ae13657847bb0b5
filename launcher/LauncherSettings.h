#pragma once

// The launcher's part of the settings file "vorn-settings.json" beside its executable (the
// client reads the same file and skips these members). Read at the first use; a missing file
// or member gives the default, a member that is no text gives the default with one log line.

#include <string>
#include <string_view>

namespace launcher
{

struct LauncherSettings
{
    // The 32-bit program files folder of Windows: where the game is installed when the platform
    // names no install path.
    std::string programFilesDir = "/opt";
    // Stands for the "D:\" test of the log: without a writable log folder, lines still go to
    // standard output when this folder exists.
    std::string logFallbackDir = "/";
    // The platform's page ("https://.../client/index/vorn"); without it the page path closes
    // the launcher as for an unreachable page.
    std::string launcherPageUrl;
    // A PEM file of CA certificates the web view trusts besides the system's; empty for none.
    std::string extraCaFile;

    static constexpr std::string_view kFileName = "vorn-settings.json";
    static constexpr size_t kMaxFileBytes = 1u << 20;

    // False (out unchanged, one log line naming the file and the fault) when the file is there
    // but is not a JSON object; a missing file gives the defaults and true.
    static bool load(const std::string& path, LauncherSettings& out);

    // The process's settings: loaded from beside the executable at the first call, until
    // install replaces them. The program files folder also goes to the shell stand-in.
    static LauncherSettings current();
    static void install(LauncherSettings settings);
};

} // namespace launcher
