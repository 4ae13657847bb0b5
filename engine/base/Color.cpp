/*
 * Converts colours between bytes, floats and HSV, and compares byte colours with float ones. Float
 * channels become bytes through one shared helper that truncates and wraps, neither rounding nor
 * clamping, and the byte-side comparison uses it too. The float-side comparison goes the other way
 * and tests the exact quotient. Alpha passes through HSV unchanged.
 */
#include "engine/base/Color.h"

#include <algorithm>
#include <cmath>

namespace ax
{

namespace
{

// The low 8 bits of trunc(f x 255), or false when that has none (NaN, infinity). Going
// through a wide integer keeps out-of-range channels defined instead of converting a
// large float straight to a byte.
bool colorScaledLowByte(float f, uint8_t* out)
{
    // 0.5 gives 127.5 and so 127; 1.5 gives 382, whose low 8 bits are 126.
    const float t = std::trunc(f * 255.0f);
    if (!std::isfinite(t))
        return false;
    // Floats this large are multiples of 256, so their low 8 bits are zero.
    if (std::fabs(t) >= 4294967296.0f)
    {
        *out = 0;
        return true;
    }
    *out = static_cast<uint8_t>(static_cast<int64_t>(t) & 0xFF);
    return true;
}

// A float without a byte value matches no byte, not even 0, although colorToByte turns it into 0.
bool colorByteMatches(uint8_t byte, float f)
{
    uint8_t scaled = 0;
    return colorScaledLowByte(f, &scaled) && scaled == byte;
}

uint8_t colorToByte(float f)
{
    uint8_t scaled = 0;
    return colorScaledLowByte(f, &scaled) ? scaled : 0;
}

float colorByteToFloat(uint8_t byte)
{
    return static_cast<float>(byte) / 255.0f;
}

} // namespace

bool Color4B::operator==(const Color4F& c) const
{
    return colorByteMatches(r, c.r) && colorByteMatches(g, c.g) && colorByteMatches(b, c.b) &&
           colorByteMatches(a, c.a);
}

Color4F::Color4F(const Color4B& c)
    : r(colorByteToFloat(c.r)), g(colorByteToFloat(c.g)), b(colorByteToFloat(c.b)), a(colorByteToFloat(c.a))
{
}

bool Color4F::operator==(const Color4B& c) const
{
    return r == colorByteToFloat(c.r) && g == colorByteToFloat(c.g) && b == colorByteToFloat(c.b) &&
           a == colorByteToFloat(c.a);
}

HSV::HSV(const Color4F& c) : a(c.a)
{
    const float maxValue = std::max({c.r, c.g, c.b});
    const float minValue = std::min({c.r, c.g, c.b});
    const float delta = maxValue - minValue;
    // For a grey, h and s keep their initial 0, and the divisions by delta are not reached.
    if (delta > 0.0f)
    {
        // On a tie red wins over green and green over blue.
        if (maxValue == c.r)
            h = 60.0f * std::fmod((c.g - c.b) / delta, 6.0f);
        else if (maxValue == c.g)
            h = 60.0f * ((c.b - c.r) / delta + 2.0f);
        else
            h = 60.0f * ((c.r - c.g) / delta + 4.0f);
        s = maxValue > 0.0f ? delta / maxValue : 0.0f;
    }
    v = maxValue;
    // Only the red case can go negative: (1, 0, 0.5) gives -30, stored as 330.
    if (h < 0.0f)
        h += 360.0f;
}

Color4F HSV::toColor4F() const
{
    const float chroma = v * s;
    // The remainder lies within -180 to 180, so adding 360 makes it positive before the wrap to
    // six sectors: 300 becomes -60, then 300 / 60 = 5. A hue that is not finite matches no sector
    // below and leaves the three channels at m.
    const float sector = std::fmod((std::remainder(std::fabs(h), 360.0f) + 360.0f) / 60.0f, 6.0f);
    // The second channel ramps up in even sectors and down in odd ones: hue 30 is sector 0.5 and
    // gets half the chroma.
    const float second = chroma * (1.0f - std::fabs(std::fmod(sector, 2.0f) - 1.0f));
    const float m = v - chroma;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    if (sector >= 0.0f && sector < 1.0f)
    {
        red = chroma;
        green = second;
    }
    else if (sector >= 1.0f && sector < 2.0f)
    {
        red = second;
        green = chroma;
    }
    else if (sector >= 2.0f && sector < 3.0f)
    {
        green = chroma;
        blue = second;
    }
    else if (sector >= 3.0f && sector < 4.0f)
    {
        green = second;
        blue = chroma;
    }
    else if (sector >= 4.0f && sector < 5.0f)
    {
        red = second;
        blue = chroma;
    }
    else if (sector >= 5.0f && sector < 6.0f)
    {
        red = chroma;
        blue = second;
    }
    // Adding m lifts the strongest channel from chroma to v.
    return Color4F(red + m, green + m, blue + m, a);
}

Color4B HSV::toColor4B() const
{
    const Color4F c = toColor4F();
    return Color4B(colorToByte(c.r), colorToByte(c.g), colorToByte(c.b), colorToByte(c.a));
}

} // namespace ax
