#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vorn::test
{

// Runs `work` on this (the main) thread with at most `bytes` of stack beyond what it uses now:
// the kernel grows the main thread's stack only within the stack limit, which takes effect at
// once. A GL context is current only here, and nodes free GL buffers. Meant for a child
// process (runSelf), so that an overflow fails the test instead of the program.
inline void runWithStackOf(std::size_t bytes, void (*work)(void*), void* argument)
{
    std::uintptr_t top = 0;
    FILE* maps = std::fopen("/proc/self/maps", "r");
    ASSERT_NE(maps, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, maps))
        if (std::strstr(line, "[stack]"))
        {
            unsigned long low = 0, high = 0;
            ASSERT_EQ(std::sscanf(line, "%lx-%lx", &low, &high), 2);
            top = high;
        }
    std::fclose(maps);
    ASSERT_NE(top, 0u);
    const char here = 0;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = (top - reinterpret_cast<std::uintptr_t>(&here)) + bytes;
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &small), 0);
    work(argument);
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &saved), 0);
}

} // namespace vorn::test
