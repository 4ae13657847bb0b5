/*
 * Registers listeners by event id and hands each event to the eligible ones in order: negative
 * fixed priorities, then scene-graph listeners from the topmost drawn node down, then positive
 * fixed priorities. Each id has a bucket with one list per kind, and a second map leads from a
 * node to its listeners for pausing, removal and re-sorting. A changed order is only flagged and
 * gets sorted at the next dispatch of that id. While _inDispatch is above 0, additions and
 * removals wait in pending lists, which flushPendingListeners applies at the end of the outermost
 * dispatch. The dispatcher holds a reference on what it registers.
 */
#include "engine/base/EventDispatcher.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"
#include "engine/2d/ProtectedNode.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventListenerAcceleration.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/EventListenerFocus.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerMouse.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cmath>

namespace ax
{

namespace
{

// Keeps the in-dispatch depth right on every way out of a dispatch.
class DispatchDepthGuard
{
public:
    explicit DispatchDepthGuard(int32_t& depth) : _depth(depth) { ++_depth; }
    ~DispatchDepthGuard() { --_depth; }
    DispatchDepthGuard(const DispatchDepthGuard&) = delete;
    DispatchDepthGuard& operator=(const DispatchDepthGuard&) = delete;

private:
    int32_t& _depth;
};

// A listener removed inside a dispatch keeps its list entry until the flush, so the registered
// test is what silences it at once. Fixed-priority listeners are tested right before their
// callback; dispatchToListenersByCamera tests scene-graph listeners once, before its camera walk.
bool dispatcherListenerEligible(const EventListener* listener)
{
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered();
}

// A strict weak order on global z values even when one is NaN (NaN sorts last).
bool dispatcherGlobalZLess(float a, float b)
{
    // With b NaN, a sorts first unless it is NaN as well. With only a NaN, the plain comparison
    // below is false, which puts a last.
    if (std::isnan(b))
    {
        return !std::isnan(a);
    }
    return a < b;
}

// Ids that removeAllEventListeners leaves alone. The constructor copies them into
// _internalCustomListenerIDs, and the destructor empties that set so that they are removed as
// well.
const char* const kDispatcherInternalIds[] = {"event_come_to_foreground", "event_come_to_background",
                                              "event_renderer_recreated"};

// Calls `apply` on every node below `target` (not the target), parents before their children,
// with a list of its own rather than the thread's stack: a tree may be thousands of levels deep.
template <class Apply>
void eventDispatcherForEachBelow(Node* target, Apply apply)
{
    // The nodes are all collected before the first call, so apply never runs while a child list is
    // being iterated.
    std::vector<Node*> below;
    // Children go in reversed because pending is popped from its back: children A and B are pushed
    // as B, A, so A comes out first and A's own children still come before B.
    std::vector<Node*> pending(target->getChildren().rbegin(), target->getChildren().rend());
    while (!pending.empty())
    {
        Node* current = pending.back();
        pending.pop_back();
        if (current == nullptr)
        {
            continue;
        }
        below.push_back(current);
        const std::vector<Node*>& children = current->getChildren();
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    for (Node* node : below)
    {
        apply(node);
    }
}

} // namespace

// Deletes only the lists. The listeners in them are not released here, so code that erases a
// bucket has to give back their references itself.
EventDispatcher::ListenerBucket::~ListenerBucket()
{
    clear();
}

// Entries that erase has set to null are still in the list, so they are subtracted: 5 entries with
// 2 holes count as 3.
size_t EventDispatcher::ListenerBucket::live(const Slots& slots)
{
    return slots.list == nullptr ? 0 : slots.list->size() - slots.holes;
}

size_t EventDispatcher::ListenerBucket::size() const
{
    return live(_fixed) + live(_sceneGraph);
}

bool EventDispatcher::ListenerBucket::empty() const
{
    return size() == 0;
}

// The priority picks the list, 0 meaning scene graph, so it has to be set before the listener is
// inserted. No reference is taken here; registerListener does that.
void EventDispatcher::ListenerBucket::push_back(EventListener* listener)
{
    Slots& into = slots(listener->getFixedPriority() == 0);
    if (into.list == nullptr)
    {
        into.list = new ListenerVector();
        into.list->reserve(100);
    }
    // A listener may be entered twice, since one removed and added again within a dispatch has an
    // old and a new entry. The position of the first entry is kept, and the flag tells erase to
    // look for a further one.
    if (into.positionsValid && !into.positions.emplace(listener, into.list->size()).second)
    {
        into.duplicates = true;
    }
    into.list->push_back(listener);
}

// Gives the index of the listener's first entry, or -1. Only the address is compared and the
// listener is never read; removeEventListener relies on this when it is handed a listener that no
// longer exists.
ptrdiff_t EventDispatcher::ListenerBucket::find(Slots& slots, EventListener* listener)
{
    if (slots.list == nullptr)
    {
        return -1;
    }
    if (!slots.positionsValid)
    {
        // A few lookups between two sorts scan; many build the positions once.
        if (slots.scanned < slots.list->size())
        {
            // With 100 entries and hits at index 49, each scan adds 50 to the count, so two
            // lookups scan and the third builds the position map.
            auto it = std::find(slots.list->begin(), slots.list->end(), listener);
            const ptrdiff_t at = it - slots.list->begin();
            slots.scanned += static_cast<size_t>(at) + 1;
            return it == slots.list->end() ? -1 : at;
        }
        buildPositions(slots);
    }
    auto it = slots.positions.find(listener);
    return it == slots.positions.end() ? -1 : static_cast<ptrdiff_t>(it->second);
}

// Records the first entry of every listener and skips holes. A refused emplace means that the
// listener has a later entry too.
void EventDispatcher::ListenerBucket::buildPositions(Slots& slots)
{
    slots.positions.clear();
    slots.positions.reserve(live(slots));
    slots.duplicates = false;
    for (size_t i = 0; i < slots.list->size(); ++i)
    {
        EventListener* listener = (*slots.list)[i];
        if (listener != nullptr && !slots.positions.emplace(listener, i).second)
        {
            slots.duplicates = true;
        }
    }
    slots.positionsValid = true;
}

// Nulls the entry instead of closing the gap, so the indices of all other entries stay valid and
// nothing is moved. compact closes the gaps when the list is next fetched. The reference the entry
// stood for is left to the caller to release.
bool EventDispatcher::ListenerBucket::erase(EventListener* listener, bool sceneGraph)
{
    Slots& from = slots(sceneGraph);
    const ptrdiff_t at = find(from, listener);
    if (at < 0)
    {
        return false;
    }
    (*from.list)[static_cast<size_t>(at)] = nullptr;
    ++from.holes;
    if (from.positionsValid)
    {
        from.positions.erase(listener);
        // Moves the recorded position on to the next entry of the same listener: with entries at 2
        // and 7, erasing the one at 2 leaves 7 recorded. Without this the later entry could not be
        // found until the positions are rebuilt.
        if (from.duplicates)
        {
            auto next = std::find(from.list->begin() + at + 1, from.list->end(), listener);
            if (next != from.list->end())
            {
                from.positions.emplace(listener, static_cast<size_t>(next - from.list->begin()));
            }
        }
    }
    return true;
}

bool EventDispatcher::ListenerBucket::contains(EventListener* listener, bool sceneGraph)
{
    return find(slots(sceneGraph), listener) >= 0;
}

// Closes the gaps in one pass, keeping the order, and returns how many of them lay below index
// `before`. For a, null, b, null, c and before = 3 the list becomes a, b, c and the result is 1,
// as only the gap at index 1 lies below 3.
size_t EventDispatcher::ListenerBucket::compact(Slots& slots, size_t before)
{
    if (slots.list == nullptr || slots.holes == 0)
    {
        return 0;
    }
    ListenerVector& list = *slots.list;
    size_t kept = 0;
    size_t holesBefore = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == nullptr)
        {
            holesBefore += i < before ? 1 : 0;
            continue;
        }
        list[kept++] = list[i];
    }
    list.resize(kept);
    slots.holes = 0;
    // The entries behind a gap have moved, so the recorded positions no longer match.
    slots.positionsValid = false;
    slots.positions.clear();
    slots.scanned = 0;
    return holesBefore;
}

