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

bool dispatcherListenerEligible(const EventListener* listener)
{
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered();
}

// A strict weak order on global z values even when one is NaN (NaN sorts last).
bool dispatcherGlobalZLess(float a, float b)
{
    if (std::isnan(b))
    {
        return !std::isnan(a);
    }
    return a < b;
}

const char* const kDispatcherInternalIds[] = {"event_come_to_foreground", "event_come_to_background",
                                              "event_renderer_recreated"};

} // namespace

EventDispatcher::ListenerBucket::~ListenerBucket()
{
    clear();
}

size_t EventDispatcher::ListenerBucket::size() const
{
    size_t count = 0;
    if (_fixedListeners != nullptr)
    {
        count += _fixedListeners->size();
    }
    if (_sceneGraphListeners != nullptr)
    {
        count += _sceneGraphListeners->size();
    }
    return count;
}

bool EventDispatcher::ListenerBucket::empty() const
{
    return (_sceneGraphListeners == nullptr || _sceneGraphListeners->empty()) &&
           (_fixedListeners == nullptr || _fixedListeners->empty());
}

void EventDispatcher::ListenerBucket::push_back(EventListener* listener)
{
    ListenerVector*& list = listener->getFixedPriority() == 0 ? _sceneGraphListeners : _fixedListeners;
    if (list == nullptr)
    {
        list = new ListenerVector();
        list->reserve(100);
    }
    list->push_back(listener);
}

void EventDispatcher::ListenerBucket::clearSceneGraphListeners()
{
    delete _sceneGraphListeners;
    _sceneGraphListeners = nullptr;
}

void EventDispatcher::ListenerBucket::clearFixedPriorityListeners()
{
    delete _fixedListeners;
    _fixedListeners = nullptr;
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
    for (EventListener* listener : _toAddedListeners)
    {
        listener->setRegistered(false);
        listener->release();
    }
    _toAddedListeners.clear();
}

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
    listener->setPaused(false);
    registerListener(listener);
}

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
    if (!node->isRunning())
    {
        listener->setPaused(true);
    }
}

void EventDispatcher::markDirty(const std::string& listenerID, uint32_t flags)
{
    _priorityDirtyFlagMap[listenerID] |= flags;
}

void EventDispatcher::setDirtyForNode(Node* node)
{
    if (node == nullptr)
    {
        return;
    }
    if (_nodeListenersMap.find(node) != _nodeListenersMap.end())
    {
        _dirtyNodes.insert(node);
    }
    for (Node* child : node->getChildren())
    {
        setDirtyForNode(child);
    }
}

void EventDispatcher::propagateDirtyNodes()
{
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

void EventDispatcher::sortListeners(const std::string& listenerID)
{
    auto it = _priorityDirtyFlagMap.find(listenerID);
    if (it == _priorityDirtyFlagMap.end() || it->second == NONE)
    {
        return;
    }
    const uint32_t flags = it->second;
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
    std::stable_sort(fixed->begin(), fixed->end(),
                     [](const EventListener* a, const EventListener* b)
                     { return a->getFixedPriority() < b->getFixedPriority(); });
    int32_t negativeCount = 0;
    while (static_cast<size_t>(negativeCount) < fixed->size() &&
           (*fixed)[negativeCount]->getFixedPriority() < 0)
    {
        ++negativeCount;
    }
    bucket->setGt0Index(negativeCount);
}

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
        _nodePriorityMap.try_emplace(listener->getAssociatedNode(), 0);
    }
    std::stable_sort(sceneGraph->begin(), sceneGraph->end(),
                     [this](const EventListener* a, const EventListener* b)
                     {
                         return _nodePriorityMap.find(a->getAssociatedNode())->second >
                                _nodePriorityMap.find(b->getAssociatedNode())->second;
                     });
}

void EventDispatcher::addNodeToGlobalZ(Node* node)
{
    if (_nodeListenersMap.find(node) != _nodeListenersMap.end())
    {
        _globalZOrderNodeMap[node->getGlobalZOrder()].push_back(node);
    }
}

