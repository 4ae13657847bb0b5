/*
 * Adapts a typed acceleration callback to the base class's generic one: init stores a lambda that
 * casts the event and forwards its data, create hands out an autoreleased listener, and clone
 * copies the callback into a fresh one.
 */
#include "engine/base/EventListenerAcceleration.h"

#include "engine/base/EventAcceleration.h"

namespace ax
{

const std::string EventListenerAcceleration::LISTENER_ID = "__ax_acceleration";

EventListenerAcceleration::EventListenerAcceleration() = default;

bool EventListenerAcceleration::init()
{
    auto onEvent = [this](Event* event)
    {
        auto* accelerationEvent = static_cast<EventAcceleration*>(event);
        // Read at each event, so the callback may be set or replaced after init; while empty,
        // events are ignored.
        if (onAccelerationEvent)
        {
            onAccelerationEvent(&accelerationEvent->_acc, event);
        }
    };
    return EventListener::init(Type::ACCELERATION, LISTENER_ID, onEvent);
}

bool EventListenerAcceleration::init(const std::function<void(Acceleration*, Event*)>& callback)
{
    onAccelerationEvent = callback;
    return init();
}

EventListenerAcceleration* EventListenerAcceleration::create()
{
    auto* listener = new EventListenerAcceleration();
    if (!listener->init())
    {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerAcceleration::checkAvailable()
{
    return true;
}

EventListenerAcceleration* EventListenerAcceleration::clone()
{
    auto* listener = create();
    if (listener == nullptr)
    {
        return nullptr;
    }
    // The base callback is not copied: its lambda captured this listener, and create gave the
    // clone its own.
    listener->onAccelerationEvent = onAccelerationEvent;
    return listener;
}

} // namespace ax
