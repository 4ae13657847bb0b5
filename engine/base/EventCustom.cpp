/*
 * Builds a custom event that keeps its own copy of the name.
 */
#include "engine/base/EventCustom.h"

namespace ax
{

EventCustom::EventCustom(std::string_view eventName) : Event(Type::CUSTOM), _eventName(eventName) {}

} // namespace ax
