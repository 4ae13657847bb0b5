#pragma once

#include "engine/base/Geometry.h"

namespace ax
{

class Mat4;

// Maps (x, y) to (a x + c y + tx, b x + d y + ty).
struct AffineTransform
{
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;
};

// The bounding rectangle of the four mapped corners, each coordinate computed in double
// precision.
Rect RectApplyAffineTransform(const Rect& rect, const AffineTransform& transform);

// The point (x, y, 0, 1) through the matrix; x and y of the result.
Vec2 PointApplyTransform(const Vec2& point, const Mat4& transform);
// The bounding rectangle of the four corners, each taken as (x, y, 0, 1).
Rect RectApplyTransform(const Rect& rect, const Mat4& transform);

// Applies t1 first, then t2.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
// A singular transform is not detected: its inverse holds infinities or NaN.
AffineTransform AffineTransformInvert(const AffineTransform& t);
// Products and sums in double precision, stored as floats.
Vec2 PointApplyAffineTransform(const Vec2& point, const AffineTransform& t);

// m1 x m2: applies m2 first.
Mat4 operator*(const Mat4& m1, const Mat4& m2);

} // namespace ax
