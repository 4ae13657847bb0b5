#pragma once

#include "engine/base/Object.h"
#include "engine/base/WeakRef.h"

#include <cstdint>
#include <string>

namespace ax
{

class ActionInterval;
class Node;

class Clonable
{
public:
    virtual ~Clonable() = default;
    // A new autoreleased copy with the same parameters, never started.
    virtual Clonable* clone() const = 0;
};

// Something that changes one node over time, driven by the action manager.
//
// - Life: startWithTarget once when added, then step and isDone once a frame while the
//   target is not paused; stop when done. A stopped action may be started again and
//   then begins from its start.
// - Neither target is retained; both are weak links, null once the node has gone, so an
//   action a script keeps never reaches a freed node. An action retains the actions it wraps.
// - create functions return an autoreleased action, or nullptr when init fails; so do
//   clone and reverse.
class Action : public Object, public Clonable
{
public:
    static constexpr int INVALID_TAG = -1;

    Action() = default;
    ~Action() override;

    virtual std::string getDescription() const;
    Action* clone() const override = 0;
    // The base action has no reverse.
    virtual Action* reverse() const;
    virtual bool isDone() const;
    virtual void startWithTarget(Node* target);
    // Clears the target; the original target stays.
    virtual void stop();
    virtual void step(float dt);
    // Applies progress t, 0 at the start and 1 at the end.
    virtual void update(float t);

    Node* getTarget() const { return _target; }
    void setTarget(Node* target);
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* originalTarget);
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    uint32_t getFlags() const { return _flags; }
    void setFlags(uint32_t flags) { _flags = flags; }

protected:
    WeakRef<Node> _originalTarget;
    WeakRef<Node> _target;
    int _tag = INVALID_TAG;
    uint32_t _flags = 0;
};

// An action with a duration in seconds.
class FiniteTimeAction : public Action
{
public:
    FiniteTimeAction() = default;

    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

    FiniteTimeAction* reverse() const override;
    FiniteTimeAction* clone() const override = 0;

protected:
    float _duration = 0.0f;
};

// Runs an interval action at a multiple of the frame time.
class Speed : public Action
{
public:
    // nullptr (with a log line) for a null action.
    static Speed* create(ActionInterval* action, float speed);

    Speed() = default;
    ~Speed() override;

    bool initWithAction(ActionInterval* action, float speed);

    float getSpeed() const { return _speed; }
    void setSpeed(float speed) { _speed = speed; }
    ActionInterval* getInnerAction() const { return _innerAction; }
    // Releases the held action and retains the new one when they differ.
    void setInnerAction(ActionInterval* action);

    Speed* clone() const override;
    Speed* reverse() const override;
    bool isDone() const override;
    // Needs both a target and an inner action; otherwise logs and starts nothing.
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;

protected:
    float _speed = 0.0f;
    ActionInterval* _innerAction = nullptr;
};

} // namespace ax
