#pragma once

#include "engine/base/EventListener.h"

#include <functional>
#include <string>

namespace ax
{

class EventCustom;

// Listens for custom events of one name; the name is its listener id.
class EventListenerCustom : public EventListener
{
public:
    static EventListenerCustom* create(const std::string& eventName,
                                       const std::function<void(EventCustom*)>& callback);

    bool checkAvailable() override;
    EventListenerCustom* clone() override;

    // Scripts construct listeners with new.
    EventListenerCustom();

protected:
    bool init(const ListenerID& listenerId, const std::function<void(EventCustom*)>& callback);

    std::function<void(EventCustom*)> _onCustomEvent;
};

} // namespace ax
