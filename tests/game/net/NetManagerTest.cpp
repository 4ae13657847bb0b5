/*
 * Checks the socket manager's worker thread, its registration of connections, its log and the
 * time-of-day helper. The worker is watched from outside: by its thread name under /proc, and by a
 * pass observer that receives each pass's dt on the worker's thread. One test replaces the manager
 * with a list of its own to see what a connection asks of it. The manager, its clocks and the TZ
 * variable outlive a test, so tests that change an observer, interval, clock or log callback put
 * it back before they end.
 */
#include "tests/game/net/NetTestSupport.h"

#include <dirent.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test::net
{
namespace
{

// Another implementation of the interface: the manager keeps only its own class.
class ForeignConnection : public IVKSocketTCP
{
public:
    // The fixed answers only make the class complete; its test hands the object to AddSocket and
    // RemoveSocket and calls none of these itself.
    bool ConnectHosts(const std::vector<std::string>&, uint16_t) override { return false; }
    bool Connect(const std::string&, uint16_t) override { return false; }
    void SetPublicIP(uint32_t) override {}
    void SetSocketID(uint32_t) override {}
    int SetDetectHeartTime(int) override { return 5; }
    int64_t GetNetStatus() override { return 0; }
    bool IsConnected() override { return false; }
    int ClientClose() override { return -1; }
    bool SetClientParam(uint16_t, uint16_t, uint16_t, uint16_t) override { return true; }
    bool SendFirstMessageString() override { return false; }
    bool SendVerifyMessageString(int) override { return false; }
    bool SendHardCodeString() override { return false; }
    bool SendGameServerFirstMessage(const std::string&, const std::string&, int) override { return false; }
    bool SendDataString(const void*, const void*, int32_t) override { return true; }
    bool SendDataString(const void*) override { return false; }
    bool SendGameData(int32_t, const void*, const void*, int32_t) override { return true; }
    bool SendGameData(int32_t, const void*) override { return false; }
    bool SendGameDataPb(const void*, uint16_t, uint16_t) override { return false; }
    uint16_t GetSecretKey(uint16_t) override { return 0; }
    bool Release() override { return true; }
    std::string PrintInfo() override { return {}; }
    void SetListener(IVKSocketListener*) override {}
    void SetConnectSuccessCall(ConnectSuccessCall) override {}
    void SetConnectFailedCall(StatusCall) override {}
    void SetShutDownCall(StatusCall) override {}
    void SetReadMessageCall(ReadMessageCall) override {}
    void Reset() override {}
};

// Counts this process's threads by the name in each task's comm file. Linux keeps at most 15
// characters of a thread name, and this one has 13, so the comparison sees it whole. The result is
// 0 if the directory can't be opened.
size_t workerThreads()
{
    size_t count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    while (dirent* entry = ::readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        // A thread may end between readdir and this open; the name then stays empty and adds
        // nothing.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        count += name == "vk-net-worker" ? 1 : 0;
    }
    ::closedir(tasks);
    return count;
}

class GameNetManagerTest : public GameNetFixture
{
};

TEST_F(GameNetManagerTest, StartsOneWorkerOnly)
{
    VKSocketManager* manager = VKSocketManager::GetInstance();
    EXPECT_FALSE(manager->Start()); // the fixture started it
    EXPECT_TRUE(waitFor([] { return workerThreads() == 1; }));
    EXPECT_FALSE(manager->Start());
    EXPECT_EQ(workerThreads(), 1u);
}

// Stop while the worker waits out a pass a minute long: the worker ends at once, and a start
// after it has one worker that steps the connections as before.
TEST_F(GameNetManagerTest, StopEndsAWorkerThatWaitsForWork)
{
    GamePeer peer(dir, "echo");
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connection->Connect("127.0.0.1", peer.port()));
    ASSERT_TRUE(pump([&] { return recorder.count("connected") == 1; }));
    VKSocketManager* manager = VKSocketManager::GetInstance();
    std::atomic<int> passes{0};
    // Set before the interval, so that the pass which the change of interval wakes is counted.
    // After that pass the worker would sleep for 60 seconds.
    manager->SetPassObserver([&](float) { ++passes; });
    manager->SetPassInterval(60000);
    ASSERT_TRUE(waitFor([&] { return passes.load() >= 1; }));
    // The observer refers to the local counter, so it must be gone before the test returns.
    manager->SetPassObserver({});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager->Stop());
    // Kept in a variable and asserted only after the restart; a failure here would otherwise leave
    // later tests without a worker and with a pass of a minute.
    const bool ended = waitFor([] { return workerThreads() == 0; });
    const auto took = std::chrono::steady_clock::now() - start;
    manager->SetPassInterval(0);
    ASSERT_TRUE(manager->Start());
    ASSERT_TRUE(ended);
    // Five seconds is far below the 60 of the pass, so only a worker woken by Stop can meet it.
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(waitFor([] { return workerThreads() == 1; }));
    // The connection was made before Stop and is not registered again; its echo shows that the new
    // worker steps it.
    const std::string bytes = messageBytes(4, 40, 3);
    ASSERT_TRUE(connection->SendGameDataPb(bytes.data(), 4, 40));
    EXPECT_TRUE(pump([&] { return recorder.count("message 4 40") == 1; }));
    EXPECT_EQ(connection->ClientClose(), 0);
}