// Needed after every reordering or shortening done directly on a list, since the bucket does not
// see such changes. The scan count restarts, so the next lookups scan before a new map is built.
void EventDispatcher::ListenerBucket::invalidatePositions()
{
    for (Slots* each : {&_fixed, &_sceneGraph})
    {
        each->positionsValid = false;
        each->positions.clear();
        each->scanned = 0;
    }
}

void EventDispatcher::ListenerBucket::deleteList(Slots& slots)
{
    delete slots.list;
    slots.list = nullptr;
    slots.holes = 0;
    slots.positionsValid = false;
    slots.positions.clear();
    slots.duplicates = false;
    slots.scanned = 0;
}

// Deletes a list that holds nothing but holes, so the getters return null for it.
void EventDispatcher::ListenerBucket::dropEmptyLists()
{
    if (_sceneGraph.list != nullptr && live(_sceneGraph) == 0)
    {
        deleteList(_sceneGraph);
    }
    if (_fixed.list != nullptr && live(_fixed) == 0)
    {
        deleteList(_fixed);
    }
}

EventDispatcher::ListenerVector* EventDispatcher::ListenerBucket::getFixedPriorityListeners()
{
    // The gaps among the negative priorities move the first positive one forward.
    const size_t holesBefore = compact(_fixed, static_cast<size_t>(std::max(_gt0Index, 0)));
    // With priorities -2, -1 and 1 the index is 2. Once the first has been erased, one gap lies
    // below the index, so it becomes 1 and still separates -1 from 1.
    _gt0Index -= static_cast<int32_t>(holesBefore);
    return _fixed.list;
}

// The scene-graph list has no split index to correct, so the number of gaps is not needed. As with
// the fixed list, fetching it may move entries, and indices taken before are then stale.
EventDispatcher::ListenerVector* EventDispatcher::ListenerBucket::getSceneGraphPriorityListeners()
{
    compact(_sceneGraph, 0);
    return _sceneGraph.list;
}

void EventDispatcher::ListenerBucket::clearSceneGraphListeners()
{
    deleteList(_sceneGraph);
}

void EventDispatcher::ListenerBucket::clearFixedPriorityListeners()
{
    deleteList(_fixed);
}

void EventDispatcher::ListenerBucket::clear()
{
    clearSceneGraphListeners();
    clearFixedPriorityListeners();
}

EventDispatcher::EventDispatcher()
{
    _toAddedListeners.reserve(50);
    _toRemovedListeners.reserve(50);
    for (const char* id : kDispatcherInternalIds)
    {
        _internalCustomListenerIDs.insert(id);
    }
}

EventDispatcher::~EventDispatcher()
{
    // Internal listeners go too: nothing may outlive the dispatcher that retains it.
    _internalCustomListenerIDs.clear();
    removeAllEventListeners();
    // Listeners still waiting to be added hold a reference but sit in no bucket, so the removal
    // above misses those whose id has none.
    for (EventListener* listener : _toAddedListeners)
    {
        listener->setRegistered(false);
        listener->release();
    }
    _toAddedListeners.clear();
}

// Sets node and priority before registering, because insertListener chooses the list and the node
// map entry from them. A missing listener or node and a listener already registered are refused
// with a log line; one that fails checkAvailable is dropped without a log line here.
void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    if (listener == nullptr)
    {
        AXLOGE("{}EventDispatcher: addEventListenerWithSceneGraphPriority: no listener given\n");
        return;
    }
    if (!listener->checkAvailable())
    {
        return;
    }
    if (node == nullptr)
    {
        AXLOGE("{}EventDispatcher: addEventListenerWithSceneGraphPriority: listener \"{}\" has no node; a "
               "scene-graph listener needs one\n",
               listener->getListenerID());
        return;
    }
    // A listener removed earlier in the running dispatch is already unregistered and passes this
    // test. Its old entry goes in the flush, before the new one is inserted.
    if (listener->isRegistered())
    {
        AXLOGE("{}EventDispatcher: addEventListenerWithSceneGraphPriority: listener \"{}\" is already "
               "registered\n",
               listener->getListenerID());
        return;
    }
    listener->setAssociatedNode(node);
    listener->setFixedPriority(0);
    listener->setRegistered(true);
    registerListener(listener);
}

// Negative priorities are called before the scene-graph listeners and positive ones after them.
// Such a listener has no node, so event callbacks see a null current target.
void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority)
{
    if (listener == nullptr)
    {
        AXLOGE("{}EventDispatcher: addEventListenerWithFixedPriority: no listener given\n");
        return;
    }
    if (!listener->checkAvailable())
    {
        return;
    }
    // Priority 0 would select the scene-graph list, and insertListener would then use the node,
    // which is null here.
    if (fixedPriority == 0)
    {
        AXLOGE("{}EventDispatcher: addEventListenerWithFixedPriority: listener \"{}\" given priority 0, "
               "which is kept for scene-graph listeners\n",
               listener->getListenerID());
        return;
    }
    if (listener->isRegistered())
    {
        AXLOGE("{}EventDispatcher: addEventListenerWithFixedPriority: listener \"{}\" is already "
               "registered\n",
               listener->getListenerID());
        return;
    }
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    listener->setRegistered(true);
    // Pausing follows nodes. A listener that was paused with its former node would have nothing
    // left to resume it.
    listener->setPaused(false);
    registerListener(listener);
}

