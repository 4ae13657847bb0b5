/*
 * Implements an autoreleased list of points that clamps indices into range, plus the weighting of
 * four control points that evaluates a cardinal spline.
 */
#include "engine/2d/PointArray.h"

#include <algorithm>

namespace ax
{

PointArray* PointArray::create(int capacity)
{
    auto* array = new PointArray();
    // Without the clamp a negative capacity would cast to a huge size.
    array->_points.reserve(static_cast<std::size_t>(std::clamp(capacity, 0, 1 << 20)));
    array->autorelease();
    return array;
}

void PointArray::addPoint(const Vec2& point)
{
    _points.push_back(point);
}

void PointArray::insertPoint(const Vec2& point, int index)
{
    // Index 9 with three points becomes 3, which appends.
    const int at = std::clamp(index, 0, count());
    _points.insert(_points.begin() + at, point);
}

const Vec2& PointArray::getPointAt(int index) const
{
    static const Vec2 none;
    // Must come before the clamp, whose upper bound would otherwise be -1, below its lower bound.
    if (_points.empty())
        return none;
    return _points[static_cast<std::size_t>(std::clamp(index, 0, count() - 1))];
}

PointArray* PointArray::reverse() const
{
    auto* array = new PointArray();
    array->_points.assign(_points.rbegin(), _points.rend());
    array->autorelease();
    return array;
}

PointArray* PointArray::clone() const
{
    auto* array = new PointArray();
    array->_points = _points;
    array->autorelease();
    return array;
}

// Runs from p1 at t = 0 to p2 at t = 1. Tension 1 makes s zero, which removes the influence of p0
// and p3.
Vec2 cardinalSplinePoint(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension,
                         float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float s = (1.0f - tension) / 2.0f;
    const float b1 = s * ((-t3 + (2.0f * t2)) - t);
    const float b2 = s * (-t3 + t2) + (2.0f * t3 - 3.0f * t2 + 1.0f);
    const float b3 = s * (t3 - 2.0f * t2 + t) + (-2.0f * t3 + 3.0f * t2);
    const float b4 = s * (t3 - t2);
    return Vec2(p0.x * b1 + p1.x * b2 + p2.x * b3 + p3.x * b4, p0.y * b1 + p1.y * b2 + p2.y * b3 + p3.y * b4);
}

} // namespace ax
