#pragma once

#include "engine/base/WeakRef.h"
#include "engine/studio/ProcessBase.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace axstudio
{

class AnimationData;
class Armature;
class Bone;
class MovementData;
class Tween;

enum class MovementEventType : int32_t
{
    Start = 0,
    Complete = 1,
    LoopComplete = 2,
};

// A frame event found by a tween, waiting for delivery after the frame's update. The record
// holds a reference to its bone, so a listener that removes a bone leaves the later records
// of that bone deliverable.
struct FrameEventRecord
{
    FrameEventRecord(Bone* eventBone, std::string_view name, int32_t origin, int32_t current);
    ~FrameEventRecord();
    FrameEventRecord(const FrameEventRecord&) = delete;
    FrameEventRecord& operator=(const FrameEventRecord&) = delete;

    Bone* bone = nullptr;
    std::string frameEventName;
    int32_t originFrameIndex = 0;
    int32_t currentFrameIndex = 0;
};

struct MovementEventRecord
{
    Armature* armature = nullptr;
    MovementEventType movementType = MovementEventType::Start;
    std::string movementID;
};

// The movement player of one armature: starts movements by name, index or as a list, hands
// each animated bone's tween its track, reports the movement's start, completion and loops,
// and passes speed changes down to tweens and child armatures.
//
// - Main thread only. The armature owns the animation and calls update every frame; an
//   animation belongs to the armature it was made for, which it holds by a weak link. Events
//   reach the listeners only from update (play updates the armature once, so a movement
//   without transition frames reports its start from play).
// - Records are made only while their listener is set. Frame events come first, then
//   movement events, oldest first; a listener may play, stop, clear itself or remove and
//   release the armature (it stays alive until the frame's pool is drained).
// - A delivery never re-enters itself: what a listener's play, jump or update queues is
//   delivered by the next update, so a listener that plays again on every start plays once
//   a frame instead of recursing without end.
// - The animation retains its animation data and the user object; the tweens it lists are
//   its armature's bones' and are not retained: a tween that goes leaves the list.
// - Names and indices come from scripts: an unknown name or an index outside the movement
//   order starts nothing and logs one line.
class ArmatureAnimation : public ProcessBase
{
public:
    using MovementEventListener = std::function<void(Armature*, MovementEventType, std::string_view)>;
    using FrameEventListener = std::function<void(Bone*, std::string_view, int, int)>;

    static ArmatureAnimation* create(Armature* armature);

    ArmatureAnimation() = default;
    ~ArmatureAnimation() override;

    void pause() override;
    void resume() override;
    void stop() override;
    void update(float dt) override;

    virtual bool init(Armature* armature);
    // The armature init was given, or null once it has gone.
    Armature* getArmature() const { return _armature.get(); }
    virtual void setSpeedScale(float speedScale);
    virtual float getSpeedScale() const { return _speedScale; }
    using ProcessBase::play;
    virtual void play(std::string_view animationName, int durationTo = -1, int loop = -1);
    virtual void playWithIndex(int animationIndex, int durationTo = -1, int loop = -1);
    virtual void playWithNames(const std::vector<std::string>& movementNames, int durationTo = -1,
                               bool loop = true);
    virtual void playWithIndexes(const std::vector<int>& movementIndexes, int durationTo = -1,
                                 bool loop = true);
    virtual void gotoAndPlay(int frameIndex);
    virtual void gotoAndPause(int frameIndex);
    virtual void setAnimationData(AnimationData* data);
    virtual AnimationData* getAnimationData() const { return _animationData; }
    virtual const ax::Object* getUserObject() const { return _userObject; }
    virtual ax::Object* getUserObject() { return _userObject; }
    virtual void setUserObject(ax::Object* userObject);

    std::string getCurrentMovementID() const;
    size_t getMovementCount() const;

    void setMovementEventCallFunc(MovementEventListener listener)
    {
        _movementEventListener = std::move(listener);
    }
    void setFrameEventCallFunc(FrameEventListener listener) { _frameEventListener = std::move(listener); }

    // Called by the tweens and by this animation; each queues a record for the next delivery.
    void frameEvent(Bone* bone, std::string_view frameEventName, int originFrameIndex, int currentFrameIndex);
    void movementEvent(Armature* armature, MovementEventType type, std::string_view movementID);
    bool isIgnoreFrameEvent() const { return _ignoreFrameEvent; }

    // Kept by Tween::setAnimation: the animation knows every tween that points at it, so that
    // a tween that goes leaves the list it is updated from, and an animation that goes first
    // leaves its tweens pointing at none.
    void attachTween(Tween* tween);
    void detachTween(Tween* tween);

protected:
    void updateHandler() override;
    void updateMovementList();

    AnimationData* _animationData = nullptr;
    float _speedScale = 1.0f;
    MovementData* _movementData = nullptr;
    // The armature this animation plays; a weak link, so an animation kept after its armature
    // plays nothing.
    ax::WeakRef<Armature> _armature;
    std::string _movementID;
    std::vector<Tween*> _tweenList;
    std::vector<Tween*> _attachedTweens;
    bool _ignoreFrameEvent = false;
    bool _delivering = false;
    std::deque<std::unique_ptr<FrameEventRecord>> _frameEventQueue;
    std::deque<MovementEventRecord> _movementEventQueue;
    std::vector<std::string> _movementList;
    bool _onMovementList = false;
    bool _movementListLoop = false;
    uint32_t _movementIndex = 0;
    int32_t _movementListDurationTo = -1;
    ax::Object* _userObject = nullptr;
    MovementEventListener _movementEventListener;
    FrameEventListener _frameEventListener;
};

} // namespace axstudio
