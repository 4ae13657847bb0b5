#include "engine/base/Log.h"

#include "platform/logsink/LogSink.h"

#include <fmt/format.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>

namespace ax
{

namespace
{
std::atomic<uint32_t> logFlags{0};
std::atomic<int32_t> minimumLevel{static_cast<int32_t>(LogLevel::Info)};
std::atomic<LogOutput*> logOutput{nullptr};

struct LevelStyle
{
    std::string_view letters;
    std::string_view colour;
};

LevelStyle levelStyle(int32_t level)
{
    static constexpr LevelStyle styles[] = {
        {"V/", "\x1b[37m"}, {"D/", "\x1b[36m"}, {"I/", "\x1b[92m"}, {"W/", "\x1b[33m"}, {"E/", "\x1b[31m"},
    };
    if (level >= 0 && level <= 4)
        return styles[level];
    return {"?/", {}};
}

// Appends to the prefix buffer, cutting at its end.
template <typename... Args>
void appendPrefix(LogItem& item, fmt::format_string<Args...> format, Args&&... args)
{
    size_t room = sizeof(item.prefixBuffer) - static_cast<size_t>(item.prefixSize);
    auto result =
        fmt::format_to_n(item.prefixBuffer + item.prefixSize, room, format, std::forward<Args>(args)...);
    item.prefixSize += static_cast<int32_t>(std::min(result.size, room));
}

void logPlatformLine(vorn::platform::LogSeverity severity, std::string_view line)
{
    switch (severity)
    {
    case vorn::platform::LogSeverity::Info:
        AXLOGI("{}{}\n", line);
        break;
    case vorn::platform::LogSeverity::Warning:
        AXLOGW("{}{}\n", line);
        break;
    case vorn::platform::LogSeverity::Error:
        AXLOGE("{}{}\n", line);
        break;
    }
}

// The stand-ins that build outside the engine log through the engine log wherever the engine
// is linked.
const bool s_platformLogSinkInstalled = (vorn::platform::setLogSink(&logPlatformLine), true);
} // namespace

LogOutput::~LogOutput() = default;

std::string_view LogItem::text() const
{
    std::string_view all = message;
    if (!coloured || all.size() < 8)
        return all;
    return all.substr(5, all.size() - 8);
}

LogItem& buildLogPrefix(LogItem& item)
{
    const uint32_t flags = logFlags.load(std::memory_order_relaxed);
    if (flags == 0)
        return item;

    if (flags & (LogFmtLevel | LogFmtColored))
    {
        LevelStyle style = levelStyle(item.level);
        if ((flags & LogFmtColored) && !style.colour.empty())
        {
            appendPrefix(item, "{}", style.colour);
            item.coloured = true;
        }
        appendPrefix(item, "{}", style.letters);
    }
    if (flags & LogFmtTimeStamp)
    {
        using namespace std::chrono;
        // System time in 100-nanosecond units since 1970, as the log has always stamped it.
        const int64_t units =
            duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
        const int64_t ms = units * 100 / 1000000;
        const time_t seconds = static_cast<time_t>(ms / 1000);
        struct tm local = {};
        localtime_r(&seconds, &local);
        appendPrefix(item, "[{}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d}]", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(ms % 1000));
    }
    if (flags & LogFmtProcessId)
        appendPrefix(item, "[PID:{:x}]", static_cast<unsigned>(getpid()));
    if (flags & LogFmtThreadId)
        appendPrefix(item, "[TID:{:x}]", static_cast<unsigned long>(syscall(SYS_gettid)));
    return item;
}

int32_t getLogLevel()
{
    return minimumLevel.load(std::memory_order_relaxed);
}

void writeLogItem(LogItem& item, const char* tag)
{
    if (LogOutput* output = logOutput.load(std::memory_order_acquire))
    {
        output->write(item, tag);
        return;
    }
    // One write per item, so concurrent items never interleave inside a line.
    const int fd = item.level == static_cast<int32_t>(LogLevel::Error) ? STDERR_FILENO : STDOUT_FILENO;
    const char* bytes = item.message.data();
    size_t left = item.message.size();
    while (left > 0)
    {
        ssize_t written = ::write(fd, bytes, left);
        if (written <= 0)
            break; // write errors are ignored
        bytes += written;
        left -= static_cast<size_t>(written);
    }
}

void setLogLevel(int32_t level)
{
    minimumLevel.store(level, std::memory_order_relaxed);
}

uint32_t getLogFlags()
{
    return logFlags.load(std::memory_order_relaxed);
}

void setLogFlags(uint32_t flags)
{
    logFlags.store(flags, std::memory_order_relaxed);
}

LogOutput* getLogOutput()
{
    return logOutput.load(std::memory_order_acquire);
}

void setLogOutput(LogOutput* output)
{
    logOutput.store(output, std::memory_order_release);
}

} // namespace ax
