/*
 * Posts messages to the listener hub, dispatches them and compares what recording listeners heard.
 * Listeners are registered through the fixture's listen(), which notes them so that TearDown can
 * take them off again. The hub is one shared instance, so the fixture empties its queue before and
 * after a test; a message left behind could otherwise reach the next test's listeners. Replaced
 * global allocation operators feed a per-thread counter, which one test switches on to show that
 * steady traffic needs no heap.
 */
#include "game/resources/VKListenerHub.h"
#include "game/resources/IVKListener.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

// Counts the heap allocations of the thread that switched counting on; the whole program
// shares these operators, which otherwise only forward to malloc. Every plain form is replaced
// (array and nothrow ones too: the library's temporary buffers come through nothrow new), so
// that everything the delete here frees was allocated here. The aligned forms stay the
// library's, pairs of their own.
namespace
{
// Per thread, so allocations of other threads neither count nor race with the counter.
thread_local bool hubTestCounting = false;
thread_local long hubTestAllocations = 0;
} // namespace

[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The other forms of new end up here, so an allocation is counted once whichever form asked
    // for it.
    if (hubTestCounting)
        ++hubTestAllocations;
    // malloc(0) may return null, which the throwing form would take for a failed allocation.
    return std::malloc(size ? size : 1);
}

[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (void* p = operator new(size, std::nothrow))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return operator new(size);
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace
{

// bytes is a copy taken during the delivery, so a test can check it after the dispatch. nullData
// is kept apart because a null payload and an empty one both leave bytes empty.
struct HubHeard
{
    int32_t id;
    bool nullData;
    int32_t length;
    std::string bytes;
};

// Records every message; an optional action runs inside each delivery.
class HubRecorder : public IVKListener
{
public:
    bool OnMessage(int32_t id, const void* data, int32_t length) override
    {
        heard.push_back(
            {id, data == nullptr, length,
             data ? std::string(static_cast<const char*>(data), static_cast<size_t>(length)) : ""});
        // Runs after the message is recorded, so a listener that unregisters itself here has still
        // counted this one.
        if (action)
            action();
        return true;
    }
    std::vector<HubHeard> heard;
    std::function<void()> action;
};

class VKListenerHubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hub = VKListenerHub::GetInstance();
        drain();
    }
    void TearDown() override
    {
        // The recorders are locals of the test body and are gone by now, so the registrations must
        // go before drain() dispatches again. The inner loop removes until the hub reports nothing
        // left, which covers double registrations and those the test removed itself.
        for (auto& [listener, id] : registered)
            while (hub->RemoveListener(listener, id))
            {
            }
        drain();
    }
    // Whatever earlier tests left queued goes to nobody.
    void drain()
    {
        // A dispatch hands out a limited number of messages, so one call may not empty the queue;
        // 100 calls at 100 messages clear up to 10000.
        for (int i = 0; i < 100; ++i)
            hub->Dispatch();
    }
    void listen(IVKListener* listener, int32_t id)
    {
        hub->AddListener(listener, id);
        registered.emplace_back(listener, id);
    }
    static int32_t firstInt(const HubHeard& message)
    {
        int32_t value = 0;
        std::memcpy(&value, message.bytes.data(), sizeof(value));
        return value;
    }

    VKListenerHub* hub = nullptr;
    std::vector<std::pair<IVKListener*, int32_t>> registered;
};

TEST_F(VKListenerHubTest, AHundredMessagesADispatchInPostingOrder)
{
    HubRecorder recorder;
    listen(&recorder, DownloadProgress);
    for (int32_t i = 0; i < 250; ++i)
        hub->Post(DownloadProgress, &i, sizeof(i));
    // Running totals for 250 messages at 100 a call: 100, 200, then the last 50, and a fourth call
    // that finds the queue empty.
    const size_t expected[] = {100, 200, 250, 250};
    for (size_t total : expected)
    {
        hub->Dispatch();
        EXPECT_EQ(recorder.heard.size(), total);
    }
    for (int32_t i = 0; i < 250; ++i)
        ASSERT_EQ(firstInt(recorder.heard[i]), i);
}

