/*
 * Drives an action manager frame by frame with scripted actions and checks which of them get
 * stepped, stopped, removed and freed, and in what order. Most tests use a shared fixture: it
 * creates nodes that it owns, hands actions over so that the manager holds their one reference,
 * then calls update and compares a journal of text lines with the expected sequence. The actions
 * and the fixture's nodes write to that journal, the nodes from their destructors, so the order of
 * release can be tested as well as the calls. Reference counts show whether the manager still has
 * an entry for a node. The table-driven tests reuse one manager across their cases, so each case
 * has to leave it empty.
 */
#include "engine/2d/ActionManager.h"

#include "engine/2d/Action.h"
#include "engine/2d/Node.h"
#include "engine/base/Vector.h"
#include "tests/engine/2d/ActionTestSupport.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{

using vorn::test::Owned;
using vorn::test::RecordingInterval;
using vorn::test::ScriptedAction;
using Journal = std::vector<std::string>;

// A node that notes its destruction in the journal.
class MortalNode : public ax::Node
{
public:
    // The journal is borrowed, not owned, and has to outlive the node because the destructor
    // writes to it.
    MortalNode(Journal* journal, std::string name) : _journal(journal), _label(std::move(name)) {}
    ~MortalNode() override { _journal->push_back(_label + ":destroyed"); }

private:
    Journal* _journal;
    std::string _label;
};

class ActionManagerTest : public ::testing::Test
{
public:
    // The manager goes first and gives up its references to actions and nodes, then the fixture
    // gives up its own. Destructors that run here can still write to the journal, since members
    // are destroyed after TearDown returns.
    void TearDown() override
    {
        manager->release();
        for (ax::Node* node : nodes)
            node->release();
    }

    ax::Node* node(const std::string& name)
    {
        // A new node starts with a reference count of 1, and that reference belongs to the fixture
        // until letGo or TearDown releases it. Tests therefore read a count of 2 as one entry in
        // the manager.
        auto* created = new MortalNode(&journal, name);
        nodes.push_back(created);
        return created;
    }
    // Drops the test's own reference to a node.
    void letGo(ax::Node* target)
    {
        // The node has to be in the list still, as erasing the end iterator is undefined. Taking
        // it out before the release keeps TearDown from releasing it a second time.
        nodes.erase(std::find(nodes.begin(), nodes.end(), target));
        target->release();
    }
    // Hands the action to the manager, which then holds its only reference.
    ScriptedAction* run(ax::Node* target, const std::string& name, ScriptedAction::StepFunction onStep = {},
                        bool paused = false)
    {
        ScriptedAction* action = ScriptedAction::make(&journal, name, std::move(onStep));
        manager->addAction(action, target, paused);
        // From here the returned pointer is borrowed: it dangles once the manager drops the
        // action, so a test may read it only while the action is still held. The target must not
        // be null, because the manager would ignore the action and this release would free it.
        action->release();
        return action;
    }

    ax::ActionManager* manager = new ax::ActionManager();
    std::vector<ax::Node*> nodes;
    Journal journal;
};

TEST_F(ActionManagerTest, AddActionRetainsStartsAndIgnoresNulls)
{
    ax::Node* a = node("a");
    manager->addAction(nullptr, a, false);
    // The test keeps its own reference, so the counts below can be read even after the manager has
    // let the action go.
    Owned<ScriptedAction> loose(ScriptedAction::make(nullptr, "loose"));
    manager->addAction(loose.get(), nullptr, false);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(loose->getTarget(), nullptr);

    manager->addAction(loose.get(), a, false);
    EXPECT_EQ(loose->getReferenceCount(), 2u);
    EXPECT_EQ(a->getReferenceCount(), 2u) << "the entry holds one reference to its node";
    EXPECT_EQ(loose->getTarget(), a) << "started at once";

    // The second add puts another reference on the action, 2 to 3, but reuses the node's entry, so
    // the node's count stays at 2.
    manager->addAction(loose.get(), a, false);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(a), 2u) << "the same action may run twice";
    EXPECT_EQ(loose->getReferenceCount(), 3u);
    EXPECT_EQ(a->getReferenceCount(), 2u);

    manager->removeAllActionsFromTarget(a);
    EXPECT_EQ(loose->getReferenceCount(), 1u);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(loose->stops, 0) << "removal does not stop";
}

