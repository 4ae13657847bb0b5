/*
 * Moves a progress timer's percentage in a straight line from _from to _to over the action's
 * duration. startWithTarget finds the timer by a cast and keeps the pointer, and update writes
 * through it. Until a start has found a timer, update does nothing.
 */
#include "engine/2d/ProgressFromTo.h"

#include "engine/2d/ProgressTimer.h"
#include "engine/base/Log.h"

namespace ax
{

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercentage, float toPercentage)
{
    auto* action = new ProgressFromTo();
    if (!action->initWithDuration(duration, fromPercentage, toPercentage))
    {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

bool ProgressFromTo::initWithDuration(float duration, float fromPercentage, float toPercentage)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    _from = fromPercentage;
    _to = toPercentage;
    return true;
}

ProgressFromTo* ProgressFromTo::clone() const
{
    return create(_duration, _from, _to);
}

ProgressFromTo* ProgressFromTo::reverse() const
{
    return create(_duration, _to, _from);
}

void ProgressFromTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _timer = dynamic_cast<ProgressTimer*>(target);
    if (!_timer)
        AXLOGW("{}ProgressFromTo::startWithTarget: the target is not a ProgressTimer; the action changes "
               "nothing\n");
}

void ProgressFromTo::update(float time)
{
    // From 20 to 80, a time of 0.25 gives 20 + 60 · 0.25 = 35.
    if (_timer)
        _timer->setPercentage(_from + (_to - _from) * time);
}

} // namespace ax
