#pragma once

#include "engine/renderer/CameraBackgroundBrush.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/ShaderModule.h"
#include "engine/renderer/backend/Types.h"

#include <string_view>

namespace ax
{

class TextureCube;

// A cube texture seen in the camera's direction: the camera's rotation counts, its
// position does not.
//
// - Holds one reference to its cube texture. While inactive it draws nothing and is not
//   valid.
// - It draws with the depth, cull and stencil state current at its place in the frame.
class CameraBackgroundSkyBoxBrush : public CameraBackgroundBrush
{
public:
    static CameraBackgroundSkyBoxBrush* create();
    static CameraBackgroundSkyBoxBrush* create(std::string_view positiveX, std::string_view negativeX,
                                               std::string_view positiveY, std::string_view negativeY,
                                               std::string_view positiveZ, std::string_view negativeZ);

    CameraBackgroundSkyBoxBrush() = default;
    ~CameraBackgroundSkyBoxBrush() override;

    BrushType getBrushType() const override { return BrushType::SKYBOX; }
    void drawBackground(Camera* camera) override;
    bool isValid() override { return _actived; }
    bool init() override;
    virtual void setTextureValid(bool valid) { _textureValid = valid; }

    void setActived(bool actived) { _actived = actived; }
    bool isActived() const { return _actived; }
    // A null cube is refused with a line.
    void setTexture(TextureCube* texture);
    TextureCube* getTexture() const { return _texture; }
    CustomCommand& getCustomCommand() { return _customCommand; }

protected:
    void onBeforeDraw();
    void onAfterDraw();

    bool _actived = true;
    bool _textureValid = true;
    TextureCube* _texture = nullptr;
    CustomCommand _customCommand;
    backend::UniformLocation _uniformColorLoc;
    backend::UniformLocation _uniformCameraRotLoc;
    backend::UniformLocation _uniformEnvLoc;
    bool _stateDepthTest = true;
    bool _stateDepthWrite = true;
    backend::CompareFunction _stateDepthFunc = backend::CompareFunction::ALWAYS;
    backend::CullMode _stateCullMode = backend::CullMode::BACK;
};

} // namespace ax
