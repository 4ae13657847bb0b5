/*
 * Converts matrices and points between a node's own space, its parent's and the world's. World
 * matrices are multiplied together up the _parent chain on each call, while the inverse of the
 * node's own transform is cached behind _inverseDirty. The setters store a ready matrix or an
 * extra one and mark the transform as changed. Points go in with z = 0 and come back as x and y;
 * the screen test at the end instead meets a camera ray with the z = 0 plane of local space.
 */
#include "engine/2d/Node.h"

#include "engine/2d/Camera.h"
#include "engine/base/Log.h"
#include "engine/base/Touch.h"

#include <cstring>

namespace ax
{

namespace
{

// Elements are column-major: 0, 1, 4 and 5 hold the 2D linear part, 12 and 13 the translation.
// Whatever the matrix does to z is dropped.
AffineTransform nodeAffineOf(const Mat4& m)
{
    AffineTransform t;
    t.a = m.m[0];
    t.b = m.m[1];
    t.c = m.m[4];
    t.d = m.m[5];
    t.tx = m.m[12];
    t.ty = m.m[13];
    return t;
}

Mat4 nodeMatrixOf(const AffineTransform& t)
{
    Mat4 m;
    // Eight elements are set below and the rest must be zero; the ones at 10 and 15 pass z and w
    // through unchanged.
    for (float& e : m.m)
        e = 0.0f;
    m.m[0] = t.a;
    m.m[1] = t.b;
    m.m[4] = t.c;
    m.m[5] = t.d;
    m.m[12] = t.tx;
    m.m[13] = t.ty;
    m.m[10] = 1.0f;
    m.m[15] = 1.0f;
    return m;
}

} // namespace

// The ancestor's own transform is not included, so the result maps into the ancestor's space. With
// null, or a node that is not above this one, the loop runs to the root and the result maps to the
// world.
Mat4 Node::getNodeToParentTransform(Node* ancestor) const
{
    Mat4 t = getNodeToParentTransform();
    for (const Node* p = _parent; p != nullptr && p != ancestor; p = p->_parent)
        t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getNodeToParentAffineTransform() const
{
    return nodeAffineOf(getNodeToParentTransform());
}

AffineTransform Node::getNodeToParentAffineTransform(Node* ancestor) const
{
    AffineTransform t = getNodeToParentAffineTransform();
    // Same walk as the matrix version, but the concatenation takes the child's transform first,
    // where the matrix product puts the parent on the left.
    for (const Node* p = _parent; p != nullptr && p != ancestor; p = p->_parent)
        t = AffineTransformConcat(t, p->getNodeToParentAffineTransform());
    return t;
}

void Node::setNodeToParentTransform(const Mat4& transform)
{
    _transform = transform;
    _transformDirty = false;
    _transformUpdated = true;
    ++_transformGeneration;
    // Slot 1 is what comes back when the additional transform is removed, so it has to follow the
    // new matrix.
    if (_additionalTransform)
        _additionalTransform[1] = transform;
}

// Slot 0 of _additionalTransform holds the extra matrix, slot 1 the node's transform from before
// it was added. Passing null restores slot 1 and frees both.
void Node::setAdditionalTransform(const Mat4* additionalTransform)
{
    if (!additionalTransform)
    {
        if (_additionalTransform)
        {
            _transform = _additionalTransform[1];
            delete[] _additionalTransform;
            _additionalTransform = nullptr;
        }
    }
    else
    {
        // Copied before anything is written, so a pointer into this node's own matrices still
        // gives the value it had on entry.
        const Mat4 extra = *additionalTransform;
        // The scene sets its cameras' eye transform on every pass; the same matrix again must
        // not mark the camera moved, or nothing below it could reuse last frame's culling.
        if (_additionalTransform && std::memcmp(_additionalTransform[0].m, extra.m, sizeof(extra.m)) == 0)
            return;
        if (!_additionalTransform)
        {
            _additionalTransform = new Mat4[2];
            // Saved only when the pair is first allocated; later calls replace slot 0 alone and
            // keep the transform to restore.
            _additionalTransform[1] = _transform;
        }
        _additionalTransform[0] = extra;
    }
    _inverseDirty = true;
    _additionalTransformDirty = true;
    _transformUpdated = true;
    ++_transformGeneration;
}

void Node::setAdditionalTransform(const Mat4& additionalTransform)
{
    setAdditionalTransform(&additionalTransform);
}

void Node::setAdditionalTransform(const AffineTransform& additionalTransform)
{
    const Mat4 m = nodeMatrixOf(additionalTransform);
    setAdditionalTransform(&m);
}

// Returns a reference to the cached inverse, which a later call overwrites once _inverseDirty is
// set again. Copy it to keep it across transform changes.
const Mat4& Node::getParentToNodeTransform() const
{
    RareState& rare = rareState();
    if (_inverseDirty)
    {
        rare.inverse = getNodeToParentTransform().getInversed();
        _inverseDirty = false;
    }
    return rare.inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const
{
    return nodeAffineOf(getParentToNodeTransform());
}

Mat4 Node::getNodeToWorldTransform() const
{
    return getNodeToParentTransform(nullptr);
}

AffineTransform Node::getNodeToWorldAffineTransform() const
{
    return getNodeToParentAffineTransform(nullptr);
}

// Nothing is cached here: each call walks the parents and inverts. For many points, take the
// matrix once.
Mat4 Node::getWorldToNodeTransform() const
{
    return getNodeToWorldTransform().getInversed();
}

AffineTransform Node::getWorldToNodeAffineTransform() const
{
    return AffineTransformInvert(getNodeToWorldAffineTransform());
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    Vec3 v;
    getWorldToNodeTransform().transformVector(worldPoint.x, worldPoint.y, 0.0f, 1.0f, &v);
    return Vec2(v.x, v.y);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    Vec3 v;
    getNodeToWorldTransform().transformVector(nodePoint.x, nodePoint.y, 0.0f, 1.0f, &v);
    return Vec2(v.x, v.y);
}

// Measures from the anchor instead of the node's origin: with the anchor at (50, 25) in points,
// node point (60, 30) gives (10, 5).
Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const
{
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const
{
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Vec2 Node::convertTouchToNodeSpace(Touch* touch) const
{
    if (!touch)
    {
        AXLOGE("{}Node::convertTouchToNodeSpace: no touch for node tag {}\n", _tag);
        return Vec2();
    }
    return convertToNodeSpace(touch->getLocation());
}

Vec2 Node::convertTouchToNodeSpaceAR(Touch* touch) const
{
    if (!touch)
    {
        AXLOGE("{}Node::convertTouchToNodeSpaceAR: no touch for node tag {}\n", _tag);
        return Vec2();
    }
    return convertToNodeSpaceAR(touch->getLocation());
}

Vec2 Node::getWorldPosition() const
{
    Vec3 v;
    getNodeToWorldTransform().transformVector(_anchorPoint.x * _contentSize.width,
                                              _anchorPoint.y * _contentSize.height, 0.0f, 1.0f, &v);
    return Vec2(v.x, v.y);
}

void Node::setWorldPosition(const Vec2& worldPosition)
{
    if (!_parent)
    {
        setPosition(worldPosition);
        return;
    }
    const Mat4 m = _parent->getNodeToWorldTransform();
    Vec3 v;
    // The parent's translation is subtracted by hand, and w = 0 then applies only the linear part
    // of the inverse. With the parent at (100, 50) and scale 2, world (120, 50) becomes the offset
    // (20, 0), then position (10, 0).
    m.getInversed().transformVector(worldPosition.x - m.m[12], worldPosition.y - m.m[13], 0.0f, 0.0f, &v);
    setPosition(Vec2(v.x, v.y));
}

// All four edges count as inside, so a node of zero size is still hit exactly at its origin.
bool Node::hitTest(const Vec2& worldPoint) const
{
    Vec3 q;
    getWorldToNodeTransform().transformVector(worldPoint.x, worldPoint.y, 0.0f, 1.0f, &q);
    return q.x >= 0.0f && q.x <= _contentSize.width && q.y >= 0.0f && q.y <= _contentSize.height;
}

// The result is in the parent's space and axis-aligned: for a rotated node it encloses the four
// turned corners.
Rect Node::getBoundingBox() const
{
    const Rect rect(0.0f, 0.0f, _contentSize.width, _contentSize.height);
    return RectApplyAffineTransform(rect, getNodeToParentAffineTransform());
}

Mat4 Node::computeModelViewTransform(const Mat4& parentTransform)
{
    return parentTransform * getNodeToParentTransform();
}

bool isScreenPointInLocalRect(const Vec2& point, Camera* camera, const Mat4& worldToLocal, const Rect& rect,
                              Vec3* hitPoint)
{
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!camera || !(rect.size.width > 0.0f) || !(rect.size.height > 0.0f))
        return false;
    Vec3 nearPoint = camera->unprojectGL(Vec3(point.x, point.y, -1.0f));
    Vec3 farPoint = camera->unprojectGL(Vec3(point.x, point.y, 1.0f));
    worldToLocal.transformVector(nearPoint.x, nearPoint.y, nearPoint.z, 1.0f, &nearPoint);
    worldToLocal.transformVector(farPoint.x, farPoint.y, farPoint.z, 1.0f, &farPoint);

    Vec3 normal;
    // The cross product is (0, 0, width * height), so only z matters in the dot products below.
    Vec3::cross(Vec3(rect.size.width, 0.0f, 0.0f), Vec3(0.0f, rect.size.height, 0.0f), &normal);
    const Vec3 corner(rect.origin.x, rect.origin.y, 0.0f);
    const Vec3 direction = farPoint - nearPoint;
    const float d = Vec3::dot(normal, direction);
    if (d == 0.0f)
        return false;
    // Fraction of the way from near to far where the ray meets the plane: near z = 10 and far z =
    // -30 give t = 0.25. The zero test above keeps a ray parallel to the plane from dividing by
    // zero.
    const float t = (Vec3::dot(normal, corner) - Vec3::dot(normal, nearPoint)) / d;
    const Vec3 p = nearPoint + direction * t;
    // Written even when the point lies outside the rectangle; on the earlier false returns it is
    // left untouched.
    if (hitPoint)
        *hitPoint = p;
    return p.x >= rect.origin.x && p.x <= rect.origin.x + rect.size.width && p.y >= rect.origin.y &&
           p.y <= rect.origin.y + rect.size.height;
}

} // namespace ax
