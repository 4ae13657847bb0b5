#pragma once

#include "engine/base/Object.h"
#include "engine/renderer/backend/Types.h"

#include <cstdint>

namespace ax::backend
{

class TextureBackend;

// The window's framebuffer (the default target) or a framebuffer with texture attachments.
//
// - Attachments are retained until they are replaced or the target is destroyed.
// - Every attachment that changes (texture or level) marks itself dirty; the OpenGL
//   attachments follow at the next pass.
class RenderTarget : public Object
{
public:
    struct RenderBuffer
    {
        TextureBackend* texture = nullptr;
        uint8_t level = 0;
    };

    static constexpr int MAX_COLOR_ATTACHMENTS = 4;

    ~RenderTarget() override;

    bool isDefaultRenderTarget() const { return _defaultRenderTarget; }

    // Index 0 to 3; other indices are ignored with a log line.
    void setColorAttachment(int index, TextureBackend* texture, uint8_t level = 0);
    void setDepthAttachment(TextureBackend* texture, uint8_t level = 0);
    void setStencilAttachment(TextureBackend* texture, uint8_t level = 0);

    const RenderBuffer& getColorAttachment(int index) const;
    const RenderBuffer& getDepthAttachment() const { return _depth; }
    const RenderBuffer& getStencilAttachment() const { return _stencil; }
    TargetBufferFlags getDirtyFlags() const { return _dirtyFlags; }

protected:
    explicit RenderTarget(bool defaultRenderTarget) : _defaultRenderTarget(defaultRenderTarget) {}

    // Replaces the held texture and level; true (and the dirty bit set) when either changed.
    bool setAttachment(RenderBuffer& slot, TextureBackend* texture, uint8_t level, TargetBufferFlags bit);

    RenderBuffer _color[MAX_COLOR_ATTACHMENTS];
    RenderBuffer _depth;
    RenderBuffer _stencil;
    bool _defaultRenderTarget;
    TargetBufferFlags _dirtyFlags{};
};

} // namespace ax::backend
