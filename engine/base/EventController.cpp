/*
 * Builds controller events in two forms, picked by the third argument's type: an int32_t gives a
 * connected key event, a bool a connection event with key code 0.
 */
#include "engine/base/EventController.h"

namespace ax
{

EventController::EventController(ControllerEventType type, Controller* controller, int32_t keyCode)
    : Event(Type::GAME_CONTROLLER), _controllerEventType(type), _controller(controller), _keyCode(keyCode),
      _isConnected(true)
{
}

EventController::EventController(ControllerEventType type, Controller* controller, bool isConnected)
    : Event(Type::GAME_CONTROLLER), _controllerEventType(type), _controller(controller), _keyCode(0),
      _isConnected(isConnected)
{
}

} // namespace ax
