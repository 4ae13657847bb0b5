/*
 * Checks how composite actions start, update and stop the actions inside them. The inner actions
 * are mostly Probe and ProbeInstant objects that append each call to a Journal, and comparing
 * whole journals pins down the order and number of calls as well as the progress passed on. Each
 * test opens its own AutoreleasePool first, so the pool is destroyed last and its actions outlive
 * the journal; destroying a probe must therefore never write to it. Progress is given directly
 * through update, or built up from time through step or an ActionManager.
 */
#include "engine/2d/ActionComposite.h"

#include "engine/2d/ActionInstant.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

using vorn::test::LogCapture;
using vorn::test::newNode;
using vorn::test::Owned;
using Journal = std::vector<std::string>;

// An interval action that writes "name:start", "name:<progress>" and "name:stop" into a
// journal. Its clone is named "name'" and its reverse "name~" (or none when told so).
class Probe : public ax::ActionInterval
{
public:
    // The returned probe belongs to the current pool, so a caller that needs it for longer must
    // retain it. The journal is borrowed and has to exist whenever the probe is started, updated
    // or stopped.
    static Probe* create(Journal* journal, const std::string& name, float duration, bool reversible = true)
    {
        auto* probe = new Probe(journal, name, reversible);
        probe->initWithDuration(duration);
        probe->autorelease();
        return probe;
    }

    // The copy writes to the same journal and passes its reversible flag on. Marks add up: a clone
    // of a clone of "p" writes as "p''", which shows how many copies were made.
    Probe* clone() const override { return create(_journal, _name + "'", _duration, _reversible); }
    Probe* reverse() const override
    {
        // Returning null lets a test see what a composite does with a child that cannot be
        // reversed.
        return _reversible ? create(_journal, _name + "~", _duration, _reversible) : nullptr;
    }
    void startWithTarget(ax::Node* target) override
    {
        // The entry is written before the base class acts, so entries stand in the order in which
        // the composite made its calls.
        _journal->push_back(_name + ":start");
        ActionInterval::startWithTarget(target);
    }
    void stop() override
    {
        _journal->push_back(_name + ":stop");
        ActionInterval::stop();
    }
    // Four decimals turn float progress into text that can be compared exactly: one third is
    // always "0.3333", whatever the last bits are.
    void update(float t) override { _journal->push_back(fmt::format("{}:{:.4f}", _name, t)); }

private:
    Probe(Journal* journal, std::string name, bool reversible)
        : _journal(journal), _name(std::move(name)), _reversible(reversible)
    {
    }

    // Not owned; shared with all clones and reverses of this probe.
    Journal* _journal;
    std::string _name;
    bool _reversible;
};

// An instant action that writes "name:start", "name:run" and "name:stop".
class ProbeInstant : public ax::ActionInstant
{
public:
    static ProbeInstant* create(Journal* journal, const std::string& name)
    {
        auto* probe = new ProbeInstant(journal, name);
        probe->autorelease();
        return probe;
    }

    ProbeInstant* clone() const override { return create(_journal, _name + "'"); }
    void startWithTarget(ax::Node* target) override
    {
        _journal->push_back(_name + ":start");
        ActionInstant::startWithTarget(target);
    }
    void stop() override
    {
        _journal->push_back(_name + ":stop");
        ActionInstant::stop();
    }
    void update(float t) override
    {
        ActionInstant::update(t);
        // Progress is left out of the entry, because for an instant the tests count how often it
        // ran, not how far it got.
        _journal->push_back(_name + ":run");
    }

private:
    ProbeInstant(Journal* journal, std::string name) : _journal(journal), _name(std::move(name)) {}

    Journal* _journal;
    std::string _name;
};

// Exposes the split of a sequence for the tests that check it.
struct SequenceAccess : ax::Sequence
{
    // Naming the member through the derived class satisfies protected access, while the resulting
    // pointer has the type of a member of ax::Sequence. It can thus be applied to a plain
    // Sequence, with no cast and no SequenceAccess object.
    static float split(const ax::Sequence* sequence) { return sequence->*(&SequenceAccess::_split); }
};

// The journal entries written so far; the journal starts empty again.
Journal takeJournal(Journal& journal)
{
    Journal taken;
    // Swapping with an empty journal hands over the entries and clears the source in one move.
    taken.swap(journal);
    return taken;
}

