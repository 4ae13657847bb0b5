#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Every label registers two listeners of one id and removes them when it goes, so a scene
// of many labels adds and removes that many listeners of one id. The child half removes
// 200,000 under a CPU-time limit: a removal that scans or shifts the whole list ends it.
constexpr int kStallListeners = 300000;

enum class StallWhere
{
    Outside,    // no dispatch runs
    SameEvent,  // inside a dispatch of the listeners' own event
    OtherEvent, // inside a dispatch of another event
};

struct StallCase
{
    const char* name;
    StallWhere where;
    bool reverse;
};

const StallCase kStallCases[] = {
    {"outside, in creation order", StallWhere::Outside, false},
    {"outside, in reverse", StallWhere::Outside, true},
    {"inside its own event, in creation order", StallWhere::SameEvent, false},
    {"inside its own event, in reverse", StallWhere::SameEvent, true},
    {"inside another event, in creation order", StallWhere::OtherEvent, false},
    {"inside another event, in reverse", StallWhere::OtherEvent, true},
};

const char* stallChildCase()
{
    return std::getenv("VORN_EVENT_DISPATCHER_STALL_CHILD");
}

TEST(EventDispatcherStallChild, RemovingManyListenersOfOneIdStaysLinear)
{
    if (stallChildCase() == nullptr)
        GTEST_SKIP() << "run by EventDispatcherStallTest in a child";
    const int index = std::atoi(stallChildCase());
    ASSERT_GE(index, 0);
    ASSERT_LT(static_cast<size_t>(index), std::size(kStallCases));
    const StallCase& c = kStallCases[index];
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' checks make each step several times dearer; a quadratic removal still
    // takes minutes.
    const rlimit cpu{20, 25};
#else
    const rlimit cpu{4, 6};
#endif
    ASSERT_EQ(setrlimit(RLIMIT_CPU, &cpu), 0);

    auto* dispatcher = new ax::EventDispatcher();
    dispatcher->setEnabled(true);
    int calls = 0;
    std::vector<ax::EventListener*> listeners;
    listeners.reserve(kStallListeners);
    for (int i = 0; i < kStallListeners; ++i)
    {
        auto* listener = ax::EventListenerCustom::create("ping", [&calls](ax::EventCustom*) { ++calls; });
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
        listeners.push_back(listener);
    }
    auto removeAll = [&]
    {
        if (c.reverse)
            for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
                dispatcher->removeEventListener(*it);
        else
            for (ax::EventListener* listener : listeners)
                dispatcher->removeEventListener(listener);
    };

    if (c.where == StallWhere::Outside)
    {
        removeAll();
    }
    else
    {
        const char* hostEvent = c.where == StallWhere::SameEvent ? "ping" : "other";
        auto* host = ax::EventListenerCustom::create(hostEvent, [&](ax::EventCustom*) { removeAll(); });
        dispatcher->addEventListenerWithFixedPriority(host, -1);
        dispatcher->dispatchCustomEvent(hostEvent);
        EXPECT_EQ(calls, 0) << "a listener removed inside the dispatch gets nothing more";
        dispatcher->removeEventListener(host);
    }
    EXPECT_FALSE(dispatcher->hasEventListener("ping"));
    for (ax::EventListener* listener : listeners)
        ASSERT_FALSE(listener->isRegistered());
    ASSERT_EQ(listeners.front()->getReferenceCount(), 1u) << "only the autorelease pool holds it";
    ASSERT_EQ(listeners.back()->getReferenceCount(), 1u);

    // The list works on afterwards: one listener added back receives the event.
    dispatcher->addEventListenerWithFixedPriority(listeners[kStallListeners / 2], 1);
    dispatcher->dispatchCustomEvent("ping");
    EXPECT_EQ(calls, 1);
    dispatcher->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::Director::destroyInstance();
}

TEST(EventDispatcherStallTest, RemovingManyListenersOfOneIdEndsWithinTheChildsCpuLimit)
{
    if (stallChildCase() != nullptr)
        GTEST_SKIP() << "the parent's test";
    for (size_t i = 0; i < std::size(kStallCases); ++i)
    {
        SCOPED_TRACE(kStallCases[i].name);
        const auto result = vorn::test::runSelf("VORN_EVENT_DISPATCHER_STALL_CHILD=" + std::to_string(i),
                                                "EventDispatcherStallChild.*");
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    }
}

} // namespace
