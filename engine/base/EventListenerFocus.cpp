/*
 * Turns a focus event into a call with its two widgets: init installs the casting lambda, and the
 * public callback is read when an event arrives, so it is assigned after create.
 */
#include "engine/base/EventListenerFocus.h"

#include "engine/base/EventFocus.h"

namespace ax
{

const std::string EventListenerFocus::LISTENER_ID = "__ax_focus_event";

EventListenerFocus::EventListenerFocus() = default;

bool EventListenerFocus::init()
{
    auto onEvent = [this](Event* event)
    {
        auto* focusEvent = static_cast<EventFocus*>(event);
        if (onFocusChanged)
        {
            onFocusChanged(focusEvent->getWidgetLoseFocus(), focusEvent->getWidgetGetFocus());
        }
    };
    return EventListener::init(Type::FOCUS, LISTENER_ID, onEvent);
}

EventListenerFocus* EventListenerFocus::create()
{
    auto* listener = new EventListenerFocus();
    if (!listener->init())
    {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerFocus::checkAvailable()
{
    // The callback must be set before registration, or the listener is refused.
    return static_cast<bool>(onFocusChanged);
}

EventListenerFocus* EventListenerFocus::clone()
{
    auto* listener = create();
    if (listener == nullptr)
    {
        return nullptr;
    }
    // Only the user callback is copied; the lambda from create already points at the clone.
    listener->onFocusChanged = onFocusChanged;
    return listener;
}

} // namespace ax
