/*
 * Fills in the order and depth by which a command is later queued and sorted. init leaves the
 * transparent and skip-batching flags alone, so an emitter's settings last from frame to frame
 * until resetForReuse puts both back to their defaults.
 */
#include "engine/renderer/RenderCommand.h"

#include "engine/2d/Camera.h"

namespace ax
{

namespace
{
constexpr uint32_t kRenderCommandFlagsRenderAs3D = 8;
}

void RenderCommand::init(float globalZOrder, const Mat4& modelViewTransform, uint32_t flags)
{
    _globalOrder = globalZOrder;
    if ((flags & kRenderCommandFlagsRenderAs3D) != 0)
    {
        _is3D = true;
        // Without a visiting camera the previous depth stays.
        if (Camera* camera = Camera::getVisitingCamera())
            _depth = camera->getDepthInView(modelViewTransform);
    }
    else
    {
        _is3D = false;
        _depth = 0.0f;
    }
}

void RenderCommand::resetForReuse()
{
    _globalOrder = 0.0f;
    _isTransparent = true;
    _skipBatching = false;
    _is3D = false;
    _depth = 0.0f;
}

} // namespace ax
