/*
 * Drives ax::Scheduler frame by frame and compares a text trace of the callbacks that ran with an
 * expected string. For each scenario runCase builds a Stage, lets setup register callbacks, then
 * passes the frame times to update one by one, and the callbacks append words to the trace segment
 * opened for the current frame. The Stage owns the targets and the script engine's record, so the
 * scheduler has to be released before they go. Further tests cover refused registrations, removals
 * that match nothing, the timer step without a scheduler, and functions queued from several
 * threads while frames run.
 */
#include "engine/base/Scheduler.h"

#include "engine/base/AutoreleasePool.h"
#include "tests/engine/base/RecordingScriptEngine.h"
#include "tests/support/LogCapture.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A selector target: an Object whose member functions log their calls.
class Ticker : public ax::Object
{
public:
    // Must be set before one of the member functions below runs, since calling an empty
    // std::function throws; Stage does this in its constructor.
    std::function<void(std::string)> sink;
    // The {} format prints the shortest text that reads back as the same float, so 0.5f becomes
    // "0.5" and 1.0f becomes "1". That is what lets traces be compared as plain strings.
    void tick(float dt) { sink(fmt::format("tick={}", dt)); }
    void tock(float dt) { sink(fmt::format("tock={}", dt)); }
    // Reached through scheduleUpdate, which gets the object and no callback, so this word in a
    // trace shows that the scheduler called the target itself.
    void update(float dt) { sink(fmt::format("update={}", dt)); }
};

