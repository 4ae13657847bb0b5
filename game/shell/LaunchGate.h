#pragma once

#include "engine/base/Value.h"

#include <optional>
#include <string>
#include <string_view>

class PlatformAdapter;

// Who may start the client, checked by the entry point before any window exists.
//
// - Developer mode: "internal_dev" is exactly "1" and "sign" equals the developer access
//   code. It lifts the instance limit and the need for the channel SDK library.
// - An absent or empty access code matches nothing: developer mode stays off and a start
//   without the SDK library is refused.
// - Options reach the platform adapter only when the SDK library lies beside the
//   executable.
namespace launchgate
{

// At most this many clients run at once outside developer mode.
constexpr int kInstanceLimit = 2;

// The value as the gate compares it: the value's text, empty when the name is absent.
std::string optionText(const ax::ValueMap& table, const std::string& name);
// "sign" equals the access code.
bool accessCodeMatches(const ax::ValueMap& table, const std::optional<std::string>& accessCode);
bool developerModeOn(const ax::ValueMap& table, const std::optional<std::string>& accessCode);

// The file-name part of a /proc/<pid>/exe link, without the " (deleted)" the kernel adds
// once the file is replaced.
std::string executableName(std::string_view linkTarget);
// The processes whose executable has this file name, compared without regard to case, this
// one included. Counting stops at the first count above stopAbove; unreadable entries are
// skipped. -1 when the process list cannot be read.
int countProcessesNamed(std::string_view fileName, int stopAbove);
// This executable's file name; empty when it cannot be had.
std::string ownExecutableName();

// folder + "libQzNet.so" is a regular file (a folder of that name does not count).
bool channelSdkPresent(const std::string& folder);

// The typed hand-over: every entry's value as text (texts unchanged, integers in decimal,
// booleans as "1" or "0"; entries of other kinds, empty ones included, are skipped) to the
// adapter's SetCmdValue. Returns the number handed over.
int handOptionsToAdapter(const ax::ValueMap& table, PlatformAdapter& adapter);

} // namespace launchgate
