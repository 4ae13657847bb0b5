/*
 * Keeps the first and the last two pointer positions in view coordinates, and converts them
 * through the Director each time a GL position or delta is asked for.
 */
#include "engine/base/EventMouse.h"

#include "engine/base/Director.h"

namespace ax
{

EventMouse::EventMouse(MouseEventType mouseEventType) : Event(Type::MOUSE), _mouseEventType(mouseEventType) {}

void EventMouse::setMouseInfo(float x, float y, MouseButton button)
{
    // Must run before _point is overwritten: after (10, 20) and then (13, 24), the previous point
    // is (10, 20).
    _prevPoint = _point;
    _point = Vec2(x, y);
    _mouseButton = button;
    if (!_startPointCaptured)
    {
        _startPoint = _point;
        _startPointCaptured = true;
    }
}

Vec2 EventMouse::getLocation() const
{
    return Director::getInstance()->convertToGL(_point);
}

Vec2 EventMouse::getPreviousLocation() const
{
    return Director::getInstance()->convertToGL(_prevPoint);
}

Vec2 EventMouse::getStartLocation() const
{
    return Director::getInstance()->convertToGL(_startPoint);
}

Vec2 EventMouse::getDelta() const
{
    return getLocation() - getPreviousLocation();
}

} // namespace ax
