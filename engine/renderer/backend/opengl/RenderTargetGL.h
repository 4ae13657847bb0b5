#pragma once

#include "engine/renderer/backend/RenderTarget.h"

#include <cstdint>

namespace ax::backend
{

class DriverGL;

// A render target over the window's framebuffer (default) or its own framebuffer object.
//
// - Call bindFrameBuffer, then update, when a pass begins: update attaches what changed.
// - A default target never owns a framebuffer.
class RenderTargetGL : public RenderTarget
{
public:
    RenderTargetGL(bool defaultRenderTarget, DriverGL* driver);
    ~RenderTargetGL() override;

    void bindFrameBuffer() const;
    void unbindFrameBuffer() const;
    // Attaches every dirty attachment of a non-default target, then clears the dirty flags.
    void update();

    uint32_t getFBO() const { return _FBO; }

private:
    uint32_t _FBO = 0;
};

} // namespace ax::backend
