#include "sdk/GameWindow.h"

#include "platform/msgloop/MsgLoop.h"

namespace qznet
{

uintptr_t findMainWindow()
{
    uintptr_t found = 0;
    vorn::msgloop::enumWindows(
        [&found](vorn::msgloop::WindowId window)
        {
            const vorn::msgloop::WindowInfo info = vorn::msgloop::info(window);
            if (!info.exists || info.owner != 0 || !info.visible)
                return true;
            found = window;
            return false;
        });
    return found;
}

uintptr_t findFirstProcessWindow()
{
    uintptr_t found = 0;
    vorn::msgloop::enumWindows(
        [&found](vorn::msgloop::WindowId window)
        {
            found = window;
            return false;
        });
    return found;
}

} // namespace qznet
