#pragma once

// The screen of the device report, from Xlib and XRandR on $DISPLAY: all 0 without a display
// (or without RandR 1.5 for the monitors, 1.0 for the refresh rate). A connection of its own,
// closed before the call returns; no Xlib handler is changed.

#include <cstdint>

namespace qznet
{

struct ScreenInfo
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refresh = 0;
    // As xdpyinfo computes it: the width in pixels over the width in inches, rounded.
    int32_t dpi = 0;
    int32_t monitors = 0;
};

ScreenInfo readScreenInfo();

} // namespace qznet