// One scenario's world: a scheduler, a recording script engine, a few targets, and the
// trace of what ran, one segment per frame.
struct Stage
{
    // The lambdas set here capture a raw this, so a Stage must stay at one address: it may not be
    // copied or moved.
    Stage() : installed(&record)
    {
        ticker.sink = [this](std::string word) { log(word); };
        // Turns a script timer event into a word such as "s=0.5"; events of other types leave no
        // mark in the trace.
        record.onEvent = [this](const ax::ScriptEvent& event)
        {
            // The data pointer is untyped, so it may be read as timer data only once the type has
            // been checked.
            if (event.type == ax::ScriptEventType::ScheduleTimer)
                log(fmt::format("s={}", static_cast<const ax::ScriptTimerEventData*>(event.data)->elapsed));
        };
    }
    ~Stage()
    {
        // A destructor's body runs before the members are destroyed, so the targets, the trace and
        // the installed engine still exist while the scheduler lets go of its timers.
        scheduler->release();
        // Releases what the scenario left in the autorelease pool while the engine is still
        // installed, and keeps it from reaching into the next scenario.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // The address is the target's identity and nothing is stored behind it. The index must be 0 to
    // 7, as there is no range check.
    void* target(int i) { return &targets[i]; }
    // Appends to the newest segment, with a space between words. At least one segment must exist,
    // because back() on an empty vector is undefined; runCase opens one before each phase.
    void log(std::string_view word)
    {
        std::string& frame = frames.back();
        if (!frame.empty())
            frame += ' ';
        frame += word;
    }
    // The name is captured by value, so the callback can outlive the argument, while this must
    // outlive the callback.
    ax::ScheduleCallback say(std::string name)
    {
        return [this, name](float) { log(name); };
    }
    ax::ScheduleCallback sayDt(std::string name)
    {
        return [this, name](float dt) { log(fmt::format("{}={}", name, dt)); };
    }
    // Joins the segments with " | " and writes "-" for a frame in which nothing ran: {"", "a", "b
    // c"} gives "- | a | b c". An empty segment still adds a dash, so out is empty only before the
    // first one and the separator test holds.
    std::string trace() const
    {
        std::string out;
        for (const std::string& frame : frames)
        {
            if (!out.empty())
                out += " | ";
            out += frame.empty() ? "-" : frame;
        }
        return out;
    }

    // Declared before installed, which gets its address: members are destroyed in reverse order,
    // so the record outlives the engine that writes to it.
    vorn::test::ScriptRecord record;
    vorn::test::InstalledScriptEngine installed;
    // Reference counted and created with new, so the Stage holds one reference and gives it up
    // with release() in the destructor.
    ax::Scheduler* scheduler = new ax::Scheduler();
    Ticker ticker;
    // Eight distinct addresses for target(); plain chars show that a target need not be an Object
    // when a callback is given.
    char targets[8] = {};
    // Targets for the scenario that adds many of them while timers are being walked.
    char many[200] = {};
    std::vector<std::string> frames;
    // Free for a scenario's own use; it starts at 0 because each case gets a new Stage.
    int counter = 0;
};

struct SchedulerCase
{
    const char* name;
    // Registers callbacks before the first frame. Words it logs are thrown away by runCase.
    std::function<void(Stage&)> setup;
    // The times handed to update, one per frame. Timer cases often begin with 0.0f because a
    // timer's first step only starts its clock.
    std::vector<float> frames;
    // Runs before each frame with the frame's index.
    std::function<void(Stage&, int)> between;
    // Runs after the last frame, into a segment of its own.
    std::function<void(Stage&)> finish;
    // The whole trace, one segment per frame, plus a last one when finish is set.
    const char* expected;
};

// Runs one case on a Stage of its own, so timers, targets and trace do not leak from one case to
// the next.
std::string runCase(const SchedulerCase& c)
{
    Stage stage;
    // Gives setup a segment to log into, since log() needs one; the clear after setup drops it so
    // that the first frame is segment 0.
    stage.frames.emplace_back();
    c.setup(stage);
    stage.frames.clear();
    for (size_t i = 0; i < c.frames.size(); ++i)
    {
        // Opened before between is called, so what between logs lands in the same segment as the
        // frame it precedes.
        stage.frames.emplace_back();
        if (c.between)
            c.between(stage, static_cast<int>(i));
        stage.scheduler->update(c.frames[i]);
    }
    if (c.finish)
    {
        stage.frames.emplace_back();
        c.finish(stage);
    }
    // The string is built while the Stage is still alive and owns its text, so destroying the
    // Stage afterwards does not affect it.
    return stage.trace();
}

// A finish step that looks up key "t" on target 0 alone, so a case using it must schedule under
// that key and target. The bool prints as "true" or "false".
const auto scheduledNote = [](Stage& st)
{ st.log(fmt::format("scheduled={}", st.scheduler->isScheduled("t", st.target(0)))); };

TEST(Scheduler, FrameScenarios)
{
    // The first case, traced: 0.3 only starts the clock, then 0.25 and 0.25 add up to 0.5 and
    // fire, and the next two frames do the same. In a 1.6 s frame the 0.5 s timer fires three
    // times and 0.1 is left; 0.39 more gives 0.49 and stays silent, 0.4 more reaches 0.5. A repeat
    // count comes on top of the first firing, so repeat 2 means three calls.
    const std::vector<SchedulerCase> cases = {
        {"a timer first fires once its interval has passed after the starting frame",
         [](Stage& st) { st.scheduler->scheduleForever(st.sayDt("t"), st.target(0), 0.5f, false, "t"); },
         {0.3f, 0.25f, 0.25f, 0.25f, 0.25f},
         nullptr,
         nullptr,
         "- | - | t=0.5 | - | t=0.5"},
        {"a 1.6 s frame fires a 0.5 s timer three times and keeps less than an interval",
         [](Stage& st) { st.scheduler->scheduleForever(st.sayDt("t"), st.target(0), 0.5f, false, "t"); },
         {0.0f, 1.6f, 0.39f},
         nullptr,
         nullptr,
         "- | t=0.5 t=0.5 t=0.5 | -"},
        {"the 0.1 s left from a 1.6 s frame counts towards the next firing",
         [](Stage& st) { st.scheduler->scheduleForever(st.sayDt("t"), st.target(0), 0.5f, false, "t"); },
         {0.0f, 1.6f, 0.4f},
         nullptr,
         nullptr,
         "- | t=0.5 t=0.5 t=0.5 | t=0.5"},
        {"repeat 2 fires three times, then the timer is gone",
         [](Stage& st) { st.scheduler->schedule(st.sayDt("t"), st.target(0), 0.25f, 2, 0.0f, false, "t"); },
         {0.0f, 0.25f, 0.25f, 0.25f, 0.25f},
         nullptr,
         scheduledNote,
         "- | t=0.25 | t=0.25 | t=0.25 | - | scheduled=false"},
        {"repeat 2 stops at once inside a long frame",
         [](Stage& st) { st.scheduler->schedule(st.sayDt("t"), st.target(0), 0.25f, 2, 0.0f, false, "t"); },
         {0.0f, 2.0f},
         nullptr,
         scheduledNote,
         "- | t=0.25 t=0.25 t=0.25 | scheduled=false"},
        {"delay 1.0 fires with the delay first, then every 0.2 s",
         [](Stage& st)
         { st.scheduler->schedule(st.sayDt("t"), st.target(0), 0.2f, ax::kRepeatForever, 1.0f, false, "t"); },
         {0.0f, 0.5f, 0.5f, 0.1f, 0.1f, 0.2f},
         nullptr,
         nullptr,
         "- | - | t=1 | - | t=0.2 | t=0.2"},
        {"interval 0 fires every frame with the frame's time",
         [](Stage& st) { st.scheduler->scheduleForever(st.sayDt("t"), st.target(0), 0.0f, false, "t"); },
         {0.5f, 0.125f, 0.25f},
         nullptr,
         nullptr,
         "- | t=0.125 | t=0.25"},
        {"updates run by priority, equal priorities in arrival order",
         [](Stage& st)
         {
             // The arrival order is mixed on purpose: the two updates at -1 and the two at 0 are
             // interleaved with others, so the trace shows both the sort by priority, lowest
             // first, and the arrival order within one priority.
             st.scheduler->registerUpdate(st.say("p3"), st.target(0), 3, false);
             st.scheduler->registerUpdate(st.say("p1"), st.target(1), 1, false);
             st.scheduler->registerUpdate(st.say("m1a"), st.target(2), -1, false);
             st.scheduler->registerUpdate(st.say("z1"), st.target(3), 0, false);
             st.scheduler->registerUpdate(st.say("m1b"), st.target(4), -1, false);
             st.scheduler->registerUpdate(st.say("m5"), st.target(5), -5, false);
             st.scheduler->registerUpdate(st.say("z2"), st.target(6), 0, false);
         },
         {1.0f},
         nullptr,
         nullptr,
         "m5 m1a m1b z1 z2 p1 p3"},
        {"scheduleUpdate calls the target's own update",
         [](Stage& st) { st.scheduler->scheduleUpdate(&st.ticker, 0, false); },
         {0.5f, 0.25f},
         nullptr,
         nullptr,
         "update=0.5 | update=0.25"},
        {"registering again keeps the first callback and paused flag; another priority replaces",
         [](Stage& st)
         {
             // The same target at the same priority: the second call changes nothing, neither the
             // callback nor the paused flag, so "first" keeps running although true was passed for
             // paused.
             st.scheduler->registerUpdate(st.say("first"), st.target(0), 0, false);
             st.scheduler->registerUpdate(st.say("second"), st.target(0), 0, true);
             // The same target at another priority: the old entry is replaced. "new" now has
             // priority 2 and therefore runs after "first" at 0.
             st.scheduler->registerUpdate(st.say("old"), st.target(1), -2, false);
             st.scheduler->registerUpdate(st.say("new"), st.target(1), 2, false);
         },
         {1.0f, 1.0f},
         nullptr,
         nullptr,
         "first new | first new"},
        {"an update added in a callback starts next frame; one removed is skipped at once",
         [](Stage& st)
         {
             st.scheduler->registerUpdate(
                 [&st](float)
                 {
                     st.log("a");
                     // The counter limits the changes to the first call; later frames only log
                     // "a".
                     if (st.counter++ == 0)
                     {
                         // Priority -9 sorts before the running callback, so "b" cannot appear in
                         // this frame but comes ahead of "a" in the next.
                         st.scheduler->registerUpdate(st.say("b"), st.target(1), -9, false);
                         // Target 2 would have run later in this same frame. Its "c" is missing
                         // from the trace, so removal takes effect during the walk.
                         st.scheduler->unscheduleUpdate(st.target(2));
                     }
                 },
                 st.target(0), -1, false);
             st.scheduler->registerUpdate(st.say("c"), st.target(2), 0, false);
         },
         {1.0f, 1.0f},
         nullptr,
         nullptr,
         "a | b a"},
        {"an update that removes itself and registers again runs the new one next frame",
         [](Stage& st)
         {
             st.scheduler->registerUpdate(
                 [&st](float)
                 {
                     st.log("a");
                     // Removing first is what makes room for the new callback: registering at the
                     // same priority while the old entry is alive would keep the old one.
                     st.scheduler->unscheduleUpdate(st.target(0));
                     st.scheduler->registerUpdate(st.say("a2"), st.target(0), 0, false);
                 },
                 st.target(0), 0, false);
         },
         {1.0f, 1.0f, 1.0f},
         nullptr,
         nullptr,
         "a | a2 | a2"},
        {"a timer cancelling itself finishes its step and the target's next timer still runs",
         [](Stage& st)
         {
             st.scheduler->scheduleForever(
                 [&st](float dt)
                 {
                     st.log(fmt::format("A={}", dt));
                     // Runs inside the timer's own callback, so the timer being removed is still
                     // executing and must stay alive until the callback returns.
                     st.scheduler->unscheduleByKey("A", st.target(0));
                 },
                 st.target(0), 0.25f, false, "A");
             st.scheduler->scheduleForever(st.sayDt("B"), st.target(0), 0.25f, false, "B");
         },
         // The long frame would fire A twice: the cancelled timer stops after one.
         {0.0f, 0.5f, 0.25f},
         nullptr,
         nullptr,
         "- | A=0.25 B=0.25 B=0.25 | B=0.25"},
        {"a one-shot timer that removes itself and schedules its key again keeps the new timer",
         [](Stage& st)
         {
             // Repeat 0 makes this a one-shot: the scheduler has to end it by itself after this
             // call, under the very key that the callback has just given to a new timer.
             st.scheduler->schedule(
                 [&st](float)
                 {
                     st.log("once");
                     // Without this removal, scheduling "k" again would restart the existing timer
                     // and keep its callback, and "again" would not be logged.
                     st.scheduler->unscheduleByKey("k", st.target(0));
                     st.scheduler->schedule(st.say("again"), st.target(0), 0.0f, 0, 0.0f, false, "k");
                 },
                 st.target(0), 0.0f, 0, 0.0f, false, "k");
         },
         {0.0f, 1.0f, 1.0f, 1.0f},
         nullptr,
         nullptr,
         "- | once | again | -"},
        {"removing an earlier timer keeps the walk on the timer that follows",
         [](Stage& st)
         {
             // The timers are walked in the order A, B, C. When B removes A, the ones after it
             // move up a place; a walk that did not allow for this would skip C, and the second
             // segment would lack its letter.
             st.scheduler->scheduleForever(st.say("A"), st.target(0), 0.0f, false, "A");
             st.scheduler->scheduleForever(
                 [&st](float)
                 {
                     st.log("B");
                     // Runs again in the following frame, when the key is already gone, and does
                     // nothing then.
                     st.scheduler->unscheduleByKey("A", st.target(0));
                 },
                 st.target(0), 0.0f, false, "B");
             st.scheduler->scheduleForever(st.say("C"), st.target(0), 0.0f, false, "C");
         },
         {0.0f, 1.0f, 1.0f},
         nullptr,
         nullptr,
         "- | A B C | B C"},
        {"a timer removing its whole target stops the target's timers and update",
         [](Stage& st)
         {
             // Updates run before timers, so "u" still appears in the frame in which the timer
             // then removes the target.
             st.scheduler->registerUpdate(st.say("u"), st.target(0), 0, false);
             st.scheduler->scheduleForever(
                 [&st](float)
                 {
                     st.log("A");
                     // The second timer of the same target is still due in this frame; its "B"
                     // must not show up after the removal.
                     st.scheduler->unscheduleAllForTarget(st.target(0));
                 },
                 st.target(0), 0.0f, false, "A");
             st.scheduler->scheduleForever(st.say("B"), st.target(0), 0.0f, false, "B");
         },
         {0.0f, 1.0f, 1.0f},
         nullptr,
         nullptr,
         "u | u A | -"},
        {"a timer removing everything mid-walk stops every other timer and update",
         [](Stage& st)
         {
             // Four targets with the same words, so the trace does not depend on which target is
             // visited first: one "x" runs and the other three must not.
             for (int i = 0; i < 4; ++i)
             {
                 st.scheduler->registerUpdate(st.say("u"), st.target(i), 0, false);
                 st.scheduler->scheduleForever(
                     [&st](float)
                     {
                         st.log("x");
                         st.scheduler->unscheduleAll();
                     },
                     st.target(i), 0.0f, false, "x");
             }
             // Would log "s=1" in the second frame if it were left, so its absence shows that
             // unscheduleAll also covers script timers.
             st.scheduler->scheduleScriptFunc(5, 0.0f, false);
         },
         {0.0f, 1.0f, 1.0f},
         nullptr,
         nullptr,
         "u u u u | u u u u x | -"},
        {"timers scheduled for many new targets mid-walk all run",
         [](Stage& st)
         {
             // A one-shot that schedules 200 others from within the walk. So many new targets can
             // make a container grow while it is being iterated, which must neither lose entries
             // nor disturb the walk.
             st.scheduler->schedule(
                 [&st](float)
                 {
                     for (char& t : st.many)
                         st.scheduler->schedule([&st](float) { ++st.counter; }, &t, 0.0f, 0, 0.0f, false,
                                                "n");
                 },
                 st.target(0), 0.0f, 0, 0.0f, false, "spawn");
         },
         {0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
         nullptr,
         [](Stage& st)
         {
             // Counted after the last frame: 200 firings show that no timer was lost or fired
             // twice, and zero still scheduled shows that the one-shots were removed.
             int scheduled = 0;
             for (char& t : st.many)
                 scheduled += st.scheduler->isScheduled("n", &t) ? 1 : 0;
             st.log(fmt::format("fired={} scheduled={}", st.counter, scheduled));
         },
         "- | - | - | - | - | fired=200 scheduled=0"},
        {"a paused target skips updates and keeps its timers' elapsed time",
         [](Stage& st)
         {
             // The timer has 0.25 when the pause begins. The two paused frames of 0.5 would
             // otherwise fire it; after the resume 0.25 more makes 0.5 and it fires once.
             st.scheduler->registerUpdate(st.say("u"), st.target(0), 0, false);
             st.scheduler->scheduleForever(st.sayDt("t"), st.target(0), 0.5f, false, "t");
         },
         {0.0f, 0.25f, 0.5f, 0.5f, 0.25f},
         [](Stage& st, int frame)
         {
             // between runs ahead of update, so the pause already covers frame 2 and the resume
             // already covers frame 4.
             if (frame == 2)
                 st.scheduler->pauseTarget(st.target(0));
             if (frame == 4)
                 st.scheduler->resumeTarget(st.target(0));
         },
         nullptr,
         "u | u | - | - | u t=0.5"},
        {"a timer element created paused waits for its target's resume",
         [](Stage& st) { st.scheduler->scheduleForever(st.say("t"), st.target(0), 0.0f, true, "t"); },
         {1.0f, 1.0f, 1.0f, 1.0f},
         [](Stage& st, int frame)
         {
             // The two frames before this do not even start the clock: frame 2 is the timer's
             // first step and frame 3 the first that fires.
             if (frame == 2)
                 st.scheduler->resumeTarget(st.target(0));
         },
         nullptr,
         "- | - | - | t"},
        {"scheduling a key again restarts the timer and keeps the first callback",
         [](Stage& st)
         {
             // Both calls use key "k" on one target. The second one sets the interval to 0.25 but
             // keeps the callback, so the word is "first" and it comes after 0.25 s instead of
             // 0.5.
             st.scheduler->scheduleForever(st.sayDt("first"), st.target(0), 0.5f, false, "k");
             st.scheduler->scheduleForever(st.sayDt("second"), st.target(0), 0.25f, false, "k");
         },
         {0.0f, 0.25f},
         nullptr,
         nullptr,
         "- | first=0.25"},
        {"selector timers fire their member function and are removed by selector",
         [](Stage& st)
         {
             // The cast turns a pointer to a Ticker member into one to an Object member, which is
             // valid as long as the object it is called on really is a Ticker. Repeat 1 gives two
             // firings.
             st.scheduler->scheduleSelector(static_cast<ax::Selector>(&Ticker::tick), &st.ticker, 0.5f, 1,
                                            0.0f, false);
             st.scheduler->scheduleSelectorForever(static_cast<ax::Selector>(&Ticker::tock), &st.ticker, 0.5f,
                                                   false);
             // Removes the endless timer before its first frame; the selector alone tells it apart
             // from the other timer on the same target, which stays.
             st.scheduler->unscheduleSelector(static_cast<ax::Selector>(&Ticker::tock), &st.ticker);
         },
         {0.0f, 0.5f, 0.5f, 0.5f},
         nullptr,
         nullptr,
         "- | tick=0.5 | tick=0.5 | -"},
        {"time scale 0.5 halves the time of updates, timers and script timers",
         [](Stage& st)
         {
             // Each 1.0 s frame counts as 0.5 s. The update shows it at once, the two timers from
             // the second frame on, after their starting step.
             st.scheduler->setTimeScale(0.5f);
             st.scheduler->registerUpdate(st.sayDt("u"), st.target(0), 0, false);
             st.scheduler->scheduleForever(st.sayDt("t"), st.target(1), 0.0f, false, "t");
             st.scheduler->scheduleScriptFunc(3, 0.0f, false);
         },
         {1.0f, 1.0f},
         nullptr,
         nullptr,
         "u=0.5 | u=0.5 t=0.5 s=0.5"},
        {"queued functions run in order after all timers; what they queue runs next frame",
         [](Stage& st)
         {
             st.scheduler->registerUpdate(st.say("u"), st.target(0), 0, false);
             st.scheduler->scheduleForever(st.say("t"), st.target(1), 0.0f, false, "t");
             st.scheduler->scheduleScriptFunc(3, 0.0f, false);
         },
         {1.0f, 1.0f, 1.0f},
         [](Stage& st, int frame)
         {
             // Queues once, before the second frame, so that the functions meet timers that are
             // already firing.
             if (frame != 1)
                 return;
             st.scheduler->runOnAxonThread([&st] { st.log("f1"); });
             st.scheduler->runOnAxonThread(
                 [&st]
                 {
                     st.log("f2");
                     // Queued while the queue is being run. It waits for the next frame, so
                     // functions that queue more functions cannot keep a single update from
                     // ending.
                     st.scheduler->runOnAxonThread([&st] { st.log("f3"); });
                 });
         },
         nullptr,
         "u | u t s=1 f1 f2 | u t s=1 f3"},
        {"removeAllPendingActions drops the functions queued so far",
         [](Stage& st)
         {
             // Order matters: what is queued before the removal is dropped and what is queued
             // after it runs. The "-" of the second frame shows that a function runs once.
             st.scheduler->runOnAxonThread([&st] { st.log("dropped"); });
             st.scheduler->removeAllPendingActions();
             st.scheduler->runOnAxonThread([&st] { st.log("kept"); });
         },
         {1.0f, 1.0f},
         nullptr,
         nullptr,
         "kept | -"},
    };

    // EXPECT_EQ rather than ASSERT_EQ, so a failing scenario prints its name and the remaining
    // ones still run.
    for (const SchedulerCase& c : cases)
        EXPECT_EQ(runCase(c), c.expected) << c.name;
}

// Refused calls must log a message and leave nothing behind that could fire later.
TEST(Scheduler, RefusesRegistrationsWithoutTargetKeyOrCallback)
{
    vorn::test::LogCapture cap;
    auto* scheduler = new ax::Scheduler();
    int target = 0;
    int calls = 0;
    auto count = [&calls](float) { ++calls; };

    scheduler->schedule(count, &target, 0.0f, ax::kRepeatForever, 0.0f, false, "");
    EXPECT_TRUE(cap.contains("Scheduler::schedule: refused timer \"\""));
    scheduler->scheduleForever(count, nullptr, 0.0f, false, "key");
    EXPECT_TRUE(cap.contains("Scheduler::schedule: refused timer \"key\""));
    // The scheduler serves as the target here because this call needs an ax::Object; the null
    // selector is the reason for the refusal.
    scheduler->scheduleSelectorForever(nullptr, scheduler, 0.0f, false);
    EXPECT_TRUE(cap.contains("Scheduler::scheduleSelector: refused timer"));
    scheduler->registerUpdate(count, nullptr, 0, false);
    // nullptr converts to an empty callback; the target is valid, so this refusal is about the
    // callback alone.
    scheduler->registerUpdate(nullptr, &target, 0, false);
    EXPECT_EQ(cap.count("Scheduler::registerUpdate: refused update"), 2u);

    // One update would prove nothing, since a timer's first step does not fire; by the third, an
    // accepted timer of interval 0 would have been called.
    for (int i = 0; i < 3; ++i)
        scheduler->update(1.0f);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(scheduler->isScheduled("", &target));
    scheduler->release();
}

// One real timer stays scheduled while calls with a wrong key, a wrong target, null or an unknown
// id try to remove things; it has to survive them.
TEST(Scheduler, RemovalsOfNothingDoNothing)
{
    auto* scheduler = new ax::Scheduler();
    int target = 0;
    int other = 0;
    int calls = 0;
    scheduler->scheduleForever([&calls](float) { ++calls; }, &target, 0.0f, false, "k");
    scheduler->unscheduleByKey("other", &target);
    scheduler->unscheduleByKey("k", &other);
    scheduler->unscheduleByKey("", &target);
    scheduler->unscheduleByKey("k", nullptr);
    scheduler->unscheduleSelector(nullptr, scheduler);
    // The target has a timer but no update, so this checks that removing an update leaves the
    // timers alone.
    scheduler->unscheduleUpdate(&target);
    scheduler->unscheduleAllForTarget(&other);
    scheduler->unscheduleAllForTarget(nullptr);
    scheduler->unscheduleScriptEntry(12345);
    // Starts the timer's clock, so the 1.0 s update after it accounts for the single call
    // expected.
    scheduler->update(0.0f);
    scheduler->update(1.0f);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(scheduler->isScheduled("k", &target));
    scheduler->release();
}

// The timer step alone: the catch-up loop must end even when the interval is too small
// to change the elapsed time, or the time is not a number.
TEST(SchedulerTimer, CatchUpEndsForDegenerateTimes)
{
    // Replaces the two hooks that a timer subclass provides, so the base class's update loop can
    // be run and counted without a scheduler.
    struct CountingTimer : ax::Timer
    {
        int fired = 0;
        void trigger(float) override { ++fired; }
        // Empty because this timer is registered nowhere and so has nothing to be removed from.
        void cancel() override {}
    };
    struct Row
    {
        const char* name;
        float interval;
        float dt;
    };
    // Each row defeats a loop that subtracts the interval until less than one is left: 1.0f minus
    // 1e-30f is still 1.0f, infinity minus 0.5 is still infinity, and comparisons with
    // not-a-number are false.
    const Row rows[] = {
        {"interval below the elapsed time's precision", 1e-30f, 1.0f},
        {"not-a-number frame time", 0.5f, std::numeric_limits<float>::quiet_NaN()},
        {"not-a-number interval", std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {"infinite frame time", 0.5f, std::numeric_limits<float>::infinity()},
    };
    for (const Row& row : rows)
    {
        auto* timer = new CountingTimer();
        // Repeats forever, so a repeat count cannot be what ends the loop.
        timer->setupTimerWithInterval(row.interval, ax::kRepeatForever, 0.0f);
        // Starts the clock; the degenerate time goes into the second call, where the timer can
        // fire.
        timer->update(0.0f);
        timer->update(row.dt);
        // The exact count is left open between one and two, as long as the timer fires and update
        // returns.
        EXPECT_GE(timer->fired, 1) << row.name;
        EXPECT_LE(timer->fired, 2) << row.name;
        timer->release();
    }
}

// Eight threads queue 400 functions each while this thread runs frames. A function must run once,
// after the timers of its frame, and in the order its own thread queued it.
TEST(SchedulerMainThreadQueue, EightThreadsRunInOrderAfterAllTimers)
{
    auto* scheduler = new ax::Scheduler();
    int target = 0;
    // The variables up to ran are plain, not atomic, because the timer callback and the queued
    // functions that touch them run inside update, on this thread.
    int frame = 0;
    // -1 matches no frame number, so a function that ran before the timer's first firing would be
    // noticed.
    int timerFrame = -1;
    bool ranBeforeTimer = false;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 400;
    std::vector<std::vector<int>> seen(kThreads);
    size_t ran = 0;

    scheduler->scheduleForever([&](float) { timerFrame = frame; }, &target, 0.0f, false, "tick");
    // Without this starting step the timer would stay silent in the loop's first frame, and a
    // function run there would be wrongly taken as ahead of the timers.
    scheduler->update(0.0f); // starts the timer's clock

    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop changes it while the threads run; the other
        // variables outlive the threads.
        threads.emplace_back(
            [&, t]
            {
                started.fetch_add(1);
                for (int i = 0; i < kPerThread; ++i)
                {
                    scheduler->runOnAxonThread(
                        [&, t, i]
                        {
                            // The timer stores the current frame number when it fires, so a
                            // difference means that this frame's timers had not run yet.
                            if (timerFrame != frame)
                                ranBeforeTimer = true;
                            seen[static_cast<size_t>(t)].push_back(i);
                            ++ran;
                        });
                }
            });
    }

    // Frames run while the threads queue; bounded in case a function is lost.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const size_t total = static_cast<size_t>(kThreads) * kPerThread;
    while (ran < total && std::chrono::steady_clock::now() < deadline)
    {
        // Raised before update, so the timer and the queued functions of one frame see the same
        // number.
        ++frame;
        scheduler->update(0.016f);
    }
    // The threads use the scheduler and this function's variables, so they must have ended before
    // the release below.
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(ran, total);
    EXPECT_FALSE(ranBeforeTimer);
    // Checks 0 to 399 in order for one thread at a time; how the threads mix with each other is
    // not fixed.
    for (int t = 0; t < kThreads; ++t)
    {
        const std::vector<int>& order = seen[static_cast<size_t>(t)];
        // Also guards the indexing in the loop that follows.
        ASSERT_EQ(order.size(), static_cast<size_t>(kPerThread)) << "thread " << t;
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(order[static_cast<size_t>(i)], i) << "thread " << t;
    }
    scheduler->release();
}

} // namespace
