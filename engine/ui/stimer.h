#pragma once

#include <cstdint>
#include <functional>

namespace ax
{

// One-shot delayed calls on the director's scheduler, each known by a handle.
//
// - delay hands the callback to the scheduler under the key "STMR#<handle>" on one of two
//   fixed targets (global or not); it runs once, after the delay, on the main thread.
// - kill cancels a call that has not run yet; a handle that already ran, or 0, changes nothing.
// - Handles count up from 1 for the whole process and are never reused.
// - The callbacks live in pooled timer objects that go back to the pool when the scheduler
//   drops the call. Main thread only.
class stimer
{
public:
    using TIMER_ID = uint64_t;

    // 0 (the callback dropped) for a delay that is not above 0 (NaN included) or without a
    // scheduler.
    static TIMER_ID delay(float delay, std::function<void()> callback, bool global = true);
    static void kill(TIMER_ID id, bool global = true);

    // Timer objects currently holding a callback (for tests).
    static size_t getLiveTimerCount();
};

} // namespace ax
