#pragma once

#include "engine/base/Color.h"
#include "engine/base/Map.h"
#include "engine/base/Object.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vector.h"
#include "engine/renderer/TrianglesCommand.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The in-memory model of armature files: skeletons, movements and texture rectangles.
// These are small reference-counted records that live together because they only make
// sense as one model.
//
// - `create` returns an autoreleased instance; containers hold one reference per element.
// - The index getters return null for an index outside their list and the adders ignore
//   a null record, since scripts reach both.
namespace axstudio
{

enum class DisplayKind : int32_t
{
    Sprite = 0,
    Armature = 1,
    Particle = 2,
    None = 3,
};

// Frame values are relative to the bone's own transform from this version on.
inline constexpr float combinedDataVersion = 0.3f;

class BaseData : public ax::Object
{
public:
    static BaseData* create();
    ~BaseData() override = default;

    virtual void copy(const BaseData* other);
    // Stores to minus from; with limit the skews are wrapped once into ±π.
    virtual void subtract(BaseData* from, BaseData* to, bool limit);
    virtual void setColor(const ax::Color4B& color);
    virtual ax::Color4B getColor();

    float x = 0;
    float y = 0;
    int32_t zOrder = 0;
    float skewX = 0;
    float skewY = 0;
    float scaleX = 1;
    float scaleY = 1;
    float extraTurns = 0;
    bool colorEnabled = false;
    int32_t a = 255;
    int32_t r = 255;
    int32_t g = 255;
    int32_t b = 255;
};

class DisplayData : public ax::Object
{
public:
    static DisplayData* create();
    // The name without everything from its last '.'.
    static std::string changeDisplayToTexture(std::string_view displayName);
    ~DisplayData() override = default;

    virtual void copy(DisplayData* other);

    DisplayKind displayType = DisplayKind::None;
    std::string displayName;
};

class SpriteDisplayData : public DisplayData
{
public:
    static SpriteDisplayData* create();
    SpriteDisplayData() { displayType = DisplayKind::Sprite; }

    void copy(DisplayData* other) override;

    BaseData imageTransform;
};

class ArmatureDisplayData : public DisplayData
{
public:
    static ArmatureDisplayData* create();
    ArmatureDisplayData() { displayType = DisplayKind::Armature; }
};

class ParticleDisplayData : public DisplayData
{
public:
    static ParticleDisplayData* create();
    ParticleDisplayData() { displayType = DisplayKind::Particle; }
};

class BoneData : public BaseData
{
public:
    static BoneData* create();

    virtual bool init() { return true; }
    void addDisplayData(DisplayData* displayData) { displays.pushBack(displayData); }
    DisplayData* getDisplayData(int index) const;

    std::string name;
    std::string parentName;
    ax::Vector<DisplayData*> displays;
};

class ArmatureData : public ax::Object
{
public:
    static ArmatureData* create();

    bool init() { return true; }
    void addBoneData(BoneData* boneData);
    BoneData* getBoneData(std::string_view boneName) const { return bones.at(boneName); }

    std::string name;
    ax::Map<BoneData*> bones;
    float version = 0.1f;
};

class FrameData : public BaseData
{
public:
    static FrameData* create();
    FrameData() = default;
    ~FrameData() override;

    // The base copy, then from a FrameData its timing, easing and blend fields; never
    // the frame index or the names.
    void copy(const BaseData* other) override;

    int32_t frameIndex = 0;
    int32_t duration = 1;
    int32_t tweenEasing = 0;
    int32_t easingParamCount = 0;
    float* easingParams = nullptr;
    bool interpolated = true;
    int32_t displayIndex = 0;
    ax::BlendFunc blendFunc{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    std::string eventName;
    std::string movementName;
    std::string soundName;
    std::string soundEffectName;
};

class MovementBoneData : public ax::Object
{
public:
    static MovementBoneData* create();

    virtual bool init() { return true; }
    void addFrameData(FrameData* frameData) { keyFrames.pushBack(frameData); }
    FrameData* getFrameData(int index) const;

    float delay = 0;
    float scale = 1;
    float duration = 0;
    std::string name;
    ax::Vector<FrameData*> keyFrames;
};

class MovementData : public ax::Object
{
public:
    static MovementData* create();

    void addMovementBoneData(MovementBoneData* movementBoneData);
    MovementBoneData* getMovementBoneData(std::string_view boneName) const { return boneTracks.at(boneName); }

    std::string name;
    int32_t duration = 0;
    float scale = 1;
    int32_t transitionFrames = 0;
    int32_t passFrames = 0;
    bool loop = true;
    int32_t tweenEasing = 0;
    ax::Map<MovementBoneData*> boneTracks;
};

class AnimationData : public ax::Object
{
public:
    static AnimationData* create();

    // Adding a name twice replaces the entry and lists the name twice.
    void addMovement(MovementData* movementData);
    MovementData* getMovement(std::string_view movementName) const { return movements.at(movementName); }
    size_t getMovementCount() const { return movements.size(); }

    std::string name;
    ax::Map<MovementData*> movements;
    std::vector<std::string> movementOrder;
};

class ContourData : public ax::Object
{
public:
    static ContourData* create();

    virtual bool init() { return true; }
    virtual void addVertex(const ax::Vec2& vertex) { vertices.push_back(vertex); }

    std::vector<ax::Vec2> vertices;
};

class TextureData : public ax::Object
{
public:
    static TextureData* create();

    virtual bool init() { return true; }
    void addContourData(ContourData* contourData) { contours.pushBack(contourData); }
    ContourData* getContourData(int index) const;

    float height = 0;
    float width = 0;
    float pivotX = 0.5f;
    float pivotY = 0.5f;
    std::string name;
    ax::Vector<ContourData*> contours;
};

} // namespace axstudio
