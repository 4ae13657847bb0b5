#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventAcceleration.h"
#include "engine/base/EventController.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventFocus.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerAcceleration.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/EventListenerFocus.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerMouse.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventMouse.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Listeners are driven through a dispatcher of their own, as the engine drives them.
class EventsTest : public ::testing::Test
{
protected:
    void SetUp() override { dispatcher->setEnabled(true); }
    void TearDown() override
    {
        dispatcher->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // Dispatch asks the Director for its running scene, which makes one.
        ax::Director::destroyInstance();
    }
    void deliver(ax::EventListener* listener, ax::Event* event)
    {
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
        dispatcher->dispatchEvent(event);
        dispatcher->removeEventListener(listener);
    }

    ax::EventDispatcher* dispatcher = new ax::EventDispatcher();
};

TEST_F(EventsTest, TouchFirstInfoSetsAllPointsThenKeepsStart)
{
    ax::Touch touch;
    touch.setTouchInfo(3, 10.0f, 20.0f, 1);
    EXPECT_EQ(touch.getID(), 3);
    EXPECT_EQ(touch.getTouchType(), 1);
    EXPECT_EQ(touch.getStartLocationInView(), ax::Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch.getPreviousLocationInView(), ax::Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch.getLocationInView(), ax::Vec2(10.0f, 20.0f));

    touch.setTouchInfo(3, 15.0f, 25.0f, 0.5f, 2.0f);
    EXPECT_EQ(touch.getStartLocationInView(), ax::Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch.getPreviousLocationInView(), ax::Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch.getLocationInView(), ax::Vec2(15.0f, 25.0f));
    EXPECT_FLOAT_EQ(touch.getCurrentForce(), 0.5f);
    EXPECT_FLOAT_EQ(touch.getMaxForce(), 2.0f);
    EXPECT_EQ(touch.getTouchType(), 1) << "the force form keeps the touch type";

    touch.setTouchInfo(4, 1.0f, 2.0f);
    EXPECT_EQ(touch.getID(), 4);
    EXPECT_EQ(touch.getPreviousLocationInView(), ax::Vec2(15.0f, 25.0f));
    EXPECT_FLOAT_EQ(touch.getCurrentForce(), 0.0f);
    EXPECT_FLOAT_EQ(touch.getMaxForce(), 0.0f);
    EXPECT_EQ(touch.getTouchType(), 0);

    touch.setTouchInfo(4, 1.0f, 2.0f, 0.7f, 1.0f);
    touch.setTouchInfo(4, 3.0f, 4.0f, 1);
    EXPECT_FLOAT_EQ(touch.getCurrentForce(), 0.0f) << "the touch-type form clears the forces";
    EXPECT_EQ(touch.getTouchType(), 1);
}

TEST_F(EventsTest, MouseFirstInfoCapturesStartButNotPrevious)
{
    ax::EventMouse event(ax::EventMouse::MouseEventType::MOUSE_MOVE);
    EXPECT_EQ(event.getType(), ax::Event::Type::MOUSE);
    EXPECT_EQ(event.getMouseButton(), ax::EventMouse::MouseButton::BUTTON_UNSET);

    event.setMouseInfo(5.0f, 6.0f, ax::EventMouse::MouseButton::BUTTON_RIGHT);
    EXPECT_EQ(event.getStartLocationInView(), ax::Vec2(5.0f, 6.0f));
    EXPECT_EQ(event.getLocationInView(), ax::Vec2(5.0f, 6.0f));
    EXPECT_EQ(event.getPreviousLocationInView(), ax::Vec2(0.0f, 0.0f));
    EXPECT_EQ(event.getMouseButton(), ax::EventMouse::MouseButton::BUTTON_RIGHT);

    event.setMouseInfo(7.0f, 8.0f, ax::EventMouse::MouseButton::BUTTON_LEFT);
    EXPECT_EQ(event.getStartLocationInView(), ax::Vec2(5.0f, 6.0f));
    EXPECT_EQ(event.getPreviousLocationInView(), ax::Vec2(5.0f, 6.0f));
    EXPECT_EQ(event.getLocationInView(), ax::Vec2(7.0f, 8.0f));

    event.setScrollData(1.5f, -2.5f);
    EXPECT_FLOAT_EQ(event.getScrollX(), 1.5f);
    EXPECT_FLOAT_EQ(event.getScrollY(), -2.5f);
}

