/*
 * Checks how enter, exit, transition and cleanup calls spread through a node tree, and what they
 * do to callbacks, script events, timers, components, the attached-node count and the scheduler a
 * node holds. The tests call the lifecycle methods by hand instead of running a scene. Journal
 * nodes and callbacks append short strings to a vector that is compared whole, so order is checked
 * along with content. Time moves only when a test calls update on a scheduler, and a journal is
 * cleared just before the step whose entries matter.
 */
#include "engine/2d/Node.h"

#include "engine/2d/Component.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/engine/base/RecordingScriptEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::test::JournalNode;
using vorn::test::newNode;
using vorn::test::Owned;

// The handle gives up its reference on return, so the parent's reference is what keeps the child
// alive. The returned pointer may be used only while the child stays in its parent.
JournalNode* addJournal(ax::Node* parent, std::vector<std::string>* journal, const std::string& label)
{
    Owned<JournalNode> child = JournalNode::make(journal, label);
    parent->addChild(child.get());
    return child.get();
}

// The node events the script engine saw, as "label:code".
std::vector<std::string> scriptEvents(const vorn::test::ScriptRecord& record)
{
    std::vector<std::string> events;
    for (const auto& e : record.nodeEvents)
        events.push_back(e.node->getName() + ":" + std::to_string(e.notification));
    return events;
}

// New nodes retain this same instance, as the last test of the file counts, so stepping it here
// steps their timers and updates.
ax::Scheduler* scheduler()
{
    return ax::Director::getInstance()->getScheduler();
}

// Callbacks and script events travel in opposite directions: the callback of p runs before that of
// a, while the event of p comes after those of its whole subtree. Only p and a have callbacks, so
// a1 and b show up in the events alone.
TEST(NodeLifecycle, CallbacksRunParentFirstAndScriptEventsParentLast)
{
    std::vector<std::string> journal;
    vorn::test::ScriptRecord record;
    // Declared after the record it writes to and before the nodes, so on leaving the test the
    // nodes die first, then the engine, then the record.
    vorn::test::InstalledScriptEngine engine(&record);

    Owned<JournalNode> parent = JournalNode::make(&journal, "p");
    JournalNode* a = addJournal(parent.get(), &journal, "a");
    addJournal(a, &journal, "a1");
    addJournal(parent.get(), &journal, "b");
    std::vector<std::string> callbacks;
    parent->setOnEnterCallback([&] { callbacks.push_back("p:enter"); });
    a->setOnEnterCallback([&] { callbacks.push_back("a:enter"); });
    parent->setOnExitCallback([&] { callbacks.push_back("p:exit"); });
    a->setOnExitCallback([&] { callbacks.push_back("a:exit"); });
    parent->setOnEnterTransitionDidFinishCallback([&] { callbacks.push_back("p:finish"); });
    parent->setOnExitTransitionDidStartCallback([&] { callbacks.push_back("p:start"); });

    // A step calls one method on the parent alone; whatever a, a1 and b report has come down
    // through the tree. The steps share that tree and run in lifecycle order, each starting from
    // the state the one before left, so they can't be shuffled.
    struct Step
    {
        const char* what;
        void (ax::Node::*call)();
        std::vector<std::string> callbacks;
        std::vector<std::string> events;
    };
    // The tree is p with children a and b, and a1 under a. Children first gives a1, a, b, p;
    // cleanup, parent first, gives p, a, a1, b. The codes seen are 0 for enter, 1 for exit, 2 for
    // transition finished, 3 for transition started and 4 for cleanup.
    const std::vector<Step> steps = {
        {"enter", &ax::Node::onEnter, {"p:enter", "a:enter"}, {"a1:0", "a:0", "b:0", "p:0"}},
        {"transition finished",
         &ax::Node::onEnterTransitionDidFinish,
         {"p:finish"},
         {"a1:2", "a:2", "b:2", "p:2"}},
        {"transition started",
         &ax::Node::onExitTransitionDidStart,
         {"p:start"},
         {"a1:3", "a:3", "b:3", "p:3"}},
        {"exit", &ax::Node::onExit, {"p:exit", "a:exit"}, {"a1:1", "a:1", "b:1", "p:1"}},
        // cleanup sends its own event before its children's.
        {"cleanup", &ax::Node::cleanup, {}, {"p:4", "a:4", "a1:4", "b:4"}},
    };
    for (const Step& step : steps)
    {
        callbacks.clear();
        record.nodeEvents.clear();
        (parent.get()->*step.call)();
        EXPECT_EQ(callbacks, step.callbacks) << step.what;
        EXPECT_EQ(scriptEvents(record), step.events) << step.what;
    }
}

