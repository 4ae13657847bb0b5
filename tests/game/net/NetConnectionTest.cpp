#include "tests/game/net/NetTestSupport.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vorn::test::net
{
namespace
{

class GameNetConnectionTest : public GameNetFixture
{
protected:
    static bool send(VKSocketTCP* connection, const std::string& bytes, uint16_t headLength)
    {
        return connection->SendGameDataPb(bytes.data(), headLength,
                                          static_cast<uint16_t>(bytes.size() - headLength));
    }

    // Connects to the peer and dispatches until the connected callback ran.
    bool connect(VKSocketTCP* connection, EventRecorder& recorder, uint16_t port)
    {
        return connection->Connect("127.0.0.1", port) &&
               pump([&] { return recorder.count("connected") == 1; });
    }

    static void advance(int64_t seconds) { clockOffsetSeconds += seconds; }
};

TEST_F(GameNetConnectionTest, MessagesAreFramedMaskedAndEchoed)
{
    GamePeer peer(dir, "echo");
    ASSERT_NE(peer.port(), 0);
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    const std::string bytes = messageBytes(20, 100, 1);
    EXPECT_FALSE(send(connection, bytes, 20)); // not connected yet
    ASSERT_TRUE(connect(connection, recorder, peer.port()));

    ASSERT_TRUE(send(connection, bytes, 20));
    ASSERT_TRUE(pump([&] { return recorder.count("message 20 100") == 1; }));
    const std::vector<PeerFrame> frames = peer.framesOfKind(3);
    ASSERT_EQ(frames.size(), 1u);
    // 136 bytes: the header carries 120, kind 3, our sender value, head 20, reserved 0.
    EXPECT_EQ(frames[0].header, "b9b9b9b9780000000300" + toHex(std::string{char(kTestSender & 0xFF)}) +
                                    toHex(std::string{char(kTestSender >> 8)}) + "14000000");
    EXPECT_EQ(frames[0].length, 120);
    EXPECT_EQ(frames[0].param, kTestSender);
    EXPECT_EQ(frames[0].body, toHex(bytes)); // the peer unmasked what we masked
    // The echo came back masked with the peer's key and reached us unmasked.
    ASSERT_EQ(recorder.bodies.size(), 1u);
    EXPECT_EQ(recorder.bodies[0], bytes);
    EXPECT_EQ(toHex(recorder.headers[0].substr(0, 4)), "b9b9b9b9");

    // Sizes at the sender's limit.
    const std::string largest = messageBytes(1, 16383, 2);
    EXPECT_TRUE(send(connection, largest, 1));
    const std::string tooLarge = messageBytes(1, 16384, 3);
    EXPECT_FALSE(send(connection, tooLarge, 1));
    EXPECT_FALSE(send(connection, bytes, 0));
    EXPECT_FALSE(connection->SendGameDataPb(nullptr, 4, 4));
    ASSERT_TRUE(pump([&] { return recorder.count("message 1 16383") == 1; }));
    EXPECT_EQ(recorder.bodies[1], largest);
}

// A send bound below the largest frame bounds the backlog: a frame always enters an empty
// queue, each time the queue has emptied again.
TEST_F(GameNetConnectionTest, ASendBoundBelowOneFrameStillLetsAFrameIntoAnEmptyQueue)
{
    GamePeer peer(dir, "echo");
    EventRecorder recorder;
    VKSocketTCP::SetSendQueueBound(1000);
    VKSocketTCP* connection = makeConnection(recorder);
    const bool connected = connect(connection, recorder, peer.port());
    VKSocketTCP::SetSendQueueBound(0);
    ASSERT_TRUE(connected);
    const std::string largest = messageBytes(1, 16383, 4);
    ASSERT_TRUE(send(connection, largest, 1));
    ASSERT_TRUE(pump([&] { return recorder.count("message 1 16383") == 1; }));
    EXPECT_EQ(recorder.bodies.back(), largest);
    ASSERT_TRUE(send(connection, largest, 1));
    ASSERT_TRUE(pump([&] { return recorder.count("message 1 16383") == 2; }));
    EXPECT_EQ(connection->ClientClose(), 0);
}

TEST_F(GameNetConnectionTest, ABurstReachesTheScriptFiveAFrame)
{
    GamePeer peer(dir, "burst", 7);
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connect(connection, recorder, peer.port()));
    ASSERT_TRUE(send(connection, messageBytes(3, 5, 4), 3));
    ASSERT_TRUE(waitFor([&] { return infoHas(connection, "recvcount=7\n"); }));
    VKSocketManager::GetInstance()->Update(0.0f);
    EXPECT_EQ(recorder.count("message 3 40"), 5u);
    VKSocketManager::GetInstance()->Update(0.0f);
    EXPECT_EQ(recorder.count("message 3 40"), 7u);
}

TEST_F(GameNetConnectionTest, ServerCloseAndProtocolErrors)
{
    struct Case
    {
        std::string mode;
        int count;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        // The messages before a server close still arrive; a protocol error discards them.
        {"sendclose", 2, {"connected", "message 3 40", "message 3 40", "shutdown 3"}},
        {"sendbad", 2, {"shutdown 4"}},
        {"bigheader", 0, {"shutdown 4"}},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        GamePeer peer(dir, c.mode, c.count);
        EventRecorder recorder;
        VKSocketTCP* connection = makeConnection(recorder);
        ASSERT_TRUE(connection->Connect("127.0.0.1", peer.port()));
        ASSERT_TRUE(waitClosedAfterConnect(connection, i + 1)) << c.mode;
        VKSocketManager::GetInstance()->Update(0.0f);
        EXPECT_EQ(recorder.events, c.events) << c.mode;
        if (c.mode == "sendbad")
        {
            const std::string log = fileLog();
            EXPECT_NE(log.find("error error error error old proto=XXXX\n"), std::string::npos) << log;
            EXPECT_NE(log.find("package verison error"), std::string::npos) << log;
        }
        if (c.mode == "bigheader")
        {
            // Refused at the header: nothing of the claimed body was awaited or buffered.
            EXPECT_NE(connection->PrintInfo().find("bufferSize = 16384,"), std::string::npos);
            EXPECT_TRUE(capture.contains("a frame header claims 4294967295 body bytes"));
        }
    }
}

TEST_F(GameNetConnectionTest, ControlFramesAreEchoedAndMaskingStillStarts)
{
    GamePeer peer(dir, "control", 0, 5);
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connect(connection, recorder, peer.port()));
    ASSERT_TRUE(waitFor([&] { return peer.framesOfKind(2).size() == 1; }));
    EXPECT_EQ(peer.framesOfKind(2)[0].header, "b9b9b9b9000000000200050000000000");
    EXPECT_TRUE(recorder.bodies.empty());

    // The echo went out first; the data frame after it is masked all the same.
    const std::string bytes = messageBytes(4, 60, 5);
    ASSERT_TRUE(send(connection, bytes, 4));
    ASSERT_TRUE(waitFor([&] { return peer.framesOfKind(3).size() == 1; }));
    EXPECT_EQ(peer.framesOfKind(3)[0].body, toHex(bytes));
}

