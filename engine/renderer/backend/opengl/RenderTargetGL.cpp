/*
 * Binds a framebuffer and attaches the textures of a render target to it. Changes collect in the
 * dirty flags, and the update turns them into attachment calls, which act on whatever framebuffer
 * is bound at that moment. Binding goes through the state cache, so that the cache and OpenGL
 * agree on the current framebuffer.
 */
#include "engine/renderer/backend/opengl/RenderTargetGL.h"

#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/opengl/DriverGL.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"

#include <epoxy/gl.h>

namespace ax::backend
{

namespace
{
// A slot without a texture gives 0, which makes glFramebufferTexture2D detach what was there.
GLuint renderTargetGLName(const RenderTarget::RenderBuffer& attachment)
{
    return attachment.texture ? static_cast<GLuint>(attachment.texture->getHandler(0)) : 0;
}
} // namespace

RenderTargetGL::RenderTargetGL(bool defaultRenderTarget, DriverGL* driver) : RenderTarget(defaultRenderTarget)
{
    if (defaultRenderTarget)
        _FBO = driver ? driver->getDefaultFBO() : 0;
    else
        glGenFramebuffers(1, &_FBO);
}

RenderTargetGL::~RenderTargetGL()
{
    // The default framebuffer's name was borrowed from the driver, so it is not deleted here.
    if (_defaultRenderTarget)
        return;
    bindFrameBuffer();
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    // Binding 0 through the cache before the delete keeps the cache from remembering a name that
    // OpenGL is about to free and may hand out again.
    unbindFrameBuffer();
    glDeleteFramebuffers(1, &_FBO);
}

void RenderTargetGL::bindFrameBuffer() const
{
    GLStateCache::current().bindFramebuffer(_FBO);
}

void RenderTargetGL::unbindFrameBuffer() const
{
    GLStateCache::current().bindFramebuffer(0);
}

void RenderTargetGL::update()
{
    // The flags of a default target are dropped, since its framebuffer takes no attachments from
    // here.
    if (_dirtyFlags == TargetBufferFlags{} || _defaultRenderTarget)
    {
        _dirtyFlags = TargetBufferFlags{};
        return;
    }

    const auto colorBits = TargetBufferFlags::COLOR0 | TargetBufferFlags::COLOR1 | TargetBufferFlags::COLOR2 |
                           TargetBufferFlags::COLOR3;
    if (hasAny(_dirtyFlags, colorBits))
    {
        GLenum drawBuffers[MAX_COLOR_ATTACHMENTS];
        for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i)
        {
            // Relies on the colour flag of slot i being bit i: slot 2 is tested with the value 4.
            if (hasAny(_dirtyFlags, static_cast<TargetBufferFlags>(1u << i)))
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D,
                                       renderTargetGLName(_color[i]), _color[i].level);
            // Filled for clean slots too, because glDrawBuffers replaces the whole list. With
            // textures in slots 0 and 2 only, entry 1 is GL_NONE.
            drawBuffers[i] = _color[i].texture ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        }
        glDrawBuffers(MAX_COLOR_ATTACHMENTS, drawBuffers);
    }
    if (hasAny(_dirtyFlags, TargetBufferFlags::DEPTH))
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, renderTargetGLName(_depth),
                               _depth.level);
    if (hasAny(_dirtyFlags, TargetBufferFlags::STENCIL))
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                               renderTargetGLName(_stencil), _stencil.level);
    _dirtyFlags = TargetBufferFlags{};
}

} // namespace ax::backend
