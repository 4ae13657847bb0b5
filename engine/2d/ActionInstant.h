#pragma once

#include "engine/2d/Action.h"
#include "engine/base/Vec2.h"

#include <functional>

namespace ax
{

class Node;

// An action of duration 0 that acts once.
//
// - startWithTarget clears the done flag; every step calls update (1.0) whatever the dt.
// - update sets done before it acts, so an action that removes its own target or whose
//   function stops it still counts as finished.
// - Inside a sequence the sequence calls update itself and looks at the done flag, so an
//   instant runs exactly once there.
// - A null target is left alone; the done flag is still set.
class ActionInstant : public FiniteTimeAction
{
public:
    ActionInstant() = default;

    ActionInstant* clone() const override = 0;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    // Only sets the done flag.
    void update(float t) override;

protected:
    bool _done = false;
};

class Show : public ActionInstant
{
public:
    static Show* create();

    void update(float t) override;
    ActionInstant* reverse() const override;
    Show* clone() const override;
};

class Hide : public ActionInstant
{
public:
    static Hide* create();

    void update(float t) override;
    ActionInstant* reverse() const override;
    Hide* clone() const override;
};

class ToggleVisibility : public ActionInstant
{
public:
    static ToggleVisibility* create();

    void update(float t) override;
    ToggleVisibility* reverse() const override;
    ToggleVisibility* clone() const override;
};

// Takes the target out of its parent; cleanup is passed on to the removal.
class RemoveSelf : public ActionInstant
{
public:
    static RemoveSelf* create(bool cleanup = true);

    bool init(bool cleanup);

    void update(float t) override;
    RemoveSelf* reverse() const override;
    RemoveSelf* clone() const override;

protected:
    bool _cleanup = true;
};

// Flips a sprite target horizontally; any other node is left unchanged.
class FlipX : public ActionInstant
{
public:
    static FlipX* create(bool x);

    bool initWithFlipX(bool x);

    void update(float t) override;
    FlipX* reverse() const override;
    FlipX* clone() const override;

protected:
    bool _flipX = false;
};

// Flips a sprite target vertically; any other node is left unchanged.
class FlipY : public ActionInstant
{
public:
    static FlipY* create(bool y);

    bool initWithFlipY(bool y);

    void update(float t) override;
    FlipY* reverse() const override;
    FlipY* clone() const override;

protected:
    bool _flipY = false;
};

class Place : public ActionInstant
{
public:
    static Place* create(const Vec2& pos);

    bool initWithPosition(const Vec2& pos);

    void update(float t) override;
    // A copy: placing has no opposite.
    Place* reverse() const override;
    Place* clone() const override;

protected:
    Vec2 _position;
};

// Calls a function once. The function is copied; an empty one calls nothing.
class CallFunc : public ActionInstant
{
public:
    static CallFunc* create(const std::function<void()>& func);

    bool initWithFunction(const std::function<void()>& func);

    // Runs the function; subclasses call something else.
    virtual void execute();

    void update(float t) override;
    CallFunc* reverse() const override;
    CallFunc* clone() const override;

protected:
    std::function<void()> _function;
};

// Calls a function with the action's current target (which may be null).
class CallFuncN : public CallFunc
{
public:
    static CallFuncN* create(const std::function<void(Node*)>& func);

    bool initWithFunction(const std::function<void(Node*)>& func);

    void execute() override;

    CallFuncN* reverse() const override;
    CallFuncN* clone() const override;

protected:
    std::function<void(Node*)> _functionN;
};

} // namespace ax
