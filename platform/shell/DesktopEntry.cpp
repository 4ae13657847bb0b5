#include "platform/shell/DesktopEntry.h"

#include "platform/logsink/LogSink.h"
#include "platform/replacefile/ReplaceFile.h"

#include <cstring>

namespace vorn::platform
{

std::string DesktopEntry::escapeString(std::string_view value)
{
    std::string escaped;
    escaped.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i)
    {
        const char c = value[i];
        switch (c)
        {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case ' ':
            escaped += i == 0 ? "\\s" : " ";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string DesktopEntry::execArgument(std::string_view argument)
{
    // The quoting rule first, then the field codes' '%', then the string escapes over it all.
    std::string quoted = "\"";
    for (const char c : argument)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    quoted += '"';
    return escapeString(quoted);
}

std::string DesktopEntry::text() const
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           escapeString(name) + "\nExec=" + execArgument(target) + "\nIcon=" + escapeString(icon) +
           "\nPath=" + escapeString(workingFolder) + "\n";
}

bool DesktopEntry::save(const std::string& path) const
{
    if (const int error = replaceFileContent(path, text()))
    {
        logLine(LogSeverity::Error, "DesktopEntry: can't write \"" + path + "\": " + std::strerror(error));
        return false;
    }
    return true;
}

} // namespace vorn::platform