TEST_F(GameNetConnectionTest, HeartbeatIntervalAndAnswerTimeout)
{
    GamePeer peer(dir, "silent");
    EventRecorder quietEvents;
    VKSocketTCP* quiet = makeConnection(quietEvents);
    ASSERT_TRUE(connect(quiet, quietEvents, peer.port()));
    // Nothing queued yet: no heartbeat however long the silence.
    advance(60);
    ASSERT_TRUE(waitPasses(3));
    EXPECT_TRUE(infoHas(quiet, "sendcount=0\n"));

    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connect(connection, recorder, peer.port()));
    ASSERT_TRUE(send(connection, messageBytes(2, 2, 6), 2));
    ASSERT_TRUE(waitFor([&] { return peer.framesOfKind(3).size() == 1; }));
    advance(9);
    ASSERT_TRUE(waitPasses(3));
    EXPECT_TRUE(infoHas(connection, "sendcount=1\n"));
    advance(1);
    ASSERT_TRUE(waitFor([&] { return peer.framesOfKind(1).size() == 1; }));
    EXPECT_TRUE(infoHas(connection, "sendcount=2\n"));
    EXPECT_EQ(peer.framesOfKind(1)[0].header, "b9b9b9b9000000000100000000000000");
    EXPECT_EQ(fileLogCount("send heart"), 1u);

    // No answer within the answer time-out: reason 7.
    advance(9);
    ASSERT_TRUE(waitPasses(3));
    EXPECT_TRUE(connection->IsConnected());
    advance(2);
    ASSERT_TRUE(pump([&] { return recorder.count("shutdown 7") == 1; }));
    EXPECT_EQ(peer.framesOfKind(1).size(), 1u);

    EXPECT_EQ(connection->SetDetectHeartTime(1), 5);
    EXPECT_EQ(connection->GetHeartbeatInterval(), 5);
    EXPECT_EQ(connection->SetDetectHeartTime(1000), 5);
    EXPECT_EQ(connection->GetHeartbeatInterval(), 300);
    connection->SetDetectHeartTime(42);
    EXPECT_EQ(connection->GetHeartbeatInterval(), 42);
}

