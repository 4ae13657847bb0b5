#pragma once

#include "engine/base/EventListener.h"
#include "engine/base/Object.h"

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Event;
class EventCustom;
class EventListenerCustom;
class EventTouch;
class Node;

// Routes every event to the listeners registered for its listener id.
//
// - Order of a dispatch: fixed-priority listeners below 0 (ascending), then scene-graph
//   listeners from the topmost node down, then fixed-priority listeners above 0; the
//   first listener that stops the event ends it. Touch and mouse events reach scene-graph
//   listeners only through the visible cameras of the running scene.
// - Listeners may be added and removed from inside callbacks: an addition takes effect
//   when the outermost dispatch ends; a removal stops callbacks at once and releases the
//   listener when the outermost dispatch ends.
// - The dispatcher retains each registered or pending listener. Priority 0 is kept for
//   scene-graph listeners; a fixed priority of 0, a scene-graph listener without a node
//   and a second registration of a registered listener are refused with a log line.
// - Until it is enabled, only forced dispatches are delivered.
class EventDispatcher : public Object
{
public:
    EventDispatcher();
    ~EventDispatcher() override;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    // Registers at fixed priority 1; returns the listener even when it was refused.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    // Touch (both forms), keyboard, mouse and acceleration; other types do nothing.
    void removeEventListenersForType(EventListener::Type listenerType);
    void removeCustomEventListeners(const std::string& customEventName);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    // Keeps the listeners of the internal ids.
    void removeAllEventListeners();

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);

    void setPriority(EventListener* listener, int fixedPriority);

    void dispatchEvent(Event* event, bool forced = false);
    void dispatchCustomEvent(std::string_view eventName, void* optionalUserData = nullptr,
                             bool forced = false);

    bool hasEventListener(const std::string& listenerID) const;

    void setEnabled(bool isEnabled) { _isEnabled = isEnabled; }
    bool isEnabled() const { return _isEnabled; }

    // Called by the scene graph when a node's z order or child order changed.
    void setDirtyForNode(Node* node);

private:
    using ListenerVector = std::vector<EventListener*>;

    // The listeners of one listener id, in two ordered lists.
    //
    // - A removal outside a dispatch empties its slot; each list closes its gaps in one
    //   pass before it is next read, so removing many listeners costs linear time and the
    //   others keep their order.
    // - The getters hand out the lists without gaps. No gap is made while a dispatch walks
    //   a list: removals inside a dispatch wait for its end.
    class ListenerBucket
    {
    public:
        ~ListenerBucket();

        // Listeners, not counting emptied slots.
        size_t size() const;
        bool empty() const;
        void push_back(EventListener* listener);
        // Empties the slot of the first entry of `listener` in one list; false when the list
        // has none.
        bool erase(EventListener* listener, bool sceneGraph);
        bool contains(EventListener* listener, bool sceneGraph);
        // The lists may have been changed in place (sorted, entries dropped).
        void invalidatePositions();
        // Deletes the lists that hold no listener.
        void dropEmptyLists();
        void clearSceneGraphListeners();
        void clearFixedPriorityListeners();
        void clear();

        ListenerVector* getFixedPriorityListeners();
        ListenerVector* getSceneGraphPriorityListeners();
        int32_t getGt0Index() const { return _gt0Index; }
        void setGt0Index(int32_t index) { _gt0Index = index; }

    private:
        // Where each listener sits in one list. The positions are built only when a
        // lookup would otherwise scan more than the list holds since they were last valid.
        struct Slots
        {
            ListenerVector* list = nullptr;
            size_t holes = 0;
            tsl::robin_map<EventListener*, size_t> positions;
            bool positionsValid = false;
            // A listener may stand twice in a list (a stale entry of a listener added again):
            // the positions then give the first entry only.
            bool duplicates = false;
            size_t scanned = 0;
        };

        Slots& slots(bool sceneGraph) { return sceneGraph ? _sceneGraph : _fixed; }
        static size_t live(const Slots& slots);
        static ptrdiff_t find(Slots& slots, EventListener* listener);
        static void buildPositions(Slots& slots);
        // Closes the gaps; returns how many of the first `before` entries were gaps.
        static size_t compact(Slots& slots, size_t before);
        static void deleteList(Slots& slots);

        Slots _fixed;
        Slots _sceneGraph;
        int32_t _gt0Index = 0;
    };

    enum DirtyFlag : uint32_t
    {
        NONE = 0,
        FIXED_PRIORITY = 1,
        SCENE_GRAPH_PRIORITY = 2,
        ALL = FIXED_PRIORITY | SCENE_GRAPH_PRIORITY,
    };

    void registerListener(EventListener* listener);
    void insertListener(EventListener* listener);
    void markDirty(const std::string& listenerID, uint32_t flags);
    void propagateDirtyNodes();
    void sortListeners(const std::string& listenerID);
    void sortFixedPriorityListeners(const std::string& listenerID);
    void sortSceneGraphPriorityListeners(const std::string& listenerID, Node* rootNode);
    void assignNodePriorities(Node* node, bool isRootNode);
    void addNodeToGlobalZ(Node* node);
    void dispatchToListeners(ListenerBucket* listeners, const std::function<bool(EventListener*)>& onEvent);
    void dispatchToListenersByCamera(ListenerBucket* listeners,
                                     const std::function<bool(EventListener*)>& onEvent);
    void dispatchTouchEvent(EventTouch* event);
    void flushPendingListeners(Event* event);
    void flushListenersOfId(const std::string& listenerID);
    void purgeRemovedListeners();
    void removeListenersForId(const std::string& listenerID);
    void detachFromNode(EventListener* listener);
    // Pauses or resumes one node's listeners, both the registered ones and those still
    // waiting to be added.
    void setNodeListenersPaused(Node* target, bool paused);
    ListenerBucket* findListeners(const std::string& listenerID) const;
    // A reference to a name that outlives the dispatch: events are dispatched every frame
    // and must not build a string each time.
    const std::string& listenerIdForEvent(Event* event) const;

    tsl::robin_map<std::string, std::unique_ptr<ListenerBucket>> _listenerMap;
    tsl::robin_map<std::string, uint32_t> _priorityDirtyFlagMap;
    tsl::robin_map<Node*, std::unique_ptr<ListenerVector>> _nodeListenersMap;
    tsl::robin_map<Node*, int32_t> _nodePriorityMap;
    tsl::robin_map<float, std::vector<Node*>> _globalZOrderNodeMap;
    ListenerVector _toAddedListeners;
    // Listeners removed inside a dispatch, in order; the set says which of them still wait.
    ListenerVector _toRemovedListeners;
    tsl::robin_set<EventListener*> _pendingRemovals;
    std::set<Node*> _dirtyNodes;
    // Roots of subtrees whose listener nodes become dirty, resolved by propagateDirtyNodes:
    // a sort of each node of a deep tree would otherwise walk all that is below it each time.
    tsl::robin_set<Node*> _dirtySubtrees;
    int32_t _inDispatch = 0;
    bool _isEnabled = false;
    int32_t _nodePriorityIndex = 0;
    std::set<std::string> _internalCustomListenerIDs;
};

} // namespace ax
