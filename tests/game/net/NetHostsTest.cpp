/*
 * Races several loopback addresses through ConnectHosts and checks which callbacks come out.
 * Probes run on threads of their own, so ProbeGate hooks into them: one hook notes a start and may
 * block the probe, the other notes its finish. A test builds the gate before it calls
 * ConnectHosts, then waits on the gate for probe progress and on pump for recorded events. The
 * test thread and the probes share the gate's state under one mutex.
 */
#include "tests/game/net/NetTestSupport.h"

#include <condition_variable>
#include <set>

namespace vorn::test::net
{
namespace
{

// Probe threads report through the hooks; a candidate may be held back before its connect.
class ProbeGate
{
public:
    explicit ProbeGate(std::set<std::string> held) : _held(std::move(held))
    {
        VKSocketTCP::SetProbeHooks({[this](const std::string& candidate) { before(candidate); },
                                    [this](const std::string& candidate) { after(candidate); }});
    }
    ~ProbeGate()
    {
        // Release comes first: a probe still held in before() would keep _inside above zero, and
        // the wait below would run its full 30 seconds.
        releaseAll();
        VKSocketTCP::SetProbeHooks({});
        // Detached probes still inside a hook hold this object: wait for them.
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, std::chrono::seconds(30), [this] { return _inside == 0; });
    }

    void release(const std::string& candidate)
    {
        std::lock_guard lock(_mutex);
        _held.erase(candidate);
        _changed.notify_all();
    }
    void releaseAll()
    {
        std::lock_guard lock(_mutex);
        _held.clear();
        _changed.notify_all();
    }
    // Waits until `count` probes of the candidate have finished.
    bool waitFinished(const std::string& candidate, size_t count)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return _finished.count(candidate) >= count; });
    }
    bool waitStarted(const std::string& candidate)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return _started.count(candidate) >= 1; });
    }

private:
    // The start is announced before the wait, so waitStarted can return while the probe is still
    // held. The wait gives up the mutex, which lets release() and other probes in.
    void before(const std::string& candidate)
    {
        std::unique_lock lock(_mutex);
        ++_inside;
        _started.insert(candidate);
        _changed.notify_all();
        _changed.wait(lock, [&] { return _held.count(candidate) == 0; });
        --_inside;
        _changed.notify_all();
    }
    void after(const std::string& candidate)
    {
        std::lock_guard lock(_mutex);
        _finished.insert(candidate);
        _changed.notify_all();
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    // A set, so one release() frees every probe of that candidate; the multisets below keep
    // duplicates, so that their counts are numbers of runs.
    std::set<std::string> _held;
    std::multiset<std::string> _started;
    std::multiset<std::string> _finished;
    int _inside = 0;
};

class GameNetHostsTest : public GameNetFixture
{
};

TEST_F(GameNetHostsTest, TheOnlyAnsweringHostWins)
{
    GamePeer peer(dir, "echo", 0, 0, "127.0.0.3");
    ASSERT_NE(peer.port(), 0);
    ProbeGate gate({});
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connection->ConnectHosts({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, peer.port()));
    ASSERT_TRUE(pump([&] { return recorder.count("connected") == 1; }));
    // The two lengths split the text: 4 bytes "head" and 5 bytes "-body", echoed back as "message
    // 4 5".
    ASSERT_TRUE(connection->SendGameDataPb("head-body", 4, 5));
    ASSERT_TRUE(pump([&] { return recorder.count("message 4 5") == 1; }));
    // The probe and the real connection.
    EXPECT_EQ(peer.connects(), 2u);
    for (const char* host : {"127.0.0.1", "127.0.0.2", "127.0.0.3"})
        EXPECT_TRUE(gate.waitFinished(host, 1)) << host;
}

TEST_F(GameNetHostsTest, NoAnsweringHostRunsNoCallback)
{
    const LoopbackPort refused(false);
    ASSERT_NE(refused.port, 0);

    ProbeGate gate({});
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connection->ConnectHosts({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, refused.port));
    for (const char* host : {"127.0.0.1", "127.0.0.2", "127.0.0.3"})
        ASSERT_TRUE(gate.waitFinished(host, 1)) << host;
    // Gives the worker three more passes after the last probe, so that an empty recorder means no
    // callback, not one still on its way.
    ASSERT_TRUE(waitPasses(3));
    VKSocketManager::GetInstance()->Update(0.0f);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(connection->GetState(), kConnStateIdle);
}

// A probe of an earlier race that connects once a new race has begun changes nothing.
TEST_F(GameNetHostsTest, AProbeOfAnEarlierRaceChangesNothing)
{
    GamePeer first(dir, "echo", 0, 0, "127.0.0.1");
    GamePeer second(dir, "echo", 0, 0, "127.0.0.2");
    // Both candidates are held, so the test alone decides the order in which the two races' probes
    // go on.
    ProbeGate gate({"127.0.0.1", "127.0.0.2"});
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connection->ConnectHosts({"127.0.0.1"}, first.port()));
    ASSERT_TRUE(gate.waitStarted("127.0.0.1"));
    ASSERT_TRUE(connection->ConnectHosts({"127.0.0.2"}, second.port()));
    ASSERT_TRUE(gate.waitStarted("127.0.0.2"));

    // The old probe runs to its end while the new race is still undecided, the moment at which a
    // stale result could be mistaken for a winner.
    gate.release("127.0.0.1");
    ASSERT_TRUE(gate.waitFinished("127.0.0.1", 1));
    gate.release("127.0.0.2");
    ASSERT_TRUE(pump([&] { return !recorder.events.empty(); }));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"connected"});
    ASSERT_TRUE(connection->SendGameDataPb("head-body", 4, 5));
    ASSERT_TRUE(pump([&] { return recorder.count("message 4 5") == 1; }));
    EXPECT_EQ(second.framesOfKind(3).size(), 1u);
    // A probe's own connect counts at the peer too, as in the first test, so zero also covers the
    // late probe.
    EXPECT_EQ(first.connects(), 0u);
}

} // namespace
} // namespace vorn::test::net
