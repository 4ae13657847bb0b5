/*
 * Plays named movements on an armature by running one tween for each bone that has a track, and
 * reports progress to listeners. play chooses the movement and fills _tweenList; update advances
 * the animation's own process, then the tweens, then delivers the queued events. updateHandler
 * moves the loop state on when the percentage reaches 1, from the lead-in to the pass and on to
 * completion, where the next entry of a movement list starts. Tweens are held as plain pointers,
 * so one that goes away has to leave through detachTween.
 */
#include "engine/studio/ArmatureAnimation.h"

#include "engine/base/Log.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/Bone.h"
#include "engine/studio/DisplayManager.h"
#include "engine/studio/Tween.h"

#include <algorithm>
#include <cmath>

namespace axstudio
{

FrameEventRecord::FrameEventRecord(Bone* eventBone, std::string_view name, int32_t origin, int32_t current)
    : bone(eventBone), frameEventName(name), originFrameIndex(origin), currentFrameIndex(current)
{
    // Keeps the bone alive until the record is delivered, since a listener called earlier may
    // remove it from the armature.
    if (bone)
        bone->retain();
}

FrameEventRecord::~FrameEventRecord()
{
    if (bone)
        bone->release();
}

ArmatureAnimation* ArmatureAnimation::create(Armature* armature)
{
    auto* animation = new ArmatureAnimation();
    if (animation->init(armature))
    {
        animation->autorelease();
        return animation;
    }
    delete animation;
    return nullptr;
}

ArmatureAnimation::~ArmatureAnimation()
{
    // Bones that outlive their armature keep their tweens.
    const std::vector<Tween*> attached = std::move(_attachedTweens);
    // Walked from a local list, so a tween that answers with detachTween changes the emptied
    // member and not the list being walked.
    for (Tween* tween : attached)
        tween->setAnimation(nullptr);
    if (_animationData)
        _animationData->release();
    if (_userObject)
        _userObject->release();
}

bool ArmatureAnimation::init(Armature* armature)
{
    _armature.reset(armature);
    _tweenList.clear();
    return true;
}

void ArmatureAnimation::pause()
{
    // The tweens are processes of their own. Without this they would move the bones on while the
    // animation's frame count stands still.
    for (Tween* tween : _tweenList)
        tween->pause();
    ProcessBase::pause();
}

void ArmatureAnimation::resume()
{
    for (Tween* tween : _tweenList)
        tween->resume();
    ProcessBase::resume();
}

void ArmatureAnimation::stop()
{
    for (Tween* tween : _tweenList)
        tween->stop();
    // With the list empty, update drives no tween until the next play fills it.
    _tweenList.clear();
    ProcessBase::stop();
}

void ArmatureAnimation::setSpeedScale(float speedScale)
{
    if (speedScale == _speedScale)
        return;
    _speedScale = speedScale;
    // The listener's speed and the movement's own scale multiply: speed 2 with scale 0.5 gives 1.
    // Before a movement is chosen the speed counts alone.
    _processScale = _movementData ? _speedScale * _movementData->scale : _speedScale;
    if (!_armature)
        return;
    for (const auto& entry : _armature->getBoneDic())
    {
        Bone* bone = entry.second;
        bone->getTween()->setProcessScale(_processScale);
        // A nested armature takes the product as its speed and multiplies it by its own movement's
        // scale: 3 from here and 0.5 there give 1.5.
        if (Armature* child = bone->getChildArmature(); child && child->getAnimation())
            child->getAnimation()->setSpeedScale(_processScale);
    }
}

// A durationTo of -1 takes the movement's own transition length, and a negative loop takes the
// movement's own loop flag. The update of the armature at the end also runs this animation's
// update, so listeners may be called before play returns.
void ArmatureAnimation::play(std::string_view animationName, int durationTo, int loop)
{
    const std::string armatureName = _armature ? _armature->getName() : std::string();
    if (animationName.empty())
    {
        AXLOGW("{}ArmatureAnimation::play: armature \"{}\" was given an empty movement name\n", armatureName);
        return;
    }
    _movementData = _animationData ? _animationData->getMovement(animationName) : nullptr;
    if (!_movementData)
    {
        // The tweens of the movement before keep running.
        AXLOGW("{}ArmatureAnimation::play: armature \"{}\" has no movement named \"{}\"\n", armatureName,
               animationName);
        return;
    }

    _rawDuration = _movementData->duration;
    _movementID = animationName;
    _processScale = _movementData->scale * _speedScale;
    if (durationTo == -1)
        durationTo = _movementData->transitionFrames;
    // A movement of 30 frames with passFrames 60 is spread over 60 frames; with passFrames 0 it
    // takes its own 30.
    const int durationTween =
        _movementData->passFrames == 0 ? _movementData->duration : _movementData->passFrames;
    const int tweenEasing = _movementData->tweenEasing;
    if (loop < 0)
        loop = _movementData->loop ? 1 : 0;

    // A direct play ends a movement list. updateMovementList, which plays through here as well,
    // sets the flag again afterwards.
    _onMovementList = false;
    ProcessBase::play(durationTo, durationTween, loop, tweenEasing);
    if (_rawDuration == 0)
    {
        // A movement without duration has no pass to run: updateHandler completes it straight from
        // this state, without a Start event and whatever loop says.
        _loopType = SingleFrame;
    }
    else
    {
        // Both cases begin with the transition of durationTo frames into the movement;
        // updateHandler then switches to the pass itself.
        _loopType = loop ? LoopLeadIn : NoLoopLeadIn;
        _durationTween = durationTween;
    }

    _tweenList.clear();
    if (!_armature)
        return;
    for (const auto& entry : _armature->getBoneDic())
    {
        Bone* bone = entry.second;
        MovementBoneData* track = _movementData->getMovementBoneData(bone->getName());
        Tween* tween = bone->getTween();
        if (track && !track->keyFrames.empty())
        {
            _tweenList.push_back(tween);
            // Written before tween->play, which is given the track but not the movement.
            track->duration = static_cast<float>(_movementData->duration);
            tween->play(track, durationTo, durationTween, loop, tweenEasing);
            tween->setProcessScale(_processScale);
            if (Armature* child = bone->getChildArmature(); child && child->getAnimation())
                child->getAnimation()->setSpeedScale(_processScale);
        }
        else if (!bone->isIgnoreMovementBoneData())
        {
            // A bone the movement has no key frames for is taken off its display and stopped.
            // Bones marked to ignore movement data keep both their display and their running
            // tween.
            bone->getDisplayManager()->changeDisplayWithIndex(-1, false);
            tween->stop();
        }
    }
    // The first pose shows at once.
    _armature->update(0.0f);
}

void ArmatureAnimation::playWithIndex(int animationIndex, int durationTo, int loop)
{
    const std::vector<std::string>* order = _animationData ? &_animationData->movementOrder : nullptr;
    if (!order || animationIndex < 0 || static_cast<size_t>(animationIndex) >= order->size())
    {
        AXLOGW("{}ArmatureAnimation::playWithIndex: armature \"{}\" has no movement at index {}\n",
               _armature ? _armature->getName() : std::string(), animationIndex);
        return;
    }
    // A copy: a listener called from play may change the movement order.
    const std::string name = (*order)[static_cast<size_t>(animationIndex)];
    play(name, durationTo, loop);
}

void ArmatureAnimation::playWithNames(const std::vector<std::string>& movementNames, int durationTo,
                                      bool loop)
{
    _movementList.clear();
    _movementListLoop = loop;
    _movementListDurationTo = durationTo;
    _onMovementList = true;
    _movementIndex = 0;
    _movementList = movementNames;
    // An empty list starts nothing, and a movement already running goes on.
    updateMovementList();
}

void ArmatureAnimation::playWithIndexes(const std::vector<int>& movementIndexes, int durationTo, bool loop)
{
    std::vector<std::string> names;
    size_t skipped = 0;
    int firstSkipped = 0;
    const std::vector<std::string>* order = _animationData ? &_animationData->movementOrder : nullptr;
    for (int index : movementIndexes)
    {
        if (order && index >= 0 && static_cast<size_t>(index) < order->size())
        {
            names.push_back((*order)[static_cast<size_t>(index)]);
            continue;
        }
        // Bad indexes are counted and reported in one line. With three movements, the indexes 0,
        // 9, 2 play the first and the third, and the log tells of one skipped index, 9.
        if (skipped++ == 0)
            firstSkipped = index;
    }
    if (skipped > 0)
        AXLOGW(
            "{}ArmatureAnimation::playWithIndexes: armature \"{}\" skips {} index(es) outside its movements, "
            "the first {}\n",
            _armature ? _armature->getName() : std::string(), skipped, firstSkipped);
    playWithNames(names, durationTo, loop);
}

void ArmatureAnimation::updateMovementList()
{
    if (!_onMovementList || _movementList.empty())
        return;
    if (_movementListLoop)
    {
        if (_movementIndex >= _movementList.size())
            _movementIndex = 0;
        // A copy: a listener called from play may replace the list.
        const std::string name = _movementList[_movementIndex];
        // The index moves on before play, because a listener called from there may come back to
        // this list. With three names, playing entry 2 raises the index to 3, which wraps to 0.
        ++_movementIndex;
        if (_movementIndex >= _movementList.size())
            _movementIndex = 0;
        // Played with loop 0 even if the movement itself loops: only a completed movement steps
        // the list, and a looping one never completes.
        play(name, _movementListDurationTo, 0);
    }
    else if (_movementIndex < _movementList.size())
    {
        const std::string name = _movementList[_movementIndex];
        ++_movementIndex;
        play(name, _movementListDurationTo, 0);
    }
    // play has just cleared this flag; without setting it again the list would end after one
    // movement.
    _onMovementList = true;
}

void ArmatureAnimation::gotoAndPlay(int frameIndex)
{
    // Frames run from 0 to duration - 1, so a movement without duration accepts none.
    if (!_movementData || frameIndex < 0 || frameIndex >= _movementData->duration)
    {
        AXLOGW("{}ArmatureAnimation::gotoAndPlay: armature \"{}\" has no frame {} in movement \"{}\"\n",
               _armature ? _armature->getName() : std::string(), frameIndex,
               _movementData ? _movementData->name : std::string());
        return;
    }
    // A jump passes no key frames.
    const bool ignoreFrameEvent = _ignoreFrameEvent;
    _ignoreFrameEvent = true;
    _playing = true;
    _completed = false;
    _paused = false;
    ProcessBase::gotoFrame(frameIndex);
    // A movement of one frame has no second frame to divide by: it stays at its start.
    const int32_t lastFrame = _movementData->duration - 1;
    // With a duration of 11 and a current frame index of 5 the percentage is 5 / 10 = 0.5; if
    // _nextFrameIndex is 20, the current frame becomes 10.
    _currentPercent =
        lastFrame == 0 ? 0.0f : static_cast<float>(_currentFrameIndex) / static_cast<float>(lastFrame);
    _currentFrame = static_cast<float>(_nextFrameIndex) * _currentPercent;
    for (size_t i = 0; i < _tweenList.size(); ++i)
        _tweenList[i]->gotoAndPlay(frameIndex);
    if (_armature)
        _armature->update(0.0f);
    // Restores the value found on entry instead of false, since a listener may jump while update
    // holds the flag at true.
    _ignoreFrameEvent = ignoreFrameEvent;
}

void ArmatureAnimation::gotoAndPause(int frameIndex)
{
    gotoAndPlay(frameIndex);
    // Runs even if gotoAndPlay refused the frame; the animation then pauses where it was.
    pause();
}

void ArmatureAnimation::setAnimationData(AnimationData* data)
{
    if (data == _animationData)
        return;
    if (data)
        data->retain();
    if (_animationData)
        _animationData->release();
    _animationData = data;
}

void ArmatureAnimation::setUserObject(ax::Object* userObject)
{
    // There is no test for the same object here, so the order matters: releasing first could
    // destroy the object being set.
    if (userObject)
        userObject->retain();
    if (_userObject)
        _userObject->release();
    _userObject = userObject;
}

std::string ArmatureAnimation::getCurrentMovementID() const
{
    return _completed ? std::string() : _movementID;
}

size_t ArmatureAnimation::getMovementCount() const
{
    return _animationData ? _animationData->getMovementCount() : 0;
}

void ArmatureAnimation::frameEvent(Bone* bone, std::string_view frameEventName, int originFrameIndex,
                                   int currentFrameIndex)
{
    // Events are queued only while a listener is set, so a listener added later hears nothing of
    // the frames before it. Nothing is called from here; update delivers.
    if (_frameEventListener)
        _frameEventQueue.push_back(
            std::make_unique<FrameEventRecord>(bone, frameEventName, originFrameIndex, currentFrameIndex));
}

void ArmatureAnimation::movementEvent(Armature* armature, MovementEventType type, std::string_view movementID)
{
    // The movement name is copied because updateHandler passes _movementID, which the next
    // movement of a list overwrites before the event is delivered.
    if (_movementEventListener)
        _movementEventQueue.push_back(MovementEventRecord{armature, type, std::string(movementID)});
}

void ArmatureAnimation::attachTween(Tween* tween)
{
    _attachedTweens.push_back(tween);
}

void ArmatureAnimation::detachTween(Tween* tween)
{
    _attachedTweens.erase(std::remove(_attachedTweens.begin(), _attachedTweens.end(), tween),
                          _attachedTweens.end());
    // The playing list holds the same plain pointers as the attached one, so a tween has to leave
    // both.
    _tweenList.erase(std::remove(_tweenList.begin(), _tweenList.end(), tween), _tweenList.end());
}

void ArmatureAnimation::updateHandler()
{
    if (_currentPercent < 1.0f)
        return;
    switch (_loopType)
    {
    case NoLoopLeadIn:
        _loopType = LastPass;
        // Time beyond the lead-in carries over into the pass. At 1.2 with a lead-in of 10 frames,
        // the pass starts at frame 2; over 20 frames that is 0.1. play enters this state only with
        // a non-zero duration, so _durationTween isn't zero.
        _currentFrame = (_currentPercent - 1.0f) * static_cast<float>(_nextFrameIndex);
        _currentPercent = _currentFrame / static_cast<float>(_durationTween);
        // The carried time already covers the whole pass. The state is LastPass by now, so the
        // next call completes the movement, and no Start event is queued.
        if (_currentPercent >= 1.0f)
            break;
        _nextFrameIndex = _durationTween;
        movementEvent(_armature.get(), MovementEventType::Start, _movementID);
        break;
    case SingleFrame:
    case LastPass:
        _currentPercent = 1.0f;
        _completed = true;
        _playing = false;
        // Queued before the list moves on, so listeners hear the end of this movement before the
        // start of the next.
        movementEvent(_armature.get(), MovementEventType::Complete, _movementID);
        updateMovementList();
        break;
    case LoopLeadIn:
        _loopType = LoopFront;
        _currentPercent = static_cast<float>(std::fmod(static_cast<double>(_currentPercent), 1.0));
        // A lead-in of zero frames has no remainder to take: fmod by zero would give NaN.
        _currentFrame = _nextFrameIndex == 0
                            ? 0.0f
                            : static_cast<float>(std::fmod(static_cast<double>(_currentFrame),
                                                           static_cast<double>(_nextFrameIndex)));
        // At least 1, because the default case below divides by this value on each turn of the
        // loop.
        _nextFrameIndex = _durationTween > 0 ? _durationTween : 1;
        movementEvent(_armature.get(), MovementEventType::Start, _movementID);
        break;
    default:
        // The remainder is kept, so a loop loses no time: frame 31 of 30 goes on at frame 1.
        _currentFrame = static_cast<float>(
            std::fmod(static_cast<double>(_currentFrame), static_cast<double>(_nextFrameIndex)));
        movementEvent(_armature.get(), MovementEventType::LoopComplete, _movementID);
        break;
    }
}

void ArmatureAnimation::update(float dt)
{
    ProcessBase::update(dt);
    // By index: a tween whose bone goes while the list is walked leaves it.
    for (size_t i = 0; i < _tweenList.size(); ++i)
        _tweenList[i]->update(dt);

    // A listener's play, jump or update runs this again: what that queues waits for the next
    // update, or a listener that plays again on each start would never return.
    if (_delivering)
        return;
    // Listeners may release the armature; it stays alive until the frame's pool is drained.
    if (_armature && (!_frameEventQueue.empty() || !_movementEventQueue.empty()))
    {
        _armature->retain();
        _armature->autorelease();
    }
    std::deque<std::unique_ptr<FrameEventRecord>> frameEvents;
    // The queues are emptied by swapping, so events that listeners cause collect in the members
    // and wait for the next update.
    frameEvents.swap(_frameEventQueue);
    std::deque<MovementEventRecord> movementEvents;
    movementEvents.swap(_movementEventQueue);
    // Clears the flag on any way out of the function, even if a listener throws; a flag left set
    // would stop delivery for good.
    struct Delivering
    {
        bool& flag;
        explicit Delivering(bool& f) : flag(f) { flag = true; }
        ~Delivering() { flag = false; }
    } delivering(_delivering);
    // All frame events go out before the movement events, whatever order they were queued in.
    // Armature::update calls this before its bones, so listeners run ahead of this frame's bone
    // updates.
    while (!frameEvents.empty())
    {
        const std::unique_ptr<FrameEventRecord> record = std::move(frameEvents.front());
        frameEvents.pop_front();
        // Stays set during the listener's call and is cleared after each one.
        _ignoreFrameEvent = true;
        // A copy, so that a listener that clears or replaces itself finishes its own call.
        if (FrameEventListener listener = _frameEventListener)
            listener(record->bone, record->frameEventName, record->originFrameIndex,
                     record->currentFrameIndex);
        _ignoreFrameEvent = false;
    }
    while (!movementEvents.empty())
    {
        const MovementEventRecord record = std::move(movementEvents.front());
        movementEvents.pop_front();
        if (MovementEventListener listener = _movementEventListener)
            listener(record.armature, record.movementType, record.movementID);
    }
}

} // namespace axstudio