TEST(ActionComposite, SequenceSplitsProgressBetweenItsChildren)
{
    struct Case
    {
        const char* name;
        std::vector<float> progress;
        Journal expected;
    };
    // Child a lasts 1 s and b 3 s, so the split is 0.25. Progress 0.1 becomes 0.1 / 0.25 = 0.4 for
    // a, and 0.5 becomes (0.5 - 0.25) / 0.75 = 0.3333 for b. A step back to 0.1 first puts b at 0
    // and stops it, then starts a anew.
    const Case cases[] = {
        {"forward through the split",
         {0.1f, 0.5f, 1.0f},
         {"a:start", "a:0.4000", "a:1.0000", "a:stop", "b:start", "b:0.3333", "b:1.0000"}},
        {"first child skipped by a large step",
         {0.5f},
         {"a:start", "a:1.0000", "a:stop", "b:start", "b:0.3333"}},
        {"stepped backwards resets the second child",
         {0.75f, 0.1f},
         {"a:start", "a:1.0000", "a:stop", "b:start", "b:0.6667", "b:0.0000", "b:stop", "a:start",
          "a:0.4000"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One pool per case, so the actions of a case are gone before the next one begins.
        ax::AutoreleasePool pool("test");
        Journal journal;
        Owned<ax::Node> node = newNode();
        // The argument list has to end in nullptr, which is how create finds its end.
        ax::Sequence* sequence = ax::Sequence::create(Probe::create(&journal, "a", 1.0f),
                                                      Probe::create(&journal, "b", 3.0f), nullptr);
        ASSERT_NE(sequence, nullptr);
        EXPECT_FLOAT_EQ(sequence->getDuration(), 4.0f);
        sequence->startWithTarget(node.get());
        EXPECT_FLOAT_EQ(SequenceAccess::split(sequence), 0.25f);
        for (float t : c.progress)
            sequence->update(t);
        EXPECT_EQ(journal, c.expected);
    }
}

TEST(ActionComposite, SequenceRunsEachInstantOnce)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> node = newNode();

    // An instant first child: split 0, so the first update completes it and moves on.
    Journal journal;
    ax::Sequence* first = ax::Sequence::createWithTwoActions(ProbeInstant::create(&journal, "i"),
                                                             Probe::create(&journal, "b", 2.0f));
    first->startWithTarget(node.get());
    EXPECT_FLOAT_EQ(SequenceAccess::split(first), 0.0f);
    first->update(0.0f);
    // The zero-length instant takes no share of the progress, so b receives 0 in the same update
    // that ran the instant.
    EXPECT_EQ(journal, (Journal{"i:start", "i:run", "i:stop", "b:start", "b:0.0000"}));

    // Two instants: one step runs both, later steps run nothing again.
    journal.clear();
    ax::Sequence* both = ax::Sequence::createWithTwoActions(ProbeInstant::create(&journal, "i1"),
                                                            ProbeInstant::create(&journal, "i2"));
    EXPECT_FLOAT_EQ(both->getDuration(), 0.0f);
    both->startWithTarget(node.get());
    // A length of zero does not make the sequence done by itself; it needs one step, or its
    // instants would be skipped.
    EXPECT_FALSE(both->isDone());
    both->step(0.016f);
    EXPECT_TRUE(both->isDone());
    both->step(0.016f);
    both->step(0.016f);
    // There is no "i2:stop": moving on stops the earlier child, while the last one is stopped by a
    // stop of the sequence, which is not called here.
    EXPECT_EQ(journal, (Journal{"i1:start", "i1:run", "i1:stop", "i2:start", "i2:run"}));

    // A function at the end of a move runs on the step that reaches the end, once.
    journal.clear();
    int calls = 0;
    ax::Sequence* withCall = ax::Sequence::create(Probe::create(&journal, "m", 1.0f),
                                                  ax::CallFunc::create([&] { ++calls; }), nullptr);
    withCall->startWithTarget(node.get());
    // Pairs of time step and total calls so far. The time reaches 1 s on the third step, where the
    // count becomes 1, and the two steps after that must leave it there.
    const std::pair<float, int> steps[] = {{0.0f, 0}, {0.5f, 0}, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}};
    for (const auto& [dt, expectedCalls] : steps)
    {
        withCall->step(dt);
        EXPECT_EQ(calls, expectedCalls);
    }
    EXPECT_TRUE(withCall->isDone());
}

