#pragma once

#include "tests/support/TempDir.h"

namespace vorn::test
{

// An openbox window manager on the current display, for tests whose windows must be managed
// as a desktop manages them. It is ready once openbox has run its start-up command, which it
// does after taking over the screen: a window mapped earlier than that, even after openbox
// answers wmctrl, may stay unmanaged. Ended with the object.
class WindowManager
{
public:
    // Waits up to twenty seconds for openbox to be ready.
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool ready() const { return _ready; }

private:
    TempDir _folder;
    bool _ready = false;
};

} // namespace vorn::test
