/*
 * Passes each log line to one replaceable function, or to standard error while none is set.
 */
#include "platform/logsink/LogSink.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace vorn::platform
{

namespace
{
std::atomic<LogSinkFunction> s_logSink{nullptr};

void logToStandardError(LogSeverity, std::string_view line)
{
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}
} // namespace

void setLogSink(LogSinkFunction sink)
{
    s_logSink.store(sink);
}

void logLine(LogSeverity severity, std::string_view line)
{
    // Loaded once, so a concurrent setLogSink can't change the pointer between test and call.
    const LogSinkFunction sink = s_logSink.load();
    (sink ? sink : logToStandardError)(severity, line);
}

} // namespace vorn::platform
