#pragma once

#include <cstdint>

namespace ax
{

struct Color4F;

struct Color3B
{
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t rr, uint8_t gg, uint8_t bb) : r(rr), g(gg), b(bb) {}

    constexpr bool operator==(const Color3B& c) const { return r == c.r && g == c.g && b == c.b; }
    constexpr bool operator!=(const Color3B& c) const { return !(*this == c); }

    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

struct Color4B
{
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t rr, uint8_t gg, uint8_t bb, uint8_t aa) : r(rr), g(gg), b(bb), a(aa) {}

    constexpr bool operator==(const Color4B& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const Color4B& c) const { return !(*this == c); }
    // Each byte against the low 8 bits of trunc(float x 255).
    bool operator==(const Color4F& c) const;
    bool operator!=(const Color4F& c) const { return !(*this == c); }

    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

struct Color4F
{
    constexpr Color4F() = default;
    constexpr Color4F(float rr, float gg, float bb, float aa) : r(rr), g(gg), b(bb), a(aa) {}
    // Each byte divided by 255.
    explicit Color4F(const Color4B& c);

    constexpr bool operator==(const Color4F& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const Color4F& c) const { return !(*this == c); }
    // Each float against byte / 255, exactly. Not the mirror of the byte-side comparison:
    // (255, 127, 0, 255) equals (1, 0.5, 0, 1) from the byte side only.
    bool operator==(const Color4B& c) const;
    bool operator!=(const Color4B& c) const { return !(*this == c); }

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// Hue in degrees, saturation, value and alpha.
struct HSV
{
    constexpr HSV() = default;
    constexpr HSV(float hh, float ss, float vv, float aa) : h(hh), s(ss), v(vv), a(aa) {}
    explicit HSV(const Color4F& c);

    // Only the magnitude of the hue counts: -120 converts like 120.
    Color4F toColor4F() const;
    // The float colour with each channel trunc(x 255) as a byte.
    Color4B toColor4B() const;

    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;
    float a = 0.0f;
};

} // namespace ax
