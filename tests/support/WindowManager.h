#pragma once

#include "tests/support/TempDir.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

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

// A window's absolute place on the screen, or nullopt while it has none.
using WindowPlace = std::optional<std::pair<int, int>>;

// Asks for a window manager's move with `request`, which presses the first button at (x, y)
// and asks in the program's own way, moves the pointer, and releases the button at the end.
// The manager starts the move from wherever the pointer is when it takes the request, so the
// pointer first swings between two points until the window follows at all; once the window
// rests, a stroke of 100 pixels across must move it by as much and not up or down. Under heavy
// load a manager now and then lets a request go: after five seconds without a move the button
// is released and the request made again, three times in all. `pump` runs the program's loop
// between motions, where the test drives it. Returns an empty text when the window followed,
// else what it did.
std::string strokeMovesTheWindow(int x, int y, const std::function<void()>& request,
                                 const std::function<WindowPlace()>& origin,
                                 const std::function<void()>& pump = {});

} // namespace vorn::test
