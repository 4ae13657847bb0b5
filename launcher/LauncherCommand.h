#pragma once

// The launcher's command line turned into its command text, and the exit notice.
//
// - The command text is the JSON object of the known options ("--winid=" ... "--cacheGamePath=",
//   see ExtractCmdValue's callers), written compact with sorted keys, non-ASCII as \u escapes
//   and a line feed at the end; "null" and a line feed when no element holds an option. With one
//   argument it is that argument, with none the program path, unless the text holds
//   "--installed=": then it is the object of that one option.
// - The arguments are UTF-8 (the ANSI code page here); a byte that starts no valid sequence
//   becomes U+FFFD.

#include <string>
#include <string_view>
#include <vector>

namespace Json
{
class Value;
}

namespace launcher
{

// `arguments` is argv, the program path first; the system has split it already, so the only
// failure is an empty list (one log line).
bool ParseCmdParam(std::u16string& cmdText, const std::vector<std::string>& arguments);
// The value after the first `prefix` anywhere in `element`, stored as a string under `key`
// (replacing an earlier one); false when the prefix does not occur.
bool ExtractCmdValue(Json::Value& root, std::u16string_view element, const char* key,
                     std::u16string_view prefix);
// The jsoncpp reader's parse of `text` (any root, comments allowed, nesting up to 64 levels);
// false, `root` unspecified, when it is no JSON.
bool ReadJsonText(std::string_view text, Json::Value& root);
// 0 no exit notice; 1 notice delivered to the platform's client program; 2 recognised, not
// delivered.
int IsGameExit(const std::u16string& cmdText);

} // namespace launcher
