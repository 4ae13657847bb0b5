#pragma once

// What the parts of Label.cpp, LabelLayout.cpp, LabelEffects.cpp and LabelDrawing.cpp share.

#include "engine/base/Color.h"
#include "engine/base/Director.h"

#include <climits>
#include <cmath>

namespace ax::labelinternal
{

inline constexpr float kLabelFloatEpsilon = 1.1920929e-07f;
inline constexpr int kUnderlineZOrder = 100000;
inline constexpr float kItalicsSkew = 12.0f;

// A float size as an int: truncated, NaN as 0, out-of-range values at the nearest limit.
inline int labelSaturatingInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<float>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<float>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

inline float labelContentScale(const Director* director)
{
    return director ? director->getContentScaleFactor() : 1.0f;
}

inline Color4F labelColorF(const Color4B& c)
{
    return Color4F(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

} // namespace ax::labelinternal
