#include "engine/2d/ScreenPoint.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"

namespace ax
{

bool isScreenPointInRect(const Vec2& point, const Camera* camera, const Mat4& worldToNode, const Rect& rect,
                         Vec3* hitPoint)
{
    // The scene graph's local-rectangle test does the same work; it only reads the camera.
    return isScreenPointInLocalRect(point, const_cast<Camera*>(camera), worldToNode, rect, hitPoint);
}

} // namespace ax
