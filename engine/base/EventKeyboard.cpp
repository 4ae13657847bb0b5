/*
 * Tags the event as KEYBOARD and stores key code and direction unchanged.
 */
#include "engine/base/EventKeyboard.h"

namespace ax
{

EventKeyboard::EventKeyboard(KeyCode keyCode, bool isPressed)
    : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(isPressed)
{
}

} // namespace ax
