#pragma once

#include "engine/base/Color.h"
#include "engine/base/Object.h"
#include "engine/base/Vec2.h"
#include "engine/renderer/TrianglesCommand.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{
class Node;
class Sprite;
} // namespace ax

namespace axstudio::timeline
{

class ActionTimeline;
class Timeline;

// One keyframe of a timeline track: the value of one property at one frame index.
//
// - The track calls onKeyFrameEnter when the keyframe becomes current (or is passed over
//   while it enters when passed), then apply with the fraction of the way to the next one.
// - A keyframe holds its timeline, node, sprite and action without retaining them; the
//   track keeps its node alive while it holds the keyframe.
// - Without a node, entering and tweening do nothing. create returns an autoreleased
//   keyframe; clone copies the values, not the node, timeline or the between values.
class Frame : public ax::Object
{
public:
    ~Frame() override;

    virtual void setFrameIndex(uint32_t frameIndex) { _frameIndex = frameIndex; }
    virtual uint32_t getFrameIndex() const { return _frameIndex; }
    virtual void setTimeline(Timeline* timeline) { _timeline = timeline; }
    virtual Timeline* getTimeline() const { return _timeline; }
    virtual void setNode(ax::Node* node) { _node = node; }
    virtual ax::Node* getNode() const { return _node; }
    virtual void setTween(bool tween) { _tween = tween; }
    virtual bool isTween() const { return _tween; }
    virtual void setTweenType(int32_t tweenType) { _tweenType = tweenType; }
    virtual int32_t getTweenType() const { return _tweenType; }
    virtual void setEasingParams(const std::vector<float>& easingParams) { _easingParams = easingParams; }
    virtual const std::vector<float>& getEasingParams() const { return _easingParams; }
    virtual bool isEnterWhenPassed() const { return _enterWhenPassed; }
    // `nextFrame` is the following keyframe of the track, this one for the last.
    virtual void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) = 0;
    // percent: the way from this keyframe to the next, 0 to 1.
    virtual void apply(float percent);
    virtual Frame* clone() = 0;

protected:
    virtual void applyTween(float percent);
    virtual float easedPercent(float percent);

public:
    // Hands this keyframe to its track's action as a frame event.
    virtual void fireEvent();

protected:
    virtual void copyFrameProperties(Frame* source);

    uint32_t _frameIndex = 0;
    bool _tween = true;
    bool _enterWhenPassed = false;
    int32_t _tweenType = 0;
    std::vector<float> _easingParams;
    Timeline* _timeline = nullptr;
    ax::Node* _node = nullptr;
};

class VisibleFrame : public Frame
{
public:
    static VisibleFrame* create();

    void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

private:
    bool _visible = true;
};

class TextureFrame : public Frame
{
public:
    static TextureFrame* create();

    void setTextureName(std::string_view textureName) { _textureName = textureName; }
    const std::string& getTextureName() const { return _textureName; }

    // Also keeps the node as a sprite (null for other nodes).
    void setNode(ax::Node* node) override;
    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

private:
    std::string _textureName;
    ax::Sprite* _sprite = nullptr;
};

class RotationFrame : public Frame
{
public:
    static RotationFrame* create();

    void setRotation(float rotation) { _rotation = rotation; }
    float getRotation() const { return _rotation; }

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTween(float percent) override;

private:
    float _rotation = 0.0f;
    float _betweenRotation = 0.0f;
};

class SkewFrame : public Frame
{
public:
    static SkewFrame* create();

    void setSkewX(float skewX) { _skewX = skewX; }
    void setSkewY(float skewY) { _skewY = skewY; }
    float getSkewX() const { return _skewX; }
    float getSkewY() const { return _skewY; }

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTween(float percent) override;

    float _skewX = 0.0f;
    float _skewY = 0.0f;
    float _betweenSkewX = 0.0f;
    float _betweenSkewY = 0.0f;
};

// The skew values used as rotation skew.
class RotationSkewFrame : public SkewFrame
{
public:
    static RotationSkewFrame* create();

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTween(float percent) override;
};

class PositionFrame : public Frame
{
public:
    static PositionFrame* create();

    void setPosition(const ax::Vec2& position) { _position = position; }
    const ax::Vec2& getPosition() const { return _position; }
    void setX(float x) { _position.x = x; }
    void setY(float y) { _position.y = y; }
    float getX() const { return _position.x; }
    float getY() const { return _position.y; }

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTween(float percent) override;

private:
    ax::Vec2 _position;
    float _betweenX = 0.0f;
    float _betweenY = 0.0f;
};

class ScaleFrame : public Frame
{
public:
    static ScaleFrame* create();