TEST(ActionComposite, SequenceCreationForms)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> node = newNode();
    Journal journal;
    // Each call makes a new probe, so no case receives one that another case has already started.
    auto a = [&] { return Probe::create(&journal, "a", 1.0f); };
    auto b = [&] { return Probe::create(&journal, "b", 2.0f); };
    auto c = [&] { return Probe::create(&journal, "c", 3.0f); };
    // The jump to 1.0 carries a and b through start, end and stop. Child c is last and gets no
    // stop, as nothing follows it.
    const Journal threeInOrder = {"a:start",  "a:1.0000", "a:stop",  "b:start",
                                  "b:1.0000", "b:stop",   "c:start", "c:1.0000"};

    struct Case
    {
        const char* name;
        std::function<ax::Sequence*()> make;
        float duration;
        // Entries expected from one start and a single update to 1.0.
        Journal runToEnd;
    };
    // A lone action still shows "a:stop", because the sequence moves on from it to the empty
    // partner, which writes nothing. In the case with a null in the middle, b is created as an
    // argument but not taken in, so the duration stays 1 s.
    const Case cases[] = {
        {"arguments: one action gets an empty partner",
         [&] { return ax::Sequence::create(a(), nullptr); },
         1.0f,
         {"a:start", "a:1.0000", "a:stop"}},
        {"arguments: folded from the left", [&] { return ax::Sequence::create(a(), b(), c(), nullptr); },
         6.0f, threeInOrder},
        {"arguments: a null ends the list",
         [&] { return ax::Sequence::create(a(), nullptr, b()); },
         1.0f,
         {"a:start", "a:1.0000", "a:stop"}},
        {"list: one action",
         [&]
         {
             ax::Vector<ax::FiniteTimeAction*> list;
             list.pushBack(a());
             return ax::Sequence::create(list);
         },
         1.0f,
         {"a:start", "a:1.0000", "a:stop"}},
        {"list: three actions",
         [&]
         {
             ax::Vector<ax::FiniteTimeAction*> list;
             list.pushBack(a());
             list.pushBack(b());
             list.pushBack(c());
             return ax::Sequence::create(list);
         },
         6.0f, threeInOrder},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // The cases share one journal, so it is emptied before each run.
        journal.clear();
        ax::Sequence* sequence = k.make();
        ASSERT_NE(sequence, nullptr);
        EXPECT_FLOAT_EQ(sequence->getDuration(), k.duration);
        sequence->startWithTarget(node.get());
        sequence->update(1.0f);
        EXPECT_EQ(journal, k.runToEnd);
    }

    LogCapture cap;
    // Nothing to run gives null quietly, both for an argument list and for a Vector. A missing
    // partner in createWithTwoActions below gives null too, but is logged.
    EXPECT_EQ(ax::Sequence::create(nullptr), nullptr);
    EXPECT_EQ(ax::Sequence::create(ax::Vector<ax::FiniteTimeAction*>()), nullptr);
    EXPECT_TRUE(cap.lines().empty());

    EXPECT_EQ(ax::Sequence::createWithTwoActions(a(), nullptr), nullptr);
    EXPECT_TRUE(cap.contains("Sequence::initWithTwoActions error: action is nullptr!!\n", 4));
}

TEST(ActionComposite, SequenceStartNeedsATargetAndBothChildren)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> node = newNode();
    Journal journal;
    LogCapture cap;

    ax::Sequence* sequence = ax::Sequence::createWithTwoActions(Probe::create(&journal, "a", 1.0f),
                                                                Probe::create(&journal, "b", 1.0f));
    sequence->startWithTarget(nullptr);
    EXPECT_TRUE(cap.contains("Sequence::startWithTarget error: target is nullptr!\n", 4));
    // A refused start must leave no trace, so the original target is still null.
    EXPECT_EQ(sequence->getOriginalTarget(), nullptr);

    // Built without an init call, this sequence has no children, a state that create does not hand
    // out.
    Owned<ax::Sequence> empty(new ax::Sequence());
    empty->startWithTarget(node.get());
    EXPECT_TRUE(cap.contains("Sequence::startWithTarget error: _actions[0] or _actions[1] is nullptr!\n", 4));
    EXPECT_EQ(empty->getTarget(), nullptr);
    // An update after the refused start must pass over the missing children without touching them.
    empty->update(0.5f);
    EXPECT_TRUE(journal.empty());
}

