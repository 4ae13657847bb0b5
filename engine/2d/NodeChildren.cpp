/*
 * Keeps a node's child list and parent link consistent: adding, removing, lookup by tag, id or
 * name, and searching the tree by path. An add first passes refuseChild, which returns before
 * anything has changed, and then goes through addChildHelper, which stores, links, registers and
 * enters the child in that order. Removal runs the reverse way: the exit hooks and
 * setParent(nullptr) come before the release. The parent owns one reference per child and may also
 * hold an index from tag and name keys to children; lookups that miss in the index fall back to
 * scanning the list.
 */
#include "engine/2d/Node.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"

#include <xxhash.h>

#include <algorithm>
#include <regex>

namespace ax
{

namespace
{

uint64_t nodeKeyOfTag(int tag)
{
    // The cast through int64_t extends the sign, so tag 7 gives key 7 and tag -1 gives
    // 0xFFFFFFFFFFFFFFFF.
    return static_cast<uint64_t>(static_cast<int64_t>(tag));
}

uint64_t nodeKeyOfName(std::string_view name)
{
    return name.empty() ? 0 : XXH3_64bits(name.data(), name.size());
}

// Names and expressions longer than this are never given to the regular-expression
// library: its matcher recurses once per character of the name, and its compiler once per
// nested group, and either would run out of stack at a few ten thousand.
constexpr size_t kNodeMatchNameLimit = 1024;

// One segment of an enumerateChildren path: a plain name is compared as it is, anything
// else is compiled as an expression.
struct NodePathSegment
{
    // Kept for expressions too, but compared directly only when the segment is literal.
    std::string text;
    bool literal = false;
    std::regex pattern;
};

struct NodePathPatterns
{
    // Holds at least one segment after a successful compile, since an empty path still yields one
    // empty literal.
    std::vector<NodePathSegment> segments;
    // A view of the caller's argument, used in log lines; it is valid only as long as that
    // enumerateChildren call runs.
    std::string_view whole;
    // One log line per search for the names that are too long to match.
    mutable bool reportedLongName = false;

    size_t size() const { return segments.size(); }
};

bool nodePathSegmentIsLiteral(std::string_view segment)
{
    // A segment without any of these characters means the same as an expression and as plain text,
    // so "enemy" skips the regex library while "enemy.*" does not. A '/' needs no entry because
    // the path is already split at it.
    return segment.find_first_of("\\^$.|?*+()[]{}") == std::string_view::npos;
}

bool nodePathMatches(const std::string& name, const NodePathPatterns& patterns, size_t index)
{
    const NodePathSegment& segment = patterns.segments[index];
    // Literal names are compared before the length test, so the limit does not apply to them.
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
    // The whole name has to match: "en." accepts "ene" but not "enemy".
    return std::regex_match(name, segment.pattern);
}

} // namespace

// ---- Children -----------------------------------------------------------------------

void Node::reserveChildren()
{
    // Lets the first four children share one allocation instead of growing the vector step by
    // step.
    if (_children.capacity() < 4)
        _children.reserve(4);
}

void Node::insertChild(Node* child, int localZOrder)
{
    _transformUpdated = true;
    // The child goes to the back of the list whatever its z order, so the list has to be marked
    // for sorting.
    _reorderChildDirty = true;
    _children.push_back(child);
    // This is the parent's own reference. It is given back in eraseAndReleaseChild or at the end
    // of removeAllChildrenWithCleanup.
    child->retain();
    child->updateLocalZOrder(localZOrder);
}

// Returns true when the child must not be added, after logging why. The null test has to come
// first because the later tests and log lines read the child. The cheap tests run before those
// that walk the tree, and the depth limit is asked last.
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
    // A child belongs to one list at a time; to move it, it must be removed from its old parent
    // first.
    if (child->getParent())
    {
        AXLOGE("{}{}: refused child tag {} named \"{}\": it already has a parent\n", operation,
               child->getTag(), child->getName());
        return true;
    }
    // A child with nothing below it reaches no node but itself, so past a few levels the walk up
    // is left out and building a chain from the root down stays linear. Near the root the walk
    // costs nothing and still names a parent chain that setParent made loop.
    constexpr uint32_t kNodeChildShortWalk = 64;
    // The shortcut needs all of these to be empty: the children, the protected children and the
    // nodes held by other links. With a parent at depth 63 the walk still runs, at depth 64 it is
    // left out.
    const std::vector<Node*>* protectedChildren = child->getWalkedProtectedChildren();
    if (child->_children.empty() && (!protectedChildren || protectedChildren->empty()) &&
        !(child->_rare && !child->_rare->walkedHeld.empty()) && parent->getTreeDepth() >= kNodeChildShortWalk)
        return refuseDepth(parent, child, operation);
    // A child that is an ancestor of the parent would close a cycle that every recursive
    // walk of the tree follows for ever.
    bool held = parent->isHeldByWalkedLink();
    switch (walkParentChain(parent->getParent(), child, nullptr, &held))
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
    // Above the parent some link other than a child (a stencil, a grid's target, a transition's
    // scenes) may hold a node: through it the child must not lead back to its parent.
    if (held && walkReachesThroughLinks(child, parent))
    {
        AXLOGE(
            "{}{}: refused child tag {} named \"{}\": through the links a walk follows it reaches node tag "
            "{} named \"{}\", its own parent; expected a node that does not hold that parent\n",
            operation, child->getTag(), child->getName(), parent->getTag(), parent->getName());
        return true;
    }
    return refuseDepth(parent, child, operation);
}