TEST_F(GameNetConnectionTest, ADroppedControlFrameStillAnswersAHeartbeat)
{
    GamePeer peer(dir, "control", 0, 7);
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connect(connection, recorder, peer.port()));
    ASSERT_TRUE(send(connection, messageBytes(2, 2, 7), 2));
    ASSERT_TRUE(waitFor([&] { return infoHas(connection, "recvcount=1\n"); }));
    advance(10);
    ASSERT_TRUE(waitFor([&] { return infoHas(connection, "recvcount=2\n"); }));
    // The answer cleared the pending heartbeat: after the answer time-out the connection
    // lives on and beats again.
    advance(11);
    ASSERT_TRUE(waitFor([&] { return peer.framesOfKind(1).size() == 2; }));
    VKSocketManager::GetInstance()->Update(0.0f);
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(recorder.events, std::vector<std::string>{"connected"});
    EXPECT_TRUE(peer.framesOfKind(2).empty()); // param 7 is not echoed
}

TEST_F(GameNetConnectionTest, AResetEndsWithItsCodeAndDiscardsMessages)
{
    for (int count : {0, 2})
    {
        GamePeer peer(dir, "reset", count);
        EventRecorder recorder;
        VKSocketTCP* connection = makeConnection(recorder);
        ASSERT_TRUE(connect(connection, recorder, peer.port()));
        ASSERT_TRUE(send(connection, messageBytes(2, 2, 8), 2));
        ASSERT_TRUE(waitFor([&] { return connection->GetState() == kConnStateIdle; }));
        VKSocketManager::GetInstance()->Update(0.0f);
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected", "shutdown 10054"})) << count;
    }
}

TEST_F(GameNetConnectionTest, ClientCloseDeliversQueuedMessagesBeforeItReturns)
{
    GamePeer peer(dir, "echo");
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    EXPECT_EQ(connection->ClientClose(), -1);
    ASSERT_TRUE(connect(connection, recorder, peer.port()));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(send(connection, messageBytes(3, 9, i), 3));
    ASSERT_TRUE(waitFor([&] { return infoHas(connection, "recvcount=3\n"); }));
    EXPECT_EQ(connection->ClientClose(), 0);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected", "message 3 9", "message 3 9",
                                                         "message 3 9", "shutdown 13"}));
    EXPECT_EQ(connection->ClientClose(), -1);
    EXPECT_FALSE(connection->IsConnected());
}

