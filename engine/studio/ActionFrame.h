#pragma once

#include "engine/base/Color.h"
#include "engine/base/Object.h"
#include "engine/base/Vec2.h"

#include <vector>

namespace ax
{
class ActionInterval;
} // namespace ax

namespace axstudio
{

// One key frame of a UI action node (the older UI files): its place on the node's time line,
// its easing, and the engine action that brings a widget to the frame's value.
//
// - `getAction` hands out an autoreleased action, or null; frames are plain values otherwise.
// - Easing types follow the engine's curve numbers (-1 custom curve, 0 linear, 1 to 30 the
//   families); any other number runs linear.
class ActionFrame : public ax::Object
{
public:
    enum FrameType
    {
        kKeyframeMove = 0,
        kKeyframeScale = 1,
        kKeyframeRotate = 2,
        kKeyframeTint = 3,
        kKeyframeFade = 4,
    };

    ActionFrame() = default;
    ~ActionFrame() override = default;

    // Rotation frames turn by the difference to `sourceFrame`; the others ignore it.
    virtual ax::ActionInterval* getAction(float duration, ActionFrame* sourceFrame);
    // The base frame has no action of its own: it logs and gives null.
    virtual ax::ActionInterval* getAction(float duration);
    virtual void setEasingParameter(const std::vector<float>& parameter);
    // Null stays null; a custom curve needs four parameters and stays linear without them.
    virtual ax::ActionInterval* wrapWithEasing(ax::ActionInterval* action);

    void setFrameType(int frameType) { _frameType = frameType; }
    int getFrameType() const { return _frameType; }
    void setFrameIndex(int index) { _frameIndex = index; }
    int getFrameIndex() const { return _frameIndex; }
    void setFrameTime(float time) { _frameTime = time; }
    float getFrameTime() const { return _frameTime; }
    void setEasingType(int easingType) { _easingType = easingType; }
    int getEasingType() const { return _easingType; }
    const std::vector<float>& getEasingParameter() const { return _easingParameter; }

protected:
    int _frameType = 0;
    int _frameIndex = 0;
    float _frameTime = 0.0f;
    int _easingType = 0;
    std::vector<float> _easingParameter;
};

class ActionMoveFrame : public ActionFrame
{
public:
    ActionMoveFrame() { _frameType = kKeyframeMove; }

    ax::ActionInterval* getAction(float duration) override;
    using ActionFrame::getAction;

    void setPosition(const ax::Vec2& position) { _position = position; }
    const ax::Vec2& getPosition() const { return _position; }

private:
    ax::Vec2 _position;
};

class ActionScaleFrame : public ActionFrame
{
public:
    ActionScaleFrame() { _frameType = kKeyframeScale; }

    ax::ActionInterval* getAction(float duration) override;
    using ActionFrame::getAction;

    void setScaleX(float scaleX) { _scaleX = scaleX; }
    float getScaleX() const { return _scaleX; }
    void setScaleY(float scaleY) { _scaleY = scaleY; }
    float getScaleY() const { return _scaleY; }

private:
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
};

class ActionRotationFrame : public ActionFrame
{
public:
    ActionRotationFrame() { _frameType = kKeyframeRotate; }

    ax::ActionInterval* getAction(float duration, ActionFrame* sourceFrame) override;
    ax::ActionInterval* getAction(float duration) override;

    void setRotation(float rotation) { _rotation = rotation; }
    float getRotation() const { return _rotation; }

private:
    float _rotation = 0.0f;
};

class ActionFadeFrame : public ActionFrame
{
public:
    ActionFadeFrame() { _frameType = kKeyframeFade; }

    // Fades to the opacity's low 8 bits: 256 fades to 0.
    ax::ActionInterval* getAction(float duration) override;
    using ActionFrame::getAction;

    void setOpacity(int opacity) { _opacity = opacity; }
    int getOpacity() const { return _opacity; }

private:
    // Kept as given: through a float, opacities near the int range's ends would not come back.
    int _opacity = 255;
};

class ActionTintFrame : public ActionFrame
{
public:
    ActionTintFrame() { _frameType = kKeyframeTint; }

    ax::ActionInterval* getAction(float duration) override;
    using ActionFrame::getAction;

    void setColor(const ax::Color3B& color) { _color = color; }
    const ax::Color3B& getColor() const { return _color; }

private:
    ax::Color3B _color{255, 255, 255};
};

} // namespace axstudio
