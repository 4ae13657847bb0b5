#include "engine/2d/Node.h"

#include "engine/2d/Action.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Component.h"
#include "engine/2d/ComponentContainer.h"
#include "engine/2d/Scene.h"
#include "engine/2d/TransitionScene.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/base/Touch.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "engine/renderer/backend/Texture.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>

namespace ax
{

namespace
{

uint32_t nodeGlobalOrderOfArrival = 0;
int nodeAttachedNodeCount = 0;

constexpr float kNodeEpsilon = 1.1920929e-07f;
constexpr float kNodeDegToRad = 0.017453292f;
constexpr float kNodeRadToDeg = 57.29578f;

uint64_t nodeKeyOfTag(int tag)
{
    return static_cast<uint64_t>(static_cast<int64_t>(tag));
}

uint64_t nodeKeyOfName(std::string_view name)
{
    return name.empty() ? 0 : XXH3_64bits(name.data(), name.size());
}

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
    return static_cast<uint8_t>(static_cast<double>(value) * parent / 255.0);
}

bool nodeChildOrderLess(const Node* a, const Node* b)
{
    if (a->getLocalZOrder() != b->getLocalZOrder())
        return a->getLocalZOrder() < b->getLocalZOrder();
    return a->getOrderOfArrival() < b->getOrderOfArrival();
}

// Names and expressions longer than this are never given to the regular-expression
// library: its matcher recurses once per character of the name, and its compiler once per
// nested group, and either would run out of stack at a few ten thousand.
constexpr size_t kNodeMatchNameLimit = 1024;

// One segment of an enumerateChildren path: a plain name is compared as it is, anything
// else is compiled as an expression.
struct NodePathSegment
{
    std::string text;
    bool literal = false;
    std::regex pattern;
};

struct NodePathPatterns
{
    std::vector<NodePathSegment> segments;
    std::string_view whole;
    // One log line per search for the names that are too long to match.
    mutable bool reportedLongName = false;

    size_t size() const { return segments.size(); }
};

bool nodePathSegmentIsLiteral(std::string_view segment)
{
    return segment.find_first_of("\\^$.|?*+()[]{}") == std::string_view::npos;
}

bool nodePathMatches(const std::string& name, const NodePathPatterns& patterns, size_t index)
{
    const NodePathSegment& segment = patterns.segments[index];
    if (segment.literal)
        return name == segment.text;
    if (name.size() > kNodeMatchNameLimit)
    {
        if (!patterns.reportedLongName)
        {
            patterns.reportedLongName = true;
            AXLOGW("{}Node::enumerateChildren: skipped a name of {} characters for \"{}\": at most {} are "
                   "matched against an expression\n",
                   name.size(), patterns.whole, kNodeMatchNameLimit);
        }
        return false;
    }
    return std::regex_match(name, segment.pattern);
}

} // namespace

