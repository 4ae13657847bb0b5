/*
 * Ties a callback to the events of one manager: init registers a lambda with the base listener
 * under the name made from the manager's address, and the lambda narrows each event before it
 * passes it on.
 */
#include "game/resources/EventListenerAssetsManagerEx.h"

namespace ax::extension
{

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::create(AssetsManagerEx* manager,
                                                                   const Callback& callback)
{
    auto* listener = new EventListenerAssetsManagerEx();
    if (!listener->init(manager, callback))
    {
        // Not yet autoreleased at this point, so delete is the one release it gets.
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

EventListenerAssetsManagerEx::EventListenerAssetsManagerEx() = default;

EventListenerAssetsManagerEx::~EventListenerAssetsManagerEx() = default;

bool EventListenerAssetsManagerEx::init(const AssetsManagerEx* manager, const Callback& callback)
{
    _assetsManagerEx = manager;
    _onAssetsManagerExEvent = callback;
    return EventListenerCustom::init(assetsManagerEventName(manager),
                                     [this](EventCustom* event)
                                     {
                                         // A custom event of another class sent under this name
                                         // becomes null here, and the callback is still called
                                         // with it.
                                         auto* updateEvent = dynamic_cast<EventAssetsManagerEx*>(event);
                                         if (_onAssetsManagerExEvent)
                                             _onAssetsManagerExEvent(updateEvent);
                                     });
}

bool EventListenerAssetsManagerEx::checkAvailable()
{
    return EventListenerCustom::checkAvailable() && _assetsManagerEx != nullptr && _onAssetsManagerExEvent;
}

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::clone()
{
    // Going through create gives the copy a lambda of its own; the present one captures this and
    // would call into the original.
    return create(const_cast<AssetsManagerEx*>(_assetsManagerEx), _onAssetsManagerExEvent);
}

} // namespace ax::extension
