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

} // namespace ax
