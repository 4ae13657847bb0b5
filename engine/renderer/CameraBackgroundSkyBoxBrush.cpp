/*
 * Draws a textured cube around the viewer as a camera's backdrop. init prepares the program state
 * and the cube's geometry, setTexture binds the cube map to that state, and drawBackground sends
 * the camera's orientation and queues the command in a group of its own. The callbacks bracket the
 * draw and share the _state fields. init has to come before setTexture, since the binding goes
 * into the program state.
 */
#include "engine/renderer/CameraBackgroundSkyBoxBrush.h"

#include "engine/2d/Camera.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Mat4.h"
#include "engine/base/Vec4.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCube.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"

#include <cstdint>

namespace ax
{

// The brush starts without a cube texture; the caller supplies one through setTexture.
CameraBackgroundSkyBoxBrush* CameraBackgroundSkyBoxBrush::create()
{
    auto* brush = new CameraBackgroundSkyBoxBrush();
    if (!brush->init())
    {
        delete brush;
        return nullptr;
    }
    brush->autorelease();
    return brush;
}

CameraBackgroundSkyBoxBrush*
CameraBackgroundSkyBoxBrush::create(std::string_view positiveX, std::string_view negativeX,
                                    std::string_view positiveY, std::string_view negativeY,
                                    std::string_view positiveZ, std::string_view negativeZ)
{
    TextureCube* texture =
        TextureCube::create(positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ);
    // The texture is made first, so a failure here leaves no brush to clean up.
    if (!texture)
        return nullptr;
    // Clamping keeps linear filtering at a face's border from reaching the opposite edge, which
    // would show as seams.
    texture->setTexParameters({backend::SamplerFilter::LINEAR, backend::SamplerFilter::LINEAR,
                               backend::SamplerAddressMode::CLAMP_TO_EDGE,
                               backend::SamplerAddressMode::CLAMP_TO_EDGE});
    auto* brush = new CameraBackgroundSkyBoxBrush();
    if (!brush->init())
    {
        delete brush;
        return nullptr;
    }
    // Comes after init because the binding needs the program state and the u_Env location found
    // there.
    brush->setTexture(texture);
    brush->autorelease();
    return brush;
}

CameraBackgroundSkyBoxBrush::~CameraBackgroundSkyBoxBrush()
{
    // Gives back the reference taken by setTexture, if there ever was one.
    if (_texture)
        _texture->release();
}

bool CameraBackgroundSkyBoxBrush::init()
{
    _customCommand.setBeforeCallback([this] { onBeforeDraw(); });
    _customCommand.setAfterCallback([this] { onAfterDraw(); });

    backend::Program* program = backend::Program::getBuiltinProgram(backend::ProgramType::SKYBOX_3D);
    if (!program)
        return false;
    if (_programState)
        _programState->release();
    _programState = new backend::ProgramState(program);
    _uniformColorLoc = _programState->getUniformLocation("u_color");
    _uniformCameraRotLoc = _programState->getUniformLocation("u_cameraRot");
    _uniformEnvLoc = _programState->getUniformLocation("u_Env");
    _customCommand.getPipelineDescriptor().programState = _programState;
    _customCommand.getPipelineDescriptor().blendDescriptor.blendEnabled = false;

    // Corners 0 to 3 form the face at z = 1, corners 4 to 7 the face at z = -1.
    static constexpr float kCorners[24] = {1, -1, 1,  1, 1, 1,  -1, 1, 1,  -1, -1, 1,
                                           1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, -1};
    // Six faces of two triangles, 6 x 2 x 3 = 36 indices. Each triangle runs anticlockwise as seen
    // from inside the cube, where the viewer is: 2, 1, 0 goes from (-1, 1, 1) over (1, 1, 1) to
    // (1, -1, 1). Another order would turn a face the other way for culling.
    static constexpr uint16_t kIndices[36] = {2, 1, 0, 3, 2, 0, 1, 5, 4, 1, 4, 0, 4, 5, 6, 4, 6, 7,
                                              7, 6, 2, 7, 2, 3, 2, 6, 5, 2, 5, 1, 3, 0, 4, 3, 4, 7};
    _customCommand.createVertexBuffer(sizeof(float) * 3, 8, CustomCommand::BufferUsage::STATIC);
    _customCommand.updateVertexBuffer(kCorners, sizeof(kCorners));
    _customCommand.createIndexBuffer(CustomCommand::IndexFormat::U_SHORT, 36,
                                     CustomCommand::BufferUsage::STATIC);
    _customCommand.updateIndexBuffer(kIndices, sizeof(kIndices));
    return true;
}

void CameraBackgroundSkyBoxBrush::setTexture(TextureCube* texture)
{
    if (!texture)
    {
        AXLOGW("{}CameraBackgroundSkyBoxBrush::setTexture: a null cube texture is ignored\n");
        return;
    }
    // Retained before the old one is released, so passing the texture already held cannot drop its
    // last reference.
    texture->retain();
    if (_texture)
        _texture->release();
    _texture = texture;
    if (_programState)
        _programState->setTexture(_uniformEnvLoc, 0, texture->getBackendTexture());
}

void CameraBackgroundSkyBoxBrush::drawBackground(Camera* camera)
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    // A brush that init never ran on (scripts make them with new) has nothing to draw with.
    if (!renderer || !camera || !_programState)
        return;
    // Checked before a group is taken: a pooled group that is never queued does not go back
    // to the pool, so an inactive sky box would cost one more every frame.
    if (!_actived)
        return;
    GroupCommand* group = renderer->getNextGroupCommand();
    group->init(-1.0f);
    _customCommand.init(0.0f);

    // The rotation only: a camera that moves without turning sees the same sky.
    Mat4 rotation = camera->getNodeToWorldTransform();
    // Elements 12 to 14 are the translation of the column-major matrix: a camera at world position
    // (5, 0, 0) has m[12] = 5, which becomes 0 here.
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
    // Overrides any blend setting a caller made through getCustomCommand.
    _customCommand.getPipelineDescriptor().blendDescriptor.blendEnabled = false;
    const Vec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    _programState->setUniform(_uniformColorLoc, &white, sizeof(white));
    _programState->setUniform(_uniformCameraRotLoc, rotation.m, sizeof(rotation.m));

    renderer->addCommand(group);
    renderer->pushGroup(group->getRenderQueueID());
    renderer->addCommand(&_customCommand);
    renderer->popGroup();

    // The renderer's statistics are raised by hand: one batch, and 8 for the corners rather than
    // 36 for the indices.
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(8);
}

void CameraBackgroundSkyBoxBrush::onBeforeDraw()
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    // Only saves; the brush sets none of these itself.
    _stateDepthTest = renderer->getDepthTest();
    _stateDepthWrite = renderer->getDepthWrite();
    _stateDepthFunc = renderer->getDepthCompareFunction();
    _stateCullMode = renderer->getCullMode();
}

void CameraBackgroundSkyBoxBrush::onAfterDraw()
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    // Undoes any change made to these four values since onBeforeDraw, so that it does not reach
    // later commands.
    renderer->setDepthTest(_stateDepthTest);
    renderer->setDepthWrite(_stateDepthWrite);
    renderer->setDepthCompareFunction(_stateDepthFunc);
    renderer->setCullMode(_stateCullMode);
}

} // namespace ax
