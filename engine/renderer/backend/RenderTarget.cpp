/*
 * Keeps the colour, depth and stencil attachments of a framebuffer and records which of them
 * changed. All three setters go through setAttachment, which handles the reference counts and the
 * dirty bits.
 */
#include "engine/renderer/backend/RenderTarget.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/Texture.h"

namespace ax::backend
{

RenderTarget::~RenderTarget()
{
    for (auto& color : _color)
    {
        if (color.texture)
            color.texture->release();
    }
    if (_depth.texture)
        _depth.texture->release();
    if (_stencil.texture)
        _stencil.texture->release();
}

bool RenderTarget::setAttachment(RenderBuffer& slot, TextureBackend* texture, uint8_t level,
                                 TargetBufferFlags bit)
{
    if (slot.texture == texture && slot.level == level)
        return false;
    // Retain comes first: when only the level changes, both pointers are the same texture, and
    // releasing its last reference would destroy it. A null texture detaches the slot.
    if (texture)
        texture->retain();
    if (slot.texture)
        slot.texture->release();
    slot.texture = texture;
    slot.level = level;
    _dirtyFlags |= bit;
    return true;
}

void RenderTarget::setColorAttachment(int index, TextureBackend* texture, uint8_t level)
{
    if (index < 0 || index >= MAX_COLOR_ATTACHMENTS)
    {
        AXLOGE("{}RenderTarget: ignored colour attachment {}: the index is 0 to {}\n", index,
               MAX_COLOR_ATTACHMENTS - 1);
        return;
    }
    // Index 2 gives bit 4; the cast relies on the colour flags being 1, 2, 4 and 8 in index order.
    setAttachment(_color[index], texture, level, static_cast<TargetBufferFlags>(1u << index));
}

void RenderTarget::setDepthAttachment(TextureBackend* texture, uint8_t level)
{
    setAttachment(_depth, texture, level, TargetBufferFlags::DEPTH);
}

void RenderTarget::setStencilAttachment(TextureBackend* texture, uint8_t level)
{
    setAttachment(_stencil, texture, level, TargetBufferFlags::STENCIL);
}

const RenderTarget::RenderBuffer& RenderTarget::getColorAttachment(int index) const
{
    // Static, because the returned reference must outlive the call; it reads as no texture at
    // level 0.
    static const RenderBuffer none;
    if (index < 0 || index >= MAX_COLOR_ATTACHMENTS)
        return none;
    return _color[index];
}

} // namespace ax::backend
