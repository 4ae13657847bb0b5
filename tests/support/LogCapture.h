#pragma once

#include "engine/base/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace vorn::test
{

// Collects every engine log item while it lives, in place of the standard handles, so a
// test can assert the line an operation writes. Safe to fill from several threads.
class LogCapture : public ax::LogOutput
{
public:
    LogCapture();
    ~LogCapture() override;

    void write(const ax::LogItem& item, const char* tag) override;

    struct Line
    {
        int level;
        std::string text;
    };
    std::vector<Line> lines() const;
    // All captured text, concatenated.
    std::string text() const;
    // True when some line contains the given text (at the given level, when one is given).
    bool contains(const std::string& needle, int level = -1) const;
    size_t count(const std::string& needle) const;
    void clear();

private:
    mutable std::mutex _mutex;
    std::vector<Line> _lines;
    ax::LogOutput* _previous;
};

} // namespace vorn::test
