#pragma once

#include "engine/base/Data.h"

#include <string_view>

namespace ax
{

struct FontDefinition;

// Screen metrics and the pixels of system-font text.
class Device
{
public:
    // RGBA8 pixels of the text drawn as the definition asks, rows top to bottom; empty data
    // on failure. The alignment code's low nibble is horizontal (1 left, 2 right, 3 centre),
    // the next nibble vertical (1 top, 2 bottom, 3 centre). Main thread only.
    static Data getTextureDataForText(std::string_view text, const FontDefinition& textDefinition, int align,
                                      int& width, int& height, bool& hasPremultipliedAlpha);
    // Dots per inch of the primary monitor: computed on the first call, then kept.
    static int getDPI();
    // The primary monitor's content scale; 1 without a monitor.
    static float getPixelRatio();
};

} // namespace ax
