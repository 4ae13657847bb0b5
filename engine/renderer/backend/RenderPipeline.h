#pragma once

#include "engine/base/Object.h"

namespace ax::backend
{

class RenderTarget;
struct PipelineDescriptor;

// Blending and the colour write mask of the draws that follow.
class RenderPipeline : public Object
{
public:
    virtual void update(const RenderTarget* renderTarget, const PipelineDescriptor& descriptor) = 0;

protected:
    RenderPipeline() = default;
};

} // namespace ax::backend
