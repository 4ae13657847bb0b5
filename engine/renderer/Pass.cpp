#include "engine/renderer/Pass.h"

#include "engine/base/Director.h"
#include "engine/base/Mat4.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Utils.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Technique.h"
#include "engine/renderer/VertexAttribBinding.h"
#include "engine/renderer/backend/ProgramState.h"

namespace ax
{

namespace
{

constexpr std::array<const char*, 20> kPassUniformNames = {
    "u_MVPMatrix",
    "u_MVMatrix",
    "u_PMatrix",
    "u_NormalMatrix",
    "u_tex0",
    "u_normalTex",
    "u_color",
    "u_matrixPalette",
    "u_DirLightSourceColor",
    "u_DirLightSourceDirection",
    "u_PointLightSourceColor",
    "u_PointLightSourcePosition",
    "u_PointLightSourceRangeInverse",
    "u_SpotLightSourceColor",
    "u_SpotLightSourcePosition",
    "u_SpotLightSourceDirection",
    "u_SpotLightSourceInnerAngleCos",
    "u_SpotLightSourceOuterAngleCos",
    "u_SpotLightSourceRangeInverse",
    "u_AmbientLightSourceColor",
};

// What a queued step keeps alive until it has run: a script may drop the material between
// the draw call and the frame's render.
struct PassHold
{
    RefPtr<Pass> pass;
    RefPtr<Technique> technique;
    RefPtr<Material> material;
};

PassHold passHoldOf(Pass* pass)
{
    Technique* technique = pass->getTechnique();
    return PassHold{RefPtr<Pass>(pass), RefPtr<Technique>(technique),
                    RefPtr<Material>(technique ? technique->getMaterial() : nullptr)};
}

} // namespace

Pass* Pass::create(Technique* parent)
{
    auto* pass = new Pass();
    pass->_technique = parent;
    pass->autorelease();
    return pass;
}

Pass* Pass::createWithProgramState(Technique* parent, backend::ProgramState* state)
{
    Pass* pass = create(parent);
    pass->setProgramState(state);
    return pass;
}

Pass::~Pass()
{
    if (_programState)
        _programState->release();
    if (_vertexAttribBinding)
        _vertexAttribBinding->release();
}

void Pass::setProgramState(backend::ProgramState* state)
{
    if (state == _programState)
        return;
    if (state)
        state->retain();
    if (_programState)
        _programState->release();
    _programState = state;
    for (std::size_t i = 0; i < LOCATION_COUNT; ++i)
        _locations[i] = state ? state->getUniformLocation(kPassUniformNames[i]) : backend::UniformLocation{};
}

void Pass::setVertexAttribBinding(VertexAttribBinding* binding)
{
    if (binding == _vertexAttribBinding)
        return;
    if (binding)
        binding->retain();
    if (_vertexAttribBinding)
        _vertexAttribBinding->release();
    _vertexAttribBinding = binding;
}

bool Pass::hasLocation(Location location) const
{
    return _locations[location].location != -1 || _locations[location].reserved[0] != -1;
}

void Pass::setUniformAt(Location location, const void* data, std::size_t dataLen)
{
    if (_programState && data)
        _programState->setUniform(_locations[location], data, dataLen);
}

void Pass::setUniformTexture(uint32_t slot, backend::TextureBackend* texture)
{
    if (_programState)
        _programState->setTexture(_locations[TEXTURE], static_cast<int32_t>(slot), texture);
}

void Pass::setUniformNormTexture(uint32_t slot, backend::TextureBackend* texture)
{
    if (_programState)
        _programState->setTexture(_locations[NORMAL_TEXTURE], static_cast<int32_t>(slot), texture);
}

void Pass::setUniformColor(const void* data, std::size_t dataLen)
{
    setUniformAt(COLOR, data, dataLen);
}

void Pass::setUniformMatrixPalette(const void* data, std::size_t dataLen)
{
    setUniformAt(MATRIX_PALETTE, data, dataLen);
}

void Pass::setUniformDirLightColor(const void* data, std::size_t dataLen)
{
    setUniformAt(DIR_LIGHT_COLOR, data, dataLen);
}

void Pass::setUniformDirLightDir(const void* data, std::size_t dataLen)
{
    setUniformAt(DIR_LIGHT_DIR, data, dataLen);
}

void Pass::setUniformPointLightColor(const void* data, std::size_t dataLen)
{
    setUniformAt(POINT_LIGHT_COLOR, data, dataLen);
}

void Pass::setUniformPointLightPosition(const void* data, std::size_t dataLen)
{
    setUniformAt(POINT_LIGHT_POSITION, data, dataLen);
}

void Pass::setUniformPointLightRangeInverse(const void* data, std::size_t dataLen)
{
    setUniformAt(POINT_LIGHT_RANGE_INVERSE, data, dataLen);
}

void Pass::setUniformSpotLightColor(const void* data, std::size_t dataLen)
{
    setUniformAt(SPOT_LIGHT_COLOR, data, dataLen);
}

void Pass::setUniformSpotLightPosition(const void* data, std::size_t dataLen)
{
    setUniformAt(SPOT_LIGHT_POSITION, data, dataLen);
}

void Pass::setUniformSpotLightDir(const void* data, std::size_t dataLen)
{
    setUniformAt(SPOT_LIGHT_DIR, data, dataLen);
}

void Pass::setUniformSpotLightInnerAngleCos(const void* data, std::size_t dataLen)
{
    setUniformAt(SPOT_LIGHT_INNER_ANGLE_COS, data, dataLen);
}

void Pass::setUniformSpotLightOuterAngleCos(const void* data, std::size_t dataLen)
{
    setUniformAt(SPOT_LIGHT_OUTER_ANGLE_COS, data, dataLen);
}

void Pass::setUniformSpotLightRangeInverse(const void* data, std::size_t dataLen)
{
    setUniformAt(SPOT_LIGHT_RANGE_INVERSE, data, dataLen);
}

void Pass::setUniformAmbientLigthColor(const void* data, std::size_t dataLen)
{
    setUniformAt(AMBIENT_LIGHT_COLOR, data, dataLen);
}

void Pass::updateMVPUniform(const Mat4& modelView)
{
    if (!_programState)
        return;
    const Mat4& projection = Director::getInstance()->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    Mat4 mvp;
    Mat4::multiply(projection, modelView, &mvp);
    _programState->setUniform(_locations[MVP_MATRIX], mvp.m, sizeof(mvp.m));
    if (hasLocation(MV_MATRIX))
        _programState->setUniform(_locations[MV_MATRIX], modelView.m, sizeof(modelView.m));
    if (hasLocation(P_MATRIX))
        _programState->setUniform(_locations[P_MATRIX], projection.m, sizeof(projection.m));
    if (hasLocation(NORMAL_MATRIX))
    {
        const std::array<float, 12> normal = utils::normalMatrixOf(modelView);
        _programState->setUniform(_locations[NORMAL_MATRIX], normal.data(), sizeof(float) * normal.size());
    }
}

void Pass::draw(MeshCommand* command, float globalZOrder, backend::Buffer* vertexBuffer,
                backend::Buffer* indexBuffer, backend::PrimitiveType primitive,
                backend::IndexFormat indexFormat, unsigned int indexCount, const Mat4& modelView)
{
    if (!command)
        return;
    command->setBeforeCallback(
        [hold = passHoldOf(this), command]() mutable
        {
            if (Pass* pass = hold.pass.get())
                pass->onBeforeVisitCmd(command);
            hold = PassHold{};
        });
    command->setAfterCallback(
        [hold = passHoldOf(this), command]() mutable
        {
            if (Pass* pass = hold.pass.get())
                pass->onAfterVisitCmd(command);
            hold = PassHold{};
        });
    command->init(globalZOrder, modelView);
    command->setPrimitiveType(primitive);
    command->setIndexBuffer(indexBuffer, indexFormat);
    command->setVertexBuffer(vertexBuffer);
    command->setIndexDrawInfo(0, indexCount);
    command->getPipelineDescriptor().programState = _programState;
    if (Renderer* renderer = Director::getInstance()->getRenderer())
        renderer->addCommand(command);
}

void Pass::onBeforeVisitCmd(MeshCommand* command)
{
    if (Renderer* renderer = Director::getInstance()->getRenderer())
    {
        _rendererDepthTest = renderer->getDepthTest();
        _rendererDepthCmpFunc = renderer->getDepthCompareFunction();
        _rendererCullMode = renderer->getCullMode();
        _rendererWinding = renderer->getWinding();
        _rendererDepthWrite = renderer->getDepthWrite();
    }
    _renderState.bindPass(this, command);
    updateMVPUniform(command->getMV());
}

void Pass::onAfterVisitCmd(MeshCommand*)
{
    if (Renderer* renderer = Director::getInstance()->getRenderer())
    {
        renderer->setDepthTest(_rendererDepthTest);
        renderer->setDepthCompareFunction(_rendererDepthCmpFunc);
        renderer->setCullMode(_rendererCullMode);
        renderer->setDepthWrite(_rendererDepthWrite);
        renderer->setWinding(_rendererWinding);
    }
}

Pass* Pass::clone() const
{
    auto* pass = new Pass();
    pass->_renderState.copyFrom(_renderState);
    pass->_name = _name;
    pass->_technique = _technique;
    pass->setVertexAttribBinding(_vertexAttribBinding);
    if (_programState)
    {
        backend::ProgramState* state = _programState->clone();
        pass->setProgramState(state);
        state->release();
    }
    pass->autorelease();
    return pass;
}

} // namespace ax
