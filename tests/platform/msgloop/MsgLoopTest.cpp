/*
 * Exercises the message loop through its public calls: posting and sending, timers, modal runs,
 * quits, window destruction and refused calls. The fixture installs a clock that moves when the
 * test moves it and a sink that collects log lines, and its recording windows append each message
 * they get to one list. A typical check therefore posts or steps the clock, calls pump or runModal
 * on the test's own thread, and then counts entries in that list. The tests with posting threads
 * put the real clock back, because nothing steps the fixture's clock while they wait.
 */
#include "platform/msgloop/MsgLoop.h"
#include "platform/logsink/LogSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <glib.h>

using namespace vorn::msgloop;

namespace
{

// Some tests make refused calls from a second thread, and the lines those calls log are collected
// here too, so both the sink and the search take this lock.
std::mutex s_msgLoopLogMutex;
std::vector<std::string> s_msgLoopLog;

// The line is a view, so its text is copied into the list before the sink returns.
void msgLoopCollect(vorn::platform::LogSeverity, std::string_view line)
{
    std::lock_guard<std::mutex> lock(s_msgLoopLogMutex);
    s_msgLoopLog.emplace_back(line);
}

// Matches a part of a line, so a caller can leave out window ids it cannot predict. Lines stay
// until the next SetUp, so an earlier line of the same test can also satisfy a later search.
bool msgLoopLogged(const std::string& needle)
{
    std::lock_guard<std::mutex> lock(s_msgLoopLogMutex);
    for (const std::string& line : s_msgLoopLog)
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}

// A stepped clock and a window that records what it gets.
class MsgLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vorn::platform::setLogSink(msgLoopCollect);
        {
            std::lock_guard<std::mutex> lock(s_msgLoopLogMutex);
            s_msgLoopLog.clear();
        }
        // The clock captures this fixture, which is why TearDown has to remove it before the
        // fixture is gone.
        setClock([this] { return _now.load(); });
        // A quit left behind is taken out here. With pump(nullptr) it would be posted again and
        // reach the test.
        std::optional<int> quit;
        pump(&quit); // leftovers of another test's queue
    }
    // Windows are destroyed while the fixture still exists, since destruction sends final messages
    // that their procedures append to _got. By then the test body's locals are gone, so a
    // procedure that captured them by reference must not touch them on WM_DESTROY or WM_NCDESTROY.
    // Tests may have destroyed windows themselves, hence the isWindow check.
    void TearDown() override
    {
        for (WindowId window : _windows)
            if (isWindow(window))
                destroyWindow(window);
        setClock(nullptr);
        vorn::platform::setLogSink(nullptr);
    }

    // Creates a window whose procedure records each message and then hands it to extra, whose
    // answer it returns; without extra the answer is 0. TearDown destroys the window if the test
    // has not.
    WindowId recordingWindow(const std::string& name, WindowProc extra = {})
    {
        WindowDesc desc;
        desc.className = name + "Class";
        desc.caption = name;
        // extra is captured by copy because the procedure outlives this call.
        desc.proc = [this, extra](WindowId window, uint32_t msg, uint64_t wParam, int64_t lParam) -> int64_t
        {
            // Recorded before extra runs, so a message counts even when extra throws, and a modal
            // run nested inside extra can already see it.
            _got.push_back({window, msg, wParam});
            return extra ? extra(window, msg, wParam, lParam) : 0;
        };
        WindowId window = createWindow(desc);
        _windows.push_back(window);
        return window;
    }

    // For WM_TIMER the wParam is the timer's id, so this also counts how often one timer fired.
    int countOf(WindowId window, uint32_t msg, uint64_t wParam) const
    {
        int n = 0;
        for (const Got& got : _got)
            n += got.window == window && got.msg == msg && got.wParam == wParam;
        return n;
    }

    // lParam is not kept; a test that needs it has to supply its own procedure.
    struct Got
    {
        WindowId window;
        uint32_t msg;
        uint64_t wParam;
    };
    // Milliseconds, as timer periods are: with a start of 1000, a timer of period 10 is due at
    // 1010.
    std::atomic<uint64_t> _now{1000};
    std::vector<Got> _got;
    std::vector<WindowId> _windows;
};

