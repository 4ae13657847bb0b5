#pragma once

#include "engine/renderer/backend/RenderPipeline.h"

namespace ax::backend
{

struct BlendDescriptor;

// Applies blending and the colour write mask through the state cache.
class RenderPipelineGL : public RenderPipeline
{
public:
    RenderPipelineGL() = default;

    void update(const RenderTarget* renderTarget, const PipelineDescriptor& descriptor) override;

private:
    static void updateBlendState(const BlendDescriptor& descriptor);
};

} // namespace ax::backend