void Node::addChild(Node* child, int localZOrder, std::string_view name)
{
    if (refuseChild(this, child, "Node::addChild"))
        return;
    addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

void Node::addChild(Node* child, int localZOrder, int tag)
{
    // This overload sets the tag and leaves the child's name alone; the overloads without a tag do
    // the opposite, so the INVALID_TAG they pass is not applied.
    if (refuseChild(this, child, "Node::addChild"))
        return;
    addChildHelper(child, localZOrder, tag, std::string_view(), true);
}

void Node::addChild(Node* child, int localZOrder)
{
    if (refuseChild(this, child, "Node::addChild"))
        return;
    // A copy of its own, so the view handed on does not depend on the child's storage, which
    // setName writes to.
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

// Expects a child that refuseChild has let through, as it repeats none of those tests. setParent
// has to precede the tag and name steps, because they find the index through the child's _parent.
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
        // setTag and setName each register their own key, so the other key is registered
        // separately. Either way the child ends up under both its tag and its name.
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
        // A child added to a running node has missed the enter pass, so it is caught up here, once
        // it is linked and can be found. The transition hook follows only if this node has already
        // had its own.
        child->onEnter();
        if (_isTransitionFinished)
            child->onEnterTransitionDidFinish();
    }
    if (_cascadeColorEnabled)
        updateCascadeColor();
    if (_cascadeOpacityEnabled)
        updateCascadeOpacity();
}

// Returns null when there is no parent or indexing is off, and callers then skip registration. The
// index is created on first use and belongs to the parent, which deletes it in
// removeAllChildrenWithCleanup.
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
    // Assignment overwrites: of two siblings with tag 7, the one registered last is in the index.
    if (ChildrenIndexer* indexer = parentIndexerForRegistration())
        (*indexer)[nodeKeyOfTag(_tag)] = this;
}

void Node::registerNameInParent()
{
    const uint64_t key = nodeKeyOfName(_name);
    if (ChildrenIndexer* indexer = parentIndexerForRegistration())
        (*indexer)[key] = this;
    // Stored even without an index, because the scan in getChildByName compares this hash before
    // the text.
    _hashOfName = key;
}

