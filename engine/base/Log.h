#pragma once

#include <fmt/core.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ax
{

// Engine log levels.
enum class LogLevel : int32_t
{
    Verbose = 0,
    Debug = 1,
    Info = 2,
    Warn = 3,
    Error = 4,
};

// Prefix flags of the engine log.
enum LogFmtFlag : uint32_t
{
    LogFmtNone = 0,
    LogFmtLevel = 0x1,
    LogFmtTimeStamp = 0x2,
    LogFmtProcessId = 0x4,
    LogFmtThreadId = 0x8,
    LogFmtColored = 0x10,
};

// One message in the making: its level, the prefix built from the log flags, and the
// complete output text (prefix, message, colour reset).
struct LogItem
{
    explicit LogItem(int32_t level) : level(level) {}

    std::string_view prefix() const
    {
        return std::string_view(prefixBuffer, static_cast<size_t>(prefixSize));
    }
    // The message text without its colour sequence and colour reset.
    std::string_view text() const;

    int32_t level;
    bool coloured = false;
    int32_t prefixSize = 0;
    int32_t qualifierSize = 0;
    std::string message;
    char prefixBuffer[128] = {};
};

// Receives every finished item in place of the standard handles once installed.
class LogOutput
{
public:
    virtual ~LogOutput();
    virtual void write(const LogItem& item, const char* tag) = 0;
};

// Fills the item's prefix from the log flags and returns the item.
LogItem& buildLogPrefix(LogItem& item);
// The minimum level: items below it are dropped.
int32_t getLogLevel();
// Emits a finished item: to the installed output, else in one write to standard error
// (errors) or standard output (every other level).
void writeLogItem(LogItem& item, const char* tag);

// The engine never changes these; tests and tools do.
void setLogLevel(int32_t level);
uint32_t getLogFlags();
void setLogFlags(uint32_t flags);
LogOutput* getLogOutput();
void setLogOutput(LogOutput* output);

// Formats and writes one item. The format's first "{}" takes the prefix; every format
// ends with its own line break.
template <typename... Args>
void printLog(LogLevel level, fmt::format_string<std::string_view, Args...> format, Args&&... args)
{
    LogItem item(static_cast<int32_t>(level));
    buildLogPrefix(item);
    if (item.level < getLogLevel())
        return;
    item.message = fmt::format(format, item.prefix(), std::forward<Args>(args)...);
    item.qualifierSize = item.prefixSize;
    if (item.coloured)
    {
        item.message.append("\x1b[m");
        item.qualifierSize += 3;
    }
    writeLogItem(item, "axon");
}

} // namespace ax

#define AXLOGV(...) ::ax::printLog(::ax::LogLevel::Verbose, __VA_ARGS__)
#define AXLOGD(...) ::ax::printLog(::ax::LogLevel::Debug, __VA_ARGS__)
#define AXLOGI(...) ::ax::printLog(::ax::LogLevel::Info, __VA_ARGS__)
#define AXLOGW(...) ::ax::printLog(::ax::LogLevel::Warn, __VA_ARGS__)
#define AXLOGE(...) ::ax::printLog(::ax::LogLevel::Error, __VA_ARGS__)
