#pragma once

#include "engine/base/Event.h"

#include <cstdint>

namespace ax
{

class Controller;

// A game-controller event. Only scripts build these; no native code produces them.
class EventController : public Event
{
public:
    // The number scripts pass; the engine only carries it.
    using ControllerEventType = int32_t;

    // A key event: the controller counts as connected.
    EventController(ControllerEventType type, Controller* controller, int32_t keyCode);
    // A connection event: the key code is 0.
    EventController(ControllerEventType type, Controller* controller, bool isConnected);

    ControllerEventType getControllerEventType() const { return _controllerEventType; }
    Controller* getController() const { return _controller; }
    int32_t getKeyCode() const { return _keyCode; }
    void setKeyCode(int32_t keyCode) { _keyCode = keyCode; }
    bool isConnected() const { return _isConnected; }
    void setConnectStatus(bool isConnected) { _isConnected = isConnected; }

private:
    ControllerEventType _controllerEventType;
    Controller* _controller;
    int32_t _keyCode;
    bool _isConnected;
};

} // namespace ax
