#pragma once

#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/ShaderModule.h"
#include "engine/renderer/backend/Types.h"

#include <cstdint>

namespace ax
{

namespace backend
{
class ProgramState;
}

// The stencil logic of one clipping level, shared by clipping nodes and UI layouts.
//
// - Order per level, all run by the renderer as it reaches the commands: onBeforeVisit queues
//   the clear quad whose callbacks run pushStencilLayer and setupStencilDraw; the caller then
//   queues the stencil's draws, a callback running setupContentDraw, the content, and a
//   callback running popStencilLayer.
// - Each level takes the next bit of one class-wide layer counter (bits 0, 1, 2 … from the
//   outermost level in); levels past the stencil buffer's bits clip wrongly, unreported.
// - popStencilLayer puts back exactly the stencil and depth-write state pushStencilLayer found.
// - Main thread (the renderer's) only.
class StencilStateManager
{
public:
    StencilStateManager();
    ~StencilStateManager();
    StencilStateManager(const StencilStateManager&) = delete;
    StencilStateManager& operator=(const StencilStateManager&) = delete;

    float getAlphaThreshold() const { return _alphaThreshold; }
    void setAlphaThreshold(float alphaThreshold) { _alphaThreshold = alphaThreshold; }
    bool isInverted() const { return _inverted; }
    void setInverted(bool inverted) { _inverted = inverted; }

    void onBeforeVisit(float globalZOrder);
    void pushStencilLayer();
    void setupStencilDraw();
    void setupContentDraw();
    void popStencilLayer();

    // The level being drawn: −1 outside every clipping level.
    static int32_t getCurrentStencilLayer() { return s_layer; }

private:
    float _alphaThreshold = 1.0f;
    bool _inverted = false;
    bool _currentStencilEnabled = false;
    uint32_t _currentStencilWriteMask = 0xFFFFFFFF;
    backend::CompareFunction _currentStencilFunc = backend::CompareFunction::ALWAYS;
    uint32_t _currentStencilRef = 0;
    uint32_t _currentStencilReadMask = 0xFFFFFFFF;
    backend::StencilOperation _currentStencilFail = backend::StencilOperation::KEEP;
    backend::StencilOperation _currentStencilPassDepthFail = backend::StencilOperation::KEEP;
    backend::StencilOperation _currentStencilPassDepthPass = backend::StencilOperation::KEEP;
    bool _currentDepthWriteMask = true;
    uint32_t _layerAndBelowMask = 0;
    uint32_t _layerMask = 0;
    CustomCommand _customCommand;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _colorUniformLocation;
    backend::ProgramState* _programState = nullptr;

    static int32_t s_layer;
};

} // namespace ax