// Registers at priority 1, so the callback runs after all scene-graph listeners of the event. The
// listener is returned even when checkAvailable refused it, so a non-null result does not prove
// that it was registered.
EventListenerCustom*
EventDispatcher::addCustomEventListener(const std::string& eventName,
                                        const std::function<void(EventCustom*)>& callback)
{
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    if (listener != nullptr && listener->checkAvailable())
    {
        addEventListenerWithFixedPriority(listener, 1);
    }
    return listener;
}

// Inside a dispatch the listener only waits in _toAddedListeners, since inserting it would change
// lists that are being walked; it hears nothing until the flush. The reference is taken on both
// paths: the pending list owns it first and hands it over when insertListener runs.
void EventDispatcher::registerListener(EventListener* listener)
{
    if (_inDispatch == 0)
    {
        insertListener(listener);
    }
    else
    {
        _toAddedListeners.push_back(listener);
    }
    listener->retain();
}

// Puts the listener into the bucket of its id and, for priority 0, also into its node's list. It
// runs outside a dispatch or from the flush, and takes no reference, because registerListener
// already did.
void EventDispatcher::insertListener(EventListener* listener)
{
    const std::string& listenerID = listener->getListenerID();
    auto it = _listenerMap.find(listenerID);
    if (it == _listenerMap.end())
    {
        it = _listenerMap.emplace(listenerID, std::make_unique<ListenerBucket>()).first;
    }
    it->second->push_back(listener);

    if (listener->getFixedPriority() != 0)
    {
        // The listener was appended at the end, whatever its priority, so the list must be sorted
        // and its split index counted again before the next delivery.
        markDirty(listenerID, FIXED_PRIORITY);
        return;
    }
    markDirty(listenerID, SCENE_GRAPH_PRIORITY);
    Node* node = listener->getAssociatedNode();
    std::unique_ptr<ListenerVector>& nodeListeners = _nodeListenersMap[node];
    if (nodeListeners == nullptr)
    {
        nodeListeners = std::make_unique<ListenerVector>();
    }
    nodeListeners->push_back(listener);
    // A node that is not running keeps its listeners silent until resumeEventListenersForTarget
    // wakes them.
    if (!node->isRunning())
    {
        listener->setPaused(true);
    }
}

void EventDispatcher::markDirty(const std::string& listenerID, uint32_t flags)
{
    _priorityDirtyFlagMap[listenerID] |= flags;
}

// Only notes the top of the changed subtree; the walk below it waits for propagateDirtyNodes, so
// many changes between two dispatches cost one walk. The set holds plain pointers, so a node has
// to go through removeEventListenersForTarget before it is freed.
void EventDispatcher::setDirtyForNode(Node* node)
{
    if (node == nullptr || _nodeListenersMap.empty())
    {
        return;
    }
    _dirtySubtrees.insert(node);
}

// Turns changed subtrees into ids to sort: first the nodes in them that have listeners, then the
// id of each such listener gets the scene-graph flag. The sorting itself is left to sortListeners,
// which handles just the id being dispatched.
void EventDispatcher::propagateDirtyNodes()
{
    if (!_dirtySubtrees.empty())
    {
        // Each subtree is walked once, from its highest dirty root, with a stack of its own.
        std::vector<Node*> pending;
        for (Node* root : _dirtySubtrees)
        {
            // A root with another dirty node above it is skipped: if A and its descendant B are
            // both marked, the walk from A already reaches B.
            bool covered = false;
            for (Node* up = root->getParent(); up != nullptr && !covered; up = up->getParent())
            {
                covered = _dirtySubtrees.count(up) != 0;
            }
            if (covered)
            {
                continue;
            }
            pending.push_back(root);
            while (!pending.empty())
            {
                Node* current = pending.back();
                pending.pop_back();
                if (_nodeListenersMap.find(current) != _nodeListenersMap.end())
                {
                    _dirtyNodes.insert(current);
                }
                for (Node* child : current->getChildren())
                {
                    if (child != nullptr)
                    {
                        pending.push_back(child);
                    }
                }
            }
        }
        _dirtySubtrees.clear();
    }
    if (_dirtyNodes.empty())
    {
        return;
    }
    for (Node* node : _dirtyNodes)
    {
        auto it = _nodeListenersMap.find(node);
        if (it == _nodeListenersMap.end())
        {
            continue;
        }
        for (EventListener* listener : *it->second)
        {
            markDirty(listener->getListenerID(), SCENE_GRAPH_PRIORITY);
        }
    }
    _dirtyNodes.clear();
}

// Sorts the lists of one id when they are flagged and does nothing otherwise, so repeated
// dispatches with an unchanged order cost only a lookup.
void EventDispatcher::sortListeners(const std::string& listenerID)
{
    auto it = _priorityDirtyFlagMap.find(listenerID);
    if (it == _priorityDirtyFlagMap.end() || it->second == NONE)
    {
        return;
    }
    const uint32_t flags = it->second;
    // Cleared before sorting, because the scene walk may flag this id again and
    // sortSceneGraphPriorityListeners has to see such a mark to drop it.
    it.value() = NONE;

    if ((flags & FIXED_PRIORITY) != 0)
    {
        sortFixedPriorityListeners(listenerID);
    }
    if ((flags & SCENE_GRAPH_PRIORITY) != 0)
    {
        Scene* runningScene = Director::getInstance()->getRunningScene();
        if (runningScene != nullptr)
        {
            sortSceneGraphPriorityListeners(listenerID, runningScene);
        }
        else
        {
            // Without a scene there is no drawing order yet: try again at a later dispatch.
            _priorityDirtyFlagMap[listenerID] = SCENE_GRAPH_PRIORITY;
        }
    }
}

void EventDispatcher::sortFixedPriorityListeners(const std::string& listenerID)
{
    ListenerBucket* bucket = findListeners(listenerID);
    if (bucket == nullptr)
    {
        return;
    }
    ListenerVector* fixed = bucket->getFixedPriorityListeners();
    if (fixed == nullptr)
    {
        return;
    }
    // The stable sort keeps listeners of equal priority in the order they were added.
    std::stable_sort(fixed->begin(), fixed->end(),
                     [](const EventListener* a, const EventListener* b)
                     { return a->getFixedPriority() < b->getFixedPriority(); });
    bucket->invalidatePositions();
    // Counts the leading negative priorities: for -5, -1, 1, 3 the index becomes 2, and the
    // dispatch calls entries 0 and 1 before the scene-graph listeners and the rest after them.
    int32_t negativeCount = 0;
    while (static_cast<size_t>(negativeCount) < fixed->size() &&
           (*fixed)[negativeCount]->getFixedPriority() < 0)
    {
        ++negativeCount;
    }
    bucket->setGt0Index(negativeCount);
}

