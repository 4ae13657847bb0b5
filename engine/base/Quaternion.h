#pragma once

namespace ax
{

class Mat4;

class Quaternion
{
public:
    // The identity rotation.
    constexpr Quaternion() = default;
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    // The rotation part of the matrix; the identity when the matrix has a zero scale.
    explicit Quaternion(const Mat4& matrix);

    // Scales to unit length; a near-zero quaternion, or one already of length 1, stays as it is.
    void normalize();

    constexpr bool operator==(const Quaternion& q) const
    {
        return x == q.x && y == q.y && z == q.z && w == q.w;
    }
    constexpr bool operator!=(const Quaternion& q) const { return !(*this == q); }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

} // namespace ax