TEST(ActionComposite, SequenceStopReverseAndClone)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> node = newNode();
    Journal journal;
    ax::Sequence* sequence = ax::Sequence::createWithTwoActions(Probe::create(&journal, "a", 1.0f),
                                                                Probe::create(&journal, "b", 3.0f));

    // Stop reaches only the child that ran last.
    sequence->startWithTarget(node.get());
    // Starting the sequence starts no child; that waits for the first update. This stop therefore
    // finds nothing to stop, and the journal begins with the second run.
    sequence->stop();
    sequence->startWithTarget(node.get());
    sequence->update(0.1f);
    sequence->stop();
    sequence->startWithTarget(node.get());
    sequence->update(0.5f);
    sequence->stop();
    // In the second run "a:stop" comes from stop. In the third it comes from the update that moved
    // on to b, and stop reaches b alone.
    EXPECT_EQ(journal, (Journal{"a:start", "a:0.4000", "a:stop", "a:start", "a:1.0000", "a:stop", "b:start",
                                "b:0.3333", "b:stop"}));
    EXPECT_EQ(sequence->getTarget(), nullptr);

    journal.clear();
    ax::Sequence* reversed = sequence->reverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_FLOAT_EQ(reversed->getDuration(), 4.0f);
    reversed->startWithTarget(node.get());
    // The reversed children swap places, so the 3 s child comes first: 3 / 4 = 0.75.
    EXPECT_FLOAT_EQ(SequenceAccess::split(reversed), 0.75f);
    reversed->update(1.0f);
    EXPECT_EQ(journal, (Journal{"b~:start", "b~:1.0000", "b~:stop", "a~:start", "a~:1.0000"}));

    journal.clear();
    ax::Sequence* copy = sequence->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, sequence);
    copy->startWithTarget(node.get());
    copy->update(0.1f);
    // The copy keeps order and split, hence 0.1 / 0.25 = 0.4 again, but runs clones of the
    // children.
    EXPECT_EQ(journal, (Journal{"a':start", "a':0.4000"}));

    LogCapture cap;
    ax::Sequence* oneWay = ax::Sequence::createWithTwoActions(Probe::create(&journal, "a", 1.0f),
                                                              Probe::create(&journal, "x", 1.0f, false));
    // The missing reverse of x reaches the two-action init as null, so reverse returns null and
    // leaves the same log line as a direct call with a null child.
    EXPECT_EQ(oneWay->reverse(), nullptr);
    EXPECT_TRUE(cap.contains("Sequence::initWithTwoActions error: action is nullptr!!\n", 4));
}

TEST(ActionComposite, SpawnPadsTheShorterChild)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> node = newNode();
    Journal journal;

    struct Case
    {
        const char* name;
        float first;
        float second;
        Journal expected;
    };
    // Progress 0.5 of 3 s: the 1 s child, wrapped with a 2 s delay, is already complete.
    const Case cases[] = {
        {"shorter first", 1.0f, 3.0f, {"a:start", "a:1.0000", "a:stop", "b:0.5000"}},
        {"shorter second", 3.0f, 1.0f, {"a:0.5000", "b:start", "b:1.0000", "b:stop"}},
        {"equal", 3.0f, 3.0f, {"a:0.5000", "b:0.5000"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        journal.clear();
        ax::Spawn* spawn = ax::Spawn::create(Probe::create(&journal, "a", c.first),
                                             Probe::create(&journal, "b", c.second), nullptr);
        ASSERT_NE(spawn, nullptr);
        EXPECT_FLOAT_EQ(spawn->getDuration(), 3.0f);
        spawn->startWithTarget(node.get());
        Journal started = takeJournal(journal);
        // The longer child starts at once. The padded one sits in a sequence that delays its start
        // to the first update, so two start entries appear only when both lengths are equal.
        EXPECT_EQ(started.size(), c.first == c.second ? 2u : 1u);
        spawn->update(0.5f);
        EXPECT_EQ(journal, c.expected);
    }

    journal.clear();
    ax::Spawn* spawn = ax::Spawn::createWithTwoActions(Probe::create(&journal, "a", 2.0f),
                                                       Probe::create(&journal, "b", 2.0f));
    spawn->startWithTarget(node.get());
    spawn->stop();
    // Unlike a sequence, a spawn has both children running, so stop must reach both of them.
    EXPECT_EQ(journal, (Journal{"a:start", "b:start", "a:stop", "b:stop"}));
    journal.clear();
    ax::Spawn* reversed = spawn->reverse();
    ASSERT_NE(reversed, nullptr);
    reversed->startWithTarget(node.get());
    // The children run side by side, so reversing keeps their order and reverses each one.
    EXPECT_EQ(journal, (Journal{"a~:start", "b~:start"}));
    journal.clear();
    ax::Spawn* copy = spawn->clone();
    ASSERT_NE(copy, nullptr);
    copy->startWithTarget(node.get());
    EXPECT_EQ(journal, (Journal{"a':start", "b':start"}));
}

TEST(ActionComposite, SpawnErrors)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> node = newNode();
    Journal journal;
    LogCapture cap;

    EXPECT_EQ(ax::Spawn::createWithTwoActions(nullptr, Probe::create(&journal, "b", 1.0f)), nullptr);
    EXPECT_TRUE(cap.contains("Spawn::initWithTwoActions error: action is nullptr!\n", 4));
    EXPECT_EQ(ax::Spawn::create(nullptr), nullptr);
    EXPECT_EQ(ax::Spawn::create(ax::Vector<ax::FiniteTimeAction*>()), nullptr);

    // A single action is enough; as with a sequence, it gets a partner that adds nothing to the
    // journal.
    ax::Spawn* spawn = ax::Spawn::create(Probe::create(&journal, "a", 1.0f), nullptr);
    ASSERT_NE(spawn, nullptr);
    spawn->startWithTarget(nullptr);
    EXPECT_TRUE(cap.contains("Spawn::startWithTarget error: target is nullptr!\n", 4));
    Owned<ax::Spawn> empty(new ax::Spawn());
    empty->startWithTarget(node.get());
    EXPECT_TRUE(cap.contains("Spawn::startWithTarget error: _one or _two is nullptr!\n", 4));
    EXPECT_EQ(empty->getTarget(), nullptr);
    // Neither refused start may have started the child of the first spawn.
    EXPECT_TRUE(journal.empty());
}

