/*
 * Keeps a tree of nodes with position, rotation, scale, colour and opacity, and draws it by
 * visiting from the root down. Geometry setters store a value and mark the node dirty; the next
 * visit rebuilds its local matrix, multiplies it by the parent's and passes flags down, so that
 * clean nodes reuse their cached matrix. onEnter and onExit resume and pause what the node has
 * registered with the scheduler, action manager and event dispatcher, on which it holds
 * references. Destruction hands held objects to releaseHeld, which frees deep trees in a loop
 * instead of by recursion.
 */
#include "engine/2d/Node.h"

#include "engine/2d/Action.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Component.h"
#include "engine/2d/ComponentContainer.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "engine/renderer/backend/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ax
{

namespace
{

// Shared by all nodes: updateOrderOfArrival takes the next number from it, which settles the order
// of siblings with the same local z.
uint32_t nodeGlobalOrderOfArrival = 0;
// Nodes between onEnter and onExit. It changes only together with a test of _running, so a
// repeated onEnter or onExit does not count twice.
int nodeAttachedNodeCount = 0;

constexpr float kNodeEpsilon = 1.1920929e-07f;
constexpr float kNodeDegToRad = 0.017453292f;
constexpr float kNodeIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kNodeRadToDeg = 57.29578f;

float nodeCos(float radians)
{
    return static_cast<float>(std::cos(static_cast<double>(radians)));
}

float nodeSin(float radians)
{
    return static_cast<float>(std::sin(static_cast<double>(radians)));
}

void nodeRemoveScriptHandler(int handler)
{
    if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine())
        engine->removeScriptHandler(handler);
}

uint8_t nodeModulate(uint8_t value, uint8_t parent)
{
    // The division is done in double and the fraction dropped: 200 under a parent of 128 gives
    // 100.39, stored as 100. A parent of 255 leaves the value as it is.
    return static_cast<uint8_t>(static_cast<double>(value) * parent / 255.0);
}

// Lower z first, then earlier arrival. Equal elements must compare false both ways, as std::sort
// requires a strict order.
bool nodeChildOrderLess(const Node* a, const Node* b)
{
    if (a->getLocalZOrder() != b->getLocalZOrder())
        return a->getLocalZOrder() < b->getLocalZOrder();
    return a->getOrderOfArrival() < b->getOrderOfArrival();
}

} // namespace

