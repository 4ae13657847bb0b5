#pragma once

#include "engine/base/Event.h"

#include <cstdint>

namespace ax
{

// A key went down (also once per auto-repeat) or up. The key code is the engine's own
// number for the key, the one scripts compare against.
class EventKeyboard : public Event
{
public:
    using KeyCode = int32_t;

    EventKeyboard(KeyCode keyCode, bool isPressed);

    KeyCode getKeyCode() const { return _keyCode; }
    bool isPressed() const { return _isPressed; }

private:
    KeyCode _keyCode;
    bool _isPressed;

    friend class EventListenerKeyboard;
};

} // namespace ax