TEST_F(VKListenerHubTest, PayloadsAreCopiesAndEmptyOnesAreNull)
{
    HubRecorder recorder;
    listen(&recorder, Downloaded);
    listen(&recorder, ResourceMgrReady);
    char buffer[16] = "first";
    hub->Post(Downloaded, buffer, sizeof(buffer));
    // Overwritten before the dispatch: the message must still read "first", which shows that Post
    // took the bytes at the call.
    std::memset(buffer, 'x', sizeof(buffer));
    hub->Post(ResourceMgrReady, buffer, 0);
    hub->Post(ResourceMgrReady, buffer, -3);
    // No listener for this id: consumed all the same.
    hub->Post(LoadFailed, buffer, sizeof(buffer));
    hub->Dispatch();
    ASSERT_EQ(recorder.heard.size(), 3u);
    // The length 16 is given because the string would otherwise end at its first NUL: 5 letters
    // and the 11 zero bytes that fill the rest of the array.
    EXPECT_EQ(recorder.heard[0].bytes, std::string("first\0\0\0\0\0\0\0\0\0\0\0", 16));
    for (int i : {1, 2})
    {
        EXPECT_EQ(recorder.heard[i].id, ResourceMgrReady);
        EXPECT_TRUE(recorder.heard[i].nullData);
        EXPECT_EQ(recorder.heard[i].length, 0);
    }
}

TEST_F(VKListenerHubTest, TwiceRegisteredHearsTwiceAndOneRemovalRemovesOne)
{
    HubRecorder recorder;
    listen(&recorder, DownloadStarted);
    listen(&recorder, DownloadStarted);
    hub->PostName(DownloadStarted, 4, "maps/a.map");
    hub->Dispatch();
    EXPECT_EQ(recorder.heard.size(), 2u);
    EXPECT_TRUE(hub->RemoveListener(&recorder, DownloadStarted));
    hub->PostName(DownloadStarted, 4, "maps/a.map");
    hub->Dispatch();
    EXPECT_EQ(recorder.heard.size(), 3u);
    EXPECT_TRUE(hub->RemoveListener(&recorder, DownloadStarted));
    EXPECT_FALSE(hub->RemoveListener(&recorder, DownloadStarted));
    EXPECT_FALSE(hub->RemoveListener(&recorder, 12345));
}

TEST_F(VKListenerHubTest, MessageLayoutsCutTheirTexts)
{
    HubRecorder recorder;
    for (int32_t id : {DownloadStarted, DownloadProgress, DownloadFailed})
        listen(&recorder, id);
    const std::string longName(300, 'n');
    const std::string longText(600, 't');
    hub->PostName(DownloadStarted, 105, longName.c_str());
    // The expected total is above 4294967295, so a 32-bit field would lose its high part.
    hub->PostProgress(2, 10, 30, 5000000000LL, "sound/a.mp3");
    hub->PostError(DownloadFailed, 7, -3, longName.c_str(), longText.c_str());
    hub->Dispatch();
    ASSERT_EQ(recorder.heard.size(), 3u);

    ResourceNameMessage name;
    // The length is checked before the memcpy, so the copy cannot read past the recorded bytes.
    // The name field holds 255 characters and a NUL, so 300 characters arrive as 255.
    ASSERT_EQ(recorder.heard[0].length, static_cast<int32_t>(sizeof(name)));
    std::memcpy(&name, recorder.heard[0].bytes.data(), sizeof(name));
    EXPECT_EQ(name.kind, 105);
    EXPECT_EQ(std::string(name.name), std::string(255, 'n'));
    EXPECT_EQ(name.name[255], '\0');

    ResourceProgressMessage progress;
    ASSERT_EQ(recorder.heard[1].length, static_cast<int32_t>(sizeof(progress)));
    std::memcpy(&progress, recorder.heard[1].bytes.data(), sizeof(progress));
    EXPECT_EQ(progress.kind, 2);
    EXPECT_EQ(progress.receivedSinceReport, 10);
    EXPECT_EQ(progress.receivedTotal, 30);
    EXPECT_EQ(progress.expectedTotal, 5000000000LL);
    EXPECT_STREQ(progress.name, "sound/a.mp3");
    // Zero-filled behind the text.
    EXPECT_EQ(std::string(progress.name + 11, 245), std::string(245, '\0'));

    ResourceErrorMessage error;
    ASSERT_EQ(recorder.heard[2].length, static_cast<int32_t>(sizeof(error)));
    std::memcpy(&error, recorder.heard[2].bytes.data(), sizeof(error));
    EXPECT_EQ(error.kind, 7);
    EXPECT_EQ(error.code, -3);
    EXPECT_EQ(std::string(error.name), std::string(255, 'n'));
    EXPECT_EQ(std::string(error.text), std::string(511, 't'));
}

TEST_F(VKListenerHubTest, AListenerRemovedDuringADeliveryIsNotCalled)
{
    // The first listener drops the second (as a scene object destroyed by a script would be)
    // and unregisters itself; both take effect at once.
    HubRecorder first;
    HubRecorder second;
    HubRecorder third;
    listen(&first, Downloaded);
    listen(&second, Downloaded);
    listen(&third, Downloaded);
    first.action = [&]
    {
        hub->RemoveListener(&second, Downloaded);
        hub->RemoveListener(&first, Downloaded);
    };
    hub->PostName(Downloaded, 0, "a/1.png");
    hub->PostName(Downloaded, 0, "a/2.png");
    hub->Dispatch();
    // The first listener hears one message and leaves, the second is removed before its turn in
    // that same delivery, and the third hears both.
    EXPECT_EQ(first.heard.size(), 1u);
    EXPECT_TRUE(second.heard.empty());
    EXPECT_EQ(third.heard.size(), 2u);
}