TEST(NodeLifecycle, CallbacksReadBackAndMayReplaceThemselves)
{
    Owned<ax::Node> node = newNode();
    EXPECT_FALSE(node->getOnEnterCallback());
    EXPECT_FALSE(node->getOnExitTransitionDidStartCallback());
    std::vector<std::string> calls;
    // Each replaces itself while it runs: the captured text must survive the call.
    const std::string first = std::string(64, 'a');
    // The text is captured by value and so lives inside the very callback being replaced, and the
    // push_back that reads it runs after the replacement. The node must therefore keep the running
    // callback alive until it returns. At 64 characters the text outgrows the usual inline string
    // buffers and sits on the heap.
    node->setOnEnterCallback(
        [&, first]
        {
            node->setOnEnterCallback([&] { calls.push_back("second"); });
            calls.push_back(first);
        });
    node->setOnExitCallback([&] { calls.push_back("exit"); });
    ASSERT_TRUE(node->getOnEnterCallback());
    // The first call runs the outer callback, which installs the second one; the next call runs
    // that. No exit is needed in between for the enter callback to run again.
    node->onEnter();
    node->onEnter();
    node->onExit();
    EXPECT_EQ(calls, (std::vector<std::string>{first, "second", "exit"}));
    node->setOnExitCallback(nullptr);
    EXPECT_FALSE(node->getOnExitCallback());
    EXPECT_TRUE(node->getOnEnterCallback());
}

TEST(NodeLifecycle, RunningAndTransitionFlags)
{
    std::vector<std::string> journal;
    Owned<JournalNode> parent = JournalNode::make(&journal, "p");
    parent->onEnter();
    EXPECT_TRUE(parent->isRunning());
    parent->onEnterTransitionDidFinish();

    // A child added to a running parent whose transition finished gets both calls at once.
    journal.clear();
    JournalNode* child = addJournal(parent.get(), &journal, "c");
    EXPECT_EQ(journal, (std::vector<std::string>{"c:onEnter", "c:onEnterTransitionDidFinish"}));
    EXPECT_TRUE(child->isRunning());

    // onEnter clears the finished flag again.
    parent->onExit();
    EXPECT_FALSE(child->isRunning());
    parent->onEnter();
    journal.clear();
    // The parent is running again but has had no onEnterTransitionDidFinish since it re-entered,
    // so d gets onEnter alone, where c got both calls.
    addJournal(parent.get(), &journal, "d");
    EXPECT_EQ(journal, (std::vector<std::string>{"d:onEnter"}));
    parent->onExit();
}

TEST(NodeLifecycle, AttachedNodeCountFollowsTheSubtree)
{
    // The count is shared by all nodes of the process, so the checks are relative to its value at
    // the start.
    const int before = ax::Node::getAttachedNodeCount();
    Owned<ax::Node> root = newNode();
    ax::Node* a = new ax::Node();
    root->addChild(a);
    // From here a belongs to its parent only, as do the leaves below. Taking a out of the root
    // later destroys it with its subtree, and the pointers must not be used after that.
    a->release();
    for (int i = 0; i < 3; ++i)
    {
        ax::Node* leaf = new ax::Node();
        a->addChild(leaf);
        leaf->release();
    }
    // Five nodes enter: the root, a and three leaves.
    root->onEnter();
    EXPECT_EQ(ax::Node::getAttachedNodeCount(), before + 5);
    // Entering twice does not count twice.
    a->onEnter();
    EXPECT_EQ(ax::Node::getAttachedNodeCount(), before + 5);

    ax::Node* late = new ax::Node();
    a->addChild(late);
    late->release();
    EXPECT_EQ(ax::Node::getAttachedNodeCount(), before + 6);

    // Takes away a, its three leaves and the late one, five in all: 6 - 5 leaves just the root.
    a->removeFromParent();
    EXPECT_EQ(ax::Node::getAttachedNodeCount(), before + 1);
    root->onExit();
    EXPECT_EQ(ax::Node::getAttachedNodeCount(), before);
}

