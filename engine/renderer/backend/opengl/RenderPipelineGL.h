#pragma once

#include "engine/renderer/backend/RenderPipeline.h"

namespace ax::backend
{

class ProgramGL;
struct BlendDescriptor;

// Applies blending and the colour write mask through the state cache.
class RenderPipelineGL : public RenderPipeline
{
public:
    RenderPipelineGL() = default;
    ~RenderPipelineGL() override;

    // Takes the program of the descriptor's program state (retained) and applies blending.
    void update(const RenderTarget* renderTarget, const PipelineDescriptor& descriptor) override;

    // The program of the last update's program state; null until then.
    ProgramGL* getProgram() const { return _programGL; }

private:
    static void updateBlendState(const BlendDescriptor& descriptor);

    ProgramGL* _programGL = nullptr;
};

} // namespace ax::backend
