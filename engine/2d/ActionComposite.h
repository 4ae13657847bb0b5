#pragma once

#include "engine/2d/ActionInterval.h"
#include "engine/base/Vector.h"

#include <cstddef>

namespace ax
{

class Node;

// Composite actions own (retain) their inner actions and start, update and stop them
// themselves; the action manager sees only the outer action.
//
// - create functions return an autoreleased action, or nullptr when an inner action is
//   missing (with the log line the class names); clone and reverse likewise.
// - The argument-list forms of Sequence::create and Spawn::create end at the first
//   nullptr (or at the last argument); the Vector forms take every element.

// An empty placeholder of duration 0 that is always done.
class ExtraAction : public FiniteTimeAction
{
public:
    static ExtraAction* create();

    ExtraAction* reverse() const override;
    ExtraAction* clone() const override;
    void update(float t) override;
    void step(float dt) override;
};

// Lets time pass.
class DelayTime : public ActionInterval
{
public:
    static DelayTime* create(float d);

    void update(float t) override;
    DelayTime* reverse() const override;
    DelayTime* clone() const override;
};

// Two actions one after the other; longer chains are nested from the left.
class Sequence : public ActionInterval
{
public:
    template <class... More>
    static Sequence* create(FiniteTimeAction* first, More... more)
    {
        FiniteTimeAction* actions[] = {first, static_cast<FiniteTimeAction*>(more)...};
        return createFromArguments(actions, sizeof...(More) + 1);
    }
    // nullptr for an empty list.
    static Sequence* create(const Vector<FiniteTimeAction*>& arrayOfActions);
    static Sequence* createWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo);

    Sequence() = default;
    ~Sequence() override;

    bool init(const Vector<FiniteTimeAction*>& arrayOfActions);
    bool initWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo);

    void setElapsed(float elapsed) { _elapsed = elapsed; }

    Sequence* clone() const override;
    Sequence* reverse() const override;
    // With an instant second action, also waits until that action reports done.
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Action* heldAction(size_t index) const override;

    static Sequence* createFromArguments(FiniteTimeAction* const* actions, size_t count);

    FiniteTimeAction* _actions[2] = {nullptr, nullptr};
    // Share of the duration that belongs to the first action.
    float _split = 0.0f;
    // The child that ran last: -1 none, 0 first, 1 second.
    int _last = -1;
    // The second action is an instant one (known from init: isDone runs every frame).
    bool _endsWithInstant = false;
};

// Two actions side by side; the shorter one is padded with a delay.
class Spawn : public ActionInterval
{
public:
    template <class... More>
    static Spawn* create(FiniteTimeAction* first, More... more)
    {
        FiniteTimeAction* actions[] = {first, static_cast<FiniteTimeAction*>(more)...};
        return createFromArguments(actions, sizeof...(More) + 1);
    }
    // nullptr for an empty list.
    static Spawn* create(const Vector<FiniteTimeAction*>& arrayOfActions);
    static Spawn* createWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2);

    Spawn() = default;
    ~Spawn() override;

    bool init(const Vector<FiniteTimeAction*>& arrayOfActions);
    bool initWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2);

    Spawn* clone() const override;
    Spawn* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Action* heldAction(size_t index) const override;

    static Spawn* createFromArguments(FiniteTimeAction* const* actions, size_t count);

    FiniteTimeAction* _one = nullptr;
    FiniteTimeAction* _two = nullptr;
};

// Runs an action a number of times; done once every run has finished.
class Repeat : public ActionInterval
{
public:
    // nullptr for a null action.
    static Repeat* create(FiniteTimeAction* action, unsigned int times);

    Repeat() = default;
    ~Repeat() override;

    bool initWithAction(FiniteTimeAction* action, unsigned int times);

    FiniteTimeAction* getInnerAction() const { return _innerAction; }
    // Keeps the duration, the count and the instant flag of the action it replaces.
    void setInnerAction(FiniteTimeAction* action);

    Repeat* clone() const override;
    Repeat* reverse() const override;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Action* heldAction(size_t index) const override;

    unsigned int _times = 0;
    // Finished inner runs.
    unsigned int _total = 0;
    // Progress at which the current inner run ends.
    float _nextDt = 0.0f;
    bool _actionInstant = false;
    FiniteTimeAction* _innerAction = nullptr;
};

// Runs an interval action again and again, carrying each run's overrun into the next.
class RepeatForever : public ActionInterval
{
public:
    // nullptr (with a log line) for a null action.
    static RepeatForever* create(ActionInterval* action);

    RepeatForever() = default;
    ~RepeatForever() override;

    bool initWithAction(ActionInterval* action);

    ActionInterval* getInnerAction() const { return _innerAction; }
    void setInnerAction(ActionInterval* action);

    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    // Never done.
    bool isDone() const override;
    // stop is the plain action's: the inner action is not stopped.
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void update(float t) override;

protected:
    Action* heldAction(size_t index) const override;

    ActionInterval* _innerAction = nullptr;
};

// Plays a private copy of an action backwards in time.
class ReverseTime : public ActionInterval
{
public:
    // Holds a clone of the action; nullptr (with a log line) for a null action.
    static ReverseTime* create(FiniteTimeAction* action);

    ReverseTime() = default;
    ~ReverseTime() override;

    // Takes the action itself, not a copy; refuses null and the action already held.
    bool initWithAction(FiniteTimeAction* action);

    ReverseTime* clone() const override;
    // A copy of the held action, played forwards. A held action that is not an interval
    // action comes back as the one-action sequence of its copy, which plays the same.
    ActionInterval* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Action* heldAction(size_t index) const override;

    FiniteTimeAction* _other = nullptr;
};

// Runs an action on a fixed node (retained) whatever node the outer action runs on.
class TargetedAction : public ActionInterval
{
public:
    // nullptr for a null action.
    static TargetedAction* create(Node* target, FiniteTimeAction* action);

    TargetedAction() = default;
    ~TargetedAction() override;

    bool initWithTarget(Node* target, FiniteTimeAction* action);

    Node* getForcedTarget() const { return _forcedTarget; }
    void setForcedTarget(Node* forcedTarget);

    TargetedAction* clone() const override;
    TargetedAction* reverse() const override;
    void startWithTarget(Node* target) override;
    // Stops the inner action only; this action's own target stays set.
    void stop() override;
    void update(float t) override;

protected:
    Action* heldAction(size_t index) const override;

    FiniteTimeAction* _action = nullptr;
    Node* _forcedTarget = nullptr;
};

} // namespace ax
