#include "engine/base/Quaternion.h"

#include "engine/base/Mat4.h"

#include <cmath>

namespace ax
{

namespace
{
// A coarser zero threshold than the vectors use: rotations this short are noise.
constexpr float quaternionZeroLength = 1e-6f;
} // namespace

Quaternion::Quaternion(const Mat4& matrix)
{
    matrix.getRotation(this);
}

void Quaternion::normalize()
{
    float n = x * x + y * y + z * z + w * w;
    if (n == 1.0f)
        return;
    n = std::sqrt(n);
    if (n < quaternionZeroLength)
        return;
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
    w *= n;
}

} // namespace ax
