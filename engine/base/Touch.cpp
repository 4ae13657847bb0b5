/*
 * Records a touch's start, previous and current points in view coordinates, with each update
 * passing through one shared step, and converts them through the Director only when a GL location
 * is asked for.
 */
#include "engine/base/Touch.h"

#include "engine/base/Director.h"

namespace ax
{

Touch::Touch() = default;

void Touch::movePoint(int32_t id, float x, float y)
{
    _id = id;
    _prevPoint = _point;
    _point = Vec2(x, y);
    // After updates at x 10, 15 and 20 the start stays 10 and the previous is 15; after the first
    // alone all three are 10, so the delta is zero.
    if (!_startPointCaptured)
    {
        _startPoint = _point;
        _prevPoint = _point;
        _startPointCaptured = true;
    }
}

void Touch::setTouchInfo(int32_t id, float x, float y)
{
    movePoint(id, x, y);
    _curForce = 0.0f;
    _maxForce = 0.0f;
    _touchType = 0;
}

void Touch::setTouchInfo(int32_t id, float x, float y, float force, float maxForce)
{
    movePoint(id, x, y);
    _curForce = force;
    _maxForce = maxForce;
}

void Touch::setTouchInfo(int32_t id, float x, float y, int32_t touchType)
{
    movePoint(id, x, y);
    _touchType = touchType;
    _curForce = 0.0f;
    _maxForce = 0.0f;
}

Vec2 Touch::getLocation() const
{
    return Director::getInstance()->convertToGL(_point);
}

Vec2 Touch::getPreviousLocation() const
{
    return Director::getInstance()->convertToGL(_prevPoint);
}

Vec2 Touch::getStartLocation() const
{
    return Director::getInstance()->convertToGL(_startPoint);
}

Vec2 Touch::getDelta() const
{
    return getLocation() - getPreviousLocation();
}

} // namespace ax