TEST_F(GameNetConnectionTest, ARefusedMessageClosesWith6AfterTheBatch)
{
    GamePeer peer(dir, "echo");
    EventRecorder recorder;
    recorder.acceptMessages = false;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connect(connection, recorder, peer.port()));
    ASSERT_TRUE(send(connection, messageBytes(3, 9, 1), 3));
    ASSERT_TRUE(send(connection, messageBytes(3, 9, 2), 3));
    ASSERT_TRUE(waitFor([&] { return infoHas(connection, "recvcount=2\n"); }));
    VKSocketManager::GetInstance()->Update(0.0f);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected", "message 3 9", "message 3 9"}));
    ASSERT_TRUE(pump([&] { return recorder.count("shutdown 6") == 1; }));
}

TEST_F(GameNetConnectionTest, ARefusalAfterTheShutdownAddsNoSecondOne)
{
    GamePeer peer(dir, "sendclose", 2);
    EventRecorder recorder;
    recorder.acceptMessages = false;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connection->Connect("127.0.0.1", peer.port()));
    ASSERT_TRUE(waitClosedAfterConnect(connection));
    VKSocketManager::GetInstance()->Update(0.0f);
    ASSERT_TRUE(waitPasses(3));
    VKSocketManager::GetInstance()->Update(0.0f);
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"connected", "message 3 40", "message 3 40", "shutdown 3"}));
}

TEST_F(GameNetConnectionTest, AConnectWhileClosingSwallowsThePendingShutdown)
{
    GamePeer peer(dir, "echo");
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    int messages = 0;
    recorder.onMessage = [&]
    {
        // The first refusal closes (state 3); a connect requested then resets it.
        if (++messages == 1)
            return false;
        EXPECT_TRUE(connection->Connect("127.0.0.1", peer.port()));
        return true;
    };
    ASSERT_TRUE(connect(connection, recorder, peer.port()));
    ASSERT_TRUE(send(connection, messageBytes(3, 9, 1), 3));
    ASSERT_TRUE(send(connection, messageBytes(3, 9, 2), 3));
    ASSERT_TRUE(waitFor([&] { return infoHas(connection, "recvcount=2\n"); }));
    ASSERT_TRUE(pump([&] { return recorder.count("connected") == 2; }));
    ASSERT_TRUE(waitPasses(3));
    VKSocketManager::GetInstance()->Update(0.0f);
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"connected", "message 3 9", "message 3 9", "connected"}));
}

TEST_F(GameNetConnectionTest, ARefusedPortFailsWith8AfterThreeSeconds)
{
    // A bound socket that does not listen: connects to it are refused.
    const LoopbackPort refused(false);
    ASSERT_NE(refused.port, 0);

    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(connection->Connect("127.0.0.1", refused.port));
    EXPECT_FALSE(connection->Connect("127.0.0.1", refused.port)); // already requested
    ASSERT_TRUE(pump([&] { return !recorder.events.empty(); }));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(recorder.events, std::vector<std::string>{"failed 8"});
    EXPECT_GE(seconds, 3.0);
    EXPECT_LT(seconds, 8.0);
}

TEST_F(GameNetConnectionTest, ConnectNeedsTheProtocolKeys)
{
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    VKSocketTCP::SetProtocolKeys(std::nullopt, std::nullopt);
    EXPECT_FALSE(connection->Connect("127.0.0.1", 9));
    EXPECT_TRUE(capture.contains("VKSocketTCP::Connect: no protocol keys (\"net_sender_value\" is not set"));
    VKSocketTCP::SetProtocolKeys(kTestSender, std::nullopt);
    EXPECT_FALSE(connection->ConnectHosts({"127.0.0.1"}, 9));
    EXPECT_TRUE(
        capture.contains("VKSocketTCP::ConnectHosts: no protocol keys (\"net_key_constant\" is not set"));
    ASSERT_TRUE(waitPasses(2));
    VKSocketManager::GetInstance()->Update(0.0f);
    EXPECT_TRUE(recorder.events.empty());
}

int netTestFailingResolve(const char*, const addrinfo*, addrinfo**)
{
    return EAI_NONAME;
}

