// The per-thread dispatcher on the real message loop, with the loop's clock stepped.

#include "sdk/MsgDispatcher.h"
#include "platform/msgloop/MsgLoop.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

namespace msgloop = vorn::msgloop;

// Puts the message loop on a clock that moves only when a test says so, which makes delays and
// timers exact. The tests run on the thread that owns their dispatchers unless they start another,
// and they look straight into the kqh tables, which outlive a single test.
class SdkDispatcher : public vorn::test::SdkLogFolder
{
protected:
    void SetUp() override
    {
        SdkLogFolder::SetUp();
        msgloop::setClock([this] { return _now.load(); });
        std::optional<int> quit;
        // Empties this thread's queue of whatever an earlier test left in it.
        msgloop::pump(&quit);
    }

    void TearDown() override
    {
        // The clock function holds this fixture's address, so it has to be taken back before the
        // fixture goes.
        msgloop::setClock(nullptr);
        // The id counter is shared by the whole program. A test that moved it would otherwise
        // change the ids in the next one.
        kqh::sLastTaskId = kqh::kFirstTaskId;
        SdkLogFolder::TearDown();
    }

    // Runs the loop until the condition holds or 10 s pass.
    bool runUntil(const std::function<bool()>& done)
    {
        // The deadline uses real time, because _now stands still during this loop and would never
        // reach it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::optional<int> quit;
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            msgloop::pump(&quit);
            std::this_thread::yield();
        }
        // Asks once more, so a condition met in the last round before the deadline still counts.
        return done();
    }

    // Moves the clock first and pumps after, so what falls due at the new time runs within this
    // call. step(0) delivers only what is due already.
    void step(uint64_t ms)
    {
        _now += ms;
        std::optional<int> quit;
        msgloop::pump(&quit);
    }

    // Atomic, since the clock function may be called from a thread other than the test's.
    std::atomic<uint64_t> _now{1000};
};

