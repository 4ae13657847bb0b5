#pragma once

#include "engine/2d/Node.h"
#include "engine/base/Color.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/ShaderModule.h"

#include <cstdint>
#include <vector>

namespace ax
{

class Sprite;

namespace backend
{
class ProgramState;
}

// Shows part of a sprite's picture by a percentage: a pie swept around the midpoint (radial) or
// a rectangle grown from it (bar). The sprite is read, never added as a child.
// - create / initWithSprite need a sprite: a null one gives null / false with one log line.
// - The geometry exists only after the first updateProgress (a percentage change, a sprite
//   replaced once geometry existed, or an opacity update from the parent).
// - setType and setReverseDirection empty the geometry; the next updateProgress rebuilds it.
class ProgressTimer : public Node
{
public:
    enum class Type : int32_t
    {
        RADIAL = 0,
        BAR = 1,
    };

    // 20 bytes: position, colour, texture coordinates.
    struct Vertex
    {
        Vec2 position;
        Color4B color;
        Tex2F texCoord;
    };

    static ProgressTimer* create(Sprite* sprite);

    ProgressTimer() = default;
    ~ProgressTimer() override;
    ProgressTimer(const ProgressTimer&) = delete;
    ProgressTimer& operator=(const ProgressTimer&) = delete;

    bool initWithSprite(Sprite* sprite);

    Type getType() const { return _type; }
    void setType(Type type);
    float getPercentage() const { return _percentage; }
    void setPercentage(float percentage);
    Sprite* getSprite() const { return _sprite; }
    void setSprite(Sprite* sprite);
    const Vec2& getMidpoint() const { return _midpoint; }
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getBarChangeRate() const { return _barChangeRate; }
    void setBarChangeRate(const Vec2& rate) { _barChangeRate = rate; }
    bool isReverseDirection() const { return _reverseDirection; }
    void setReverseDirection(bool reverse);

    // The node's, and the first command then draws with the new state.
    bool setProgramState(backend::ProgramState* programState, bool ownPS = false) override;
    using Node::setProgramState;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    uint8_t getOpacity() const override;
    uint8_t getDisplayedOpacity() const override;
    void setOpacity(uint8_t opacity) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void updateColor() override;

protected:
    void updateProgress();
    void updateRadial();
    void updateBar();
    Vec2 vertexFromAlphaPoint(const Vec2& alpha) const;
    Tex2F textureCoordFromAlphaPoint(Vec2 alpha) const;
    Vec2 boundaryTexCoord(int8_t index) const;
    void setUpCommand(CustomCommand& command, backend::ProgramState*& state, bool indexed,
                      backend::UniformLocation& mvp, backend::UniformLocation& texture);

    Type _type = Type::RADIAL;
    Vec2 _midpoint{0.0f, 0.0f};
    Vec2 _barChangeRate{0.0f, 0.0f};
    float _percentage = 0.0f;
    Sprite* _sprite = nullptr;
    std::vector<Vertex> _vertexData;
    std::vector<uint16_t> _indexData;
    bool _reverseDirection = false;
    CustomCommand _customCommand;
    CustomCommand _customCommand2;
    backend::ProgramState* _programState2 = nullptr;
    backend::UniformLocation _locMVP1;
    backend::UniformLocation _locTex1;
    backend::UniformLocation _locMVP2;
    backend::UniformLocation _locTex2;
};

} // namespace ax