TEST_F(GameNetManagerTest, AnIdleWorkerWaitsAndItsFirstStepAfterARegistrationGetsDtZero)
{
    VKSocketManager* manager = VKSocketManager::GetInstance();
    // The semaphore counts the registrations earlier tests made while the worker ran, and the
    // worker spends one pass on each before it waits: those are spent first.
    ASSERT_TRUE(waitFor([&] { return manager->IsWorkerWaiting(); }));
    // Guards the vector, which the observer fills on the worker's thread while the test reads it.
    std::mutex mutex;
    std::vector<float> passes;
    manager->SetPassObserver(
        [&](float dt)
        {
            std::lock_guard lock(mutex);
            passes.push_back(dt);
        });
    ASSERT_TRUE(waitFor([&] { return manager->IsWorkerWaiting(); }));
    {
        std::lock_guard lock(mutex);
        EXPECT_LE(passes.size(), 2u);
        // Drops the passes seen so far, so that passes[0] below is the one the registration wakes.
        passes.clear();
    }
    // Time jumps while it waits; the wake-up pass still gets 0.
    clockOffsetSeconds += 100;
    EventRecorder recorder;
    makeConnection(recorder);
    ASSERT_TRUE(waitFor(
        [&]
        {
            std::lock_guard lock(mutex);
            return passes.size() >= 2;
        }));
    manager->SetPassObserver({});
    // Had the wait been measured, this would be about 100. The second pass must not carry the jump
    // either, hence the bound of 50 below.
    EXPECT_EQ(passes[0], 0.0f);
    EXPECT_LT(passes[1], 50.0f);
}

TEST_F(GameNetManagerTest, RegistersOnlyItsOwnConnectionClass)
{
    VKSocketManager* manager = VKSocketManager::GetInstance();
    ForeignConnection foreign;
    // Refusal depends on the class alone: a foreign object gets false from both calls, while the
    // manager's own class gets true from RemoveSocket even when it is not registered.
    EXPECT_FALSE(manager->AddSocket(&foreign));
    EXPECT_TRUE(capture.contains("VKSocketManager::AddSocket: the connection is not a VKSocketTCP"));
    EXPECT_FALSE(manager->RemoveSocket(&foreign));

    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    EXPECT_TRUE(manager->RemoveSocket(connection));
    EXPECT_TRUE(manager->RemoveSocket(connection)); // not registered any more: still true
    EXPECT_TRUE(manager->AddSocket(connection));
}

// A list of the test's own: what a connection asks of whoever it was given at creation.
class RecordingSocketList : public IVKSocketList
{
public:
    bool AddSocket(IVKSocketTCP* connection) override
    {
        // The lock is tested during the call itself, so each entry tells whether the caller held
        // it at that moment.
        calls.push_back({"add", connection, heldElsewhere()});
        return true;
    }
    bool RemoveSocket(IVKSocketTCP* connection) override
    {
        calls.push_back({"remove", connection, heldElsewhere()});
        return true;
    }
    std::recursive_mutex& SocketListLock() override
    {
        ++lockAsked;
        return lock;
    }
    // Whether another thread finds the lock taken.
    bool heldElsewhere()
    {
        bool taken = false;
        // The mutex is recursive, so try_lock on the holder's own thread would succeed. A second
        // thread has to try, and the join makes its answer readable here.
        std::thread(
            [&]
            {
                taken = !lock.try_lock();
                if (!taken)
                    lock.unlock();
            })
            .join();
        return taken;
    }