TEST_F(SdkDispatcher, TasksPostedFromAWorkerRunOnTheOwnerInOrder)
{
    auto dispatcher = std::make_shared<kqh::MsgDispatcher>();
    ASSERT_TRUE(dispatcher->ok());
    const uint32_t owner = kqh::currentThreadId();
    // No lock guards these two: the tasks fill them on the owner, inside runUntil, which is also
    // the thread that reads them.
    std::vector<int> ran;
    std::vector<uint32_t> threads;
    std::atomic<int> posted{0};
    ASSERT_TRUE(dispatcher->StartWorker(
        [&]
        {
            // Each task takes its own copy of i, as the worker's loop may be long over when the
            // owner runs it.
            for (int i = 1; i <= 3; ++i)
                if (dispatcher->PostTask(
                        [&, i]
                        {
                            ran.push_back(i);
                            threads.push_back(kqh::currentThreadId());
                        }))
                    ++posted;
        }));
    ASSERT_TRUE(runUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(posted.load(), 3);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(threads, (std::vector<uint32_t>(3, owner)));
    // Declared first, the dispatcher would be destroyed last, after the locals that the worker's
    // body refers to. Resetting it here ends it while they still exist.
    dispatcher.reset();
}

TEST_F(SdkDispatcher, ADestroyedDispatchersPendingTasksNeverRun)
{
    // The other dispatcher keeps the thread's window, so the run messages do arrive.
    kqh::MsgDispatcher other;
    int ran = 0;
    {
        kqh::MsgDispatcher dispatcher;
        ASSERT_TRUE(dispatcher.PostTask([&] { ++ran; }));
        ASSERT_TRUE(dispatcher.PostTask([&] { ++ran; }));
    }
    int later = 0;
    // Posted after the two dropped tasks, to the same window. Once this one has run, their
    // messages have been passed as well, so ran == 0 means skipped and not merely late.
    ASSERT_TRUE(other.PostTask([&] { ++later; }));
    ASSERT_TRUE(runUntil([&] { return later == 1; }));
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(kqh::sDispatcherTasks.empty());
}

TEST_F(SdkDispatcher, DispatchersOfOneThreadShareOneWindow)
{
    const uint32_t thread = kqh::currentThreadId();
    auto first = std::make_unique<kqh::MsgDispatcher>();
    auto second = std::make_unique<kqh::MsgDispatcher>();
    // Checked before the [] below, which would quietly insert an empty entry for a missing thread.
    ASSERT_EQ(kqh::sDispatcherWindows.count(thread), 1u);
    const msgloop::WindowId window = kqh::sDispatcherWindows[thread].window;
    // The count is what keeps the shared window alive: dropping the first dispatcher leaves the
    // window, dropping the second destroys it and removes the entry.
    EXPECT_EQ(kqh::sDispatcherWindows[thread].count, 2);
    const msgloop::WindowInfo info = msgloop::info(window);
    EXPECT_EQ(info.className, kqh::kDispatcherWindowClass);
    EXPECT_FALSE(info.visible);
    EXPECT_EQ(info.owner, 0u);
    first.reset();
    EXPECT_TRUE(msgloop::isWindow(window));
    second.reset();
    EXPECT_FALSE(msgloop::isWindow(window));
    EXPECT_EQ(kqh::sDispatcherWindows.count(thread), 0u);
    // A dispatcher made on a worker gets that thread's own window, destroyed there.
    std::thread worker(
        [&]
        {
            kqh::MsgDispatcher there;
            EXPECT_TRUE(there.ok());
            EXPECT_NE(kqh::sDispatcherWindows[kqh::currentThreadId()].window, window);
        });
    worker.join();
}

TEST_F(SdkDispatcher, TaskIdsRestartAt1000AndSkipPendingIds)
{
    kqh::MsgDispatcher dispatcher;
    // Beyond the range of ids, so the next post starts over at 1000 instead of taking 2000000001.
    kqh::sLastTaskId = 2000000000;
    ASSERT_TRUE(dispatcher.PostTask([] {}));
    ASSERT_TRUE(dispatcher.PostTask([] {}));
    EXPECT_EQ(kqh::sDispatcherTasks.begin()->first, 1000u);
    EXPECT_EQ(std::next(kqh::sDispatcherTasks.begin())->first, 1001u);
    // 1000 and 1001 are still pending: the next free one is taken.
    kqh::sLastTaskId = 999;
    ASSERT_TRUE(dispatcher.PostTask([] {}));
    EXPECT_EQ(kqh::sLastTaskId, 1002u);
    EXPECT_TRUE(kqh::sDispatcherTasks.contains(1002));
    // All three tasks must be found under their ids and run, which also leaves the shared table
    // empty.
    ASSERT_TRUE(runUntil([] { return kqh::sDispatcherTasks.empty(); }));
}

TEST_F(SdkDispatcher, ARunMessageWithoutItsTaskDoesNothingAndADelayedTaskRunsOnce)
{
    kqh::MsgDispatcher dispatcher;
    const msgloop::WindowId window = kqh::sDispatcherWindows[kqh::currentThreadId()].window;
    // No task has the id 4242, so the handler must find nothing and carry on.
    ASSERT_TRUE(msgloop::post(window, kqh::WM_DISPATCHER_RUN, 4242, 0));
    step(0);
    int ran = 0;
    // Entered by hand so that the message can carry a delay, its last argument. Received at 1000,
    // the task is still waiting at 1049 and runs at 1050.
    kqh::sDispatcherTasks[5000] = [&] { ++ran; };
    ASSERT_TRUE(msgloop::post(window, kqh::WM_DISPATCHER_RUN, 5000, 50));
    step(0);
    step(49);
    EXPECT_EQ(ran, 0);
    step(1);
    EXPECT_EQ(ran, 1);
    // Another 100 ms, in two steps of the full delay, would show a timer that repeats.
    step(50);
    step(50);
    EXPECT_EQ(ran, 1);
}

TEST_F(SdkDispatcher, APumpRequestThenSilenceStopsThePumpTimerAfter5000Ms)
{
    kqh::MsgDispatcher dispatcher;
    const uint32_t thread = kqh::currentThreadId();
    const msgloop::WindowId window = kqh::sDispatcherWindows[thread].window;
    ASSERT_TRUE(msgloop::post(window, kqh::WM_DISPATCHER_PUMP, 0, 0));
    step(0);
    EXPECT_TRUE(kqh::sDispatcherWindows[thread].completeTimer);
    // The request's arrival is noted in loop time, and _now starts at 1000.
    EXPECT_EQ(kqh::sDispatcherWindows[thread].ioTime, 1000u);
    // Ticks every 10 ms up to 5,000 ms after the request keep it.
    for (int i = 0; i < 500; ++i)
        step(10);
    EXPECT_TRUE(kqh::sDispatcherWindows[thread].completeTimer);
    // The 500 ticks took the clock from 1000 to 6000, exactly 5,000 ms of silence, which still
    // keeps the timer. This one makes it 5,010 and stops it, so the limit itself is inside.
    step(10);
    EXPECT_FALSE(kqh::sDispatcherWindows[thread].completeTimer);
    // A new request starts it again.
    ASSERT_TRUE(msgloop::post(window, kqh::WM_DISPATCHER_PUMP, 0, 0));
    step(0);
    EXPECT_TRUE(kqh::sDispatcherWindows[thread].completeTimer);
}

// A worker's body that throws ends its thread with a line naming what failed, never silently.
TEST_F(SdkDispatcher, AWorkerThatFailsLeavesItsLine)
{
    struct Case
    {
        std::function<void()> body;
        const char* line;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); },
         "MsgDispatcher: a worker thread ran out of memory; its work is lost"},
        {[] { throw std::runtime_error("disk gone"); },
         "MsgDispatcher: a worker thread failed (disk gone); its work is lost"},
    };
    for (const Case& c : cases)
    {
        {
            // The log is read right after this scope, so the test relies on the dispatcher's
            // destructor waiting for the worker to end.
            kqh::MsgDispatcher dispatcher;
            ASSERT_TRUE(dispatcher.StartWorker(c.body));
        }
        const auto messages = logMessages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), c.line), 1) << c.line;
    }
}