TEST(ActionComposite, RepeatCarriesOverIntoTheNextRun)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> node = newNode();
    Journal journal;
    ax::Repeat* repeat = ax::Repeat::create(Probe::create(&journal, "p", 1.0f), 3);
    ASSERT_NE(repeat, nullptr);
    EXPECT_FLOAT_EQ(repeat->getDuration(), 3.0f);
    repeat->startWithTarget(node.get());

    struct Step
    {
        float progress;
        // The entries written since the previous step, as the journal is emptied after each one.
        Journal expected;
        bool done;
    };
    // A run that ends inside a jump is completed and restarted; the rest of the jump is
    // the progress into the new run, on the same scale as the steps that follow.
    const Step steps[] = {
        {0.2f, {"p:0.6000"}, false},
        {0.7f, {"p:1.0000", "p:stop", "p:start", "p:1.0000", "p:stop", "p:start", "p:0.1000"}, false},
        {0.8f, {"p:0.4000"}, false},
        {1.0f, {"p:1.0000", "p:stop", "p:start", "p:stop"}, true},
    };
    // The inner action is started together with the repeat, not on the first update as in a
    // sequence. Taking this entry out keeps it away from the first step.
    EXPECT_EQ(takeJournal(journal), (Journal{"p:start"}));
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.progress);
        repeat->update(s.progress);
        EXPECT_EQ(takeJournal(journal), s.expected);
        EXPECT_EQ(repeat->isDone(), s.done);
    }
}