Node* Node::create()
{
    Node* node = new Node();
    // A node whose init fails was never autoreleased, so it is deleted directly and the caller
    // gets null.
    if (node->init())
    {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

// One counter for all nodes, raised by each geometry change and by each node's destruction. A
// result worked out from several nodes' transforms can be kept for as long as the number stays the
// same.
uint64_t Node::_transformGeneration = 0;

int Node::getAttachedNodeCount()
{
    return nodeAttachedNodeCount;
}

Node::Node()
{
    // Any of the three managers may be missing, so each use in this class tests its pointer. The
    // references taken here keep a manager alive until the destructor or a setter lets it go.
    _director = Director::getInstance();
    _scheduler = _director->getScheduler();
    if (_scheduler)
        _scheduler->retain();
    _actionManager = _director->getActionManager();
    if (_actionManager)
        _actionManager->retain();
    _eventDispatcher = _director->getEventDispatcher();
    if (_eventDispatcher)
        _eventDispatcher->retain();
    // Without a view the node keeps the neutral ratio 1.
    if (GLView* view = _director->getGLView())
    {
        _viewScale = view->getRealSizeZoom();
        _inverseViewScale = view->getScaleSizeZoom();
    }
}

Node::~Node()
{
    // A node that dies between onEnter and onExit (a script may call onEnter on its own)
    // is no longer one of the attached nodes.
    if (_running)
        --nodeAttachedNodeCount;

    delete _childrenIndexer;
    _childrenIndexer = nullptr;

    if (_updateScriptHandler)
    {
        nodeRemoveScriptHandler(_updateScriptHandler);
        _updateScriptHandler = 0;
    }

    // A user object may be a node with a user object of its own: a chain no tree bound limits.
    if (Object* userObject = _userObject)
    {
        // The field is cleared before the release, so that code run by the release does not find
        // the object through this node.
        _userObject = nullptr;
        releaseHeld(userObject);
    }

    // A child that someone else still holds outlives this node, so its parent pointer is cleared
    // before anything is freed.
    for (Node* child : _children)
        if (child)
        {
            child->_parent = nullptr;
            child->relinkTreeCaches(nullptr);
        }
    // The children have just lost their parent, which changes what their position in the world is
    // worked out from.
    ++_transformGeneration;

    // A component may hold a node with components of its own: each component is detached here
    // and freed in the loop that frees the children.
    std::vector<Object*> components;
    if (_componentContainer)
    {
        // The extra reference keeps each component alive through removeAll; the loop below drops
        // it once the container is gone.
        _componentContainer->forEachStored(
            [&components](Component* component)
            {
                component->retain();
                components.push_back(component);
            });
        _componentContainer->removeAll();
        delete _componentContainer;
        _componentContainer = nullptr;
    }
    for (Object* component : components)
        releaseHeld(component);

    // Actions and timers aimed at this node are withdrawn while the managers are still held. Left
    // in place, they would call into a destroyed node.
    if (_actionManager)
        _actionManager->removeAllActionsFromTarget(this);
    if (_scheduler)
        _scheduler->unscheduleAllForTarget(this);
    if (_actionManager)
    {
        _actionManager->release();
        _actionManager = nullptr;
    }
    if (_scheduler)
    {
        _scheduler->release();
        _scheduler = nullptr;
    }

    if (_eventDispatcher)
    {
        _eventDispatcher->removeEventListenersForTarget(this, false);
        _eventDispatcher->release();
        _eventDispatcher = nullptr;
    }

    delete[] _additionalTransform;
    _additionalTransform = nullptr;

    if (_programState)
        _programState->release();
    _programState = nullptr;

    // A holder lets its links go before it is destroyed; one that did not must leave nothing
    // pointing at it.
    if (_rare)
    {
        // The loops run over copies, because unlinkWalked may change the lists it is called from.
        for (Node* held : std::vector<Node*>(_rare->walkedHeld))
            unlinkWalked(this, held);
        for (Node* holder : std::vector<Node*>(_rare->walkedHolders))
            unlinkWalked(holder, this);
    }
    _rare.reset();
    _name.clear();
    std::vector<Node*> children;
    // The list is emptied first, then its references are dropped in one go. When this destructor
    // runs inside another node's release, the call only queues what would die and returns.
    children.swap(_children);
    releaseHeld(children.data(), children.size());
}

namespace
{
// The objects waiting to be released by the outermost releaseHeld of this thread, last first.
thread_local std::vector<Object*>* objectsToRelease = nullptr;

// Drops one reference on each object without nesting destructors. With A holding B and B holding
// C, the outermost call releases A; A's destructor comes back here, queues B and returns; the loop
// then releases B, which queues C. The call stack stays equally deep however long the chain is.
template <class T>
void releaseInOneLoop(T* const* objects, size_t count)
{
    if (objectsToRelease)
    {
        // Inside a release already: what the last reference held waits, so that the destructor
        // returns first; the others only drop a reference.
        const size_t end = objectsToRelease->size();
        for (size_t i = 0; i < count; ++i)
        {
            // An object with other holders survives the release, so no destructor runs and it need
            // not wait in the queue.
            if (T* object = objects[i]; object && object->getReferenceCount() > 1)
                object->release();
            else if (object)
                objectsToRelease->push_back(object);
        }
        // The queue is popped from its back, so the new tail is reversed: children X, Y, Z are
        // stored as Z, Y, X and released as X, Y, Z. Being on top, they go before what was already
        // waiting.
        std::reverse(objectsToRelease->begin() + static_cast<std::ptrdiff_t>(end), objectsToRelease->end());
        return;
    }
    std::vector<Object*> pending;
    pending.reserve(count);
    // Filled from the last to the first for the same reason: the loop below pops them in their
    // original order. Null entries are left out.
    for (size_t i = count; i-- > 0;)
        if (objects[i])
            pending.push_back(objects[i]);
    // From here until the reset below, nested calls on this thread add to this local vector. The
    // pointer must be cleared before the vector goes out of scope.
    objectsToRelease = &pending;
    while (!pending.empty())
    {
        // The object leaves the queue before its release, since that release may push more entries
        // and move the vector's storage.
        Object* object = pending.back();
        pending.pop_back();
        object->release();
    }
    objectsToRelease = nullptr;
}
} // namespace

void Node::releaseHeld(Node* const* nodes, size_t count)
{
    releaseInOneLoop(nodes, count);
}

void Node::releaseHeld(Object* object)
{
    releaseInOneLoop(&object, 1);
}

bool Node::init()
{
    return true;
}

std::string Node::getDescription() const
{
    return fmt::format("<Node | Tag = {}", _tag);
}

// ---- Order ------------------------------------------------------------------------

void Node::setLocalZOrder(int localZOrder)
{
    if (localZOrder == getLocalZOrder())
        return;
    // Sets the value even without a parent; reorderChild then sets it again and also gives the
    // node a new arrival number, so it ends up behind siblings that already had this z.
    updateLocalZOrder(localZOrder);
    if (_parent)
        _parent->reorderChild(this, localZOrder);
    if (_eventDispatcher)
        _eventDispatcher->setDirtyForNode(this);
}

void Node::updateLocalZOrder(int localZOrder)
{
    _localZOrder = localZOrder;
}

void Node::updateOrderOfArrival()
{
    // Raised before use, so the first number given out is 1.
    _orderOfArrival = ++nodeGlobalOrderOfArrival;
}

void Node::setGlobalZOrder(float globalZOrder)
{
    if (globalZOrder == _globalZOrder)
        return;
    _globalZOrder = globalZOrder;
    // Only the event dispatcher is told: the global order plays no part in the sorting of
    // siblings.
    if (_eventDispatcher)
        _eventDispatcher->setDirtyForNode(this);
}

void Node::reorderChild(Node* child, int localZOrder)
{
    if (!child)
        return;
    // Nothing moves yet. The list is sorted by the next sortAllChildren, so several changes in one
    // frame cost one sort.
    _reorderChildDirty = true;
    child->updateOrderOfArrival();
    child->updateLocalZOrder(localZOrder);
}

void Node::sortAllChildren()
{
    if (!_reorderChildDirty)
        return;
    // Null entries cannot come from addChild; keep them last rather than compare them.
    std::stable_partition(_children.begin(), _children.end(), [](const Node* n) { return n != nullptr; });
    auto end = std::find(_children.begin(), _children.end(), nullptr);
    // std::sort does not keep equal elements in place, but arrival numbers tell siblings apart: (z
    // 1, arrival 5), (z 0, arrival 9), (z 1, arrival 3) becomes z 0, then arrival 3, then arrival
    // 5.
    std::sort(_children.begin(), end, nodeChildOrderLess);
    _reorderChildDirty = false;
    if (_eventDispatcher)
        _eventDispatcher->setDirtyForNode(this);
}

void Node::setUserObject(Object* userObject)
{
    // Retained before the old one is released, so that setting the same object again cannot
    // destroy it in between.
    if (userObject)
        userObject->retain();
    if (_userObject)
        _userObject->release();
    _userObject = userObject;
}

// ---- Geometry setters ---------------------------------------------------------------

void Node::markGeometryDirty()
{
    // The flags have different readers. _transformDirty asks getNodeToParentTransform to rebuild
    // the local matrix and is cleared there; _transformUpdated asks the next visit to redo the
    // model-view matrix and is cleared by computeVisitFlags. Keeping them apart lets someone read
    // the local matrix between visits without hiding the change from the visit.
    _transformDirty = true;
    _inverseDirty = true;
    _transformUpdated = true;
    ++_transformGeneration;
}

void Node::setScaleX(float scaleX)
{
    // An equal value leaves the node clean, so its next visit need not redo any matrix. The other
    // geometry setters return early for the same reason.
    if (scaleX == _scaleX)
        return;
    _scaleX = scaleX;
    markGeometryDirty();
}

void Node::setScaleY(float scaleY)
{
    if (scaleY == _scaleY)
        return;
    _scaleY = scaleY;
    markGeometryDirty();
}

void Node::setScaleZ(float scaleZ)
{
    if (scaleZ == _scaleZ)
        return;
    _scaleZ = scaleZ;
    markGeometryDirty();
}

void Node::setScale(float scaleX, float scaleY)
{
    // Depth scale stays as it was; the one-argument form sets all three axes.
    if (scaleX == _scaleX && scaleY == _scaleY)
        return;
    _scaleX = scaleX;
    _scaleY = scaleY;
    markGeometryDirty();
}

void Node::setScale(float scale)
{
    if (scale == _scaleX && scale == _scaleY && scale == _scaleZ)
        return;
    _scaleX = _scaleY = _scaleZ = scale;
    markGeometryDirty();
}

void Node::setPosition(float x, float y)
{
    // Equal coordinates are still a change while the position is normalized: the call has to end
    // that mode, or the next visit could overwrite the position.
    if (x == _position.x && y == _position.y && !_usingNormalizedPosition)
        return;
    _position.x = x;
    _position.y = y;
    markGeometryDirty();
    _usingNormalizedPosition = false;
}

void Node::setPosition(const Vec2& position)
{
    setPosition(position.x, position.y);
}

void Node::getPosition(float* x, float* y) const
{
    // Either pointer may be null when the caller wants just one coordinate.
    if (x)
        *x = _position.x;
    if (y)
        *y = _position.y;
}

void Node::setPositionX(float x)
{
    // Goes through the virtual setPosition, so a subclass that overrides it sees this change too,
    // and a normalized position ends here as well.
    setPosition(x, _position.y);
}

void Node::setPositionY(float y)
{
    setPosition(_position.x, y);
}

void Node::setPositionZ(float positionZ)
{
    if (positionZ == _positionZ)
        return;
    _positionZ = positionZ;
    markGeometryDirty();
}

void Node::setPosition3D(const Vec3& position)
{
    // A depth that stays is no change: an action moving a node in the plane sets it every frame.
    if (position.z != _positionZ)
        setPositionZ(position.z);
    setPosition(position.x, position.y);
}

Vec3 Node::getPosition3D() const
{
    return Vec3(_position.x, _position.y, _positionZ);
}

void Node::setPositionNormalized(const Vec2& position)
{
    // The same fractions are skipped only if the mode is already on; after a plain setPosition
    // they must take effect again.
    if (std::fabs(position.x - _normalizedPosition.x) < kNodeEpsilon &&
        std::fabs(position.y - _normalizedPosition.y) < kNodeEpsilon && _usingNormalizedPosition)
        return;
    _normalizedPosition = position;
    _usingNormalizedPosition = true;
    // The position in points is not known here, as it depends on the parent's size.
    // followNormalizedPosition works it out during the next visit with a parent.
    _normalizedPositionDirty = true;
    markGeometryDirty();
}

void Node::setSkewX(float skewX)
{
    if (skewX == _skewX)
        return;
    _skewX = skewX;
    markGeometryDirty();
}

void Node::setSkewY(float skewY)
{
    if (skewY == _skewY)
        return;
    _skewY = skewY;
    markGeometryDirty();
}

void Node::setAnchorPoint(const Vec2& anchorPoint)
{
    if (std::fabs(anchorPoint.x - _anchorPoint.x) < kNodeEpsilon &&
        std::fabs(anchorPoint.y - _anchorPoint.y) < kNodeEpsilon)
        return;
    _anchorPoint = anchorPoint;
    // The anchor is a fraction of the size and is also kept in points: (0.5, 1) on a 100 x 50 node
    // gives (50, 50). setContentSize recomputes the same product, so the two stay in step.
    _anchorPointInPoints = Vec2(_contentSize.width * anchorPoint.x, _contentSize.height * anchorPoint.y);
    markGeometryDirty();
}

void Node::setContentSize(const Size& contentSize)
{
    if (std::fabs(contentSize.width - _contentSize.width) < kNodeEpsilon &&
        std::fabs(contentSize.height - _contentSize.height) < kNodeEpsilon)
        return;
    _contentSize = contentSize;
    _anchorPointInPoints = Vec2(contentSize.width * _anchorPoint.x, contentSize.height * _anchorPoint.y);
    // Turned into a flag for the children by the next visit, which is how those with normalized
    // positions learn that they must move.
    _contentSizeDirty = true;
    markGeometryDirty();
}

void Node::setVisible(bool visible)
{
    if (visible == _visible)
        return;
    _visible = visible;
    // A hidden node is skipped by visits and misses the flags of a parent that moved meanwhile.
    // Marking it dirty makes its first visit rebuild the matrix.
    if (visible)
        markGeometryDirty();
}

void Node::setRotation(float rotation)
{
    if (rotation == _rotationSkewX)
        return;
    _rotationSkewX = _rotationSkewY = rotation;
    updateRotationQuat();
    markGeometryDirty();
}

void Node::setRotationSkewX(float rotationX)
{
    if (rotationX == _rotationSkewX)
        return;
    // Once the two angles differ, the quaternion holds only the x and y rotation, and
    // getNodeToParentTransform applies the two in-plane angles itself.
    _rotationSkewX = rotationX;
    updateRotationQuat();
    markGeometryDirty();
}

void Node::setRotationSkewY(float rotationY)
{
    if (rotationY == _rotationSkewY)
        return;
    _rotationSkewY = rotationY;
    updateRotationQuat();
    markGeometryDirty();
}

void Node::setRotation3D(const Vec3& rotation)
{
    if (rotation.x == _rotationX && rotation.y == _rotationY && rotation.z == _rotationSkewX)
        return;
    _rotationX = rotation.x;
    _rotationY = rotation.y;
    _rotationSkewX = _rotationSkewY = rotation.z;
    updateRotationQuat();
    markGeometryDirty();
}

Vec3 Node::getRotation3D() const
{
    // The in-plane angle is reported from the x skew; the y skew may differ after
    // setRotationSkewY.
    return Vec3(_rotationX, _rotationY, _rotationSkewX);
}

void Node::setRotationQuat(const Quaternion& quat)
{
    _rotationQuat = quat;
    // The angles are derived from the given quaternion, not the other way round: calling
    // updateRotationQuat here would replace it with a recomputed one.
    updateRotation3D();
    markGeometryDirty();
}

void Node::updateRotationQuat()
{
    // Half angles in radians, as quaternions need. The in-plane angle is negated: a rotation of 90
    // alone gives hz = -45 degrees, so z = -0.7071 and w = 0.7071.
    const float hx = _rotationX * 0.5f * kNodeDegToRad;
    const float hy = _rotationY * 0.5f * kNodeDegToRad;
    // The in-plane part belongs to the quaternion only while both axes turn together.
    const float hz = _rotationSkewX == _rotationSkewY ? -(_rotationSkewX * 0.5f * kNodeDegToRad) : 0.0f;
    const float cx = nodeCos(hx), sx = nodeSin(hx);
    const float cy = nodeCos(hy), sy = nodeSin(hy);
    const float cz = nodeCos(hz), sz = nodeSin(hz);
    _rotationQuat.x = sx * cy * cz - cx * sy * sz;
    _rotationQuat.y = cx * sy * cz + sx * cy * sz;
    _rotationQuat.z = cx * cy * sz - sx * sy * cz;
    _rotationQuat.w = cx * cy * cz + sx * sy * sz;
}

void Node::updateRotation3D()
{
    // The inverse of updateRotationQuat. For z = -0.7071 and w = 0.7071 the last atan2 gets about
    // (-1, 0), which is -90 degrees, and the negation returns the 90 that was set.
    const float x = _rotationQuat.x, y = _rotationQuat.y, z = _rotationQuat.z, w = _rotationQuat.w;
    _rotationX = static_cast<float>(std::atan2(static_cast<double>(2.0f * (w * x + y * z)),
                                               static_cast<double>(1.0f - 2.0f * (x * x + y * y)))) *
                 kNodeRadToDeg;
    // Rounding can push the value slightly past 1 or -1, where asin would return NaN.
    const float sinY = std::clamp(2.0f * (w * y - z * x), -1.0f, 1.0f);
    _rotationY = static_cast<float>(std::asin(static_cast<double>(sinY))) * kNodeRadToDeg;
    _rotationSkewX = -(static_cast<float>(std::atan2(static_cast<double>(2.0f * (w * z + x * y)),
                                                     static_cast<double>(1.0f - 2.0f * (y * y + z * z)))) *
                       kNodeRadToDeg);
    // A quaternion has a single in-plane angle, so both skew angles become equal, and
    // updateRotationQuat would put that angle back in.
    _rotationSkewY = _rotationSkewX;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    if (ignore == _ignoreAnchorPointForPosition)
        return;
    _ignoreAnchorPointForPosition = ignore;
    markGeometryDirty();
}

bool Node::initLayer()
{
    // With the anchor ignored, the position places the layer's corner, while rotation and scale
    // still turn about its centre.
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(_director->getWinSize());
    return true;
}

// ---- Transforms ---------------------------------------------------------------------

const Mat4& Node::getNodeToParentTransform() const
{
    // Builds translation x rotation x scale x skew x (minus anchor), so a point is first moved by
    // the anchor, then skewed, scaled, turned and placed. Matrices are stored by column: m[0..2],
    // m[4..6] and m[8..10] are the axes and m[12..14] the translation.
    if (_transformDirty)
    {
        float x = _position.x;
        float y = _position.y;
        if (_ignoreAnchorPointForPosition)
        {
            // Cancels the anchor subtraction below: a 100 x 50 node with a centred anchor adds
            // (50, 25) here and, unscaled and unturned, loses it again, which leaves its corner at
            // the position.
            x += _anchorPointInPoints.x;
            y += _anchorPointInPoints.y;
        }
        const bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;

        // Most nodes never turn: the identity needs no products.
        if (_rotationQuat.x == 0.0f && _rotationQuat.y == 0.0f && _rotationQuat.z == 0.0f &&
            _rotationQuat.w == 1.0f)
            std::memcpy(_transform.m, kNodeIdentity, sizeof(kNodeIdentity));
        else
            Mat4::createRotation(_rotationQuat, &_transform);

        float* m = _transform.m;
        // With different angles the in-plane turn is missing from the quaternion, so it is
        // multiplied in from the left here. Equal angles must not come this way, or the turn would
        // be applied twice.
        if (_rotationSkewX != _rotationSkewY)
        {
            const float rx = -(_rotationSkewX * kNodeDegToRad);
            const float ry = -(_rotationSkewY * kNodeDegToRad);
            const float cx = nodeCos(rx), sx = nodeSin(rx);
            const float cy = nodeCos(ry), sy = nodeSin(ry);
            // Both output rows need the old values of both, so they are copied before the first
            // write.
            const float m0 = m[0], m1 = m[1], m4 = m[4], m5 = m[5], m8 = m[8], m9 = m[9];
            m[0] = cy * m0 - sx * m1;
            m[4] = cy * m4 - sx * m5;
            m[8] = cy * m8 - sx * m9;
            m[1] = sy * m0 + cx * m1;
            m[5] = sy * m4 + cx * m5;
            m[9] = sy * m8 + cx * m9;
        }

        // Translation times the rotation: the rotation's last column is (0, 0, 0, 1) and its
        // last row 0, so the product is the rotation with the translation as its last column.
        m[12] = x;
        m[13] = y;
        m[14] = _positionZ;

        // Applied to all three axes, so the node keeps its proportions.
        const float viewZoom = _scaleByViewZoom ? _inverseViewScale : 1.0f;
        const float scaleX = _scaleX * viewZoom;
        const float scaleY = _scaleY * viewZoom;
        const float scaleZ = _scaleZ * viewZoom;
        // Scaling from the right multiplies whole columns, so the translation is untouched. A
        // factor of 1 would change nothing and is skipped.
        if (scaleX != 1.0f)
        {
            m[0] *= scaleX;
            m[1] *= scaleX;
            m[2] *= scaleX;
        }
        if (scaleY != 1.0f)
        {
            m[4] *= scaleY;
            m[5] *= scaleY;
            m[6] *= scaleY;
        }
        if (scaleZ != 1.0f)
        {
            m[8] *= scaleZ;
            m[9] *= scaleZ;
            m[10] *= scaleZ;
        }

        if (needsSkew)
        {
            Mat4 skew;
            // A skewX of 45 puts tan 45 = 1 into m[4], so a point's x grows by its y; m[1] does
            // the same for y with skewY.
            skew.m[1] = static_cast<float>(std::tan(static_cast<double>(_skewY * kNodeDegToRad)));
            skew.m[4] = static_cast<float>(std::tan(static_cast<double>(_skewX * kNodeDegToRad)));
            _transform = _transform * skew;
        }

        // Has to come after scale and skew: the anchor is given in the node's own units, and the
        // finished axes carry it into the parent's space. With a scale of 2 and an anchor of 50,
        // the node shifts by -100.
        if (_anchorPointInPoints.x != 0.0f || _anchorPointInPoints.y != 0.0f)
        {
            const float ax = _anchorPointInPoints.x;
            const float ay = _anchorPointInPoints.y;
            m[12] += -ax * m[0] - ay * m[4];
            m[13] += -ax * m[1] - ay * m[5];
            m[14] += -ax * m[2] - ay * m[6];
        }
    }

    if (_additionalTransform)
    {
        // Slot 1 keeps the node's own matrix and slot 0 the extra one. The product starts from
        // slot 1, so repeated calls before the next visit do not apply the extra transform several
        // times.
        if (_transformDirty)
            _additionalTransform[1] = _transform;
        if (_transformUpdated)
            _transform = _additionalTransform[1] * _additionalTransform[0];
    }

    // Cleared only now, because the block above still tests it. _transformUpdated is left for the
    // visit.
    _transformDirty = false;
    _additionalTransformDirty = false;
    return _transform;
}

Node::RareState& Node::rareState() const
{
    // Made on first use, so nodes without callbacks or walked links carry just an empty pointer.
    // Callers that only read test _rare instead of calling this.
    if (!_rare)
        _rare = std::make_unique<RareState>();
    return *_rare;
}

namespace
{
const std::function<void()>& nodeNoCallback()
{
    // Lets the getters return a reference even for a node without rare state; the one empty
    // function lives as long as the program.
    static const std::function<void()> none;
    return none;
}
} // namespace

void Node::setOnEnterCallback(const std::function<void()>& callback)
{
    // Clearing a callback that was never set must not allocate the rare state. The other three
    // setters follow the same rule.
    if (callback || _rare)
        rareState().onEnterCallback = callback;
}

const std::function<void()>& Node::getOnEnterCallback() const
{
    return _rare ? _rare->onEnterCallback : nodeNoCallback();
}

void Node::setOnExitCallback(const std::function<void()>& callback)
{
    if (callback || _rare)
        rareState().onExitCallback = callback;
}

const std::function<void()>& Node::getOnExitCallback() const
{
    return _rare ? _rare->onExitCallback : nodeNoCallback();
}

void Node::setOnEnterTransitionDidFinishCallback(const std::function<void()>& callback)
{
    if (callback || _rare)
        rareState().onEnterTransitionDidFinishCallback = callback;
}

const std::function<void()>& Node::getOnEnterTransitionDidFinishCallback() const
{
    return _rare ? _rare->onEnterTransitionDidFinishCallback : nodeNoCallback();
}

void Node::setOnExitTransitionDidStartCallback(const std::function<void()>& callback)
{
    if (callback || _rare)
        rareState().onExitTransitionDidStartCallback = callback;
}

const std::function<void()>& Node::getOnExitTransitionDidStartCallback() const
{
    return _rare ? _rare->onExitTransitionDidStartCallback : nodeNoCallback();
}

// ---- Visit --------------------------------------------------------------------------

namespace
{

inline bool nodeVisitableByCamera(unsigned short cameraMask)
{
    // Outside a camera's pass everything counts as visible. Within one, a shared bit is enough:
    // camera flag 2 sees mask 3, camera flag 4 does not.
    const Camera* camera = Camera::getVisitingCamera();
    return !camera || ((camera->getCameraFlag() & 0xFFFFu) & cameraMask) != 0;
}

// How many children ahead a visit asks for: enough for the loads of several leaves to be
// in flight together, few enough not to evict what the current child's subtree needs.
constexpr size_t kNodeVisitPrefetchAhead = 16;

// Starts loading the front of a child, where its visit state lives, before its turn comes:
// a clean visit otherwise waits on memory at every node.
inline void nodePrefetchForVisit(const std::vector<Node*>& children, size_t index)
{
    if (index >= children.size())
        return;
    // The node is aligned to a cache line and its visit state fills the first one.
    if (const Node* next = children[index])
        __builtin_prefetch(next);
}

} // namespace

bool Node::isVisitableByVisitingCamera() const
{
    return nodeVisitableByCamera(_cameraMask);
}

void Node::followNormalizedPosition(uint32_t parentFlags)
{
    // A root has no content size to follow: its position stays until it gets a parent.
    if (_parent && ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) || _normalizedPositionDirty))
    {
        // Fractions (0.5, 0.5) in a 200 x 100 parent give (100, 50). The fields are written
        // directly, since setPosition would switch the normalized mode off.
        const Size& size = _parent->getContentSize();
        _position.x = _normalizedPosition.x * size.width;
        _position.y = _normalizedPosition.y * size.height;
        markGeometryDirty();
        _normalizedPositionDirty = false;
    }
}