// An owner thread that ends with tens of thousands of tasks pending, whether it drops its
// dispatcher first or leaves it to another thread: none of them runs, each is freed, and the
// dispatcher's end costs no more than the posts did.
TEST_F(SdkDispatcher, AnOwnerThatEndsWithFortyThousandPendingFreesThemAll)
{
    constexpr int kPosts = 40000;
    for (const bool ownerDrops : {true, false})
    {
        SCOPED_TRACE(ownerDrops);
        // Each pending task holds a copy of this pointer. A use count back at 1 therefore proves
        // that every task object was destroyed, which a count of runs could not show.
        const auto token = std::make_shared<int>(0);
        std::atomic<int> ran{0};
        std::shared_ptr<kqh::MsgDispatcher> kept;
        // A plain int is enough: the worker alone writes it, and the two joins come before it is
        // read.
        int posted = 0;
        const auto start = std::chrono::steady_clock::now();
        std::thread owner(
            [&]
            {
                auto dispatcher = std::make_shared<kqh::MsgDispatcher>();
                ASSERT_TRUE(dispatcher->ok());
                // The posts come from a worker; the owner never runs its loop.
                std::thread worker(
                    [&]
                    {
                        for (int i = 0; i < kPosts; ++i)
                            posted += dispatcher->PostTask([token, &ran] { ++ran; });
                    });
                worker.join();
                // The extra reference lets the dispatcher outlive its thread. Without it the last
                // one goes when the owner's function returns, so the destructor runs on the owner.
                if (!ownerDrops)
                    kept = dispatcher;
            });
        owner.join();
        EXPECT_EQ(posted, kPosts);
        // Posts after the owner ended go nowhere, or wait with the rest.
        if (kept)
        {
            // The result isn't checked, since either answer is allowed. If the task is accepted,
            // the reset must free it along with the others, now on a thread that isn't the owner.
            kept->PostTask([token, &ran] { ++ran; });
            kept.reset();
        }
        // The limit is wide for work that grows with the number of tasks, but an end that searched
        // all the others for each one would need up to 40,000 x 40,000 = 1.6 billion steps.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(token.use_count(), 1);
        EXPECT_EQ(ran.load(), 0);
        EXPECT_TRUE(kqh::sDispatcherTasks.empty());
        EXPECT_LT(seconds, 10.0);
        // Pumps the test's own thread too, in case a run message ended up there: it must find no
        // task.
        std::optional<int> quit;
        msgloop::pump(&quit);
        EXPECT_EQ(ran.load(), 0);
    }
}

TEST_F(SdkDispatcher, PostTaskAfterTheWindowWentIsFalse)
{
    auto dispatcher = std::make_unique<kqh::MsgDispatcher>();
    const uint32_t thread = kqh::currentThreadId();
    // Takes the window away behind the dispatcher's back, while the dispatcher still counts as its
    // user.
    msgloop::destroyWindow(kqh::sDispatcherWindows[thread].window);
    EXPECT_FALSE(dispatcher->PostTask([] {}));
    // A refused post must not leave its task in the table, where no message would ever come for
    // it.
    EXPECT_TRUE(kqh::sDispatcherTasks.empty());
    // The destructor has to cope with a window that is already gone.
    dispatcher.reset();
}

} // namespace
