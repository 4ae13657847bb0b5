#pragma once

#include "engine/base/WeakRef.h"
#include "engine/studio/ProcessBase.h"

namespace axstudio
{

class ArmatureAnimation;
class Bone;
class FrameData;
class MovementBoneData;

// A bone's key-frame interpolator: each step finds the two key frames around the play time,
// eases between them and writes the result into the bone's tween data. A new track first
// blends from the bone's current pose over the transition frames (the lead-in).
//
// - Main thread only; the armature's animation drives play, update, jumps and the speed.
// - The bone owns the tween; the tween holds the bone, the tween data, the track and the
//   animation without references (the first three by weak links: a tween a script keeps
//   after its bone or track goes stops moving), and owns its from and delta frames (copies,
//   so a key frame changed later does not move a running span).
// - The track handed to play needs at least one key frame; play refuses one without, with a
//   log line. Key frame indices from files are taken as given: unsorted ones still end the
//   walk over the key frames within one round.
// - setAnimation keeps the animation's record of its tweens: a tween taken off an animation,
//   or destroyed, leaves the list that animation updates.
class Tween : public ProcessBase
{
public:
    static Tween* create(Bone* bone);

    Tween() = default;
    ~Tween() override;

    virtual bool init(Bone* bone);
    using ProcessBase::play;
    virtual void play(MovementBoneData* movementBoneData, int durationTo, int durationTween, int loop,
                      int tweenEasing);
    virtual void gotoAndPlay(int frameIndex);
    virtual void gotoAndPause(int frameIndex);
    virtual void setMovementBoneData(MovementBoneData* data);
    virtual const MovementBoneData* getMovementBoneData() const { return _movementBoneData.get(); }

    virtual void setAnimation(ArmatureAnimation* animation);
    virtual ArmatureAnimation* getAnimation() const { return _animation; }

protected:
    void updateHandler() override;
    // The eased fraction through the span that holds percent of the track; moves the span
    // and queues the frame events of the key frames passed.
    virtual float locateKeyFrames(float percent);
    virtual void setSpan(FrameData* from, FrameData* to, bool limit);
    virtual FrameData* applyTween(float percent, FrameData* target = nullptr);
    virtual void applyTweenColor(float percent, FrameData* target);
    virtual void enterKeyFrame(FrameData* keyFrame);
    // The next step finds its span from key frame 0 again.
    void restartSpans();

    ax::WeakRef<MovementBoneData> _movementBoneData;
    ax::WeakRef<FrameData> _tweenData;
    FrameData* _from = nullptr;
    FrameData* _between = nullptr;
    ax::WeakRef<Bone> _bone;
    int32_t _frameTweenEasing = 0;
    int32_t _betweenDuration = 0;
    int32_t _totalDuration = 0;
    int32_t _fromIndex = 0;
    int32_t _toIndex = 0;
    ArmatureAnimation* _animation = nullptr;
    bool _passLastFrame = false;
};

} // namespace axstudio
