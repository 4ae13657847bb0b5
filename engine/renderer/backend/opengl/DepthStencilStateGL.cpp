/*
 * Turns a depth-stencil description into state cache calls, depth first and stencil after it.
 * Stencil details are sent only while the stencil test is on, once for both faces when their
 * records match and once per face otherwise.
 */
#include "engine/renderer/backend/opengl/DepthStencilStateGL.h"

#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/UtilsGL.h"

#include <epoxy/gl.h>

namespace ax::backend
{

void DepthStencilStateGL::apply(uint32_t stencilReferenceValueFront, uint32_t stencilReferenceValueBack) const
{
    GLStateCache& cache = GLStateCache::current();
    const DepthStencilDescriptor& info = _depthStencilInfo;

    if (hasAny(info.flags, DepthStencilFlags::DEPTH_TEST))
        cache.enable(GL_DEPTH_TEST);
    else
        cache.disable(GL_DEPTH_TEST);
    // Set even when the depth test is off, although OpenGL then writes no depth whatever the mask
    // says.
    cache.depthMask(hasAny(info.flags, DepthStencilFlags::DEPTH_WRITE));
    cache.depthFunc(UtilsGL::toGLCompareFunction(info.depthCompareFunction));

    // Functions, operations and masks keep their last values here; they have no effect on draws
    // until the test is enabled again, and that path sets them anew.
    if (!hasAny(info.flags, DepthStencilFlags::STENCIL_TEST))
    {
        cache.disable(GL_STENCIL_TEST);
        return;
    }
    cache.enable(GL_STENCIL_TEST);

    const StencilDescriptor& front = info.frontFaceStencil;
    const StencilDescriptor& back = info.backFaceStencil;
    // The calls without a face argument set front and back together, so one record serves for both
    // and the front reference value goes to both faces.
    if (_stencilFacesEqual)
    {
        // The read mask is applied to both sides of the comparison: with mask 0x0F, reference 0x13
        // and stored 0x23 both become 0x03, so an equality test passes.
        cache.stencilFunc(UtilsGL::toGLCompareFunction(back.stencilCompareFunction),
                          static_cast<int32_t>(stencilReferenceValueFront), back.readMask);
        cache.stencilOp(UtilsGL::toGLStencilOperation(back.stencilFailureOperation),
                        UtilsGL::toGLStencilOperation(back.depthFailureOperation),
                        UtilsGL::toGLStencilOperation(back.depthStencilPassOperation));
        cache.stencilMask(back.writeMask);
        return;
    }

    // Each record drives its own face completely, with that face's reference value.
    cache.stencilFuncSeparate(GL_FRONT, UtilsGL::toGLCompareFunction(front.stencilCompareFunction),
                              static_cast<int32_t>(stencilReferenceValueFront), front.readMask);
    cache.stencilFuncSeparate(GL_BACK, UtilsGL::toGLCompareFunction(back.stencilCompareFunction),
                              static_cast<int32_t>(stencilReferenceValueBack), back.readMask);
    cache.stencilOpSeparate(GL_FRONT, UtilsGL::toGLStencilOperation(front.stencilFailureOperation),
                            UtilsGL::toGLStencilOperation(front.depthFailureOperation),
                            UtilsGL::toGLStencilOperation(front.depthStencilPassOperation));
    cache.stencilOpSeparate(GL_BACK, UtilsGL::toGLStencilOperation(back.stencilFailureOperation),
                            UtilsGL::toGLStencilOperation(back.depthFailureOperation),
                            UtilsGL::toGLStencilOperation(back.depthStencilPassOperation));
    cache.stencilMaskSeparate(GL_FRONT, front.writeMask);
    cache.stencilMaskSeparate(GL_BACK, back.writeMask);
}

// Leaves the depth mask and the stencil settings as they were. With both tests off, draws change
// neither buffer, and a later apply sets the depth mask and function again.
void DepthStencilStateGL::disableDepthStencil()
{
    GLStateCache& cache = GLStateCache::current();
    cache.disable(GL_DEPTH_TEST);
    cache.disable(GL_STENCIL_TEST);
}

} // namespace ax::backend
