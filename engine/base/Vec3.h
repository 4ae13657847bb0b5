#pragma once

#include <cstdint>

namespace ax
{

class Vec3
{
public:
    constexpr Vec3() = default;
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    // From a packed 0xRRGGBB colour: each channel divided by 255.
    explicit Vec3(uint32_t rgb);

    float length() const;
    // Scales to unit length; a zero vector, or one already of length 1, stays as it is.
    void normalize();

    // destination = first x second; the destination may be either input.
    static void cross(const Vec3& first, const Vec3& second, Vec3* destination);
    // Replaces this vector by this x other.
    void cross(const Vec3& other);
    static float dot(const Vec3& first, const Vec3& second);
    float dot(const Vec3& other) const;
    static void subtract(const Vec3& first, const Vec3& second, Vec3* destination);

    constexpr Vec3 operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
    constexpr Vec3 operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
    constexpr Vec3 operator-() const { return Vec3(-x, -y, -z); }
    constexpr Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    Vec3& operator+=(const Vec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vec3& operator-=(const Vec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vec3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vec3& v) const { return !(*this == v); }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

constexpr Vec3 operator*(float s, const Vec3& v)
{
    return v * s;
}

} // namespace ax
