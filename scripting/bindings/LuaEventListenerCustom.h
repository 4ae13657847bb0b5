#pragma once

#include "engine/base/EventListenerCustom.h"

#include <string>

namespace ax
{

// A custom-event listener whose callback calls the Lua function stored for it under kind 37
// in the script handler registry, with the event; nothing when none is stored.
class LuaEventListenerCustom : public EventListenerCustom
{
public:
    // Autoreleased, or null when the listener does not initialise.
    static LuaEventListenerCustom* create(const std::string& eventName);

protected:
    LuaEventListenerCustom() = default;
};

} // namespace ax