// Numbers the nodes in drawing order by walking the scene, then sorts the id's listeners by the
// number of their node. Every call renumbers from the start, so numbers of different sorts cannot
// be compared.
void EventDispatcher::sortSceneGraphPriorityListeners(const std::string& listenerID, Node* rootNode)
{
    ListenerBucket* bucket = findListeners(listenerID);
    if (bucket == nullptr)
    {
        return;
    }
    ListenerVector* sceneGraph = bucket->getSceneGraphPriorityListeners();
    if (sceneGraph == nullptr)
    {
        return;
    }
    _nodePriorityIndex = 0;
    _nodePriorityMap.clear();
    assignNodePriorities(rootNode, true);
    // The walk sorts children whose order changed, which marks their nodes dirty again.
    // The priorities just assigned already follow that order, so only the other listener
    // kinds on those nodes need a new sort; without this every z-order change cost two.
    propagateDirtyNodes();
    auto flags = _priorityDirtyFlagMap.find(listenerID);
    if (flags != _priorityDirtyFlagMap.end())
        flags.value() &= ~static_cast<uint32_t>(SCENE_GRAPH_PRIORITY);

    // Nodes outside the running scene count as priority 0 and so come after all others.
    for (EventListener* listener : *sceneGraph)
    {
        // Leaves the numbers from the walk untouched and guarantees that both lookups in the
        // comparison below find an entry.
        _nodePriorityMap.try_emplace(listener->getAssociatedNode(), 0);
    }
    // Descending, so the node drawn last is asked first: with a background numbered 1 and a button
    // on it numbered 2, the button's listener comes first. Listeners of the same node keep their
    // order.
    std::stable_sort(sceneGraph->begin(), sceneGraph->end(),
                     [this](const EventListener* a, const EventListener* b)
                     {
                         return _nodePriorityMap.find(a->getAssociatedNode())->second >
                                _nodePriorityMap.find(b->getAssociatedNode())->second;
                     });
    bucket->invalidatePositions();
}

// Groups nodes by global z, in the order in which the walk reaches them. Nodes without listeners
// are left out, as their numbers would never be looked up.
void EventDispatcher::addNodeToGlobalZ(Node* node)
{
    if (_nodeListenersMap.find(node) != _nodeListenersMap.end())
    {
        _globalZOrderNodeMap[node->getGlobalZOrder()].push_back(node);
    }
}

// Follows the drawing order: children with a negative local z, the node itself, then the other
// children. The recursive calls only collect nodes through addNodeToGlobalZ; the numbers are given
// out by the root call at the end, once all nodes are known.
void EventDispatcher::assignNodePriorities(Node* node, bool isRootNode)
{
    const std::vector<Node*>& children = node->getChildren();
    if (auto* protectedNode = dynamic_cast<ProtectedNode*>(node))
    {
        // Both kinds of children must be sorted before the loops, which stop at the first child
        // whose local z is not negative and would miss negative ones behind it.
        protectedNode->sortAllProtectedChildren();
        protectedNode->sortAllChildren();
        const std::vector<Node*>& protectedChildren = protectedNode->getProtectedChildren();
        if (children.empty() && protectedChildren.empty())
        {
            addNodeToGlobalZ(node);
        }
        else
        {
            // The order is negative children, negative protected children, the node, remaining
            // children, remaining protected children. The indices i and j live on across the node,
            // so the second loops go on exactly where the first ones stopped.
            size_t i = 0;
            for (; i < children.size(); ++i)
            {
                Node* child = children[i];
                if (child == nullptr || child->getLocalZOrder() >= 0)
                {
                    break;
                }
                assignNodePriorities(child, false);
            }
            size_t j = 0;
            for (; j < protectedChildren.size(); ++j)
            {
                Node* child = protectedChildren[j];
                if (child == nullptr || child->getLocalZOrder() >= 0)
                {
                    break;
                }
                assignNodePriorities(child, false);
            }
            addNodeToGlobalZ(node);
            for (; i < children.size(); ++i)
            {
                if (children[i] != nullptr)
                {
                    assignNodePriorities(children[i], false);
                }
            }
            for (; j < protectedChildren.size(); ++j)
            {
                if (protectedChildren[j] != nullptr)
                {
                    assignNodePriorities(protectedChildren[j], false);
                }
            }
        }
    }
    else
    {
        node->sortAllChildren();
        if (children.empty())
        {
            addNodeToGlobalZ(node);
        }
        else
        {
            // With local z values -1, 0 and 2 the first loop takes the child at -1 and stops at
            // index 1; after the node itself the second loop takes the other two.
            size_t i = 0;
            for (; i < children.size(); ++i)
            {
                Node* child = children[i];
                if (child == nullptr || child->getLocalZOrder() >= 0)
                {
                    break;
                }
                assignNodePriorities(child, false);
            }
            addNodeToGlobalZ(node);
            for (; i < children.size(); ++i)
            {
                if (children[i] != nullptr)
                {
                    assignNodePriorities(children[i], false);
                }
            }
        }
    }

    // Global z outranks tree order: with A and B at global z 0 and C at 1, A gets 1, B gets 2 and
    // C gets 3, wherever C sits in the tree. The levels point into the map, so it is cleared only
    // after the numbering.
    if (isRootNode)
    {
        std::vector<std::pair<float, const std::vector<Node*>*>> levels;
        levels.reserve(_globalZOrderNodeMap.size());
        for (const auto& entry : _globalZOrderNodeMap)
        {
            levels.emplace_back(entry.first, &entry.second);
        }
        std::stable_sort(levels.begin(), levels.end(),
                         [](const auto& a, const auto& b)
                         { return dispatcherGlobalZLess(a.first, b.first); });
        for (const auto& level : levels)
        {
            for (Node* levelNode : *level.second)
            {
                _nodePriorityMap[levelNode] = ++_nodePriorityIndex;
            }
        }
        _globalZOrderNodeMap.clear();
    }
}

// Ignores a null event, and any event while the dispatcher is disabled unless forced. Dirty nodes
// are resolved before sortListeners reads the flags, or a changed drawing order would take effect
// one dispatch late.
void EventDispatcher::dispatchEvent(Event* event, bool forced)
{
    if (event == nullptr || (!_isEnabled && !forced))
    {
        return;
    }
    propagateDirtyNodes();
    // Held until the function returns, so the flush at the end still runs at depth 1. It tells the
    // outermost dispatch, at depth 1, from a nested one, at 2 or more.
    DispatchDepthGuard depthGuard(_inDispatch);

    if (event->getType() == Event::Type::TOUCH)
    {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }

    const std::string& listenerID = listenerIdForEvent(event);
    sortListeners(listenerID);
    // The bucket stays in place during the callbacks: entries removed meanwhile remain in it, and
    // buckets are erased only outside a dispatch or by the outermost flush.
    if (ListenerBucket* bucket = findListeners(listenerID))
    {
        auto onEvent = [event](EventListener* listener)
        {
            event->setCurrentTarget(listener->getAssociatedNode());
            // Touch listeners have no event callback; a custom event named like their id
            // must not reach them.
            if (listener->_onEvent)
            {
                listener->_onEvent(event);
            }
            return event->isStopped();
        };
        if (event->getType() == Event::Type::MOUSE)
        {
            dispatchToListenersByCamera(bucket, onEvent);
        }
        else
        {
            dispatchToListeners(bucket, onEvent);
        }
    }
    flushPendingListeners(event);
}