TEST(ActionComposite, RepeatEdgeCounts)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> node = newNode();
    Journal journal;

    // Zero times: no duration, the inner action sees progress 0 and the repeat is done.
    ax::Repeat* never = ax::Repeat::create(Probe::create(&journal, "p", 1.0f), 0);
    EXPECT_FLOAT_EQ(never->getDuration(), 0.0f);
    never->startWithTarget(node.get());
    never->step(0.016f);
    EXPECT_EQ(journal, (Journal{"p:start", "p:0.0000"}));
    EXPECT_TRUE(never->isDone());

    // An instant three times: every run is completed by the first step, and no partial
    // update follows; further steps run nothing.
    journal.clear();
    ax::Repeat* instants = ax::Repeat::create(ProbeInstant::create(&journal, "i"), 3);
    instants->startWithTarget(node.get());
    instants->step(0.016f);
    EXPECT_TRUE(instants->isDone());
    instants->step(0.016f);
    // As with the timed probe, a start follows the last run, but for an instant no closing stop
    // comes after it.
    EXPECT_EQ(journal, (Journal{"i:start", "i:run", "i:stop", "i:start", "i:run", "i:stop", "i:start",
                                "i:run", "i:stop", "i:start"}));

    // The same through a function: three calls, then done.
    int calls = 0;
    ax::Repeat* calling = ax::Repeat::create(ax::CallFunc::create([&] { ++calls; }), 3);
    calling->startWithTarget(node.get());
    // The limit of four steps keeps the test from hanging if the repeat never reports done.
    for (int i = 0; i < 4 && !calling->isDone(); ++i)
        calling->step(0.016f);
    EXPECT_TRUE(calling->isDone());
    EXPECT_EQ(calls, 3);

    LogCapture cap;
    // A null inner action gives null without a log line, whereas RepeatForever logs the same
    // mistake.
    EXPECT_EQ(ax::Repeat::create(nullptr, 2), nullptr);
    EXPECT_TRUE(cap.lines().empty());

    journal.clear();
    ax::Repeat* twice = ax::Repeat::create(Probe::create(&journal, "p", 1.5f), 2);
    ax::Repeat* reversed = twice->reverse();
    ax::Repeat* copy = twice->clone();
    ASSERT_NE(reversed, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(reversed->getDuration(), 3.0f);
    EXPECT_FLOAT_EQ(copy->getDuration(), 3.0f);
    reversed->startWithTarget(node.get());
    copy->startWithTarget(node.get());
    EXPECT_EQ(journal, (Journal{"p~:start", "p':start"}));
    // A repeat can be reversed only if its inner action can.
    EXPECT_EQ(ax::Repeat::create(Probe::create(&journal, "x", 1.0f, false), 2)->reverse(), nullptr);

    // A replaced inner action is held, the old one let go; the count stays.
    Probe* replacement = Probe::create(&journal, "r", 1.5f);
    // Read before the exchange, since the pool's reference is already counted.
    uint32_t before = replacement->getReferenceCount();
    twice->setInnerAction(replacement);
    EXPECT_EQ(twice->getInnerAction(), replacement);
    EXPECT_EQ(replacement->getReferenceCount(), before + 1);
    EXPECT_FLOAT_EQ(twice->getDuration(), 3.0f);
}

TEST(ActionComposite, RepeatForeverCarriesTheOverrun)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> node = newNode();
    Journal journal;
    ax::RepeatForever* forever = ax::RepeatForever::create(Probe::create(&journal, "p", 1.0f));
    ASSERT_NE(forever, nullptr);
    forever->startWithTarget(node.get());
    forever->step(0.0f);
    forever->step(2.5f);
    // 1.5 s over the end, reduced to 0.5 s into the next run.
    EXPECT_EQ(journal, (Journal{"p:start", "p:0.0000", "p:1.0000", "p:start", "p:0.0000", "p:0.5000"}));
    EXPECT_FALSE(forever->isDone());
    EXPECT_FLOAT_EQ(forever->getInnerAction()->getElapsed(), 0.5f);

    // Stopping leaves the inner action alone.
    journal.clear();
    forever->stop();
    EXPECT_TRUE(journal.empty());
    // The repeat lets go of its own target although the inner action was not stopped.
    EXPECT_EQ(forever->getTarget(), nullptr);

    ax::RepeatForever* reversed = forever->reverse();
    ax::RepeatForever* copy = forever->clone();
    ASSERT_NE(reversed, nullptr);
    ASSERT_NE(copy, nullptr);
    reversed->startWithTarget(node.get());
    copy->startWithTarget(node.get());
    EXPECT_EQ(journal, (Journal{"p~:start", "p':start"}));

    // An inner action of no length is never restarted.
    journal.clear();
    ax::RepeatForever* flat = ax::RepeatForever::create(Probe::create(&journal, "z", 0.0f));
    flat->startWithTarget(node.get());
    flat->step(0.1f);
    flat->step(0.1f);
    // Without a length there is nothing to reduce an overrun by, so each step just reports
    // progress 1.
    EXPECT_EQ(journal, (Journal{"z:start", "z:1.0000", "z:1.0000"}));

    LogCapture cap;
    EXPECT_EQ(ax::RepeatForever::create(nullptr), nullptr);
    EXPECT_TRUE(cap.contains("RepeatForever::initWithAction error:action is nullptr!\n", 4));
}

