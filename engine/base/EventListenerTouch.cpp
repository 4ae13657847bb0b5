/*
 * Builds and copies the two kinds of touch listener. Each create runs the constructor, then init,
 * which passes the type and LISTENER_ID to the base, and hands back an autoreleased object or
 * null. clone goes through create as well, so a copy passes the same init before the callbacks are
 * assigned to it.
 */
#include "engine/base/EventListenerTouch.h"

namespace ax
{

const std::string EventListenerTouchOneByOne::LISTENER_ID = "__ax_touch_one_by_one";
const std::string EventListenerTouchAllAtOnce::LISTENER_ID = "__ax_touch_all_at_once";

EventListenerTouchOneByOne::EventListenerTouchOneByOne() = default;

bool EventListenerTouchOneByOne::init()
{
    return EventListener::init(Type::TOUCH_ONE_BY_ONE, LISTENER_ID, nullptr);
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create()
{
    auto* listener = new EventListenerTouchOneByOne();
    if (!listener->init())
    {
        // autorelease has not run yet, so the object is still owned here and has to be deleted by
        // hand.
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerTouchOneByOne::checkAvailable()
{
    // Only onTouchBegan is required: it decides which touches are claimed, and the other three
    // callbacks follow claimed touches alone.
    return static_cast<bool>(onTouchBegan);
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone()
{
    auto* listener = create();
    if (listener == nullptr)
    {
        return nullptr;
    }
    listener->onTouchBegan = onTouchBegan;
    listener->onTouchMoved = onTouchMoved;
    listener->onTouchEnded = onTouchEnded;
    listener->onTouchCancelled = onTouchCancelled;
    listener->_claimedTouches = _claimedTouches;
    listener->_needSwallow = _needSwallow;
    return listener;
}

EventListenerTouchAllAtOnce::EventListenerTouchAllAtOnce() = default;

bool EventListenerTouchAllAtOnce::init()
{
    return EventListener::init(Type::TOUCH_ALL_AT_ONCE, LISTENER_ID, nullptr);
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create()
{
    auto* listener = new EventListenerTouchAllAtOnce();
    if (!listener->init())
    {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerTouchAllAtOnce::checkAvailable()
{
    // One callback of the four is enough here, since no claim has to come first.
    return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone()
{
    auto* listener = create();
    if (listener == nullptr)
    {
        return nullptr;
    }
    listener->onTouchesBegan = onTouchesBegan;
    listener->onTouchesMoved = onTouchesMoved;
    listener->onTouchesEnded = onTouchesEnded;
    listener->onTouchesCancelled = onTouchesCancelled;
    return listener;
}

} // namespace ax
