// Actions that hold actions: every kind refuses an edit that would make it reach itself, in
// every order of the edits that close a loop of one, two or three, and one that would nest it
// past the bound; what was made then runs, clones, reverses and draws.
#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionEase.h"
#include "engine/2d/ActionTransform.h"
#include "tests/engine/2d/TransitionTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace ax;

struct HolderKind
{
    const char* name;
    // A new action of the kind, holding a fresh delay.
    std::function<ActionInterval*()> make;
    // The edit that makes `holder` hold `held`; true when it took.
    std::function<bool(ActionInterval* holder, ActionInterval* held)> hold;
};

template <class T>
T* actionLoopAs(ActionInterval* action)
{
    return static_cast<T*>(action);
}

FiniteTimeAction* actionLoopDelay()
{
    return DelayTime::create(1.0f);
}

const std::vector<HolderKind>& holderKinds()
{
    static const std::vector<HolderKind> kinds{
        {"Sequence, first",
         [] { return Sequence::createWithTwoActions(actionLoopDelay(), actionLoopDelay()); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<Sequence>(h)->initWithTwoActions(held, actionLoopDelay()); }},
        {"Sequence, second",
         [] { return Sequence::createWithTwoActions(actionLoopDelay(), actionLoopDelay()); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<Sequence>(h)->initWithTwoActions(actionLoopDelay(), held); }},
        {"Spawn, first", [] { return Spawn::createWithTwoActions(actionLoopDelay(), actionLoopDelay()); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<Spawn>(h)->initWithTwoActions(held, actionLoopDelay()); }},
        {"Spawn, second", [] { return Spawn::createWithTwoActions(actionLoopDelay(), actionLoopDelay()); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<Spawn>(h)->initWithTwoActions(actionLoopDelay(), held); }},
        {"Repeat, set", [] { return Repeat::create(actionLoopDelay(), 2); },
         [](ActionInterval* h, ActionInterval* held)
         {
             actionLoopAs<Repeat>(h)->setInnerAction(held);
             return actionLoopAs<Repeat>(h)->getInnerAction() == held;
         }},
        {"Repeat, init", [] { return Repeat::create(actionLoopDelay(), 2); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<Repeat>(h)->initWithAction(held, 2); }},
        {"RepeatForever, set", [] { return RepeatForever::create(DelayTime::create(1.0f)); },
         [](ActionInterval* h, ActionInterval* held)
         {
             actionLoopAs<RepeatForever>(h)->setInnerAction(held);
             return actionLoopAs<RepeatForever>(h)->getInnerAction() == held;
         }},
        {"RepeatForever, init", [] { return RepeatForever::create(DelayTime::create(1.0f)); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<RepeatForever>(h)->initWithAction(held); }},
        {"ReverseTime", [] { return ReverseTime::create(actionLoopDelay()); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<ReverseTime>(h)->initWithAction(held); }},
        {"TargetedAction", [] { return TargetedAction::create(Node::create(), actionLoopDelay()); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<TargetedAction>(h)->initWithTarget(Node::create(), held); }},
        {"EaseIn", [] { return EaseIn::create(DelayTime::create(1.0f), 2.0f); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<EaseIn>(h)->initWithAction(held, 2.0f); }},
        {"EaseElasticOut", [] { return EaseElasticOut::create(DelayTime::create(1.0f)); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<EaseElasticOut>(h)->initWithAction(held, 0.3f); }},
        {"EaseBezierAction", [] { return EaseBezierAction::create(DelayTime::create(1.0f)); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<EaseBezierAction>(h)->initWithAction(held); }},
        {"EaseSineIn", [] { return EaseSineIn::create(DelayTime::create(1.0f)); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<EaseSineIn>(h)->initWithAction(held); }},
        {"EaseBackInOut", [] { return EaseBackInOut::create(DelayTime::create(1.0f)); },
         [](ActionInterval* h, ActionInterval* held)
         { return actionLoopAs<EaseBackInOut>(h)->initWithAction(held); }},
    };
    return kinds;
}

class ActionLinkLoop : public vorn::test::TransitionDirectorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TransitionDirectorFixture::SetUp());
        running = scene("running");
        director->runWithScene(running);
        frame(0.1f);
    }

    // Each action (or a clone, once one runs) on a node of its own, its clone and reverse too,
    // then 50 frames.
    void runAndDraw(const std::vector<ActionInterval*>& actions)
    {
        for (ActionInterval* action : actions)
        {
            Action* copy = action->clone();
            Action* reversed = action->reverse();
            for (Action* each : {static_cast<Action*>(action), copy, reversed})
            {
                if (each == nullptr)
                    continue;
                Node* node = Node::create();
                running->addChild(node);
                node->runAction(each->getTarget() ? each->clone() : each);
            }
        }
        for (int i = 0; i < 50; ++i)
            frame(0.05f);
        running->removeAllChildren();
    }

    Scene* running = nullptr;
};