TEST(ActionComposite, ReverseTimePlaysAPrivateCopyBackwards)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> node = newNode();
    Journal journal;
    Probe* original = Probe::create(&journal, "p", 2.0f);
    ax::ReverseTime* backwards = ax::ReverseTime::create(original);
    ASSERT_NE(backwards, nullptr);
    EXPECT_FLOAT_EQ(backwards->getDuration(), 2.0f);
    backwards->startWithTarget(node.get());
    backwards->update(0.25f);
    backwards->stop();
    // Progress is mirrored: 1 - 0.25 = 0.75. The name "p'" shows that a clone was played, so the
    // original can be used elsewhere, and below it indeed has no target.
    EXPECT_EQ(journal, (Journal{"p':start", "p':0.7500", "p':stop"}));
    EXPECT_EQ(original->getTarget(), nullptr);

    // Reversing it gives a copy of the held action, played forwards.
    journal.clear();
    ax::ActionInterval* forwards = backwards->reverse();
    ASSERT_NE(forwards, nullptr);
    forwards->startWithTarget(node.get());
    forwards->update(0.25f);
    // The second mark shows a clone of the held "p'", so running the reverse leaves the held
    // action alone. Progress is passed on unmirrored.
    EXPECT_EQ(journal, (Journal{"p'':start", "p'':0.2500"}));

    journal.clear();
    ax::ReverseTime* copy = backwards->clone();
    ASSERT_NE(copy, nullptr);
    copy->startWithTarget(node.get());
    EXPECT_EQ(journal, (Journal{"p'':start"}));

    // An instant held backwards comes back as something that still runs it once.
    journal.clear();
    ax::ActionInterval* instantForwards =
        ax::ReverseTime::create(ProbeInstant::create(&journal, "i"))->reverse();
    ASSERT_NE(instantForwards, nullptr);
    instantForwards->startWithTarget(node.get());
    instantForwards->step(0.016f);
    // A second step proves that the instant is not run again.
    instantForwards->step(0.016f);
    EXPECT_TRUE(instantForwards->isDone());
    EXPECT_EQ(journal, (Journal{"i'':start", "i'':run", "i'':stop"}));

    LogCapture cap;
    EXPECT_EQ(ax::ReverseTime::create(nullptr), nullptr);
    EXPECT_EQ(cap.count("ReverseTime::initWithAction error: action is null or action equal to _other\n"), 1u);
    // Set up by hand, because create makes a new object on each call, and this check needs one
    // object that is offered the same action twice.
    Owned<ax::ReverseTime> held(new ax::ReverseTime());
    Probe* same = Probe::create(&journal, "s", 1.0f);
    EXPECT_TRUE(held->initWithAction(same));
    EXPECT_FALSE(held->initWithAction(same));
    // The count covers the whole capture: one line from the null action and one from the repeated
    // one.
    EXPECT_EQ(cap.count("ReverseTime::initWithAction error: action is null or action equal to _other\n"), 2u);
}

TEST(ActionComposite, TargetedActionRunsOnTheForcedTarget)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> runner = newNode();
    Owned<ax::Node> forced = newNode();
    Journal journal;
    Probe* probe = Probe::create(&journal, "p", 2.0f);
    uint32_t forcedReferences = forced->getReferenceCount();

    ax::TargetedAction* targeted = ax::TargetedAction::create(forced.get(), probe);
    ASSERT_NE(targeted, nullptr);
    // The forced target is retained, so it cannot vanish while the action still points to it.
    EXPECT_EQ(forced->getReferenceCount(), forcedReferences + 1);
    EXPECT_FLOAT_EQ(targeted->getDuration(), 2.0f);
    targeted->startWithTarget(runner.get());
    // The two targets stay apart: the wrapper reports the node it was started on, while the inner
    // action works on the forced one.
    EXPECT_EQ(targeted->getTarget(), runner.get());
    EXPECT_EQ(probe->getTarget(), forced.get());
    targeted->step(0.0f);
    targeted->step(1.0f);
    targeted->stop();
    EXPECT_EQ(journal, (Journal{"p:start", "p:0.0000", "p:0.5000", "p:stop"}));
    // Stopping reaches the inner action but leaves the wrapper's target set, unlike Sequence and
    // RepeatForever, whose target is null after stop.
    EXPECT_EQ(targeted->getTarget(), runner.get());

    // A node function inside sees the forced target.
    ax::Node* seen = nullptr;
    ax::TargetedAction* calling =
        ax::TargetedAction::create(forced.get(), ax::CallFuncN::create([&](ax::Node* node) { seen = node; }));
    calling->startWithTarget(runner.get());
    calling->step(0.016f);
    EXPECT_EQ(seen, forced.get());

    journal.clear();
    ax::TargetedAction* reversed = targeted->reverse();
    ax::TargetedAction* copy = targeted->clone();
    ASSERT_NE(reversed, nullptr);
    ASSERT_NE(copy, nullptr);
    // Reverse and clone keep the forced target and take over the reversed or cloned inner action.
    EXPECT_EQ(reversed->getForcedTarget(), forced.get());
    EXPECT_EQ(copy->getForcedTarget(), forced.get());
    reversed->startWithTarget(runner.get());
    copy->startWithTarget(runner.get());
    EXPECT_EQ(journal, (Journal{"p~:start", "p':start"}));

    Owned<ax::Node> other = newNode();
    copy->setForcedTarget(other.get());
    EXPECT_EQ(copy->getForcedTarget(), other.get());
    // One reference belongs to this test, the other to the copy.
    EXPECT_EQ(other->getReferenceCount(), 2u);

    // Without an action there is nothing to run: no action, and no log line.
    LogCapture cap;
    EXPECT_EQ(ax::TargetedAction::create(forced.get(), nullptr), nullptr);
    EXPECT_TRUE(cap.lines().empty());
}

