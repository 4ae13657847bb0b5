#include "engine/base/Geometry.h"

#include <cmath>

namespace ax
{

namespace
{

constexpr float geometryFloatEpsilon = 1.1920929e-7f;

bool geometryNear(float a, float b)
{
    return std::fabs(a - b) <= geometryFloatEpsilon;
}

} // namespace

static_assert(sizeof(Size) == sizeof(Vec2), "sizes and points share one layout");
static_assert(sizeof(Rect) == 4 * sizeof(float));

bool Size::equals(const Size& other) const
{
    return geometryNear(width, other.width) && geometryNear(height, other.height);
}

bool Rect::equals(const Rect& other) const
{
    return geometryNear(origin.x, other.origin.x) && geometryNear(origin.y, other.origin.y) &&
           size.equals(other.size);
}

bool Rect::containsPoint(const Vec2& point) const
{
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

} // namespace ax
