#pragma once

// The launcher's one log: every line goes to a daily file named after the executable and to
// standard output (the debugger output of Windows has no counterpart here).
//
// - Start-up calls initializePathDir before the first log call, which creates the logger: it
//   probes the folder, falls back to the user's Documents folder (only when HOME is set), and
//   without a writable folder logs to standard output alone when the setting
//   "launcher_log_fallback_dir" names an existing folder, else not at all.
// - Any thread may log; one lock covers a line's outputs. Each line reaches the file in one
//   write to a file opened for appending, so launchers sharing the file never mix their lines.
// - Values of "--token=", of a JSON member "token" and of a query key "token" show as "***".
// - The day of the file name is fixed when the logger opens. The platform stand-ins' lines
//   arrive here too once the logger exists.

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace launcher
{

// Levels: 0 failure, 2 progress.
#define LAUNCHER_LOG(level, text) ::launcher::Logger::log((level), __FILE__, __LINE__, __func__, (text))

class Logger
{
public:
    enum Output : unsigned
    {
        OutputFile = 0x01,
        OutputStandard = 0x04,
        OutputDebugger = 0x10,
    };

    using Clock = std::chrono::system_clock::time_point (*)();

    // The folder, ending in "/" (or empty: the working folder).
    static void initializePathDir(std::string folder);
    static void log(int level, const char* sourcePath, int line, const char* function, std::string_view text);
    // The process's logger, created and opened at the first call.
    static Logger& instance();
    // Where the time of each line and of the file name comes from; null: the system clock.
    static void setClock(Clock clock);

    void open(const std::string& prefix, unsigned outputs);
    void write(int level, const char* sourcePath, int line, const char* function, std::string_view text);

    // The file's name; empty until the logger opens.
    std::string fileName() const;

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    Logger() = default;
    void start();

    mutable std::mutex _mutex;
    bool _enabled = false;
    unsigned _outputs = 0;
    // File, standard output, debugger.
    int _thresholds[3] = {2, 2, 2};
    std::string _fileName;
    int _file = -1;
};

} // namespace launcher