void EventDispatcher::dispatchCustomEvent(std::string_view eventName, void* optionalUserData, bool forced)
{
    EventCustom event(eventName);
    event.setUserData(optionalUserData);
    dispatchEvent(&event, forced);
}

// Calls onEvent for each eligible listener until one returns true. That result skips everything
// after it, the later groups included.
void EventDispatcher::dispatchToListeners(ListenerBucket* listeners,
                                          const std::function<bool(EventListener*)>& onEvent)
{
    // Lists keep their members while a dispatch runs, but a nested dispatch may re-sort
    // them in place: walk by position and re-read the sizes.
    ListenerVector* fixed = listeners->getFixedPriorityListeners();
    ListenerVector* sceneGraph = listeners->getSceneGraphPriorityListeners();

    size_t i = 0;
    if (fixed != nullptr)
    {
        // With a split index of 2 this loop covers entries 0 and 1. The last loop carries on from
        // the same i, so no fixed listener is called twice or left out.
        for (; i < fixed->size() && i < static_cast<size_t>(listeners->getGt0Index()); ++i)
        {
            EventListener* listener = (*fixed)[i];
            if (dispatcherListenerEligible(listener) && onEvent(listener))
            {
                return;
            }
        }
    }
    if (sceneGraph != nullptr)
    {
        for (size_t j = 0; j < sceneGraph->size(); ++j)
        {
            EventListener* listener = (*sceneGraph)[j];
            if (dispatcherListenerEligible(listener) && onEvent(listener))
            {
                return;
            }
        }
    }
    if (fixed != nullptr)
    {
        for (; i < fixed->size(); ++i)
        {
            EventListener* listener = (*fixed)[i];
            if (dispatcherListenerEligible(listener) && onEvent(listener))
            {
                return;
            }
        }
    }
}

// Delivers like dispatchToListeners, except that scene-graph listeners are walked once per visible
// camera, from the last camera to the first, and only where node and camera share a mask bit. A
// listener whose node is seen by two cameras can thus be called twice for one event. Without a
// running scene the scene-graph listeners get nothing.
void EventDispatcher::dispatchToListenersByCamera(ListenerBucket* listeners,
                                                  const std::function<bool(EventListener*)>& onEvent)
{
    ListenerVector* fixed = listeners->getFixedPriorityListeners();
    ListenerVector* sceneGraph = listeners->getSceneGraphPriorityListeners();

    size_t i = 0;
    if (fixed != nullptr)
    {
        for (; i < fixed->size() && i < static_cast<size_t>(listeners->getGt0Index()); ++i)
        {
            EventListener* listener = (*fixed)[i];
            if (dispatcherListenerEligible(listener) && onEvent(listener))
            {
                return;
            }
        }
    }

    Scene* scene = Director::getInstance()->getRunningScene();
    if (scene != nullptr && sceneGraph != nullptr)
    {
        // A separate list, so a nested dispatch that sorts the bucket again does not disturb this
        // walk.
        ListenerVector eligible;
        eligible.reserve(sceneGraph->size());
        for (EventListener* listener : *sceneGraph)
        {
            if (dispatcherListenerEligible(listener))
            {
                eligible.push_back(listener);
            }
        }
        // Callbacks may take a camera out of the scene: hold each one for the walk.
        std::vector<Camera*> cameras = scene->getCameras();
        for (Camera* camera : cameras)
        {
            camera->retain();
        }
        bool stopped = false;
        for (auto cameraIt = cameras.rbegin(); cameraIt != cameras.rend() && !stopped; ++cameraIt)
        {
            Camera* camera = *cameraIt;
            if (!camera->isVisible())
            {
                continue;
            }
            // Set for the length of this camera's callbacks and cleared after the loop, also when
            // a listener stopped the walk.
            Camera::_visitingCamera = camera;
            const uint32_t cameraFlag = camera->getCameraFlag();
            for (EventListener* listener : eligible)
            {
                // A listener removed by an earlier callback of this walk gets nothing more.
                Node* node = listener->getAssociatedNode();
                // A removed listener has lost its node as well as its registration. For the mask,
                // a node with 3 is served by a camera with flag 2, as 3 & 2 is not zero, while a
                // node with 1 is not.
                if (!listener->isRegistered() || node == nullptr || (node->getCameraMask() & cameraFlag) == 0)
                {
                    continue;
                }
                if (onEvent(listener))
                {
                    stopped = true;
                    break;
                }
            }
        }
        Camera::_visitingCamera = nullptr;
        // Releases come before the early return below, so the references are given back whether or
        // not the walk was stopped.
        for (Camera* camera : cameras)
        {
            camera->release();
        }
        if (stopped)
        {
            return;
        }
    }

    if (fixed != nullptr)
    {
        for (; i < fixed->size(); ++i)
        {
            EventListener* listener = (*fixed)[i];
            if (dispatcherListenerEligible(listener) && onEvent(listener))
            {
                return;
            }
        }
    }
}

