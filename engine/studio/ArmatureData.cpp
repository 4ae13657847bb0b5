/*
 * Builds, copies and differences the records that describe skeletons, movements and texture
 * outlines. Every `create` goes through one helper that leaves the new record to the autorelease
 * pool, and the adders then file records under their own names. Copies chain upwards: a derived
 * `copy` runs its base version first, then uses `dynamic_cast` to see whether the source has the
 * extra fields. `BaseData::subtract` turns two key poses into a delta, wrapping skews before whole
 * extra turns are added.
 */
#include "engine/studio/ArmatureData.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace axstudio
{
namespace
{

constexpr double kArmaturePi = 3.141592653589793;
// The wrap step is the single-precision 2π, as stored files were tuned against it.
constexpr float kArmatureTwoPiFloat = 6.2831855f;

// The pool takes over the reference that `new` created, so a caller that neither retains the
// record nor puts it in a container loses it when the pool drains.
template <class T>
T* createArmatureRecord()
{
    T* record = new T();
    record->autorelease();
    return record;
}

// Channels are any int a file gives: the difference is held at the int range.
int32_t colourDifference(int32_t to, int32_t from)
{
    // Subtracting in 64 bits avoids signed overflow: 2147483647 minus -1 gives 2147483648, which
    // is then held at 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{to} - from, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Picks the shorter way round for one turn at most: a skew going from 3.0 to -3.0 has a delta of
// -6.0, which becomes about 0.283. A delta of 10.0 becomes about 3.717 and stays beyond π.
float wrapSkewOnce(float skew)
{
    if (static_cast<double>(skew) > kArmaturePi)
        skew -= kArmatureTwoPiFloat;
    if (static_cast<double>(skew) < -kArmaturePi)
        skew += kArmatureTwoPiFloat;
    return skew;
}

} // namespace

BaseData* BaseData::create()
{
    return createArmatureRecord<BaseData>();
}

// Copies field by field, so the target keeps its own reference count.
void BaseData::copy(const BaseData* other)
{
    if (other == nullptr)
        return;
    x = other->x;
    y = other->y;
    zOrder = other->zOrder;
    scaleX = other->scaleX;
    scaleY = other->scaleY;
    skewX = other->skewX;
    skewY = other->skewY;
    extraTurns = other->extraTurns;
    colorEnabled = other->colorEnabled;
    r = other->r;
    g = other->g;
    b = other->b;
    a = other->a;
}

// `zOrder` and `extraTurns` of the receiver are left as they were.
void BaseData::subtract(BaseData* from, BaseData* to, bool limit)
{
    if (from == nullptr || to == nullptr)
        return;
    x = to->x - from->x;
    y = to->y - from->y;
    scaleX = to->scaleX - from->scaleX;
    scaleY = to->scaleY - from->scaleY;
    skewX = to->skewX - from->skewX;
    skewY = to->skewY - from->skewY;

    // A delta that once carried colour keeps carrying it.
    if (colorEnabled || from->colorEnabled || to->colorEnabled)
    {
        // These are signed differences, not channel values: fading alpha from 255 to 55 stores
        // -200.
        a = colourDifference(to->a, from->a);
        r = colourDifference(to->r, from->r);
        g = colourDifference(to->g, from->g);
        b = colourDifference(to->b, from->b);
        colorEnabled = true;
    }
    else
    {
        // Zero, not the default 255, is the neutral value for a delta.
        a = r = g = b = 0;
        colorEnabled = false;
    }

    if (limit)
    {
        skewX = wrapSkewOnce(skewX);
        skewY = wrapSkewOnce(skewY);
    }

    // Must follow the wrap, which would otherwise take a turn back out. The two skews move in
    // opposite directions: with one extra turn, 0.5 and 0.5 become about 6.783 and -5.783.
    if (to->extraTurns != 0)
    {
        const double turns = static_cast<double>(to->extraTurns) * kArmaturePi * 2;
        skewX = static_cast<float>(static_cast<double>(skewX) + turns);
        skewY = static_cast<float>(static_cast<double>(skewY) - turns);
    }
}

void BaseData::setColor(const ax::Color4B& color)
{
    r = color.r;
    g = color.g;
    b = color.b;
    a = color.a;
}

// The casts keep the low eight bits, so a channel of 256 reads as 0 and -1 as 255.
ax::Color4B BaseData::getColor()
{
    return ax::Color4B(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                       static_cast<uint8_t>(a));
}

DisplayData* DisplayData::create()
{
    return createArmatureRecord<DisplayData>();
}

// Only the last dot counts: "hero.idle.png" gives "hero.idle", and a name without a dot comes back
// whole.
std::string DisplayData::changeDisplayToTexture(std::string_view displayName)
{
    const size_t dot = displayName.find_last_of('.');
    return std::string(dot == std::string_view::npos ? displayName : displayName.substr(0, dot));
}

void DisplayData::copy(DisplayData* other)
{
    if (other == nullptr)
        return;
    if (other != this)
        displayName = other->displayName;
    displayType = other->displayType;
}

SpriteDisplayData* SpriteDisplayData::create()
{
    return createArmatureRecord<SpriteDisplayData>();
}

void SpriteDisplayData::copy(DisplayData* other)
{
    DisplayData::copy(other);
    // The cast also yields null for a null `other`; a source of another kind leaves
    // `imageTransform` unchanged.
    if (auto* sprite = dynamic_cast<SpriteDisplayData*>(other); sprite != nullptr && sprite != this)
        imageTransform.copy(&sprite->imageTransform);
}

ArmatureDisplayData* ArmatureDisplayData::create()
{
    return createArmatureRecord<ArmatureDisplayData>();
}

ParticleDisplayData* ParticleDisplayData::create()
{
    return createArmatureRecord<ParticleDisplayData>();
}

BoneData* BoneData::create()
{
    return createArmatureRecord<BoneData>();
}

DisplayData* BoneData::getDisplayData(int index) const
{
    // Negatives are caught before the cast, which would turn -1 into a huge unsigned index.
    return index < 0 ? nullptr : displays.at(static_cast<size_t>(index));
}

ArmatureData* ArmatureData::create()
{
    return createArmatureRecord<ArmatureData>();
}

// The key is the name at this moment, so set it before adding; renaming the record later does not
// move its entry.
void ArmatureData::addBoneData(BoneData* boneData)
{
    if (boneData != nullptr)
        bones.insert(boneData->name, boneData);
}

FrameData* FrameData::create()
{
    return createArmatureRecord<FrameData>();
}

// The record owns its easing array, which is why `copy` duplicates it instead of sharing the
// pointer.
FrameData::~FrameData()
{
    delete[] easingParams;
}

void FrameData::copy(const BaseData* other)
{
    BaseData::copy(other);
    const auto* frame = dynamic_cast<const FrameData*>(other);
    // Copying a frame onto itself must stop here, or the `delete[]` below would free the array
    // about to be read.
    if (frame == nullptr || frame == this)
        return;
    duration = frame->duration;
    displayIndex = frame->displayIndex;
    tweenEasing = frame->tweenEasing;
    easingParamCount = frame->easingParamCount;

    delete[] easingParams;
    // Cleared before the allocation, so that if `new` throws the destructor does not free the old
    // array again.
    easingParams = nullptr;
    if (easingParamCount > 0 && frame->easingParams != nullptr)
    {
        easingParams = new float[static_cast<size_t>(easingParamCount)];
        std::memcpy(easingParams, frame->easingParams, sizeof(float) * static_cast<size_t>(easingParamCount));
    }
    else
    {
        // Keeps the count in step with the array: no array means a count of zero.
        easingParamCount = 0;
    }
    blendFunc = frame->blendFunc;
    interpolated = frame->interpolated;
}

MovementBoneData* MovementBoneData::create()
{
    return createArmatureRecord<MovementBoneData>();
}

FrameData* MovementBoneData::getFrameData(int index) const
{
    return index < 0 ? nullptr : keyFrames.at(static_cast<size_t>(index));
}

MovementData* MovementData::create()
{
    return createArmatureRecord<MovementData>();
}

void MovementData::addMovementBoneData(MovementBoneData* movementBoneData)
{
    if (movementBoneData != nullptr)
        boneTracks.insert(movementBoneData->name, movementBoneData);
}

AnimationData* AnimationData::create()
{
    return createArmatureRecord<AnimationData>();
}

// `movementOrder` grows on each call while the map holds one entry per name, so after a repeated
// name the list is longer than `getMovementCount` reports.
void AnimationData::addMovement(MovementData* movementData)
{
    if (movementData == nullptr)
        return;
    movements.insert(movementData->name, movementData);
    movementOrder.push_back(movementData->name);
}

ContourData* ContourData::create()
{
    return createArmatureRecord<ContourData>();
}

TextureData* TextureData::create()
{
    return createArmatureRecord<TextureData>();
}

ContourData* TextureData::getContourData(int index) const
{
    return index < 0 ? nullptr : contours.at(static_cast<size_t>(index));
}

} // namespace axstudio
