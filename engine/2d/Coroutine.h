#pragma once

#include <coroutine>
#include <exception>

namespace ax
{

class Action;
class Node;

// The owner of one coroutine that an ActionCoroutine runs frame by frame.
//
// - A body is a function returning Coroutine; it is suspended when made and first runs at
//   the action's first step.
// - `co_await action` starts the action on the coroutine action's target and resumes the
//   body in the frame after the one in which the action reported done; the action is held
//   with a reference meanwhile. `co_await std::suspend_always{}` waits one frame.
// - An exception leaving the body is logged in one line and ends it; std::bad_alloc
//   propagates.
// - Moving hands the coroutine on; the destructor destroys the frame it holds.
class Coroutine
{
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct ActionAwaiter
    {
        promise_type* promise;
        Action* action;

        bool await_ready() const noexcept { return false; }
        void await_suspend(Handle handle);
        void await_resume() const noexcept {}
    };

    struct promise_type
    {
        Coroutine get_return_object() { return Coroutine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception();
        ActionAwaiter await_transform(Action* action) { return ActionAwaiter{this, action}; }
        std::suspend_always await_transform(std::suspend_always frame) noexcept { return frame; }

        // Held with a reference while awaited.
        Action* awaited = nullptr;
        // The node awaited actions run on; set by the action coroutine before each resume.
        Node* target = nullptr;
    };

    Coroutine() = default;
    explicit Coroutine(Handle handle) : _handle(handle) {}
    Coroutine(Coroutine&& other) noexcept : _handle(other._handle) { other._handle = {}; }
    Coroutine& operator=(Coroutine&& other) noexcept;
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;
    virtual ~Coroutine();

    bool empty() const { return !_handle; }
    bool finished() const { return !_handle || _handle.done(); }
    // The action the body waits for, or null.
    Action* awaited() const { return _handle ? _handle.promise().awaited : nullptr; }
    // Lets go of an awaited action that is done.
    void releaseAwaited();
    void resume(Node* target);

private:
    void destroy();

    Handle _handle;
};

} // namespace ax
