#pragma once

#include "tests/support/BuildTreeCache.h"
#include "tests/support/Command.h"

#include <gnu/libc-version.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace vorn::test
{

// Selects a locale whose decimal point is ',' for LC_NUMERIC while alive, so a test can
// show that a conversion ignores the process locale. When no such locale is installed,
// one is built with localedef into a folder of the build tree, once for all tests (see
// buildTreeCache), and found through LOCPATH.
// active() is false when neither works; the test then skips. The previous locale and
// LOCPATH come back on destruction.
class CommaLocale
{
public:
    CommaLocale()
    {
        _previous = std::setlocale(LC_NUMERIC, nullptr);
        if (trySet())
            return;
        std::string error;
        // The compiled form belongs to the C library that reads it.
        const std::string dir = buildTreeCache(
            "comma-locale", std::string("de_DE UTF-8 glibc ") + gnu_get_libc_version(),
            [](const std::string& into, std::string&)
            {
                return runCommand("localedef -i de_DE -f UTF-8 " + shellQuote(into + "de_DE.UTF-8") +
                                  " >/dev/null 2>&1")
                           .status == 0;
            },
            error);
        if (dir.empty())
            return;
        const char* oldPath = std::getenv("LOCPATH");
        _hadLocPath = oldPath != nullptr;
        if (_hadLocPath)
            _oldLocPath = oldPath;
        setenv("LOCPATH", dir.c_str(), 1);
        _setLocPath = true;
        trySet();
    }

    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, _previous.c_str());
        if (_setLocPath)
        {
            if (_hadLocPath)
                setenv("LOCPATH", _oldLocPath.c_str(), 1);
            else
                unsetenv("LOCPATH");
        }
    }

    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return _active; }

private:
    bool trySet()
    {
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
            return false;
        _active = std::string(std::localeconv()->decimal_point) == ",";
        return _active;
    }

    std::string _previous;
    std::string _oldLocPath;
    bool _hadLocPath = false;
    bool _setLocPath = false;
    bool _active = false;
};

} // namespace vorn::test
