/*
 * Adapts a custom-event callback to the base listener. The event name becomes the listener id, so
 * routing by id does the matching and the stored lambda only casts and forwards.
 */
#include "engine/base/EventListenerCustom.h"

#include "engine/base/EventCustom.h"

namespace ax
{

EventListenerCustom::EventListenerCustom() = default;

bool EventListenerCustom::init(const ListenerID& listenerId,
                               const std::function<void(EventCustom*)>& callback)
{
    _onCustomEvent = callback;
    auto onEvent = [this](Event* event)
    {
        if (_onCustomEvent)
        {
            _onCustomEvent(static_cast<EventCustom*>(event));
        }
    };
    return EventListener::init(Type::CUSTOM, listenerId, onEvent);
}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const std::function<void(EventCustom*)>& callback)
{
    auto* listener = new EventListenerCustom();
    if (!listener->init(eventName, callback))
    {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerCustom::checkAvailable()
{
    // The first test fails until init has run, the second when init was given an empty callback.
    return _onEvent && _onCustomEvent;
}

EventListenerCustom* EventListenerCustom::clone()
{
    // Going through create binds a new lambda to the clone.
    return create(_listenerID, _onCustomEvent);
}

} // namespace ax