// Offers each touch singly to the one-by-one listeners and then passes the touches that were not
// swallowed, as one list, to the all-at-once listeners. A stopped event ends both parts.
void EventDispatcher::dispatchTouchEvent(EventTouch* event)
{
    sortListeners(EventListenerTouchOneByOne::LISTENER_ID);
    sortListeners(EventListenerTouchAllAtOnce::LISTENER_ID);
    ListenerBucket* oneByOne = findListeners(EventListenerTouchOneByOne::LISTENER_ID);
    ListenerBucket* allAtOnce = findListeners(EventListenerTouchAllAtOnce::LISTENER_ID);
    if (oneByOne == nullptr && allAtOnce == nullptr)
    {
        return;
    }

    // Touches are taken out of the shared list only when all-at-once listeners exist to read it.
    const bool bothKinds = oneByOne != nullptr && allAtOnce != nullptr;
    const std::vector<Touch*> originalTouches = event->getTouches();
    std::vector<Touch*> mutableTouches = originalTouches;

    if (oneByOne != nullptr)
    {
        // The index of the current touch in mutableTouches. With touches A, B, C and B swallowed,
        // the cursor is 1 at B, B is erased and the cursor stays at 1, where C now is; the
        // all-at-once listeners then get A and C.
        size_t cursor = 0;
        for (Touch* touch : originalTouches)
        {
            bool isSwallowed = false;
            auto onTouchEvent = [&](EventListener* base)
            {
                // Only one-by-one listeners take part; a custom listener registered under
                // the same id is skipped rather than mistaken for one.
                if (base->getType() != EventListener::Type::TOUCH_ONE_BY_ONE)
                {
                    return false;
                }
                auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
                if (!listener->isRegistered())
                {
                    return false;
                }
                event->setCurrentTarget(listener->getAssociatedNode());

                bool isClaimed = false;
                const EventTouch::EventCode code = event->getEventCode();
                if (code == EventTouch::EventCode::BEGAN)
                {
                    if (listener->onTouchBegan)
                    {
                        isClaimed = listener->onTouchBegan(touch, event);
                        // The callback may have removed its own listener, which must not keep a
                        // claim then, as no later touch event would reach it to clear the claim.
                        if (isClaimed && listener->isRegistered())
                        {
                            listener->_claimedTouches.push_back(touch);
                        }
                    }
                }
                else
                {
                    std::vector<Touch*>& claimed = listener->_claimedTouches;
                    // Later phases go only to listeners that claimed this touch when it began; the
                    // others are passed over without a callback.
                    if (std::find(claimed.begin(), claimed.end(), touch) != claimed.end())
                    {
                        isClaimed = true;
                        switch (code)
                        {
                        case EventTouch::EventCode::MOVED:
                            if (listener->onTouchMoved)
                            {
                                listener->onTouchMoved(touch, event);
                            }
                            break;
                        case EventTouch::EventCode::ENDED:
                        case EventTouch::EventCode::CANCELLED:
                        {
                            auto& callback = code == EventTouch::EventCode::ENDED
                                                 ? listener->onTouchEnded
                                                 : listener->onTouchCancelled;
                            if (callback)
                            {
                                callback(touch, event);
                            }
                            // The claim is dropped after the callback, with or without a callback
                            // set, so a touch object used again later starts unclaimed.
                            if (listener->isRegistered())
                            {
                                // The callback may have changed the list: look again.
                                auto it = std::find(claimed.begin(), claimed.end(), touch);
                                if (it != claimed.end())
                                {
                                    claimed.erase(it);
                                }
                            }
                            break;
                        }
                        default:
                            break;
                        }
                    }
                }

                // A stopped event leaves dispatchTouchEvent before the flush at its end, so the
                // flush runs here. It may delete the lists being walked; returning true makes the
                // walk end without touching them again.
                if (event->isStopped())
                {
                    flushPendingListeners(event);
                    return true;
                }
                // Swallowing ends the walk for this touch only; the next touch starts again with
                // the first listener. A listener that claims without _needSwallow lets the touch
                // travel on.
                if (isClaimed && listener->isRegistered() && listener->_needSwallow)
                {
                    if (bothKinds && cursor < mutableTouches.size())
                    {
                        mutableTouches.erase(mutableTouches.begin() + static_cast<std::ptrdiff_t>(cursor));
                        isSwallowed = true;
                    }
                    return true;
                }
                return false;
            };
            dispatchToListenersByCamera(oneByOne, onTouchEvent);
            if (event->isStopped())
            {
                return;
            }
            if (!isSwallowed)
            {
                ++cursor;
            }
        }
    }

    // When every touch was swallowed, the all-at-once listeners are not called at all.
    if (allAtOnce != nullptr && !mutableTouches.empty())
    {
        auto onTouchesEvent = [&](EventListener* base)
        {
            if (base->getType() != EventListener::Type::TOUCH_ALL_AT_ONCE)
            {
                return false;
            }
            auto* listener = static_cast<EventListenerTouchAllAtOnce*>(base);
            if (!listener->isRegistered())
            {
                return false;
            }
            event->setCurrentTarget(listener->getAssociatedNode());
            const std::function<void(const std::vector<Touch*>&, Event*)>* callback = nullptr;
            switch (event->getEventCode())
            {
            case EventTouch::EventCode::BEGAN:
                callback = &listener->onTouchesBegan;
                break;
            case EventTouch::EventCode::MOVED:
                callback = &listener->onTouchesMoved;
                break;
            case EventTouch::EventCode::ENDED:
                callback = &listener->onTouchesEnded;
                break;
            case EventTouch::EventCode::CANCELLED:
                callback = &listener->onTouchesCancelled;
                break;
            default:
                break;
            }
            // The callback for this phase may be unset, and calling an empty std::function would
            // throw.
            if (callback != nullptr && *callback)
            {
                (*callback)(mutableTouches, event);
            }
            if (event->isStopped())
            {
                flushPendingListeners(event);
                return true;
            }
            return false;
        };
        dispatchToListenersByCamera(allAtOnce, onTouchesEvent);
        if (event->isStopped())
        {
            return;
        }
    }
    flushPendingListeners(event);
}

// Drops the entries of one id whose listener is no longer registered. One that was removed and
// added again in the same dispatch is registered, so it stays here, and purgeRemovedListeners
// takes out its old entry.
void EventDispatcher::flushListenersOfId(const std::string& listenerID)
{
    ListenerBucket* bucket = findListeners(listenerID);
    if (bucket == nullptr)
    {
        return;
    }
    // One pass keeps the order of the others; the releases come after it, since a release
    // may run code that dispatches and sorts these lists again.
    ListenerVector dropped;
    for (ListenerVector* list :
         {bucket->getSceneGraphPriorityListeners(), bucket->getFixedPriorityListeners()})
    {
        if (list == nullptr)
        {
            continue;
        }
        size_t kept = 0;
        for (EventListener* listener : *list)
        {
            if (listener->isRegistered())
            {
                (*list)[kept++] = listener;
            }
            else
            {
                dropped.push_back(listener);
            }
        }
        list->resize(kept);
    }
    if (dropped.empty())
    {
        return;
    }
    bucket->invalidatePositions();
    bucket->dropEmptyLists();
    for (EventListener* listener : dropped)
    {
        // Tells purgeRemovedListeners that this listener is done; otherwise it would use a
        // listener that the release below may have freed.
        _pendingRemovals.erase(listener);
        listener->release();
    }
}

// Applies what the dispatch put off, in a fixed order: removals for the event's own ids, the other
// removals, empty buckets, then additions.
void EventDispatcher::flushPendingListeners(Event* event)
{
    // In a nested dispatch the outer one is still walking its lists, so everything waits for that
    // one's flush.
    if (_inDispatch > 1)
    {
        return;
    }
    if (event->getType() == Event::Type::TOUCH)
    {
        flushListenersOfId(EventListenerTouchOneByOne::LISTENER_ID);
        flushListenersOfId(EventListenerTouchAllAtOnce::LISTENER_ID);
    }
    else
    {
        flushListenersOfId(listenerIdForEvent(event));
    }
    // Before the additions: a listener removed and added again inside the dispatch loses
    // its old entry and keeps the new one, at the end of its order.
    if (!_toRemovedListeners.empty())
    {
        purgeRemovedListeners();
    }

    // hasEventListener answers by the presence of a bucket, so an empty one must not stay behind.
    // Its sort flags go with it.
    for (auto it = _listenerMap.begin(); it != _listenerMap.end();)
    {
        if (it->second->empty())
        {
            _priorityDirtyFlagMap.erase(it->first);
            it = _listenerMap.erase(it);
        }
        else
        {
            ++it;
        }
    }

    if (!_toAddedListeners.empty())
    {
        // Inserted in the order in which they were added. The references taken by registerListener
        // pass to the buckets, so none is taken or released here.
        for (EventListener* listener : _toAddedListeners)
        {
            insertListener(listener);
        }
        _toAddedListeners.clear();
    }
}