TEST_F(EventsTest, EventsCarryTheirTypeAndFields)
{
    ax::EventTouch touchEvent;
    EXPECT_EQ(touchEvent.getType(), ax::Event::Type::TOUCH);
    EXPECT_EQ(touchEvent.getTouches().capacity(), 15u);
    EXPECT_FALSE(touchEvent.isStopped());
    touchEvent.stopPropagation();
    EXPECT_TRUE(touchEvent.isStopped());
    EXPECT_EQ(touchEvent.getCurrentTarget(), nullptr);

    ax::EventCustom custom("game_event");
    EXPECT_EQ(custom.getType(), ax::Event::Type::CUSTOM);
    EXPECT_EQ(custom.getEventName(), "game_event");
    EXPECT_EQ(custom.getUserData(), nullptr);

    ax::EventController keyEvent(1, nullptr, 42);
    EXPECT_EQ(keyEvent.getType(), ax::Event::Type::GAME_CONTROLLER);
    EXPECT_TRUE(keyEvent.isConnected());
    EXPECT_EQ(keyEvent.getKeyCode(), 42);
    ax::EventController connectEvent(0, nullptr, false);
    EXPECT_FALSE(connectEvent.isConnected());
    EXPECT_EQ(connectEvent.getKeyCode(), 0);
}

TEST_F(EventsTest, KeyboardListenerRoutesByPressedFlag)
{
    std::vector<std::string> calls;
    auto* listener = ax::EventListenerKeyboard::create();
    EXPECT_FALSE(listener->checkAvailable());
    listener->onKeyPressed = [&](int32_t code, ax::Event*)
    { calls.push_back("pressed " + std::to_string(code)); };
    EXPECT_TRUE(listener->checkAvailable());

    ax::EventKeyboard pressed(124, true);
    ax::EventKeyboard released(125, false);
    deliver(listener, &pressed);
    deliver(listener, &released); // no released callback: ignored
    listener->onKeyReleased = [&](int32_t code, ax::Event*)
    { calls.push_back("released " + std::to_string(code)); };
    deliver(listener, &released);
    EXPECT_EQ(calls, (std::vector<std::string>{"pressed 124", "released 125"}));
}

