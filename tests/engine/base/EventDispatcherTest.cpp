/*
 * These cases pin the dispatcher's contract: the order in which listeners are called, when an
 * addition or removal takes effect, who holds references, and which nodes are offered touch and
 * mouse events. Listeners write short names into a journal, and each case compares the journal
 * with the expected call order. The first fixture drives a dispatcher of its own with custom and
 * fixed-priority listeners and needs no scene; the second borrows the Director's dispatcher and
 * puts nodes in a running scene, since scene-graph order and camera checks depend on one.
 * Listeners come from create with the autorelease pool holding them, so a raw pointer stays usable
 * after removal until the pool is cleared. Both teardowns clear that pool and then destroy the
 * Director, which keeps state from leaking into the next case.
 */
#include "engine/base/EventDispatcher.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerMouse.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventMouse.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

using Journal = std::vector<std::string>;

// A dispatcher of the test's own, enabled; for cases that need no scene.
class EventDispatcherTest : public ::testing::Test
{
protected:
    // A disabled dispatcher drops events that are not forced, so without this call the journals
    // would stay empty.
    void SetUp() override { dispatcher->setEnabled(true); }
    void TearDown() override
    {
        // The dispatcher lets go of its listeners first; clearing the pool then drops the last
        // reference to those that no case retained. The callbacks capture the fixture, so they
        // must be gone before it is.
        dispatcher->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // Dispatch asks the Director for its running scene, which makes one.
        ax::Director::destroyInstance();
    }

    // A custom listener for "ping" that writes its name into the journal.
    ax::EventListenerCustom* recorder(const std::string& name, bool stops = false)
    {
        // The listener comes back unregistered and held by the pool alone. The caller picks the
        // priority and adds it, which is when the dispatcher takes its own reference.
        return ax::EventListenerCustom::create("ping",
                                               [this, name, stops](ax::EventCustom* event)
                                               {
                                                   // The name is written before the stop, so a listener
                                                   // that ends the event still shows in the journal as
                                                   // called.
                                                   journal.push_back(name);
                                                   if (stops)
                                                   {
                                                       event->stopPropagation();
                                                   }
                                               });
    }

    // GoogleTest builds a new fixture for each test, so each gets a new dispatcher. The fixture
    // owns the reference from new and gives it up in TearDown.
    ax::EventDispatcher* dispatcher = new ax::EventDispatcher();
    Journal journal;
};

// Fixed priorities run from lowest to highest, and equal ones in the order they were added. The
// last row gives listener 0 priority -1 and lets it stop the event, so the listener at 1 is not
// reached.
TEST_F(EventDispatcherTest, FixedPrioritiesRunAscendingInRegistrationOrderOnTies)
{
    struct Case
    {
        std::vector<int> priorities;
        // The index counts positions in priorities, which is registration order, not call order.
        int stopAt; // index of the listener that stops the event, or -1
        Journal expected;
    };
    const Case cases[] = {
        {{1, -1}, -1, {"p-1", "p1"}},
        {{5, -3, 2, -7}, -1, {"p-7", "p-3", "p2", "p5"}},
        {{2, 2, 2}, -1, {"p2#0", "p2#1", "p2#2"}},
        {{-1, 1}, 0, {"p-1"}},
    };
    for (const Case& c : cases)
    {
        journal.clear();
        std::vector<ax::EventListener*> added;
        for (size_t i = 0; i < c.priorities.size(); ++i)
        {
            // A row counts as tied when it has more than two entries and the first equals the
            // last. Only {2, 2, 2} does here, so its names become p2#0, p2#1 and p2#2; the other
            // rows have distinct priorities and need no suffix.
            const bool ties = c.priorities[0] == c.priorities.back() && c.priorities.size() > 2;
            std::string name = "p" + std::to_string(c.priorities[i]);
            if (ties)
            {
                name += "#" + std::to_string(i);
            }
            // The cast keeps the comparison signed, so a stopAt of -1 matches no index.
            auto* listener = recorder(name, static_cast<int>(i) == c.stopAt);
            dispatcher->addEventListenerWithFixedPriority(listener, c.priorities[i]);
            added.push_back(listener);
        }
        dispatcher->dispatchCustomEvent("ping");
        EXPECT_EQ(journal, c.expected);
        // One dispatcher serves all rows, so a row must take its listeners out again or they would
        // answer the next row's event. The check below proves the list is empty before the next
        // row starts.
        for (ax::EventListener* listener : added)
        {
            dispatcher->removeEventListener(listener);
        }
        EXPECT_FALSE(dispatcher->hasEventListener("ping"));
    }
}

