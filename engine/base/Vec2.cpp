#include "engine/base/Vec2.h"

#include <cmath>

namespace ax
{

namespace
{
// Below this a length counts as zero.
constexpr float vec2ZeroLength = 2e-37f;
} // namespace

float Vec2::length() const
{
    return std::sqrt(x * x + y * y);
}

void Vec2::normalize()
{
    float n = x * x + y * y;
    if (n == 1.0f)
        return;
    n = std::sqrt(n);
    // Keeps the division below from blowing up; components so small that their squares underflow
    // to zero also end here unchanged.
    if (n < vec2ZeroLength)
        return;
    n = 1.0f / n;
    x *= n;
    y *= n;
}

Vec2 Vec2::getNormalized() const
{
    Vec2 v(*this);
    v.normalize();
    return v;
}

bool Vec2::fuzzyEquals(const Vec2& other, float tolerance) const
{
    return x - tolerance <= other.x && other.x <= x + tolerance && y - tolerance <= other.y &&
           other.y <= y + tolerance;
}

Vec2 Vec2::rotateByAngle(const Vec2& pivot, float angle) const
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float dx = x - pivot.x;
    const float dy = y - pivot.y;
    return Vec2(c * dx - s * dy + pivot.x, c * dy + s * dx + pivot.y);
}

bool Vec2::isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S, float* T)
{
    if (A == B || C == D)
        return false;
    // Solves A + S(B - A) = C + T(D - C). For A(0,0), B(2,0), C(1,-1), D(1,3) the denominator is
    // 8, S is 0.5 and T is 0.25, meeting at (1,0). The lines are unbounded, so S and T may fall
    // outside 0 to 1.
    const float denominator = (B.x - A.x) * (D.y - C.y) - (B.y - A.y) * (D.x - C.x);
    if (denominator == 0.0f)
        return false;
    if (S)
        *S = ((A.y - C.y) * (D.x - C.x) - (A.x - C.x) * (D.y - C.y)) / denominator;
    if (T)
        *T = ((A.y - C.y) * (B.x - A.x) - (B.y - A.y) * (A.x - C.x)) / denominator;
    return true;
}

} // namespace ax
