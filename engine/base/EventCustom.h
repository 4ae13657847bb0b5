#pragma once

#include "engine/base/Event.h"

#include <string>
#include <string_view>

namespace ax
{

// A named event; listeners registered for the name receive it. The user data is only
// carried: the event neither owns nor copies what it points at.
class EventCustom : public Event
{
public:
    explicit EventCustom(std::string_view eventName);

    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }
    const std::string& getEventName() const { return _eventName; }

private:
    void* _userData = nullptr;
    std::string _eventName;
};

} // namespace ax