uint32_t Node::computeVisitFlags(const Mat4& parentTransform, uint32_t parentFlags, bool visitableByCamera)
{
    // Must come first: it can mark the geometry dirty, which the tests below have to see.
    if (_usingNormalizedPosition)
        followNormalizedPosition(parentFlags);
    // The node's own dirty flags stay set, so a later pass by a camera that does see it still
    // updates the matrix.
    if (!visitableByCamera)
        return parentFlags;

    uint32_t flags = parentFlags;
    // The node changed itself, so its flags are added to the parent's and travel on to the
    // children.
    if (_transformUpdated || _contentSizeDirty)
    {
        if (_transformUpdated)
            flags |= FLAGS_TRANSFORM_DIRTY;
        if (_contentSizeDirty)
            flags |= FLAGS_CONTENT_SIZE_DIRTY;
        // Straight into the cached matrix; the node-to-parent getter still sees the flags.
        Mat4::multiply(parentTransform, getNodeToParentTransform(), &_modelViewTransform);
        _transformUpdated = false;
        _contentSizeDirty = false;
    }
    else if (flags & FLAGS_DIRTY_MASK)
    {
        // Only something above changed: the local matrix is normally the cached one and just the
        // product is redone.
        Mat4::multiply(parentTransform, getNodeToParentTransform(), &_modelViewTransform);
    }
    // A clean node writes nothing, so its cache lines stay clean.
    return flags;
}

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags)
{
    return computeVisitFlags(parentTransform, parentFlags, isVisitableByVisitingCamera());
}

