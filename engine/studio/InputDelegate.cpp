/*
 * Turns the enabled flags into listeners registered with the Director's event dispatcher, whose
 * callbacks forward to the virtual handlers. Each setter stores its flag, removes the old listener
 * if there is one, and registers a new one when switched on. Touch listeners also depend on the
 * mode and the priority, so changing either while touch is on runs the touch setter off and on
 * again. A listener pointer is non-null only while its input is enabled.
 */
#include "engine/studio/InputDelegate.h"

#include "engine/base/Director.h"
#include "engine/base/DirectorInstance.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerAcceleration.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerTouch.h"

namespace axstudio
{

namespace
{

// Removes the listener, if any, and forgets it: the dispatcher released its reference. Without
// a Director its dispatcher and listeners are gone already; none is made to remove from.
void inputDelegateRemove(ax::EventListener*& listener)
{
    if (listener == nullptr)
        return;
    if (ax::Director* director = ax::getExistingDirector())
        director->getEventDispatcher()->removeEventListener(listener);
    // The parameter is a reference to the member, so this clears the member itself and a second
    // removal does nothing.
    listener = nullptr;
}

} // namespace

InputDelegate::~InputDelegate()
{
    // The callbacks capture this object's address; a listener left registered would call into a
    // destroyed delegate.
    inputDelegateRemove(_touchListener);
    inputDelegateRemove(_keyboardListener);
    inputDelegateRemove(_accelerometerListener);
}

void InputDelegate::setTouchEnabled(bool enabled)
{
    // Enabling twice would register a second listener and lose the pointer to the first, which
    // could then no longer be removed.
    if (enabled == _touchEnabled)
        return;
    _touchEnabled = enabled;
    if (!enabled)
    {
        inputDelegateRemove(_touchListener);
        return;
    }
    ax::EventListener* listener = nullptr;
    if (_touchMode != 0)
    {
        auto* oneByOne = ax::EventListenerTouchOneByOne::create();
        oneByOne->setSwallowTouches(true);
        oneByOne->onTouchBegan = [this](ax::Touch* touch, ax::Event* event)
        { return onTouchBegan(touch, event); };
        oneByOne->onTouchMoved = [this](ax::Touch* touch, ax::Event* event) { onTouchMoved(touch, event); };
        oneByOne->onTouchEnded = [this](ax::Touch* touch, ax::Event* event) { onTouchEnded(touch, event); };
        oneByOne->onTouchCancelled = [this](ax::Touch* touch, ax::Event* event)
        { onTouchCancelled(touch, event); };
        listener = oneByOne;
    }
    else
    {
        auto* allAtOnce = ax::EventListenerTouchAllAtOnce::create();
        allAtOnce->onTouchesBegan = [this](const std::vector<ax::Touch*>& touches, ax::Event* event)
        { onTouchesBegan(touches, event); };
        allAtOnce->onTouchesMoved = [this](const std::vector<ax::Touch*>& touches, ax::Event* event)
        { onTouchesMoved(touches, event); };
        allAtOnce->onTouchesEnded = [this](const std::vector<ax::Touch*>& touches, ax::Event* event)
        { onTouchesEnded(touches, event); };
        allAtOnce->onTouchesCancelled = [this](const std::vector<ax::Touch*>& touches, ax::Event* event)
        { onTouchesCancelled(touches, event); };
        listener = allAtOnce;
    }
    // Among fixed priorities the dispatcher serves lower numbers first, and negative ones come
    // before scene-graph listeners.
    ax::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener,
                                                                                         _touchPriority);
    _touchListener = listener;
}

void InputDelegate::setAccelerometerEnabled(bool enabled)
{
    if (enabled == _accelerometerEnabled)
        return;
    _accelerometerEnabled = enabled;
    // When switching on, the pointer is already null and this does nothing; it does its work when
    // switching off.
    inputDelegateRemove(_accelerometerListener);
    if (!enabled)
        return;
    auto* listener = ax::EventListenerAcceleration::create();
    listener->onAccelerationEvent = [this](ax::Acceleration* acceleration, ax::Event* event)
    { onAcceleration(acceleration, event); };
    ax::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -1);
    _accelerometerListener = listener;
}

void InputDelegate::setKeypadEnabled(bool enabled)
{
    if (enabled == _keypadEnabled)
        return;
    _keypadEnabled = enabled;
    inputDelegateRemove(_keyboardListener);
    if (!enabled)
        return;
    auto* listener = ax::EventListenerKeyboard::create();
    listener->onKeyPressed = [this](KeyCode key, ax::Event* event) { onKeyPressed(key, event); };
    listener->onKeyReleased = [this](KeyCode key, ax::Event* event) { onKeyReleased(key, event); };
    ax::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -1);
    _keyboardListener = listener;
}

void InputDelegate::setTouchMode(int mode)
{
    if (mode == _touchMode)
        return;
    // Stored before touch is restarted, because setTouchEnabled reads the mode to choose the
    // listener's kind. With touch off the new mode just waits for the next enabling.
    _touchMode = mode;
    if (_touchEnabled)
    {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void InputDelegate::setTouchPriority(int priority)
{
    if (priority == _touchPriority)
        return;
    _touchPriority = priority;
    if (_touchEnabled)
    {
        // Off and on is needed since setTouchEnabled ignores a call that changes nothing. Going
        // from -1 to -5 removes the listener at -1 and registers a new one at -5.
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

} // namespace axstudio
