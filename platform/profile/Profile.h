#pragma once

// Stands in for the profile-file readers GetPrivateProfileStringW and GetPrivateProfileIntW.
//
// Keeps: files in the ANSI code page (UTF-8 here, a UTF-8 byte order mark skipped) or in
// UTF-16LE with its byte order mark; "[section]" lines and "key=value" lines, sections and
// keys matched without regard to ASCII letter case, the first of each match wins; keys and
// values trimmed of blanks and tabs, one pair of enclosing quotes (double or single) removed;
// lines that begin with ";" skipped; the value cut to the buffer's size less one UTF-16 unit;
// the default when the key or the file is missing; the Int form reading the leading decimal
// digits of the value (no digits: 0; an empty value or a missing key: the default).
// Unlike GetPrivateProfileStringW the result tells "file missing" from "key missing".
//
// LIMITATIONS: read only; no writing, no section or key enumeration, no registry mapping, no
// UTF-16BE files. A file over 1 MiB or a path that is no regular file counts as missing and
// logs one line through platform/logsink.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::platform
{

enum class ProfileLookup
{
    Found,
    KeyMissing,
    FileMissing,
};

struct ProfileString
{
    ProfileLookup lookup;
    // The value, or the default when not found; cut to bufferUnits - 1 UTF-16 units.
    std::u16string value;
};

struct ProfileInt
{
    ProfileLookup lookup;
    unsigned value;
};

class Profile
{
public:
    static constexpr size_t kMaxFileBytes = 1 << 20;

    static ProfileString readString(const std::string& path, std::u16string_view section,
                                    std::u16string_view key, std::u16string_view fallback,
                                    size_t bufferUnits);
    static ProfileInt readInt(const std::string& path, std::u16string_view section, std::u16string_view key,
                              unsigned fallback);
};

} // namespace vorn::platform