void EventDispatcher::assignNodePriorities(Node* node, bool isRootNode)
{
    const std::vector<Node*>& children = node->getChildren();
    if (auto* protectedNode = dynamic_cast<ProtectedNode*>(node))
    {
        protectedNode->sortAllProtectedChildren();
        protectedNode->sortAllChildren();
        const std::vector<Node*>& protectedChildren = protectedNode->getProtectedChildren();
        if (children.empty() && protectedChildren.empty())
        {
            addNodeToGlobalZ(node);
        }
        else
        {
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

void EventDispatcher::dispatchEvent(Event* event, bool forced)
{
    if (event == nullptr || (!_isEnabled && !forced))
    {
        return;
    }
    propagateDirtyNodes();
    DispatchDepthGuard depthGuard(_inDispatch);

    if (event->getType() == Event::Type::TOUCH)
    {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }

    const std::string& listenerID = listenerIdForEvent(event);
    sortListeners(listenerID);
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
            Camera::_visitingCamera = camera;
            const uint32_t cameraFlag = camera->getCameraFlag();
            for (EventListener* listener : eligible)
            {
                // A listener removed by an earlier callback of this walk gets nothing more.
                Node* node = listener->getAssociatedNode();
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

    const bool bothKinds = oneByOne != nullptr && allAtOnce != nullptr;
    const std::vector<Touch*> originalTouches = event->getTouches();
    std::vector<Touch*> mutableTouches = originalTouches;

    if (oneByOne != nullptr)
    {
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
                        if (isClaimed && listener->isRegistered())
                        {
                            listener->_claimedTouches.push_back(touch);
                        }
                    }
                }
                else
                {
                    std::vector<Touch*>& claimed = listener->_claimedTouches;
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

                if (event->isStopped())
                {
                    flushPendingListeners(event);
                    return true;
                }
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

void EventDispatcher::flushListenersOfId(const std::string& listenerID)
{
    ListenerBucket* bucket = findListeners(listenerID);
    if (bucket == nullptr)
    {
        return;
    }
    auto dropUnregistered = [this](ListenerVector* list)
    {
        if (list == nullptr)
        {
            return;
        }
        for (auto it = list->begin(); it != list->end();)
        {
            EventListener* listener = *it;
            if (listener->isRegistered())
            {
                ++it;
                continue;
            }
            auto pending = std::find(_toRemovedListeners.begin(), _toRemovedListeners.end(), listener);
            if (pending != _toRemovedListeners.end())
            {
                _toRemovedListeners.erase(pending);
            }
            it = list->erase(it);
            listener->release();
        }
    };
    dropUnregistered(bucket->getSceneGraphPriorityListeners());
    dropUnregistered(bucket->getFixedPriorityListeners());
    if (bucket->getSceneGraphPriorityListeners() != nullptr &&
        bucket->getSceneGraphPriorityListeners()->empty())
    {
        bucket->clearSceneGraphListeners();
    }
    if (bucket->getFixedPriorityListeners() != nullptr && bucket->getFixedPriorityListeners()->empty())
    {
        bucket->clearFixedPriorityListeners();
    }
}

void EventDispatcher::flushPendingListeners(Event* event)
{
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
        for (EventListener* listener : _toAddedListeners)
        {
            insertListener(listener);
        }
        _toAddedListeners.clear();
    }
    if (!_toRemovedListeners.empty())
    {
        purgeRemovedListeners();
    }
}

void EventDispatcher::purgeRemovedListeners()
{
    for (EventListener* listener : _toRemovedListeners)
    {
        ListenerBucket* bucket = findListeners(listener->getListenerID());
        if (bucket == nullptr)
        {
            listener->release();
            continue;
        }
        bool found = false;
        for (ListenerVector* list :
             {bucket->getSceneGraphPriorityListeners(), bucket->getFixedPriorityListeners()})
        {
            if (list == nullptr)
            {
                continue;
            }
            auto it = std::find(list->begin(), list->end(), listener);
            if (it != list->end())
            {
                found = true;
                list->erase(it);
                listener->release();
            }
        }
        if (!found)
        {
            listener->release();
        }
        if (bucket->getSceneGraphPriorityListeners() != nullptr &&
            bucket->getSceneGraphPriorityListeners()->empty())
        {
            bucket->clearSceneGraphListeners();
        }
        if (bucket->getFixedPriorityListeners() != nullptr && bucket->getFixedPriorityListeners()->empty())
        {
            bucket->clearFixedPriorityListeners();
        }
    }
    _toRemovedListeners.clear();
}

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
    if (listener == nullptr || std::find(_toRemovedListeners.begin(), _toRemovedListeners.end(), listener) !=
                                   _toRemovedListeners.end())
    {
        return;
    }

    bool isFound = false;
    auto removeFrom = [&](ListenerVector* list)
    {
        if (list == nullptr)
        {
            return;
        }
        auto it = std::find(list->begin(), list->end(), listener);
        if (it == list->end())
        {
            return;
        }
        isFound = true;
        listener->retain();
        listener->setRegistered(false);
        detachFromNode(listener);
        if (_inDispatch == 0)
        {
            list->erase(it);
            listener->release();
        }
        else
        {
            _toRemovedListeners.push_back(listener);
        }
    };

    for (auto it = _listenerMap.begin(); it != _listenerMap.end();)
    {
        ListenerBucket* bucket = it->second.get();
        removeFrom(bucket->getSceneGraphPriorityListeners());
        if (isFound)
        {
            markDirty(listener->getListenerID(), SCENE_GRAPH_PRIORITY);
        }
        else
        {
            removeFrom(bucket->getFixedPriorityListeners());
            if (isFound)
            {
                markDirty(listener->getListenerID(), FIXED_PRIORITY);
            }
        }
        if (bucket->empty())
        {
            _priorityDirtyFlagMap.erase(it->first);
            it = _listenerMap.erase(it);
        }
        else
        {
            ++it;
        }
        if (isFound)
        {
            listener->release();
            return;
        }
    }

    auto pending = std::find(_toAddedListeners.begin(), _toAddedListeners.end(), listener);
    if (pending != _toAddedListeners.end())
    {
        _toAddedListeners.erase(pending);
        listener->setRegistered(false);
        listener->release();
    }
}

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

void EventDispatcher::removeListenersForId(const std::string& id)
{
    // The id may belong to a listener that the removal releases.
    const std::string listenerID = id;
    auto bucketIt = _listenerMap.find(listenerID);
    if (bucketIt != _listenerMap.end())
    {
        ListenerBucket* bucket = bucketIt->second.get();
        auto removeAll = [this](ListenerVector* list)
        {
            if (list == nullptr)
            {
                return;
            }
            for (auto it = list->begin(); it != list->end();)
            {
                EventListener* listener = *it;
                listener->setRegistered(false);
                detachFromNode(listener);
                if (_inDispatch == 0)
                {
                    it = list->erase(it);
                    listener->release();
                }
                else
                {
                    ++it;
                }
            }
        };
        removeAll(bucket->getSceneGraphPriorityListeners());
        removeAll(bucket->getFixedPriorityListeners());
        _priorityDirtyFlagMap.erase(listenerID);
        if (_inDispatch == 0)
        {
            _listenerMap.erase(listenerID);
        }
    }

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

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive)
{
    if (target == nullptr)
    {
        return;
    }
    _nodePriorityMap.erase(target);
    _dirtyNodes.erase(target);

    auto it = _nodeListenersMap.find(target);
    if (it != _nodeListenersMap.end())
    {
        const ListenerVector listeners = *it->second;
        for (EventListener* listener : listeners)
        {
            removeEventListener(listener);
        }
    }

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
        for (Node* child : target->getChildren())
        {
            removeEventListenersForTarget(child, true);
        }
    }
}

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
        for (Node* child : target->getChildren())
        {
            pauseEventListenersForTarget(child, true);
        }
    }
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive)
{
    if (target == nullptr)
    {
        return;
    }
    setNodeListenersPaused(target, false);
    setDirtyForNode(target);
    if (recursive)
    {
        for (Node* child : target->getChildren())
        {
            resumeEventListenersForTarget(child, true);
        }
    }
}

void EventDispatcher::setPriority(EventListener* listener, int fixedPriority)
{
    if (listener == nullptr)
    {
        return;
    }
    for (const auto& entry : _listenerMap)
    {
        ListenerVector* fixed = entry.second->getFixedPriorityListeners();
        if (fixed == nullptr || std::find(fixed->begin(), fixed->end(), listener) == fixed->end())
        {
            continue;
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
        return;
    }
}

bool EventDispatcher::hasEventListener(const std::string& listenerID) const
{
    return findListeners(listenerID) != nullptr;
}

EventDispatcher::ListenerBucket* EventDispatcher::findListeners(const std::string& listenerID) const
{
    auto it = _listenerMap.find(listenerID);
    return it == _listenerMap.end() ? nullptr : it->second.get();
}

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
