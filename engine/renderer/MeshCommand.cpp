#include "engine/renderer/MeshCommand.h"

#include "engine/2d/Camera.h"
#include "engine/base/Mat4.h"

namespace ax
{

void MeshCommand::init(float globalZOrder, const Mat4& modelView)
{
    setGlobalZOrder(globalZOrder);
    if (Camera* camera = Camera::getVisitingCamera())
        setDepth(camera->getDepthInView(modelView));
    setMV(modelView);
}

} // namespace ax