// Removing an action in the middle of the walk must not make the walk skip the one behind it:
// "second" is still stepped in the frame that frees "first".
TEST_F(ActionManagerTest, FinishedActionIsStoppedAndRemovedInItsFrame)
{
    ax::Node* a = node("a");
    // This pointer dangles after the first update, which is why it is not read again.
    ScriptedAction* first = run(a, "first", [](ScriptedAction* self, float) { self->done = true; });
    run(a, "second");
    manager->update(0.5f);
    EXPECT_EQ(journal, (Journal{"first:step", "first:stop", "first:destroyed", "second:step"}));
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(a), 1u);
    (void)first;

    journal.clear();
    // An action that was given no tag answers to -1, so this finds "second", the one action left.
    ax::Action* second = manager->getActionByTag(-1, a);
    // Being done beforehand does not save the step: the manager steps first and asks afterwards,
    // hence the step line ahead of the stop line.
    static_cast<ScriptedAction*>(second)->done = true;
    manager->update(0.5f);
    EXPECT_EQ(journal, (Journal{"second:step", "second:stop", "second:destroyed"}));
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(a->getReferenceCount(), 1u) << "the emptied entry is dropped";
}

TEST_F(ActionManagerTest, UpdateHandsTheFrameTimeToEveryUnpausedAction)
{
    ax::Node* a = node("a");
    ax::Node* b = node("b");
    ScriptedAction* onA = run(a, "onA");
    // As the first action on b it creates the entry, so its paused argument decides the state of
    // that entry.
    ScriptedAction* onB = run(b, "onB", {}, true);
    manager->update(0.25f);
    EXPECT_EQ(onA->steps, 1);
    EXPECT_EQ(onA->lastDt, 0.25f);
    EXPECT_EQ(onB->steps, 0) << "created paused";
    manager->resumeTarget(b);
    manager->update(0.5f);
    EXPECT_EQ(onB->steps, 1);
    EXPECT_EQ(onB->lastDt, 0.5f);
}

