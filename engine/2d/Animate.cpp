/*
 * Plays an Animation on a Sprite by swapping sprite frames as the action progresses.
 * Initialisation turns the frames' delays into split times, the fractions of one pass at which
 * each frame is due; update maps the overall progress to a position in the current loop and shows
 * the frames that have come due. The action holds its own references to the animation, to the
 * sprite frame to restore and to the event it dispatches, and stop puts the original frame back if
 * the animation asks for it.
 */
#include "engine/2d/Animate.h"

#include "engine/2d/Animation.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Log.h"
#include "engine/renderer/TrianglesCommand.h"

#include <algorithm>
#include <cmath>

namespace ax
{

Animate* Animate::create(Animation* animation)
{
    auto* animate = new Animate();
    if (!animate->initWithAnimation(animation))
    {
        delete animate;
        return nullptr;
    }
    animate->autorelease();
    return animate;
}

Animate::~Animate()
{
    if (_animation != nullptr)
    {
        _animation->release();
    }
    if (_origFrame != nullptr)
    {
        _origFrame->release();
    }
    if (_frameDisplayedEvent != nullptr)
    {
        _frameDisplayedEvent->release();
    }
}

bool Animate::initWithAnimation(Animation* animation)
{
    if (animation == nullptr)
    {
        AXLOGE("{}Animate::initWithAnimation: argument Animation must be "
               "non-nullptr\n");
        return false;
    }
    float singleDuration = animation->getDuration();
    // The action spans all loops, so its progress covers the whole playback; update splits it into
    // loops again.
    initWithDuration(singleDuration * static_cast<float>(animation->getLoops()));
    _nextFrame = 0;
    if (animation != _animation)
    {
        // The new animation is retained before the old one is released, so it survives even if the
        // old one held the last other reference to it.
        animation->retain();
        if (_animation != nullptr)
        {
            _animation->release();
        }
        _animation = animation;
    }
    if (_origFrame != nullptr)
    {
        _origFrame->release();
        _origFrame = nullptr;
    }
    _executedLoops = 0;
    computeSplitTimes();
    return true;
}

void Animate::computeSplitTimes()
{
    _splitTimes.clear();
    const auto& frames = _animation->getFrames();
    _splitTimes.reserve(frames.size());
    float singleDuration = _animation->getDuration();
    float accumUnitsOfTime = 0.0f;
    float newUnitOfTimeValue = singleDuration / _animation->getTotalDelayUnits();
    for (AnimationFrame* frame : frames)
    {
        // The duration cancels out, leaving the delay units before this frame over the total.
        // Frames of 1, 2 and 1 units, with a total of 4, get 0, 0.25 and 0.75.
        float value = (accumUnitsOfTime * newUnitOfTimeValue) / singleDuration;
        accumUnitsOfTime += frame->getDelayUnits();
        _splitTimes.push_back(value);
    }
}

void Animate::setAnimation(Animation* animation)
{
    // reverse, clone and update all read the animation: it is never null once set.
    if (animation == nullptr)
    {
        AXLOGE("{}Animate::setAnimation: refused a null animation\n");
        return;
    }
    if (animation == _animation)
    {
        return;
    }
    if (animation != nullptr)
    {
        animation->retain();
    }
    if (_animation != nullptr)
    {
        _animation->release();
    }
    _animation = animation;
    // Split times computed for another frame count would be read past their end.
    if (_animation != nullptr && _animation->getFrames().size() != _splitTimes.size())
    {
        computeSplitTimes();
    }
}

void Animate::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // A restarted action may still hold the frame from its previous run; it is released before
    // another is recorded.
    if (_origFrame != nullptr)
    {
        _origFrame->release();
        _origFrame = nullptr;
    }
    auto* sprite = dynamic_cast<Sprite*>(target);
    if (sprite != nullptr && _animation != nullptr && _animation->getRestoreOriginalFrame())
    {
        _origFrame = sprite->getSpriteFrame();
        if (_origFrame != nullptr)
        {
            _origFrame->retain();
        }
    }
    _nextFrame = 0;
    _executedLoops = 0;
}

