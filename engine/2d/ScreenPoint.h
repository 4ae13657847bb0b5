#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Mat4.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"

namespace ax
{

class Camera;

// Whether a point in GL window coordinates, seen through the camera, falls on a rectangle of
// a node's plane: the point is unprojected at the near and the far depth, the ray carried
// into node space with the world-to-node transform and met with the node's z = 0 plane;
// borders count as inside. hitPoint (when not null) receives the meeting point. False without
// a camera and for a rectangle whose width or height is not above 0.
bool isScreenPointInRect(const Vec2& point, const Camera* camera, const Mat4& worldToNode, const Rect& rect,
                         Vec3* hitPoint);

} // namespace ax
