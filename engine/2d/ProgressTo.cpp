/*
 * Moves a progress timer's percentage in a straight line over time. Starting stores the timer and
 * its current percentage, and update then sets a value between that start and _to; with any other
 * node the stored pointer is null and update does nothing.
 */
#include "engine/2d/ProgressTo.h"

#include "engine/2d/ProgressTimer.h"
#include "engine/base/Log.h"

namespace ax
{

ProgressTo* ProgressTo::create(float duration, float percentage)
{
    auto* action = new ProgressTo();
    if (!action->initWithDuration(duration, percentage))
    {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

bool ProgressTo::initWithDuration(float duration, float percentage)
{
    if (!ActionInterval::initWithDuration(duration))
        return false;
    _to = percentage;
    return true;
}

ProgressTo* ProgressTo::clone() const
{
    return create(_duration, _to);
}

ProgressTo* ProgressTo::reverse() const
{
    return nullptr;
}

void ProgressTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _timer = dynamic_cast<ProgressTimer*>(target);
    if (!_timer)
    {
        AXLOGW(
            "{}ProgressTo::startWithTarget: the target is not a ProgressTimer; the action changes nothing\n");
        return;
    }
    _from = _timer->getPercentage();
}

void ProgressTo::update(float time)
{
    // From 20 to 80, a time of 0.25 sets 20 + 60 * 0.25 = 35.
    if (_timer)
        _timer->setPercentage(_from + (_to - _from) * time);
}

} // namespace ax
