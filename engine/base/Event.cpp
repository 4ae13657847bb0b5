/*
 * Sets an event's type, the base of every concrete event.
 */
#include "engine/base/Event.h"

namespace ax
{

Event::Event(Type type) : _type(type) {}

Event::~Event() = default;

} // namespace ax
