#pragma once

#include "engine/base/Vec2.h"

namespace ax
{

// Width and height, laid out as a Vec2. Equality allows each component the float epsilon.
class Size
{
public:
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr explicit Size(const Vec2& point) : width(point.x), height(point.y) {}

    bool equals(const Size& other) const;

    constexpr Size operator+(const Size& s) const { return Size(width + s.width, height + s.height); }
    constexpr Size operator-(const Size& s) const { return Size(width - s.width, height - s.height); }
    constexpr Size operator*(float f) const { return Size(width * f, height * f); }
    bool operator==(const Size& s) const { return equals(s); }
    bool operator!=(const Size& s) const { return !equals(s); }

    float width = 0.0f;
    float height = 0.0f;
};

// An origin and a size; min x is the origin's x, max x is x + width, likewise for y.
// Equality allows each component the float epsilon.
class Rect
{
public:
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }

    bool equals(const Rect& other) const;
    // Inclusive on all four edges.
    bool containsPoint(const Vec2& point) const;

    bool operator==(const Rect& r) const { return equals(r); }
    bool operator!=(const Rect& r) const { return !equals(r); }

    Vec2 origin;
    Size size;
};

} // namespace ax
