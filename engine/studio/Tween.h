#pragma once

#include "engine/studio/ProcessBase.h"

namespace axstudio
{

class ArmatureAnimation;
class Bone;
class FrameData;
class MovementBoneData;

// A bone's key-frame interpolator. Here it holds what the bone and the armature give it:
// the bone, the bone's tween data and the armature's animation; playback steps only the
// process base.
//
// - The bone owns the tween; the tween holds the bone, the tween data, the track and the
//   animation without references, and owns its from and delta frames.
class Tween : public ProcessBase
{
public:
    static Tween* create(Bone* bone);

    Tween() = default;
    ~Tween() override;

    virtual bool init(Bone* bone);
    virtual void setMovementBoneData(MovementBoneData* data) { _movementBoneData = data; }
    virtual const MovementBoneData* getMovementBoneData() const { return _movementBoneData; }

    virtual void setAnimation(ArmatureAnimation* animation) { _animation = animation; }
    virtual ArmatureAnimation* getAnimation() const { return _animation; }

protected:
    MovementBoneData* _movementBoneData = nullptr;
    FrameData* _tweenData = nullptr;
    FrameData* _from = nullptr;
    FrameData* _between = nullptr;
    Bone* _bone = nullptr;
    int32_t _frameTweenEasing = 0;
    int32_t _betweenDuration = 0;
    int32_t _totalDuration = 0;
    int32_t _fromIndex = 0;
    int32_t _toIndex = 0;
    ArmatureAnimation* _animation = nullptr;
    bool _passLastFrame = false;
};

} // namespace axstudio
