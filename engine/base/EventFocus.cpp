/*
 * Tags the event as FOCUS and keeps both widget pointers, null included.
 */
#include "engine/base/EventFocus.h"

namespace ax
{

EventFocus::EventFocus(ui::Widget* widgetLoseFocus, ui::Widget* widgetGetFocus)
    : Event(Type::FOCUS), _widgetGetFocus(widgetGetFocus), _widgetLoseFocus(widgetLoseFocus)
{
}

} // namespace ax