TEST_F(ActionLinkLoop, EveryKindRefusesEveryLoopInEveryOrder)
{
    const auto& kinds = holderKinds();
    for (size_t k = 0; k < kinds.size(); ++k)
    {
        // Itself.
        {
            SCOPED_TRACE(std::string(kinds[k].name) + " holding itself");
            vorn::test::LogCapture log;
            ActionInterval* a = kinds[k].make();
            a->setTag(701);
            EXPECT_FALSE(kinds[k].hold(a, a));
            EXPECT_EQ(log.count("refused"), 1u) << log.text();
            EXPECT_TRUE(log.contains("tag 701 as an action it holds: an action cannot hold itself"))
                << log.text();
            EXPECT_EQ(a->getNesting(), 1u);
            runAndDraw({a});
        }
        // Loops of two and three with the kinds that follow, in every order of the edits.
        for (size_t length : {size_t{2}, size_t{3}})
        {
            std::vector<size_t> order(length);
            for (size_t i = 0; i < length; ++i)
                order[i] = i;
            do
            {
                std::string trace = std::string(kinds[k].name) + " in a loop of " + std::to_string(length) +
                                    ", edits in the order";
                for (size_t edit : order)
                    trace += " " + std::to_string(edit);
                SCOPED_TRACE(trace);
                vorn::test::LogCapture log;
                std::vector<ActionInterval*> loop;
                std::vector<const HolderKind*> loopKinds;
                for (size_t i = 0; i < length; ++i)
                {
                    loopKinds.push_back(&kinds[(k + i) % kinds.size()]);
                    loop.push_back(loopKinds.back()->make());
                    loop.back()->setTag(static_cast<int>(800 + i));
                }
                // Edit i makes member i hold member i + 1; the last edit made closes the loop.
                for (size_t n = 0; n < length; ++n)
                {
                    const size_t edit = order[n];
                    const bool took = loopKinds[edit]->hold(loop[edit], loop[(edit + 1) % length]);
                    EXPECT_EQ(took, n + 1 < length) << "edit " << edit;
                }
                EXPECT_EQ(log.count("refused"), 1u) << log.text();
                const size_t last = order.back();
                EXPECT_TRUE(log.contains("tag " + std::to_string(800 + last))) << log.text();
                EXPECT_TRUE(log.contains("which would then hold itself")) << log.text();
                runAndDraw(loop);
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
}

// A Speed can hold but cannot be held: an ease wrapping a Speed is not a type the engine has.
// Around a loop that was refused it still runs.
TEST_F(ActionLinkLoop, SpeedOverARefusedLoopRuns)
{
    vorn::test::LogCapture log;
    auto* inner = Repeat::create(DelayTime::create(0.1f), 3);
    auto* ease = EaseIn::create(inner, 2.0f);
    inner->setInnerAction(ease);
    EXPECT_EQ(log.count("refused"), 1u) << log.text();
    Speed* speed = Speed::create(ease, 2.0f);
    ASSERT_NE(speed, nullptr);
    speed->setInnerAction(EaseSineIn::create(ease));
    EXPECT_EQ(speed->getNesting(), 4u);
    Node* node = Node::create();
    running->addChild(node);
    node->runAction(speed);
    node->runAction(speed->clone());
    node->runAction(speed->reverse());
    for (int i = 0; i < 50; ++i)
        frame(0.05f);
    EXPECT_EQ(log.count("refused"), 1u) << log.text();
}

// A loop closed while the actions run, and a targeted action whose target runs it.
TEST_F(ActionLinkLoop, ALoopClosedWhileRunningIsRefused)
{
    vorn::test::LogCapture log;
    Node* node = Node::create();
    running->addChild(node);
    auto* repeat = Repeat::create(MoveBy::create(0.2f, Vec2(1.0f, 0.0f)), 4);
    auto* forever = RepeatForever::create(Sequence::create(repeat, DelayTime::create(0.1f), nullptr));
    node->runAction(forever);
    node->runAction(
        TargetedAction::create(node, RepeatForever::create(RotateBy::create(0.3f, 10.0f))->clone()));
    node->runAction(
        RepeatForever::create(TargetedAction::create(node, MoveBy::create(0.2f, Vec2(0.0f, 1.0f)))));
    for (int i = 0; i < 10; ++i)
        frame(0.05f);
    repeat->setInnerAction(forever);
    EXPECT_EQ(log.count("refused"), 1u) << log.text();
    EXPECT_TRUE(
        log.contains("Repeat::setInnerAction: refused RepeatForever tag -1: it holds Repeat tag -1 already"))
        << log.text();
    for (int i = 0; i < 40; ++i)
        frame(0.05f);
    EXPECT_GT(node->getPositionX(), 0.0f);
}

// The nesting bound, built from the inside out and from the outside in, ± 1; a Sequence of
// 100,000 actions is refused with one line; a Sequence at the bound runs, clones, reverses and
// is freed, on the main thread and on a worker.
TEST_F(ActionLinkLoop, NestingPastTheBoundIsRefused)
{
    constexpr uint32_t kMost = Action::MAX_NESTING;
    for (bool insideOut : {true, false})
    {
        SCOPED_TRACE(insideOut ? "from the inside out" : "from the outside in");
        vorn::test::LogCapture log;
        std::vector<Repeat*> chain{Repeat::create(DelayTime::create(0.01f), 1)};
        chain.front()->retain();
        while (chain.size() < kMost + 5)
        {
            if (insideOut)
            {
                Repeat* outer = Repeat::create(chain.back(), 1);
                if (outer == nullptr)
                    break;
                chain.push_back(outer);
            }
            else
            {
                Repeat* inner = Repeat::create(DelayTime::create(0.01f), 1);
                FiniteTimeAction* before = chain.back()->getInnerAction();
                chain.back()->setInnerAction(inner);
                if (chain.back()->getInnerAction() == before)
                    break;
                chain.push_back(inner);
            }
        }
        EXPECT_EQ(chain.size(), kMost);
        EXPECT_EQ(log.count("refused"), 1u) << log.text();
        EXPECT_TRUE(log.contains("at most 10000 are allowed")) << log.text();
        Repeat* outermost = insideOut ? chain.back() : chain.front();
        EXPECT_EQ(outermost->getNesting(), kMost);
        EXPECT_EQ(Speed::create(outermost, 1.0f), nullptr);
        EXPECT_EQ(log.count("refused"), 2u) << log.text();
        chain.front()->release();
    }

    vorn::test::LogCapture log;
    Vector<FiniteTimeAction*> many;
    for (int i = 0; i < 100000; ++i)
        many.pushBack(DelayTime::create(0.0f));
    EXPECT_EQ(Sequence::create(many), nullptr);
    EXPECT_EQ(log.count("refused"), 1u) << log.text().substr(0, 2000);

    // kMost + 1 actions fold into kMost pairs, the most that nest.
    Vector<FiniteTimeAction*> most;
    for (uint32_t i = 0; i <= kMost; ++i)
        most.pushBack(many.at(i));
    Sequence* longest = Sequence::create(most);
    ASSERT_NE(longest, nullptr);
    longest->retain();
    EXPECT_EQ(longest->getNesting(), kMost);
    Node* node = Node::create();
    running->addChild(node);
    node->runAction(longest->clone());
    node->runAction(longest->reverse());
    for (int i = 0; i < 3; ++i)
        frame(0.05f);
    Node* target = Node::create();
    std::thread worker(
        [longest, target]
        {
            Action* copy = longest->clone();
            copy->retain();
            copy->startWithTarget(target);
            copy->step(0.0f);
            copy->step(1.0f);
            copy->stop();
            copy->release();
            longest->release();
        });
    worker.join();
    running->removeAllChildren();
    frame(0.05f);
    EXPECT_EQ(log.count("refused"), 1u) << log.text().substr(0, 2000);
}

// Pairs that hold one action in both slots double what a clone copies at each level: past the
// span bound the edit is refused, the pair keeps what it held, and clone, reverse and frames stay
// bounded.
TEST_F(ActionLinkLoop, SharingPastTheSpanIsRefused)
{
    vorn::test::LogCapture log;
    FiniteTimeAction* shared = DelayTime::create(0.01f);
    std::vector<Sequence*> pairs;
    for (int i = 0; i < 40; ++i)
    {
        Sequence* pair = Sequence::createWithTwoActions(shared, shared);
        if (pair == nullptr)
            break;
        pairs.push_back(pair);
        shared = pair;
    }
    // Level k spans 2^(k+2) - 1 actions.
    EXPECT_EQ(pairs.size(), 17u);
    EXPECT_EQ(log.count("refused"), 1u) << log.text();
    EXPECT_TRUE(log.contains("that a clone copies into more than 262144 actions")) << log.text();
    EXPECT_LE(pairs.back()->getSpan(), Action::MAX_SPAN);

    // A pair refused by its second slot keeps its first as it was.
    Sequence* mixed = Sequence::createWithTwoActions(pairs[14], DelayTime::create(0.01f));
    const uint32_t span = mixed->getSpan();
    EXPECT_FALSE(mixed->initWithTwoActions(DelayTime::create(0.02f), pairs.back()));
    EXPECT_EQ(mixed->getSpan(), span);
    EXPECT_EQ(pairs[14]->getSpan(), (1u << 16) - 1);
    EXPECT_EQ(log.count("refused"), 2u) << log.text();

    // The same growth through an edit of an action that is held already.
    auto* repeat = Repeat::create(DelayTime::create(0.01f), 1);
    Sequence* outer = Sequence::createWithTwoActions(repeat, repeat);
    repeat->setInnerAction(pairs.back());
    EXPECT_NE(repeat->getInnerAction(), pairs.back());
    EXPECT_EQ(log.count("refused"), 3u) << log.text();
    EXPECT_EQ(outer->getSpan(), 5u);

    Node* node = Node::create();
    running->addChild(node);
    node->runAction(pairs.back()->clone());
    node->runAction(Spawn::createWithTwoActions(pairs[13], pairs[13]));
    node->runAction(pairs.back()->reverse());
    for (int i = 0; i < 5; ++i)
        frame(0.05f);
}

} // namespace

namespace
{

// Each kind that holds an action, nested to the bound on a worker thread's default stack: the
// chain clones, reverses, starts, steps, stops and is freed there, every call going down the whole
// chain. (A ReverseTime copies what it is given, so a chain of them costs the square of its
// length to build, and scripts cannot make one: it is left out here.)
TEST_F(ActionLinkLoop, EveryKindAtTheBoundRunsOnAWorker)
{
    Node* target = Node::create();
    running->addChild(target);
    const std::vector<std::pair<const char*, std::function<ActionInterval*(ActionInterval*)>>> kinds = {
        {"EaseElasticInOut", [](ActionInterval* a) { return EaseElasticInOut::create(a, 0.3f); }},
        {"EaseBounceInOut", [](ActionInterval* a) { return EaseBounceInOut::create(a); }},
        {"EaseBezierAction", [](ActionInterval* a) { return EaseBezierAction::create(a); }},
        {"EaseRateAction", [](ActionInterval* a) { return EaseInOut::create(a, 2.0f); }},
        {"RepeatForever", [](ActionInterval* a) { return RepeatForever::create(a); }},
        {"Repeat", [](ActionInterval* a) { return Repeat::create(a, 1); }},
        {"Spawn", [](ActionInterval* a) { return Spawn::createWithTwoActions(a, DelayTime::create(0.01f)); }},
        {"Sequence",
         [](ActionInterval* a) { return Sequence::createWithTwoActions(DelayTime::create(0.01f), a); }},
        {"TargetedAction", [target](ActionInterval* a) { return TargetedAction::create(target, a); }},
    };
    for (const auto& [name, wrap] : kinds)
    {
        SCOPED_TRACE(name);
        vorn::test::LogCapture log;
        ActionInterval* top = MoveBy::create(0.01f, Vec2(1.0f, 1.0f));
        uint32_t levels = 0;
        for (; levels <= Action::MAX_NESTING; ++levels)
        {
            ActionInterval* outer = wrap(top);
            if (outer == nullptr)
                break;
            top = outer;
        }
        EXPECT_EQ(levels, Action::MAX_NESTING);
        EXPECT_EQ(log.count("refused"), 1u) << log.text().substr(0, 1000);
        top->retain();
        std::thread worker(
            [top, target]
            {
                for (Action* made :
                     {static_cast<Action*>(top->clone()), static_cast<Action*>(top->reverse())})
                {
                    ASSERT_NE(made, nullptr);
                    made->retain();
                    made->startWithTarget(target);
                    made->step(0.0f);
                    made->step(0.005f);
                    (void)made->isDone();
                    made->stop();
                    made->release();
                }
                top->release();
            });
        worker.join();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

} // namespace

namespace
{

// Repeats of two, nested: the one whose duration no float counts is refused with one line, and
// the chain below it runs its frames in bounded time.
TEST_F(ActionLinkLoop, ARepeatLongerThanAFloatCountsIsRefused)
{
    vorn::test::LogCapture log;
    ActionInterval* top = DelayTime::create(0.05f);
    int levels = 0;
    for (; levels < 200; ++levels)
    {
        Repeat* outer = Repeat::create(top, 2);
        if (outer == nullptr)
            break;
        top = outer;
    }
    ASSERT_LT(levels, 200);
    ASSERT_EQ(log.count("refused"), 1u) << log.text();
    EXPECT_TRUE(log.contains("Repeat::initWithAction: refused 2 runs of the action tag")) << log.text();
    EXPECT_TRUE(std::isfinite(top->getDuration()));
    Node* node = Node::create();
    running->addChild(node);
    node->runAction(top);
    node->runAction(top->clone());
    for (int i = 0; i < 5; ++i)
        frame(0.05f);
    running->removeAllChildren();
    frame(0.05f);
}

} // namespace
