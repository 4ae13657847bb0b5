/*
 * Moves a bone's tween data along its key frames. play sets up the lead-in; updateHandler then
 * steps through the phases, turns the progress into a fraction of the current span and has
 * applyTween write the pose. setSpan keeps the start values in _from and the differences in
 * _between, so a pose is start plus fraction times difference. The span's indices and durations
 * persist between steps, and play, jumps and the end of a lead-in reset them through restartSpans.
 * Bone, track and tween data are weak links, which play and updateHandler test first.
 */
#include "engine/studio/Tween.h"

#include "engine/2d/Easing.h"
#include "engine/base/Log.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/Bone.h"
#include "engine/studio/DisplayManager.h"
#include "engine/studio/TransformHelp.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace axstudio
{

namespace
{

// Stretches a lead-in's progress over a quarter sine wave: half way through gives sin(pi / 4),
// about 0.71.
constexpr double kTweenHalfPi = 1.5707963267948966;
// A span of this easing is not interpolated: the values change only where a key frame is
// copied in.
constexpr int32_t kTweenNoInterpolation = 10000;
constexpr int32_t kTweenBezier = -1;
constexpr int32_t kTweenFirstElastic = 22;
constexpr int32_t kTweenLastElastic = 24;

// Truncates toward zero; frame counts, colours and play times come from files and scripts,
// so NaN gives 0 and values beyond int32 its nearest end.
int32_t tweenTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    // Casting a double outside the int32 range is undefined, so the limits are tested first;
    // double holds both exactly. Within range, -1.9 gives -1.
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The key frame's easing parameters when it has as many as the curve reads, else none: the
// Bézier reads eight, the elastic curves one, the others none.
const float* tweenEasingParams(int32_t type, const FrameData& frame)
{
    if (frame.easingParams == nullptr)
        return nullptr;
    // Counting first keeps the curve from reading past a short array: a Bézier with six parameters
    // is treated like one with none.
    if (type == kTweenBezier)
        return frame.easingParamCount >= 8 ? frame.easingParams : nullptr;
    if (type >= kTweenFirstElastic && type <= kTweenLastElastic)
        return frame.easingParamCount >= 1 ? frame.easingParams : nullptr;
    return nullptr;
}

} // namespace

Tween* Tween::create(Bone* bone)
{
    auto* tween = new Tween();
    if (tween->init(bone))
    {
        tween->autorelease();
        return tween;
    }
    delete tween;
    return nullptr;
}

Tween::~Tween()
{
    // A tween that goes while its animation still lists it (its bone re-initialised, say)
    // must not be updated again.
    setAnimation(nullptr);
    if (_from)
        _from->release();
    if (_between)
        _between->release();
}

// Can run again on a live tween: the old frames are released and setAnimation moves it to the new
// bone's animation. A null bone is accepted and leaves play and updateHandler to return early.
bool Tween::init(Bone* bone)
{
    if (_from)
        _from->release();
    if (_between)
        _between->release();
    _from = new FrameData();
    _between = new FrameData();
    _bone.reset(bone);
    _tweenData.reset(bone ? bone->getTweenData() : nullptr);
    // A negative index means hidden to setSpan; play replaces it with the first key frame's index.
    if (_tweenData)
        _tweenData->displayIndex = -1;
    setAnimation(bone && bone->getArmature() ? bone->getArmature()->getAnimation() : nullptr);
    return true;
}

void Tween::setAnimation(ArmatureAnimation* animation)
{
    // Without this return, setting the same animation again would detach and reattach the tween,
    // changing the list that animation keeps.
    if (animation == _animation)
        return;
    if (_animation)
        _animation->detachTween(this);
    _animation = animation;
    if (_animation)
        _animation->attachTween(this);
}

void Tween::setMovementBoneData(MovementBoneData* data)
{
    // Swaps the track alone. The span and its indices stay as they were, which is why
    // locateKeyFrames checks _toIndex against the number of key frames.
    _movementBoneData.reset(data);
}

void Tween::restartSpans()
{
    // With both durations 0 the stored span is [0, 0), which holds no play position, so the next
    // locateKeyFrames has to search, and it starts at _toIndex, key frame 0.
    _totalDuration = 0;
    _betweenDuration = 0;
    _fromIndex = 0;
    _toIndex = 0;
}

void Tween::play(MovementBoneData* movementBoneData, int durationTo, int durationTween, int loop,
                 int tweenEasing)
{
    FrameData* first = movementBoneData ? movementBoneData->getFrameData(0) : nullptr;
    // Tested before any state changes, so a refused call leaves the running movement as it was.
    if (!first || !_bone || !_tweenData)
    {
        AXLOGW("{}Tween::play: bone \"{}\" was given {}\n", _bone ? _bone->getName() : std::string(),
               first ? "a track, but has no tween data" : "a track without key frames");
        return;
    }
    ProcessBase::play(durationTo, durationTween, loop, tweenEasing);
    // _loopType is the phase updateHandler works through: NoLoopLeadIn leads to LastPass,
    // LoopLeadIn to LoopFront. A track without duration overrides it with SingleFrame below.
    _loopType = loop ? LoopLeadIn : NoLoopLeadIn;
    restartSpans();

    // Has to be read before setMovementBoneData replaces the held track. It lets a repeat of the
    // same track start from the first key frame instead of blending from the current pose.
    const bool sameTrack = movementBoneData == _movementBoneData.get();
    setMovementBoneData(movementBoneData);
    _rawDuration = tweenTruncate(movementBoneData->duration);
    _tweenData->displayIndex = first->displayIndex;

    // From this version on, key frames are relative to the bone data: the current pose is
    // turned into their terms so that the lead-in starts from it.
    const Armature* armature = _bone->getArmature();
    if (armature && armature->getArmatureData() &&
        armature->getArmatureData()->version >= combinedDataVersion)
    {
        TransformHelp::nodeSub(*_tweenData.get(), *_bone->getBoneData());
        // Turns a scale difference back into a scale: a difference of 0 means unchanged, which is
        // a scale of 1.
        _tweenData->scaleX += 1.0f;
        _tweenData->scaleY += 1.0f;
    }

    if (_rawDuration == 0)
    {
        // Such a track has nothing to play after the blend, so reaching 100 percent completes it.
        // With durationTo 0 the span runs from the first key frame to itself and the pose is there
        // at once.
        _loopType = SingleFrame;
        setSpan(durationTo == 0 ? first : _tweenData.get(), first, true);
        // locateKeyFrames does not set the easing in this phase, and a leftover 10000 from an
        // earlier track would keep updateHandler from applying the blend.
        _frameTweenEasing = 0;
    }
    else if (movementBoneData->keyFrames.size() > 1)
    {
        // The track's scale stretches the requested length: 20 frames at scale 1.5 become 30.
        _durationTween =
            tweenTruncate(static_cast<double>(static_cast<float>(durationTween) * movementBoneData->scale));
        // A delayed loop is entered part way: with delay 0.25 the lead-in aims at the pose 75
        // percent along. locateKeyFrames loads that span, applyTween writes the pose into _between
        // as scratch, and setSpan then replaces it with the differences from the current pose.
        if (loop && movementBoneData->delay != 0.0f)
            setSpan(_tweenData.get(), applyTween(locateKeyFrames(1.0f - movementBoneData->delay), _between),
                    true);
        else
            setSpan(sameTrack || durationTo == 0 ? first : _tweenData.get(), first, true);
    }
    else
    {
        // One key frame: the lead-in goes into it as well, instead of replaying whatever span
        // the tween held before.
        setSpan(sameTrack || durationTo == 0 ? first : _tweenData.get(), first, true);
    }
    // Writes the start of the span now, so the bone does not wait for the first update to show it.
    applyTween(0.0f);
}

void Tween::gotoAndPlay(int frameIndex)
{
    ProcessBase::gotoFrame(frameIndex);
    // The target may lie before the current span, so the search begins again at key frame 0.
    restartSpans();
    _playing = true;
    _completed = false;
    _paused = false;
    // A track of one frame has no second frame to divide by: it stays at its start.
    const int64_t lastFrame = static_cast<int64_t>(_rawDuration) - 1;
    // Frames count from 0: index 5 in a track of 11 is 5 / 10 = 0.5, and with _nextFrameIndex 20
    // that puts _currentFrame at 10.
    _currentPercent =
        lastFrame == 0 ? 0.0f : static_cast<float>(_currentFrameIndex) / static_cast<float>(lastFrame);
    _currentFrame = static_cast<float>(_nextFrameIndex) * _currentPercent;
}

void Tween::gotoAndPause(int frameIndex)
{
    gotoAndPlay(frameIndex);
    // Must follow the jump, which clears _paused.
    pause();
}

void Tween::updateHandler()
{
    if (!_movementBoneData || _movementBoneData->keyFrames.empty() || !_bone || !_tweenData)
        return;
    if (_currentPercent >= 1.0f)
    {
        switch (_loopType)
        {
        case SingleFrame:
        case LastPass:
            _currentPercent = 1.0f;
            _completed = true;
            _playing = false;
            break;
        case NoLoopLeadIn:
            _loopType = LastPass;
            // The lead-in's overshoot carries into the track: at 1.1 after a 10-frame lead-in one
            // frame is left over, 0.05 of a 20-frame track. A track length of zero or less, or an
            // overshoot covering all of it, completes at once.
            _currentPercent = _durationTween <= 0
                                  ? 1.0f
                                  : (_currentPercent - 1.0f) * static_cast<float>(_nextFrameIndex) /
                                        static_cast<float>(_durationTween);
            if (_currentPercent >= 1.0f)
            {
                _currentPercent = 1.0f;
                _completed = true;
                _playing = false;
                break;
            }
            _nextFrameIndex = _durationTween;
            _currentFrame = _currentPercent * static_cast<float>(_nextFrameIndex);
            restartSpans();
            break;
        case LoopLeadIn:
            _loopType = LoopFront;
            // At least 1, since the division below and the fmod of later rounds need a non-zero
            // length.
            _nextFrameIndex = _durationTween > 0 ? _durationTween : 1;
            if (_movementBoneData->delay != 0.0f)
            {
                // Starts the loop where play aimed the lead-in: delay 0.25 over 40 frames gives
                // frame 30, or 0.75.
                _currentFrame = (1.0f - _movementBoneData->delay) * static_cast<float>(_nextFrameIndex);
                _currentPercent = _currentFrame / static_cast<float>(_nextFrameIndex);
            }
            else
            {
                _currentPercent = 0.0f;
                _currentFrame = 0.0f;
            }
            restartSpans();
            break;
        default:
            // Wraps the frame position, for example 43 of 40 to 3. _currentPercent is not wrapped
            // here, so locateKeyFrames still sees the overrun in this step.
            _currentFrame = static_cast<float>(
                std::fmod(static_cast<double>(_currentFrame), static_cast<double>(_nextFrameIndex)));
            break;
        }
    }

    // Lead-ins and single-frame blends ease out.
    if (_currentPercent < 1.0f && _loopType < LoopFront)
        _currentPercent = static_cast<float>(std::sin(static_cast<double>(_currentPercent) * kTweenHalfPi));

    // In a lead-in the progress applies directly to the one span play set up. From LoopFront on it
    // covers the whole track and must first become a fraction of the span that holds it.
    float percent = _currentPercent;
    if (_loopType >= LoopFront)
        percent = locateKeyFrames(percent);
    // Tested after locateKeyFrames, which may just have moved to a key frame with another easing.
    if (_frameTweenEasing != kTweenNoInterpolation)
        applyTween(percent);
}

float Tween::locateKeyFrames(float percent)
{
    const ax::Vector<FrameData*>& frames = _movementBoneData->keyFrames;
    const int32_t count = static_cast<int32_t>(frames.size());
    if (count == 0)
        return percent;

    if (percent > 1.0f && _movementBoneData->delay != 0.0f)
        percent = std::fmod(percent, 1.0f);
    // The play position in frames: 0.5 of an 11-frame track is frame 5. The 64-bit subtraction
    // cannot overflow.
    const float played = static_cast<float>(static_cast<int64_t>(_rawDuration) - 1) * percent;

    const float spanEnd = static_cast<float>(static_cast<int64_t>(_totalDuration) + _betweenDuration);
    // While played stays inside the stored span, its frames are reused and no frame event is
    // raised again.
    if (played < static_cast<float>(_totalDuration) || played >= spanEnd)
    {
        FrameData* first = frames.at(0);
        FrameData* last = frames.at(static_cast<size_t>(count - 1));
        // Before the first key frame its pose is held: a span from a frame to itself has no
        // difference, so the returned percent moves nothing.
        if (played < static_cast<float>(first->frameIndex))
        {
            setSpan(first, first, true);
            return _currentPercent;
        }
        if (played >= static_cast<float>(last->frameIndex))
        {
            // With the flag clear, the walk below still runs up to the last key frame and raises
            // its event if it has one; with it set, the last pose is held.
            if (_passLastFrame)
            {
                setSpan(last, last, true);
                return _currentPercent;
            }
            _passLastFrame = true;
        }
        else
        {
            _passLastFrame = false;
        }

        // A track swapped in without play may be shorter than the indices.
        if (_toIndex < 0 || _toIndex >= count)
            _toIndex = 0;
        // played lies within [first, last) or past the last frame, so some span holds it (or the
        // walk reaches the last frame) within one round, whatever the order of the key frames.
        FrameData* from = nullptr;
        FrameData* to = nullptr;
        do
        {
            // With key frames at 0, 10 and 30 and played at 12, a walk from the start tries 0 to
            // 10, then stops at 10 to 30, reporting the named events of frames 0 and 10.
            _fromIndex = _toIndex;
            from = frames.at(static_cast<size_t>(_fromIndex));
            _totalDuration = from->frameIndex;
            _toIndex = _fromIndex + 1 < count ? _fromIndex + 1 : 0;
            to = frames.at(static_cast<size_t>(_toIndex));
            if (!from->eventName.empty() && _animation && !_animation->isIgnoreFrameEvent())
                _animation->frameEvent(_bone.get(), from->eventName, from->frameIndex, tweenTruncate(played));
            // After the last key frame, to wraps to the first, which in a sorted track never lies
            // beyond played; without this exit the loop condition would send the walk round again.
            if (played == static_cast<float>(from->frameIndex) || (_passLastFrame && _fromIndex == count - 1))
                break;
        } while (played < static_cast<float>(from->frameIndex) ||
                 played >= static_cast<float>(to->frameIndex));

        _betweenDuration =
            tweenTruncate(static_cast<double>(static_cast<int64_t>(to->frameIndex) - from->frameIndex));
        _frameTweenEasing = from->tweenEasing;
        setSpan(from, to, false);
    }

    // In the span 10 to 30, played at 12 gives 2 / 20 = 0.1. Two key frames on the same index give
    // 0 instead of a division by zero.
    float fraction = _betweenDuration == 0 ? 0.0f
                                           : (played - static_cast<float>(_totalDuration)) /
                                                 static_cast<float>(_betweenDuration);
    // The key frame's own easing wins; 0 there falls back to the one set for the whole movement.
    const int32_t type = _frameTweenEasing != 0 ? _frameTweenEasing : _tweenEasing;
    if (type != kTweenNoInterpolation && type != 0 && !_passLastFrame)
        fraction = ax::easing::apply(fraction, type, tweenEasingParams(type, *_from));
    return fraction;
}

void Tween::setSpan(FrameData* from, FrameData* to, bool limit)
{
    // Across a hidden display the values jump instead of moving.
    if (from->displayIndex < 0 && to->displayIndex >= 0)
    {
        _from->copy(to);
        // Subtracting a frame from itself leaves no difference, so applyTween stays on _from at
        // whatever percent.
        _between->subtract(to, to, limit);
    }
    else if (to->displayIndex < 0 && from->displayIndex >= 0)
    {
        _from->copy(from);
        _between->subtract(to, to, limit);
    }
    else
    {
        _from->copy(from);
        _between->subtract(from, to, limit);
    }
    // applyTween holds such a span at percent 0, and the whole frame is copied here. The flag is
    // then set back, because play may use the tween data as the start of a later blend.
    if (!from->interpolated)
    {
        _tweenData->copy(from);
        _tweenData->interpolated = true;
    }
    enterKeyFrame(from);
}

FrameData* Tween::applyTween(float percent, FrameData* target)
{
    if (!target)
        target = _tweenData.get();
    if (!_from->interpolated)
        percent = 0.0f;
    // From x 10 with a difference of 20, percent 0.25 gives 15. A field reads just its own old
    // values, which is what lets play pass _between itself as the target.
    target->x = percent * _between->x + _from->x;
    target->y = percent * _between->y + _from->y;
    target->scaleX = percent * _between->scaleX + _from->scaleX;
    target->scaleY = percent * _between->scaleY + _from->scaleY;
    target->skewX = percent * _between->skewX + _from->skewX;
    target->skewY = percent * _between->skewY + _from->skewY;
    _bone->setTransformDirty(true);
    if (_between->colorEnabled)
        applyTweenColor(percent, target);
    return target;
}

void Tween::applyTweenColor(float percent, FrameData* target)
{
    // Fading from 255 with a difference of -255, percent 0.5 gives 127.5, truncated to 127.
    const auto channel = [percent](int32_t delta, int32_t from)
    { return tweenTruncate(static_cast<float>(delta) * percent + static_cast<float>(from)); };
    target->a = channel(_between->a, _from->a);
    target->r = channel(_between->r, _from->r);
    target->g = channel(_between->g, _from->g);
    target->b = channel(_between->b, _from->b);
    _bone->updateColor();
}

void Tween::enterKeyFrame(FrameData* keyFrame)
{
    if (!keyFrame)
        return;
    DisplayManager* displays = _bone->getDisplayManager();
    // While the display manager's force flag is set, key frames leave the shown display alone.
    if (!displays->isForceChangeDisplay())
        displays->changeDisplayWithIndex(keyFrame->displayIndex, false);
    _tweenData->zOrder = keyFrame->zOrder;
    _bone->updateZOrder();
    _bone->setBlendFunc(keyFrame->blendFunc);
    Armature* child = _bone->getChildArmature();
    // An empty movementName leaves whatever the nested armature is playing untouched.
    if (child && child->getAnimation() && !keyFrame->movementName.empty())
        child->getAnimation()->play(keyFrame->movementName, -1, -1);
}

} // namespace axstudio