// The listeners start as a at 1 and b at 2. Moving a to 3 puts it behind b, and no removal or new
// registration is needed for the new order to show.
TEST_F(EventDispatcherTest, SetPriorityReordersAtTheNextDispatch)
{
    auto* a = recorder("a");
    auto* b = recorder("b");
    dispatcher->addEventListenerWithFixedPriority(a, 1);
    dispatcher->addEventListenerWithFixedPriority(b, 2);
    dispatcher->setPriority(a, 3);
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_EQ(journal, (Journal{"b", "a"}));
}

// A label's destructor removes listeners that a teardown before it may have freed: the
// dispatcher finds a listener by its address and reads nothing of one it does not hold (the
// sanitizer build sees any read).
TEST_F(EventDispatcherTest, RemovingAListenerNoLongerHeldReadsNothingOfIt)
{
    auto* gone = recorder("gone");
    auto* kept = recorder("kept");
    dispatcher->addEventListenerWithFixedPriority(gone, 1);
    dispatcher->addEventListenerWithFixedPriority(kept, 2);
    // Clearing the pool early is what makes the removal below drop the last reference. With the
    // pool still holding the listener, the second removal would get a live object and prove
    // nothing.
    ax::PoolManager::getInstance()->getCurrentPool()->clear(); // the dispatcher holds both alone
    dispatcher->removeEventListener(gone);                     // freed here
    // The pointer is now only an address. It may be compared with what the dispatcher holds but
    // not followed, not even to ask for the listener's id or its registered flag.
    dispatcher->removeEventListener(gone);
    // The dispatch shows that the failed lookup left the rest of the list intact.
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_EQ(journal, (Journal{"kept"}));
}

TEST_F(EventDispatcherTest, DisabledDispatcherDeliversOnlyForcedEvents)
{
    dispatcher->addEventListenerWithFixedPriority(recorder("a"), 1);
    dispatcher->setEnabled(false);
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_TRUE(journal.empty());
    // The second argument is the user data, empty here; the third forces delivery although the
    // dispatcher is still disabled.
    dispatcher->dispatchCustomEvent("ping", nullptr, true);
    EXPECT_EQ(journal, (Journal{"a"}));
}

// addCustomEventListener creates and registers in one call, at fixed priority 1. The user data
// reaches the callback as the same pointer that was passed in, so the caller must keep the object
// alive during the dispatch.
TEST_F(EventDispatcherTest, CustomEventCarriesUserDataAndEmptyCallbackIsRefused)
{
    int payload = 7;
    void* seen = nullptr;
    auto* listener =
        dispatcher->addCustomEventListener("network", [&](ax::EventCustom* e) { seen = e->getUserData(); });
    EXPECT_TRUE(listener->isRegistered());
    EXPECT_EQ(listener->getFixedPriority(), 1);
    dispatcher->dispatchCustomEvent("network", &payload);
    EXPECT_EQ(seen, &payload);

    // A refused call still returns a listener object, so a non-null result does not mean it was
    // registered; isRegistered tells the two apart.
    auto* refused = dispatcher->addCustomEventListener("coreupdate", nullptr);
    ASSERT_NE(refused, nullptr) << "the listener comes back even when refused";
    EXPECT_FALSE(refused->isRegistered());
    EXPECT_FALSE(dispatcher->hasEventListener("coreupdate"));
}

TEST_F(EventDispatcherTest, CallerErrorsAreRefusedWithOneLogLine)
{
    auto* listener = recorder("a");
    // This count is the baseline for the whole case: a refused add must leave it as it was, and
    // the one successful add must raise it by exactly one.
    const uint32_t references = listener->getReferenceCount();
    vorn::test::LogCapture cap;

    // Priority 0 is not open to fixed listeners: scene-graph listeners take their turn between the
    // negative and the positive priorities.
    dispatcher->addEventListenerWithFixedPriority(listener, 0);
    EXPECT_EQ(cap.count("priority 0"), 1u);
    dispatcher->addEventListenerWithSceneGraphPriority(listener, nullptr);
    EXPECT_EQ(cap.count("has no node"), 1u);
    EXPECT_FALSE(listener->isRegistered());
    EXPECT_EQ(listener->getReferenceCount(), references);

    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    // The log is emptied here so that the final count covers only the two refusals that follow:
    // the second add and the change to priority 0.
    cap.clear();
    dispatcher->addEventListenerWithFixedPriority(listener, 2);
    EXPECT_EQ(cap.count("already registered"), 1u);
    EXPECT_EQ(listener->getFixedPriority(), 1);
    // The second add must not take another reference, as one removal would then leave the listener
    // held for good. It must not move the listener to priority 2 either.
    EXPECT_EQ(listener->getReferenceCount(), references + 1);
    dispatcher->setPriority(listener, 0);
    EXPECT_EQ(cap.count("priority 0"), 1u);
    EXPECT_EQ(listener->getFixedPriority(), 1);

    dispatcher->dispatchCustomEvent("ping");
    EXPECT_EQ(journal, (Journal{"a"})) << "registered once, called once";
    EXPECT_EQ(cap.lines().size(), 2u);
}