TEST(NodeLifecycle, UpdatesAndTimersStartPausedUntilEnter)
{
    std::vector<std::string> journal;
    Owned<JournalNode> node = JournalNode::make(&journal, "n");
    node->scheduleUpdate();
    node->schedule(static_cast<ax::Selector>(&JournalNode::timerTick));
    int once = 0;
    node->scheduleOnce([&](float) { ++once; }, 0.05f, "once");
    EXPECT_TRUE(node->isScheduled("once"));

    scheduler()->update(0.1f);
    scheduler()->update(0.1f);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(once, 0);

    node->onEnter();
    // Entering writes to the journal itself, so it is cleared before the steps are counted.
    journal.clear();
    scheduler()->update(0.1f);
    // The first step gives an update and starts the clocks; the second gives an update and then
    // the tick, which shows that updates run before timers within a step. By now the 0.1 seconds
    // also exceed the one-shot's delay of 0.05, so it has fired and its key is free.
    scheduler()->update(0.1f);
    // The timer's clock starts on its first step.
    EXPECT_EQ(journal, (std::vector<std::string>{"n:update", "n:update", "n:tick"}));
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(node->isScheduled("once"));

    // pause and resume reach the timers and the update.
    journal.clear();
    node->pause();
    scheduler()->update(0.1f);
    EXPECT_TRUE(journal.empty());
    node->resume();
    node->unschedule(static_cast<ax::Selector>(&JournalNode::timerTick));
    scheduler()->update(0.1f);
    EXPECT_EQ(journal, (std::vector<std::string>{"n:update"}));

    node->unscheduleUpdate();
    journal.clear();
    scheduler()->update(0.1f);
    EXPECT_TRUE(journal.empty());

    // cleanup removes rather than pauses: entering again brings nothing back.
    node->scheduleUpdate();
    node->schedule(static_cast<ax::Selector>(&JournalNode::timerTick));
    // Cleanup comes before exit on purpose of the check: had the entries only been paused, the
    // onEnter below would resume them and the two steps would fill the journal.
    node->cleanup();
    node->onExit();
    node->onEnter();
    journal.clear();
    scheduler()->update(0.1f);
    scheduler()->update(0.1f);
    EXPECT_TRUE(journal.empty());
    node->onExit();
}

TEST(NodeLifecycle, LuaUpdateHandler)
{
    vorn::test::ScriptRecord record;
    vorn::test::InstalledScriptEngine engine(&record);
    Owned<ax::Node> node = newNode();
    node->onEnter();
    node->scheduleUpdateWithPriorityLua(11, 0);
    // A node holds one update handler. Setting 12 hands 11 back to the script engine at once, and
    // 0 later stands for no handler.
    node->scheduleUpdateWithPriorityLua(12, 0);
    EXPECT_EQ(record.removedHandlers, (std::vector<int>{11}));
    EXPECT_EQ(node->getUpdateScriptHandler(), 12);

    scheduler()->update(0.25f);
    ASSERT_EQ(record.timerEvents.size(), 1u);
    EXPECT_EQ(record.timerEvents[0].handler, 12);
    EXPECT_FLOAT_EQ(record.timerEvents[0].dt, 0.25f);

    node->unscheduleUpdate();
    EXPECT_EQ(record.removedHandlers, (std::vector<int>{11, 12}));
    EXPECT_EQ(node->getUpdateScriptHandler(), 0);
    scheduler()->update(0.25f);
    EXPECT_EQ(record.timerEvents.size(), 1u);

    // A handler still set when the node dies is handed back.
    node->scheduleUpdateWithPriorityLua(13, 0);
    node->onExit();
    // Drops the only reference, so the destructor has run before the check.
    node.reset();
    EXPECT_EQ(record.removedHandlers, (std::vector<int>{11, 12, 13}));
}

