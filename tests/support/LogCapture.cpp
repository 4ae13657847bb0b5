/*
 * Takes the place of the engine's log output while alive, keeps each item's level and message
 * under a mutex, and then puts the previous output back.
 */
#include "tests/support/LogCapture.h"

namespace vorn::test
{

LogCapture::LogCapture() : _previous(ax::getLogOutput())
{
    ax::setLogOutput(this);
}

LogCapture::~LogCapture()
{
    ax::setLogOutput(_previous);
}

void LogCapture::write(const ax::LogItem& item, const char*)
{
    std::lock_guard lock(_mutex);
    _lines.push_back({item.level, item.message});
}

std::vector<LogCapture::Line> LogCapture::lines() const
{
    // The caller gets a copy, which later writes do not change.
    std::lock_guard lock(_mutex);
    return _lines;
}

std::string LogCapture::text() const
{
    std::lock_guard lock(_mutex);
    std::string all;
    for (const auto& line : _lines)
        all += line.text;
    return all;
}

bool LogCapture::contains(const std::string& needle, int level) const
{
    std::lock_guard lock(_mutex);
    for (const auto& line : _lines)
    {
        // A negative level matches lines of every level.
        if ((level < 0 || line.level == level) && line.text.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

size_t LogCapture::count(const std::string& needle) const
{
    std::lock_guard lock(_mutex);
    size_t n = 0;
    for (const auto& line : _lines)
    {
        // Counts lines, not occurrences: a line with the needle twice adds one.
        if (line.text.find(needle) != std::string::npos)
            ++n;
    }
    return n;
}

void LogCapture::clear()
{
    std::lock_guard lock(_mutex);
    _lines.clear();
}

} // namespace vorn::test