// A removed listener must get no more calls from the running dispatch, yet its reference is
// dropped only when the outermost dispatch ends. The count of later goes from 1 in the pool to 2
// with the retain and 3 when added, stays 3 inside the callback, and is 2 after the dispatch.
TEST_F(EventDispatcherTest, RemovalInsideACallbackTakesEffectAtOnceAndReleasesAfterDispatch)
{
    auto* later = recorder("later");
    // The test's own reference keeps the object readable for the count check after the dispatcher
    // has let go; it is given back on the last line.
    later->retain();
    auto* remover = ax::EventListenerCustom::create("ping",
                                                    [&](ax::EventCustom*)
                                                    {
                                                        journal.push_back("remover");
                                                        const uint32_t before = later->getReferenceCount();
                                                        dispatcher->removeEventListener(later);
                                                        EXPECT_FALSE(later->isRegistered());
                                                        // Removing it again while the first removal is still
                                                        // pending must change nothing; a second release
                                                        // would show as held - 2 after the dispatch.
                                                        dispatcher->removeEventListener(later);
                                                        // A nested dispatch must not flush: only the
                                                        // outermost one does.
                                                        dispatcher->dispatchCustomEvent("other");
                                                        EXPECT_EQ(later->getReferenceCount(), before)
                                                            << "still held while the dispatch runs";
                                                    });
    dispatcher->addEventListenerWithFixedPriority(remover, -1);
    dispatcher->addEventListenerWithFixedPriority(later, 1);
    const uint32_t held = later->getReferenceCount();

    dispatcher->dispatchCustomEvent("ping");
    EXPECT_EQ(journal, (Journal{"remover"}));
    EXPECT_EQ(later->getReferenceCount(), held - 1);
    later->release();
}

// The new listener has priority 5, behind the adder's 1, so it would still have had its turn in
// the running dispatch if additions took effect at once. It counts as registered from the moment
// of the add but gets its first call from the second event.
TEST_F(EventDispatcherTest, AdditionInsideACallbackWaitsForTheNextEvent)
{
    auto* added = recorder("added");
    bool addedOnce = false;
    auto* adder =
        ax::EventListenerCustom::create("ping",
                                        [&](ax::EventCustom*)
                                        {
                                            journal.push_back("adder");
                                            if (!addedOnce)
                                            {
                                                // The adder runs in both dispatches. Without this
                                                // flag it would add the same listener again in the
                                                // second one, which the dispatcher refuses with a
                                                // log line.
                                                addedOnce = true;
                                                dispatcher->addEventListenerWithFixedPriority(added, 5);
                                                EXPECT_TRUE(added->isRegistered());
                                            }
                                        });
    dispatcher->addEventListenerWithFixedPriority(adder, 1);
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_EQ(journal, (Journal{"adder"}));
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_EQ(journal, (Journal{"adder", "adder", "added"}));
}

// An add and a removal in the same callback cancel out: the listener is never called and its
// reference count returns to where it began.
TEST_F(EventDispatcherTest, AddThenRemoveInsideACallbackNeverRegisters)
{
    auto* transient = recorder("transient");
    const uint32_t references = transient->getReferenceCount();
    auto* host =
        ax::EventListenerCustom::create("ping",
                                        [&](ax::EventCustom*)
                                        {
                                            dispatcher->addEventListenerWithFixedPriority(transient, 2);
                                            dispatcher->removeEventListener(transient);
                                        });
    dispatcher->addEventListenerWithFixedPriority(host, 1);
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_FALSE(transient->isRegistered());
    EXPECT_EQ(transient->getReferenceCount(), references);
    // The host repeats the pair in this second dispatch. An empty journal after it shows that the
    // first add did not stay queued and come into force later.
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_TRUE(journal.empty());
}