TEST(NodeLifecycle, ComponentsFollowTheOwner)
{
    // The name serves both as the key the node finds the component by and as the prefix of its
    // journal entries. The journal is a plain pointer, so the vector is declared before the
    // components and outlives them.
    class RecordingComponent : public ax::Component
    {
    public:
        RecordingComponent(std::vector<std::string>* journal, const std::string& name) : _journal(journal)
        {
            setName(name);
        }
        void onAdd() override { _journal->push_back(getName() + ":add"); }
        void onEnter() override { _journal->push_back(getName() + ":enter"); }
        void onExit() override { _journal->push_back(getName() + ":exit"); }
        void update(float) override { _journal->push_back(getName() + ":update"); }

    private:
        std::vector<std::string>* _journal;
    };

    std::vector<std::string> journal;
    Owned<ax::Node> node = newNode();
    Owned<RecordingComponent> first(new RecordingComponent(&journal, "k"));
    Owned<RecordingComponent> duplicate(new RecordingComponent(&journal, "k"));

    EXPECT_TRUE(node->addComponent(first.get()));
    EXPECT_EQ(node->getComponent("k"), first.get());
    scheduler()->update(0.1f);
    EXPECT_EQ(journal, (std::vector<std::string>{"k:add"})) << "the update waits for enter";

    node->onEnter();
    journal.clear();
    scheduler()->update(0.1f);
    EXPECT_EQ(journal, (std::vector<std::string>{"k:update"}));

    // A refused duplicate is not retained and leaves the update running.
    EXPECT_FALSE(node->addComponent(duplicate.get()));
    EXPECT_EQ(duplicate->getReferenceCount(), 1u);
    journal.clear();
    scheduler()->update(0.1f);
    EXPECT_EQ(journal, (std::vector<std::string>{"k:update"}));

    // Removal happens while the node is not running; entering again must not revive the update
    // that the component had asked for.
    node->onExit();
    node->removeAllComponents();
    node->onEnter();
    journal.clear();
    scheduler()->update(0.1f);
    EXPECT_TRUE(journal.empty()) << "removing all components stops the update";

    // A component added to a running node enters at once.
    EXPECT_TRUE(node->addComponent(duplicate.get()));
    // The journal was empty after the last step, so these two entries come from addComponent
    // alone, in this order.
    EXPECT_EQ(journal, (std::vector<std::string>{"k:add", "k:enter"}));
    EXPECT_TRUE(node->removeComponent("k"));
    EXPECT_FALSE(node->removeComponent("k"));
    node->onExit();
}

TEST(NodeLifecycle, SchedulerAndDispatcherAreRetainedAndReplaced)
{
    ax::Scheduler* shared = scheduler();
    const uint32_t sharedCount = shared->getReferenceCount();
    Owned<ax::Node> node = newNode();
    EXPECT_EQ(shared->getReferenceCount(), sharedCount + 1);

    Owned<ax::Scheduler> own(new ax::Scheduler());
    std::vector<std::string> journal;
    node->onEnter();
    int ticks = 0;
    // The node is already running, so this timer isn't paused; if it never fires below, the change
    // of scheduler is the reason.
    node->scheduleOnce([&](float) { ++ticks; }, 0.0f, "k");
    // Pending timers are dropped, not moved: neither scheduler runs this one, and it has to be
    // scheduled again under the same key. The node also swaps its references, so the new scheduler
    // has two, the handle's and the node's.
    node->setScheduler(own.get());
    EXPECT_EQ(shared->getReferenceCount(), sharedCount);
    EXPECT_EQ(own->getReferenceCount(), 2u);
    // The old scheduler forgot the node.
    shared->update(0.1f);
    shared->update(0.1f);
    EXPECT_EQ(ticks, 0);
    node->scheduleOnce([&](float) { ++ticks; }, 0.0f, "k");
    own->update(0.1f);
    own->update(0.1f);
    EXPECT_EQ(ticks, 1);
    node->onExit();
    node.reset();
    EXPECT_EQ(own->getReferenceCount(), 1u);
}

} // namespace