TEST_F(VKListenerHubTest, APayloadLargerThanAPoolBlockIsRefused)
{
    HubRecorder recorder;
    listen(&recorder, DownloadFailed);
    std::vector<char> big(MemoryPool::kMaxPayload + 1, 'b');
    vorn::test::LogCapture capture;
    hub->Post(DownloadFailed, big.data(), static_cast<int32_t>(big.size()));
    // kMaxPayload is 40948 here: one byte more is refused with a log line and not delivered, while
    // exactly that many bytes still go through below.
    EXPECT_TRUE(capture.contains("VKListenerHub::Post: message 4 of 40949 bytes is larger than a pool block"))
        << capture.text();
    hub->Post(DownloadFailed, big.data(), MemoryPool::kMaxPayload);
    hub->Dispatch();
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].length, MemoryPool::kMaxPayload);
}

// Hears everything and keeps nothing, so only the hub can allocate.
class HubQuietListener : public IVKListener
{
public:
    bool OnMessage(int32_t, const void*, int32_t) override
    {
        ++heard;
        return true;
    }
    long heard = 0;
};

TEST_F(VKListenerHubTest, SteadyPostingAndDispatchingAllocateNothing)
{
    HubQuietListener quiet;
    listen(&quiet, DownloadProgress);
    listen(&quiet, DownloadFailed);
    auto round = [&]
    {
        for (int i = 0; i < 150; ++i)
        {
            hub->PostProgress(0, i, i, 1000, "res/a.png");
            hub->PostError(DownloadFailed, 0, -3, "res/a.png", "boom");
        }
        // A round posts 300 messages and three dispatches of 100 take them all, so the queue ends
        // as empty as it began and need not grow in later rounds.
        for (int i = 0; i < 3; ++i)
            hub->Dispatch();
    };
    // The first round makes the pool's blocks and the queue's storage.
    round();
    hubTestAllocations = 0;
    hubTestCounting = true;
    for (int i = 0; i < 5; ++i)
        round();
    // Switched off before the checks, as the test macros may allocate too.
    hubTestCounting = false;
    EXPECT_EQ(quiet.heard, 6 * 300);
    EXPECT_EQ(hubTestAllocations, 0);
}

TEST_F(VKListenerHubTest, PostsFromAnotherThreadKeepTheirOrder)
{
    HubRecorder recorder;
    listen(&recorder, DownloadProgress);
    constexpr int32_t kCount = 2000;
    std::atomic<bool> done{false};
    std::thread poster(
        [&]
        {
            for (int32_t i = 0; i < kCount; ++i)
                hub->Post(DownloadProgress, &i, sizeof(i));
            done = true;
        });
    // Posting runs on the other thread while Dispatch, and with it the recorder, stays on this
    // one, so the heard list needs no lock.
    while (!done || recorder.heard.size() < static_cast<size_t>(kCount))
    {
        // Read before the delivery: a poster that ends during it may have queued more.
        const bool posterEnded = done;
        const size_t before = recorder.heard.size();
        hub->Dispatch();
        ASSERT_LE(recorder.heard.size() - before, VKListenerHub::kMaxDispatch);
        // Once the poster had ended and a dispatch still brought nothing, no more can come.
        // Leaving here turns a lost message into a failed count below instead of an endless loop.
        if (posterEnded && recorder.heard.size() == before)
            break;
    }
    poster.join();
    ASSERT_EQ(recorder.heard.size(), static_cast<size_t>(kCount));
    for (int32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(firstInt(recorder.heard[i]), i);
}

TEST_F(VKListenerHubTest, ADispatchFromInsideADeliveryDeliversNothingMore)
{
    HubRecorder recorder;
    listen(&recorder, Loaded);
    // The first nested call comes while the second map is still queued. It must leave a log line,
    // and the count must still end at 2, with no message lost or repeated.
    recorder.action = [&] { hub->Dispatch(); };
    vorn::test::LogCapture capture;
    hub->PostName(Loaded, 100, "maps/1.map");
    hub->PostName(Loaded, 100, "maps/2.map");
    hub->Dispatch();
    EXPECT_EQ(recorder.heard.size(), 2u);
    EXPECT_TRUE(capture.contains("VKListenerHub::Dispatch: called from inside a delivery")) << capture.text();
}

} // namespace
