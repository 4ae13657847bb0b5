#pragma once

// The one log function of a module (the client, a library) for the platform stand-ins that
// build outside the engine: each module that links them points the sink at its own log.
//
// - Standard error until a module installs its function; installing null restores it.
// - Any thread may log; the sink must take that itself.
// - A sink gets one line without its line end.

#include <string_view>

namespace vorn::platform
{

enum class LogSeverity
{
    Info,
    Warning,
    Error,
};

using LogSinkFunction = void (*)(LogSeverity severity, std::string_view line);

void setLogSink(LogSinkFunction sink);
void logLine(LogSeverity severity, std::string_view line);

} // namespace vorn::platform
