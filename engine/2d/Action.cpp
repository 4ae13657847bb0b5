#include "engine/2d/Action.h"

#include "engine/2d/ActionInterval.h"
#include "engine/2d/Node.h"
#include "engine/base/Log.h"

#include <fmt/format.h>

#include <new>

namespace ax
{

Action::~Action() = default;

std::string Action::getDescription() const
{
    return fmt::format("<Action | Tag = {}", _tag);
}

Action* Action::reverse() const
{
    return nullptr;
}

bool Action::isDone() const
{
    return true;
}

void Action::startWithTarget(Node* target)
{
    _originalTarget = target;
    _target = target;
}

void Action::setTarget(Node* target)
{
    _target = target;
}

void Action::setOriginalTarget(Node* originalTarget)
{
    _originalTarget = originalTarget;
}

void Action::stop()
{
    _target = nullptr;
}

void Action::step(float /*dt*/) {}

void Action::update(float /*t*/) {}

FiniteTimeAction* FiniteTimeAction::reverse() const
{
    return nullptr;
}

Speed* Speed::create(ActionInterval* action, float speed)
{
    auto* result = new Speed();
    if (!result->initWithAction(action, speed))
    {
        delete result;
        return nullptr;
    }
    result->autorelease();
    return result;
}

Speed::~Speed()
{
    if (_innerAction != nullptr)
    {
        _innerAction->release();
    }
}

bool Speed::initWithAction(ActionInterval* action, float speed)
{
    if (action == nullptr)
    {
        AXLOGE("{}Speed::initWithAction error: action is nullptr!\n");
        return false;
    }
    action->retain();
    if (_innerAction != nullptr)
    {
        _innerAction->release();
    }
    _innerAction = action;
    _speed = speed;
    return true;
}

void Speed::setInnerAction(ActionInterval* action)
{
    if (action == _innerAction)
    {
        return;
    }
    if (_innerAction != nullptr)
    {
        _innerAction->release();
    }
    _innerAction = action;
    if (_innerAction != nullptr)
    {
        _innerAction->retain();
    }
}

Speed* Speed::clone() const
{
    if (_innerAction == nullptr)
    {
        return nullptr;
    }
    return Speed::create(_innerAction->clone(), _speed);
}

Speed* Speed::reverse() const
{
    if (_innerAction == nullptr)
    {
        return nullptr;
    }
    return Speed::create(_innerAction->reverse(), _speed);
}

bool Speed::isDone() const
{
    // Without an inner action there is nothing left to run.
    return _innerAction == nullptr || _innerAction->isDone();
}

void Speed::startWithTarget(Node* target)
{
    if (target == nullptr || _innerAction == nullptr)
    {
        AXLOGE("{}Speed::startWithTarget error: target({}) or _innerAction({}) is nullptr!\n",
               static_cast<const void*>(target), static_cast<const void*>(_innerAction));
        return;
    }
    Action::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void Speed::stop()
{
    if (_innerAction != nullptr)
    {
        _innerAction->stop();
    }
    Action::stop();
}

void Speed::step(float dt)
{
    if (_innerAction != nullptr)
    {
        _innerAction->step(dt * _speed);
    }
}

} // namespace ax
