#pragma once

namespace ax
{

// A 2D vector or point.
class Vec2
{
public:
    constexpr Vec2() = default;
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}

    float length() const;
    float dot(const Vec2& other) const { return x * other.x + y * other.y; }

    // Scales to unit length; a zero vector, or one already of length 1, stays as it is.
    void normalize();
    Vec2 getNormalized() const;

    // Inclusive on both sides: a component exactly tolerance away still counts as equal.
    bool fuzzyEquals(const Vec2& other, float tolerance) const;
    // This point rotated about the pivot by the angle in radians.
    Vec2 rotateByAngle(const Vec2& pivot, float angle) const;

    // Intersection of the lines AB and CD: false for a degenerate or parallel pair, else
    // S (the parameter along AB) and T (along CD), each when given.
    static bool isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D,
                                float* S = nullptr, float* T = nullptr);

    constexpr Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    constexpr Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    constexpr Vec2 operator-() const { return Vec2(-x, -y); }
    constexpr Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    Vec2& operator+=(const Vec2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vec2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vec2& v) const { return !(*this == v); }

    float x = 0.0f;
    float y = 0.0f;
};

constexpr Vec2 operator*(float s, const Vec2& v)
{
    return v * s;
}

} // namespace ax