TEST_F(GameNetConnectionTest, AnUnresolvableOrEmptyHostFailsWith2)
{
    DnsCache::SetResolveFunction(&netTestFailingResolve);
    for (const std::string host : {"no-such-host.invalid", ""})
    {
        EventRecorder recorder;
        VKSocketTCP* connection = makeConnection(recorder);
        ASSERT_TRUE(connection->Connect(host, 4000));
        ASSERT_TRUE(pump([&] { return !recorder.events.empty(); }));
        EXPECT_EQ(recorder.events, std::vector<std::string>{"failed 2"}) << host;
        EXPECT_EQ(DnsCache::GetInstance().ReferenceCount(host), 0);
    }
    EXPECT_EQ(fileLogCount("Connect = false code = "), 2u);
}

// A peer that never reads: the frames it cannot take wait, partly written, while another
// connection keeps exchanging messages; once it reads, every frame arrives whole.
TEST_F(GameNetConnectionTest, APeerThatNeverReadsStallsOnlyItsConnection)
{
    const LoopbackPort listener(true, 4096);
    ASSERT_NE(listener.port, 0);

    EventRecorder stalledEvents;
    VKSocketTCP* stalled = makeConnection(stalledEvents);
    ASSERT_TRUE(connect(stalled, stalledEvents, listener.port));
    const int accepted = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(accepted, 0);

    constexpr int kFrames = 400;
    for (int i = 0; i < kFrames; ++i)
    {
        const std::string bytes = messageBytes(8, 16376, i);
        ASSERT_TRUE(send(stalled, bytes, 8));
    }
    ASSERT_TRUE(waitPasses(kFrames + 20));
    const std::string info = stalled->PrintInfo();
    EXPECT_EQ(info.find("sendbytes = " + std::to_string(kFrames * 16400) + ","), std::string::npos) << info;

    GamePeer peer(dir, "echo");
    EventRecorder liveEvents;
    VKSocketTCP* live = makeConnection(liveEvents);
    ASSERT_TRUE(connect(live, liveEvents, peer.port()));
    ASSERT_TRUE(send(live, messageBytes(3, 3, 1), 3));
    ASSERT_TRUE(pump([&] { return liveEvents.count("message 3 3") == 1; }));

    // Now the stalled peer reads: every frame arrives whole, headers in place.
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received.size() < static_cast<size_t>(kFrames) * 16400 &&
           std::chrono::steady_clock::now() < deadline)
    {
        pollfd p{accepted, POLLIN, 0};
        if (::poll(&p, 1, 100) != 1)
            continue;
        char chunk[65536];
        const ssize_t n = ::recv(accepted, chunk, sizeof(chunk), 0);
        if (n <= 0)
            break;
        received.append(chunk, static_cast<size_t>(n));
    }
    ASSERT_EQ(received.size(), static_cast<size_t>(kFrames) * 16400);
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(toHex(received.substr(static_cast<size_t>(i) * 16400, 8)), "b9b9b9b900400000") << i;
    EXPECT_TRUE(
        waitFor([&] { return infoHas(stalled, "sendbytes = " + std::to_string(kFrames * 16400) + ","); }));
    ::close(accepted);
}

size_t usedSmallBlocks(VKSocketTCP* connection)
{
    const std::string info = connection->PrintInfo();
    const size_t used = info.find("used info:\n");
    const size_t free = info.find("free info:\n");
    const size_t at = info.find("enBlockType_128b count=", used);
    if (at == std::string::npos || at > free)
        return 0;
    return std::stoul(info.substr(at + std::strlen("enBlockType_128b count=")));
}