void Node::setTag(int tag)
{
    if (ChildrenIndexer* indexer = parentIndexerForRegistration())
    {
        // The old key is computed from _tag, so the index has to be updated before _tag changes.
        // When the tag stays the same, the entry is simply written again.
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
    // Hash and text have to change together; if one were stale, the scan in getChildByName would
    // miss this node.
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
    // Reached without an index or when the key is absent from it. If two siblings share tag 7 and
    // one is removed, the shared entry goes too, and this scan still finds the other.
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
        // Splits at each slash: "a/b" gives "a" and "b", while "/a" gives an empty segment and
        // then "a". An empty segment is literal and matches children with an empty name.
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
            // The segments stored so far stay in patterns, so the caller has to drop it on false.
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

// Matches one segment per tree level. For "a/b", children named "a" are descended into and their
// children named "b" reach the callback. True means that the callback asked to stop, and it is
// passed up through each level.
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

// Tries the full path below this node before going deeper, so a match directly under the start is
// reported ahead of one under an earlier sibling's subtree.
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
    // For "//a/..", start becomes 2 and end 3, which leaves "a" to be searched at any depth below
    // the parent. The length tests require something besides the mark, so "//" alone is treated as
    // an ordinary path.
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
        // A node without a parent has nothing to search, so the call ends without a log line.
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

// Changes the link and what derives from it, but neither the parent's child list nor reference
// counts; those are up to the callers. Null detaches the node, which then keeps its current camera
// mask.
void Node::setParent(Node* parent)
{
    // A subtree that has one mask throughout, the parent's already, needs no walk: building a
    // chain from the leaf up would otherwise walk all that is below each new parent.
    if (parent && (_cameraMask != parent->_cameraMask || _cameraMaskMixedBelow))
        setCameraMask(parent->_cameraMask, true);
    // Runs after the mask has been taken over, because cameras are compared against the node's new
    // mask.
    if (Scene* running = _director->getRunningScene())
    {
        for (Camera* camera : running->getCameras())
            if (camera && (camera->getCameraFlag() & 0xFFFFu) == _cameraMask && camera->isGray())
                camera->applyGray(this);
    }
    Node* oldParent = _parent;
    _parent = parent;
    // Needs both ends of the change: the new parent is already in _parent, the old one is passed
    // in.
    relinkTreeCaches(oldParent);
    _normalizedPositionDirty = true;
    _transformDirty = true;
    _inverseDirty = true;
    _transformUpdated = true;
    ++_transformGeneration;
}

// Gives null for a node without a parent, even if that node is itself a scene, and also when the
// topmost node is not a Scene.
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

// The counterpart of refuseChild for a link from below to node: true means the link would close a
// loop or is refused for its depth. A null on either side makes no link, so it is let through.
bool Node::refuseLoop(const Node* below, const Node* node, std::string_view operation)
{
    if (!below || !node)
        return false;
    bool held = false;
    // Starts at below itself, so linking a node to itself is caught as ReachesTarget too.
    switch (walkParentChain(below, node, nullptr, &held))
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
    if (held && walkReachesThroughLinks(node, below))
    {
        AXLOGE("{}{}: refused node tag {} named \"{}\": through the links a walk follows it reaches node tag "
               "{} named \"{}\", which would reach it again; expected a node that does not hold that node\n",
               operation, node->getTag(), node->getName(), below->getTag(), below->getName());
        return true;
    }
    return refuseDepth(below, node, operation);
}

// The outputs are optional. root receives the last node visited, which is the real root only for
// EndsAtRoot, and stays untouched if from is null. heldOnTheWay is only ever set to true, so the
// caller has to initialise it.
Node::ParentChain Node::walkParentChain(const Node* from, const Node* target, const Node** root,
                                        bool* heldOnTheWay)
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
        if (heldOnTheWay && slow->_rare && !slow->_rare->walkedHolders.empty())
            *heldOnTheWay = true;
        fast = (fast && fast->_parent) ? fast->_parent->_parent : nullptr;
        // Compared with the node slow moves to next, because both cursors start on the same node.
        // For A whose parent is B and B whose parent is A, the first step compares A with B, the
        // second A with A. On a loop this can return before the target is visited; refuseChild and
        // refuseLoop refuse in both cases.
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

// Runs the hooks while the child still has its parent, and clears the link last. It does not touch
// the list or release the child, so the list's reference keeps the child alive throughout.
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
    // Searched afresh, since the hooks run by detachChild may have changed the list and made an
    // earlier position invalid.
    auto it = std::find(list.begin(), list.end(), child);
    if (it != list.end())
    {
        list.erase(it);
        // Released after the erase, so the list does not hold a pointer to a node that this call
        // may destroy.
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
    // A node that is not in this list is ignored, so its hooks do not run and its reference count
    // is unchanged.
    if (std::find(_children.begin(), _children.end(), child) == _children.end())
        return;
    if (_childrenIndexer)
    {
        // Both keys are read from the child, so this happens before the release below, which may
        // destroy it.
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
    // The size is read again on each pass, so a child that a hook appends is detached as well.
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            detachChild(child, cleanup);
    std::vector<Node*> children;
    // The list is emptied and the index deleted before the first release, so a destructor that
    // looks back at this node finds no children and no stale entries.
    children.swap(_children);
    delete _childrenIndexer;
    _childrenIndexer = nullptr;
    for (Node* child : children)
        if (child)
            child->release();
}

} // namespace ax