// removeAllEventListeners spares the three ids that begin with event_ and takes the custom id
// network and the keyboard list. The narrower calls that follow remove by type or by exact name.
TEST_F(EventDispatcherTest, RemoveAllKeepsInternalIdsAndRemoveByTypeOrName)
{
    for (const char* id :
         {"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated", "network"})
    {
        dispatcher->addCustomEventListener(id, [](ax::EventCustom*) {});
    }
    auto* keyboard = ax::EventListenerKeyboard::create();
    keyboard->onKeyPressed = [](int32_t, ax::Event*) {};
    dispatcher->addEventListenerWithFixedPriority(keyboard, 1);

    dispatcher->removeAllEventListeners();
    EXPECT_TRUE(dispatcher->hasEventListener("event_come_to_foreground"));
    EXPECT_TRUE(dispatcher->hasEventListener("event_come_to_background"));
    EXPECT_TRUE(dispatcher->hasEventListener("event_renderer_recreated"));
    EXPECT_FALSE(dispatcher->hasEventListener("network"));
    EXPECT_FALSE(dispatcher->hasEventListener("__ax_keyboard"));
    EXPECT_FALSE(keyboard->isRegistered());

    // A listener that was removed may be registered again; the pool has kept this one alive in
    // between.
    dispatcher->addEventListenerWithFixedPriority(keyboard, 1);
    dispatcher->removeEventListenersForType(ax::EventListener::Type::KEYBOARD);
    EXPECT_FALSE(dispatcher->hasEventListener("__ax_keyboard"));
    // Only the sweeping removal spares the internal ids. Naming one of them removes its listeners
    // like any others.
    dispatcher->removeCustomEventListeners("event_renderer_recreated");
    EXPECT_FALSE(dispatcher->hasEventListener("event_renderer_recreated"));
}

// The false passed to the event marks a key going up, so onKeyReleased is the callback that runs,
// with the key code given to the event.
TEST_F(EventDispatcherTest, KeyboardEventsReachKeyboardListeners)
{
    auto* keyboard = ax::EventListenerKeyboard::create();
    keyboard->onKeyReleased = [&](int32_t code, ax::Event* event)
    {
        journal.push_back(std::to_string(code));
        // A listener with a fixed priority belongs to no node, so the event has no current target
        // while it runs.
        EXPECT_EQ(event->getCurrentTarget(), nullptr);
    };
    dispatcher->addEventListenerWithFixedPriority(keyboard, 1);
    ax::EventKeyboard event(59, false);
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(journal, (Journal{"59"}));
}