// A server that floods control frames to be echoed and never reads: the echoes wait in a
// bounded queue, and the rest are dropped with one line.
TEST_F(GameNetConnectionTest, AFloodOfControlFramesKeepsTheSendQueueBounded)
{
    GamePeer peer(dir, "flood", 100000);
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connect(connection, recorder, peer.port()));
    ASSERT_TRUE(waitFor([&] { return infoHas(connection, "recvcount=100000\n"); }))
        << connection->PrintInfo();
    EXPECT_LE(usedSmallBlocks(connection), static_cast<size_t>(VKSocketTCP::kMaxQueuedEchoBytes / 16) + 64);
    EXPECT_EQ(capture.count("control frames are not echoed while that many wait"), 1u);
    EXPECT_TRUE(connection->IsConnected());
}

// The bytes of the pool's blocks in the connection's report: those handed out, or all.
int64_t poolBytes(VKSocketTCP* connection, bool usedOnly)
{
    const std::string info = connection->PrintInfo();
    const size_t used = info.find("used info:\n");
    const size_t end = usedOnly ? info.find("free info:\n") : info.size();
    int64_t bytes = 0;
    for (size_t at = info.find(" size=", used); at != std::string::npos && at < end;
         at = info.find(" size=", at + 1))
        bytes += std::stoll(info.substr(at + std::strlen(" size=")));
    return bytes;
}

// What Init gives every connection's pool.
constexpr int64_t kPoolStockBytes = 1296640;

