#pragma once

#include "engine/studio/ProcessBase.h"

namespace axstudio
{

class AnimationData;
class Armature;

// The movement player of one armature. Here it holds its armature and the animation data;
// its update steps the process base and starts no movement.
//
// - The armature owns the animation; the animation retains its animation data, so the data
//   outlives an unload of its file while the armature shows.
class ArmatureAnimation : public ProcessBase
{
public:
    static ArmatureAnimation* create(Armature* armature);

    ArmatureAnimation() = default;
    ~ArmatureAnimation() override;

    virtual bool init(Armature* armature);
    virtual void setSpeedScale(float speedScale) { _speedScale = speedScale; }
    virtual float getSpeedScale() const { return _speedScale; }
    virtual void setAnimationData(AnimationData* data);
    virtual AnimationData* getAnimationData() const { return _animationData; }

protected:
    AnimationData* _animationData = nullptr;
    float _speedScale = 1.0f;
    Armature* _armature = nullptr;
};

} // namespace axstudio
