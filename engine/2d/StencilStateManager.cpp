/*
 * Clips drawing to a shape through the stencil buffer, giving each nesting level one bit. The
 * clear quad sets that bit to a start value over the viewport, the stencil's own draws flip it,
 * and the content then passes only where this bit and those of the levels below are all 1.
 * pushStencilLayer works out the masks and saves the old state at render time, and the later steps
 * read them, so it has to run first. The layer counter is shared by all managers, so a push
 * without its pop shifts the bits of later levels.
 */
#include "engine/2d/StencilStateManager.h"

#include "engine/base/Director.h"
#include "engine/base/Mat4.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"

namespace ax
{

int32_t StencilStateManager::s_layer = -1;

StencilStateManager::StencilStateManager()
{
    auto* program =
        backend::ProgramManager::getInstance()->getBuiltinProgram(backend::ProgramType::POSITION_UCOLOR);
    _programState = new backend::ProgramState(program);
    _programState->validateSharedVertexLayout(backend::VertexLayoutType::POS2);
    _customCommand.getPipelineDescriptor().programState = _programState;
    _mvpMatrixLocation = _programState->getUniformLocation("u_MVPMatrix");
    _colorUniformLocation = _programState->getUniformLocation("u_color");

    // The clear quad covers the whole viewport under an identity matrix.
    const float vertices[] = {-1, -1, 1, -1, 1, 1, -1, 1};
    _customCommand.createVertexBuffer(sizeof(float) * 2, 4, CustomCommand::BufferUsage::STATIC);
    _customCommand.updateVertexBuffer(vertices, sizeof(vertices));
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    _customCommand.createIndexBuffer(CustomCommand::IndexFormat::U_SHORT, 6,
                                     CustomCommand::BufferUsage::STATIC);
    _customCommand.updateIndexBuffer(indices, sizeof(indices));
    _customCommand.setDrawType(CustomCommand::DrawType::ELEMENT);
    _customCommand.setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE);
    const float color[] = {1, 1, 1, 1};
    _programState->setUniform(_colorUniformLocation, color, sizeof(color));
}

StencilStateManager::~StencilStateManager()
{
    if (_programState)
        _programState->release();
    // The command is a member and outlives this body, so its descriptor must not keep a pointer to
    // a program state whose reference was just given up.
    _customCommand.getPipelineDescriptor().programState = nullptr;
}

void StencilStateManager::onBeforeVisit(float globalZOrder)
{
    // The renderer is handed the member command itself and the callbacks capture this, so the
    // manager must stay alive until the queued command has run.
    _customCommand.setBeforeCallback([this] { pushStencilLayer(); });
    _customCommand.setAfterCallback([this] { setupStencilDraw(); });
    _customCommand.setGlobalZOrder(globalZOrder);
    Director::getInstance()->getRenderer()->addCommand(&_customCommand);
    const Mat4 identity;
    _programState->setUniform(_mvpMatrixLocation, identity.m, sizeof(identity.m));
}

void StencilStateManager::pushStencilLayer()
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    ++s_layer;
    // Level 2 gives the mask 4 and, with the bits below it, 4 | 3 = 7; level 0 gives 1 for both.
    // The modulo keeps the shift below 32, beyond which it would be undefined, so level 32 uses
    // bit 0 again.
    _layerMask = 1u << (static_cast<uint32_t>(s_layer) % 32u);
    _layerAndBelowMask = _layerMask | (_layerMask - 1);

    _currentStencilEnabled = renderer->getStencilTest();
    _currentStencilWriteMask = renderer->getStencilWriteMask();
    _currentStencilFunc = renderer->getStencilCompareFunction();
    _currentStencilRef = renderer->getStencilReferenceValue();
    _currentStencilReadMask = renderer->getStencilReadMask();
    _currentStencilFail = renderer->getStencilFailureOperation();
    _currentStencilPassDepthFail = renderer->getStencilPassDepthFailureOperation();
    _currentStencilPassDepthPass = renderer->getStencilDepthPassOperation();

    renderer->setStencilTest(true);
    // Only this level's bit can be written from here on, so the outer levels' bits survive both
    // the clear and the shape.
    renderer->setStencilWriteMask(_layerMask);
    _currentDepthWriteMask = renderer->getDepthWrite();
    renderer->setDepthWrite(false);

    // The clear quad fails everywhere: this level's bit becomes 1 (inverted) or 0.
    renderer->setStencilCompareFunction(backend::CompareFunction::NEVER, _layerMask, _layerMask);
    renderer->setStencilOperation(_inverted ? backend::StencilOperation::REPLACE
                                            : backend::StencilOperation::ZERO,
                                  backend::StencilOperation::KEEP, backend::StencilOperation::KEEP);
}

void StencilStateManager::setupStencilDraw()
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    renderer->setStencilCompareFunction(backend::CompareFunction::NEVER, _layerMask, _layerMask);
    // The reverse of the clear. The stencil's fragments fail the test too, so they draw no colour
    // and only mark the shape, with 1 normally and 0 when inverted.
    renderer->setStencilOperation(_inverted ? backend::StencilOperation::ZERO
                                            : backend::StencilOperation::REPLACE,
                                  backend::StencilOperation::KEEP, backend::StencilOperation::KEEP);
}

void StencilStateManager::setupContentDraw()
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    renderer->setDepthWrite(_currentDepthWriteMask);
    // At level 2 the stored value masked with 7 must equal 7, so content shows only where the
    // enclosing clips let it through as well.
    renderer->setStencilCompareFunction(backend::CompareFunction::EQUAL, _layerAndBelowMask,
                                        _layerAndBelowMask);
    renderer->setStencilOperation(backend::StencilOperation::KEEP, backend::StencilOperation::KEEP,
                                  backend::StencilOperation::KEEP);
}

void StencilStateManager::popStencilLayer()
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    renderer->setStencilCompareFunction(_currentStencilFunc, _currentStencilRef, _currentStencilReadMask);
    renderer->setStencilOperation(_currentStencilFail, _currentStencilPassDepthFail,
                                  _currentStencilPassDepthPass);
    renderer->setStencilWriteMask(_currentStencilWriteMask);
    // The push turned the test on, so it needs switching only when it was off before.
    if (!_currentStencilEnabled)
        renderer->setStencilTest(false);
    --s_layer;
}

} // namespace ax