TEST_F(ActionManagerTest, RemovalByActionTagAndFlags)
{
    struct Spec
    {
        const char* name;
        int tag;
        uint32_t flags;
    };
    struct Case
    {
        const char* what;
        std::function<void(ax::ActionManager*, ax::Node*, const std::vector<ax::Action*>&)> remove;
        std::vector<std::string> remaining;
    };
    // The flags run through 000, 001, 010, 011 and 100 in binary, so a mask of 2 matches u2 and
    // t5b and leaves u1, t5a and t6. Two entries share tag 5, to tell removing the first match
    // from removing every match, and two keep -1.
    const std::vector<Spec> specs = {
        {"u1", -1, 0}, {"t5a", 5, 1}, {"u2", -1, 2}, {"t5b", 5, 3}, {"t6", 6, 4},
    };
    const std::vector<Case> cases = {
        {"removeAction takes that action",
         [](ax::ActionManager* m, ax::Node*, const std::vector<ax::Action*>& all)
         { m->removeAction(all[2]); },
         {"u1", "t5a", "t5b", "t6"}},
        {"removeAction of null is ignored",
         [](ax::ActionManager* m, ax::Node*, const std::vector<ax::Action*>&) { m->removeAction(nullptr); },
         {"u1", "t5a", "u2", "t5b", "t6"}},
        {"removeActionByTag takes the first match only",
         [](ax::ActionManager* m, ax::Node* n, const std::vector<ax::Action*>&)
         { m->removeActionByTag(5, n); },
         {"u1", "u2", "t5b", "t6"}},
        {"removeActionByTag -1 takes the first untagged action",
         [](ax::ActionManager* m, ax::Node* n, const std::vector<ax::Action*>&)
         { m->removeActionByTag(-1, n); },
         {"t5a", "u2", "t5b", "t6"}},
        {"removeActionByTag with no match changes nothing",
         [](ax::ActionManager* m, ax::Node* n, const std::vector<ax::Action*>&)
         { m->removeActionByTag(9, n); },
         {"u1", "t5a", "u2", "t5b", "t6"}},
        {"removeAllActionsByTag takes every match",
         [](ax::ActionManager* m, ax::Node* n, const std::vector<ax::Action*>&)
         { m->removeAllActionsByTag(5, n); },
         {"u1", "u2", "t6"}},
        {"removeActionsByFlags takes actions sharing a bit",
         [](ax::ActionManager* m, ax::Node* n, const std::vector<ax::Action*>&)
         { m->removeActionsByFlags(2, n); },
         {"u1", "t5a", "t6"}},
        {"removeActionsByFlags with a zero mask does nothing",
         [](ax::ActionManager* m, ax::Node* n, const std::vector<ax::Action*>&)
         { m->removeActionsByFlags(0, n); },
         {"u1", "t5a", "u2", "t5b", "t6"}},
        {"a null target is ignored",
         [](ax::ActionManager* m, ax::Node*, const std::vector<ax::Action*>&)
         {
             // Tag 5 and mask 7 would both match actions on the real target, so a null that
             // reached them would show in the list of survivors.
             m->removeActionByTag(5, nullptr);
             m->removeAllActionsByTag(5, nullptr);
             m->removeActionsByFlags(7, nullptr);
             m->removeAllActionsFromTarget(nullptr);
         },
         {"u1", "t5a", "u2", "t5b", "t6"}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Journal names;
        // A plain node made anew for each case, with one reference owned by the loop body.
        auto* target = new ax::Node();
        std::vector<ax::Action*> all;
        for (const Spec& spec : specs)
        {
            ScriptedAction* action = ScriptedAction::make(&names, spec.name);
            action->setTag(spec.tag);
            action->setFlags(spec.flags);
            manager->addAction(action, target, false);
            action->release();
            // The pointer stays valid because the manager has its own reference; the removal under
            // test may then free some of these, so they are not used after it.
            all.push_back(action);
        }
        c.remove(manager, target, all);

        // Drops the destruction lines that the removal wrote, so that what follows comes from the
        // update alone.
        names.clear();
        manager->update(0.1f);
        Journal stepped;
        // No action here is ever done, so each survivor writes one line such as "t5a:step";
        // cutting at the colon leaves its name, in the order of stepping.
        for (const std::string& line : names)
            stepped.push_back(line.substr(0, line.find(':')));
        EXPECT_EQ(stepped, c.remaining);
        // The survivors write to the local journal when they are destroyed, so they have to go
        // before it leaves scope. The count of 1 that follows shows that the entry went with them.
        manager->removeAllActionsFromTarget(target);
        EXPECT_EQ(target->getReferenceCount(), 1u);
        target->release();
    }
}

TEST_F(ActionManagerTest, TagRemovalComparesTheOriginalTargetAndLookupDoesNot)
{
    ax::Node* a = node("a");
    ax::Node* b = node("b");
    ScriptedAction* shared = run(a, "shared");
    shared->setTag(3);
    // Started on b later: its original target is now b, though it still sits in a's list.
    shared->startWithTarget(b);
    // Both removals by tag find a list that holds tag 3 but pass over the action, whose original
    // target is b. The lookup further down goes by the list and the tag, so it still returns it.
    manager->removeActionByTag(3, a);
    manager->removeAllActionsByTag(3, a);
    manager->removeActionsByFlags(0xFFFFFFFFu, a);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(a), 1u);
    EXPECT_EQ(manager->getActionByTag(3, a), shared);
    // Starting on a again moves the original target back, and the same removal that had no effect
    // before now takes the action, which frees it.
    shared->startWithTarget(a);
    manager->removeActionByTag(3, a);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(a), 0u);
}