// Each case is a script of steps on listeners named by one letter, all of event "ping":
//   "a+2"   registers a at fixed priority 2      "a-"    removes a
//   "a=3"   gives a priority 3                   "ping"  dispatches, journal gets "|"
//   "a>..." runs the step "..." once, inside the dispatch, when a is called
//   "*-"    removes every listener of "ping"
TEST_F(EventDispatcherTest, EqualPrioritiesKeepRegistrationOrderThroughRemovalsAndReAdditions)
{
    struct Case
    {
        std::vector<std::string> steps;
        // This is the text of all dispatches in a row, with a bar after each: "abc|bca|" means
        // that two events were sent, the first reaching a, b, c and the second b, c, a.
        std::string expected;
        bool listening; // hasEventListener("ping") at the end
    };
    // Re-adding counts as a new registration: with a, b and c at 1, "a-" then "a+1" turns abc into
    // bca. A priority change moves a listener too: after "b-" and "a=3", c at 1 comes before a at
    // 3, giving "ca|". In the row with "b>a+-1", a has already had its call when b moves it to -1,
    // so it is not called twice; the next event finds it first, and both dispatches read abc.
    const Case cases[] = {
        {{"a+1", "b+1", "c+1", "d+1", "b-", "ping", "e+1", "a-", "ping"}, "acd|cde|", true},
        {{"a+-1", "b+-1", "c+1", "d+-1", "e+2", "ping", "b-", "d-", "ping"}, "abdce|ace|", true},
        {{"a+1", "b+1", "c+1", "ping", "a-", "a+1", "ping"}, "abc|bca|", true},
        {{"a+1", "b+1", "c+1", "a-", "c-", "b-", "ping"}, "|", false},
        {{"a+1", "b+1", "c+1", "b-", "a=3", "ping"}, "ca|", true},
        // Inside a dispatch: a removal stops calls at once, an addition waits for the end,
        // and a listener removed and added again goes to the end of its priority.
        {{"a+1", "b+1", "c+1", "a>b-", "ping", "ping"}, "ac|ac|", true},
        {{"a+1", "b+1", "c+1", "c>a-", "c>a+1", "ping", "ping"}, "abc|bca|", true},
        {{"a+1", "b+1", "c+1", "b>a-", "b>a+-1", "ping", "ping"}, "abc|abc|", true},
        {{"a+1", "b+1", "a>a-", "ping", "ping"}, "ab|b|", true},
        {{"a+1", "b+1", "b>a-", "b>a+1", "b>a-", "ping", "ping"}, "ab|b|", true},
        {{"a+1", "a>a-", "ping"}, "a|", false},
        {{"a+1", "b+1", "a>c+1", "a>b-", "ping", "ping"}, "a|ac|", true},
        {{"a+1", "b+1", "a>*-", "ping", "c+1", "ping"}, "a|c|", true},
        {{"a+1", "b+1", "c+1", "b>*-", "b>a+1", "ping", "ping"}, "ab|a|", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.steps));
        // Each row gets its own dispatcher, so listeners left over from one script cannot answer
        // the next. The fixture's dispatcher takes no part in this case.
        auto* d = new ax::EventDispatcher();
        d->setEnabled(true);
        std::string journalText;
        // There is one listener object per letter, so "a-" followed by "a+1" puts the same object
        // back. The raw pointers outlast a removal because the pool, cleared only in TearDown,
        // still holds the objects.
        std::map<char, ax::EventListenerCustom*> byName;
        std::map<char, std::vector<std::string>> reactions;
        // The function calls itself through listener callbacks: a "ping" step dispatches, the
        // dispatch calls a listener, and that listener runs its stored steps here. A std::function
        // captured by reference makes this possible.
        std::function<void(const std::string&)> run = [&](const std::string& step)
        {
            if (step == "ping")
            {
                d->dispatchCustomEvent("ping");
                journalText += "|";
                return;
            }
            // This step names no listener, so it must be handled before the first character is
            // taken as a name.
            if (step == "*-")
            {
                d->removeCustomEventListeners("ping");
                return;
            }
            const char name = step[0];
            if (step[1] == '>')
            {
                // The step is stored, not run: "a>c+1" files "c+1" under a. Several such steps for
                // one letter run in the order given, all in that listener's next call.
                reactions[name].push_back(step.substr(2));
                return;
            }
            // This is a reference into the map, so the create below fills the slot. std::map keeps
            // its elements in place when others are inserted, so nested steps that add letters do
            // not disturb it.
            ax::EventListenerCustom*& listener = byName[name];
            if (listener == nullptr)
            {
                // The name is captured by value because the local goes away when this step
                // returns, long before the callback runs. The rest is captured by reference and
                // lives until the row ends.
                listener = ax::EventListenerCustom::create("ping",
                                                           [&, name](ax::EventCustom*)
                                                           {
                                                               journalText += name;
                                                               std::vector<std::string> once;
                                                               // Swapping empties the stored list before any step
                                                               // runs, so each reaction happens once and a later
                                                               // ping does not repeat it. It also leaves the loop
                                                               // below a list that nested steps cannot change.
                                                               once.swap(reactions[name]);
                                                               for (const std::string& r : once)
                                                               {
                                                                   run(r);
                                                               }
                                                           });
            }
            if (step[1] == '+')
            {
                // The text after the sign is a number with its own sign: "a+-1" leaves "-1", which
                // registers a at priority -1.
                d->addEventListenerWithFixedPriority(listener, std::stoi(step.substr(2)));
            }
            else if (step[1] == '-')
            {
                d->removeEventListener(listener);
            }
            else if (step[1] == '=')
            {
                d->setPriority(listener, std::stoi(step.substr(2)));
            }
        };
        for (const std::string& step : c.steps)
        {
            run(step);
        }
        EXPECT_EQ(journalText, c.expected);
        // The check is made after the last dispatch has ended, so removals held back during it
        // must be complete: the row "a+1", "a>a-", "ping" has to end with no listeners.
        EXPECT_EQ(d->hasEventListener("ping"), c.listening);
        d->release();
    }
}

// A listener removed inside another event's dispatch is gone, list and all, when that
// dispatch ends.
TEST_F(EventDispatcherTest, RemovalInsideAnotherEventsDispatchIsCompleteWhenItEnds)
{
    // The victim's list belongs to "ping", which is not dispatched until the checks are done. The
    // dispatcher must therefore also tidy lists other than the one it was walking, or the
    // reference and the empty list would remain.
    auto* victim = recorder("victim");
    const uint32_t references = victim->getReferenceCount();
    dispatcher->addEventListenerWithFixedPriority(victim, 1);
    auto* host = ax::EventListenerCustom::create("other", [&](ax::EventCustom*)
                                                 { dispatcher->removeEventListener(victim); });
    dispatcher->addEventListenerWithFixedPriority(host, 1);
    dispatcher->dispatchCustomEvent("other");
    EXPECT_FALSE(victim->isRegistered());
    EXPECT_EQ(victim->getReferenceCount(), references);
    EXPECT_FALSE(dispatcher->hasEventListener("ping"));
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_TRUE(journal.empty());
}

