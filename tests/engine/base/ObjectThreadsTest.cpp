#include "engine/base/Object.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

// Objects made on worker threads, handed over and released on this one: the live count is right
// while the workers run, after they end (their tallies are folded), and with objects kept across.
TEST(ObjectThreads, LiveCountSumsThreadsThatMadeAndEnded)
{
    const int32_t baseline = ax::Object::getLiveReferenceCount();
    constexpr int kWorkers = 4;
    constexpr int kObjectsEach = 100;
    std::vector<std::vector<ax::Object*>> made(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
    {
        workers.emplace_back(
            [&made, w]
            {
                for (int i = 0; i < kObjectsEach; ++i)
                {
                    auto* object = new ax::Object();
                    object->retain();
                    made[w].push_back(object);
                }
                // One released where it was made, one reference left for the main thread.
                for (ax::Object* object : made[w])
                    object->release();
                // A short-lived object leaves nothing behind.
                auto* scratch = new ax::Object();
                scratch->retain();
                scratch->release();
                scratch->release();
            });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(ax::Object::getLiveReferenceCount(), baseline + kWorkers * kObjectsEach);

    for (auto& objects : made)
    {
        for (ax::Object* object : objects)
        {
            object->retain();
            object->release();
        }
    }
    EXPECT_EQ(ax::Object::getLiveReferenceCount(), baseline + kWorkers * kObjectsEach);
    for (auto& objects : made)
    {
        for (ax::Object* object : objects)
            object->release();
    }
    EXPECT_EQ(ax::Object::getLiveReferenceCount(), baseline);
}

// The count is read while another thread retains and releases: each read is a sum of tallies
// that stayed in range.
TEST(ObjectThreads, LiveCountReadWhileAnotherThreadCounts)
{
    const int32_t baseline = ax::Object::getLiveReferenceCount();
    auto* object = new ax::Object();
    std::thread worker(
        [object]
        {
            for (int i = 0; i < 20000; ++i)
            {
                object->retain();
                object->release();
            }
        });
    for (int i = 0; i < 1000; ++i)
    {
        const int32_t live = ax::Object::getLiveReferenceCount();
        ASSERT_GE(live, baseline + 1);
        ASSERT_LE(live, baseline + 2);
    }
    worker.join();
    object->release();
    EXPECT_EQ(ax::Object::getLiveReferenceCount(), baseline);
}

} // namespace
