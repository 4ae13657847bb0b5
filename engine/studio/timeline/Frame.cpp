/*
 * Applies the values of single keyframes to a node and blends towards the next keyframe. Entering
 * a keyframe writes its own value and, when tweening is on, stores the difference to the following
 * keyframe; later apply calls ease the fraction and add that share of the difference. That makes
 * entry a precondition of tweening: the stored differences are refreshed nowhere else. Kinds
 * without a tween step hold their value until another keyframe is entered, and two of them act on
 * other objects, by driving a nested action or firing an event. Clones are built through create
 * and the setters, then take the shared settings from copyFrameProperties.
 */
#include "engine/studio/timeline/Frame.h"

#include "engine/2d/Component.h"
#include "engine/2d/Easing.h"
#include "engine/2d/Node.h"
#include "engine/2d/PlayableProtocol.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/2d/TextureProtocol.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/Timeline.h"

namespace axstudio::timeline
{

namespace
{

// The new keyframe is handed to the autorelease pool, so a caller that keeps it must retain it. No
// init is called here, which is why EventFrame has its own create.
template <class T>
T* frameCreate()
{
    auto* frame = new T();
    frame->autorelease();
    return frame;
}

// The low byte of the truncated value, as the node's 8-bit setters take it.
uint8_t frameLowByte(float value)
{
    // The test is written as a negated range so that NaN, which fails both comparisons, also ends
    // up here. Converting a float outside the int32 range to an integer is undefined in C++.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    // The fraction is dropped and the value then wraps modulo 256 instead of being clamped: 191.25
    // gives 191, 260 gives 4 and -1.5 gives 255.
    return static_cast<uint8_t>(static_cast<int32_t>(value));
}

} // namespace

Frame::~Frame() = default;

// With tweening off the node keeps the value written on entry until the next keyframe is entered.
// Otherwise the fraction is eased first, so applyTween overrides get the final fraction and need
// no knowledge of curves.
void Frame::apply(float percent)
{
    if (!_tween)
        return;
    // Types 0 and 10000 skip the curve and use the fraction unchanged.
    if (_tweenType != 0 && _tweenType != 10000)
        percent = easedPercent(percent);
    applyTween(percent);
}

// Default for kinds that cannot blend, such as visibility, texture or z-order: apply may be called
// on them and changes nothing.
void Frame::applyTween(float) {}

float Frame::easedPercent(float percent)
{
    // The curve reads a fixed number of parameters: it gets them only when that many are
    // there (eight for the Bézier, the period for the elastic curves), else it runs without.
    const float* params = nullptr;
    if (_tweenType == -1 && _easingParams.size() >= 8)
        params = _easingParams.data();
    else if (_tweenType >= 22 && _tweenType <= 24 && !_easingParams.empty())
        params = _easingParams.data();
    return ax::easing::apply(percent, _tweenType, params);
}

// Reaches the action through the track, so a keyframe that has no track, or whose track has no
// action, drops the event silently.
void Frame::fireEvent()
{
    if (_timeline == nullptr || _timeline->getActionTimeline() == nullptr)
        return;
    _timeline->getActionTimeline()->fireFrameEvent(this);
}

// Called last or nearly last by each clone. The enter-when-passed flag is not copied; a kind that
// needs it has to set it while being created, as EventFrame does.
void Frame::copyFrameProperties(Frame* source)
{
    _frameIndex = source->getFrameIndex();
    _tween = source->isTween();
    _tweenType = source->getTweenType();
    setEasingParams(source->getEasingParams());
}

VisibleFrame* VisibleFrame::create()
{
    return frameCreate<VisibleFrame>();
}

void VisibleFrame::onKeyFrameEnter(Frame*, int32_t)
{
    if (_node != nullptr)
        _node->setVisible(_visible);
}

Frame* VisibleFrame::clone()
{
    VisibleFrame* frame = create();
    frame->setVisible(_visible);
    frame->copyFrameProperties(this);
    return frame;
}

TextureFrame* TextureFrame::create()
{
    return frameCreate<TextureFrame>();
}

void TextureFrame::setNode(ax::Node* node)
{
    Frame::setNode(node);
    // The cast is done once here so that entering need not repeat it. It gives null for a null
    // node too, which the entry check relies on.
    _sprite = dynamic_cast<ax::Sprite*>(node);
}

void TextureFrame::onKeyFrameEnter(Frame*, int32_t)
{
    if (_sprite == nullptr)
        return;
    // A new texture resets the sprite's blend function; the layout's own one stays.
    const ax::BlendFunc blendFunc = _sprite->getBlendFunc();
    // The name is looked up among the cached sprite frames first and is used as a texture name
    // only when no frame has it, so a cached frame wins over a texture of the same name.
    if (ax::SpriteFrame* spriteFrame = ax::SpriteFrameCache::getInstance()->findFrame(_textureName))
        _sprite->setSpriteFrame(spriteFrame);
    else
        _sprite->setTexture(_textureName);
    if (!(_sprite->getBlendFunc() == blendFunc))
        _sprite->setBlendFunc(blendFunc);
}

Frame* TextureFrame::clone()
{
    TextureFrame* frame = create();
    frame->setTextureName(_textureName);
    frame->copyFrameProperties(this);
    return frame;
}

RotationFrame* RotationFrame::create()
{
    return frameCreate<RotationFrame>();
}

void RotationFrame::onKeyFrameEnter(Frame* nextFrame, int32_t)
{
    if (_node == nullptr)
        return;
    _node->setRotation(_rotation);
    // The last keyframe receives itself as the next one, so its difference is 0 and the tween
    // leaves the node alone.
    if (_tween)
        if (auto* next = dynamic_cast<RotationFrame*>(nextFrame))
            _betweenRotation = next->_rotation - _rotation;
}

// Blends linearly between the two numbers, not along the shorter arc: from 350 to 10 the
// difference is -340, so halfway the node stands at 180. A zero difference is skipped because
// entry has already written the value.
void RotationFrame::applyTween(float percent)
{
    if (_node != nullptr && _betweenRotation != 0.0f)
        _node->setRotation(_rotation + _betweenRotation * percent);
}

Frame* RotationFrame::clone()
{
    RotationFrame* frame = create();
    frame->setRotation(_rotation);
    frame->copyFrameProperties(this);
    return frame;
}

SkewFrame* SkewFrame::create()
{
    return frameCreate<SkewFrame>();
}

void SkewFrame::onKeyFrameEnter(Frame* nextFrame, int32_t)
{
    if (_node == nullptr)
        return;
    _node->setSkewX(_skewX);
    _node->setSkewY(_skewY);
    if (_tween)
        if (auto* next = dynamic_cast<SkewFrame*>(nextFrame))
        {
            _betweenSkewX = next->_skewX - _skewX;
            _betweenSkewY = next->_skewY - _skewY;
        }
}

// Both axes are written as soon as either one differs; the unchanged axis just gets its own value
// again.
void SkewFrame::applyTween(float percent)
{
    if (_node != nullptr && (_betweenSkewX != 0.0f || _betweenSkewY != 0.0f))
    {
        _node->setSkewX(_skewX + percent * _betweenSkewX);
        _node->setSkewY(_skewY + percent * _betweenSkewY);
    }
}

Frame* SkewFrame::clone()
{
    SkewFrame* frame = create();
    frame->setSkewX(_skewX);
    frame->setSkewY(_skewY);
    frame->copyFrameProperties(this);
    return frame;
}

RotationSkewFrame* RotationSkewFrame::create()
{
    return frameCreate<RotationSkewFrame>();
}

// Reuses the values and differences inherited from SkewFrame but writes them to the node's
// rotation skew. The next keyframe must be a RotationSkewFrame as well; a plain SkewFrame fails
// the cast.
void RotationSkewFrame::onKeyFrameEnter(Frame* nextFrame, int32_t)
{
    if (_node == nullptr)
        return;
    _node->setRotationSkewX(_skewX);
    _node->setRotationSkewY(_skewY);
    if (_tween)
        if (auto* next = dynamic_cast<RotationSkewFrame*>(nextFrame))
        {
            _betweenSkewX = next->_skewX - _skewX;
            _betweenSkewY = next->_skewY - _skewY;
        }
}

void RotationSkewFrame::applyTween(float percent)
{
    if (_node != nullptr && (_betweenSkewX != 0.0f || _betweenSkewY != 0.0f))
    {
        _node->setRotationSkewX(_skewX + percent * _betweenSkewX);
        _node->setRotationSkewY(_skewY + percent * _betweenSkewY);
    }
}

Frame* RotationSkewFrame::clone()
{
    RotationSkewFrame* frame = create();
    frame->setSkewX(_skewX);
    frame->setSkewY(_skewY);
    frame->copyFrameProperties(this);
    return frame;
}

PositionFrame* PositionFrame::create()
{
    return frameCreate<PositionFrame>();
}

void PositionFrame::onKeyFrameEnter(Frame* nextFrame, int32_t)
{
    if (_node == nullptr)
        return;
    _node->setPosition(_position);
    if (_tween)
        if (auto* next = dynamic_cast<PositionFrame*>(nextFrame))
        {
            _betweenX = next->_position.x - _position.x;
            _betweenY = next->_position.y - _position.y;
        }
}

// Computes from the keyframe's own position, not from the node's current one, so rounding does not
// build up over repeated calls and a position set elsewhere is overwritten while the tween runs.
// From x 10 to 30, a fraction of 0.25 gives 15.
void PositionFrame::applyTween(float percent)
{
    if (_node != nullptr && (_betweenX != 0.0f || _betweenY != 0.0f))
        _node->setPosition(ax::Vec2(_position.x + _betweenX * percent, _position.y + _betweenY * percent));
}

Frame* PositionFrame::clone()
{
    PositionFrame* frame = create();
    frame->setPosition(_position);
    frame->copyFrameProperties(this);
    return frame;
}

ScaleFrame* ScaleFrame::create()
{
    return frameCreate<ScaleFrame>();
}

void ScaleFrame::onKeyFrameEnter(Frame* nextFrame, int32_t)
{
    if (_node == nullptr)
        return;
    _node->setScaleX(_scaleX);
    _node->setScaleY(_scaleY);
    if (_tween)
        if (auto* next = dynamic_cast<ScaleFrame*>(nextFrame))
        {
            _betweenScaleX = next->_scaleX - _scaleX;
            _betweenScaleY = next->_scaleY - _scaleY;
        }
}

void ScaleFrame::applyTween(float percent)
{
    if (_node != nullptr && (_betweenScaleX != 0.0f || _betweenScaleY != 0.0f))
    {
        _node->setScaleX(_scaleX + _betweenScaleX * percent);
        _node->setScaleY(_scaleY + _betweenScaleY * percent);
    }
}

Frame* ScaleFrame::clone()
{
    ScaleFrame* frame = create();
    frame->setScaleX(_scaleX);
    frame->setScaleY(_scaleY);
    frame->copyFrameProperties(this);
    return frame;
}

AnchorPointFrame* AnchorPointFrame::create()
{
    return frameCreate<AnchorPointFrame>();
}

void AnchorPointFrame::onKeyFrameEnter(Frame* nextFrame, int32_t)
{
    if (_node == nullptr)
        return;
    _node->setAnchorPoint(_anchorPoint);
    if (_tween)
        if (auto* next = dynamic_cast<AnchorPointFrame*>(nextFrame))
            _betweenAnchorPoint =
                ax::Vec2(next->_anchorPoint.x - _anchorPoint.x, next->_anchorPoint.y - _anchorPoint.y);
}

void AnchorPointFrame::applyTween(float percent)
{
    if (_node != nullptr && (_betweenAnchorPoint.x != 0.0f || _betweenAnchorPoint.y != 0.0f))
        _node->setAnchorPoint(ax::Vec2(_anchorPoint.x + _betweenAnchorPoint.x * percent,
                                       _anchorPoint.y + _betweenAnchorPoint.y * percent));
}

Frame* AnchorPointFrame::clone()
{
    AnchorPointFrame* frame = create();
    frame->setAnchorPoint(_anchorPoint);
    frame->copyFrameProperties(this);
    return frame;
}

InnerActionFrame* InnerActionFrame::create()
{
    return frameCreate<InnerActionFrame>();
}

// Ignored in named mode, where the range is looked up by name on entry.
void InnerActionFrame::setStartFrameIndex(int32_t frameIndex)
{
    if (!_enterWithName)
        _startFrameIndex = frameIndex;
}

void InnerActionFrame::setEndFrameIndex(int32_t frameIndex)
{
    if (!_enterWithName)
        _endFrameIndex = frameIndex;
}

void InnerActionFrame::setAnimationName(std::string_view animationName)
{
    if (_enterWithName)
        _animationName = animationName;
}

// Picks a range of frames, shortens it to what is left of the outer timeline and starts the nested
// action on it. Single-frame mode leaves early, so neither the name nor the shortening affects it.
void InnerActionFrame::onKeyFrameEnter(Frame*, int32_t)
{
    if (_node == nullptr)
        return;
    // The nested action is found by the node's own tag, so it must run on this node under that
    // same tag; otherwise the keyframe does nothing.
    auto* inner = dynamic_cast<ActionTimeline*>(_node->getActionByTag(_node->getTag()));
    if (inner == nullptr)
        return;
    if (_innerActionType == kSingleFrame)
    {
        inner->gotoFrameAndPause(_singleFrameIndex);
        return;
    }

    // These stored indices also remain in use when named mode is on but the nested action does not
    // know the name.
    int32_t start = _startFrameIndex;
    int32_t end = _endFrameIndex;
    if (_enterWithName)
    {
        if (_animationName == kAnimationAllName)
        {
            start = 0;
            end = inner->getDuration();
        }
        else if (inner->IsAnimationInfoExists(_animationName))
        {
            const AnimationInfo info = inner->getAnimationInfo(_animationName);
            start = info.startIndex;
            end = info.endIndex;
        }
    }
    // The nested range never outlasts the outer timeline.
    if (_timeline != nullptr && _timeline->getActionTimeline() != nullptr)
    {
        // The frames left after this keyframe. With an outer duration of 60 and a keyframe at 40,
        // room is 20, so a nested range of 10 to 50 is cut to 10 to 30. The sums use 64 bits
        // because adding or subtracting two int32 values could overflow.
        const int64_t room = int64_t{_timeline->getActionTimeline()->getDuration()} -
                             int64_t{static_cast<int32_t>(_frameIndex)};
        if (int64_t{start} + room < int64_t{end})
            end = static_cast<int32_t>(int64_t{start} + room);
    }
    // A type other than these two starts nothing.
    if (_innerActionType == kNoLoopAction)
        inner->gotoFrameAndPlay(start, end, false);
    else if (_innerActionType == kLoopAction)
        inner->gotoFrameAndPlay(start, end, true);
}

Frame* InnerActionFrame::clone()
{
    InnerActionFrame* frame = create();
    frame->setInnerActionType(_innerActionType);
    frame->setSingleFrameIndex(_singleFrameIndex);
    if (_enterWithName)
    {
        // The flag has to come before the name, since setAnimationName ignores its argument while
        // the flag is off. The other branch relies on a new keyframe starting with the flag off.
        frame->setEnterWithName(true);
        frame->setAnimationName(_animationName);
    }
    else
    {
        frame->setStartFrameIndex(_startFrameIndex);
        frame->setEndFrameIndex(_endFrameIndex);
    }
    frame->copyFrameProperties(this);
    return frame;
}

ColorFrame* ColorFrame::create()
{
    return frameCreate<ColorFrame>();
}

void ColorFrame::onKeyFrameEnter(Frame* nextFrame, int32_t)
{
    if (_node == nullptr)
        return;
    _node->setColor(_color);
    if (_tween)
        if (auto* next = dynamic_cast<ColorFrame*>(nextFrame))
        {
            // Differences are kept as signed 32-bit values because they run from -255 to 255,
            // which a byte cannot hold.
            _betweenRed = int32_t{next->_color.r} - _color.r;
            _betweenGreen = int32_t{next->_color.g} - _color.g;
            _betweenBlue = int32_t{next->_color.b} - _color.b;
        }
}

// Each channel blends on its own and loses its fraction: red from 200 to 51 has a difference of
// -149, so halfway 125.5 becomes 125.
void ColorFrame::applyTween(float percent)
{
    if (_node == nullptr || (_betweenRed == 0 && _betweenGreen == 0 && _betweenBlue == 0))
        return;
    ax::Color3B color;
    color.r = frameLowByte(_color.r + _betweenRed * percent);
    color.g = frameLowByte(_color.g + _betweenGreen * percent);
    color.b = frameLowByte(_color.b + _betweenBlue * percent);
    _node->setColor(color);
}

Frame* ColorFrame::clone()
{
    ColorFrame* frame = create();
    frame->setColor(_color);
    frame->copyFrameProperties(this);
    return frame;
}

AlphaFrame* AlphaFrame::create()
{
    return frameCreate<AlphaFrame>();
}

void AlphaFrame::onKeyFrameEnter(Frame* nextFrame, int32_t)
{
    if (_node == nullptr)
        return;
    _node->setOpacity(_alpha);
    if (_tween)
        if (auto* next = dynamic_cast<AlphaFrame*>(nextFrame))
            _betweenAlpha = int32_t{next->_alpha} - _alpha;
}

// Unlike the other tweens this one has no check for a zero difference, so the opacity is written
// on each call while tweening is on.
void AlphaFrame::applyTween(float percent)
{
    if (_node != nullptr)
        _node->setOpacity(frameLowByte(_alpha + _betweenAlpha * percent));
}

Frame* AlphaFrame::clone()
{
    AlphaFrame* frame = create();
    frame->setAlpha(_alpha);
    frame->copyFrameProperties(this);
    return frame;
}

// Runs init, which turns on entering when passed; clone comes through here too and so gets the
// flag.
EventFrame* EventFrame::create()
{
    auto* frame = new EventFrame();
    frame->init();
    frame->autorelease();
    return frame;
}

bool EventFrame::init()
{
    _enterWhenPassed = true;
    return true;
}

// Remembers the action that owns the track at this moment, so setTimeline must come first and the
// track must already have its action. Set in another order, the remembered action is null or
// outdated and the event does not fire.
void EventFrame::setNode(ax::Node* node)
{
    Frame::setNode(node);
    _action = _timeline != nullptr ? _timeline->getActionTimeline() : nullptr;
}

void EventFrame::onKeyFrameEnter(Frame*, int32_t currentFrameIndex)
{
    // Only while the action that setNode saw still owns the track: a track that a script
    // holds may outlive its action.
    if (_action == nullptr || _timeline == nullptr || _timeline->getActionTimeline() != _action)
        return;
    const auto index = static_cast<int32_t>(_frameIndex);
    // The keyframe must lie inside the action's window, ends included, and playback must have
    // reached it. For a keyframe at 15 and a window of 10 to 20, a step landing on 17 fires it,
    // while one landing on 12 does not.
    if (index >= _action->getStartFrame() && index <= _action->getEndFrame() && currentFrameIndex >= index)
        fireEvent();
}

Frame* EventFrame::clone()
{
    EventFrame* frame = create();
    frame->setEvent(_event);
    frame->copyFrameProperties(this);
    return frame;
}

ZOrderFrame* ZOrderFrame::create()
{
    return frameCreate<ZOrderFrame>();
}

void ZOrderFrame::onKeyFrameEnter(Frame*, int32_t)
{
    if (_node != nullptr)
        _node->setLocalZOrder(_zOrder);
}

Frame* ZOrderFrame::clone()
{
    ZOrderFrame* frame = create();
    frame->setZOrder(_zOrder);
    frame->copyFrameProperties(this);
    return frame;
}

BlendFuncFrame* BlendFuncFrame::create()
{
    return frameCreate<BlendFuncFrame>();
}

void BlendFuncFrame::onKeyFrameEnter(Frame*, int32_t)
{
    // A null node needs no check of its own, as the cast then gives null. Nodes without a blend
    // function are left alone.
    if (auto* blend = dynamic_cast<ax::BlendProtocol*>(_node))
        blend->setBlendFunc(_blendFunc);
}

Frame* BlendFuncFrame::clone()
{
    BlendFuncFrame* frame = create();
    frame->setBlendFunc(_blendFunc);
    frame->copyFrameProperties(this);
    return frame;
}

PlayableFrame* PlayableFrame::create()
{
    return frameCreate<PlayableFrame>();
}

// The node itself takes precedence over its component. The action text must match exactly;
// anything but "start" or "stop" has no effect.
void PlayableFrame::onKeyFrameEnter(Frame*, int32_t)
{
    if (_node == nullptr)
        return;
    auto* playable = dynamic_cast<ax::PlayableProtocol*>(_node);
    if (playable == nullptr)
        playable = dynamic_cast<ax::PlayableProtocol*>(_node->getComponent(kPlayableExtension));
    if (playable == nullptr)
        return;
    if (_playableAct == "start")
        playable->start();
    else if (_playableAct == "stop")
        playable->stop();
}

Frame* PlayableFrame::clone()
{
    PlayableFrame* frame = create();
    frame->copyFrameProperties(this);
    frame->setPlayableAct(_playableAct);
    return frame;
}

} // namespace axstudio::timeline