// Handles removed listeners whose id was not the one dispatched, and old entries of listeners
// added again. Each queued removal stands for a reference that is released here once the entry is
// gone.
void EventDispatcher::purgeRemovedListeners()
{
    // A release may remove more listeners: those wait for the next flush.
    ListenerVector removed;
    removed.swap(_toRemovedListeners);
    for (EventListener* listener : removed)
    {
        // Gone already when its own event's flush dropped it.
        if (_pendingRemovals.erase(listener) == 0)
        {
            continue;
        }
        ListenerBucket* bucket = findListeners(listener->getListenerID());
        if (bucket == nullptr)
        {
            listener->release();
            continue;
        }
        bool found = false;
        // Both lists are tried, because a listener added again may have a new priority, which no
        // longer tells where its old entry is.
        for (bool sceneGraph : {true, false})
        {
            if (bucket->erase(listener, sceneGraph))
            {
                found = true;
                listener->release();
            }
        }
        // Without an entry the reference behind the queued removal still has to be given back.
        if (!found)
        {
            listener->release();
        }
        bucket->dropEmptyLists();
    }
}

// Takes effect at once, even inside a dispatch, so the node may go away while the listener's
// bucket entry waits for the flush. A node whose last listener leaves loses its map entry, since
// other code takes the entry's presence to mean that the node has listeners.
void EventDispatcher::detachFromNode(EventListener* listener)
{
    Node* node = listener->getAssociatedNode();
    if (node == nullptr)
    {
        return;
    }
    auto it = _nodeListenersMap.find(node);
    if (it != _nodeListenersMap.end())
    {
        ListenerVector& nodeListeners = *it->second;
        auto found = std::find(nodeListeners.begin(), nodeListeners.end(), listener);
        if (found != nodeListeners.end())
        {
            nodeListeners.erase(found);
        }
        if (nodeListeners.empty())
        {
            _nodeListenersMap.erase(it);
        }
    }
    listener->setAssociatedNode(nullptr);
}

void EventDispatcher::removeEventListener(EventListener* listener)
{
    if (listener == nullptr)
    {
        return;
    }

    // Found by its address alone: a caller may hand in a listener freed with an earlier
    // teardown, which must not be read. One already removed in this dispatch can only be
    // waiting to be added again.
    auto bucketIt = _listenerMap.end();
    if (_pendingRemovals.find(listener) == _pendingRemovals.end())
    {
        // All buckets are searched, because finding the right one by id would mean reading the
        // listener before it is known to exist.
        for (auto it = _listenerMap.begin(); it != _listenerMap.end(); ++it)
        {
            if (it->second->contains(listener, true) || it->second->contains(listener, false))
            {
                bucketIt = it;
                break;
            }
        }
    }
    if (bucketIt != _listenerMap.end())
    {
        ListenerBucket* bucket = bucketIt->second.get();
        for (bool sceneGraph : {true, false})
        {
            if (!bucket->contains(listener, sceneGraph))
            {
                continue;
            }
            // Keeps the listener alive over the release in the branch below, as its id is still
            // needed afterwards. The matching release is the last step before the return.
            listener->retain();
            listener->setRegistered(false);
            detachFromNode(listener);
            // Outside a dispatch the entry and its reference go at once. Inside one the entry
            // stays for the walks in progress, and the listener is silenced by its cleared
            // registered flag.
            if (_inDispatch == 0)
            {
                bucket->erase(listener, sceneGraph);
                listener->release();
            }
            else
            {
                _toRemovedListeners.push_back(listener);
                _pendingRemovals.insert(listener);
            }
            markDirty(listener->getListenerID(), sceneGraph ? SCENE_GRAPH_PRIORITY : FIXED_PRIORITY);
            // Reached only outside a dispatch, since otherwise the entry is still in the bucket.
            // The bucket and its sort flags go together.
            if (bucket->empty())
            {
                _priorityDirtyFlagMap.erase(listener->getListenerID());
                _listenerMap.erase(bucketIt);
            }
            listener->release();
            return;
        }
    }

    // A listener that is still waiting to be added has no bucket entry; leaving the pending list
    // and giving back its reference is all there is to undo.
    auto pending = std::find(_toAddedListeners.begin(), _toAddedListeners.end(), listener);
    if (pending != _toAddedListeners.end())
    {
        _toAddedListeners.erase(pending);
        listener->setRegistered(false);
        listener->release();
    }
}

// Maps a listener type to the id its listeners share. Types without a case remove nothing; custom
// listeners are removed by event name with removeCustomEventListeners.
void EventDispatcher::removeEventListenersForType(EventListener::Type listenerType)
{
    switch (listenerType)
    {
    case EventListener::Type::TOUCH_ONE_BY_ONE:
        removeListenersForId(EventListenerTouchOneByOne::LISTENER_ID);
        break;
    case EventListener::Type::TOUCH_ALL_AT_ONCE:
        removeListenersForId(EventListenerTouchAllAtOnce::LISTENER_ID);
        break;
    case EventListener::Type::KEYBOARD:
        removeListenersForId(EventListenerKeyboard::LISTENER_ID);
        break;
    case EventListener::Type::MOUSE:
        removeListenersForId(EventListenerMouse::LISTENER_ID);
        break;
    case EventListener::Type::ACCELERATION:
        removeListenersForId(EventListenerAcceleration::LISTENER_ID);
        break;
    default:
        break;
    }
}

void EventDispatcher::removeCustomEventListeners(const std::string& customEventName)
{
    removeListenersForId(customEventName);
}

