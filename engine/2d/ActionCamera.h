#pragma once

#include "engine/2d/ActionInterval.h"
#include "engine/base/Vec3.h"

namespace ax
{

// Points its target like a camera: the look-at matrix of eye, centre and up becomes the
// target's additional transform, about the target's anchor point. It touches no Camera node.
//
// - The setters apply the transform at once when the action has a target; without one they
//   store the value only, and the next setter or orbit step with a target applies it.
// - clone gives a fresh, default camera action.
class ActionCamera : public ActionInterval
{
public:
    ActionCamera() = default;

    void setEye(const Vec3& eye);
    void setEye(float x, float y, float z);
    void setCenter(const Vec3& center);
    void setUp(const Vec3& up);
    const Vec3& getEye() const { return _eye; }
    const Vec3& getCenter() const { return _center; }
    const Vec3& getUp() const { return _up; }

    void startWithTarget(Node* target) override;
    ActionCamera* clone() const override;
    ActionInterval* reverse() const override;
    void update(float time) override;

protected:
    void updateTransform();

    Vec3 _center{0.0f, 0.0f, 0.0f};
    Vec3 _eye{0.0f, 0.0f, 1.1920929e-07f};
    Vec3 _up{0.0f, 1.0f, 0.0f};
};

} // namespace ax
