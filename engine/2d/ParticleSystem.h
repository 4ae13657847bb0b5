#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/ParticleData.h"
#include "engine/2d/PlayableProtocol.h"
#include "engine/2d/TextureProtocol.h"
#include "engine/base/Color.h"
#include "engine/base/Value.h"
#include "engine/base/WeakRef.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ax
{

class ParticleBatchNode;
class SpriteFrame;
class Texture2D;

enum class EmissionShapeKind : uint32_t
{
    Point = 0,
    Rect = 1,
    RectRing = 2,
    Circle = 3,
    Ring = 4,
    AlphaMask = 5,
};

// Where a particle is born when emission shapes are on. A never-set shape is all zeros: a
// point at the source position. Angles in degrees, clockwise from +y.
struct EmissionShape
{
    EmissionShapeKind kind = EmissionShapeKind::Point;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // Rectangle size, inner size of a rectangular ring; for a mask the size to stretch it
    // to (0, 0 keeps its own).
    float innerW = 0.0f;
    float innerH = 0.0f;
    // Outer size of a rectangular ring; for a mask its scale factors.
    float outerW = 0.0f;
    float outerH = 0.0f;
    float innerR = 0.0f;
    float outerR = 0.0f;
    // Middle of a cone; for a mask its rotation.
    float coneCenter = 0.0f;
    float coneSpread = 0.0f;
    // Exponent of the distance distribution (1 is uniform in distance).
    float radialBias = 0.0f;
    uint32_t maskKey = 0;
};

// One cell of a sprite-sheet animation: a rectangle of the system's texture in pixels.
struct AnimationCell
{
    Rect rect;
    bool rotated = false;
};

// A list of cells played as one animation; interval and its variance in seconds.
struct AnimationDescriptor
{
    float interval = 0.0f;
    float intervalVar = 0.0f;
    std::vector<uint16_t> cells;
    bool reverse = false;
};

// How setAnimationIndicesAtlas cuts the texture: Rows stacks full-width cells from the top,
// Columns puts full-height cells left to right.
enum class AtlasOrientation
{
    Rows = 0,
    Columns = 1,
};

// A node that owns a pool of particles, emits them in gravity or radius mode, ages and moves
// them every frame and hands them to a drawing subclass.
//
// - Create with create (a particle file), createWithTotalParticles or a subclass factory.
// - The system retains its texture; the batch node, when set, is not owned.
// - Scripts reach the setters: counts below 0 add nothing, slots outside the pool are ignored.
class ParticleSystem : public Node, public TextureProtocol, public PlayableProtocol
{
public:
    enum class EmitterMode
    {
        Gravity = 0,
        Radius = 1,
    };
    enum class PositionType
    {
        Free = 0,
        Relative = 1,
        Grouped = 2,
    };

    // Most particles one system may hold: a particle file or a script asking for more is
    // refused rather than allowed to take gigabytes.
    static constexpr int kMaxParticles = 1000000;
    // Most updates one simulate call may run.
    static constexpr int kMaxSimulateUpdates = 1000000;

    // The process-wide factor applied to totalParticles for the emission cap.
    static float getParticleCountFactor() { return s_particleCountFactor; }
    static void setParticleCountFactor(float factor) { s_particleCountFactor = factor; }

    static ParticleSystem* create(std::string_view plistFile);
    static ParticleSystem* createWithTotalParticles(int numberOfParticles);
    // The systems currently on stage.
    static std::vector<ParticleSystem*>& getAllParticleSystems();

    // Emission shapes; the fields not named stay 0.
    static EmissionShape createPointShape(const Vec2& pos);
    static EmissionShape createRectShape(const Vec2& pos, const Size& size);
    static EmissionShape createRectTorusShape(const Vec2& pos, const Size& innerSize, const Size& outerSize);
    static EmissionShape createCircleShape(const Vec2& pos, float radius, float edgeBias = 1.0f);
    static EmissionShape createConeShape(const Vec2& pos, float radius, float offset, float angle,
                                         float edgeBias = 1.0f);
    static EmissionShape createTorusShape(const Vec2& pos, float innerRadius, float outerRadius,
                                          float edgeBias = 1.0f);
    static EmissionShape createConeTorusShape(const Vec2& pos, float innerRadius, float outerRadius,
                                              float offset, float angle, float edgeBias = 1.0f);
    // maskId as baked in ParticleEmissionMaskCache ("#name").
    static EmissionShape createMaskShape(std::string_view maskId, const Vec2& pos = Vec2(0.0f, 0.0f),
                                         const Vec2& overrideSize = Vec2(0.0f, 0.0f),
                                         const Vec2& scale = Vec2(1.0f, 1.0f), float angle = 0.0f);

    ParticleSystem();
    ~ParticleSystem() override;

    // Node
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    void setRotation(float rotation) override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void setOpacityModifyRGB(bool modify) override { _opacityModifyRGB = modify; }
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
    bool init() override;
    using Node::setScale;

    virtual void updateParticleQuads() {}
    virtual void postStep() {}
    virtual void updateWithNoTime();
    virtual bool isAutoRemoveOnFinish() const { return _isAutoRemoveOnFinish; }
    virtual void setAutoRemoveOnFinish(bool autoRemove) { _isAutoRemoveOnFinish = autoRemove; }

    virtual const Vec2& getGravity() const { return _gravity; }
    virtual void setGravity(const Vec2& gravity) { _gravity = gravity; }
    virtual float getSpeed() const { return _speed; }
    virtual void setSpeed(float speed) { _speed = speed; }
    virtual float getSpeedVar() const { return _speedVar; }
    virtual void setSpeedVar(float speed) { _speedVar = speed; }
    virtual float getTangentialAccel() const { return _tangentialAccel; }
    virtual void setTangentialAccel(float t) { _tangentialAccel = t; }
    virtual float getTangentialAccelVar() const { return _tangentialAccelVar; }
    virtual void setTangentialAccelVar(float t) { _tangentialAccelVar = t; }
    virtual float getRadialAccel() const { return _radialAccel; }
    virtual void setRadialAccel(float t) { _radialAccel = t; }
    virtual float getRadialAccelVar() const { return _radialAccelVar; }
    virtual void setRadialAccelVar(float t) { _radialAccelVar = t; }
    virtual bool getRotationIsDir() const { return _rotationIsDir; }
    virtual void setRotationIsDir(bool t) { _rotationIsDir = t; }
    virtual float getStartRadius() const { return _startRadius; }
    virtual void setStartRadius(float r) { _startRadius = r; }
    virtual float getStartRadiusVar() const { return _startRadiusVar; }
    virtual void setStartRadiusVar(float r) { _startRadiusVar = r; }
    virtual float getEndRadius() const { return _endRadius; }
    virtual void setEndRadius(float r) { _endRadius = r; }
    virtual float getEndRadiusVar() const { return _endRadiusVar; }
    virtual void setEndRadiusVar(float r) { _endRadiusVar = r; }
    virtual float getRotatePerSecond() const { return _rotatePerSecond; }
    virtual void setRotatePerSecond(float degrees) { _rotatePerSecond = degrees; }
    virtual float getRotatePerSecondVar() const { return _rotatePerSecondVar; }
    virtual void setRotatePerSecondVar(float degrees) { _rotatePerSecondVar = degrees; }
    virtual bool isActive() const { return _isActive; }
    virtual bool isBlendAdditive() const;
    virtual void setBlendAdditive(bool value);
    virtual ParticleBatchNode* getBatchNode() const { return _batchNode; }
    virtual void setBatchNode(ParticleBatchNode* batchNode);
    virtual int getTotalParticles() const { return _totalParticles; }
    virtual void setTotalParticles(int totalParticles) { _totalParticles = totalParticles; }
    virtual bool initWithTotalParticles(int numberOfParticles);
    virtual bool isPaused() const { return _paused; }
    virtual void pauseEmissions() { _paused = true; }
    virtual void resumeEmissions() { _paused = false; }
    virtual float getFixedFPS() const { return _fixedFPS; }
    virtual void setFixedFPS(float frameRate) { _fixedFPS = frameRate; }
    virtual float getTimeScale() const { return _timeScale; }
    virtual void setTimeScale(float scale) { _timeScale = scale; }
    virtual void refreshBlendFunc();

    // BlendProtocol, TextureProtocol
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;

    // PlayableProtocol
    void start() override { resetSystem(); }
    void stop() override { stopSystem(); }

    bool initWithFile(std::string_view plistFile);
    bool initWithDictionary(const ValueMap& dictionary);
    bool initWithDictionary(const ValueMap& dictionary, std::string_view dirname);

    void resetSystem();
    void stopSystem();
    bool isFull() const { return _particleCount == _totalParticles; }
    // seconds -1 means life + lifeVar; frameRate -1 means the director's frame rate. Times and
    // rates that are not finite and positive, or more than kMaxSimulateUpdates updates, are
    // refused with one log line.
    void simulate(float seconds = 1.0f, float frameRate = 30.0f);
    void resimulate(float seconds = 1.0f, float frameRate = 30.0f);
    // Births up to count particles now; a count of 0 or less adds nothing.
    void addParticles(int count, int animationIndex = -1, int cellIndex = -1);
    void useHSV(bool hsv);
    bool isHSV() const { return _particleData.hsvAllocated; }

    // Plain configuration values.
    const std::string& getResourceFile() const { return _plistFile; }
    const std::string& getConfigName() const { return _configName; }
    float getElapsed() const { return _elapsed; }
    float getEmitCounter() const { return _emitCounter; }
    int getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(int index) { _atlasIndex = index; }
    int getParticleCount() const { return _particleCount; }
    int getAllocatedParticles() const { return _allocatedParticles; }
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setSourcePosition(const Vec2& pos) { _sourcePosition = pos; }
    const Vec2& getPosVar() const { return _posVar; }
    void setPosVar(const Vec2& pos) { _posVar = pos; }
    float getLife() const { return _life; }
    void setLife(float life) { _life = life; }
    float getLifeVar() const { return _lifeVar; }
    void setLifeVar(float lifeVar) { _lifeVar = lifeVar; }
    float getAngle() const { return _angle; }
    void setAngle(float angle) { _angle = angle; }
    float getAngleVar() const { return _angleVar; }
    void setAngleVar(float angleVar) { _angleVar = angleVar; }
    EmitterMode getEmitterMode() const { return _emitterMode; }
    void setEmitterMode(EmitterMode mode) { _emitterMode = mode; }
    float getStartSize() const { return _startSize; }
    void setStartSize(float v) { _startSize = v; }
    float getStartSizeVar() const { return _startSizeVar; }
    void setStartSizeVar(float v) { _startSizeVar = v; }
    float getEndSize() const { return _endSize; }
    void setEndSize(float v) { _endSize = v; }
    float getEndSizeVar() const { return _endSizeVar; }
    void setEndSizeVar(float v) { _endSizeVar = v; }
    const Color4F& getStartColor() const { return _startColor; }
    void setStartColor(const Color4F& c) { _startColor = c; }
    const Color4F& getStartColorVar() const { return _startColorVar; }
    void setStartColorVar(const Color4F& c) { _startColorVar = c; }
    const Color4F& getEndColor() const { return _endColor; }
    void setEndColor(const Color4F& c) { _endColor = c; }
    const Color4F& getEndColorVar() const { return _endColorVar; }
    void setEndColorVar(const Color4F& c) { _endColorVar = c; }
    const HSV& getHSV() const { return _hsv; }
    void setHSV(const HSV& hsv) { _hsv = hsv; }
    const HSV& getHSVVar() const { return _hsvVar; }
    void setHSVVar(const HSV& hsv) { _hsvVar = hsv; }
    // The hue alone (degrees) of hsv and hsvVar, for callers without an HSV value (scripts).
    float getHue() const { return _hsv.h; }
    void setHue(float hue) { _hsv.h = hue; }
    float getHueVar() const { return _hsvVar.h; }
    void setHueVar(float hue) { _hsvVar.h = hue; }
    float getStartSpin() const { return _startSpin; }
    void setStartSpin(float v) { _startSpin = v; }
    float getStartSpinVar() const { return _startSpinVar; }
    void setStartSpinVar(float v) { _startSpinVar = v; }
    float getEndSpin() const { return _endSpin; }
    void setEndSpin(float v) { _endSpin = v; }
    float getEndSpinVar() const { return _endSpinVar; }
    void setEndSpinVar(float v) { _endSpinVar = v; }
    float getSpawnAngle() const { return _spawnAngle; }
    void setSpawnAngle(float v) { _spawnAngle = v; }
    float getSpawnAngleVar() const { return _spawnAngleVar; }
    void setSpawnAngleVar(float v) { _spawnAngleVar = v; }
    float getSpawnFadeIn() const { return _spawnFadeIn; }
    void setSpawnFadeIn(float time);
    float getSpawnFadeInVar() const { return _spawnFadeInVar; }
    void setSpawnFadeInVar(float time);
    float getSpawnScaleIn() const { return _spawnScaleIn; }
    void setSpawnScaleIn(float time);
    float getSpawnScaleInVar() const { return _spawnScaleInVar; }
    void setSpawnScaleInVar(float time);
    float getEmissionRate() const { return _emissionRate; }
    void setEmissionRate(float rate) { _emissionRate = rate; }
    PositionType getPositionType() const { return _positionType; }
    void setPositionType(PositionType type) { _positionType = type; }
    bool isSourcePositionCompatible() const { return _sourcePositionCompatible; }
    void setSourcePositionCompatible(bool compatible) { _sourcePositionCompatible = compatible; }
    int getYCoordFlipped() const { return _yCoordFlipped; }
    void setRectForUndefinedIndices(const Rect& rect) { _undefinedIndexRect = rect; }
    const Rect& getRectForUndefinedIndices() const { return _undefinedIndexRect; }
    uint16_t getTotalAnimationIndices() const { return _animIndexCount; }
    bool isAnimationReversed() const { return _isAnimationReversed; }
    void setAnimationReverse(bool reverse) { _isAnimationReversed = reverse; }
    bool isEmissionShapes() const { return _isEmissionShapes; }
    void setEmissionShapes(bool enabled) { _isEmissionShapes = enabled; }
    // Stores the shape under the next index (0, 1, ...).
    void addEmissionShape(const EmissionShape& shape);
    // Stores or replaces the shape under index.
    void setEmissionShape(uint16_t index, const EmissionShape& shape);
    void resetEmissionShapes();
    const std::map<uint16_t, EmissionShape>& getEmissionShapes() const { return _emissionShapes; }

    // Sprite-sheet animation of the particles.
    //
    // - Cells are rectangles of the texture in pixels; descriptors list cells to play.
    // - At most one of the life, emitter and loop modes is on; switching one on allocates the
    //   per-particle animation arrays, switching any off frees them and clears all three.
    // - Cell and animation indices that name nothing leave a particle's cell as it was (the
    //   whole texture until it gets one); nothing is read outside the lists.
    bool addAnimationIndex(uint16_t index, const Rect& rect, bool rotated = false);
    bool addAnimationIndex(uint16_t index, SpriteFrame* frame);
    bool addAnimationIndex(uint16_t index, std::string_view frameName);
    bool addAnimationIndex(SpriteFrame* frame);
    bool addAnimationIndex(std::string_view frameName);
    // Cuts the texture into cells of cellSize pixels; a size of 0 or no texture changes
    // nothing and logs one line.
    void setAnimationIndicesAtlas(unsigned int cellSize,
                                  AtlasOrientation orientation = AtlasOrientation::Rows);
    // Square cells along the texture's longer side; a square texture keeps the cells it has.
    void setAnimationIndicesAtlas();
    void resetAnimationIndices();
    const std::unordered_map<uint16_t, AnimationCell>& getAnimationIndices() const
    {
        return _animationIndices;
    }
    void setAnimationDescriptor(uint16_t index, float interval, float intervalVar,
                                const std::vector<uint16_t>& cells, bool reverse = false);
    void resetAnimationDescriptors();
    const std::map<uint16_t, AnimationDescriptor>& getAnimationDescriptors() const { return _animations; }
    // Particles born without an animation pick one of these; the first form lists them all.
    void setMultiAnimationRandom();
    void setMultiAnimationRandomSpecific(const std::vector<uint16_t>& animations);
    const std::vector<uint16_t>& getMultiAnimationRandom() const { return _randomAnimations; }
    void setLifeAnimation(bool enabled);
    void setEmitterAnimation(bool enabled);
    void setLoopAnimation(bool enabled);
    bool isLifeAnimated() const { return _isLifeAnimated; }
    bool isEmitterAnimated() const { return _isEmitterAnimated; }
    bool isLoopAnimated() const { return _isLoopAnimated; }
    void setAnimationSpeedTimescaleIndependent(bool independent)
    {
        _animationSpeedTimescaleIndependent = independent;
    }
    bool isAnimationSpeedTimescaleIndependent() const { return _animationSpeedTimescaleIndependent; }

    // The per-particle arrays, for drawing subclasses and tests.
    const ParticleData& getParticleData() const { return _particleData; }

    // The system's own generator: a unit draw in [0, 1) and a symmetric draw in [-1, 1).
    uint32_t nextRandomWord();
    float randomUnit();
    float randomSymmetric() { return randomUnit() * 2.0f - 1.0f; }
    // Reseeds from two rand() results, as construction does.
    void seedRandomFromRand();
    const std::array<uint32_t, 4>& getRandomState() const { return _randomState; }

protected:
    bool loadTextureFromDictionary(const ValueMap& dictionary, std::string_view dirname);
    bool isAnimated() const { return _isLifeAnimated || _isEmitterAnimated || _isLoopAnimated; }
    void setAnimationMode(bool enabled, bool life, bool emitter, bool loop);
    void placeOnShapes(int start, int end);
    void birthAnimation(int start, int end, int animationIndex, int cellIndex);
    void stepAnimation(float step);
    // True for a count past kMaxParticles, after its log line.
    static bool refusesParticleCount(int count);

    static float s_particleCountFactor;

    std::string _plistFile;
    std::string _configName;
    float _elapsed = 0.0f;
    Vec2 _gravity;
    float _speed = 0.0f;
    float _speedVar = 0.0f;
    float _tangentialAccel = 0.0f;
    float _tangentialAccelVar = 0.0f;
    float _radialAccel = 0.0f;
    float _radialAccelVar = 0.0f;
    bool _rotationIsDir = false;
    float _startRadius = 0.0f;
    float _startRadiusVar = 0.0f;
    float _endRadius = 0.0f;
    float _endRadiusVar = 0.0f;
    float _rotatePerSecond = 0.0f;
    float _rotatePerSecondVar = 0.0f;

    ParticleData _particleData;
    float _emitCounter = 0.0f;
    // Weak: a system a script placed in a batch without making it the batch's child outlives it.
    WeakRef<ParticleBatchNode> _batchNode;
    int _atlasIndex = 0;
    bool _transformSystemDirty = false;
    int _allocatedParticles = 0;
    bool _isActive = true;
    int _particleCount = 0;
    float _duration = 0.0f;
    Vec2 _sourcePosition;
    Vec2 _posVar;
    float _life = 0.0f;
    float _lifeVar = 0.0f;
    float _angle = 0.0f;
    float _angleVar = 0.0f;
    EmitterMode _emitterMode = EmitterMode::Gravity;
    float _startSize = 0.0f;
    float _startSizeVar = 0.0f;
    float _endSize = 0.0f;
    float _endSizeVar = 0.0f;
    Color4F _startColor{0.0f, 0.0f, 0.0f, 0.0f};
    Color4F _startColorVar{0.0f, 0.0f, 0.0f, 0.0f};
    Color4F _endColor{0.0f, 0.0f, 0.0f, 0.0f};
    Color4F _endColorVar{0.0f, 0.0f, 0.0f, 0.0f};
    HSV _hsv{0.0f, 1.0f, 1.0f, 1.0f};
    HSV _hsvVar{0.0f, 0.0f, 0.0f, 1.0f};
    float _startSpin = 0.0f;
    float _startSpinVar = 0.0f;
    float _endSpin = 0.0f;
    float _endSpinVar = 0.0f;
    float _spawnAngle = 0.0f;
    float _spawnAngleVar = 0.0f;
    float _spawnFadeIn = 0.0f;
    float _spawnFadeInVar = 0.0f;
    float _spawnScaleIn = 0.0f;
    float _spawnScaleInVar = 0.0f;
    float _emissionRate = 0.0f;
    int _totalParticles = 0;
    Texture2D* _texture = nullptr;
    BlendFunc _blendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    bool _opacityModifyRGB = false;
    bool _isLifeAnimated = false;
    bool _isEmitterAnimated = false;
    bool _isLoopAnimated = false;
    uint16_t _animIndexCount = 0;
    bool _isAnimationReversed = false;
    bool _animationSpeedTimescaleIndependent = false;
    Rect _undefinedIndexRect;
    int _yCoordFlipped = 1;
    bool _isEmissionShapes = false;
    int _emissionShapeIndex = 0;
    std::map<uint16_t, EmissionShape> _emissionShapes;
    std::unordered_map<uint16_t, AnimationCell> _animationIndices;
    std::map<uint16_t, AnimationDescriptor> _animations;
    std::vector<uint16_t> _randomAnimations;
    PositionType _positionType = PositionType::Free;
    bool _paused = false;
    float _timeScale = 1.0f;
    float _fixedFPS = 0.0f;
    float _fixedFPSDelta = 0.0f;
    bool _sourcePositionCompatible = true;
    bool _isAutoRemoveOnFinish = false;
    std::array<uint32_t, 4> _randomState{};
};

} // namespace ax