// A custom event named like the touch ids, or a custom listener filed under one, must not
// be mistaken for the other kind.
TEST_F(EventDispatcherTest, ListenersUnderAForeignIdAreSkippedSafely)
{
    // Both listeners sit under the same id, so the id alone does not tell the dispatcher which
    // callback type it is about to call.
    auto* impostor =
        ax::EventListenerCustom::create(ax::EventListenerTouchOneByOne::LISTENER_ID,
                                        [&](ax::EventCustom*) { journal.push_back("impostor"); });
    dispatcher->addEventListenerWithFixedPriority(impostor, 1);
    auto* oneByOne = ax::EventListenerTouchOneByOne::create();
    oneByOne->onTouchBegan = [&](ax::Touch*, ax::Event*)
    {
        journal.push_back("began");
        return true;
    };
    dispatcher->addEventListenerWithFixedPriority(oneByOne, 2);

    ax::Touch touch;
    ax::EventTouch touchEvent;
    touchEvent.addTouch(&touch);
    dispatcher->dispatchEvent(&touchEvent);
    // The touch event reaches only oneByOne, although the impostor has the lower priority and
    // comes first. The custom event then reaches only the impostor, which gives "began",
    // "impostor".
    dispatcher->dispatchCustomEvent(ax::EventListenerTouchOneByOne::LISTENER_ID);
    EXPECT_EQ(journal, (Journal{"began", "impostor"}));
}

// Scene-graph cases run against the Director's dispatcher and a running scene.
class EventDispatcherSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        director = ax::Director::getInstance();
        // The headless view gives the Director a 960 by 640 surface without a real window; it is
        // attached before the first scene runs.
        vorn::test::HeadlessGLView::attachTo(director, 960.0f, 640.0f);
        // This dispatcher belongs to the Director, so the fixture does not release it; it goes
        // when the Director is destroyed.
        dispatcher = director->getEventDispatcher();
        ASSERT_NE(dispatcher, nullptr);
        dispatcher->setEnabled(true);
        scene = ax::Scene::create();
        runScene(scene);
    }
    void TearDown() override
    {
        // The list may name listeners that a case has already removed. That does no harm, because
        // the dispatcher looks a listener up by its address and ignores one it does not hold.
        for (ax::EventListener* listener : added)
        {
            dispatcher->removeEventListener(listener);
        }
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // The next test starts without a Director, as it would alone.
        ax::Director::destroyInstance();
    }

    // The Director takes a first scene through runWithScene and later ones through replaceScene,
    // so the helper picks the call by whether a scene is running.
    void runScene(ax::Scene* next)
    {
        if (director->getRunningScene() != nullptr)
        {
            director->replaceScene(next);
        }
        else
        {
            director->runWithScene(next);
        }
        // Handing over a scene only queues it; one turn of the main loop makes it the running
        // scene. The assertion below stops this helper alone, and the calling test would carry on.
        director->mainLoop(0.0f);
        ASSERT_EQ(director->getRunningScene(), next);
    }

    // A node added under the running scene is running at once, so a listener put on it starts out
    // active rather than paused.
    ax::Node* child(ax::Node* parent, int localZ = 0)
    {
        ax::Node* node = ax::Node::create();
        parent->addChild(node, localZ);
        return node;
    }

    void listenOn(ax::Node* node, const std::string& name, bool stops = false)
    {
        auto* listener = ax::EventListenerCustom::create("ping",
                                                         [this, name, stops, node](ax::EventCustom* event)
                                                         {
                                                             // Scene-graph delivery sets the current target to
                                                             // the listener's node, so each call also checks that
                                                             // the event was paired with the right one.
                                                             EXPECT_EQ(event->getCurrentTarget(), node);
                                                             journal.push_back(name);
                                                             if (stops)
                                                             {
                                                                 event->stopPropagation();
                                                             }
                                                         });
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
        // Listeners are noted here for TearDown. The vector holds plain pointers and takes no
        // reference.
        added.push_back(listener);
    }

    void listenFixed(int priority, const std::string& name)
    {
        auto* listener = ax::EventListenerCustom::create("ping", [this, name](ax::EventCustom*)
                                                         { journal.push_back(name); });
        dispatcher->addEventListenerWithFixedPriority(listener, priority);
        added.push_back(listener);
    }

    // The journal is emptied first, so the result covers this one dispatch; it is returned as a
    // copy that later events do not change.
    Journal ping()
    {
        journal.clear();
        dispatcher->dispatchCustomEvent("ping");
        return journal;
    }

    ax::Director* director = nullptr;
    ax::EventDispatcher* dispatcher = nullptr;
    ax::Scene* scene = nullptr;
    std::vector<ax::EventListener*> added;
    Journal journal;
};

// The listeners are added as +1, graph, -1 and called as -1, graph, +1, so the order comes from
// the kind and priority and not from registration.
TEST_F(EventDispatcherSceneTest, SceneGraphListenersSitBetweenNegativeAndPositivePriorities)
{
    ax::Node* node = child(scene);
    listenFixed(1, "+1");
    listenOn(node, "graph");
    listenFixed(-1, "-1");
    EXPECT_EQ(ping(), (Journal{"-1", "graph", "+1"}));

    // The later sibling is drawn over the first node and so is asked first. Its stop cuts off both
    // the rest of the scene graph and the positive priorities, while -1 has already run.
    ax::Node* top = child(scene);
    listenOn(top, "stopper", true);
    EXPECT_EQ(ping(), (Journal{"-1", "stopper"}));
}

