/*
 * Maps points and rectangles through 2D affine transforms and 4 x 4 matrices, and combines or
 * inverts the affine ones. Both rectangle functions map four corners and pass them to one
 * bounding-box helper, so a rotated rectangle comes back as its upright enclosure. Composition
 * order differs between the two kinds: the affine concat applies its left argument first, the
 * matrix product its right one.
 */
#include "engine/base/AffineTransform.h"

#include "engine/base/Mat4.h"
#include "engine/base/Vec3.h"

#include <algorithm>

namespace ax
{

namespace
{

// Starting from the first corner instead of from zero keeps the origin out of the box when the
// corners all lie away from it.
Rect affineBoundsOf(const Vec2 (&corners)[4])
{
    float minX = corners[0].x;
    float maxX = corners[0].x;
    float minY = corners[0].y;
    float maxY = corners[0].y;
    for (const Vec2& p : corners)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

Vec2 affineApplyInDouble(float x, float y, const AffineTransform& t)
{
    const double px = static_cast<double>(t.a) * x + static_cast<double>(t.c) * y + t.tx;
    const double py = static_cast<double>(t.b) * x + static_cast<double>(t.d) * y + t.ty;
    return Vec2(static_cast<float>(px), static_cast<float>(py));
}

} // namespace

// A quarter turn (a 0, b 1, c -1, d 0) takes the rectangle at (0, 0) sized 2 x 1 to the one at
// (-1, 0) sized 1 x 2.
Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& transform)
{
    const float left = rect.getMinX();
    const float right = rect.getMaxX();
    const float bottom = rect.getMinY();
    const float top = rect.getMaxY();
    const Vec2 corners[4] = {
        affineApplyInDouble(left, bottom, transform), affineApplyInDouble(right, bottom, transform),
        affineApplyInDouble(left, top, transform), affineApplyInDouble(right, top, transform)};
    return affineBoundsOf(corners);
}

Vec2 PointApplyTransform(const Vec2& point, const Mat4& transform)
{
    Vec3 result;
    // The w of 1 lets the matrix's translation take effect; with 0 only its linear part would.
    transform.transformVector(point.x, point.y, 0.0f, 1.0f, &result);
    return Vec2(result.x, result.y);
}

Rect RectApplyTransform(const Rect& rect, const Mat4& transform)
{
    const float left = rect.getMinX();
    const float right = rect.getMaxX();
    const float bottom = rect.getMinY();
    const float top = rect.getMaxY();
    const Vec2 corners[4] = {PointApplyTransform(Vec2(left, bottom), transform),
                             PointApplyTransform(Vec2(right, bottom), transform),
                             PointApplyTransform(Vec2(left, top), transform),
                             PointApplyTransform(Vec2(right, top), transform)};
    return affineBoundsOf(corners);
}

AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2)
{
    AffineTransform r;
    r.a = t1.a * t2.a + t1.b * t2.c;
    r.b = t1.a * t2.b + t1.b * t2.d;
    r.c = t1.c * t2.a + t1.d * t2.c;
    r.d = t1.c * t2.b + t1.d * t2.d;
    // The first translation also goes through t2's linear part: moving by 5 and then doubling
    // gives tx = 5 x 2 = 10, so x = 3 lands on 16.
    r.tx = t1.tx * t2.a + t1.ty * t2.c + t2.tx;
    r.ty = t1.tx * t2.b + t1.ty * t2.d + t2.ty;
    return r;
}

AffineTransform AffineTransformInvert(const AffineTransform& t)
{
    const float k = 1.0f / (t.a * t.d - t.b * t.c);
    AffineTransform r;
    r.a = k * t.d;
    r.b = -k * t.b;
    r.c = -k * t.c;
    r.d = k * t.a;
    // Undoes the translation in the inverted axes: scales 2 and 4 with offset (6, 8) give k = 1/8,
    // scales 0.5 and 0.25 and offset (-3, -2).
    r.tx = k * (t.c * t.ty - t.d * t.tx);
    r.ty = k * (t.b * t.tx - t.a * t.ty);
    return r;
}

Vec2 PointApplyAffineTransform(const Vec2& point, const AffineTransform& t)
{
    return affineApplyInDouble(point.x, point.y, t);
}

Mat4 operator*(const Mat4& m1, const Mat4& m2)
{
    // multiply changes the matrix it is called on, so it works on a copy and m1 stays as it was.
    Mat4 result = m1;
    result.multiply(m2);
    return result;
}

} // namespace ax
