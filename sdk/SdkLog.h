#pragma once

// The SDK log "qzsdk.log": a diagnostic trace for support, written only while sDebugLog is
// on. UTF-8 with a byte order mark before the first line of a new or empty file, lines of
// local time, one blank, the message and CR LF; the file is only appended to.
//
// - Any thread may log: each line is written under one mutex (the pay library logs from a
//   thread of its own).
// - The values of credentials are written as "***".
// - A log that cannot be opened writes "无法打开文件" to standard output, nothing else.

#include "platform/logsink/LogSink.h"

#include <string>
#include <string_view>

namespace qznet
{

void writeLog(std::string_view message);
// The executable's folder + "qzsdk.log"; $HOME/qzsdk.log when that folder is unknown or holds
// a CJK ideograph (U+4E00 to U+9FAF); empty (unopenable) when HOME is not set either.
std::string getLogPath();
// The message with the values of "token", "openkey", "key", "skey", "sign", "mkData",
// "auth_key", "authKey" and "ticket" as "***": key=value pairs, JSON members and JSON
// members escaped inside a JSON string.
std::string maskCredentials(std::string_view message);

// platform/logsink's function for the library.
void sdkLogSink(vorn::platform::LogSeverity severity, std::string_view line);

} // namespace qznet