void Animate::stop()
{
    auto* sprite = dynamic_cast<Sprite*>(_target.get());
    if (sprite != nullptr && _origFrame != nullptr && _animation != nullptr &&
        _animation->getRestoreOriginalFrame())
    {
        // The blend function is saved around the frame change so that switching to another frame
        // cannot alter the sprite's blending. update does the same.
        BlendFunc blend = sprite->getBlendFunc();
        sprite->setSpriteFrame(_origFrame);
        sprite->setBlendFunc(blend);
    }
    ActionInterval::stop();
}

void Animate::update(float t)
{
    auto* sprite = dynamic_cast<Sprite*>(_target.get());
    if (sprite == nullptr || _animation == nullptr)
    {
        return;
    }

    // Progress 1 skips this block: its fractional part would be 0, whereas a plain 1 lets the loop
    // below show the frames still due in the last pass.
    if (t < 1.0f)
    {
        t *= static_cast<float>(_animation->getLoops());
        auto loopNumber = static_cast<unsigned int>(t);
        // With 3 loops, progress 0.4 scales to 1.2: loop 1 has begun, so the frames start over and
        // the position within the pass is 0.2.
        if (loopNumber > _executedLoops)
        {
            _nextFrame = 0;
            ++_executedLoops;
        }
        t = static_cast<float>(std::fmod(static_cast<double>(t), 1.0));
    }

    const auto& frames = _animation->getFrames();
    // The frame list belongs to the animation and may change after the split times were computed,
    // so the walk stays within the shorter of the two.
    const size_t numberOfFrames = std::min(frames.size(), _splitTimes.size());
    for (size_t i = static_cast<size_t>(_nextFrame); i < numberOfFrames; ++i)
    {
        float splitTime = _splitTimes[i];
        // Several frames can be due after a long step; each is shown in turn, so none of their
        // events is lost. The negated test also stops at NaN, which a zero duration produces as 0
        // / 0.
        if (!(splitTime <= t))
        {
            break;
        }
        AnimationFrame* frame = frames.at(i);
        _currentFrameIndex = static_cast<int>(i);
        _nextFrame = static_cast<int>(i + 1);
        // A frame without a sprite frame shows nothing.
        if (frame->getSpriteFrame() != nullptr)
        {
            BlendFunc blend = sprite->getBlendFunc();
            sprite->setSpriteFrame(frame->getSpriteFrame());
            sprite->setBlendFunc(blend);
        }

        const ValueMap& userInfo = frame->getUserInfo();
        if (!userInfo.empty())
        {
            if (_frameDisplayedEvent == nullptr)
            {
                _frameDisplayedEvent = new EventCustom(ANIMATION_FRAME_DISPLAYED_NOTIFICATION);
            }
            // The event and its info are reused for every frame, and userInfo points into the
            // frame, so a listener that needs the data later has to copy it.
            _frameDisplayedEventInfo.target = _target;
            _frameDisplayedEventInfo.userInfo = &userInfo;
            _frameDisplayedEvent->setUserData(&_frameDisplayedEventInfo);
            if (EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher())
            {
                dispatcher->dispatchEvent(_frameDisplayedEvent);
            }
        }
    }
}

Animate* Animate::reverse() const
{
    // A plain-constructed action has no animation until setAnimation gives it one.
    if (_animation == nullptr)
    {
        AXLOGE("{}Animate::reverse: refused: the action has no animation\n");
        return nullptr;
    }
    const auto& oldFrames = _animation->getFrames();
    Vector<AnimationFrame*> newFrames;
    newFrames.reserve(oldFrames.size());
    for (size_t i = oldFrames.size(); i > 0; --i)
    {
        AnimationFrame* frame = oldFrames.at(i - 1);
        if (frame == nullptr)
        {
            break;
        }
        // Frames are cloned, so the reversed animation shares no AnimationFrame with this one.
        newFrames.pushBack(frame->clone());
    }
    Animation* newAnimation =
        Animation::create(newFrames, _animation->getDelayPerUnit(), _animation->getLoops());
    newAnimation->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return Animate::create(newAnimation);
}

Animate* Animate::clone() const
{
    if (_animation == nullptr)
    {
        AXLOGE("{}Animate::clone: refused: the action has no animation\n");
        return nullptr;
    }
    // The copy gets its own animation, and its playback starts from the first frame whatever this
    // action's progress.
    return Animate::create(_animation->clone());
}

} // namespace ax