// Unregisters every listener of one id, both those in the bucket and those waiting to be added.
// Outside a dispatch they are released at once; inside one the bucket keeps its entries until the
// flush.
void EventDispatcher::removeListenersForId(const std::string& id)
{
    // The id may belong to a listener that the removal releases.
    const std::string listenerID = id;
    auto bucketIt = _listenerMap.find(listenerID);
    if (bucketIt != _listenerMap.end())
    {
        ListenerBucket* bucket = bucketIt->second.get();
        ListenerVector removed;
        for (ListenerVector* list :
             {bucket->getSceneGraphPriorityListeners(), bucket->getFixedPriorityListeners()})
        {
            if (list == nullptr)
            {
                continue;
            }
            for (EventListener* listener : *list)
            {
                listener->setRegistered(false);
                detachFromNode(listener);
                // Inside a dispatch the entries stay until it ends; the flush then drops
                // them, also when one of them was added again meanwhile.
                if (_inDispatch != 0 && _pendingRemovals.insert(listener).second)
                {
                    _toRemovedListeners.push_back(listener);
                }
            }
            if (_inDispatch == 0)
            {
                removed.insert(removed.end(), list->begin(), list->end());
            }
        }
        _priorityDirtyFlagMap.erase(listenerID);
        if (_inDispatch == 0)
        {
            // The bucket goes before the releases, whose destructors may add or remove
            // listeners of this id again.
            _listenerMap.erase(bucketIt);
            for (EventListener* listener : removed)
            {
                listener->release();
            }
        }
    }

    // Listeners added under this id during the running dispatch must go too, or the flush would
    // insert them after the removal.
    for (auto it = _toAddedListeners.begin(); it != _toAddedListeners.end();)
    {
        EventListener* listener = *it;
        if (listener->getListenerID() == listenerID)
        {
            it = _toAddedListeners.erase(it);
            listener->setRegistered(false);
            listener->release();
        }
        else
        {
            ++it;
        }
    }
}

// Removes a node's listeners, in the buckets and pending, and forgets the node itself in the sets
// and maps that key on it. Those keep plain pointers, so a later walk would follow one to a freed
// node.
void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive)
{
    if (target == nullptr)
    {
        return;
    }
    _nodePriorityMap.erase(target);
    _dirtyNodes.erase(target);
    _dirtySubtrees.erase(target);

    auto it = _nodeListenersMap.find(target);
    if (it != _nodeListenersMap.end())
    {
        // A copy, because each removal takes the listener out of the node's list and the last one
        // deletes that list.
        const ListenerVector listeners = *it->second;
        for (EventListener* listener : listeners)
        {
            removeEventListener(listener);
        }
    }

    // Pending listeners enter the node map only when the flush inserts them, so they have to be
    // found by their node here.
    for (auto pending = _toAddedListeners.begin(); pending != _toAddedListeners.end();)
    {
        EventListener* listener = *pending;
        if (listener->getAssociatedNode() == target)
        {
            listener->setAssociatedNode(nullptr);
            listener->setRegistered(false);
            pending = _toAddedListeners.erase(pending);
            listener->release();
        }
        else
        {
            ++pending;
        }
    }

    if (recursive)
    {
        eventDispatcherForEachBelow(target,
                                    [this](Node* child) { removeEventListenersForTarget(child, false); });
    }
}

// Removes the listeners of all ids except the internal ones. The ids are gathered first, because
// removeListenersForId erases entries from the map that the first loop iterates.
void EventDispatcher::removeAllEventListeners()
{
    bool cleanMap = true;
    std::vector<std::string> listenerIDs;
    listenerIDs.reserve(_listenerMap.size());
    for (const auto& entry : _listenerMap)
    {
        if (_internalCustomListenerIDs.find(entry.first) != _internalCustomListenerIDs.end())
        {
            cleanMap = false;
        }
        else
        {
            listenerIDs.push_back(entry.first);
        }
    }
    for (const std::string& listenerID : listenerIDs)
    {
        removeListenersForId(listenerID);
    }
    if (_inDispatch == 0 && cleanMap)
    {
        _listenerMap.clear();
    }
}

// Covers waiting listeners too, which the node map does not list yet. When one is finally
// inserted, insertListener pauses it again if its node is not running at that time.
void EventDispatcher::setNodeListenersPaused(Node* target, bool paused)
{
    auto it = _nodeListenersMap.find(target);
    if (it != _nodeListenersMap.end())
    {
        for (EventListener* listener : *it->second)
        {
            listener->setPaused(paused);
        }
    }
    for (EventListener* listener : _toAddedListeners)
    {
        if (listener->getAssociatedNode() == target)
        {
            listener->setPaused(paused);
        }
    }
}

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive)
{
    if (target == nullptr)
    {
        return;
    }
    setNodeListenersPaused(target, true);
    if (recursive)
    {
        eventDispatcherForEachBelow(target, [this](Node* child) { setNodeListenersPaused(child, true); });
    }
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive)
{
    if (target == nullptr)
    {
        return;
    }
    setNodeListenersPaused(target, false);
    // Has the ids of the subtree's listeners sorted again at their next dispatch.
    setDirtyForNode(target);
    if (recursive)
    {
        // The target's dirty subtree already covers the nodes below.
        eventDispatcherForEachBelow(target, [this](Node* child) { setNodeListenersPaused(child, false); });
    }
}

// Changes the priority of a listener that is already in a fixed-priority list; scene-graph
// listeners and those still waiting to be added are left as they are. The listener's id is read
// first, so unlike removeEventListener this needs a listener that still exists. The new order
// applies from the next dispatch that sorts the id.
void EventDispatcher::setPriority(EventListener* listener, int fixedPriority)
{
    if (listener == nullptr)
    {
        return;
    }
    ListenerBucket* bucket = findListeners(listener->getListenerID());
    if (bucket == nullptr || !bucket->contains(listener, false))
    {
        return;
    }
    if (fixedPriority == 0)
    {
        AXLOGE("{}EventDispatcher: setPriority: listener \"{}\" given priority 0, which is kept for "
               "scene-graph listeners\n",
               listener->getListenerID());
        return;
    }
    if (listener->getFixedPriority() != fixedPriority)
    {
        listener->setFixedPriority(fixedPriority);
        markDirty(listener->getListenerID(), FIXED_PRIORITY);
    }
}

// Tells whether the id has a bucket. During a dispatch a removed listener therefore still counts
// until the flush, and an added one does not count before it.
bool EventDispatcher::hasEventListener(const std::string& listenerID) const
{
    return findListeners(listenerID) != nullptr;
}

EventDispatcher::ListenerBucket* EventDispatcher::findListeners(const std::string& listenerID) const
{
    auto it = _listenerMap.find(listenerID);
    return it == _listenerMap.end() ? nullptr : it->second.get();
}

// Returns a reference: for custom events to the name inside the event, so it is valid only as long
// as that event. Touch events have no case, since they use two ids and are handled apart in
// dispatchEvent and flushPendingListeners.
const std::string& EventDispatcher::listenerIdForEvent(Event* event) const
{
    static const std::string controllerId = "__ax_controller";
    static const std::string none;
    switch (event->getType())
    {
    case Event::Type::KEYBOARD:
        return EventListenerKeyboard::LISTENER_ID;
    case Event::Type::ACCELERATION:
        return EventListenerAcceleration::LISTENER_ID;
    case Event::Type::MOUSE:
        return EventListenerMouse::LISTENER_ID;
    case Event::Type::FOCUS:
        return EventListenerFocus::LISTENER_ID;
    case Event::Type::GAME_CONTROLLER:
        return controllerId;
    case Event::Type::CUSTOM:
        return static_cast<EventCustom*>(event)->getEventName();
    default:
        return none;
    }
}

} // namespace ax