TEST_F(MsgLoopTest, ALoadedLibraryPostsAndSetsTimersOnTheHostsWindows)
{
    WindowId window = recordingWindow("Host");
    // RTLD_LOCAL keeps the peer's symbols out of the global scope, so its functions are looked up
    // through this handle.
    void* peer = dlopen(VORN_MSGLOOP_PEER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(peer, nullptr) << dlerror();
    auto peerPost =
        reinterpret_cast<int (*)(uintptr_t, uint32_t, uint64_t)>(dlsym(peer, "msgloop_peer_post"));
    auto peerSetTimer =
        reinterpret_cast<int (*)(uintptr_t, uintptr_t, uint32_t, int)>(dlsym(peer, "msgloop_peer_set_timer"));
    auto peerCount = reinterpret_cast<int (*)()>(dlsym(peer, "msgloop_peer_count_windows"));
    ASSERT_TRUE(peerPost && peerSetTimer && peerCount);

    // The host counts for itself instead of expecting 1, so windows from elsewhere do not matter;
    // the two counts just have to agree.
    int ours = 0;
    enumWindows(
        [&](WindowId)
        {
            ++ours;
            return true;
        });
    EXPECT_EQ(peerCount(), ours);
    EXPECT_EQ(peerPost(window, WM_USER + 5, 42), 1);
    EXPECT_EQ(peerSetTimer(window, 7, 10, 0), 1);
    // The clock still stands where the timer was set, so the posted message is the one thing
    // dispatched. The timer's message follows in the second pump, after the step of 10.
    EXPECT_EQ(pump(nullptr), 1);
    EXPECT_EQ(countOf(window, WM_USER + 5, 42), 1);
    _now += 10;
    EXPECT_EQ(pump(nullptr), 1);
    EXPECT_EQ(countOf(window, WM_TIMER, 7), 1);
    // The library saw the host's table: it never said it keeps windows of its own.
    EXPECT_FALSE(msgLoopLogged("keeps its own windows"));
    // The peer's timer is ended while its library is still loaded.
    killTimer(window, 7);
    dlclose(peer);
}

TEST_F(MsgLoopTest, SteppedClockFiresATimerOncePerStepAndAReplacedIdAtItsNewPeriod)
{
    WindowId window = recordingWindow("Timer");
    ASSERT_TRUE(setTimer(window, 3, 10, nullptr));
    // The clock goes 1005, 1010, 1020, 1055, 1055, 1065. The step of 35 passes three periods at
    // once and still gives one message, and a step of 0 gives none, so four messages arrive in
    // all.
    const struct
    {
        uint64_t step;
        int fired;
    } steps[] = {{5, 0}, {5, 1}, {10, 1}, {35, 1}, {0, 0}, {10, 1}};
    int expected = 0;
    for (const auto& step : steps)
    {
        _now += step.step;
        pump(nullptr);
        expected += step.fired;
        EXPECT_EQ(countOf(window, WM_TIMER, 3), expected) << "after a step of " << step.step;
    }
    // Set at 1065, the new timer is due at 1115. Nothing may fire at 1075, where the old period
    // would have, and one message comes at 1115.
    ASSERT_TRUE(setTimer(window, 3, 50, nullptr)); // same id: replaces the 10 ms timer
    _now += 10;
    pump(nullptr);
    EXPECT_EQ(countOf(window, WM_TIMER, 3), expected);
    _now += 40;
    pump(nullptr);
    EXPECT_EQ(countOf(window, WM_TIMER, 3), expected + 1);
    EXPECT_TRUE(killTimer(window, 3));
    // The first kill removed the timer, so a second one reports that there was nothing to kill.
    EXPECT_FALSE(killTimer(window, 3));
    _now += 100;
    pump(nullptr);
    EXPECT_EQ(countOf(window, WM_TIMER, 3), expected + 1);
}

// A procedure that takes longer than its period (the clock moves 30 ms while it runs) must
// not keep its timer due for ever: a source below the timers' priority, as GTK's drawing is,
// runs before the timer's next period.
TEST_F(MsgLoopTest, ATimerSlowerThanItsPeriodLeavesRoomForDrawing)
{
    // The timer procedure is a plain function pointer and cannot capture, so it reaches the clock
    // and the counter through statics. They are set again on each run because statics outlive the
    // test.
    static std::atomic<uint64_t>* clock;
    static int fired;
    clock = &_now;
    fired = 0;
    ASSERT_TRUE(setTimer(0, 11, 10,
                         [](WindowId, uint32_t, uintptr_t, uint32_t)
                         {
                             ++fired;
                             *clock += 30;
                         }));
    int drawn = 0;
    GSource* drawing = g_idle_source_new();
    // In GLib a larger number means a lower priority, so this source runs when no timer is ready.
    g_source_set_priority(drawing, G_PRIORITY_HIGH_IDLE + 20);
    g_source_set_callback(
        drawing,
        [](gpointer data) -> gboolean
        {
            ++*static_cast<int*>(data);
            return G_SOURCE_REMOVE;
        },
        &drawn, nullptr);
    // Attached to the thread's default context if it has one and to the global default otherwise.
    g_source_attach(drawing, g_main_context_get_thread_default() ? g_main_context_get_thread_default()
                                                                 : g_main_context_default());
    // The context holds its own reference after the attach, so this gives up just the test's.
    g_source_unref(drawing);
    _now += 10;
    // Due at 1010, the procedure moves the clock to 1040. Its next period has to count from there,
    // to 1050; counted from 1010 it would be due again at once and drawing would wait. The limit
    // of five firings ends the run if that happens.
    ModalResult result = runModal([&] { return drawn > 0 || fired >= 5; });
    EXPECT_FALSE(result.quit);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(fired, 1);
    // From 1040 to 1050, exactly one period after the procedure ended.
    _now += 10;
    pump(nullptr);
    EXPECT_EQ(fired, 2);
    EXPECT_TRUE(killTimer(0, 11));
}

TEST_F(MsgLoopTest, NestedModalRunsDispatchTheOuterWindowsTimers)
{
    // Each read of the clock moves it on, so a blocked loop's timers come due without sleeping.
    setClock([this] { return _now += 1; });
    int innerRuns = 0;
    WindowId outer = recordingWindow("Outer");
    // The nested run starts inside the dispatch of WM_USER, so the first run is suspended until it
    // ends. The four timer messages for Outer must therefore come from the nested loop.
    WindowId inner = recordingWindow("Inner",
                                     [&](WindowId, uint32_t msg, uint64_t, int64_t) -> int64_t
                                     {
                                         if (msg != WM_USER)
                                             return 0;
                                         ++innerRuns;
                                         ModalResult second =
                                             runModal([&] { return countOf(outer, WM_TIMER, 1) >= 4; });
                                         EXPECT_FALSE(second.quit);
                                         return 0;
                                     });
    ASSERT_TRUE(setTimer(outer, 1, 10, nullptr));
    ASSERT_TRUE(post(inner, WM_USER, 0, 0));
    // innerRuns is raised before the nested run starts, but this condition is tested again only
    // after that run has returned.
    ModalResult first = runModal([&] { return innerRuns == 1 && countOf(outer, WM_TIMER, 1) >= 4; });
    EXPECT_FALSE(first.quit);
    EXPECT_GE(countOf(outer, WM_TIMER, 1), 4);
}

TEST_F(MsgLoopTest, AQuitInsideAModalRunIsReportedAndNotLost)
{
    WindowId window = recordingWindow("Quit",
                                      [](WindowId self, uint32_t msg, uint64_t, int64_t) -> int64_t
                                      {
                                          if (msg == WM_USER)
                                          {
                                              // The quit is posted ahead of the message, so the
                                              // message is still queued when the quit ends the
                                              // run.
                                              postQuit(7);
                                              post(self, WM_USER + 1, 0, 0);
                                          }
                                          return 0;
                                      });
    ASSERT_TRUE(post(window, WM_USER, 0, 0));
    // The condition is never true, so the quit is what has to end this run.
    ModalResult result = runModal([] { return false; });
    EXPECT_TRUE(result.quit);
    EXPECT_EQ(result.quitCode, 7);
    // The message behind the quit waits for the next loop; the caller posts the quit again.
    postQuit(result.quitCode);
    std::optional<int> quit;
    // The count covers the window message and not the quit, which is reported through the
    // argument.
    EXPECT_EQ(pump(&quit), 1);
    EXPECT_EQ(countOf(window, WM_USER + 1, 0), 1);
    EXPECT_EQ(quit, std::optional<int>(7));
    // Without a place to report it, pump posts it again.
    postQuit(9);
    pump(nullptr);
    quit.reset();
    pump(&quit);
    EXPECT_EQ(quit, std::optional<int>(9));
}

TEST_F(MsgLoopTest, DestroyingSendsTheFinalMessagesAndDropsPendingWork)
{
    WindowId first = recordingWindow("First");
    WindowId second = recordingWindow("Second");
    std::vector<WindowId> order;
    enumWindows(
        [&](WindowId window)
        {
            order.push_back(window);
            return true;
        });
    ASSERT_GE(order.size(), 2u);
    // Enumeration follows creation order. The last two places are checked, because older windows
    // may be listed before them.
    EXPECT_EQ(order[order.size() - 2], first);
    EXPECT_EQ(order.back(), second);
    EXPECT_EQ(info(first).className, "FirstClass");
    EXPECT_TRUE(info(first).enabled);

    ASSERT_TRUE(post(first, WM_USER, 1, 0));
    ASSERT_TRUE(setTimer(first, 2, 10, nullptr));
    ASSERT_TRUE(destroyWindow(first));
    EXPECT_FALSE(isWindow(first));
    EXPECT_FALSE(info(first).exists);
    EXPECT_FALSE(post(first, WM_USER, 2, 0));
    EXPECT_FALSE(destroyWindow(first));
    // Well past the timer's due time, so a timer that survived its window would show up in the
    // counts below.
    _now += 100;
    pump(nullptr);
    EXPECT_EQ(countOf(first, WM_USER, 1), 0);
    EXPECT_EQ(countOf(first, WM_TIMER, 2), 0);
    ASSERT_GE(_got.size(), 2u);
    // Second received nothing, so the list ends with First's two final messages, in this order.
    EXPECT_EQ(_got[_got.size() - 2].msg, static_cast<uint32_t>(WM_DESTROY));
    EXPECT_EQ(_got.back().msg, static_cast<uint32_t>(WM_NCDESTROY));
}

// A procedure that kills its own timer, one that runs a modal loop from a timer, and one
// that destroys its own window: each is honoured without touching freed memory.
TEST_F(MsgLoopTest, ProceduresThatKillTheirTimerNestAModalLoopOrDestroyTheirWindow)
{
    WindowId window = 0;
    int modalTimerRuns = 0;
    window = recordingWindow("Self",
                             [&](WindowId self, uint32_t msg, uint64_t wParam, int64_t) -> int64_t
                             {
                                 // The timer is killed from inside its own dispatch and must not
                                 // be touched again afterwards.
                                 if (msg == WM_TIMER && wParam == 1)
                                     killTimer(self, 1);
                                 // The counter moves for timer 2 alone, and the modal run starts
                                 // on its first message only, so a repeat could not nest another
                                 // one. The run waits for a message to the same window whose
                                 // procedure is still on the stack.
                                 if (msg == WM_TIMER && wParam == 2 && ++modalTimerRuns == 1)
                                 {
                                     post(self, WM_USER + 9, 0, 0);
                                     runModal([&] { return countOf(self, WM_USER + 9, 0) == 1; });
                                     killTimer(self, 2);
                                 }
                                 if (msg == WM_USER + 3)
                                     destroyWindow(self);
                                 return 0;
                             });
    ASSERT_TRUE(setTimer(window, 1, 10, nullptr));
    ASSERT_TRUE(setTimer(window, 2, 10, nullptr));
    // The first step fires both timers and both are killed in it; the other two steps show that
    // neither comes back.
    for (int step = 0; step < 3; ++step)
    {
        _now += 10;
        pump(nullptr);
    }
    EXPECT_EQ(countOf(window, WM_TIMER, 1), 1);
    EXPECT_EQ(modalTimerRuns, 1);
    ASSERT_TRUE(post(window, WM_USER + 3, 0, 0));
    // Queued behind the message that destroys the window, so it has to be dropped undelivered.
    ASSERT_TRUE(post(window, WM_USER + 4, 0, 0));
    pump(nullptr);
    EXPECT_FALSE(isWindow(window));
    EXPECT_EQ(countOf(window, WM_USER + 4, 0), 0);
}

TEST_F(MsgLoopTest, CallsThatCannotBeHonouredFailWithOneLine)
{
    WindowId window = recordingWindow("Owner");
    // Each call must give false and log its line. The log is not cleared between cases, so each
    // needle has to differ from the lines of the cases before it.
    const struct
    {
        std::function<bool()> call;
        const char* line;
    } cases[] = {
        {[] { return setTimer(0, 5, 10, nullptr); },
         "msgloop: setTimer 5 without a window needs a procedure"},
        {[] { return setTimer(0x7777777, 5, 10, nullptr); },
         "msgloop: setTimer 5 on window 125269879: no such window"},
        {[] { return destroyWindow(0x7777777); }, "msgloop: destroyWindow of 125269879: no such window"},
        {[] { return post(0, WM_USER, 0, 0); }, "msgloop: post of message 1024 to window 0"},
        {[window]
         {
             // Starts as the opposite of the expected answer, so a result that was not written
             // fails the test.
             bool destroyed = true;
             std::thread([&] { destroyed = destroyWindow(window); }).join();
             return destroyed;
         },
         "from a thread that does not own it"},
        {[window]
         {
             // The recording window would answer 0 as well, so it is the log line that tells a
             // refused send from a delivered one.
             int64_t answer = 1;
             std::thread([&] { answer = send(window, WM_USER, 0, 0); }).join();
             return answer != 0;
         },
         "msgloop: send of message 1024 to window"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(c.call()) << c.line;
        EXPECT_TRUE(msgLoopLogged(c.line)) << c.line;
    }
    EXPECT_TRUE(isWindow(window));
}

// A procedure that throws (an allocation failure, a library's own exception) inside a posted
// or a sent message ends that message with one line; the loop and the window go on.
TEST_F(MsgLoopTest, AProcedureThatThrowsEndsItsMessageWithOneLine)
{
    WindowId window = recordingWindow("Thrower",
                                      [](WindowId, uint32_t msg, uint64_t wParam, int64_t) -> int64_t
                                      {
                                          if (msg == WM_USER + 1)
                                              throw std::runtime_error("thrown by " + std::to_string(wParam));
                                          return 7;
                                      });
    // The posted message throws inside pump, the sent one inside send, which then returns 0
    // instead of the procedure's 7. Different wParam values keep their counts and log lines apart.
    const struct
    {
        const char* how;
        std::function<void()> deliver;
        uint64_t wParam;
    } cases[] = {
        {"posted", [window] { EXPECT_TRUE(post(window, WM_USER + 1, 1, 0)); }, 1},
        {"sent", [window] { EXPECT_EQ(send(window, WM_USER + 1, 2, 0), 0); }, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        c.deliver();
        std::optional<int> quit;
        pump(&quit);
        EXPECT_EQ(countOf(window, WM_USER + 1, c.wParam), 1);
        EXPECT_TRUE(msgLoopLogged("msgloop: message " + std::to_string(WM_USER + 1) + " to window " +
                                  std::to_string(window) + " stopped by: thrown by " +
                                  std::to_string(c.wParam)));
    }
    // The window still answers.
    EXPECT_EQ(send(window, WM_USER, 0, 0), 7);
}

// Eight posting threads, each in its own order, wake a thread blocked in runModal.
class MsgLoopThreads : public MsgLoopTest
{
};

TEST_F(MsgLoopThreads, PostsFromEightThreadsArriveInPerThreadOrder)
{
    // The 20-second limit below needs a clock that moves by itself.
    setClock(nullptr);
    constexpr int kThreads = 8;
    constexpr int kPosts = 200;
    // Keyed by the posting thread's number, with values in arrival order. The procedure runs on
    // the owner thread, so no lock is needed.
    std::map<uint64_t, std::vector<int64_t>> received;
    int total = 0;
    bool timedOut = false;
    WindowDesc desc;
    desc.className = "Sink";
    // Has its own procedure because the order check needs lParam, which the recording window
    // drops.
    desc.proc = [&](WindowId, uint32_t msg, uint64_t wParam, int64_t lParam) -> int64_t
    {
        if (msg == WM_USER)
        {
            received[wParam].push_back(lParam);
            ++total;
        }
        if (msg == WM_TIMER)
            timedOut = true;
        return 0;
    };
    WindowId sink = createWindow(desc);
    _windows.push_back(sink);
    // A bounded wait: the real clock's timer ends the loop if the posts never arrive.
    ASSERT_TRUE(setTimer(sink, 99, 20000, nullptr));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [sink, t]
            {
                for (int i = 0; i < kPosts; ++i)
                    post(sink, WM_USER, static_cast<uint64_t>(t), i);
            });
    // Ends at 8 times 200, that is 1600 messages, or at the limit.
    ModalResult result = runModal([&] { return total == kThreads * kPosts || timedOut; });
    // Joined before the ASSERT lines: one that fails returns from the test, and destroying a
    // joinable std::thread terminates the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(result.quit);
    ASSERT_FALSE(timedOut);
    for (int t = 0; t < kThreads; ++t)
    {
        // A thread with no arrivals gets an empty list here and fails the size check before any
        // element is read.
        const std::vector<int64_t>& got = received[static_cast<uint64_t>(t)];
        ASSERT_EQ(got.size(), static_cast<size_t>(kPosts));
        for (int i = 0; i < kPosts; ++i)
            ASSERT_EQ(got[static_cast<size_t>(i)], i) << "thread " << t;
    }
}

// Workers post to windows that the owner thread destroys meanwhile: a post is true or false,
// never a touch of a window that is gone.
TEST_F(MsgLoopThreads, PostsRaceWithDestruction)
{
    setClock(nullptr);
    std::atomic<bool> stop{false};
    // Keeps the old id until the next window is made, so workers go on posting to a window that is
    // being destroyed or already gone.
    std::atomic<WindowId> target{1};
    std::atomic<int> accepted{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back(
            [&]
            {
                while (!stop)
                    if (post(target.load(), WM_USER, 0, 0))
                        ++accepted;
            });
    // The checks in this loop are EXPECT and not ASSERT, because an early return would leave the
    // workers unjoined.
    for (int round = 0; round < 200; ++round)
    {
        WindowDesc desc;
        desc.className = "Short";
        // Captured by reference and gone at the end of the round, so the window must be destroyed
        // within the round.
        int got = 0;
        bool timedOut = false;
        desc.proc = [&got, &timedOut](WindowId, uint32_t msg, uint64_t, int64_t) -> int64_t
        {
            got += msg == WM_USER;
            timedOut = timedOut || msg == WM_TIMER;
            return 0;
        };
        WindowId window = createWindow(desc);
        target = window;
        if (round == 0)
        {
            // The first window waits for a worker's post (ten seconds at most), so the race is run.
            setTimer(window, 1, 10000, nullptr);
            runModal([&] { return got > 0 || timedOut; });
            EXPECT_GT(got, 0);
        }
        pump(nullptr);
        EXPECT_TRUE(destroyWindow(window));
        // A message that outlived its window would surface here, while the procedure's captured
        // locals still exist.
        pump(nullptr);
    }
    // Set before the joins, since the workers loop until they see it.
    stop = true;
    for (std::thread& worker : workers)
        worker.join();
    pump(nullptr);
    EXPECT_GT(accepted.load(), 0);
}

} // namespace
