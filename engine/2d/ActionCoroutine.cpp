/*
 * Drives a coroutine from the frame loop through one shared slot, the promise's awaited action.
 * Awaiting an action retains it, starts it on the promise's target and stores it there; step then
 * advances that action until it is done, stops and releases it, and resumes the body, which may
 * fill the slot again. The target is written before the resume because the awaiter reads it while
 * the body runs.
 */
#include "engine/2d/ActionCoroutine.h"

#include "engine/base/Log.h"

#include <new>

namespace ax
{

// Coroutine

void Coroutine::ActionAwaiter::await_suspend(Handle)
{
    // Awaiting a null action leaves the slot empty, so the body goes on at the next step.
    if (action)
    {
        action->retain();
        action->startWithTarget(promise->target);
    }
    promise->awaited = action;
}

void Coroutine::promise_type::unhandled_exception()
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory passes on to whoever resumed the body; other exceptions are logged
        // and just end the coroutine.
        throw;
    }
    catch (const std::exception& error)
    {
        AXLOGE("{}Coroutine: the body ended with an exception: {}\n", error.what());
    }
    catch (...)
    {
        AXLOGE("{}Coroutine: the body ended with an exception of unknown type\n");
    }
}

Coroutine& Coroutine::operator=(Coroutine&& other) noexcept
{
    if (this != &other)
    {
        destroy();
        _handle = other._handle;
        other._handle = {};
    }
    return *this;
}

Coroutine::~Coroutine()
{
    destroy();
}

void Coroutine::destroy()
{
    if (!_handle)
        return;
    // Must come before the frame is destroyed, since the pointer lives in the promise. The action
    // is released here without being stopped.
    releaseAwaited();
    _handle.destroy();
    _handle = {};
}

void Coroutine::releaseAwaited()
{
    if (!_handle)
        return;
    Action*& awaited = _handle.promise().awaited;
    if (awaited)
    {
        awaited->release();
        awaited = nullptr;
    }
}

void Coroutine::resume(Node* target)
{
    if (finished())
        return;
    _handle.promise().target = target;
    _handle.resume();
}

// ActionCoroutine

ActionCoroutine* ActionCoroutine::create(const std::function<Coroutine()>& function)
{
    auto* action = new ActionCoroutine();
    if (!action->initWithCoroutine(function))
    {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

bool ActionCoroutine::initWithCoroutine(const std::function<Coroutine()>& function)
{
    if (!function)
        return false;
    // The old coroutine (if any) goes before the new one is made.
    _coroutine = Coroutine();
    // Stored before the call, so that the body runs on the captures of this member and not on
    // those of the caller's object.
    _function = function;
    _coroutine = _function();
    return true;
}

bool ActionCoroutine::isDone() const
{
    const Action* awaited = _coroutine.awaited();
    return (!awaited || awaited->isDone()) && _coroutine.finished();
}

void ActionCoroutine::step(float dt)
{
    if (Action* awaited = _coroutine.awaited())
    {
        if (!awaited->isDone())
        {
            awaited->step(dt);
            return;
        }
        awaited->stop();
        // Empties the slot before the resume, because the awaiter overwrites it without releasing.
        // An action awaited during that resume gets its first step in the next frame.
        _coroutine.releaseAwaited();
    }
    _coroutine.resume(_target);
}

} // namespace ax
