#pragma once

#include "engine/base/Object.h"
#include "engine/base/WeakRef.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

    // How many actions deep this one holds: 0 when it holds none. Every recursive call
    // through held actions (step, update, clone, reverse, start, stop, release) goes this deep.
    uint32_t getNesting() const { return _nesting; }
    // The most an action may nest, far below what those calls need of a thread's stack.
    static constexpr uint32_t MAX_NESTING = 10000;
    // How many actions a clone of this one makes: an action held twice counts twice, so a
    // few pairs that each hold one action in both slots cannot make a clone, or a frame of
    // Spawns, that never ends.
    uint32_t getSpan() const { return _span; }
    static constexpr uint32_t MAX_SPAN = 1u << 18;

protected:
    // Actions that hold actions (a composite, an ease, a Speed) keep them through these:
    // - heldAction lists the held actions, nullptr past the last;
    // - holdAction puts `value` in one of the slots heldAction lists (retained, the old one
    //   released) unless this action would then reach itself or nest deeper than MAX_NESTING:
    //   then it logs one line naming both and returns false, and the slot keeps what it held;
    // - a holder's destructor lets go of each slot with releaseHeld.
    virtual Action* heldAction(size_t index) const;

    template <class T>
    bool holdAction(T*& slot, T* value, std::string_view operation)
    {
        if (slot == value)
            return true;
        if (refuseToHold(value, operation))
            return false;
        T* old = slot;
        if (value != nullptr)
            value->retain();
        slot = value;
        if (!relinkHeld(old, value))
        {
            // Past MAX_SPAN somewhere above: the old link comes back, as it was.
            slot = old;
            relinkHeld(value, old);
            reportSpan(value, operation);
            if (value != nullptr)
                value->release();
            return false;
        }
        if (old != nullptr)
            old->release();
        return true;
    }

    // Both or neither: a pair that holds two actions never keeps one of them alone.
    template <class T>
    bool holdActions(T*& first, T* firstValue, T*& second, T* secondValue, std::string_view operation)
    {
        if ((first != firstValue && refuseToHold(firstValue, operation)) ||
            (second != secondValue && refuseToHold(secondValue, operation)))
            return false;
        T* oldFirst = first;
        if (oldFirst != nullptr)
            oldFirst->retain();
        bool held = holdAction(first, firstValue, operation);
        if (held && !holdAction(second, secondValue, operation))
        {
            holdAction(first, oldFirst, operation);
            held = false;
        }
        if (oldFirst != nullptr)
            oldFirst->release();
        return held;
    }

    template <class T>
    void releaseHeld(T*& slot)
    {
        if (slot == nullptr)
            return;
        T* old = slot;
        slot = nullptr;
        static_cast<Action*>(old)->forgetHolder(this);
        old->release();
    }

    WeakRef<Node> _originalTarget;
    WeakRef<Node> _target;
    int _tag = INVALID_TAG;
    uint32_t _flags = 0;

private:
    bool refuseToHold(const Action* value, std::string_view operation) const;
    // False when some action above now spans more than MAX_SPAN.
    bool relinkHeld(Action* old, Action* value);
    void reportSpan(const Action* value, std::string_view operation) const;
    void forgetHolder(const Action* holder);
    bool refreshNesting();

    // The actions holding this one, once per slot (raw: each retains this action and leaves
    // the list in its destructor). Nearly every action has one holder at most, kept in place;
    // an action shared by several keeps the others out of line.
    class HolderList
    {
    public:
        size_t size() const { return _first == nullptr ? 0 : 1 + (_more ? _more->size() : 0); }
        bool empty() const { return _first == nullptr; }
        Action* operator[](size_t index) const { return index == 0 ? _first : (*_more)[index - 1]; }
        void push_back(Action* holder);
        // Takes one entry of `holder` out, when there is one.
        void erase(const Action* holder);

    private:
        Action* _first = nullptr;
        std::unique_ptr<std::vector<Action*>> _more;
    };
    HolderList _holders;
    uint32_t _nesting = 0;
    uint32_t _span = 1;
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
    Action* heldAction(size_t index) const override;

    float _speed = 0.0f;
    ActionInterval* _innerAction = nullptr;
};

} // namespace ax