    struct Call
    {
        std::string what;
        IVKSocketTCP* connection;
        bool locked;
    };
    std::vector<Call> calls;
    int lockAsked = 0;
    std::recursive_mutex lock;
};

TEST_F(GameNetManagerTest, AConnectionRegistersWithAndLocksTheListItIsGiven)
{
    RecordingSocketList list;
    auto* connection = new VKSocketTCP(list);
    // The constructor itself registers, so the entry is there before any other call on the
    // connection.
    ASSERT_EQ(list.calls.size(), 1u);
    EXPECT_EQ(list.calls[0].what, "add");
    EXPECT_EQ(list.calls[0].connection, connection);
    const int asked = list.lockAsked;
    connection->Reset();
    connection->PrintInfo();
    // Reset and PrintInfo each ask for the list's lock exactly once.
    EXPECT_EQ(list.lockAsked, asked + 2);
    // Released under the list's lock, then gone.
    connection->Release();
    ASSERT_EQ(list.calls.size(), 2u);
    EXPECT_EQ(list.calls[1].what, "remove");
    EXPECT_EQ(list.calls[1].connection, connection);
    EXPECT_TRUE(list.calls[1].locked);
    EXPECT_FALSE(list.heldElsewhere());
}

// tm_year counts from 1900 and tm_mon from 0, so these fields mean 5 March 2026, 07:08:09. timegm
// reads them as UTC, which is why the test sets TZ to UTC to get the same digits.
std::time_t netTestFixedTime()
{
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 7;
    when.tm_min = 8;
    when.tm_sec = 9;
    return ::timegm(&when);
}

TEST_F(GameNetManagerTest, LogLinesCarryTheLocalTimeAndNeedASink)
{
    const char* savedTz = std::getenv("TZ");
    // Copied, because setenv may invalidate the text getenv returned; the pointer is later only
    // compared with null.
    const std::string saved = savedTz != nullptr ? savedTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    VKSocketManager* manager = VKSocketManager::GetInstance();
    VKSocketManager::SetLocalClock(&netTestFixedTime);

    std::vector<std::string> lines;
    // A line logged while no callback is set is lost: it does not turn up after one is set.
    manager->SetLogCallback({});
    EXPECT_TRUE(manager->Log("dropped %d", 1));
    manager->Update(0.0f);
    manager->SetLogCallback([&](const std::string& line) { lines.push_back(line); });
    manager->Update(0.0f);
    EXPECT_TRUE(lines.empty());

    // The prefix has 22 characters, so the expected line has 3022 and must arrive uncut.
    const std::string longText(3000, 'w');
    EXPECT_TRUE(manager->Log("x=%d %s", 5, "y"));
    EXPECT_TRUE(manager->Log("%s", longText.c_str()));
    manager->Update(0.0f);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"[2026-03-05 07:08:09] x=5 y", "[2026-03-05 07:08:09] " + longText}));
    // The callback refers to the local vector and must not outlive it.
    manager->SetLogCallback({});

    VKSocketManager::SetLocalClock(nullptr);
    if (savedTz != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

int64_t netTestLateCounter()
{
    // Forty days of a 10 MHz counter: ticks × 1000000 is beyond 64 bits.
    return int64_t{40} * 86400 * 10000000 + 1234567;
}

TEST_F(GameNetManagerTest, TimeOfDayFromTheCounter)
{
    setPerformanceCounter(&netTestLateCounter, 10000000);
    int64_t seconds = 0, microseconds = 0;
    EXPECT_EQ(queryTimeOfDay(&seconds, &microseconds), 0);
    EXPECT_EQ(seconds, int64_t{40} * 86400);
    // The remaining 1234567 ticks are 123456.7 microseconds, cut down and not rounded.
    EXPECT_EQ(microseconds, 123456);
    EXPECT_EQ(queryTimeOfDay(nullptr, &microseconds), -1);
    EXPECT_EQ(queryTimeOfDay(&seconds, nullptr), -1);
    // The counter is a global setting, so one with a billion ticks a second goes back in for the
    // tests that follow.
    setPerformanceCounter(&offsetCounter, 1000000000);
}

} // namespace
} // namespace vorn::test::net
