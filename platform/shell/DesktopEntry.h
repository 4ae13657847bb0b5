#pragma once

// Stands in for the shell link (IShellLinkW saved through IPersistFile) that puts a program
// on the desktop: a Desktop Entry file, "<name>.desktop", of Type=Application.
//
// Keeps: the target, the icon and the working folder, no arguments. Exec holds the target as
// one quoted argument, escaped as the Desktop Entry Specification requires (inside the quotes
// '"', '`', '$' and '\' take a "\", a '%' is doubled, and then the string escapes apply), so
// a path with blanks, quotes, '$' or '%' starts that program and never becomes another
// command. The file is written whole or not at all.
//
// LIMITATIONS: no arguments, hot key, show command, description or icon index. Whether the
// desktop shows the file as a launcher (and asks the user to trust it) is the desktop's
// affair. A failed write logs one line through platform/logsink.

#include <string>
#include <string_view>

namespace vorn::platform
{

struct DesktopEntry
{
    std::string name;
    std::string target;
    std::string icon;
    std::string workingFolder;

    // The file's text.
    std::string text() const;
    // Writes the text to `path` in one swap; false (old file unchanged) on failure.
    bool save(const std::string& path) const;

    // One argument of an Exec value, quoted and escaped.
    static std::string execArgument(std::string_view argument);
    // A value of type string: "\" , line feed, tab and carriage return escaped, a leading
    // blank as "\s".
    static std::string escapeString(std::string_view value);
};

} // namespace vorn::platform
