#pragma once

#include "engine/2d/Action.h"
#include "engine/base/Vec2.h"

#include <vector>

namespace ax
{

// An ordered list of control points for the spline actions and the draw node's splines.
//
// - create, reverse and clone return autoreleased arrays.
// - getPointAt clamps its index to the points there are; on an empty array it gives (0, 0).
// - insertPoint clamps its index to 0 … count.
class PointArray : public Object, public Clonable
{
public:
    static PointArray* create(int capacity);

    void addPoint(const Vec2& point);
    void insertPoint(const Vec2& point, int index);
    const Vec2& getPointAt(int index) const;
    int count() const { return static_cast<int>(_points.size()); }
    PointArray* reverse() const;
    void setPoints(std::vector<Vec2> points) { _points = std::move(points); }
    PointArray* clone() const override;

private:
    std::vector<Vec2> _points;
};

// The point of the cardinal spline through p1 and p2 at local time t (0 gives p1, 1 gives p2),
// in single precision.
Vec2 cardinalSplinePoint(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension,
                         float t);

} // namespace ax
