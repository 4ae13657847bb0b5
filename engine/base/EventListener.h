#pragma once

#include "engine/base/Object.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ax
{

class Event;
class Node;

// Base of all listeners: a type, the listener id the dispatcher routes by, and the
// callback that receives the events.
//
// - Listeners come from their class's create; the dispatcher retains one while it is
//   registered or pending and releases it when it leaves.
// - checkAvailable decides whether a registration is accepted; clone makes a new
//   autoreleased listener with copies of the callbacks.
// - A disabled or paused listener stays registered but receives nothing.
class EventListener : public Object
{
public:
    enum class Type : int32_t
    {
        UNKNOWN = 0,
        TOUCH_ONE_BY_ONE = 1,
        TOUCH_ALL_AT_ONCE = 2,
        KEYBOARD = 3,
        MOUSE = 4,
        ACCELERATION = 5,
        FOCUS = 6,
        GAME_CONTROLLER = 7,
        CUSTOM = 8,
    };

    using ListenerID = std::string;

    ~EventListener() override;

    virtual bool checkAvailable() = 0;
    virtual EventListener* clone() = 0;

    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    Type getType() const { return _type; }
    const ListenerID& getListenerID() const { return _listenerID; }
    bool isRegistered() const { return _isRegistered; }
    bool isPaused() const { return _paused; }
    // 0 for scene-graph listeners.
    int32_t getFixedPriority() const { return _fixedPriority; }
    // The node of a scene-graph listener, else null.
    Node* getAssociatedNode() const { return _node; }

protected:
    EventListener();

    bool init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback);

    void setRegistered(bool registered) { _isRegistered = registered; }
    void setPaused(bool paused) { _paused = paused; }
    void setFixedPriority(int32_t fixedPriority) { _fixedPriority = fixedPriority; }
    void setAssociatedNode(Node* node) { _node = node; }

    std::function<void(Event*)> _onEvent;
    Type _type = Type::UNKNOWN;
    ListenerID _listenerID;
    bool _isRegistered = false;
    int32_t _fixedPriority = 0;
    Node* _node = nullptr;
    bool _paused = false;
    bool _isEnabled = true;

    friend class EventDispatcher;
};

} // namespace ax
