#pragma once

#include "engine/base/EventListener.h"

#include <functional>
#include <string>

namespace ax
{

namespace ui
{
class Widget;
}

// Called with the widget losing focus first and the widget getting focus second.
class EventListenerFocus : public EventListener
{
public:
    static const std::string LISTENER_ID;

    static EventListenerFocus* create();

    bool checkAvailable() override;
    EventListenerFocus* clone() override;

    std::function<void(ui::Widget*, ui::Widget*)> onFocusChanged;

    // Scripts construct listeners with new and then call init.
    EventListenerFocus();
    bool init();
};

} // namespace ax
