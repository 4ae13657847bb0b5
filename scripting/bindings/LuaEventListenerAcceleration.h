#pragma once

#include "engine/base/EventListenerAcceleration.h"

namespace ax
{

// An acceleration listener whose callback calls the Lua function stored for it under kind
// 36 in the script handler registry, with the event and the acceleration's x, y, z and
// timestamp; nothing when none is stored.
class LuaEventListenerAcceleration : public EventListenerAcceleration
{
public:
    // Autoreleased, or null when the listener does not initialise.
    static LuaEventListenerAcceleration* create();

protected:
    LuaEventListenerAcceleration() = default;
};

} // namespace ax