// Listeners are called front to back, the reverse of drawing, so the node on top hears of an event
// first. They are registered in a different order to show that registration does not decide it.
TEST_F(EventDispatcherSceneTest, DrawingOrderGivesTheListenerOrder)
{
    ax::Node* a = child(scene);
    ax::Node* b = child(scene);
    ax::Node* behindA = child(a, -1);
    ax::Node* overAll = child(a);
    overAll->setGlobalZOrder(10.0f);
    listenOn(behindA, "behindA");
    listenOn(a, "a");
    listenOn(overAll, "overAll");
    listenOn(b, "b");

    // Later sibling first, a child at z -1 after its parent, larger global z before all.
    EXPECT_EQ(ping(), (Journal{"overAll", "b", "a", "behindA"}));

    // Raising a above b re-sorts at the next dispatch.
    a->setLocalZOrder(5);
    // A child moves with its parent: behindA passes b together with a but stays behind a. overAll
    // keeps the lead, as its global z of 10 outranks local order.
    EXPECT_EQ(ping(), (Journal{"overAll", "a", "behindA", "b"}));
}

// Entering the running scene resumes a node's listeners without a call from the test. Pausing by
// target then silences them while keeping them registered, and removing by target ends it.
TEST_F(EventDispatcherSceneTest, ListenerOfANodeThatIsNotRunningWaitsUntilResumed)
{
    ax::Node* outside = ax::Node::create();
    listenOn(outside, "outside");
    ASSERT_TRUE(added.back()->isPaused());
    EXPECT_TRUE(ping().empty());

    scene->addChild(outside);
    EXPECT_FALSE(added.back()->isPaused());
    EXPECT_EQ(ping(), (Journal{"outside"}));

    dispatcher->pauseEventListenersForTarget(outside);
    EXPECT_TRUE(ping().empty());
    dispatcher->resumeEventListenersForTarget(outside);
    EXPECT_EQ(ping(), (Journal{"outside"}));

    dispatcher->removeEventListenersForTarget(outside);
    EXPECT_TRUE(ping().empty());
}

TEST_F(EventDispatcherSceneTest, OneByOneSwallowingHidesClaimedTouchesFromAllAtOnce)
{
    // The later sibling is in front, but that is not why touches reach oneByOne first: one-by-one
    // listeners are served before all-at-once ones, and what they swallow is taken out of the list
    // the latter receive.
    ax::Node* back = child(scene);
    ax::Node* front = child(scene);
    ax::Touch first;
    ax::Touch second;

    auto* oneByOne = ax::EventListenerTouchOneByOne::create();
    oneByOne->setSwallowTouches(true);
    oneByOne->onTouchBegan = [&](ax::Touch* touch, ax::Event*)
    {
        journal.push_back(touch == &first ? "began first" : "began second");
        // Returning true claims the touch. Only a claimed touch brings later moved and ended
        // calls, so the second touch is offered once and not mentioned to this listener again.
        return touch == &first;
    };
    oneByOne->onTouchMoved = [&](ax::Touch* touch, ax::Event*)
    { journal.push_back(touch == &first ? "moved first" : "moved second"); };
    oneByOne->onTouchEnded = [&](ax::Touch* touch, ax::Event*)
    { journal.push_back(touch == &first ? "ended first" : "ended second"); };
    dispatcher->addEventListenerWithSceneGraphPriority(oneByOne, front);
    added.push_back(oneByOne);

    auto* allAtOnce = ax::EventListenerTouchAllAtOnce::create();
    auto record = [&](const char* what)
    {
        // The label is copied into the inner callback because the parameter is gone once record
        // returns.
        return [&, what](const std::vector<ax::Touch*>& touches, ax::Event*)
        {
            std::string line = what;
            for (ax::Touch* touch : touches)
            {
                line += touch == &first ? " first" : " second";
            }
            journal.push_back(line);
        };
    };
    allAtOnce->onTouchesBegan = record("all began");
    allAtOnce->onTouchesMoved = record("all moved");
    allAtOnce->onTouchesEnded = record("all ended");
    dispatcher->addEventListenerWithSceneGraphPriority(allAtOnce, back);
    added.push_back(allAtOnce);

    // The same two Touch objects go into each event, so that a claim made at BEGAN is still known
    // at MOVED and ENDED. The three sends must keep this order, as each builds on the claims left
    // by the one before.
    auto send = [&](ax::EventTouch::EventCode code)
    {
        ax::EventTouch event;
        event.addTouch(&first);
        event.addTouch(&second);
        event.setEventCode(code);
        journal.clear();
        dispatcher->dispatchEvent(&event);
        return journal;
    };
    EXPECT_EQ(send(ax::EventTouch::EventCode::BEGAN),
              (Journal{"began first", "began second", "all began second"}));
    EXPECT_EQ(send(ax::EventTouch::EventCode::MOVED), (Journal{"moved first", "all moved second"}));
    EXPECT_EQ(send(ax::EventTouch::EventCode::ENDED), (Journal{"ended first", "all ended second"}));
    // The end of a touch also ends its claim; one left behind would tie the listener to a finished
    // touch.
    EXPECT_TRUE(oneByOne->getClaimedTouches().empty());
}