TEST_F(ActionManagerTest, QueriesAndCounts)
{
    ax::Node* a = node("a");
    ax::Node* b = node("b");
    ax::Node* idle = node("idle");
    ScriptedAction* t1 = run(a, "t1");
    t1->setTag(1);
    ScriptedAction* t1again = run(a, "t1again");
    t1again->setTag(1);
    // Untagged and paused: it adds to the total of 3 but matches no query for tag 1.
    run(b, "u", {}, true);

    EXPECT_EQ(manager->getActionByTag(1, a), t1) << "the first with the tag";
    EXPECT_EQ(manager->getActionByTag(2, a), nullptr);
    EXPECT_EQ(manager->getActionByTag(1, idle), nullptr);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTargetByTag(a, 1), 2u);
    // Zero comes back both for a node whose entry has no match, as here, and for one that has no
    // entry, as on the next line.
    EXPECT_EQ(manager->getNumberOfRunningActionsInTargetByTag(b, 1), 0u);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTargetByTag(idle, 1), 0u);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(idle), 0u);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 3u) << "paused entries count too";
}

TEST_F(ActionManagerTest, PausingFollowsTheEntryNotTheCall)
{
    ax::Node* a = node("a");
    manager->pauseTarget(a); // no entry: nothing remembered
    ScriptedAction* first = run(a, "first");
    manager->update(0.1f);
    EXPECT_EQ(first->steps, 1);

    // Asking for paused has no effect here, since a already has an entry and that one is running.
    // Both actions are stepped in the next frame, which brings "first" to 2 and "second" to 1.
    ScriptedAction* second = run(a, "second", {}, true);
    EXPECT_EQ(second->getTarget(), a) << "started at once";
    manager->update(0.1f);
    EXPECT_EQ(second->steps, 1) << "the existing entry's flag wins over the argument";

    manager->pauseTarget(a);
    manager->update(0.1f);
    // Still 2, the value from before the pause; the frame after the resume makes it 3.
    EXPECT_EQ(first->steps, 2);
    manager->resumeTarget(a);
    manager->update(0.1f);
    EXPECT_EQ(first->steps, 3);
}

TEST_F(ActionManagerTest, PauseAllReturnsEveryTargetAndResumeTargetsUndoesIt)
{
    ax::Node* a = node("a");
    ax::Node* b = node("b");
    ScriptedAction* onA = run(a, "onA");
    ScriptedAction* onB = run(b, "onB", {}, true);
    {
        ax::Vector<ax::Node*> paused = manager->pauseAllRunningActions();
        ASSERT_EQ(paused.size(), 2u);
        EXPECT_TRUE(paused.contains(a));
        EXPECT_TRUE(paused.contains(b)) << "already paused entries are listed too";
        // One reference each from the fixture, the entry and the list. The braces end the list's
        // life, so the count is back at 2 after them.
        EXPECT_EQ(a->getReferenceCount(), 3u) << "the list holds a reference";
        manager->update(0.1f);
        EXPECT_EQ(onA->steps, 0);

        // The list does not remember who was paused before, so b, added as paused, starts to run
        // as well and gets its first step.
        manager->resumeTargets(paused);
        manager->update(0.1f);
        EXPECT_EQ(onA->steps, 1);
        EXPECT_EQ(onB->steps, 1);
    }
    EXPECT_EQ(a->getReferenceCount(), 2u);
}

