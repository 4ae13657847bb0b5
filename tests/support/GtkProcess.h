#pragma once

// GTK opens its display once per process and ends the process when that server goes; GLib reads
// the user's folders once, and WebKit's one web context keeps the folders of the first view. So
// the tests of a program that show GTK windows or web pages in this process share one display
// and one home: both start with the first call and end when the process exits.

#include "tests/support/PrivateDisplay.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <list>

namespace vorn::test
{

inline const PrivateDisplay& gtkDisplay()
{
    static const PrivateDisplay display;
    return display;
}

inline const TempDir& gtkHome()
{
    static const TempDir home;
    return home;
}

// DISPLAY (and NO_AT_BRIDGE) set to the process's GTK display while it lives, and with
// `withHome` HOME, XDG_DATA_HOME and XDG_CACHE_HOME to its home; all put back after.
class GtkEnvironment
{
public:
    explicit GtkEnvironment(bool withHome = true)
    {
        _variables.emplace_back("DISPLAY", gtkDisplay().name());
        _variables.emplace_back("NO_AT_BRIDGE", "1");
        if (withHome)
        {
            _variables.emplace_back("HOME", gtkHome().path());
            _variables.emplace_back("XDG_DATA_HOME", gtkHome().file("data"));
            _variables.emplace_back("XDG_CACHE_HOME", gtkHome().file("cache"));
        }
    }
    GtkEnvironment(const GtkEnvironment&) = delete;
    GtkEnvironment& operator=(const GtkEnvironment&) = delete;

    // False when the display's server did not start.
    bool ready() const { return !gtkDisplay().name().empty(); }

private:
    std::list<ScopedEnvironment> _variables;
};

} // namespace vorn::test
