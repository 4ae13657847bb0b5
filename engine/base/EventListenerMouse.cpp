/*
 * Fans mouse events out to four public callbacks by event type. The lambda installed by init
 * chooses the callback at each event, so they can be assigned after create, and clone carries all
 * four over to a new listener.
 */
#include "engine/base/EventListenerMouse.h"

#include "engine/base/EventMouse.h"

namespace ax
{

const std::string EventListenerMouse::LISTENER_ID = "__ax_mouse";

EventListenerMouse::EventListenerMouse() = default;

bool EventListenerMouse::init()
{
    auto onEvent = [this](Event* event)
    {
        auto* mouseEvent = static_cast<EventMouse*>(event);
        // A pointer avoids copying the std::function for each event, and null marks a type that
        // has no callback here.
        const std::function<void(EventMouse*)>* callback = nullptr;
        switch (mouseEvent->getMouseEventType())
        {
        case EventMouse::MouseEventType::MOUSE_DOWN:
            callback = &onMouseDown;
            break;
        case EventMouse::MouseEventType::MOUSE_UP:
            callback = &onMouseUp;
            break;
        case EventMouse::MouseEventType::MOUSE_MOVE:
            callback = &onMouseMove;
            break;
        case EventMouse::MouseEventType::MOUSE_SCROLL:
            callback = &onMouseScroll;
            break;
        default:
            break;
        }
        // Two separate cases end here: null for an unhandled event type, and an empty function for
        // a callback nobody set.
        if (callback != nullptr && *callback)
        {
            (*callback)(mouseEvent);
        }
    };
    return EventListener::init(Type::MOUSE, LISTENER_ID, onEvent);
}

EventListenerMouse* EventListenerMouse::create()
{
    auto* listener = new EventListenerMouse();
    if (!listener->init())
    {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerMouse::checkAvailable()
{
    // Registration succeeds even with all four callbacks empty; such a listener just ignores its
    // events.
    return true;
}

EventListenerMouse* EventListenerMouse::clone()
{
    auto* listener = create();
    if (listener == nullptr)
    {
        return nullptr;
    }
    listener->onMouseDown = onMouseDown;
    listener->onMouseUp = onMouseUp;
    listener->onMouseMove = onMouseMove;
    listener->onMouseScroll = onMouseScroll;
    return listener;
}

} // namespace ax