// Everything an action's step may do to the manager while it walks.
TEST_F(ActionManagerTest, ReentrantUpdateCases)
{
    struct Case
    {
        const char* what;
        // Builds nodes and actions; returns the nodes whose entries must be gone after the frame.
        std::function<void(ActionManagerTest*)> setup;
        // Journal lines expected from the first update alone, in exact order; whatever the setup
        // wrote is cleared beforehand.
        Journal firstFrame;
        // Actions the manager still counts after that first update, paused ones included.
        size_t runningAfter;
    };
    const std::vector<Case> cases = {
        {"an action added during its node's step is stepped in the same frame",
         [](ActionManagerTest* t)
         {
             ax::Node* a = t->node("a");
             t->run(a, "adder",
                    [t, a](ScriptedAction* self, float)
                    {
                        // The step counter has already gone up when the callback runs, so 1 means
                        // the first step. Without this test the second frame would add another
                        // action.
                        if (self->steps == 1)
                            t->run(a, "added");
                    });
         },
         {"adder:step", "added:step"},
         2},
        {"an action removing itself is released after its step, neither asked nor stopped",
         [](ActionManagerTest* t)
         {
             ax::Node* a = t->node("a");
             // The callback runs inside the action it removes, so the manager has to keep that
             // action alive until the step returns. The journal shows this as a destruction after
             // the step, with "next" still getting its turn.
             t->run(a, "quitter", [t](ScriptedAction* self, float) { t->manager->removeAction(self); });
             t->run(a, "next");
         },
         {"quitter:step", "quitter:destroyed", "next:step"},
         1},
        {"stopAllActions from inside keeps the running action until its step returns",
         [](ActionManagerTest* t)
         {
             ax::Node* a = t->node("a");
             // The two waiting actions are freed during the call, but the stepping one is freed
             // last, because its callback is still on the stack.
             t->run(a, "stopper",
                    [t, a](ScriptedAction*, float) { t->manager->removeAllActionsFromTarget(a); });
             t->run(a, "b");
             t->run(a, "c");
         },
         {"stopper:step", "b:destroyed", "c:destroyed", "stopper:destroyed"},
         0},
        {"stopAllActions from inside, then a new action: the entry stays",
         [](ActionManagerTest* t)
         {
             ax::Node* a = t->node("a");
             t->run(a, "stopper",
                    [t, a](ScriptedAction*, float)
                    {
                        t->manager->removeAllActionsFromTarget(a);
                        // The emptied entry is still being walked and has to accept this action.
                        // It gets no step in this frame, unlike the action added in the first
                        // case, but it counts as the one left running.
                        t->run(a, "fresh");
                    });
             t->run(a, "b");
         },
         {"stopper:step", "b:destroyed", "stopper:destroyed"},
         1},
        {"a finished action removing itself first is not stopped",
         [](ActionManagerTest* t)
         {
             ax::Node* a = t->node("a");
             t->run(a, "done",
                    [t](ScriptedAction* self, float)
                    {
                        // Being done would normally bring a stop, but the removal comes first and
                        // the manager does not stop an action it no longer holds.
                        self->done = true;
                        t->manager->removeAction(self);
                    });
         },
         {"done:step", "done:destroyed"},
         0},
        {"a node held only by the manager is dropped after its step, actions unstopped",
         [](ActionManagerTest* t)
         {
             ax::Node* a = t->node("a");
             t->run(a, "x");
             t->run(a, "y");
             // The actions have to be added before this: by then the entry has its own reference,
             // and the release leaves the count at 1 instead of destroying the node.
             t->letGo(a);
         },
         {"x:step", "y:step", "x:destroyed", "y:destroyed", "a:destroyed"},
         0},
        {"a paused node held only by the manager is dropped too",
         [](ActionManagerTest* t)
         {
             ax::Node* a = t->node("a");
             // Shows that the check for a node nobody else holds does not depend on stepping:
             // there is no step line, yet the entry goes.
             t->run(a, "x", {}, true);
             t->letGo(a);
         },
         {"x:destroyed", "a:destroyed"},
         0},
        {"an action letting go of its own node: the node lives to the end of the step",
         [](ActionManagerTest* t)
         {
             ax::Node* a = t->node("a");
             // This runs once, because the entry and the action are dropped in the same frame; a
             // second call would look for a node that is no longer in the fixture's list. "y" is
             // still stepped before the node goes.
             t->run(a, "x", [t, a](ScriptedAction*, float) { t->letGo(a); });
             t->run(a, "y");
         },
         {"x:step", "y:step", "x:destroyed", "y:destroyed", "a:destroyed"},
         0},
        {"an action clearing another node's actions: that entry is skipped",
         [](ActionManagerTest* t)
         {
             ax::Node* a = t->node("a");
             ax::Node* b = t->node("b");
             ax::Node* c = t->node("c");
             t->run(a, "onA",
                    [t, b, c](ScriptedAction*, float)
                    {
                        // Both entries lie ahead in the walk and vanish while a is being stepped,
                        // so onB and onC are freed without a step.
                        t->manager->removeAllActionsFromTarget(b);
                        t->manager->removeAllActionsFromTarget(c);
                    });
             t->run(b, "onB");
             t->run(c, "onC");
         },
         {"onA:step", "onB:destroyed", "onC:destroyed"},
         1},
        {"an action letting the next node go with removeAllActions: the walk ends cleanly",
         [](ActionManagerTest* t)
         {
             ax::Node* a = t->node("a");
             ax::Node* b = t->node("b");
             t->run(a, "wiper", [t](ScriptedAction*, float) { t->manager->removeAllActions(); });
             t->run(b, "onB");
             // The manager now holds the last reference to b, so clearing the actions destroys the
             // very node the walk would visit next. The wiper itself lasts until its step returns.
             t->letGo(b);
         },
         {"wiper:step", "onB:destroyed", "b:destroyed", "wiper:destroyed"},
         0},
        {"an action giving a node without actions its first: the new entry runs in the same frame",
         [](ActionManagerTest* t)
         {
             ax::Node* a = t->node("a");
             ax::Node* b = t->node("b");
             t->run(a, "starter",
                    [t, b](ScriptedAction* self, float)
                    {
                        // b has no entry when the frame begins; the one created here is still
                        // reached by the walk in progress, so onB is stepped at once.
                        if (self->steps == 1)
                            t->run(b, "onB");
                    });
         },
         {"starter:step", "onB:step"},
         2},
        {"removeAction goes by the original target, which a restart on another node moves",
         [](ActionManagerTest* t)
         {
             ax::Node* a = t->node("a");
             ax::Node* b = t->node("b");
             t->run(a, "mover",
                    [t, b](ScriptedAction* self, float)
                    {
                        if (self->steps > 1)
                            return;
                        // Adding it to b starts it there, which makes b its original target. The
                        // removal then looks in b's list and takes that copy of the pointer, so
                        // the action stays in a's list and one remains running.
                        t->manager->addAction(self, b, false);
                        t->manager->removeAction(self);
                    });
         },
         {"mover:step"},
         1},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The setup works on the same fixture and manager as the case before it, which is why the
        // end of the loop body clears both.
        c.setup(this);
        journal.clear();
        manager->update(0.1f);
        EXPECT_EQ(journal, c.firstFrame);
        EXPECT_EQ(manager->getNumberOfRunningActions(), c.runningAfter);
        // A second frame must be as clean.
        manager->update(0.1f);
        manager->removeAllActions();
        // A count above 1 would mean that an entry outlived its actions and still holds the node.
        for (ax::Node* n : nodes)
            EXPECT_EQ(n->getReferenceCount(), 1u) << "no entry left behind";
        for (ax::Node* n : nodes)
            n->release();
        // Emptied after the releases so that TearDown does not release these nodes again. The
        // journal is cleared last because the releases have just written destruction lines to it.
        nodes.clear();
        journal.clear();
    }
}

