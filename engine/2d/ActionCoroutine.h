#pragma once

#include "engine/2d/Action.h"
#include "engine/2d/Coroutine.h"

#include <functional>

namespace ax
{

// Runs a coroutine as an action: each frame it steps the action the coroutine waits for,
// or, when that is done (or there is none), resumes the coroutine. Done when the coroutine
// has ended; without a coroutine it is done at once. It has no duration, so it cannot sit
// in a sequence or spawn; reverse and clone give null. The action keeps its own copy of the
// function, so a lambda body may use its captures until the coroutine ends.
class ActionCoroutine : public Action
{
public:
    static ActionCoroutine* create(const std::function<Coroutine()>& function);

    bool initWithCoroutine(const std::function<Coroutine()>& function);

    ActionCoroutine* clone() const override { return nullptr; }
    ActionCoroutine* reverse() const override { return nullptr; }
    bool isDone() const override;
    void step(float dt) override;
    void update(float) override {}

private:
    // Kept for the coroutine's life: a lambda body's captures live in this copy.
    std::function<Coroutine()> _function;
    Coroutine _coroutine;
};

} // namespace ax