// A node is offered touches only through a visible camera whose flag is in the node's camera mask.
// Mask 2 does not match the scene's default camera, so unseen is passed over although it is the
// later sibling and would be asked first.
TEST_F(EventDispatcherSceneTest, TouchesReachOnlyNodesSeenByAVisibleCamera)
{
    ax::Node* seen = child(scene);
    ax::Node* unseen = child(scene);
    unseen->setCameraMask(2);
    ax::Camera* visiting = nullptr;
    for (ax::Node* node : {seen, unseen})
    {
        auto* listener = ax::EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [&, node](ax::Touch*, ax::Event*)
        {
            journal.push_back(node == seen ? "seen" : "unseen");
            visiting = ax::Camera::getVisitingCamera();
            // Refusing the touch leaves it free for other listeners, so a missing name cannot be
            // put down to the touch having been claimed.
            return false;
        };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
        added.push_back(listener);
    }
    ax::Touch touch;
    ax::EventTouch event;
    event.addTouch(&touch);
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(journal, (Journal{"seen"}));
    EXPECT_NE(visiting, nullptr);
    EXPECT_EQ(ax::Camera::getVisitingCamera(), nullptr) << "reset after the walk";

    // The same event is sent again with nothing changed but the camera, so the silence that
    // follows comes from its visibility alone.
    scene->getDefaultCamera()->setVisible(false);
    journal.clear();
    dispatcher->dispatchEvent(&event);
    EXPECT_TRUE(journal.empty()) << "an invisible camera offers nothing";
    scene->getDefaultCamera()->setVisible(true);
}

TEST_F(EventDispatcherSceneTest, MouseEventsGoThroughCamerasToo)
{
    ax::Node* node = child(scene);
    auto* mouse = ax::EventListenerMouse::create();
    mouse->onMouseDown = [&](ax::EventMouse* event)
    {
        journal.push_back("down");
        EXPECT_EQ(event->getCurrentTarget(), node);
        // The visiting camera is set only while the dispatcher walks the scene, so it has to be
        // read inside the callback.
        EXPECT_NE(ax::Camera::getVisitingCamera(), nullptr);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(mouse, node);
    added.push_back(mouse);
    ax::EventMouse event(ax::EventMouse::MouseEventType::MOUSE_DOWN);
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(journal, (Journal{"down"}));
}

TEST_F(EventDispatcherSceneTest, WithoutARunningSceneGraphListenersWaitForOne)
{
    // A fresh Director has no running scene. Ending the old one first lets go of its view
    // and scenes.
    director->end();
    // The end asked for above is carried out by a turn of the main loop, so one turn must run
    // before the instance is destroyed.
    director->mainLoop(0.0f);
    ax::Director::destroyInstance();
    // The pointers saved in SetUp belong to the old Director. The new one brings its own
    // dispatcher, which has to be fetched and enabled again.
    director = ax::Director::getInstance();
    dispatcher = director->getEventDispatcher();
    dispatcher->setEnabled(true);
    ASSERT_EQ(director->getRunningScene(), nullptr);
    auto* listener = ax::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](ax::Touch*, ax::Event*)
    {
        journal.push_back("graph");
        // Neither listener claims the touch, so the first one called does not affect whether the
        // other is offered it.
        return false;
    };
    auto* fixed = ax::EventListenerTouchOneByOne::create();
    fixed->onTouchBegan = [&](ax::Touch*, ax::Event*)
    {
        journal.push_back("fixed");
        return false;
    };

    // The node is outside any scene for now, so its listener waits, while the fixed listener needs
    // neither node nor scene.
    ax::Node* node = ax::Node::create();
    dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    dispatcher->addEventListenerWithFixedPriority(fixed, 1);
    added = {listener, fixed};

    ax::Touch touch;
    ax::EventTouch event;
    event.addTouch(&touch);
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(journal, (Journal{"fixed"}));

    scene = ax::Scene::create();
    scene->addChild(node);
    // Running the scene makes the node run too, which wakes its listener. The same touch event
    // then reaches graph before fixed, as scene-graph listeners come ahead of positive priorities.
    runScene(scene);
    journal.clear();
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(journal, (Journal{"graph", "fixed"}));
}

} // namespace