TEST_F(ActionManagerTest, DestructionReleasesEveryActionAndTarget)
{
    ax::Node* a = node("a");
    ax::Node* b = node("b");
    run(a, "x");
    run(b, "y", {}, true);
    // Leaves the manager as the sole owner of b, so the line "b:destroyed" proves that its
    // destructor released the target.
    letGo(b);
    manager->release();
    // TearDown releases whatever manager the fixture points to, so it needs a new one here.
    manager = new ax::ActionManager();
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "b:destroyed"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "x:destroyed"), journal.end());
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "x:stop"), journal.end());
}

TEST_F(ActionManagerTest, IntervalActionRunsToItsEndUnderTheManager)
{
    ax::Node* a = node("a");
    RecordingInterval* action = RecordingInterval::make(2.0f);
    // Keeps the action alive after the manager drops it at its end, so that the recorded values
    // can still be read.
    action->retain();
    manager->addAction(action, a, false);
    action->release();
    // The first step counts as time zero whatever its length. After it the elapsed time is 0.5,
    // 1.5 and 2.5 of 2 seconds, giving 0.25, 0.75 and a last value held at 1, where the action is
    // stopped and removed.
    for (float dt : {0.5f, 0.5f, 1.0f, 1.0f})
        manager->update(dt);
    EXPECT_EQ(action->progress, (std::vector<float>{0.0f, 0.25f, 0.75f, 1.0f}));
    EXPECT_EQ(action->stops, 1);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
    action->release();
}

} // namespace
