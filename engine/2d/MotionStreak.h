#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/TextureProtocol.h"
#include "engine/base/Color.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/ShaderModule.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ax
{

class Texture2D;

// A fading ribbon behind a moving point. The node stays at its parent's origin: the position
// setters only move the head, and each update ages the points, drops the dead ones, appends
// the head when it moved far enough and rebuilds the strip.
// - create gives null, with one log line, for a fade that is not a positive finite number of
//   seconds or that needs more than kMaxPointsLimit points at the current frame rate.
// - Nothing ages or appends until a position has been set.
// - A streak without a texture has no program state and draws nothing.
class MotionStreak : public Node, public TextureProtocol
{
public:
    // Upper bound of maximum points (fade x frame rate + 2); longer fades are refused.
    static constexpr uint64_t kMaxPointsLimit = 1000000;

    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color,
                                Texture2D* texture);
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color,
                                std::string_view path);

    MotionStreak();
    ~MotionStreak() override;
    MotionStreak(const MotionStreak&) = delete;
    MotionStreak& operator=(const MotionStreak&) = delete;

    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, std::string_view path);

    void tintWithColor(const Color3B& color);
    void reset() { _nuPoints = 0; }

    bool isFastMode() const { return _fastMode; }
    void setFastMode(bool fastMode) { _fastMode = fastMode; }
    float getStroke() const { return _stroke; }
    void setStroke(float stroke) { _stroke = stroke; }
    bool isStartingPositionInitialized() const { return _startingPositionInitialized; }
    void setStartingPositionInitialized(bool value) { _startingPositionInitialized = value; }

    void setPosition(float x, float y) override;
    void setPosition(const Vec2& position) override;
    void getPosition(float* x, float* y) const override;
    const Vec2& getPosition() const override { return _positionR; }
    void setPositionX(float x) override;
    float getPositionX() const override { return _positionR.x; }
    void setPositionY(float y) override;
    float getPositionY() const override { return _positionR.y; }
    Vec3 getPosition3D() const override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void update(float delta) override;
    uint8_t getOpacity() const override { return 0; }
    void setOpacity(uint8_t) override {}
    bool setProgramState(backend::ProgramState* programState, bool ownPS = false) override;
    using Node::setProgramState;

    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;

    uint32_t getMaxPoints() const { return _maxPoints; }
    uint32_t getPointCount() const { return _nuPoints; }
    float getMinSegSquared() const { return _minSeg; }
    float getFadeDelta() const { return _fadeDelta; }

    // Turns points first .. first + count - 1 of a polyline into vertex pairs half the stroke
    // either side, then swaps the pairs whose quads would cross.
    static void buildStripVertices(const Vec2* points, float stroke, Vec2* vertices, uint32_t first,
                                   uint32_t count);

protected:
    bool _fastMode = false;
    bool _startingPositionInitialized = false;
    Texture2D* _texture = nullptr;
    BlendFunc _blendFunc{backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    Vec2 _positionR{0.0f, 0.0f};
    float _stroke = 0.0f;
    float _fadeDelta = 0.0f;
    float _minSeg = 0.0f;
    uint32_t _maxPoints = 0;
    uint32_t _nuPoints = 0;
    uint32_t _previousNuPoints = 0;
    std::vector<Vec2> _pointVertexes;
    std::vector<float> _pointState;
    std::vector<Vec2> _vertices;
    std::vector<Color4B> _colorPointer;
    std::vector<Tex2F> _texCoords;
    uint32_t _vertexCount = 0;
    CustomCommand _customCommand;
    backend::UniformLocation _locMVP;
    backend::UniformLocation _locTexture;
};

} // namespace ax