// A server that sends messages faster than the scripts read them, five a frame: past the
// queue's bound (the default count, or a byte bound the test sets) the connection ends as a
// bad peer's, the waiting messages discarded, its memory never beyond the bound; the same
// connection then connects again and exchanges messages.
TEST_F(GameNetConnectionTest, AMessageFloodEndsAtTheQueueBound)
{
    struct Case
    {
        int frameBytes;
        int64_t byteBound; // 0: the default
        std::string line;
    };
    const std::vector<Case> cases = {
        {1, 0, "10000 messages wait for the scripts, the bound of a connection's queue; protocol error"},
        {1000, 256 << 10,
         "bytes of messages wait for the scripts, and a message of 1000 bytes would pass the bound of 262144 "
         "bytes "
         "a connection queues; protocol error"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.frameBytes);
        VKSocketTCP::SetEventQueueBounds(0, c.byteBound);
        const int64_t blockSize = MemoryPool::FindSizeClass(c.frameBytes).blockSize;
        const int64_t bound =
            c.byteBound > 0 ? c.byteBound : VKSocketTCP::kDefaultEventQueueMessages * blockSize;

        GamePeer flood(dir, "dataflood", c.frameBytes);
        EventRecorder recorder;
        VKSocketTCP* connection = makeConnection(recorder);
        ASSERT_TRUE(connect(connection, recorder, flood.port()));
        size_t mostDispatched = 0;
        int64_t mostUsed = 0, mostHeld = 0;
        double longestUpdate = 0.0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (recorder.count("shutdown 4") == 0 && std::chrono::steady_clock::now() < deadline)
        {
            const size_t before = recorder.events.size();
            const auto start = std::chrono::steady_clock::now();
            VKSocketManager::GetInstance()->Update(0.0f);
            longestUpdate = std::max(
                longestUpdate,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            mostDispatched = std::max(mostDispatched, recorder.events.size() - before);
            mostUsed = std::max(mostUsed, poolBytes(connection, true));
            mostHeld = std::max(mostHeld, poolBytes(connection, false));
            std::this_thread::sleep_for(std::chrono::milliseconds(16)); // a frame
        }
        ASSERT_EQ(recorder.count("shutdown 4"), 1u) << connection->PrintInfo();
        std::printf("longest update of the %d-byte flood: %.3f ms\n", c.frameBytes, longestUpdate);
        RecordProperty("longest_update_ms_" + std::to_string(c.frameBytes), std::to_string(longestUpdate));
        EXPECT_LE(mostDispatched, static_cast<size_t>(VKSocketTCP::kEventsPerDispatch));
        // The stock, the messages up to the bound, and a few status and frame blocks.
        EXPECT_LE(mostUsed, bound + 4 * 40960);
        EXPECT_LE(mostHeld, kPoolStockBytes + bound + 4 * 40960);
        EXPECT_EQ(poolBytes(connection, true), 0) << connection->PrintInfo();
        EXPECT_EQ(capture.count(c.line), 1u);
        EXPECT_EQ(recorder.events.front(), "connected");
        EXPECT_EQ(recorder.events.back(), "shutdown 4");

        GamePeer echo(dir, "echo");
        ASSERT_TRUE(connection->Connect("127.0.0.1", echo.port()));
        ASSERT_TRUE(pump([&] { return recorder.count("connected") == 2; }));
        const std::string bytes = messageBytes(3, 5, static_cast<int>(i));
        ASSERT_TRUE(send(connection, bytes, 3));
        ASSERT_TRUE(pump([&] { return recorder.count("message 3 5") == 1; }));
        EXPECT_EQ(recorder.bodies.back(), bytes);
        EXPECT_EQ(connection->ClientClose(), 0); // before the peer and the recorder go
    }
}

// Hostile peers and a huge host list under a cap on the address space: each ends in a
// result, and the process lives.
TEST_F(GameNetConnectionTest, HostileInputUnderAnAddressSpaceCap)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const CommandResult child = runSelf("VORN_GAME_NET_BOMB_CHILD=1", "GameNetBombChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

class GameNetBombChild : public GameNetConnectionTest
{
};

size_t openDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST_F(GameNetBombChild, HostileInput)
{
    if (std::getenv("VORN_GAME_NET_BOMB_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of HostileInputUnderAnAddressSpaceCap";
    GamePeer flood(dir, "flood", 300000);
    GamePeer big(dir, "bigheader");
    GamePeer mixed(dir, "mixedflood", 1);
    GamePeer closing(dir, "closeall");
    EventRecorder floodEvents, bigEvents, hostsEvents, mixedEvents;
    VKSocketTCP* flooded = makeConnection(floodEvents);
    VKSocketTCP* bigHeader = makeConnection(bigEvents);
    VKSocketTCP* hosts = makeConnection(hostsEvents);
    VKSocketTCP* mixedFlooded = makeConnection(mixedEvents);
    constexpr size_t kClosers = 10;
    std::array<EventRecorder, kClosers> closerEvents;
    std::array<VKSocketTCP*, kClosers> closers{};
    for (size_t i = 0; i < kClosers; ++i)
        closers[i] = makeConnection(closerEvents[i]);
    ASSERT_TRUE(capAddressSpace(192u << 20));

    ASSERT_TRUE(connect(flooded, floodEvents, flood.port()));
    ASSERT_TRUE(bigHeader->Connect("127.0.0.1", big.port()));
    // Far more probes than the cap leaves room for threads.
    std::vector<std::string> list(5000, "127.0.0.1");
    EXPECT_TRUE(hosts->ConnectHosts(list, 9));
    EXPECT_TRUE(capture.contains("VKSocketTCP::ConnectHosts: can't start "));
    ASSERT_TRUE(pump([&] { return bigEvents.count("shutdown 4") == 1; }));
    ASSERT_TRUE(waitFor([&] { return infoHas(flooded, "recvcount=300000\n"); }));
    EXPECT_TRUE(flooded->IsConnected());

    // Control frames to echo mixed with messages, without pause: the echoes stay bounded
    // and the messages end the connection at their bound.
    ASSERT_TRUE(connect(mixedFlooded, mixedEvents, mixed.port()));
    ASSERT_TRUE(pump([&] { return mixedEvents.count("shutdown 4") == 1; }));
    EXPECT_TRUE(capture.contains("messages wait for the scripts, the bound of a connection's queue"));
    EXPECT_LE(poolBytes(mixedFlooded, false), kPoolStockBytes +
                                                  VKSocketTCP::kDefaultEventQueueMessages * 128 +
                                                  VKSocketTCP::kMaxQueuedEchoBytes / 16 * 128 + 4 * 40960);

    // A server that closes every connection at once, a thousand times: each ends as a
    // server close, and nothing stays open.
    const size_t descriptors = openDescriptors();
    constexpr size_t kRounds = 100;
    for (size_t round = 1; round <= kRounds; ++round)
    {
        for (VKSocketTCP* closer : closers)
            ASSERT_TRUE(closer->Connect("127.0.0.1", closing.port())) << round;
        ASSERT_TRUE(pump(
            [&]
            {
                return std::all_of(closerEvents.begin(), closerEvents.end(),
                                   [&](const EventRecorder& r) { return r.count("shutdown 3") == round; });
            }))
            << round;
    }
    for (const EventRecorder& recorder : closerEvents)
        EXPECT_EQ(recorder.count("connected"), kRounds);
    EXPECT_LE(openDescriptors(), descriptors);
    EXPECT_TRUE(waitFor([&] { return closing.connects() == kClosers * kRounds; }));
}

// A script that sends 40 messages of 16 KiB a frame to a peer that never reads, within a
// capped address space: sends past the bound fail with one line while memory stays at the
// bound; a queue that does not turn over within the deadline ends the connection as a dead
// peer's, and the same connection connects again and exchanges messages.
TEST_F(GameNetConnectionTest, AFullSendQueueRefusesSendsAndEndsAsADeadPeer)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const CommandResult child = runSelf("VORN_GAME_NET_SEND_CHILD=1", "GameNetSendChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

class GameNetSendChild : public GameNetConnectionTest
{
};

TEST_F(GameNetSendChild, ASinkThatNeverReads)
{
    if (std::getenv("VORN_GAME_NET_SEND_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of AFullSendQueueRefusesSendsAndEndsAsADeadPeer";
    GamePeer sink(dir, "flood", 0); // writes nothing and never reads
    GamePeer echo(dir, "echo");
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connect(connection, recorder, sink.port()));
    ASSERT_TRUE(capAddressSpace(192u << 20));

    // 600 frames would queue 390 MB without a bound.
    const std::string message = messageBytes(1, 16383, 9);
    size_t refused = 0;
    int64_t mostUsed = 0;
    for (int frame = 0; frame < 600; ++frame)
    {
        for (int i = 0; i < 40; ++i)
            refused += send(connection, message, 1) ? 0 : 1;
        VKSocketManager::GetInstance()->Update(0.0f);
        mostUsed = std::max(mostUsed, poolBytes(connection, true));
    }
    EXPECT_GT(refused, 600u * 40 - 8 * 1024 * 1024 / 16400 - 1000);
    // Each 16,400-byte frame takes a 20 KiB block.
    EXPECT_LE(mostUsed, VKSocketTCP::kDefaultSendQueueBytes / 16400 * 20480 + 4 * 40960);
    EXPECT_EQ(capture.count("SendGameDataPb: "), 1u) << capture.text();
    EXPECT_TRUE(
        capture.contains("bytes of frames wait to be sent and a frame of 16400 would pass the bound of " +
                         std::to_string(VKSocketTCP::kDefaultSendQueueBytes) + "; the send fails"))
        << capture.text();
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(recorder.count("shutdown 7"), 0u);

    advance(VKSocketTCP::kSendQueueFullSeconds);
    ASSERT_TRUE(pump([&] { return recorder.count("shutdown 7") == 1; })) << connection->PrintInfo();
    EXPECT_EQ(capture.count("the peer is taken as dead"), 1u) << capture.text();
    EXPECT_EQ(poolBytes(connection, true), 0) << connection->PrintInfo();

    ASSERT_TRUE(connection->Connect("127.0.0.1", echo.port()));
    ASSERT_TRUE(pump([&] { return recorder.count("connected") == 2; }));
    const std::string small = messageBytes(3, 5, 1);
    ASSERT_TRUE(send(connection, small, 3));
    ASSERT_TRUE(pump([&] { return recorder.count("message 3 5") == 1; }));
    EXPECT_EQ(recorder.bodies.back(), small);
    EXPECT_EQ(connection->ClientClose(), 0);
}

} // namespace
} // namespace vorn::test::net
