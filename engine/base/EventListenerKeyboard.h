#pragma once

#include "engine/base/EventListener.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ax
{

class Event;

// Pressed keys reach onKeyPressed, released ones onKeyReleased; either may be left empty.
class EventListenerKeyboard : public EventListener
{
public:
    static const std::string LISTENER_ID;

    static EventListenerKeyboard* create();

    bool checkAvailable() override;
    EventListenerKeyboard* clone() override;

    std::function<void(int32_t keyCode, Event*)> onKeyPressed;
    std::function<void(int32_t keyCode, Event*)> onKeyReleased;

    // Scripts construct listeners with new and then call init.
    EventListenerKeyboard();
    bool init();
};

} // namespace ax
