/*
 * Drives grid, split and progress transitions from a scene A to a scene B by feeding the Director
 * frames of chosen length, and reads grids, targets and timers between the frames. Each case
 * rebuilds the Director for its window, runs A, replaces it with the transition, steps past the
 * duration of 1 and checks that B has taken over. One frame makes the switch and the next gives
 * the animation its step at time 0, so frame counts in the tests are offset by that. The held
 * reference keeps the transition alive, because its proxies are still read after the Director has
 * moved on.
 */
#include "engine/2d/NodeGrid.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/TransitionCrossFade.h"
#include "engine/2d/TransitionFadeTR.h"
#include "engine/2d/TransitionPageTurn.h"
#include "engine/2d/TransitionProgress.h"
#include "engine/2d/TransitionSplitCols.h"
#include "engine/2d/TransitionTurnOffTiles.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/GLView.h"
#include "engine/renderer/GridBase.h"
#include "tests/engine/2d/TransitionTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{

using ax::NodeGrid;
using ax::Scene;
using ax::Size;
using ax::TransitionScene;

// The proxies of the grid transitions, read from outside.
template <class T>
class OutProxy : public T
{
public:
    // Returns an autoreleased transition that is not initialised yet: the caller has to run
    // initWithDuration and take a reference before the pool is drained.
    static OutProxy* make()
    {
        auto* transition = new OutProxy();
        transition->autorelease();
        return transition;
    }
    // The this-> is required because the member belongs to a base class that depends on T.
    NodeGrid* proxy() const { return this->_outSceneProxy; }
};

// The split transitions are read through one _gridProxy that carries A first and B afterwards,
// unlike the separate in and out proxies used elsewhere here.
class SplitProxy : public ax::TransitionSplitCols
{
public:
    NodeGrid* proxy() const { return _gridProxy; }
};

class SplitRowsProxy : public ax::TransitionSplitRows
{
public:
    NodeGrid* proxy() const { return _gridProxy; }
};

// Both proxies are exposed because the direction of the turn decides which of them gets the grid.
class PageProxies : public ax::TransitionPageTurn
{
public:
    NodeGrid* inProxy() const { return _inSceneProxy; }
    NodeGrid* outProxy() const { return _outSceneProxy; }
};

// Gives the reference from new to the autorelease pool and hands back the same pointer type, so
// accessors of the derived class stay reachable without a cast.
template <class T>
T* made(T* transition)
{
    transition->autorelease();
    return transition;
}

class TransitionGridTest : public vorn::test::TransitionDirectorFixture
{
protected:
    // The reference goes first, so that the transition is not still held by the test while the
    // base class tears the Director down.
    void TearDown() override
    {
        held = nullptr;
        TransitionDirectorFixture::TearDown();
    }

    // Starts a case over in a window of the given size. The last case's transition is dropped
    // before its Director ends, and a new view is attached afterwards, so nothing carries over
    // from one case to the next.
    void restart(Size win)
    {
        held = nullptr;
        endDirector();
        attach(win.width, win.height);
    }

    // Runs A, then starts the transition into B; when this returns the animation has had its
    // first step, at time 0. T is 1.
    void start(TransitionScene* transition, Scene* in)
    {
        ASSERT_TRUE(transition->initWithDuration(1.0f, in));
        // Taken before the frames run, since the pool's reference may be gone after them.
        held = ax::RefPtr<TransitionScene>(transition);
        director->replaceScene(transition);
        // The first frame makes the transition the running scene, the second is the step at time
        // 0.
        frame(0.25f);
        frame(0.25f);
    }

    // The frame lets A become the running scene, so that the transition has an outgoing scene to
    // work on. The returned pointer is not an owning one.
    Scene* runA()
    {
        Scene* a = scene("A");
        director->runWithScene(a);
        frame(0.25f);
        return a;
    }

    // Keeps the transition, and with it the proxies the tests read, valid after the Director has
    // switched to B.
    ax::RefPtr<TransitionScene> held;
};

// make and proxy belong together: proxy casts to the very type that make created, so they must not
// be mixed between cases.
struct TileCase
{
    const char* name;
    std::function<TransitionScene*()> make;
    std::function<NodeGrid*(TransitionScene*)> proxy;
};

template <class T>
TileCase tileCase(const char* name)
{
    // Both lambdas are built from the same T, which is what makes the static_cast match the
    // object.
    return {name, [] { return OutProxy<T>::make(); },
            [](TransitionScene* t) { return static_cast<OutProxy<T>*>(t)->proxy(); }};
}

