/*
 * Sets up the common listener state; init returns true in every case and leaves fixed priority and
 * associated node untouched.
 */
#include "engine/base/EventListener.h"

namespace ax
{

EventListener::EventListener() = default;

EventListener::~EventListener() = default;

bool EventListener::init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback)
{
    _onEvent = callback;
    _type = type;
    _listenerID = listenerID;
    _isRegistered = false;
    _paused = false;
    _isEnabled = true;
    return true;
}

} // namespace ax
