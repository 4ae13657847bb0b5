#pragma once

// Stands in for the registry calls the launcher makes on HKEY_CURRENT_USER: RegOpenKeyExW,
// RegCreateKeyExW, RegQueryValueExW and RegSetValueExW of REG_SZ values, and SHDeleteKeyW.
//
// Keeps: keys and their values in one JSON file per hive; key paths with "\" between the
// names; key and value names compared without regard to ASCII letter case and stored as first
// spelt; values in the order they were first set; a query into a buffer of a given size, where
// REG_SZ data is measured as UTF-16 with its terminator (a character outside the BMP counts as
// two units) and a longer value is "more data"; a key exists when it is listed or when a key
// below it is. Every write takes an flock on "<file>.lock", reads the file afresh, and renames
// a complete new file over the old, so two writers never lose each other's values and a
// reader sees the old file or the new, never a part.
//
// The file, $XDG_CONFIG_HOME/vorn-registry/HKCU.json ($HOME/.config when XDG_CONFIG_HOME is
// unset or not absolute), is also how outside programs reach the launcher on Linux: its
// installer writes the uninstall entry's "FileParam" value here. Its form:
//
//   {
//     "keys": [
//       {
//         "path": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vorn",
//         "values": [
//           { "name": "DisplayIcon", "type": "REG_SZ", "data": "/opt/games/vorn/vorn_main" },
//           { "name": "FileParam", "type": "REG_SZ", "data": "..." }
//         ]
//       }
//     ]
//   }
//
// Texts are JSON strings (UTF-8). Members and values this stand-in does not know (other types,
// data that is no string) are kept as they are when the file is rewritten; such a value reads
// as "not text".
//
// LIMITATIONS: HKEY_CURRENT_USER only; REG_SZ only (no expansion, no multi-strings, no DWORD);
// no security, no change notification, no enumeration, no transactions, no per-key handles
// beyond the key's path: a key deleted after it was opened reads as missing. A file that is not
// this form (or over kMaxFileBytes) is damaged: it reads as empty with one log line, and the
// next write keeps it as "HKCU.json.damaged" beside the new file. Names, paths and data must
// be valid UTF-8, as REG_SZ must be valid UTF-16. Trouble of the stand-in's own (no home
// folder, I/O errors, damaged files) logs one line through platform/logsink; the results of
// the Win32 calls (not found, more data, not text) are the caller's to report.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform
{

enum class RegistryStatus
{
    Success,
    // ERROR_FILE_NOT_FOUND: no such key or value.
    NotFound,
    // ERROR_MORE_DATA: the value does not fit the buffer.
    MoreData,
    // The value is not REG_SZ text.
    NotText,
    // The hive file cannot be read or written; logged.
    Failed,
};

class RegistryKey
{
public:
    static constexpr size_t kMaxFileBytes = 4u << 20;

    // RegOpenKeyExW: the key must exist. Empty path components are ignored.
    static std::optional<RegistryKey> open(std::string_view path);
    // RegCreateKeyExW: opens the key, or creates it with every key above it that is missing.
    static std::optional<RegistryKey> create(std::string_view path);
    // SHDeleteKeyW: the key with its values and every key below it. The hive itself is refused.
    static RegistryStatus deleteTree(std::string_view path);

    // RegQueryValueExW into a buffer of `bufferBytes`: Success puts the text in `data`.
    RegistryStatus queryString(std::string_view name, size_t bufferBytes, std::string& data) const;
    // RegSetValueExW with REG_SZ: replaces the value's data, or appends a new value.
    RegistryStatus setString(std::string_view name, std::string_view data) const;

    // The path as the caller gave it.
    const std::string& path() const { return _path; }

    // The hive file; empty when neither XDG_CONFIG_HOME nor HOME gives a folder.
    static std::string hiveFilePath();

private:
    explicit RegistryKey(std::string path) : _path(std::move(path)) {}

    std::string _path;
};

} // namespace vorn::platform
