#pragma once

#include "engine/base/Scheduler.h"

#include <chrono>
#include <thread>

namespace vorn::test
{

// Steps the scheduler on the calling (main) thread until the condition holds or ten
// seconds pass; false when the deadline came first.
template <typename Condition>
bool pumpUntil(ax::Scheduler& scheduler, Condition done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        scheduler.update(1.0f / 60);
        std::this_thread::yield();
    }
    return true;
}

} // namespace vorn::test
