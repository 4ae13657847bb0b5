/*
 * Switches a controller's keypad, accelerometer and touch input on and off, then checks which
 * listeners the event dispatcher holds and what the handlers receive. RecordingController turns
 * each handled event into one journal line, so a test compares a whole sequence at once and a
 * doubled listener shows as a doubled line. The first fixture asks the dispatcher for listeners by
 * id and dispatches hand-built events. The second opens a GL window, sends clicks and keys with
 * xdotool, and runs pumpUntil until enough lines have arrived.
 */
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/DirectorInstance.h"
#include "engine/base/EventAcceleration.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerAcceleration.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/GLView.h"
#include "engine/base/GLViewImpl.h"
#include "engine/studio/ComController.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/engine/ui/WidgetWindowFixture.h"
#include "tests/support/Command.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace
{

using ax::EventListenerAcceleration;
using ax::EventListenerKeyboard;
using ax::EventListenerTouchAllAtOnce;
using ax::EventListenerTouchOneByOne;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// A controller that writes down the input its handlers receive.
class RecordingController : public axstudio::ComController
{
public:
    // After autorelease the pool holds the reference, so a caller that needs the controller past
    // the next pool clear must retain it. Tests that need to choose the moment of destruction use
    // new and release() instead.
    static RecordingController* create()
    {
        auto* controller = new RecordingController();
        controller->init();
        controller->autorelease();
        return controller;
    }

    void onAcceleration(ax::Acceleration* acceleration, ax::Event*) override
    {
        journal.push_back(fmt::format("acceleration {}", acceleration->x));
    }
    void onKeyPressed(KeyCode key, ax::Event*) override
    {
        // The window test cuts off the 12 characters of "key pressed " to get at the key's number,
        // so a change to this wording must be carried over there.
        journal.push_back(fmt::format("key pressed {}", key));
    }
    void onKeyReleased(KeyCode key, ax::Event*) override
    {
        journal.push_back(fmt::format("key released {}", key));
    }
    bool onTouchBegan(ax::Touch*, ax::Event*) override
    {
        journal.push_back("touch began");
        // The dispatcher sends the rest of a touch only to a listener that returned true here.
        // With claim false the journal therefore stops at "touch began" and gets no "touch ended".
        return claim;
    }
    void onTouchEnded(ax::Touch*, ax::Event*) override { journal.push_back("touch ended"); }
    void onTouchesBegan(const std::vector<ax::Touch*>& touches, ax::Event*) override
    {
        // Writes the number of touches in this one call, so a single click gives "touches began
        // 1".
        journal.push_back(fmt::format("touches began {}", touches.size()));
    }
    void onTouchesEnded(const std::vector<ax::Touch*>& touches, ax::Event*) override
    {
        journal.push_back(fmt::format("touches ended {}", touches.size()));
    }

    std::vector<std::string> journal;
    bool claim = true;
};

class InputDelegateTest : public vorn::test::StudioTest
{
protected:
    // True as soon as one listener is registered under the id. It can't tell one from two;
    // duplicates show up in the journal or as a listener that survives switching off.
    bool has(const std::string& id) const { return director->getEventDispatcher()->hasEventListener(id); }
};

TEST_F(InputDelegateTest, SwitchesLeaveAtMostOneListenerOfEachKind)
{
    RecordingController* controller = RecordingController::create();
    // The state before any setter is called: touch off, priority -1, mode 0. The checks further
    // down rely on mode 0 meaning the all-at-once listener.
    EXPECT_FALSE(controller->isTouchEnabled());
    EXPECT_EQ(controller->getTouchPriority(), -1);
    EXPECT_EQ(controller->getTouchMode(), 0);
    for (int i = 0; i < 50; ++i)
    {
        // Each switch is turned on twice to provoke a second listener, and even passes turn it off
        // so that the next pass must make a new one. The last pass, i = 49, is odd, so both inputs
        // are on when the loop ends.
        controller->setKeypadEnabled(true);
        controller->setKeypadEnabled(true);
        controller->setAccelerometerEnabled(true);
        controller->setAccelerometerEnabled(true);
        if (i % 2 == 0)
        {
            controller->setKeypadEnabled(false);
            controller->setAccelerometerEnabled(false);
        }
    }
    EXPECT_TRUE(controller->isKeypadEnabled());
    EXPECT_TRUE(controller->isAccelerometerEnabled());
    ax::EventKeyboard key(7, true);
    director->getEventDispatcher()->dispatchEvent(&key);
    ax::Acceleration reading;
    reading.x = 0.5;
    ax::EventAcceleration acceleration(reading);
    director->getEventDispatcher()->dispatchEvent(&acceleration);
    // One line per dispatched event: a listener left over from the fifty passes would add a second
    // "key pressed 7".
    EXPECT_EQ(controller->journal, (std::vector<std::string>{"key pressed 7", "acceleration 0.5"}));

    controller->setKeypadEnabled(false);
    controller->setAccelerometerEnabled(false);
    // A single switch-off has to leave nothing behind, so a duplicate that outlived the loop would
    // fail here.
    EXPECT_FALSE(has(EventListenerKeyboard::LISTENER_ID));
    EXPECT_FALSE(has(EventListenerAcceleration::LISTENER_ID));

    // Touch: the mode picks the listener; a change while on replaces it, an equal one does nothing.
    controller->setTouchEnabled(true);
    controller->setTouchEnabled(true);
    EXPECT_TRUE(has(EventListenerTouchAllAtOnce::LISTENER_ID));
    EXPECT_FALSE(has(EventListenerTouchOneByOne::LISTENER_ID));
    controller->setTouchMode(1);
    EXPECT_FALSE(has(EventListenerTouchAllAtOnce::LISTENER_ID));
    EXPECT_TRUE(has(EventListenerTouchOneByOne::LISTENER_ID));
    controller->setTouchMode(1);
    EXPECT_TRUE(has(EventListenerTouchOneByOne::LISTENER_ID));
    controller->setTouchEnabled(false);
    EXPECT_FALSE(has(EventListenerTouchOneByOne::LISTENER_ID));
    // A priority set while off is only stored.
    controller->setTouchPriority(5);
    EXPECT_EQ(controller->getTouchPriority(), 5);
    // The mode is still 1, so a listener wrongly made by the priority setter would be of the
    // one-by-one kind.
    EXPECT_FALSE(has(EventListenerTouchOneByOne::LISTENER_ID));
}

TEST_F(InputDelegateTest, ADisabledListenerIsForgotten)
{
    // The dispatcher frees a removed listener; one made next of the same kind usually takes its
    // place in memory. The delegate's destructor must leave that one alone.
    auto* controller = new RecordingController();
    // Made with new and never put in the pool by this test, so the release() further down is what
    // runs the destructor.
    controller->init();
    controller->setTouchEnabled(true);
    controller->setTouchEnabled(false);
    controller->setKeypadEnabled(true);
    controller->setKeypadEnabled(false);
    // Drops references the pool may still hold on the removed listeners. Without this their memory
    // could stay taken, and the new listeners could not land at the same addresses.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    auto* touch = EventListenerTouchAllAtOnce::create();
    // The callback is empty because the test asks only whether the listener stays registered.
    touch->onTouchesBegan = [](const std::vector<ax::Touch*>&, ax::Event*) {};
    // A fixed priority must not be 0, which the dispatcher reserves for scene graph listeners.
    director->getEventDispatcher()->addEventListenerWithFixedPriority(touch, 3);
    auto* keyboard = EventListenerKeyboard::create();
    keyboard->onKeyPressed = [](int32_t, ax::Event*) {};
    director->getEventDispatcher()->addEventListenerWithFixedPriority(keyboard, 3);
    // Runs the destructor while the new listeners are registered. If it removed listeners through
    // pointers kept from before the switch-off, one of the checks below could fail.
    controller->release();
    EXPECT_TRUE(has(EventListenerTouchAllAtOnce::LISTENER_ID));
    EXPECT_TRUE(has(EventListenerKeyboard::LISTENER_ID));

    // Destroyed while on, it takes its listeners with it.
    auto* live = new RecordingController();
    live->init();
    // Set before touch is switched on, so the first listener made is already the one-by-one kind.
    live->setTouchMode(1);
    live->setTouchEnabled(true);
    live->setAccelerometerEnabled(true);
    live->release();
    EXPECT_FALSE(has(EventListenerTouchOneByOne::LISTENER_ID));
    EXPECT_FALSE(has(EventListenerAcceleration::LISTENER_ID));
}

TEST_F(InputDelegateTest, NoDirectorIsMadeToRemoveFrom)
{
    // The Director's teardown took the dispatcher and its listeners; the delegate that outlives
    // it has nothing left to remove.
    auto* controller = new RecordingController();
    controller->init();
    controller->setKeypadEnabled(true);
    // The controller's keypad is still on here, so its destructor runs later with a listener it
    // once registered but no dispatcher to ask.
    ax::Director::destroyInstance();
    controller->release();
    // Director::getInstance() would create a Director just by being asked, so the check goes
    // through getExistingDirector().
    EXPECT_EQ(ax::getExistingDirector(), nullptr);
}

// Clicks and keys from the X server through the GLFW window and the GL view's input path.
class InputDelegateWindowTest : public vorn::test::WidgetWindowFixture
{
protected:
    // Returns the X window id as text, or an empty string if the window was not found in time. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value, so the
    // caller must test for empty.
    std::string openWindow()
    {
        auto* view = new ax::GLViewImpl();
        // The process id keeps the titles of concurrent test processes apart, and the ^ and $ in
        // the search rule out longer titles.
        const std::string title = fmt::format("vorn-input-delegate-{}", getpid());
        EXPECT_TRUE(view->initWithRect(title, ax::Rect(0, 0, 480, 320), 1.0f, false));
        ax::Director* director = ax::Director::getInstance();
        director->setGLView(view);
        // Gives up the reference from new; the director keeps its own.
        view->release();
        director->runWithScene(ax::Scene::create());
        // runWithScene only queues the scene, and the first frame makes it the running one.
        director->mainLoop(1.0f / 60.0f);
        std::string window;
        EXPECT_TRUE(pumpUntil(
            [&]
            {
                auto found =
                    runCommand("xdotool search --name " + shellQuote("^" + title + "$") + " 2>/dev/null");
                // Until the X server lists the window the search fails or prints nothing;
                // returning false makes pumpUntil try again.
                if (found.status != 0 || found.output.empty())
                    return false;
                window = vorn::test::splitLines(found.output).front();
                return true;
            },
            60.0));
        return window;
    }

    static void send(const std::string& window, const std::string& what)
    {
        const auto sent = runCommand("xdotool " + what + " 2>&1");
        // A failed ASSERT leaves only this function. The calling test goes on to its next wait,
        // with the failure already recorded.
        ASSERT_EQ(sent.status, 0) << window << ": " << sent.output;
    }
};

TEST_F(InputDelegateWindowTest, ClicksAndKeysReachTheHandlers)
{
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    const std::string window = openWindow();
    ASSERT_FALSE(window.empty());
    ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();

    RecordingController* controller = RecordingController::create();
    // The main loop clears the autorelease pool after a frame, so without this reference the
    // controller would be gone once pumping starts. The release() at the end of the test matches
    // it.
    controller->retain();
    // Toggled many times, each input keeps one listener: one click reaches the handler once.
    for (int i = 0; i < 20; ++i)
    {
        // The last pass, i = 19, switches both off, so the two calls after the loop make fresh
        // listeners.
        controller->setTouchEnabled(i % 2 == 0);
        controller->setKeypadEnabled(i % 2 == 0);
    }
    controller->setTouchEnabled(true);
    controller->setKeypadEnabled(true);

    send(window, "mousemove --window " + window + " 100 100 click 1");
    ASSERT_TRUE(pumpUntil([&] { return controller->journal.size() >= 2; }, 60.0));
    // Two listeners would have written "touches began 1" twice before the release arrived.
    EXPECT_EQ(controller->journal, (std::vector<std::string>{"touches began 1", "touches ended 1"}));

    controller->journal.clear();
    send(window, "key --window " + window + " a");
    ASSERT_TRUE(pumpUntil([&] { return controller->journal.size() >= 2; }, 60.0));
    ASSERT_EQ(controller->journal.size(), 2u);
    // The key's number is not fixed here; the test asks only that press and release carry the same
    // one.
    EXPECT_EQ(controller->journal[0].rfind("key pressed ", 0), 0u) << controller->journal[0];
    EXPECT_EQ(controller->journal[1], "key released " + controller->journal[0].substr(12));

    // One by one at priority -1, a claimed touch is swallowed: a listener at 10 never sees it.
    std::vector<std::string> lower;
    auto* below = EventListenerTouchOneByOne::create();
    below->onTouchBegan = [&](ax::Touch*, ax::Event*)
    {
        lower.push_back("began");
        // Claims the touch, so that "ended" follows "began" once touches get this far.
        return true;
    };
    below->onTouchEnded = [&](ax::Touch*, ax::Event*) { lower.push_back("ended"); };
    dispatcher->addEventListenerWithFixedPriority(below, 10);
    // Touch is still on, so this swaps the listener at once. Lower fixed priorities are served
    // first, which puts the controller at -1 ahead of the listener at 10.
    controller->setTouchMode(1);
    controller->journal.clear();
    send(window, "mousemove --window " + window + " 120 110 click 1");
    ASSERT_TRUE(pumpUntil([&] { return controller->journal.size() >= 2; }, 60.0));
    EXPECT_EQ(controller->journal, (std::vector<std::string>{"touch began", "touch ended"}));
    EXPECT_TRUE(lower.empty());

    // Unclaimed, the touch goes on down.
    controller->claim = false;
    controller->journal.clear();
    send(window, "mousemove --window " + window + " 130 120 click 1");
    // Waits on the lower listener, because the controller now writes just one line for the whole
    // click.
    ASSERT_TRUE(pumpUntil([&] { return lower.size() >= 2; }, 60.0));
    EXPECT_EQ(controller->journal, (std::vector<std::string>{"touch began"}));
    EXPECT_EQ(lower, (std::vector<std::string>{"began", "ended"}));

    controller->setTouchEnabled(false);
    controller->setKeypadEnabled(false);
    EXPECT_FALSE(dispatcher->hasEventListener(EventListenerTouchAllAtOnce::LISTENER_ID));
    EXPECT_FALSE(dispatcher->hasEventListener(EventListenerKeyboard::LISTENER_ID));
    controller->release();
}

} // namespace