Node* Node::create()
{
    Node* node = new Node();
    if (node->init())
    {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

uint64_t Node::_transformGeneration = 0;

int Node::getAttachedNodeCount()
{
    return nodeAttachedNodeCount;
}

Node::Node()
{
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

    if (_userObject)
        _userObject->release();
    _userObject = nullptr;

    for (Node* child : _children)
        if (child)
            child->_parent = nullptr;
    ++_transformGeneration;

    if (_componentContainer)
    {
        _componentContainer->removeAll();
        delete _componentContainer;
        _componentContainer = nullptr;
    }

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

    _rare.reset();
    _name.clear();
    std::vector<Node*> children;
    children.swap(_children);
    for (Node* child : children)
        if (child)
            child->release();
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
    _orderOfArrival = ++nodeGlobalOrderOfArrival;
}

void Node::setGlobalZOrder(float globalZOrder)
{
    if (globalZOrder == _globalZOrder)
        return;
    _globalZOrder = globalZOrder;
    if (_eventDispatcher)
        _eventDispatcher->setDirtyForNode(this);
}

void Node::reorderChild(Node* child, int localZOrder)
{
    if (!child)
        return;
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
    std::sort(_children.begin(), end, nodeChildOrderLess);
    _reorderChildDirty = false;
    if (_eventDispatcher)
        _eventDispatcher->setDirtyForNode(this);
}

// ---- Children -----------------------------------------------------------------------

void Node::reserveChildren()
{
    if (_children.capacity() < 4)
        _children.reserve(4);
}

void Node::insertChild(Node* child, int localZOrder)
{
    _transformUpdated = true;
    _reorderChildDirty = true;
    _children.push_back(child);
    child->retain();
    child->updateLocalZOrder(localZOrder);
}

bool Node::refuseChild(const Node* parent, const Node* child, std::string_view operation)
{
    if (!child)
    {
        AXLOGE("{}{}: refused a null child for node tag {}\n", operation, parent->getTag());
        return true;
    }
    if (child == parent)
    {
        AXLOGE("{}{}: refused to add node tag {} to itself\n", operation, parent->getTag());
        return true;
    }
    if (child->getParent())
    {
        AXLOGE("{}{}: refused child tag {} named \"{}\": it already has a parent\n", operation,
               child->getTag(), child->getName());
        return true;
    }
    // A child that is an ancestor of the parent would close a cycle that every recursive
    // walk of the tree follows for ever.
    switch (walkParentChain(parent->getParent(), child))
    {
    case ParentChain::ReachesTarget:
        AXLOGE("{}{}: refused child tag {} named \"{}\": it is an ancestor of node tag {}\n", operation,
               child->getTag(), child->getName(), parent->getTag());
        return true;
    case ParentChain::Loops:
        AXLOGE("{}{}: refused child tag {} named \"{}\": the parent chain of node tag {} loops\n", operation,
               child->getTag(), child->getName(), parent->getTag());
        return true;
    case ParentChain::EndsAtRoot:
        break;
    }
    // A transition draws its scenes: under one of them, the child must not lead back to it.
    if (TransitionScene::anyHoldsScenes() && TransitionScene::drawReaches(child, parent))
    {
        AXLOGE(
            "{}{}: refused child tag {} named \"{}\": through a transition's scenes it would draw node tag "
            "{}, its own parent; expected a node that does not hold that transition\n",
            operation, child->getTag(), child->getName(), parent->getTag());
        return true;
    }
    return false;
}

void Node::addChild(Node* child, int localZOrder, std::string_view name)
{
    if (refuseChild(this, child, "Node::addChild"))
        return;
    addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

void Node::addChild(Node* child, int localZOrder, int tag)
{
    if (refuseChild(this, child, "Node::addChild"))
        return;
    addChildHelper(child, localZOrder, tag, std::string_view(), true);
}

void Node::addChild(Node* child, int localZOrder)
{
    if (refuseChild(this, child, "Node::addChild"))
        return;
    const std::string name = child->getName();
    addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

void Node::addChild(Node* child)
{
    if (refuseChild(this, child, "Node::addChild"))
        return;
    const std::string name = child->getName();
    addChildHelper(child, child->getLocalZOrder(), INVALID_TAG, name, false);
}

void Node::addChildHelper(Node* child, int localZOrder, int tag, std::string_view name, bool setTag)
{
    if (_children.empty())
        reserveChildren();
    insertChild(child, localZOrder);
    child->setParent(this);
    if (_applyMaskOnEnterEnabled)
    {
        child->setCameraMask(_cameraMask, true);
        child->_applyMaskOnEnterEnabled = true;
    }
    if (setTag)
    {
        child->setTag(tag);
        child->registerNameInParent();
    }
    else
    {
        child->setName(name);
        child->registerTagInParent();
    }
    child->updateOrderOfArrival();
    if (_running)
    {
        child->onEnter();
        if (_isTransitionFinished)
            child->onEnterTransitionDidFinish();
    }
    if (_cascadeColorEnabled)
        updateCascadeColor();
    if (_cascadeOpacityEnabled)
        updateCascadeOpacity();
}

Node::ChildrenIndexer* Node::parentIndexerForRegistration()
{
    if (!_parent || !_director->isChildrenIndexerEnabled())
        return nullptr;
    if (!_parent->_childrenIndexer)
        _parent->_childrenIndexer = new ChildrenIndexer();
    return _parent->_childrenIndexer;
}

void Node::registerTagInParent()
{
    if (ChildrenIndexer* indexer = parentIndexerForRegistration())
        (*indexer)[nodeKeyOfTag(_tag)] = this;
}

void Node::registerNameInParent()
{
    const uint64_t key = nodeKeyOfName(_name);
    if (ChildrenIndexer* indexer = parentIndexerForRegistration())
        (*indexer)[key] = this;
    _hashOfName = key;
}

void Node::setTag(int tag)
{
    if (ChildrenIndexer* indexer = parentIndexerForRegistration())
    {
        if (tag != _tag)
            indexer->erase(nodeKeyOfTag(_tag));
        (*indexer)[nodeKeyOfTag(tag)] = this;
    }
    _tag = tag;
}

void Node::setName(std::string_view name)
{
    const uint64_t key = nodeKeyOfName(name);
    if (ChildrenIndexer* indexer = parentIndexerForRegistration())
    {
        const uint64_t oldKey = nodeKeyOfName(_name);
        if (oldKey != key)
            indexer->erase(oldKey);
        (*indexer)[key] = this;
    }
    _hashOfName = key;
    _name.assign(name.data(), name.size());
}

Node* Node::getChildByTag(int tag) const
{
    if (_childrenIndexer)
    {
        auto it = _childrenIndexer->find(nodeKeyOfTag(tag));
        if (it != _childrenIndexer->end())
            return it->second;
    }
    for (Node* child : _children)
        if (child && child->_tag == tag)
            return child;
    return nullptr;
}

Node* Node::getChildByNodeId(uint32_t id) const
{
    for (Node* child : _children)
        if (child && child->_id == id)
            return child;
    return nullptr;
}

Node* Node::getChildByName(std::string_view name) const
{
    const uint64_t key = nodeKeyOfName(name);
    if (_childrenIndexer)
    {
        auto it = _childrenIndexer->find(key);
        if (it != _childrenIndexer->end())
            return it->second;
    }
    for (Node* child : _children)
        if (child && child->_hashOfName == key && child->_name == name)
            return child;
    return nullptr;
}

namespace
{

// Each segment as a whole-string ECMAScript expression; false with a log line when one
// does not compile, before any callback has run.
bool nodeCompilePath(std::string_view path, std::string_view whole, NodePathPatterns* patterns)
{
    size_t start = 0;
    while (true)
    {
        const size_t slash = path.find('/', start);
        const std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        NodePathSegment& compiled = patterns->segments.emplace_back();
        compiled.text = std::string(segment);
        compiled.literal = nodePathSegmentIsLiteral(segment);
        if (!compiled.literal && segment.size() > kNodeMatchNameLimit)
        {
            AXLOGE("{}Node::enumerateChildren: refused a pattern of {} characters: at most {} are compiled\n",
                   segment.size(), kNodeMatchNameLimit);
            return false;
        }
        try
        {
            if (!compiled.literal)
                compiled.pattern = std::regex(compiled.text, std::regex::ECMAScript);
        }
        catch (const std::regex_error& error)
        {
            AXLOGE("{}Node::enumerateChildren: invalid pattern \"{}\" in \"{}\": {}\n", segment, whole,
                   error.what());
            return false;
        }
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

bool nodeEnumerateFrom(const Node* node, const NodePathPatterns& patterns, size_t index,
                       const std::function<bool(Node*)>& callback)
{
    const std::vector<Node*>& children = node->getChildren();
    const bool last = index + 1 == patterns.size();
    // Indexing re-reads the size: the callback may change the tree.
    for (size_t i = 0; i < children.size(); ++i)
    {
        Node* child = children[i];
        if (!child || !nodePathMatches(child->getName(), patterns, index))
            continue;
        if (last ? callback(child) : nodeEnumerateFrom(child, patterns, index + 1, callback))
            return true;
    }
    return false;
}

bool nodeEnumerateRecursive(const Node* node, const NodePathPatterns& patterns,
                            const std::function<bool(Node*)>& callback)
{
    if (nodeEnumerateFrom(node, patterns, 0, callback))
        return true;
    const std::vector<Node*>& children = node->getChildren();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] && nodeEnumerateRecursive(children[i], patterns, callback))
            return true;
    return false;
}

} // namespace

void Node::enumerateChildren(std::string_view name, const std::function<bool(Node*)>& callback) const
{
    const size_t length = name.size();
    size_t start = 0;
    size_t end = length;
    bool recursive = false;
    bool fromParent = false;
    if (length > 2 && name[0] == '/' && name[1] == '/')
    {
        recursive = true;
        start = 2;
    }
    if (length > 3 && name.substr(length - 3) == "/..")
    {
        fromParent = true;
        end = length - 3;
    }
    // "//.." style paths overlap both marks: nothing is left of the pattern.
    const std::string_view path = end > start ? name.substr(start, end - start) : std::string_view();

    const Node* from = this;
    if (fromParent)
    {
        from = _parent;
        if (!from)
            return;
    }
    if (!callback)
    {
        AXLOGE("{}Node::enumerateChildren: no callback for \"{}\"\n", name);
        return;
    }
    NodePathPatterns patterns;
    patterns.whole = name;
    if (!nodeCompilePath(path, name, &patterns))
        return;
    if (recursive)
        nodeEnumerateRecursive(from, patterns, callback);
    else
        nodeEnumerateFrom(from, patterns, 0, callback);
}

void Node::setParent(Node* parent)
{
    if (parent)
        setCameraMask(parent->_cameraMask, true);
    if (Scene* running = _director->getRunningScene())
    {
        for (Camera* camera : running->getCameras())
            if (camera && (camera->getCameraFlag() & 0xFFFFu) == _cameraMask && camera->isGray())
                camera->applyGray(this);
    }
    _parent = parent;
    _normalizedPositionDirty = true;
    _transformDirty = true;
    _inverseDirty = true;
    _transformUpdated = true;
    ++_transformGeneration;
}

Scene* Node::getScene() const
{
    if (!_parent)
        return nullptr;
    const Node* root = nullptr;
    if (walkParentChain(_parent, nullptr, &root) == ParentChain::Loops)
    {
        AXLOGE("{}Node::getScene: the parent chain of node tag {} named \"{}\" loops\n", _tag, _name);
        return nullptr;
    }
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

bool Node::refuseLoop(const Node* below, const Node* node, std::string_view operation)
{
    if (!below || !node)
        return false;
    switch (walkParentChain(below, node))
    {
    case ParentChain::ReachesTarget:
        AXLOGE("{}{}: refused node tag {} named \"{}\": it is node tag {} or one of its ancestors\n",
               operation, node->getTag(), node->getName(), below->getTag());
        return true;
    case ParentChain::Loops:
        AXLOGE("{}{}: refused node tag {} named \"{}\": the parent chain of node tag {} loops\n", operation,
               node->getTag(), node->getName(), below->getTag());
        return true;
    case ParentChain::EndsAtRoot:
        break;
    }
    if (TransitionScene::anyHoldsScenes() && TransitionScene::drawReaches(node, below))
    {
        AXLOGE("{}{}: refused node tag {} named \"{}\": through a transition's scenes it would draw node tag "
               "{}, which would draw it; expected a node that does not hold that transition\n",
               operation, node->getTag(), node->getName(), below->getTag());
        return true;
    }
    return false;
}

Node::ParentChain Node::walkParentChain(const Node* from, const Node* target, const Node** root)
{
    // A second cursor runs two links per step: on a looping chain it catches up with the
    // first one within the chain's length; on a chain with a root it never meets it.
    const Node* fast = from;
    for (const Node* slow = from; slow; slow = slow->_parent)
    {
        if (slow == target)
            return ParentChain::ReachesTarget;
        if (root)
            *root = slow;
        fast = (fast && fast->_parent) ? fast->_parent->_parent : nullptr;
        if (fast && fast == slow->_parent)
            return ParentChain::Loops;
    }
    return ParentChain::EndsAtRoot;
}

void Node::removeFromParent()
{
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (_parent)
        _parent->removeChild(this, cleanup);
}

void Node::detachChild(Node* child, bool cleanup)
{
    if (_running)
    {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup)
        child->cleanup();
    child->setParent(nullptr);
}

void Node::eraseAndReleaseChild(std::vector<Node*>& list, Node* child)
{
    auto it = std::find(list.begin(), list.end(), child);
    if (it != list.end())
    {
        list.erase(it);
        child->release();
    }
}

void Node::resetChild(Node* child, bool cleanup)
{
    if (child)
        detachChild(child, cleanup);
}

void Node::removeChild(Node* child, bool cleanup)
{
    if (_children.empty() || !child)
        return;
    if (std::find(_children.begin(), _children.end(), child) == _children.end())
        return;
    if (_childrenIndexer)
    {
        _childrenIndexer->erase(nodeKeyOfTag(child->_tag));
        _childrenIndexer->erase(child->_hashOfName);
    }
    detachChild(child, cleanup);
    eraseAndReleaseChild(_children, child);
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* child = getChildByTag(tag))
        removeChild(child, cleanup);
}

void Node::removeChildByName(std::string_view name, bool cleanup)
{
    if (Node* child = getChildByName(name))
        removeChild(child, cleanup);
}

void Node::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            detachChild(child, cleanup);
    std::vector<Node*> children;
    children.swap(_children);
    delete _childrenIndexer;
    _childrenIndexer = nullptr;
    for (Node* child : children)
        if (child)
            child->release();
}

void Node::setUserObject(Object* userObject)
{
    if (userObject)
        userObject->retain();
    if (_userObject)
        _userObject->release();
    _userObject = userObject;
}

// ---- Geometry setters ---------------------------------------------------------------

void Node::markGeometryDirty()
{
    _transformDirty = true;
    _inverseDirty = true;
    _transformUpdated = true;
    ++_transformGeneration;
}

void Node::setScaleX(float scaleX)
{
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
    if (x)
        *x = _position.x;
    if (y)
        *y = _position.y;
}

void Node::setPositionX(float x)
{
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
    setPositionZ(position.z);
    setPosition(position.x, position.y);
}

Vec3 Node::getPosition3D() const
{
    return Vec3(_position.x, _position.y, _positionZ);
}

void Node::setPositionNormalized(const Vec2& position)
{
    if (std::fabs(position.x - _normalizedPosition.x) < kNodeEpsilon &&
        std::fabs(position.y - _normalizedPosition.y) < kNodeEpsilon && _usingNormalizedPosition)
        return;
    _normalizedPosition = position;
    _usingNormalizedPosition = true;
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
    _contentSizeDirty = true;
    markGeometryDirty();
}

void Node::setVisible(bool visible)
{
    if (visible == _visible)
        return;
    _visible = visible;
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
    return Vec3(_rotationX, _rotationY, _rotationSkewX);
}

void Node::setRotationQuat(const Quaternion& quat)
{
    _rotationQuat = quat;
    updateRotation3D();
    markGeometryDirty();
}

void Node::updateRotationQuat()
{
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
    const float x = _rotationQuat.x, y = _rotationQuat.y, z = _rotationQuat.z, w = _rotationQuat.w;
    _rotationX = static_cast<float>(std::atan2(static_cast<double>(2.0f * (w * x + y * z)),
                                               static_cast<double>(1.0f - 2.0f * (x * x + y * y)))) *
                 kNodeRadToDeg;
    const float sinY = std::clamp(2.0f * (w * y - z * x), -1.0f, 1.0f);
    _rotationY = static_cast<float>(std::asin(static_cast<double>(sinY))) * kNodeRadToDeg;
    _rotationSkewX = -(static_cast<float>(std::atan2(static_cast<double>(2.0f * (w * z + x * y)),
                                                     static_cast<double>(1.0f - 2.0f * (y * y + z * z)))) *
                       kNodeRadToDeg);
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
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(_director->getWinSize());
    return true;
}

// ---- Transforms ---------------------------------------------------------------------

const Mat4& Node::getNodeToParentTransform() const
{
    if (_transformDirty)
    {
        float x = _position.x;
        float y = _position.y;
        if (_ignoreAnchorPointForPosition)
        {
            x += _anchorPointInPoints.x;
            y += _anchorPointInPoints.y;
        }
        const bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;

        Mat4::createRotation(_rotationQuat, &_transform);

        float* m = _transform.m;
        if (_rotationSkewX != _rotationSkewY)
        {
            const float rx = -(_rotationSkewX * kNodeDegToRad);
            const float ry = -(_rotationSkewY * kNodeDegToRad);
            const float cx = nodeCos(rx), sx = nodeSin(rx);
            const float cy = nodeCos(ry), sy = nodeSin(ry);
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

        const float viewZoom = _scaleByViewZoom ? _inverseViewScale : 1.0f;
        const float scaleX = _scaleX * viewZoom;
        const float scaleY = _scaleY * viewZoom;
        const float scaleZ = _scaleZ * viewZoom;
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
            skew.m[1] = static_cast<float>(std::tan(static_cast<double>(_skewY * kNodeDegToRad)));
            skew.m[4] = static_cast<float>(std::tan(static_cast<double>(_skewX * kNodeDegToRad)));
            _transform = _transform * skew;
        }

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
        if (_transformDirty)
            _additionalTransform[1] = _transform;
        if (_transformUpdated)
            _transform = _additionalTransform[1] * _additionalTransform[0];
    }

    _transformDirty = false;
    _additionalTransformDirty = false;
    return _transform;
}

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
    if (_additionalTransform)
        _additionalTransform[1] = transform;
}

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
        const Mat4 extra = *additionalTransform;
        // The scene sets its cameras' eye transform on every pass; the same matrix again must
        // not mark the camera moved, or nothing below it could reuse last frame's culling.
        if (_additionalTransform && std::memcmp(_additionalTransform[0].m, extra.m, sizeof(extra.m)) == 0)
            return;
        if (!_additionalTransform)
        {
            _additionalTransform = new Mat4[2];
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

Node::RareState& Node::rareState() const
{
    if (!_rare)
        _rare = std::make_unique<RareState>();
    return *_rare;
}

namespace
{
const std::function<void()>& nodeNoCallback()
{
    static const std::function<void()> none;
    return none;
}
} // namespace

void Node::setOnEnterCallback(const std::function<void()>& callback)
{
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
    m.getInversed().transformVector(worldPosition.x - m.m[12], worldPosition.y - m.m[13], 0.0f, 0.0f, &v);
    setPosition(Vec2(v.x, v.y));
}

bool Node::hitTest(const Vec2& worldPoint) const
{
    Vec3 q;
    getWorldToNodeTransform().transformVector(worldPoint.x, worldPoint.y, 0.0f, 1.0f, &q);
    return q.x >= 0.0f && q.x <= _contentSize.width && q.y >= 0.0f && q.y <= _contentSize.height;
}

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
    if (!camera || !(rect.size.width > 0.0f) || !(rect.size.height > 0.0f))
        return false;
    Vec3 nearPoint = camera->unprojectGL(Vec3(point.x, point.y, -1.0f));
    Vec3 farPoint = camera->unprojectGL(Vec3(point.x, point.y, 1.0f));
    worldToLocal.transformVector(nearPoint.x, nearPoint.y, nearPoint.z, 1.0f, &nearPoint);
    worldToLocal.transformVector(farPoint.x, farPoint.y, farPoint.z, 1.0f, &farPoint);

    Vec3 normal;
    Vec3::cross(Vec3(rect.size.width, 0.0f, 0.0f), Vec3(0.0f, rect.size.height, 0.0f), &normal);
    const Vec3 corner(rect.origin.x, rect.origin.y, 0.0f);
    const Vec3 direction = farPoint - nearPoint;
    const float d = Vec3::dot(normal, direction);
    if (d == 0.0f)
        return false;
    const float t = (Vec3::dot(normal, corner) - Vec3::dot(normal, nearPoint)) / d;
    const Vec3 p = nearPoint + direction * t;
    if (hitPoint)
        *hitPoint = p;
    return p.x >= rect.origin.x && p.x <= rect.origin.x + rect.size.width && p.y >= rect.origin.y &&
           p.y <= rect.origin.y + rect.size.height;
}

// ---- Visit --------------------------------------------------------------------------

namespace
{

inline bool nodeVisitableByCamera(unsigned short cameraMask)
{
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
        const Size& size = _parent->getContentSize();
        _position.x = _normalizedPosition.x * size.width;
        _position.y = _normalizedPosition.y * size.height;
        markGeometryDirty();
        _normalizedPositionDirty = false;
    }
}

uint32_t Node::computeVisitFlags(const Mat4& parentTransform, uint32_t parentFlags, bool visitableByCamera)
{
    if (_usingNormalizedPosition)
        followNormalizedPosition(parentFlags);
    if (!visitableByCamera)
        return parentFlags;

    uint32_t flags = parentFlags;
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
    const Mat4 parentTransform = _director->getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    visit(_director->getRenderer(), parentTransform, FLAGS_TRANSFORM_DIRTY);
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible)
        return;
    // The camera cannot change during this node's own steps: one test serves both.
    const bool visibleByCamera = nodeVisitableByCamera(_cameraMask);
    // A clean node under a clean parent passes the flags on as they came.
    uint32_t flags = parentFlags;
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
    sortAllChildren();
    const size_t count = _children.size();
    for (size_t ahead = 0; ahead < kNodeVisitPrefetchAhead; ++ahead)
        nodePrefetchForVisit(_children, ahead);
    // Children may come and go during the visits: the list is read again at every step.
    size_t i = 0;
    for (; i < count && i < _children.size(); ++i)
    {
        Node* child = _children[i];
        if (!child || child->_localZOrder >= 0)
            break;
        nodePrefetchForVisit(_children, i + kNodeVisitPrefetchAhead);
        child->visit(renderer, _modelViewTransform, flags);
    }
    if (visibleByCamera)
        draw(renderer, _modelViewTransform, flags);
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
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->onEnter();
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
    pause();
    _running = false;
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->onExit();
    ScriptEngineManager::sendNodeEventToScript(this, kNodeOnExit);
}

void Node::cleanup()
{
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
    if (_actionManager)
        _actionManager->addAction(action, this, !_running);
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
    if (_scheduler)
        _scheduler->scheduleUpdate(this, priority, !_running);
}

void Node::scheduleUpdateWithPriorityLua(int handler, int priority)
{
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
        ScriptTimerEventData data{_updateScriptHandler, delta, this};
        ScriptEvent event{ScriptEventType::ScheduleTimer, &data};
        ScriptEngineManager::sendEventToScript(event);
    }
    if (_componentContainer && !_componentContainer->isEmpty())
        _componentContainer->visit(delta);
}

