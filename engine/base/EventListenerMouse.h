#pragma once

#include "engine/base/EventListener.h"

#include <functional>
#include <string>

namespace ax
{

class EventMouse;

// One callback per mouse event type; a listener with none set is still accepted.
class EventListenerMouse : public EventListener
{
public:
    static const std::string LISTENER_ID;

    static EventListenerMouse* create();

    bool checkAvailable() override;
    EventListenerMouse* clone() override;

    std::function<void(EventMouse*)> onMouseDown;
    std::function<void(EventMouse*)> onMouseUp;
    std::function<void(EventMouse*)> onMouseMove;
    std::function<void(EventMouse*)> onMouseScroll;

    // Scripts construct listeners with new and then call init.
    EventListenerMouse();
    bool init();
};

} // namespace ax