    void setScale(float scale)
    {
        _scaleX = scale;
        _scaleY = scale;
    }
    void setScaleX(float scaleX) { _scaleX = scaleX; }
    void setScaleY(float scaleY) { _scaleY = scaleY; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTween(float percent) override;

private:
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _betweenScaleX = 0.0f;
    float _betweenScaleY = 0.0f;
};

class AnchorPointFrame : public Frame
{
public:
    static AnchorPointFrame* create();

    void setAnchorPoint(const ax::Vec2& point) { _anchorPoint = point; }
    const ax::Vec2& getAnchorPoint() const { return _anchorPoint; }

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTween(float percent) override;

private:
    ax::Vec2 _anchorPoint{0.5f, 0.5f};
    ax::Vec2 _betweenAnchorPoint;
};

// Plays the nested layout's own action on the node that shows it.
//
// - Types: 0 plays the range looping, 1 once, 2 shows singleFrameIndex.
// - setStartFrameIndex and setEndFrameIndex do nothing while enterWithName is set, and
//   setAnimationName nothing while it is not: set the flag first.
class InnerActionFrame : public Frame
{
public:
    static constexpr int32_t kLoopAction = 0;
    static constexpr int32_t kNoLoopAction = 1;
    static constexpr int32_t kSingleFrame = 2;
    static constexpr std::string_view kAnimationAllName = "-- ALL --";

    static InnerActionFrame* create();

    void setInnerActionType(int32_t type) { _innerActionType = type; }
    int32_t getInnerActionType() const { return _innerActionType; }
    void setEnterWithName(bool enterWithName) { _enterWithName = enterWithName; }
    bool isEnterWithName() const { return _enterWithName; }
    void setStartFrameIndex(int32_t frameIndex);
    int32_t getStartFrameIndex() const { return _startFrameIndex; }
    void setEndFrameIndex(int32_t frameIndex);
    int32_t getEndFrameIndex() const { return _endFrameIndex; }
    void setAnimationName(std::string_view animationName);
    const std::string& getAnimationName() const { return _animationName; }
    void setSingleFrameIndex(int32_t frameIndex) { _singleFrameIndex = frameIndex; }
    int32_t getSingleFrameIndex() const { return _singleFrameIndex; }

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

private:
    int32_t _innerActionType = kSingleFrame;
    int32_t _startFrameIndex = 0;
    int32_t _endFrameIndex = 0;
    int32_t _singleFrameIndex = 0;
    std::string _animationName;
    bool _enterWithName = false;
};

class ColorFrame : public Frame
{
public:
    static ColorFrame* create();

    void setColor(const ax::Color3B& color) { _color = color; }
    const ax::Color3B& getColor() const { return _color; }

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTween(float percent) override;

private:
    ax::Color3B _color{255, 255, 255};
    int32_t _betweenRed = 0;
    int32_t _betweenGreen = 0;
    int32_t _betweenBlue = 0;
};

class AlphaFrame : public Frame
{
public:
    static AlphaFrame* create();

    void setAlpha(uint8_t alpha) { _alpha = alpha; }
    uint8_t getAlpha() const { return _alpha; }

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

protected:
    void applyTween(float percent) override;

private:
    uint8_t _alpha = 255;
    int32_t _betweenAlpha = 0;
};

// Fires its event when entered inside its action's window; it enters when passed, so a
// step that jumps over it fires it too.
class EventFrame : public Frame
{
public:
    static EventFrame* create();

    bool init();
    void setEvent(std::string_view event) { _event = event; }
    const std::string& getEvent() const { return _event; }

    // Also keeps its track's action.
    void setNode(ax::Node* node) override;
    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

private:
    std::string _event;
    ActionTimeline* _action = nullptr;
};

class ZOrderFrame : public Frame
{
public:
    static ZOrderFrame* create();

    void setZOrder(int32_t zOrder) { _zOrder = zOrder; }
    int32_t getZOrder() const { return _zOrder; }

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

private:
    int32_t _zOrder = 0;
};

class BlendFuncFrame : public Frame
{
public:
    static BlendFuncFrame* create();

    void setBlendFunc(const ax::BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    const ax::BlendFunc& getBlendFunc() const { return _blendFunc; }

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

private:
    ax::BlendFunc _blendFunc{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
};

// Starts or stops the node when it is playable (particle systems), else its component
// "playable_extension" when that one is.
class PlayableFrame : public Frame
{
public:
    static constexpr std::string_view kPlayableExtension = "playable_extension";

    static PlayableFrame* create();

    void setPlayableAct(std::string_view playableAct) { _playableAct = playableAct; }
    const std::string& getPlayableAct() const { return _playableAct; }

    void onKeyFrameEnter(Frame* nextFrame, int32_t currentFrameIndex) override;
    Frame* clone() override;

private:
    std::string _playableAct;
};

} // namespace axstudio::timeline
