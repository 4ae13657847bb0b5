/*
 * Filters redundant OpenGL calls: a setter compares its arguments with the remembered entry and
 * calls OpenGL only when that entry is unknown or different. Entry::update does the comparing and
 * storing, except for vertex attributes, which pack one bit each into masks. The filter is right
 * only while the entries match the context, so state changed by direct gl calls has to be
 * forgotten through invalidateBuffer, invalidateTexture or reset(). Texture binding also depends
 * on order, because bindTexture files its entry under the unit last passed to activeTexture.
 */
#include "engine/renderer/backend/opengl/GLStateCache.h"

#include "engine/renderer/backend/opengl/UtilsGL.h"

#include <epoxy/gl.h>

#include <memory>

namespace ax::backend
{

namespace
{
// Exists from program start; reset() swaps in a fresh one.
std::unique_ptr<GLStateCache> glStateCacheInstance = std::make_unique<GLStateCache>();
} // namespace

GLStateCache& GLStateCache::current()
{
    if (!glStateCacheInstance)
        glStateCacheInstance = std::make_unique<GLStateCache>();
    return *glStateCacheInstance;
}

// A reference obtained from current() before this call dangles afterwards, so callers should fetch
// the cache again rather than keep it.
void GLStateCache::reset()
{
    glStateCacheInstance = std::make_unique<GLStateCache>();
}

void GLStateCache::setAttribArray(uint32_t index, bool enabled)
{
    if (index < MAX_ATTRIBUTES)
    {
        // The range check above keeps the shift below 32, where it is defined. Index 3, for
        // instance, uses bit value 8.
        const uint32_t bit = 1u << index;
        const bool known = (_enabledAttributesValid & bit) != 0;
        // A cleared bit means "disabled" only when its valid bit is set, so the first disable of
        // an attribute on a fresh cache still reaches OpenGL.
        if (known && ((_enabledAttributes & bit) != 0) == enabled)
            return;
        _enabledAttributesValid |= bit;
        if (enabled)
            _enabledAttributes |= bit;
        else
            _enabledAttributes &= ~bit;
    }
    if (enabled)
        glEnableVertexAttribArray(index);
    else
        glDisableVertexAttribArray(index);
}

void GLStateCache::enableVertexAttribArray(uint32_t index)
{
    setAttribArray(index, true);
}

void GLStateCache::disableVertexAttribArray(uint32_t index)
{
    setAttribArray(index, false);
}

void GLStateCache::vertexAttribDivisor(uint32_t index, uint32_t divisor)
{
    if (index < MAX_ATTRIBUTES)
    {
        const uint32_t bit = 1u << index;
        if (divisor <= 1)
        {
            const bool known = (_divisorAttributesValid & bit) != 0;
            // Only 0 and 1 get here, so a single bit tells them apart: set for 1, clear for 0.
            if (known && ((_divisorAttributes & bit) != 0) == (divisor == 1))
                return;
            _divisorAttributesValid |= bit;
            if (divisor == 1)
                _divisorAttributes |= bit;
            else
                _divisorAttributes &= ~bit;
        }
        else
        {
            // The bit set only knows divisors 0 and 1.
            _divisorAttributesValid &= ~bit;
        }
    }
    // After divisor 4 on index 2 the valid bit is clear, so a following divisor 0 or 1 is sent
    // whatever the stale value bit says.
    glVertexAttribDivisor(index, divisor);
}

void GLStateCache::bindBuffer(BufferType type, uint32_t buffer)
{
    const auto slot = static_cast<uint32_t>(type);
    // An out-of-range type is ignored without any OpenGL call; the check also guards the array
    // index below.
    if (slot >= static_cast<uint32_t>(BufferType::COUNT))
        return;
    if (_boundBuffers[slot].update(buffer))
        glBindBuffer(UtilsGL::toGLBufferType(type), buffer);
}

void GLStateCache::invalidateBuffer(BufferType type, uint32_t buffer)
{
    const auto slot = static_cast<uint32_t>(type);
    if (slot >= static_cast<uint32_t>(BufferType::COUNT))
        return;
    // An entry left holding a deleted name would make bindBuffer skip the bind when OpenGL hands
    // the same name to a new buffer. A target that holds another buffer keeps its entry.
    if (_boundBuffers[slot].valid && _boundBuffers[slot].value == buffer)
        _boundBuffers[slot].valid = false;
    // Deleting a buffer also clears its indexed binding, so a new buffer that gets the same
    // name must be bound again.
    if (_uniformBufferBinding.valid && _uniformBufferBinding.value.second == buffer)
        _uniformBufferBinding.valid = false;
}

void GLStateCache::activeTexture(uint32_t unit)
{
    // Units past MAX_TEXTURE_UNITS are remembered here too; bindTexture is what declines to cache
    // bindings on them.
    if (_activeTexture.update(unit))
        glActiveTexture(GL_TEXTURE0 + unit);
}

void GLStateCache::bindTexture(uint32_t target, uint32_t texture)
{
    if (_activeTexture.valid && _activeTexture.value < MAX_TEXTURE_UNITS)
    {
        // Each unit has one entry for its last target and texture together. Binding 2D texture 5,
        // cube texture 7 and 2D texture 5 again on one unit makes three calls, since the second
        // overwrote the first.
        if (!_boundTextures[_activeTexture.value].update({target, texture}))
            return;
    }
    else
    {
        // The cache cannot tell which unit this lands on: forget them all.
        for (auto& binding : _boundTextures)
            binding.valid = false;
    }
    glBindTexture(target, texture);
}

void GLStateCache::bindTextureToUnit(uint32_t unit, uint32_t target, uint32_t texture)
{
    // The unit must be selected first, because bindTexture works on whichever unit is active. The
    // unit stays selected afterwards.
    activeTexture(unit);
    bindTexture(target, texture);
}

void GLStateCache::invalidateTexture(uint32_t texture)
{
    // The same texture may be bound on several units, so the scan does not stop at the first
    // match.
    for (auto& binding : _boundTextures)
    {
        if (binding.valid && binding.value.texture == texture)
            binding.valid = false;
    }
}

void GLStateCache::setCapability(uint32_t capability, bool enabled)
{
    // CAP_COUNT stands for "not cached" and is tested before slot is used as an index, so other
    // capabilities skip the lookup and go straight to OpenGL.
    int slot = CAP_COUNT;
    switch (capability)
    {
    case GL_BLEND:
        slot = CAP_BLEND;
        break;
    case GL_DEPTH_TEST:
        slot = CAP_DEPTH_TEST;
        break;
    case GL_STENCIL_TEST:
        slot = CAP_STENCIL_TEST;
        break;
    case GL_CULL_FACE:
        slot = CAP_CULL_FACE;
        break;
    case GL_SCISSOR_TEST:
        slot = CAP_SCISSOR_TEST;
        break;
    default:
        break;
    }
    if (slot != CAP_COUNT && !_capabilities[slot].update(enabled))
        return;
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

void GLStateCache::enable(uint32_t capability)
{
    setCapability(capability, true);
}

void GLStateCache::disable(uint32_t capability)
{
    setCapability(capability, false);
}

void GLStateCache::bindFramebuffer(uint32_t framebuffer)
{
    // GL_FRAMEBUFFER sets both the draw and the read binding, which is why one entry can describe
    // them.
    if (_framebuffer.update(framebuffer))
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void GLStateCache::viewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The four numbers are compared as one value, so a change in any of them sends the whole
    // rectangle.
    if (_viewport.update({x, y, width, height}))
        glViewport(x, y, width, height);
}

void GLStateCache::frontFace(Winding winding)
{
    if (_frontFace.update(winding))
        glFrontFace(UtilsGL::toGLFrontFace(winding));
}

void GLStateCache::blendEquationSeparate(uint32_t modeRGB, uint32_t modeAlpha)
{
    if (_blendEquations.update({modeRGB, modeAlpha}))
        glBlendEquationSeparate(modeRGB, modeAlpha);
}

void GLStateCache::blendFuncSeparate(uint32_t sourceRGB, uint32_t destinationRGB, uint32_t sourceAlpha,
                                     uint32_t destinationAlpha)
{
    if (_blendFactors.update({sourceRGB, destinationRGB, sourceAlpha, destinationAlpha}))
        glBlendFuncSeparate(sourceRGB, destinationRGB, sourceAlpha, destinationAlpha);
}

void GLStateCache::colorMask(bool red, bool green, bool blue, bool alpha)
{
    // The four flags become one comparable number: red and alpha alone give 1 + 8 = 9.
    const uint32_t mask = (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u);
    if (_colorMask.update(mask))
        glColorMask(red ? GL_TRUE : GL_FALSE, green ? GL_TRUE : GL_FALSE, blue ? GL_TRUE : GL_FALSE,
                    alpha ? GL_TRUE : GL_FALSE);
}

void GLStateCache::depthMask(bool flag)
{
    if (_depthMask.update(flag))
        glDepthMask(flag ? GL_TRUE : GL_FALSE);
}

void GLStateCache::depthFunc(uint32_t func)
{
    if (_depthFunc.update(func))
        glDepthFunc(func);
}

void GLStateCache::useProgram(uint32_t program)
{
    if (_program.update(program))
        glUseProgram(program);
}

void GLStateCache::stencilFunc(uint32_t func, int32_t ref, uint32_t mask)
{
    const StencilFuncState state{func, ref, mask};
    // Both faces are updated before the test. Calling update inside the || would skip the back
    // face whenever the front changed and leave its entry stale.
    const bool frontChanged = _stencilFunc[FRONT_FACE].update(state);
    const bool backChanged = _stencilFunc[BACK_FACE].update(state);
    if (frontChanged || backChanged)
        glStencilFunc(func, ref, mask);
}

void GLStateCache::stencilOp(uint32_t sfail, uint32_t dpfail, uint32_t dppass)
{
    const StencilOpState state{sfail, dpfail, dppass};
    const bool frontChanged = _stencilOp[FRONT_FACE].update(state);
    const bool backChanged = _stencilOp[BACK_FACE].update(state);
    if (frontChanged || backChanged)
        glStencilOp(sfail, dpfail, dppass);
}

void GLStateCache::stencilMask(uint32_t mask)
{
    const bool frontChanged = _stencilMask[FRONT_FACE].update(mask);
    const bool backChanged = _stencilMask[BACK_FACE].update(mask);
    if (frontChanged || backChanged)
        glStencilMask(mask);
}

void GLStateCache::stencilFuncSeparate(uint32_t face, uint32_t func, int32_t ref, uint32_t mask)
{
    const StencilFuncState state{func, ref, mask};
    bool changed = false;
    // Only the named faces are updated. If GL_BACK gets a new ref here, a later stencilFunc with
    // the old values finds the back entry different and sends the call for both faces.
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK)
        changed |= _stencilFunc[FRONT_FACE].update(state);
    if (face == GL_BACK || face == GL_FRONT_AND_BACK)
        changed |= _stencilFunc[BACK_FACE].update(state);
    // An unrecognised face touches no entry and is passed on to OpenGL.
    if (changed || (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK))
        glStencilFuncSeparate(face, func, ref, mask);
}

void GLStateCache::stencilOpSeparate(uint32_t face, uint32_t sfail, uint32_t dpfail, uint32_t dppass)
{
    const StencilOpState state{sfail, dpfail, dppass};
    bool changed = false;
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK)
        changed |= _stencilOp[FRONT_FACE].update(state);
    if (face == GL_BACK || face == GL_FRONT_AND_BACK)
        changed |= _stencilOp[BACK_FACE].update(state);
    if (changed || (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK))
        glStencilOpSeparate(face, sfail, dpfail, dppass);
}

void GLStateCache::stencilMaskSeparate(uint32_t face, uint32_t mask)
{
    bool changed = false;
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK)
        changed |= _stencilMask[FRONT_FACE].update(mask);
    if (face == GL_BACK || face == GL_FRONT_AND_BACK)
        changed |= _stencilMask[BACK_FACE].update(mask);
    if (changed || (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK))
        glStencilMaskSeparate(face, mask);
}

void GLStateCache::bindUniformBufferBase(uint32_t index, uint32_t buffer)
{
    // Only the last index and buffer pair is remembered. Repeating index 0 with buffer 9 is
    // skipped, but alternating between indices 0 and 1 reaches OpenGL each time.
    if (!_uniformBufferBinding.update({index, buffer}))
        return;
    glBindBufferBase(GL_UNIFORM_BUFFER, index, buffer);
    // glBindBufferBase also binds the generic uniform-buffer target.
    auto& generic = _boundBuffers[static_cast<int>(BufferType::UNIFORM_BUFFER)];
    // Without this, binding buffer 7 to the generic target, then 9 through this method, then 7
    // again would wrongly skip the last bind.
    generic.value = buffer;
    generic.valid = true;
}

} // namespace ax::backend
