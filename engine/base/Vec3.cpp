#include "engine/base/Vec3.h"

#include <cmath>

namespace ax
{

namespace
{
// Below this a length counts as zero.
constexpr float vec3ZeroLength = 2e-37f;
} // namespace

// Bits above the low 24 are ignored. 0xFF8000 gives x = 1, y = 128/255 (about 0.502) and z = 0.
Vec3::Vec3(uint32_t rgb)
    : x(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f), y(static_cast<float>((rgb >> 8) & 0xFF) / 255.0f),
      z(static_cast<float>(rgb & 0xFF) / 255.0f)
{
}

float Vec3::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

void Vec3::normalize()
{
    float n = x * x + y * y + z * z;
    if (n == 1.0f)
        return;
    n = std::sqrt(n);
    if (n < vec3ZeroLength)
        return;
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
}

void Vec3::cross(const Vec3& first, const Vec3& second, Vec3* destination)
{
    if (!destination)
        return;
    // All three results are computed before any is stored, because the member cross passes this as
    // both input and destination; writing x early would corrupt the later terms.
    const float cx = first.y * second.z - first.z * second.y;
    const float cy = first.z * second.x - first.x * second.z;
    const float cz = first.x * second.y - first.y * second.x;
    destination->x = cx;
    destination->y = cy;
    destination->z = cz;
}

void Vec3::cross(const Vec3& other)
{
    cross(*this, other, this);
}

float Vec3::dot(const Vec3& first, const Vec3& second)
{
    return first.x * second.x + first.y * second.y + first.z * second.z;
}

float Vec3::dot(const Vec3& other) const
{
    return dot(*this, other);
}

void Vec3::subtract(const Vec3& first, const Vec3& second, Vec3* destination)
{
    if (!destination)
        return;
    // Each component depends only on its own axis, so the destination may be either input without
    // temporaries.
    destination->x = first.x - second.x;
    destination->y = first.y - second.y;
    destination->z = first.z - second.z;
}

} // namespace ax
