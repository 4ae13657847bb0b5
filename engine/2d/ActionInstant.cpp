#include "engine/2d/ActionInstant.h"

#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"

namespace ax
{

namespace
{

// The create convention: autoreleased on success, destroyed and null on failure.
template <class T>
T* actionInstantFinish(T* action, bool initialised)
{
    if (!initialised)
    {
        action->release();
        return nullptr;
    }
    action->autorelease();
    return action;
}

} // namespace

bool ActionInstant::isDone() const
{
    return _done;
}

void ActionInstant::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float /*dt*/)
{
    update(1.0f);
}

void ActionInstant::update(float /*t*/)
{
    _done = true;
}

// Show

Show* Show::create()
{
    return actionInstantFinish(new Show(), true);
}

void Show::update(float t)
{
    ActionInstant::update(t);
    if (_target != nullptr)
    {
        _target->setVisible(true);
    }
}

ActionInstant* Show::reverse() const
{
    return Hide::create();
}

Show* Show::clone() const
{
    return Show::create();
}

// Hide

Hide* Hide::create()
{
    return actionInstantFinish(new Hide(), true);
}

void Hide::update(float t)
{
    ActionInstant::update(t);
    if (_target != nullptr)
    {
        _target->setVisible(false);
    }
}

ActionInstant* Hide::reverse() const
{
    return Show::create();
}

Hide* Hide::clone() const
{
    return Hide::create();
}

// ToggleVisibility

ToggleVisibility* ToggleVisibility::create()
{
    return actionInstantFinish(new ToggleVisibility(), true);
}

void ToggleVisibility::update(float t)
{
    ActionInstant::update(t);
    if (_target != nullptr)
    {
        _target->setVisible(!_target->isVisible());
    }
}

ToggleVisibility* ToggleVisibility::reverse() const
{
    return ToggleVisibility::create();
}

ToggleVisibility* ToggleVisibility::clone() const
{
    return ToggleVisibility::create();
}

// RemoveSelf

RemoveSelf* RemoveSelf::create(bool cleanup)
{
    auto* action = new RemoveSelf();
    return actionInstantFinish(action, action->init(cleanup));
}

bool RemoveSelf::init(bool cleanup)
{
    _cleanup = cleanup;
    return true;
}

void RemoveSelf::update(float t)
{
    ActionInstant::update(t);
    if (_target != nullptr)
    {
        _target->removeFromParentAndCleanup(_cleanup);
    }
}

RemoveSelf* RemoveSelf::reverse() const
{
    return RemoveSelf::create(_cleanup);
}

RemoveSelf* RemoveSelf::clone() const
{
    return RemoveSelf::create(_cleanup);
}

// FlipX

FlipX* FlipX::create(bool x)
{
    auto* action = new FlipX();
    return actionInstantFinish(action, action->initWithFlipX(x));
}

bool FlipX::initWithFlipX(bool x)
{
    _flipX = x;
    return true;
}

void FlipX::update(float t)
{
    ActionInstant::update(t);
    // Only sprites flip; any other node is left as it is.
    if (auto* sprite = dynamic_cast<Sprite*>(_target.get()))
        sprite->setFlippedX(_flipX);
}

FlipX* FlipX::reverse() const
{
    return FlipX::create(!_flipX);
}

FlipX* FlipX::clone() const
{
    return FlipX::create(_flipX);
}

// FlipY

FlipY* FlipY::create(bool y)
{
    auto* action = new FlipY();
    return actionInstantFinish(action, action->initWithFlipY(y));
}

bool FlipY::initWithFlipY(bool y)
{
    _flipY = y;
    return true;
}

void FlipY::update(float t)
{
    ActionInstant::update(t);
    // Only sprites flip; any other node is left as it is.
    if (auto* sprite = dynamic_cast<Sprite*>(_target.get()))
        sprite->setFlippedY(_flipY);
}

FlipY* FlipY::reverse() const
{
    return FlipY::create(!_flipY);
}

FlipY* FlipY::clone() const
{
    return FlipY::create(_flipY);
}

// Place

Place* Place::create(const Vec2& pos)
{
    auto* action = new Place();
    return actionInstantFinish(action, action->initWithPosition(pos));
}

bool Place::initWithPosition(const Vec2& pos)
{
    _position = pos;
    return true;
}

void Place::update(float t)
{
    ActionInstant::update(t);
    if (_target != nullptr)
    {
        _target->setPosition(_position);
    }
}

Place* Place::reverse() const
{
    return clone();
}

Place* Place::clone() const
{
    return Place::create(_position);
}

// CallFunc

CallFunc* CallFunc::create(const std::function<void()>& func)
{
    auto* action = new CallFunc();
    return actionInstantFinish(action, action->initWithFunction(func));
}

bool CallFunc::initWithFunction(const std::function<void()>& func)
{
    _function = func;
    return true;
}

void CallFunc::execute()
{
    if (_function)
    {
        _function();
    }
}

void CallFunc::update(float t)
{
    ActionInstant::update(t);
    execute();
}

CallFunc* CallFunc::reverse() const
{
    return clone();
}

CallFunc* CallFunc::clone() const
{
    auto* action = new CallFunc();
    if (_function)
    {
        action->initWithFunction(_function);
    }
    return actionInstantFinish(action, true);
}

// CallFuncN

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& func)
{
    auto* action = new CallFuncN();
    return actionInstantFinish(action, action->initWithFunction(func));
}

bool CallFuncN::initWithFunction(const std::function<void(Node*)>& func)
{
    _functionN = func;
    return true;
}

void CallFuncN::execute()
{
    if (_functionN)
    {
        _functionN(_target);
    }
}

CallFuncN* CallFuncN::reverse() const
{
    return clone();
}

CallFuncN* CallFuncN::clone() const
{
    auto* action = new CallFuncN();
    if (_functionN)
    {
        action->initWithFunction(_functionN);
    }
    return actionInstantFinish(action, true);
}

} // namespace ax
