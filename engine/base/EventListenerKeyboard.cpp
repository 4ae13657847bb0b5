/*
 * Splits keyboard events between a press and a release callback: the lambda installed by init
 * reads the event's private fields as a friend and picks the callback when the event arrives.
 */
#include "engine/base/EventListenerKeyboard.h"

#include "engine/base/EventKeyboard.h"

namespace ax
{

const std::string EventListenerKeyboard::LISTENER_ID = "__ax_keyboard";

EventListenerKeyboard::EventListenerKeyboard() = default;

bool EventListenerKeyboard::init()
{
    auto onEvent = [this](Event* event)
    {
        auto* keyboardEvent = static_cast<EventKeyboard*>(event);
        // The inner check stays nested: merged into this condition, a press with no onKeyPressed
        // would fall through to the else and be reported as a release.
        if (keyboardEvent->_isPressed)
        {
            if (onKeyPressed)
            {
                onKeyPressed(keyboardEvent->_keyCode, event);
            }
        }
        else if (onKeyReleased)
        {
            onKeyReleased(keyboardEvent->_keyCode, event);
        }
    };
    return EventListener::init(Type::KEYBOARD, LISTENER_ID, onEvent);
}

EventListenerKeyboard* EventListenerKeyboard::create()
{
    auto* listener = new EventListenerKeyboard();
    if (!listener->init())
    {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerKeyboard::checkAvailable()
{
    // One callback is enough; events of the other direction are then dropped.
    return onKeyPressed || onKeyReleased;
}

EventListenerKeyboard* EventListenerKeyboard::clone()
{
    auto* listener = create();
    if (listener == nullptr)
    {
        return nullptr;
    }
    listener->onKeyPressed = onKeyPressed;
    listener->onKeyReleased = onKeyReleased;
    return listener;
}

} // namespace ax
