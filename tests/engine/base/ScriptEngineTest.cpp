/*
 * Checks how ax::ScriptEngineManager owns and calls a script engine, and how the scheduler's
 * script timers report to it. The engine in these tests is a RecordingScriptEngine, which writes
 * what reaches it into a ScriptRecord owned by the test, so the record must outlive the engine.
 * The manager is one shared instance, so a test has to leave it without an engine for the next
 * one. For timers, runFrames turns a list of frame times into the events received per frame, and
 * the record's removedHandlers shows when entries give their handlers back.
 */
#include "engine/base/ScriptEngineManager.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Object.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/base/ScriptSupport.h"
#include "tests/engine/base/RecordingScriptEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace
{

using vorn::test::InstalledScriptEngine;
using vorn::test::RecordingScriptEngine;
using vorn::test::ScriptRecord;

// Gives up the references held by the autorelease pool. An object that the pool still refers to
// cannot be destroyed, so tests call this before they look at what destruction reports.
void drainPool()
{
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Asks for the instance on each call instead of keeping a pointer, because destroyInstance makes
// an earlier one invalid.
ax::ScriptEngineManager* manager()
{
    return ax::ScriptEngineManager::getInstance();
}

TEST(ScriptEngineManager, WithoutAnEngineEventsReturnZero)
{
    // Stops here if an engine is still installed, since the zeros below would then come from the
    // wrong path.
    ASSERT_EQ(manager()->getScriptEngine(), nullptr);
    int notification = 4;
    ax::ScriptEvent event{ax::ScriptEventType::Restart, nullptr};
    EXPECT_EQ(ax::ScriptEngineManager::sendEventToScript(event), 0);
    EXPECT_EQ(ax::ScriptEngineManager::sendNodeEventToScript(nullptr, notification), 0);
}

TEST(ScriptEngineManager, InstallingReplacesAndDestroyingDeletesTheEngine)
{
    ScriptRecord first;
    ScriptRecord second;
    // Differs from the 7 that a new record answers with, so the result further down shows that the
    // second engine gave it.
    second.sendEventResult = 9;
    auto* engine = new RecordingScriptEngine(&first);
    EXPECT_EQ(engine->getScriptType(), 0);
    EXPECT_EQ(engine->reallocateScriptHandler(5), 0);

    manager()->setScriptEngine(engine);
    // Installing the same engine again must not delete it: replacing normally deletes the old
    // engine, which here is also the new one.
    manager()->setScriptEngine(engine);
    EXPECT_EQ(first.enginesDeleted, 0);
    EXPECT_EQ(manager()->getScriptEngine(), engine);

    // The manager owns what it is given: the first engine is deleted here, and this new one when
    // the instance is destroyed.
    manager()->setScriptEngine(new RecordingScriptEngine(&second));
    EXPECT_EQ(first.enginesDeleted, 1);
    ax::ScriptEvent event{ax::ScriptEventType::Restart, nullptr};
    EXPECT_EQ(ax::ScriptEngineManager::sendEventToScript(event), 9);
    // Event types are recorded as ints; this pins Restart to 11, as other tests pin node events to
    // 0 and timer events to 3.
    EXPECT_EQ(second.eventTypes, std::vector<int>{11});
    EXPECT_TRUE(first.eventTypes.empty());

    ax::ScriptEngineManager::destroyInstance();
    EXPECT_EQ(second.enginesDeleted, 1);
    // Asking again after destroyInstance gives a working manager, but without the old engine.
    EXPECT_EQ(manager()->getScriptEngine(), nullptr);
}

TEST(ScriptEngineManager, NodeEventsCarryTheNodeAndNotification)
{
    ScriptRecord record;
    InstalledScriptEngine installed(&record);
    // Any distinct address will do, because the pointer is only passed along and compared. There
    // is no Node behind it, so nothing on this path may dereference it.
    auto* node = reinterpret_cast<ax::Node*>(&record);
    // 7 is what a new record answers, so the engine's result comes back to the caller unchanged.
    EXPECT_EQ(ax::ScriptEngineManager::sendNodeEventToScript(node, 3), 7);
    ASSERT_EQ(record.nodeEvents.size(), 1u);
    EXPECT_EQ(record.eventTypes, std::vector<int>{0});
    EXPECT_EQ(record.nodeEvents[0].node, node);
    EXPECT_EQ(record.nodeEvents[0].notification, 3);
}

// Objects that scripts have seen tell the engine when they die; others never reach it.
TEST(ScriptEngineManager, ObjectDestructionReachesTheEngineOnlyWithAScriptId)
{
    ScriptRecord record;
    {
        // Lives in an inner scope, so the engine is gone when the last object below is destroyed.
        InstalledScriptEngine installed(&record);
        auto* seen = new ax::Object();
        seen->setScriptId(12);
        // Kept for comparison only, since the object itself is gone after the release.
        const ax::Object* seenAddress = seen;
        seen->release();
        // No script id is set, so the list below must hold just the first object.
        auto* unseen = new ax::Object();
        unseen->release();
        EXPECT_EQ(record.removedObjects, std::vector<const ax::Object*>{seenAddress});
    }
    // Has a script id, but no engine is installed any more: its destruction must pass without a
    // call, and the count stays at one.
    auto* orphan = new ax::Object();
    orphan->setScriptId(13);
    orphan->release();
    EXPECT_EQ(record.removedObjects.size(), 1u);
}

// Each frame's script timer events, one vector per frame.
std::vector<std::vector<ScriptRecord::TimerEvent>> runFrames(ax::Scheduler* scheduler, ScriptRecord& record,
                                                             const std::vector<float>& frames)
{
    std::vector<std::vector<ScriptRecord::TimerEvent>> out;
    for (float dt : frames)
    {
        // Emptied before the update, so a frame's vector holds that frame's events and nothing
        // from earlier calls.
        record.timerEvents.clear();
        scheduler->update(dt);
        out.push_back(record.timerEvents);
    }
    return out;
}

TEST(ScriptTimer, DeliversTimerEventsWithHandlerAndDelta)
{
    struct Row
    {
        const char* name;
        float interval;
        std::vector<float> frames;
        std::vector<std::vector<float>> expected;
    };
    // In the first row the timer holds 0.35 after the long frame and fires once per update,
    // leaving 0.25, then 0.15, then 0.05, which is too little for the last frame. Callback timers
    // differ: they catch up within one frame. In the second row the first frame starts the clock.
    const std::vector<Row> rows = {
        {"interval 0.1 gets 0.1 per firing, a 0.35 s frame made up one firing per frame",
         0.1f,
         {0.0f, 0.35f, 0.0f, 0.0f, 0.0f},
         {{}, {0.1f}, {0.1f}, {0.1f}, {}}},
        {"interval 0 gets the frame's time", 0.0f, {0.5f, 0.25f, 0.125f}, {{}, {0.25f}, {0.125f}}},
    };
    for (const Row& row : rows)
    {
        ScriptRecord record;
        InstalledScriptEngine installed(&record);
        auto* scheduler = new ax::Scheduler();
        scheduler->scheduleScriptFunc(42, row.interval, false);
        const auto frames = runFrames(scheduler, record, row.frames);
        ASSERT_EQ(frames.size(), row.expected.size()) << row.name;
        for (size_t f = 0; f < frames.size(); ++f)
        {
            // Checked before indexing, and fatal, so a missing event cannot lead to a read past
            // the end.
            ASSERT_EQ(frames[f].size(), row.expected[f].size()) << row.name << ", frame " << f;
            for (size_t i = 0; i < frames[f].size(); ++i)
            {
                EXPECT_EQ(frames[f][i].handler, 42) << row.name;
                EXPECT_FLOAT_EQ(frames[f][i].dt, row.expected[f][i]) << row.name << ", frame " << f;
                // Timer events belong to no node, so the engine must get null there.
                EXPECT_TRUE(frames[f][i].nodeIsNull) << row.name;
            }
        }
        for (int type : record.eventTypes)
            EXPECT_EQ(type, 3) << row.name;
        // Scheduler and pool are emptied while this row's engine is still installed, so the
        // entries go before the next row installs its own.
        scheduler->release();
        drainPool();
    }
}

TEST(ScriptTimer, PausedEntriesAndHandlerZeroSendNothing)
{
    ScriptRecord record;
    InstalledScriptEngine installed(&record);
    auto* scheduler = new ax::Scheduler();
    // Paused from the start and not resumed, so it must stay silent through the three updates.
    scheduler->scheduleScriptFunc(8, 0.0f, true);
    scheduler->scheduleScriptFunc(0, 0.0f, false);
    // Leaves the scheduler as the one holding the entries, so that releasing it ends them and
    // handler 8 is handed back at that moment.
    drainPool();
    for (int i = 0; i < 3; ++i)
        scheduler->update(1.0f);
    EXPECT_TRUE(record.eventTypes.empty());
    scheduler->release();
    // Only the entry with a handler hands it back.
    EXPECT_EQ(record.removedHandlers, std::vector<int>{8});
}

TEST(ScriptTimer, EntryIdsStartAtOneInAFreshProcess)
{
    // The counter is process-wide: a fresh process, started for this check alone, shows
    // where it starts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process exits with 0 only if the first two ids are 1 and 2. Ids taken by other
    // tests do not count, because the threadsafe style runs the test program anew for this
    // statement.
    EXPECT_EXIT(
        {
            auto* scheduler = new ax::Scheduler();
            const int first = scheduler->scheduleScriptFunc(1, 0.0f, false);
            const int second = scheduler->scheduleScriptFunc(1, 0.0f, false);
            scheduler->release();
            drainPool();
            std::exit(first == 1 && second == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ScriptTimer, EntryIdsNeverRepeatWhenEntriesAreDropped)
{
    auto* scheduler = new ax::Scheduler();
    std::set<int> ids;
    // Starting at 0 makes the first comparison require a positive id.
    int last = 0;
    for (int round = 0; round < 5; ++round)
    {
        const int id = scheduler->scheduleScriptFunc(1, 0.0f, false);
        // A strict increase already rules out repeats; the set also provides the smallest id for
        // the check at the end.
        EXPECT_GT(id, last);
        EXPECT_TRUE(ids.insert(id).second);
        last = id;
        // The entry is marked here, taken out by the update and freed from the pool, so it is
        // really gone before the next id is given out. Ids derived from the entries still present
        // would repeat now.
        scheduler->unscheduleScriptEntry(id);
        scheduler->update(0.0f);
        drainPool();
    }
    EXPECT_GE(*ids.begin(), 1);
    scheduler->release();
}

TEST(ScriptTimer, UnscheduledEntriesGoInTheNextUpdateAndHandBackTheirHandler)
{
    ScriptRecord record;
    InstalledScriptEngine installed(&record);
    auto* scheduler = new ax::Scheduler();
    const int kept = scheduler->scheduleScriptFunc(21, 0.0f, false);
    const int dropped = scheduler->scheduleScriptFunc(22, 0.0f, false);
    drainPool();
    // Starts both clocks, so both entries would fire in the next update.
    scheduler->update(1.0f);

    // Ids are positive, so this sum is larger than either id and matches nothing.
    scheduler->unscheduleScriptEntry(kept + dropped + 1000);
    scheduler->unscheduleScriptEntry(dropped);
    // Repeated on purpose: the handler must still be handed back once, not twice.
    scheduler->unscheduleScriptEntry(dropped);
    // Unscheduling one entry only marks it, so its handler is still out until the next update.
    EXPECT_TRUE(record.removedHandlers.empty());
    record.timerEvents.clear();
    scheduler->update(1.0f);
    EXPECT_EQ(record.removedHandlers, std::vector<int>{22});
    // The dropped entry does not fire in the update that removes it; the remaining event is that
    // of the other handler.
    ASSERT_EQ(record.timerEvents.size(), 1u);
    EXPECT_EQ(record.timerEvents[0].handler, 21);

    // Unlike unscheduling one entry, this hands the handler back at once, without waiting for an
    // update.
    scheduler->unscheduleAll();
    EXPECT_EQ(record.removedHandlers, (std::vector<int>{22, 21}));
    record.timerEvents.clear();
    scheduler->update(1.0f);
    EXPECT_TRUE(record.timerEvents.empty());
    scheduler->release();
}

// A script reacting to its timer may remove everything and schedule anew; the walk over
// the script entries must survive it.
TEST(ScriptTimer, ScriptCallbackRemovingEverythingAndSchedulingAnew)
{
    ScriptRecord record;
    InstalledScriptEngine installed(&record);
    auto* scheduler = new ax::Scheduler();
    // Limits the reaction to the first event. Otherwise the new entry's own event would remove it
    // and schedule another.
    bool reacted = false;
    record.onEvent = [&](const ax::ScriptEvent&)
    {
        if (reacted)
            return;
        reacted = true;
        // Called from within an event, while the scheduler is still walking its script entries and
        // one of them is delivering.
        scheduler->unscheduleAll();
        scheduler->scheduleScriptFunc(99, 0.0f, false);
    };
    scheduler->scheduleScriptFunc(31, 0.0f, false);
    scheduler->scheduleScriptFunc(32, 0.0f, false);
    // Drops the pool's references, so during the walk the entries live only as long as the
    // scheduler keeps them.
    drainPool();

    const auto frames = runFrames(scheduler, record, {0.0f, 1.0f, 1.0f, 1.0f});
    // The entry scheduled by the reaction was created after the first drain, so the pool is
    // emptied again before the release below.
    drainPool();
    std::vector<std::vector<int>> handlers;
    for (const auto& frame : frames)
    {
        handlers.emplace_back();
        for (const auto& event : frame)
            handlers.back().push_back(event.handler);
    }
    // The last entry fires first; the one added by the script starts next frame.
    EXPECT_EQ(handlers, (std::vector<std::vector<int>>{{}, {32}, {}, {99}}));
    // Handler 31 did not fire but is still handed back, ahead of 32, whose event was being
    // delivered when everything was removed.
    EXPECT_EQ(record.removedHandlers, (std::vector<int>{31, 32}));
    scheduler->release();
    // The entry added by the script is handed back when the scheduler goes.
    EXPECT_EQ(record.removedHandlers, (std::vector<int>{31, 32, 99}));
}

} // namespace
