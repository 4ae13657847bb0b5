#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/TextureProtocol.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/ShaderModule.h"

namespace ax
{

// A radial two-colour gradient drawn by its own program: the start colour inside expand x
// radius, blending to the end colour at the radius, nothing beyond. The node's colour and
// opacity do not reach it; only its own two colours do.
class LayerRadialGradient : public Node, public BlendProtocol
{
public:
    static LayerRadialGradient* create();
    static LayerRadialGradient* create(const Color4B& startColor, const Color4B& endColor, float radius,
                                       const Vec2& center, float expand);

    LayerRadialGradient();
    ~LayerRadialGradient() override;

    bool initWithColor(const Color4B& startColor, const Color4B& endColor, float radius, const Vec2& center,
                       float expand);

    void setStartColor(const Color4B& color);
    void setStartColor(const Color3B& color);
    const Color4B& getStartColor() const { return _startColor; }
    Color3B getStartColor3B() const { return Color3B(_startColor.r, _startColor.g, _startColor.b); }
    void setStartOpacity(uint8_t opacity);
    uint8_t getStartOpacity() const { return _startColor.a; }
    void setEndColor(const Color4B& color);
    void setEndColor(const Color3B& color);
    const Color4B& getEndColor() const { return _endColor; }
    Color3B getEndColor3B() const { return Color3B(_endColor.r, _endColor.g, _endColor.b); }
    void setEndOpacity(uint8_t opacity);
    uint8_t getEndOpacity() const { return _endColor.a; }
    void setCenter(const Vec2& center) { _center = center; }
    const Vec2& getCenter() const { return _center; }
    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }
    void setExpand(float expand) { _expand = expand; }
    float getExpand() const { return _expand; }

    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    void setContentSize(const Size& size) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    const CustomCommand& getCustomCommand() const { return _customCommand; }
    const Vec2* getVertices() const { return _vertices; }

private:
    static Color4F toFloats(const Color4B& color);

    Color4B _startColor{0, 0, 0, 255};
    Color4F _startColorRend{0.0f, 0.0f, 0.0f, 1.0f};
    Color4B _endColor{0, 0, 0, 255};
    Color4F _endColorRend{0.0f, 0.0f, 0.0f, 1.0f};
    Vec2 _vertices[4];
    Vec2 _center;
    float _radius = 0.0f;
    float _expand = 0.0f;
    CustomCommand _customCommand;
    backend::ProgramState* _radialProgramState = nullptr;
    BlendFunc _blendFunc{backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _startColorLocation;
    backend::UniformLocation _endColorLocation;
    backend::UniformLocation _centerLocation;
    backend::UniformLocation _radiusLocation;
    backend::UniformLocation _expandLocation;
};

} // namespace ax
