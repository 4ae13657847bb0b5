#pragma once

// The game's windows as the SDK finds them among the process's msgloop windows, in creation
// order (the window manager's enumeration order).

#include <cstdint>

namespace qznet
{

// The first visible window without owner; 0 when there is none.
uintptr_t findMainWindow();
// The first window of the process, visible or not, owned or not; 0 when there is none.
uintptr_t findFirstProcessWindow();

} // namespace qznet