void Node::schedule(Selector selector)
{
    schedule(selector, 0.0f);
}

void Node::schedule(Selector selector, float interval)
{
    if (_scheduler)
        _scheduler->scheduleSelector(selector, this, interval, kRepeatForever, 0.0f, !_running);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, std::string_view key)
{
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
    _displayedOpacity = _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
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
    uint8_t parentOpacity = 255;
    if (_parent && _parent->isCascadeOpacityEnabled())
        parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity()
{
    _displayedOpacity = _realOpacity;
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
    _cameraMask = mask;
    if (applyChildren)
        for (size_t i = 0; i < _children.size(); ++i)
            if (Node* child = _children[i])
                child->setCameraMask(mask, true);
}

// ---- Program state -------------------------------------------------------------------

bool Node::setProgramState(backend::ProgramState* programState, bool ownPS)
{
    if (programState == _programState)
        return false;
    if (_programState)
        _programState->release();
    _programState = programState;
    if (!ownPS && programState)
        programState->retain();
    return programState != nullptr;
}

bool Node::setProgramState(uint32_t programType)
{
    return setProgramStateWithRegistry(programType, nullptr, true);
}

bool Node::setProgramStateWithRegistry(uint32_t programType, Texture2D* texture, bool ownPS)
{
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
    setProgramState(new backend::ProgramState(program), true);
    return _programState;
}

void Node::updateProgramStateTexture(Texture2D* texture)
{
    if (!texture || !texture->getBackendTexture() || !_programState)
        return;
    _programState->setTexture(texture->getBackendTexture());
}

} // namespace ax
