#pragma once

#include "engine/base/VertexBatch.h"
#include "engine/renderer/CameraBackgroundBrush.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/ShaderModule.h"
#include "engine/renderer/backend/Types.h"

namespace ax
{

// Writes one depth over the whole view and leaves the colour as it is.
//
// - The quad sits at the brush's depth (normalised device z); while it draws, depth test
//   and depth writing are on with ALWAYS and the stencil write mask is 0; the renderer's
//   values come back afterwards.
class CameraBackgroundDepthBrush : public CameraBackgroundBrush
{
public:
    static CameraBackgroundDepthBrush* create(float depth);

    CameraBackgroundDepthBrush() = default;
    ~CameraBackgroundDepthBrush() override = default;

    BrushType getBrushType() const override { return BrushType::DEPTH; }
    void drawBackground(Camera* camera) override;
    bool init() override;

    void setDepth(float depth) { _depth = depth; }
    float getDepth() const { return _depth; }
    CustomCommand& getCustomCommand() { return _customCommand; }
    const PosColorTexVertex* getVertices() const { return _vertices; }

protected:
    void onBeforeDraw();
    void onAfterDraw();

    float _depth = 0.0f;
    backend::UniformLocation _locDepth;
    CustomCommand _customCommand;
    bool _clearColor = false;
    PosColorTexVertex _vertices[4];
    unsigned int _stateStencilWriteMask = 0;
    bool _stateDepthTest = true;
    backend::CompareFunction _stateDepthFunc = backend::CompareFunction::ALWAYS;
    bool _stateDepthWrite = false;
};

} // namespace ax
