/*
 * Builds a look-at matrix from an eye, a centre and an up vector and gives it to the target node
 * as an extra transform. Each setter stores its vector and rebuilds the matrix at once, so the
 * order of the setters does not affect the final result. Progress plays no part here, since update
 * is empty.
 */
#include "engine/2d/ActionCamera.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/Node.h"
#include "engine/base/Mat4.h"

#include <cmath>

namespace ax
{

void ActionCamera::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
}

ActionCamera* ActionCamera::clone() const
{
    auto* action = new ActionCamera();
    action->autorelease();
    return action;
}

ActionInterval* ActionCamera::reverse() const
{
    // ReverseTime holds a clone of what it is given.
    return ReverseTime::create(const_cast<ActionCamera*>(this));
}

void ActionCamera::update(float /*time*/) {}

void ActionCamera::setEye(const Vec3& eye)
{
    _eye = eye;
    updateTransform();
}

void ActionCamera::setEye(float x, float y, float z)
{
    setEye(Vec3(x, y, z));
}

void ActionCamera::setCenter(const Vec3& center)
{
    _center = center;
    updateTransform();
}

void ActionCamera::setUp(const Vec3& up)
{
    _up = up;
    updateTransform();
}

void ActionCamera::updateTransform()
{
    if (!_target)
        return;
    Mat4 lookAt;
    Mat4::createLookAt(_eye, _center, _up, &lookAt);
    const Vec2& anchor = _target->getAnchorPointInPoints();
    Mat4 transform = lookAt;
    // With an anchor of (50, 20) the look-at matrix is set between translations by +50, +20 and
    // -50, -20. At the origin both would be identity, so the products are skipped.
    if (anchor.x != 0.0f || anchor.y != 0.0f)
    {
        Mat4 to;
        Mat4 back;
        Mat4::createTranslation(anchor.x, anchor.y, 0.0f, &to);
        Mat4::createTranslation(-anchor.x, -anchor.y, 0.0f, &back);
        Mat4 toLookAt;
        Mat4::multiply(to, lookAt, &toLookAt);
        Mat4::multiply(toLookAt, back, &transform);
    }
    _target->setAdditionalTransform(transform);
}

} // namespace ax
