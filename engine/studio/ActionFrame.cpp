/*
 * Turns key frames into engine actions that bring a widget to the frame's value. Each frame kind
 * creates its own tween for the requested duration, then passes it to `wrapWithEasing`, which puts
 * the curve chosen by `_easingType` around it. Callers may use either `getAction` form: the one
 * that takes a source frame falls back to the plain one, except in the rotation frame, which uses
 * the source to work out a relative turn.
 */
#include "engine/studio/ActionFrame.h"

#include "engine/2d/ActionAppearance.h"
#include "engine/2d/ActionEase.h"
#include "engine/2d/ActionTransform.h"
#include "engine/base/Log.h"

namespace axstudio
{

// Drops the source frame and dispatches virtually to the one-argument form.
// `ActionNode::easeToFrame` can therefore pass a source to any kind of frame without testing its
// type.
ax::ActionInterval* ActionFrame::getAction(float duration, ActionFrame*)
{
    return getAction(duration);
}

ax::ActionInterval* ActionFrame::getAction(float)
{
    AXLOGW("{}Need a definition of <getAction> for ActionFrame\n");
    return nullptr;
}

// Replaces the whole list with a copy, so frames read from the same file entry can be given one
// parameter list and stay independent.
void ActionFrame::setEasingParameter(const std::vector<float>& parameter)
{
    _easingParameter = parameter;
}

ax::ActionInterval* ActionFrame::wrapWithEasing(ax::ActionInterval* action)
{
    if (action == nullptr)
        return nullptr;
    using namespace ax;
    switch (_easingType)
    {
    case -1:
    {
        // The size is checked before indexing. Only the first four values are used; further ones
        // are ignored.
        if (_easingParameter.size() < 4)
            return action;
        EaseBezierAction* bezier = EaseBezierAction::create(action);
        bezier->setBezierParamer(_easingParameter[0], _easingParameter[1], _easingParameter[2],
                                 _easingParameter[3]);
        return bezier;
    }
    case 1:
        return EaseSineIn::create(action);
    case 2:
        return EaseSineOut::create(action);
    case 3:
        return EaseSineInOut::create(action);
    case 4:
        return EaseQuadraticActionIn::create(action);
    case 5:
        return EaseQuadraticActionOut::create(action);
    case 6:
        return EaseQuadraticActionInOut::create(action);
    case 7:
        return EaseCubicActionIn::create(action);
    case 8:
        return EaseCubicActionOut::create(action);
    case 9:
        return EaseCubicActionInOut::create(action);
    case 10:
        return EaseQuarticActionIn::create(action);
    case 11:
        return EaseQuarticActionOut::create(action);
    case 12:
        return EaseQuarticActionInOut::create(action);
    case 13:
        return EaseQuinticActionIn::create(action);
    case 14:
        return EaseQuinticActionOut::create(action);
    case 15:
        return EaseQuinticActionInOut::create(action);
    case 16:
        return EaseExponentialIn::create(action);
    case 17:
        return EaseExponentialOut::create(action);
    case 18:
        return EaseExponentialInOut::create(action);
    case 19:
        return EaseCircleActionIn::create(action);
    case 20:
        return EaseCircleActionOut::create(action);
    case 21:
        return EaseCircleActionInOut::create(action);
    case 22:
        return EaseElasticIn::create(action, 0.3f);
    case 23:
        return EaseElasticOut::create(action, 0.3f);
    case 24:
        return EaseElasticInOut::create(action, 0.3f);
    case 25:
        return EaseBackIn::create(action);
    case 26:
        return EaseBackOut::create(action);
    case 27:
        return EaseBackInOut::create(action);
    case 28:
        return EaseBounceIn::create(action);
    case 29:
        return EaseBounceOut::create(action);
    case 30:
        return EaseBounceInOut::create(action);
    default:
        return action;
    }
}

ax::ActionInterval* ActionMoveFrame::getAction(float duration)
{
    return wrapWithEasing(ax::MoveTo::create(duration, _position));
}

ax::ActionInterval* ActionScaleFrame::getAction(float duration)
{
    return wrapWithEasing(ax::ScaleTo::create(duration, _scaleX, _scaleY));
}

// Turns by the plain difference, so the direction and full turns are kept: 30 to 90 turns by 60,
// and 350 to 10 turns by -340, not by 20. The result is right only if the widget already stands at
// the source's rotation, which `ActionNode::updateToTime` arranges by applying the source frame
// first.
ax::ActionInterval* ActionRotationFrame::getAction(float duration, ActionFrame* sourceFrame)
{
    auto* source = dynamic_cast<ActionRotationFrame*>(sourceFrame);
    // A null source and a source of another frame kind both end here and turn to the absolute
    // angle.
    if (source == nullptr)
        return getAction(duration);
    return wrapWithEasing(ax::RotateBy::create(duration, _rotation - source->_rotation));
}

ax::ActionInterval* ActionRotationFrame::getAction(float duration)
{
    return wrapWithEasing(ax::RotateTo::create(duration, _rotation));
}

ax::ActionInterval* ActionFadeFrame::getAction(float duration)
{
    // The mask wraps instead of clamping: 300 fades to 44 and -1 to 255.
    return wrapWithEasing(ax::FadeTo::create(duration, static_cast<uint8_t>(getOpacity() & 0xFF)));
}

ax::ActionInterval* ActionTintFrame::getAction(float duration)
{
    return wrapWithEasing(ax::TintTo::create(duration, _color));
}

} // namespace axstudio
