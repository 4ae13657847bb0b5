/*
 * Interpolates a number and passes it with its key to the target on each update, provided the
 * target implements ActionTweenDelegate.
 */
#include "engine/2d/ActionTween.h"

#include "engine/2d/ActionFactory.h"
#include "engine/2d/Node.h"

namespace ax
{

ActionTween* ActionTween::create(float duration, std::string_view key, float from, float to)
{
    return makeIntervalAction<ActionTween>(duration, key, from, to);
}

bool ActionTween::initWithDuration(float duration, std::string_view key, float from, float to)
{
    ActionInterval::initWithDuration(duration);
    _key = key;
    _from = from;
    _to = to;
    return true;
}

ActionTween* ActionTween::clone() const
{
    return ActionTween::create(_duration, _key, _from, _to);
}

ActionTween* ActionTween::reverse() const
{
    return ActionTween::create(_duration, _key, _to, _from);
}

void ActionTween::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _delta = _to - _from;
}

void ActionTween::update(float t)
{
    // The value is counted back from _to, so t = 1 yields exactly _to. From 10 to 20, t = 0.25
    // gives 20 - 10 * 0.75 = 12.5.
    if (auto* delegate = dynamic_cast<ActionTweenDelegate*>(_target.get()))
        delegate->updateTweenAction(_to - _delta * (1.0f - t), _key);
}

} // namespace ax