TEST_F(TransitionGridTest, TileGridsAreTwelveRowsByTheWindowRatioTimesTwelve)
{
    // The columns are 12 x W / H cut down to a whole number: 1280 x 720 gives 21.33 and so 21,
    // while 720 x 1280 gives 6.75 and so 6.
    const struct
    {
        Size win;
        Size grid;
    } windows[] = {{Size(1280, 720), Size(21, 12)},
                   {Size(1024, 768), Size(16, 12)},
                   {Size(800, 600), Size(16, 12)},
                   {Size(720, 1280), Size(6, 12)}};
    const TileCase cases[] = {
        tileCase<ax::TransitionTurnOffTiles>("TurnOffTiles"),
        tileCase<ax::TransitionFadeTR>("FadeTR"),
        tileCase<ax::TransitionFadeBL>("FadeBL"),
        tileCase<ax::TransitionFadeUp>("FadeUp"),
        tileCase<ax::TransitionFadeDown>("FadeDown"),
    };
    for (const auto& w : windows)
    {
        for (const TileCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(w.win.width)));
            restart(w.win);
            Scene* a = runA();
            TransitionScene* transition = c.make();
            start(transition, scene("B"));
            NodeGrid* proxy = c.proxy(transition);
            EXPECT_EQ(proxy->getTarget(), a);
            ASSERT_NE(proxy->getGrid(), nullptr);
            EXPECT_EQ(proxy->getGrid()->getGridSize(), w.grid);
            // Four frames bring the time from 0 to 1 and the fifth lets the Director switch to B.
            for (int i = 0; i < 5; ++i)
                frame(0.25f);
            EXPECT_EQ(director->getRunningScene(), transition->getInScene());
            // Exited: the proxy lets go of its scene.
            EXPECT_EQ(proxy->getTarget(), nullptr);
            EXPECT_FALSE(proxy->isRunning());
        }
    }
}

TEST_F(TransitionGridTest, PageTurnGridFollowsTheLongerSideAndStoresBackwardsFirst)
{
    // Sixteen cells go along the longer side and twelve along the shorter. The square window pins
    // the tie: it gets the portrait grid, 12 x 16.
    const struct
    {
        Size win;
        Size grid;
    } windows[] = {
        {Size(1280, 720), Size(16, 12)}, {Size(720, 720), Size(12, 16)}, {Size(720, 1280), Size(12, 16)}};
    for (const auto& w : windows)
    {
        for (bool backwards : {false, true})
        {
            SCOPED_TRACE(std::to_string(int(w.win.width)) + (backwards ? " backwards" : " forwards"));
            restart(w.win);
            Scene* a = runA();
            Scene* b = scene("B");
            auto* transition = made(new PageProxies());
            ASSERT_TRUE(transition->initWithDuration(1.0f, b, backwards));
            held = ax::RefPtr<TransitionScene>(transition);
            director->replaceScene(transition);
            // Only the switch has happened after this single frame. It is the one moment at which
            // the incoming page of a backwards turn can be seen hidden, so start(), which runs two
            // frames, does not fit here.
            frame(0.25f);
            // Forwards the outgoing page is the one that turns, backwards the incoming one.
            NodeGrid* active = backwards ? transition->inProxy() : transition->outProxy();
            NodeGrid* other = backwards ? transition->outProxy() : transition->inProxy();
            // Backwards, the incoming page stays hidden until its sequence starts.
            EXPECT_EQ(transition->inProxy()->isVisible(), !backwards);
            frame(0.25f);
            EXPECT_TRUE(active->isVisible());
            EXPECT_EQ(transition->inProxy()->getTarget(), b);
            EXPECT_EQ(transition->outProxy()->getTarget(), a);
            ASSERT_NE(active->getGrid(), nullptr);
            EXPECT_EQ(active->getGrid()->getGridSize(), w.grid);
            // The page that lies still must not get a grid of its own.
            EXPECT_EQ(other->getGrid(), nullptr);
            for (int i = 0; i < 5; ++i)
                frame(0.25f);
            EXPECT_EQ(director->getRunningScene(), b);
            EXPECT_EQ(transition->inProxy()->getTarget(), nullptr);
            EXPECT_EQ(transition->outProxy()->getTarget(), nullptr);
        }
    }
}

