#pragma once

#include "engine/base/Object.h"
#include "engine/base/Vec2.h"

#include <cstdint>

namespace ax
{

// One active touch. Points are in view coordinates: design units from the viewport's
// top-left corner, y growing downwards. The id is the slot the view gave the touch.
class Touch : public Object
{
public:
    Touch();

    int32_t getID() const { return _id; }
    // The mouse button that started the touch (0 left, 1 right).
    int32_t getTouchType() const { return _touchType; }
    float getCurrentForce() const { return _curForce; }
    float getMaxForce() const { return _maxForce; }

    // Each form moves the current point to the previous one and stores the new one; the
    // first call also makes the start and previous points equal to it.
    // Clears both forces and the touch type.
    void setTouchInfo(int32_t id, float x, float y);
    // Stores both forces and keeps the touch type.
    void setTouchInfo(int32_t id, float x, float y, float force, float maxForce);
    // Stores the touch type and clears both forces.
    void setTouchInfo(int32_t id, float x, float y, int32_t touchType);

    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }
    // The points converted to GL coordinates by the Director.
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    Vec2 getDelta() const;

private:
    void movePoint(int32_t id, float x, float y);

    int32_t _id = 0;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
    int32_t _touchType = 0;
    float _curForce = 0.0f;
    float _maxForce = 0.0f;
};

} // namespace ax