TEST_F(EventsTest, MouseListenerRoutesByMouseEventType)
{
    std::vector<std::string> calls;
    auto* listener = ax::EventListenerMouse::create();
    EXPECT_TRUE(listener->checkAvailable()) << "a mouse listener is accepted with no callback";
    listener->onMouseDown = [&](ax::EventMouse*) { calls.push_back("down"); };
    listener->onMouseUp = [&](ax::EventMouse*) { calls.push_back("up"); };
    listener->onMouseMove = [&](ax::EventMouse*) { calls.push_back("move"); };
    listener->onMouseScroll = [&](ax::EventMouse*) { calls.push_back("scroll"); };

    using T = ax::EventMouse::MouseEventType;
    for (T type : {T::MOUSE_NONE, T::MOUSE_DOWN, T::MOUSE_UP, T::MOUSE_MOVE, T::MOUSE_SCROLL})
    {
        ax::EventMouse event(type);
        deliver(listener, &event);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up", "move", "scroll"}));
}

TEST_F(EventsTest, FocusAndAccelerationListenersPassTheirData)
{
    auto* losing = reinterpret_cast<ax::ui::Widget*>(0x10);
    auto* getting = reinterpret_cast<ax::ui::Widget*>(0x20);
    ax::ui::Widget* seenLosing = nullptr;
    ax::ui::Widget* seenGetting = nullptr;
    auto* focus = ax::EventListenerFocus::create();
    EXPECT_FALSE(focus->checkAvailable());
    focus->onFocusChanged = [&](ax::ui::Widget* a, ax::ui::Widget* b)
    {
        seenLosing = a;
        seenGetting = b;
    };
    ax::EventFocus focusEvent(losing, getting);
    deliver(focus, &focusEvent);
    EXPECT_EQ(seenLosing, losing);
    EXPECT_EQ(seenGetting, getting);

    auto* acceleration = ax::EventListenerAcceleration::create();
    EXPECT_TRUE(acceleration->checkAvailable());
    ax::Acceleration reading;
    reading.x = 0.25;
    ax::EventAcceleration accelerationEvent(reading);
    deliver(acceleration, &accelerationEvent); // no callback: nothing happens
    double seenX = 0.0;
    acceleration->onAccelerationEvent = [&](ax::Acceleration* acc, ax::Event*) { seenX = acc->x; };
    deliver(acceleration, &accelerationEvent);
    EXPECT_DOUBLE_EQ(seenX, 0.25);
}

TEST_F(EventsTest, ListenerIdsAndTypes)
{
    struct Case
    {
        ax::EventListener* listener;
        ax::EventListener::Type type;
        const char* id;
    };
    const Case cases[] = {
        {ax::EventListenerTouchOneByOne::create(), ax::EventListener::Type::TOUCH_ONE_BY_ONE,
         "__ax_touch_one_by_one"},
        {ax::EventListenerTouchAllAtOnce::create(), ax::EventListener::Type::TOUCH_ALL_AT_ONCE,
         "__ax_touch_all_at_once"},
        {ax::EventListenerKeyboard::create(), ax::EventListener::Type::KEYBOARD, "__ax_keyboard"},
        {ax::EventListenerMouse::create(), ax::EventListener::Type::MOUSE, "__ax_mouse"},
        {ax::EventListenerAcceleration::create(), ax::EventListener::Type::ACCELERATION, "__ax_acceleration"},
        {ax::EventListenerFocus::create(), ax::EventListener::Type::FOCUS, "__ax_focus_event"},
        {ax::EventListenerCustom::create("network", [](ax::EventCustom*) {}), ax::EventListener::Type::CUSTOM,
         "network"},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.listener, nullptr) << c.id;
        EXPECT_EQ(c.listener->getType(), c.type) << c.id;
        EXPECT_EQ(c.listener->getListenerID(), c.id);
        EXPECT_FALSE(c.listener->isRegistered()) << c.id;
        EXPECT_TRUE(c.listener->isEnabled()) << c.id;
        EXPECT_FALSE(c.listener->isPaused()) << c.id;
        ax::EventListener* copy = c.listener->clone();
        ASSERT_NE(copy, nullptr) << c.id;
        EXPECT_EQ(copy->getType(), c.type) << c.id;
        EXPECT_EQ(copy->getListenerID(), c.id);
    }
}

TEST_F(EventsTest, OneByOneCloneKeepsSwallowAndClaimedTouches)
{
    auto* listener = ax::EventListenerTouchOneByOne::create();
    EXPECT_FALSE(listener->checkAvailable());
    int began = 0;
    listener->onTouchBegan = [&](ax::Touch*, ax::Event*)
    {
        ++began;
        return true;
    };
    EXPECT_TRUE(listener->checkAvailable());
    listener->setSwallowTouches(true);
    ax::Touch touch;
    ax::EventTouch began0;
    began0.addTouch(&touch);
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    dispatcher->dispatchEvent(&began0);
    ASSERT_EQ(listener->getClaimedTouches(), std::vector<ax::Touch*>{&touch});

    auto* copy = listener->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isSwallowTouches());
    EXPECT_EQ(copy->getClaimedTouches(), std::vector<ax::Touch*>{&touch});
    EXPECT_TRUE(copy->checkAvailable());
    copy->onTouchBegan(&touch, nullptr);
    EXPECT_EQ(began, 2);
}

TEST_F(EventsTest, AllAtOnceAndCustomAvailability)
{
    auto* all = ax::EventListenerTouchAllAtOnce::create();
    EXPECT_FALSE(all->checkAvailable());
    all->onTouchesCancelled = [](const std::vector<ax::Touch*>&, ax::Event*) {};
    EXPECT_TRUE(all->checkAvailable());

    EXPECT_FALSE(ax::EventListenerCustom::create("x", nullptr)->checkAvailable());
    std::string seen;
    auto* custom =
        ax::EventListenerCustom::create("x", [&](ax::EventCustom* e) { seen = e->getEventName(); });
    EXPECT_TRUE(custom->checkAvailable());
    auto* copy = custom->clone();
    ax::EventCustom event("x");
    deliver(copy, &event);
    EXPECT_EQ(seen, "x");
}

} // namespace
