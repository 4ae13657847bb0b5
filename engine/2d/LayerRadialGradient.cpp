#include "engine/2d/LayerRadialGradient.h"

#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"

namespace ax
{

LayerRadialGradient* LayerRadialGradient::create()
{
    return create(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255), 0.0f, Vec2(0.0f, 0.0f), 0.0f);
}

LayerRadialGradient* LayerRadialGradient::create(const Color4B& startColor, const Color4B& endColor,
                                                 float radius, const Vec2& center, float expand)
{
    auto* layer = new LayerRadialGradient();
    if (layer->initWithColor(startColor, endColor, radius, center, expand))
    {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerRadialGradient::LayerRadialGradient()
{
    _customCommand.createVertexBuffer(sizeof(Vec2), 4, CustomCommand::BufferUsage::STATIC);
    _customCommand.setDrawType(CustomCommand::DrawType::ARRAY);
    _customCommand.setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE_STRIP);

    auto* program = backend::ProgramManager::getInstance()->getBuiltinProgram(
        backend::ProgramType::LAYER_RADIAL_GRADIENT);
    if (!program)
        return;
    _radialProgramState = new backend::ProgramState(program);
    _radialProgramState->validateSharedVertexLayout(backend::VertexLayoutType::POS2);
    _customCommand.getPipelineDescriptor().programState = _radialProgramState;
    _mvpMatrixLocation = _radialProgramState->getUniformLocation("u_MVPMatrix");
    _startColorLocation = _radialProgramState->getUniformLocation("u_startColor");
    _endColorLocation = _radialProgramState->getUniformLocation("u_endColor");
    _centerLocation = _radialProgramState->getUniformLocation("u_center");
    _radiusLocation = _radialProgramState->getUniformLocation("u_radius");
    _expandLocation = _radialProgramState->getUniformLocation("u_expand");
}

LayerRadialGradient::~LayerRadialGradient()
{
    _customCommand.getPipelineDescriptor().programState = nullptr;
    if (_radialProgramState)
        _radialProgramState->release();
}

Color4F LayerRadialGradient::toFloats(const Color4B& color)
{
    return Color4F(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

bool LayerRadialGradient::initWithColor(const Color4B& startColor, const Color4B& endColor, float radius,
                                        const Vec2& center, float expand)
{
    for (auto& vertex : _vertices)
        vertex = Vec2(0.0f, 0.0f);
    initLayer();
    setStartColor(startColor);
    setEndColor(endColor);
    _expand = expand;
    _radius = radius;
    _center = center;
    return true;
}

void LayerRadialGradient::setStartColor(const Color4B& color)
{
    _startColor = color;
    _startColorRend = toFloats(color);
}

void LayerRadialGradient::setStartColor(const Color3B& color)
{
    setStartColor(Color4B(color.r, color.g, color.b, 255));
}

void LayerRadialGradient::setStartOpacity(uint8_t opacity)
{
    _startColor.a = opacity;
    _startColorRend.a = opacity / 255.0f;
}

void LayerRadialGradient::setEndColor(const Color4B& color)
{
    _endColor = color;
    _endColorRend = toFloats(color);
}

void LayerRadialGradient::setEndColor(const Color3B& color)
{
    setEndColor(Color4B(color.r, color.g, color.b, 255));
}

void LayerRadialGradient::setEndOpacity(uint8_t opacity)
{
    _endColor.a = opacity;
    _endColorRend.a = opacity / 255.0f;
}

void LayerRadialGradient::setContentSize(const Size& size)
{
    _vertices[1] = Vec2(size.width, 0.0f);
    _vertices[2] = Vec2(0.0f, size.height);
    _vertices[3] = Vec2(size.width, size.height);
    Node::setContentSize(size);
    _customCommand.updateVertexBuffer(_vertices, sizeof(_vertices));
}

void LayerRadialGradient::draw(Renderer* renderer, const Mat4& transform, uint32_t)
{
    if (!renderer || !_radialProgramState || !_director)
        return;
    _customCommand.init(_globalZOrder, _blendFunc);
    renderer->addCommand(&_customCommand);

    Mat4 mvp;
    Mat4::multiply(_director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION), transform, &mvp);
    _radialProgramState->setUniform(_mvpMatrixLocation, mvp.m, sizeof(mvp.m));
    _radialProgramState->setUniform(_startColorLocation, &_startColorRend, sizeof(_startColorRend));
    _radialProgramState->setUniform(_endColorLocation, &_endColorRend, sizeof(_endColorRend));
    _radialProgramState->setUniform(_centerLocation, &_center, sizeof(_center));
    _radialProgramState->setUniform(_radiusLocation, &_radius, sizeof(_radius));
    _radialProgramState->setUniform(_expandLocation, &_expand, sizeof(_expand));
}

} // namespace ax