TEST(ActionComposite, DelayAndExtraAction)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> node = newNode();

    ax::DelayTime* delay = ax::DelayTime::create(1.5f);
    ASSERT_NE(delay, nullptr);
    EXPECT_FLOAT_EQ(delay->reverse()->getDuration(), 1.5f);
    EXPECT_FLOAT_EQ(delay->clone()->getDuration(), 1.5f);
    delay->startWithTarget(node.get());
    delay->step(0.0f);
    delay->step(1.0f);
    EXPECT_FALSE(delay->isDone());
    // Elapsed time is now 1.0 + 0.5 = 1.5 s, and reaching the duration exactly already counts as
    // done.
    delay->step(0.5f);
    EXPECT_TRUE(delay->isDone());

    ax::ExtraAction* extra = ax::ExtraAction::create();
    ASSERT_NE(extra, nullptr);
    EXPECT_FLOAT_EQ(extra->getDuration(), 0.0f);
    // Done without having been started or stepped.
    EXPECT_TRUE(extra->isDone());
    EXPECT_NE(extra->reverse(), nullptr);
    EXPECT_NE(extra->clone(), nullptr);
}

TEST(ActionComposite, SequenceUnderTheActionManager)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::ActionManager> manager(new ax::ActionManager());
    Journal journal;
    Owned<ax::Node> parent = newNode();
    // The test's own reference keeps the child alive after it is removed from its parent, so it
    // can still be asked for its parent below.
    Owned<ax::Node> child = newNode();
    // Set before runAction, so the sequence lands in the manager that this test updates.
    child->setActionManager(manager.get());
    parent->addChild(child.get());
    parent->onEnter();

    // The last step completes the move, calls the function and removes the node, whose
    // clean-up removes the sequence while it is being stepped.
    int calls = 0;
    child->runAction(ax::Sequence::create(Probe::create(&journal, "m", 1.0f),
                                          ax::CallFunc::create([&] { ++calls; }), ax::RemoveSelf::create(),
                                          nullptr));
    // The move ends at 1 s, on the third tick. The last two ticks check that the removed sequence
    // is not stepped again.
    const float steps[] = {0.0f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (float dt : steps)
        manager->update(dt);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
    // "m:stop" appears once, written when the sequence moved on from the probe; the clean-up adds
    // no second stop.
    EXPECT_EQ(journal, (Journal{"m:start", "m:0.0000", "m:0.5000", "m:1.0000", "m:stop"}));

    // A repeat of a sequence of instants runs each instant once a run.
    Owned<ax::Node> node = newNode();
    node->setActionManager(manager.get());
    node->onEnter();
    // Each instant adds its letter, so the string shows order and count together: two runs of "ab"
    // must give "abab", not "aabb".
    std::string order;
    node->runAction(
        ax::Repeat::create(ax::Sequence::create(ax::CallFunc::create([&] { order += "a"; }),
                                                ax::CallFunc::create([&] { order += "b"; }), nullptr),
                           2));
    // More ticks than the zero-length repeat should need; any surplus one must add no letters.
    for (int i = 0; i < 3; ++i)
        manager->update(0.016f);
    EXPECT_EQ(order, "abab");
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
    // Pairs with the onEnter calls above. The child left its parent earlier, so the parent's exit
    // no longer involves it.
    node->onExit();
    parent->onExit();
}

} // namespace
