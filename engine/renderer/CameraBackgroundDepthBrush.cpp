/*
 * Queues a quad that covers the view and stamps one depth value into the depth buffer. init builds
 * the program state, vertices and buffers; drawBackground then sends the current depth as a
 * uniform and queues the command inside a group of its own. The two callbacks belong to the draw
 * itself and pass the renderer's earlier settings to each other through the _state fields.
 */
#include "engine/renderer/CameraBackgroundDepthBrush.h"

#include "engine/base/Director.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"

#include <cstdint>

namespace ax
{

CameraBackgroundDepthBrush* CameraBackgroundDepthBrush::create(float depth)
{
    auto* brush = new CameraBackgroundDepthBrush();
    if (!brush->init())
    {
        delete brush;
        return nullptr;
    }
    brush->_depth = depth;
    brush->autorelease();
    return brush;
}

bool CameraBackgroundDepthBrush::init()
{
    backend::Program* program = backend::Program::getBuiltinProgram(backend::ProgramType::CAMERA_CLEAR);
    if (!program)
        return false;
    // A second init replaces the program state, so the reference from the first is given up here.
    if (_programState)
        _programState->release();
    _programState = new backend::ProgramState(program);
    _locDepth = _programState->getUniformLocation("depth");
    _customCommand.getPipelineDescriptor().programState = _programState;

    // Corners anticlockwise from bottom left, spanning -1 to 1 both ways. z stays 0 here because
    // the depth travels separately as a uniform.
    _vertices[0].position = Vec3(-1.0f, -1.0f, 0.0f);
    _vertices[1].position = Vec3(1.0f, -1.0f, 0.0f);
    _vertices[2].position = Vec3(1.0f, 1.0f, 0.0f);
    _vertices[3].position = Vec3(-1.0f, 1.0f, 0.0f);
    for (auto& vertex : _vertices)
        vertex.color = Color4B(0, 0, 0, 1);
    _vertices[0].texCoord = Tex2F{0.0f, 0.0f};
    _vertices[1].texCoord = Tex2F{1.0f, 0.0f};
    _vertices[2].texCoord = Tex2F{1.0f, 1.0f};
    _vertices[3].texCoord = Tex2F{0.0f, 1.0f};

    // The callbacks hold this brush's address, so the command must not run after the brush is
    // gone.
    _customCommand.setBeforeCallback([this] { onBeforeDraw(); });
    _customCommand.setAfterCallback([this] { onAfterDraw(); });

    // Two triangles that share the diagonal from corner 0 to corner 2.
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 2, 3, 0};
    _customCommand.createVertexBuffer(sizeof(PosColorTexVertex), 4, CustomCommand::BufferUsage::STATIC);
    _customCommand.createIndexBuffer(CustomCommand::IndexFormat::U_SHORT, 6,
                                     CustomCommand::BufferUsage::STATIC);
    _customCommand.updateVertexBuffer(_vertices, sizeof(_vertices));
    _customCommand.updateIndexBuffer(kIndices, sizeof(kIndices));
    return true;
}

void CameraBackgroundDepthBrush::drawBackground(Camera*)
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    // A brush that init never ran on (scripts make them with new) has nothing to draw with.
    if (!renderer || !_programState)
        return;
    GroupCommand* group = renderer->getNextGroupCommand();
    group->init(-1.0f);
    _customCommand.init(0.0f);
    // The group is queued first, then pushGroup directs the quad into the group's own queue.
    // Without the matching popGroup, later commands would land there too.
    renderer->addCommand(group);
    renderer->pushGroup(group->getRenderQueueID());
    _customCommand.getPipelineDescriptor().blendDescriptor.writeMask =
        _clearColor ? backend::ColorWriteMask::ALL : backend::ColorWriteMask::NONE;
    // Sent at each call, so a new setDepth value needs no other step to take effect.
    _programState->setUniform(_locDepth, &_depth, sizeof(_depth));
    renderer->addCommand(&_customCommand);
    renderer->popGroup();
}

void CameraBackgroundDepthBrush::onBeforeDraw()
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    // All values are read before the first setter runs, or onAfterDraw would restore the brush's
    // own settings.
    _stateStencilWriteMask = renderer->getStencilWriteMask();
    _stateDepthTest = renderer->getDepthTest();
    _stateDepthFunc = renderer->getDepthCompareFunction();
    // The group's zero-z list draws with depth writing off; the quad is there to write it.
    _stateDepthWrite = renderer->getDepthWrite();
    renderer->setStencilWriteMask(0);
    // ALWAYS lets the quad replace nearer and farther depths alike. The test still has to be on,
    // because OpenGL writes no depth while it is off.
    renderer->setDepthTest(true);
    renderer->setDepthCompareFunction(backend::CompareFunction::ALWAYS);
    renderer->setDepthWrite(true);
}

void CameraBackgroundDepthBrush::onAfterDraw()
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    renderer->setStencilWriteMask(_stateStencilWriteMask);
    renderer->setDepthTest(_stateDepthTest);
    renderer->setDepthCompareFunction(_stateDepthFunc);
    renderer->setDepthWrite(_stateDepthWrite);
}

} // namespace ax