void Node::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    (void)renderer;
    (void)transform;
    (void)flags;
}

void Node::draw()
{
    draw(_director->getRenderer(), _modelViewTransform, FLAGS_TRANSFORM_DIRTY);
}

void Node::visit()
{
    // Copied, because the visit pushes onto the stack the matrix was read from. The dirty flag
    // makes the node and everything visited below it recompute, as no parent has told them what
    // changed.
    const Mat4 parentTransform = _director->getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    visit(_director->getRenderer(), parentTransform, FLAGS_TRANSFORM_DIRTY);
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Hides the whole subtree, since children are reached only from here. The node's dirty flags
    // stay as they are.
    if (!_visible)
        return;
    // The camera cannot change during this node's own steps: one test serves both.
    const bool visibleByCamera = nodeVisitableByCamera(_cameraMask);
    // A clean node under a clean parent passes the flags on as they came.
    uint32_t flags = parentFlags;
    // A normalized position always takes the long way, because the parent's new size arrives only
    // in the flags.
    if ((parentFlags & FLAGS_DIRTY_MASK) || _transformUpdated || _contentSizeDirty ||
        _usingNormalizedPosition)
        flags = computeVisitFlags(parentTransform, parentFlags, visibleByCamera);

    // The stack refers to the cached matrix, which nothing changes before the pop.
    _director->pushMatrixReference(MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    if (_children.empty())
    {
        if (visibleByCamera)
            draw(renderer, _modelViewTransform, flags);
    }
    else
    {
        visitChildren(renderer, flags, visibleByCamera);
    }
    _director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

// Apart from visit, so that the visit of a leaf, the common case, stays short.
[[gnu::noinline]] void Node::visitChildren(Renderer* renderer, uint32_t flags, bool visibleByCamera)
{
    // Must precede the loops, which rely on negative z coming first and null entries last.
    sortAllChildren();
    const size_t count = _children.size();
    for (size_t ahead = 0; ahead < kNodeVisitPrefetchAhead; ++ahead)
        nodePrefetchForVisit(_children, ahead);
    // Children may come and go during the visits: the list is read again at every step.
    size_t i = 0;
    // Children with z -2, -1, 0 and 3 are visited as -2, -1, then this node draws itself, then 0
    // and 3, so negative ones lie behind it.
    for (; i < count && i < _children.size(); ++i)
    {
        Node* child = _children[i];
        if (!child || child->_localZOrder >= 0)
            break;
        nodePrefetchForVisit(_children, i + kNodeVisitPrefetchAhead);
        child->visit(renderer, _modelViewTransform, flags);
    }
    // A node the camera does not see still visits its children, which have masks of their own.
    if (visibleByCamera)
        draw(renderer, _modelViewTransform, flags);
    // Continues where the first loop stopped. It reads the current size, so children added at the
    // end during the visit are reached too.
    for (; i < _children.size(); ++i)
    {
        if (Node* child = _children[i])
        {
            nodePrefetchForVisit(_children, i + kNodeVisitPrefetchAhead);
            child->visit(renderer, _modelViewTransform, flags);
        }
    }
}

void Node::updateTransform()
{
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->updateTransform();
}

// ---- Lifecycle ----------------------------------------------------------------------

void Node::onEnter()
{
    // Tested before _running is set at the end, so entering twice without an exit counts once.
    if (!_running)
        ++nodeAttachedNodeCount;
    if (_rare && _rare->onEnterCallback)
    {
        // The callback may replace itself: it runs from a copy.
        const std::function<void()> callback = _rare->onEnterCallback;
        callback();
    }
    if (_componentContainer && !_componentContainer->isEmpty())
        _componentContainer->onEnter();
    _isTransitionFinished = false;
    // An index and not an iterator: a child's onEnter may add or remove children, which would
    // invalidate iterators. The other child loops here do the same.
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->onEnter();
    // _running is still false until the next line, so actions and timers added by the callback,
    // components or children above start paused and are set going by this call.
    resume();
    _running = true;
    ScriptEngineManager::sendNodeEventToScript(this, kNodeOnEnter);
}

void Node::onEnterTransitionDidFinish()
{
    if (_rare && _rare->onEnterTransitionDidFinishCallback)
    {
        // The callback may replace itself: it runs from a copy.
        const std::function<void()> callback = _rare->onEnterTransitionDidFinishCallback;
        callback();
    }
    // Set before the children are told, so one that asks its parent already sees the transition as
    // finished.
    _isTransitionFinished = true;
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->onEnterTransitionDidFinish();
    ScriptEngineManager::sendNodeEventToScript(this, kNodeOnEnterTransitionDidFinish);
}

void Node::onExitTransitionDidStart()
{
    if (_rare && _rare->onExitTransitionDidStartCallback)
    {
        // The callback may replace itself: it runs from a copy.
        const std::function<void()> callback = _rare->onExitTransitionDidStartCallback;
        callback();
    }
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->onExitTransitionDidStart();
    ScriptEngineManager::sendNodeEventToScript(this, kNodeOnExitTransitionDidStart);
}

void Node::onExit()
{
    if (_running)
        --nodeAttachedNodeCount;
    if (_rare && _rare->onExitCallback)
    {
        // The callback may replace itself: it runs from a copy.
        const std::function<void()> callback = _rare->onExitCallback;
        callback();
    }
    if (_componentContainer && !_componentContainer->isEmpty())
        _componentContainer->onExit();
    // The reverse of the end of onEnter. Both steps come before the children's exit, so what they
    // add to this node from their onExit is added paused.
    pause();
    _running = false;
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->onExit();
    ScriptEngineManager::sendNodeEventToScript(this, kNodeOnExit);
}

void Node::cleanup()
{
    // The script hears of the cleanup while the node's actions and timers still exist. Event
    // listeners are not removed here; the destructor does that.
    ScriptEngineManager::sendNodeEventToScript(this, kNodeOnCleanup);
    if (_actionManager)
        _actionManager->removeAllActionsFromTarget(this);
    if (_scheduler)
        _scheduler->unscheduleAllForTarget(this);
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->cleanup();
}

void Node::pause()
{
    // Affects what is registered for this node now; later additions are paused through the
    // !_running argument of the scheduling calls.
    if (_scheduler)
        _scheduler->pauseTarget(this);
    if (_actionManager)
        _actionManager->pauseTarget(this);
    if (_eventDispatcher)
        _eventDispatcher->pauseEventListenersForTarget(this, false);
}

void Node::resume()
{
    if (_scheduler)
        _scheduler->resumeTarget(this);
    if (_actionManager)
        _actionManager->resumeTarget(this);
    if (_eventDispatcher)
        _eventDispatcher->resumeEventListenersForTarget(this, false);
}

// ---- Scheduling ---------------------------------------------------------------------

void Node::setScheduler(Scheduler* scheduler)
{
    if (scheduler == _scheduler)
        return;
    // Timers are dropped, not moved: whoever changes the scheduler has to schedule again. The new
    // scheduler is retained before the old one is released.
    if (_scheduler)
        _scheduler->unscheduleAllForTarget(this);
    if (scheduler)
        scheduler->retain();
    if (_scheduler)
        _scheduler->release();
    _scheduler = scheduler;
}

// ---- Actions ------------------------------------------------------------------------

void Node::setActionManager(ActionManager* actionManager)
{
    if (actionManager == _actionManager)
        return;
    // Running actions end here and do not carry over to the new manager.
    if (_actionManager)
        _actionManager->removeAllActionsFromTarget(this);
    if (actionManager)
        actionManager->retain();
    if (_actionManager)
        _actionManager->release();
    _actionManager = actionManager;
}

Action* Node::runAction(Action* action)
{
    // On a node that is not running, the action is added paused and begins when onEnter resumes
    // the node.
    if (_actionManager)
        _actionManager->addAction(action, this, !_running);
    // Returned even when there is no manager to run it.
    return action;
}

void Node::stopAllActions()
{
    if (_actionManager)
        _actionManager->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action)
{
    if (_actionManager)
        _actionManager->removeAction(action);
}

void Node::stopActionByTag(int tag)
{
    if (_actionManager)
        _actionManager->removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag)
{
    if (_actionManager)
        _actionManager->removeAllActionsByTag(tag, this);
}

void Node::stopActionsByFlags(uint32_t flags)
{
    // Zero names no flag, so it stops nothing.
    if (flags != 0 && _actionManager)
        _actionManager->removeActionsByFlags(flags, this);
}

Action* Node::getActionByTag(int tag)
{
    return _actionManager ? _actionManager->getActionByTag(tag, this) : nullptr;
}

size_t Node::getNumberOfRunningActions() const
{
    return _actionManager ? _actionManager->getNumberOfRunningActionsInTarget(this) : 0;
}

size_t Node::getNumberOfRunningActionsByTag(int tag) const
{
    return _actionManager ? _actionManager->getNumberOfRunningActionsInTargetByTag(this, tag) : 0;
}

void Node::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (dispatcher == _eventDispatcher)
        return;
    // Listeners stay behind with the old dispatcher's removal; they have to be registered again
    // with the new one.
    if (_eventDispatcher)
        _eventDispatcher->removeEventListenersForTarget(this, false);
    if (dispatcher)
        dispatcher->retain();
    if (_eventDispatcher)
        _eventDispatcher->release();
    _eventDispatcher = dispatcher;
}

void Node::scheduleUpdate()
{
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority)
{
    // The last argument asks for a paused start while the node is not running, as in schedule and
    // scheduleOnce.
    if (_scheduler)
        _scheduler->scheduleUpdate(this, priority, !_running);
}

void Node::scheduleUpdateWithPriorityLua(int handler, int priority)
{
    // The old entry and the old script handler both go before the new handler is stored, so a node
    // has at most one update handler.
    if (_scheduler)
        _scheduler->unscheduleUpdate(this);
    if (_updateScriptHandler)
        nodeRemoveScriptHandler(_updateScriptHandler);
    _updateScriptHandler = handler;
    scheduleUpdateWithPriority(priority);
}

void Node::unscheduleUpdate()
{
    if (_scheduler)
        _scheduler->unscheduleUpdate(this);
    // The handler belongs to the scheduled update and is given up with it; the zero keeps the
    // destructor from removing it a second time.
    if (_updateScriptHandler)
    {
        nodeRemoveScriptHandler(_updateScriptHandler);
        _updateScriptHandler = 0;
    }
}

void Node::update(float delta)
{
    if (_updateScriptHandler)
    {
        // Both structs live on the stack, so they are valid only until sendEventToScript returns.
        ScriptTimerEventData data{_updateScriptHandler, delta, this};
        ScriptEvent event{ScriptEventType::ScheduleTimer, &data};
        ScriptEngineManager::sendEventToScript(event);
    }
    // Components get their time step only through this method, so a subclass that overrides update
    // has to call it for them to run.
    if (_componentContainer && !_componentContainer->isEmpty())
        _componentContainer->visit(delta);
}

void Node::schedule(Selector selector)
{
    // An interval of 0 asks for a call every frame.
    schedule(selector, 0.0f);
}

void Node::schedule(Selector selector, float interval)
{
    if (_scheduler)
        _scheduler->scheduleSelector(selector, this, interval, kRepeatForever, 0.0f, !_running);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, std::string_view key)
{
    // Interval 0 and 0 repeats mean a single call after the delay. The key is what unschedule and
    // isScheduled later find it by.
    if (_scheduler)
        _scheduler->schedule(callback, this, 0.0f, 0, delay, !_running, key);
}

void Node::unschedule(Selector selector)
{
    if (selector && _scheduler)
        _scheduler->unscheduleSelector(selector, this);
}

void Node::unschedule(std::string_view key)
{
    if (_scheduler)
        _scheduler->unscheduleByKey(key, this);
}

bool Node::isScheduled(std::string_view key) const
{
    return _scheduler && _scheduler->isScheduled(key, this);
}

// ---- Components ---------------------------------------------------------------------

bool Node::addComponent(Component* component)
{
    if (!_componentContainer)
        _componentContainer = new ComponentContainer(this);
    // Scheduled on every call, also when the addition is then refused.
    scheduleUpdate();
    if (!component)
    {
        AXLOGE("{}Node::addComponent: refused a null component for node tag {}\n", _tag);
        return false;
    }
    // onEnter of a running node has already passed, so a component added now gets the call here;
    // otherwise it comes with the node's own onEnter.
    const bool added = _componentContainer->add(component);
    if (added && _running)
        component->onEnter();
    return added;
}

Component* Node::getComponent(std::string_view name) const
{
    return _componentContainer ? _componentContainer->get(name) : nullptr;
}

bool Node::removeComponent(Component* component)
{
    if (!_componentContainer || !component)
        return false;
    return _componentContainer->remove(component);
}

bool Node::removeComponent(std::string_view name)
{
    return _componentContainer && _componentContainer->remove(name);
}

void Node::removeAllComponents()
{
    if (_componentContainer)
        _componentContainer->removeAll();
}

// ---- Colour and opacity -------------------------------------------------------------

void Node::setOpacity(uint8_t opacity)
{
    // The real value is what was asked for; the displayed one is replaced at once by
    // updateCascadeOpacity, which mixes in the parent.
    _displayedOpacity = _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // Always starts from the real value, so repeated updates do not darken the node further. Real
    // 200 under 128 shows as 100, and a child with 128 below it gets 128 * 100 / 255 = 50.
    _displayedOpacity = nodeModulate(_realOpacity, parentOpacity);
    updateColor();
    if (_cascadeOpacityEnabled)
        for (size_t i = 0; i < _children.size(); ++i)
            if (Node* child = _children[i])
                child->updateDisplayedOpacity(_displayedOpacity);
}

void Node::setCascadeOpacityEnabled(bool cascadeOpacityEnabled)
{
    if (cascadeOpacityEnabled == _cascadeOpacityEnabled)
        return;
    _cascadeOpacityEnabled = cascadeOpacityEnabled;
    if (cascadeOpacityEnabled)
        updateCascadeOpacity();
    else
        disableCascadeOpacity();
}

void Node::updateCascadeOpacity()
{
    // 255 changes nothing when multiplied in, so it stands for no parent or a parent that does not
    // cascade.
    uint8_t parentOpacity = 255;
    if (_parent && _parent->isCascadeOpacityEnabled())
        parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity()
{
    _displayedOpacity = _realOpacity;
    // Passing 255 takes this node's share out of the children, who go back to their real opacity
    // and pass that on if they cascade.
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->updateDisplayedOpacity(255);
}

void Node::setColor(const Color3B& color)
{
    _displayedColor = _realColor = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor)
{
    // Each channel is scaled apart: real (255, 128, 0) under a parent of (128, 128, 255) shows as
    // (128, 64, 0).
    _displayedColor.r = nodeModulate(_realColor.r, parentColor.r);
    _displayedColor.g = nodeModulate(_realColor.g, parentColor.g);
    _displayedColor.b = nodeModulate(_realColor.b, parentColor.b);
    updateColor();
    if (_cascadeColorEnabled)
        for (size_t i = 0; i < _children.size(); ++i)
            if (Node* child = _children[i])
                child->updateDisplayedColor(_displayedColor);
}

void Node::setCascadeColorEnabled(bool cascadeColorEnabled)
{
    if (cascadeColorEnabled == _cascadeColorEnabled)
        return;
    _cascadeColorEnabled = cascadeColorEnabled;
    if (cascadeColorEnabled)
        updateCascadeColor();
    else
        disableCascadeColor();
}

void Node::updateCascadeColor()
{
    Color3B parentColor(255, 255, 255);
    if (_parent && _parent->isCascadeColorEnabled())
        parentColor = _parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor()
{
    const Color3B white(255, 255, 255);
    // White plays the part that 255 has for opacity: the children return to their real colours.
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->updateDisplayedColor(white);
}

void Node::setOpacityModifyRGB(bool value)
{
    (void)value;
}

void Node::setCameraMask(unsigned short mask, bool applyChildren)
{
    // Compared before the new mask is stored; an unchanged mask cannot make the ancestors'
    // subtrees any less uniform.
    if (mask != _cameraMask)
    {
        // What holds this node may no longer have one mask throughout.
        for (Node* up = _parent; up && !up->_cameraMaskMixedBelow; up = up->_parent)
            up->_cameraMaskMixedBelow = true;
    }
    _cameraMask = mask;
    if (!applyChildren)
    {
        // The nodes below keep their old masks, so from now on they may differ from this one.
        if (!_children.empty() || getWalkedProtectedChildren())
            _cameraMaskMixedBelow = true;
        return;
    }
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->setCameraMask(mask, true);
    // Subclasses that keep more nodes (protected children, a stencil, letters) apply the mask to
    // them after this and may not: only a plain node's walk proves its subtree is uniform.
    _cameraMaskMixedBelow = getWalkedProtectedChildren() != nullptr;
}

// ---- Program state -------------------------------------------------------------------

bool Node::setProgramState(backend::ProgramState* programState, bool ownPS)
{
    if (programState == _programState)
        return false;
    if (_programState)
        _programState->release();
    // With ownPS the caller's reference passes to the node; without it the node takes one of its
    // own and the caller keeps theirs.
    _programState = programState;
    if (!ownPS && programState)
        programState->retain();
    // Passing null removes the current state and returns false.
    return programState != nullptr;
}

bool Node::setProgramState(uint32_t programType)
{
    return setProgramStateWithRegistry(programType, nullptr, true);
}

bool Node::setProgramStateWithRegistry(uint32_t programType, Texture2D* texture, bool ownPS)
{
    // The registry picks the state by program type and sampler flags; without a texture the flags
    // are 0.
    const int samplerFlags = texture ? static_cast<int>(texture->getSamplerFlags()) : 0;
    backend::ProgramState* state =
        backend::ProgramStateRegistry::getInstance()->newProgramState(programType, samplerFlags);
    if (!state)
        return false;
    const bool taken = setProgramState(state, ownPS);
    // Without ownership the node took its own reference; the registry's one is ours to drop.
    if (!ownPS)
        state->release();
    return taken;
}

backend::ProgramState* Node::setProgramStateByProgramId(uint64_t programId)
{
    backend::Program* program = backend::ProgramManager::getInstance()->loadProgram(programId);
    if (!program)
        return nullptr;
    // The new object's first reference goes to the node, so nothing has to be released here.
    setProgramState(new backend::ProgramState(program), true);
    return _programState;
}

void Node::updateProgramStateTexture(Texture2D* texture)
{
    // Does nothing until both the texture has its backend object and the node has a program state,
    // so callers need not test for either.
    if (!texture || !texture->getBackendTexture() || !_programState)
        return;
    _programState->setTexture(texture->getBackendTexture());
}

} // namespace ax
