#include "engine/base/Director.h"

#include "engine/base/EventDispatcher.h"
#include "engine/base/Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ax::Director;

// Hooks run once, in the order registered, before anything of the Director goes: each can
// still reach the scheduler and the dispatcher. A name registered again keeps its place and
// runs only its newest hook.
TEST(DirectorShutdownHookTest, HooksRunFirstInOrderOnce)
{
    std::vector<std::string> ran;
    Director* director = Director::getInstance();
    auto hook = [&ran, director](const std::string& name)
    {
        return [&ran, director, name]()
        {
            ran.push_back(name);
            // What a service's teardown does: unschedule itself, remove its listeners.
            ASSERT_NE(director->getScheduler(), nullptr);
            director->getScheduler()->unscheduleAllForTarget(&ran);
            ASSERT_NE(director->getEventDispatcher(), nullptr);
            director->getEventDispatcher()->removeCustomEventListeners("none");
        };
    };
    director->getScheduler()->scheduleForever([](float) {}, &ran, 0, false, "#");
    director->addShutdownHook("first", hook("first (replaced)"));
    director->addShutdownHook("second", hook("second"));
    director->addShutdownHook("first", hook("first"));
    director->addShutdownHook("empty", nullptr);
    Director::destroyInstance();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));

    // The hooks belonged to the Director that went; a new one starts without them.
    Director::getInstance();
    Director::destroyInstance();
    EXPECT_EQ(ran.size(), 2u);
}
