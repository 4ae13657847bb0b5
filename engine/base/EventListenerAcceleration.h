/*
 * Declares the listener for acceleration events, whose public callback receives the acceleration
 * data and the event; it can be assigned after create, because it is looked up each time an event
 * arrives.
 */
#pragma once

#include "engine/base/EventListener.h"

#include <functional>
#include <string>

namespace ax
{

class Event;
struct Acceleration;

class EventListenerAcceleration : public EventListener
{
public:
    static const std::string LISTENER_ID;

    static EventListenerAcceleration* create();

    bool checkAvailable() override;
    EventListenerAcceleration* clone() override;

    std::function<void(Acceleration*, Event*)> onAccelerationEvent;

    // Scripts construct listeners with new and then call init.
    EventListenerAcceleration();
    bool init();
    bool init(const std::function<void(Acceleration*, Event*)>& callback);
};

} // namespace ax
