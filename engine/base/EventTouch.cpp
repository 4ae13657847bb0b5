/*
 * Creates a touch event with room reserved for MAX_TOUCHES pointers.
 */
#include "engine/base/EventTouch.h"

namespace ax
{

EventTouch::EventTouch() : Event(Type::TOUCH)
{
    _touches.reserve(MAX_TOUCHES);
}

} // namespace ax
