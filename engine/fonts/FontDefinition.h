#pragma once

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"

#include <cstdint>
#include <string>

namespace ax
{

enum class TextHAlignment
{
    LEFT = 0,
    CENTER = 1,
    RIGHT = 2,
};

enum class TextVAlignment
{
    TOP = 0,
    CENTER = 1,
    BOTTOM = 2,
};

struct FontShadow
{
    bool shadowEnabled = false;
    Size shadowOffset;
    float shadowBlur = 0.0f;
    float shadowOpacity = 0.0f;
};

struct FontStroke
{
    bool strokeEnabled = false;
    Color3B strokeColor{0, 0, 0};
    uint8_t strokeAlpha = 255;
    float strokeSize = 0.0f;
};

// What the system-font rasteriser is asked to draw.
struct FontDefinition
{
    std::string fontName;
    int fontSize = 0;
    TextHAlignment fontAlignmentH = TextHAlignment::CENTER;
    TextVAlignment fontAlignmentV = TextVAlignment::TOP;
    Size fontDimensions;
    Color3B fontFillColor{255, 255, 255};
    uint8_t fontAlpha = 255;
    FontShadow shadow;
    FontStroke stroke;
    bool enableWrap = true;
    // The label's overflow mode as an int (0 none .. 3 resize height).
    int overflow = 0;
};

} // namespace ax
