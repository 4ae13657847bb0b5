#include "engine/2d/ActionInterval.h"

namespace ax
{

bool ActionInterval::initWithDuration(float d)
{
    _duration = d;
    _elapsed = 0.0f;
    _firstTick = true;
    _done = false;
    return true;
}

void ActionInterval::setAmplitudeRate(float /*amp*/) {}

float ActionInterval::getAmplitudeRate()
{
    return 0.0f;
}

ActionInterval* ActionInterval::reverse() const
{
    return nullptr;
}

bool ActionInterval::isDone() const
{
    return _done;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0f;
    _firstTick = true;
    _done = false;
}

void ActionInterval::step(float dt)
{
    if (_firstTick)
    {
        _firstTick = false;
        _elapsed = 0.0f;
    }
    else
    {
        _elapsed += dt;
    }

    float progress = _elapsed / _duration;
    // Written so that a NaN quotient (0 / 0) also lands on 1.
    progress = progress < 1.0f ? progress : 1.0f;
    progress = progress > 0.0f ? progress : 0.0f;
    update(progress);

    _done = _elapsed >= _duration;
}

} // namespace ax