TEST_F(TransitionGridTest, SplitSwitchesItsTargetOnceAtHalfTime)
{
    // Columns give a grid of 3 x 1 and rows one of 1 x 3, independent of the window.
    const struct
    {
        const char* name;
        std::function<TransitionScene*()> make;
        std::function<NodeGrid*(TransitionScene*)> proxy;
        Size grid;
    } cases[] = {
        {"cols", [] { return made(new SplitProxy()); },
         [](TransitionScene* t) { return static_cast<SplitProxy*>(t)->proxy(); }, Size(3, 1)},
        {"rows", [] { return made(new SplitRowsProxy()); },
         [](TransitionScene* t) { return static_cast<SplitRowsProxy*>(t)->proxy(); }, Size(1, 3)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        restart(Size(1280, 720));
        Scene* a = runA();
        Scene* b = scene("B");
        TransitionScene* transition = c.make();
        ASSERT_TRUE(transition->initWithDuration(1.0f, b));
        held = ax::RefPtr<TransitionScene>(transition);
        director->replaceScene(transition);
        // Sixteenths are exact in binary, so eight of them add up to exactly 0.5 and the switch
        // can be pinned to one step.
        frame(1 / 16.0f);
        frame(1 / 16.0f); // first step, at 0
        NodeGrid* proxy = c.proxy(transition);
        ASSERT_NE(proxy->getGrid(), nullptr);
        EXPECT_EQ(proxy->getGrid()->getGridSize(), c.grid);
        // Counts changes of target from one step to the next, so a target that went back to A and
        // on to B again would give 3 instead of 1.
        int switches = 0;
        ax::Node* last = proxy->getTarget();
        EXPECT_EQ(last, a);
        for (int step = 1; step < 16; ++step)
        {
            frame(1 / 16.0f);
            ax::Node* target = proxy->getTarget();
            // Step n stands at time n / 16: step 7, at 0.4375, still shows A, and step 8, at 0.5,
            // already shows B.
            EXPECT_EQ(target, step < 8 ? static_cast<ax::Node*>(a) : b) << step;
            switches += target != last;
            last = target;
        }
        EXPECT_EQ(switches, 1);
        // The sixteenth step reaches the full duration, and one more frame makes the switch to B.
        frame(1 / 16.0f);
        frame(1 / 16.0f);
        EXPECT_EQ(director->getRunningScene(), b);
        EXPECT_EQ(proxy->getTarget(), nullptr);
    }
}

TEST_F(TransitionGridTest, TileGridThatCannotBeMadeHandsOverAtOnce)
{
    // More than twelve times taller than wide: (W / H) x 12 truncates to no column at all.
    const TileCase cases[] = {
        tileCase<ax::TransitionTurnOffTiles>("TurnOffTiles"),
        tileCase<ax::TransitionFadeUp>("FadeUp"),
    };
    for (const TileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 50 / 1000 x 12 is 0.6, which leaves 0 columns.
        restart(Size(50, 1000));
        runA();
        // Has to exist before start(), because the message is logged during the frames that
        // start() runs.
        vorn::test::LogCapture capture;
        TransitionScene* transition = c.make();
        start(transition, scene("B"));
        EXPECT_EQ(capture.count("the animation cannot be built; handing over at once"), 1u);
        // One short frame is enough here, where a transition that did animate would need five.
        frame(0.25f);
        EXPECT_EQ(director->getRunningScene(), transition->getInScene());
        // Events must be on again even though no animation ran to its end.
        EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    }
}

// The progress timer of each class, read at the start, half way and the end.
TEST_F(TransitionGridTest, ProgressTimersRunTheirRangeOverTheirSnapshot)
{
    using ax::ProgressTimer;
    using ax::Vec2;
    // The expected set-up of one timer. The percentage runs from the value from to the value to,
    // and capturesOut tells whether A itself is hidden while the timer runs.
    struct Case
    {
        const char* name;
        std::function<TransitionScene*(Scene*)> make;
        ProgressTimer::Type type;
        bool reverse;
        Vec2 midpoint;
        Vec2 rate;
        float from;
        float to;
        bool capturesOut;
    };
    const Vec2 defaultMid(0.5f, 0.5f);
    const Vec2 defaultRate(1, 1);
    using namespace ax;
    // InOut is the odd one: its timer fills from 0 to 100 and A stays visible beneath, while the
    // other five empty from 100 to 0 with A hidden.
    const Case cases[] = {
        {"RadialCCW", [](Scene* s) { return TransitionProgressRadialCCW::create(1, s); },
         ProgressTimer::Type::RADIAL, false, defaultMid, defaultRate, 100, 0, true},
        {"RadialCW", [](Scene* s) { return TransitionProgressRadialCW::create(1, s); },
         ProgressTimer::Type::RADIAL, true, defaultMid, defaultRate, 100, 0, true},
        {"Horizontal", [](Scene* s) { return TransitionProgressHorizontal::create(1, s); },
         ProgressTimer::Type::BAR, false, Vec2(1, 0), Vec2(1, 0), 100, 0, true},
        {"Vertical", [](Scene* s) { return TransitionProgressVertical::create(1, s); },
         ProgressTimer::Type::BAR, false, Vec2(0, 0), Vec2(0, 1), 100, 0, true},
        {"InOut", [](Scene* s) { return TransitionProgressInOut::create(1, s); }, ProgressTimer::Type::BAR,
         false, Vec2(0.5f, 0.5f), Vec2(1, 1), 0, 100, false},
        {"OutIn", [](Scene* s) { return TransitionProgressOutIn::create(1, s); }, ProgressTimer::Type::BAR,
         false, Vec2(0.5f, 0.5f), Vec2(1, 1), 100, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        restart(Size(1280, 720));
        Scene* a = runA();
        Scene* b = scene("B");
        TransitionScene* transition = c.make(b);
        ASSERT_NE(transition, nullptr);
        held = ax::RefPtr<TransitionScene>(transition);
        director->replaceScene(transition);
        // Makes the switch only, so the timer is checked as it was set up, before any action has
        // moved it.
        frame(0.5f);
        // The cast yields null both for a missing child and for a child of another type, so the
        // assertion below covers both.
        auto* timer = dynamic_cast<ProgressTimer*>(transition->getChildByTag(0xC001));
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->getLocalZOrder(), 2);
        EXPECT_EQ(timer->getType(), c.type);
        EXPECT_EQ(timer->isReverseDirection(), c.reverse);
        EXPECT_EQ(timer->getMidpoint(), c.midpoint);
        EXPECT_EQ(timer->getBarChangeRate(), c.rate);
        // The middle of the 1280 x 720 window, which together with the centred anchor makes the
        // timer cover it.
        EXPECT_EQ(timer->getPosition(), Vec2(640, 360));
        EXPECT_EQ(timer->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_FLOAT_EQ(timer->getPercentage(), c.from);
        // The captured outgoing scene shows only through its snapshot from the start.
        EXPECT_EQ(a->isVisible(), !c.capturesOut);
        EXPECT_TRUE(b->isVisible());
        frame(0.5f); // first step, at 0
        EXPECT_FLOAT_EQ(timer->getPercentage(), c.from);
        frame(0.5f);
        // Halfway is 50 in either direction, as the percentage moves linearly.
        EXPECT_FLOAT_EQ(timer->getPercentage(), (c.from + c.to) / 2);
        EXPECT_EQ(a->isVisible(), !c.capturesOut);
        // The transition drops the timer when it exits, and the checks after that still read it.
        // The release at the end of the loop balances this.
        timer->retain();
        frame(0.5f);
        EXPECT_FLOAT_EQ(timer->getPercentage(), c.to);
        // At the end A is hidden in all six cases, including InOut, where it was visible until
        // now.
        EXPECT_FALSE(a->isVisible());
        frame(0.5f);
        EXPECT_EQ(director->getRunningScene(), b);
        // Removed with cleanup at the exit step.
        EXPECT_EQ(timer->getParent(), nullptr);
        EXPECT_EQ(timer->getNumberOfRunningActions(), 0u);
        timer->release();
    }
}

TEST_F(TransitionGridTest, SnapshotsThatCannotBeMadeHandOverAtOnce)
{
    // line is the expected start of the log message. It names the class that reports the failure,
    // which for the progress transitions is the base class TransitionProgress.
    struct Case
    {
        const char* name;
        std::function<TransitionScene*(Scene*)> make;
        Size win;
        const char* line;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        // No progress node in the base class.
        {"Progress", [](Scene* s) { return ax::TransitionProgress::create(1, s); }, Size(1280, 720),
         "TransitionProgress: the animation cannot be built"},
        // The render texture refuses a negative size.
        {"CrossFade, negative window", [](Scene* s) { return ax::TransitionCrossFade::create(1, s); },
         Size(-64, -64), "TransitionCrossFade: the animation cannot be built"},
        {"ProgressVertical, negative window",
         [](Scene* s) { return ax::TransitionProgressVertical::create(1, s); }, Size(-64, -64),
         "TransitionProgress: the animation cannot be built"},
        // A size that does not convert to a texture's.
        {"CrossFade, NaN window", [](Scene* s) { return ax::TransitionCrossFade::create(1, s); },
         Size(nan, nan), "TransitionCrossFade: the animation cannot be built"},
        {"ProgressInOut, infinite window", [](Scene* s) { return ax::TransitionProgressInOut::create(1, s); },
         Size(INFINITY, 10), "TransitionProgress: the animation cannot be built"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        restart(c.win);
        runA();
        Scene* b = scene("B");
        TransitionScene* transition = c.make(b);
        ASSERT_NE(transition, nullptr);
        held = ax::RefPtr<TransitionScene>(transition);
        // Opened after create() and before the switch, as the failure is reported when the
        // transition is entered and not when it is made.
        vorn::test::LogCapture capture;
        director->replaceScene(transition);
        frame(0.1f);
        // One frame is enough for the message, and a count of exactly 1 also rules out a repeated
        // attempt to build the animation.
        EXPECT_EQ(capture.count(c.line), 1u);
        frame(0.1f);
        frame(0.1f);
        EXPECT_EQ(director->getRunningScene(), b);
        EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    }
}

} // namespace
