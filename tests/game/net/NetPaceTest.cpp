// The send path's pace: a live peer keeps its connection however far a script's sends run
// ahead of the link, a peer that takes nothing is still closed as dead, and the worker sends
// and reads queued work without waiting out its timed pass.

#include "game/shell/Md5.h"
#include "tests/game/net/NetTestSupport.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vorn::test::net
{
namespace
{

// A list of the test's own: the test steps its connection, one step per pass of the worker.
class SteppedList : public IVKSocketList
{
public:
    bool AddSocket(IVKSocketTCP*) override { return true; }
    bool RemoveSocket(IVKSocketTCP*) override { return true; }
    std::recursive_mutex& SocketListLock() override { return lock; }
    std::recursive_mutex lock;
};

// A loopback listener with a small receive buffer, so that a peer that stops reading
// stops the client's socket soon; the test reads, or not, from the accepted socket.
class RawPeer
{
public:
    RawPeer()
    {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(_listener, 1);
        socklen_t length = sizeof(address);
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~RawPeer()
    {
        if (peer >= 0)
            ::close(peer);
        ::close(_listener);
    }
    bool accept()
    {
        pollfd ready{_listener, POLLIN, 0};
        if (::poll(&ready, 1, 10000) != 1)
            return false;
        peer = ::accept(_listener, nullptr, nullptr);
        ::fcntl(peer, F_SETFL, ::fcntl(peer, F_GETFL) | O_NONBLOCK);
        // The test's clock runs far ahead of the real one: a control frame held back for an
        // acknowledgement would arrive seconds of test time late.
        const int on = 1;
        ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        return peer >= 0;
    }
    // Reads what is there, at most `limit` bytes, and appends it.
    void read(size_t limit)
    {
        char buffer[65536];
        while (limit > 0)
        {
            const ssize_t n = ::recv(peer, buffer, std::min(limit, sizeof(buffer)), 0);
            if (n <= 0)
                return;
            received.append(buffer, static_cast<size_t>(n));
            limit -= static_cast<size_t>(n);
        }
    }
    // A control frame that the client drops: it answers a pending heartbeat.
    void sendControl()
    {
        uint8_t frame[16] = {0xB9, 0xB9, 0xB9, 0xB9, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
        ::send(peer, frame, sizeof(frame), MSG_NOSIGNAL);
    }

    uint16_t port = 0;
    int peer = -1;
    std::string received;

private:
    int _listener = -1;
};

std::array<uint8_t, 16> paceSendKey()
{
    const uint8_t input[4] = {kTestSender & 0xFF, kTestSender >> 8, kTestKeyConstant & 0xFF,
                              kTestKeyConstant >> 8};
    Md5 md5;
    md5.update(input, sizeof(input));
    return md5.digest();
}

// The sequence numbers in the data frames of a byte stream: each message's first four bytes;
// false at a frame that is cut or not a data frame.
bool paceSequences(const std::string& stream, std::vector<uint32_t>& sequences)
{
    const auto key = paceSendKey();
    size_t at = 0;
    while (stream.size() - at >= 16)
    {
        uint32_t length = 0;
        std::memcpy(&length, stream.data() + at + 4, 4);
        if (stream.size() - at - 16 < length)
            break;
        const auto kind = static_cast<uint8_t>(stream[at + 8]);
        if (kind == 3 && length >= 4)
        {
            uint32_t sequence = 0;
            for (int i = 0; i < 4; ++i)
                sequence |= static_cast<uint32_t>(static_cast<uint8_t>(stream[at + 16 + i]) ^ key[i])
                            << (8 * i);
            sequences.push_back(sequence);
        }
        else if (kind != 1)
        {
            return false;
        }
        at += 16 + length;
    }
    return true;
}

class GameNetPaceTest : public GameNetFixture
{
protected:
    void TearDown() override
    {
        if (_stepped != nullptr)
            _stepped->Release();
        _stepped = nullptr;
        VKSocketManager::GetInstance()->SetPassObserver({});
        VKSocketManager::GetInstance()->SetPassInterval(0);
        GameNetFixture::TearDown();
    }

    // A connection of the test's own list, connected to the peer.
    VKSocketTCP* connectStepped(EventRecorder& recorder, RawPeer& peer)
    {
        if (_stepped != nullptr)
            _stepped->Release();
        _stepped = new VKSocketTCP(_list);
        recorder.attach(_stepped);
        if (!_stepped->Connect("127.0.0.1", peer.port))
            return nullptr;
        _stepped->Step(0.0f); // the connect starts
        if (!peer.accept())
            return nullptr;
        for (int i = 0; i < 10000 && _stepped->GetState() != kConnStateConnected; ++i)
        {
            _stepped->Step(0.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        _stepped->DispatchEvents(0.0f);
        return recorder.count("connected") == 1 ? _stepped : nullptr;
    }

    // One frame of a script at 60 frames a second whose worker passes every 5 ms: 10 steps
    // every 3 frames, the clock moved by the frame's time.
    void frame(VKSocketTCP* connection)
    {
        ++_frames;
        const int steps = _frames % 3 == 0 ? 4 : 3;
        for (int i = 0; i < steps; ++i)
            connection->Step(1.0f / 60.0f / static_cast<float>(steps));
        connection->DispatchEvents(0.0f);
        clockOffsetSeconds = _frames / 60;
    }

    int64_t seconds() const { return _frames / 60; }

    // 20 messages of 200 bytes, numbered from `next`; the number goes on only for a message
    // that was queued.
    static size_t sendTwenty(VKSocketTCP* connection, uint32_t& next)
    {
        size_t refused = 0;
        std::string message(200, 'm');
        for (int i = 0; i < 20; ++i)
        {
            std::memcpy(message.data(), &next, 4);
            if (connection->SendGameDataPb(message.data(), 8, 192))
                ++next;
            else
                ++refused;
        }
        return refused;
    }

    static int64_t sentBytes(VKSocketTCP* connection)
    {
        const std::string info = connection->PrintInfo();
        const size_t at = info.find("sendbytes = ");
        return at == std::string::npos ? -1 : std::stoll(info.substr(at + 12));
    }

    int64_t _frames = 0;

private:
    SteppedList _list;
    VKSocketTCP* _stepped = nullptr;
};

// 90 s of a script sending 20 messages a frame, four times what leaves at one frame a pass,
// to a peer that reads everything and sends a frame every 2 s: the queue fills and sends
// are refused, yet the connection stays, and every queued frame arrives once, in order.
TEST_F(GameNetPaceTest, ALivePeerThatReadsEverythingKeepsItsConnection)
{
    RawPeer peer;
    EventRecorder recorder;
    VKSocketTCP* connection = connectStepped(recorder, peer);
    ASSERT_NE(connection, nullptr);
    uint32_t queued = 0;
    size_t refused = 0;
    while (seconds() < 90)
    {
        refused += sendTwenty(connection, queued);
        frame(connection);
        peer.read(SIZE_MAX);
        if (_frames % 120 == 0)
            peer.sendControl();
        ASSERT_TRUE(connection->IsConnected()) << "after " << seconds() << " s: " << recorder.events.back();
    }
    EXPECT_GT(refused, 0u); // the queue did fill
    // The backlog drains at the same pace, the peer still reading and answering.
    const int64_t expected = int64_t{queued} * 216;
    while (sentBytes(connection) < expected && seconds() < 600)
    {
        frame(connection);
        peer.read(SIZE_MAX);
        if (_frames % 120 == 0)
            peer.sendControl();
    }
    ASSERT_TRUE(connection->IsConnected()) << recorder.events.back();
    ASSERT_TRUE(waitFor(
        [&]
        {
            peer.read(SIZE_MAX);
            std::vector<uint32_t> sequences;
            return paceSequences(peer.received, sequences) && sequences.size() >= queued;
        }));
    std::vector<uint32_t> sequences;
    ASSERT_TRUE(paceSequences(peer.received, sequences));
    ASSERT_EQ(sequences.size(), queued);
    for (uint32_t i = 0; i < queued; ++i)
        ASSERT_EQ(sequences[i], i);
    EXPECT_EQ(recorder.count("shutdown 7"), 0u);
    EXPECT_EQ(capture.count("the peer is taken as dead"), 0u);
}

// A peer that reads in bursts 29 s apart, or 8 KiB a second (slower than the socket's buffer
// turns writable again), keeps its connection: it takes frames within every deadline.
TEST_F(GameNetPaceTest, ASlowOrBurstyPeerKeepsItsConnection)
{
    struct Case
    {
        int64_t everySeconds;
        size_t bytes;
    };
    for (const Case c : {Case{29, SIZE_MAX}, Case{1, 8192}})
    {
        SCOPED_TRACE(c.everySeconds);
        const size_t deadLines = capture.count("the peer is taken as dead");
        _frames = 0;
        clockOffsetSeconds = 0;
        RawPeer peer;
        EventRecorder recorder;
        VKSocketTCP* connection = connectStepped(recorder, peer);
        ASSERT_NE(connection, nullptr);
        uint32_t queued = 0;
        while (seconds() < 240)
        {
            sendTwenty(connection, queued);
            frame(connection);
            if (_frames % (c.everySeconds * 60) == 0)
                peer.read(c.bytes);
            if (_frames % 120 == 0)
                peer.sendControl();
            ASSERT_TRUE(connection->IsConnected())
                << "after " << seconds() << " s: " << recorder.events.back();
        }
        EXPECT_EQ(capture.count("the peer is taken as dead"), deadLines);
    }
}

// A peer that keeps sending but takes nothing, or a byte a second, is closed as dead once its
// socket has taken no frame for the deadline, and not before.
TEST_F(GameNetPaceTest, APeerThatTakesNothingOrAByteASecondIsClosedWithinTheDeadline)
{
    for (const size_t bytesASecond : {size_t{0}, size_t{1}})
    {
        SCOPED_TRACE(bytesASecond);
        const size_t deadLines = capture.count("the peer is taken as dead");
        _frames = 0;
        clockOffsetSeconds = 0;
        RawPeer peer;
        EventRecorder recorder;
        VKSocketTCP* connection = connectStepped(recorder, peer);
        ASSERT_NE(connection, nullptr);
        uint32_t queued = 0;
        int64_t lastTaken = 0;
        int64_t taken = 0;
        while (recorder.count("shutdown 7") == 0 && seconds() < 600)
        {
            sendTwenty(connection, queued);
            frame(connection);
            if (_frames % 60 == 0)
                peer.read(bytesASecond);
            if (_frames % 120 == 0)
                peer.sendControl();
            if (connection->IsConnected() && sentBytes(connection) != taken)
            {
                taken = sentBytes(connection);
                lastTaken = seconds();
            }
        }
        ASSERT_EQ(recorder.count("shutdown 7"), 1u) << connection->PrintInfo();
        EXPECT_GE(seconds() - lastTaken, VKSocketTCP::kSendQueueFullSeconds);
        EXPECT_LE(seconds() - lastTaken, VKSocketTCP::kSendQueueFullSeconds + 1);
        EXPECT_EQ(capture.count("the peer is taken as dead"), deadLines + 1) << capture.text();
    }
}

// The worker's timed pass made a minute long: only the wake of a queued frame and the
// readiness of the socket move the frames, twenty queued in one frame and their echoes.
TEST_F(GameNetPaceTest, AQueuedFrameLeavesWithoutWaitingForTheTimedPass)
{
    GamePeer peer(dir, "echo");
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    ASSERT_TRUE(connection->Connect("127.0.0.1", peer.port()));
    ASSERT_TRUE(pump([&] { return recorder.count("connected") == 1; }));
    // The pass that the change wakes is the last before a wait of a minute.
    std::atomic<int> passes{0};
    VKSocketManager::GetInstance()->SetPassObserver([&](float) { ++passes; });
    VKSocketManager::GetInstance()->SetPassInterval(60000);
    ASSERT_TRUE(waitFor([&] { return passes.load() >= 1; }));
    VKSocketManager::GetInstance()->SetPassObserver({});
    const std::string bytes = messageBytes(4, 40, 3);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(connection->SendGameDataPb(bytes.data(), 4, 40));
    const auto start = std::chrono::steady_clock::now();
    const bool echoed = pump([&] { return recorder.count("message 4 40") == 20; });
    const auto took = std::chrono::steady_clock::now() - start;
    VKSocketManager::GetInstance()->SetPassInterval(0);
    ASSERT_TRUE(echoed) << recorder.events.size();
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(peer.framesOfKind(3).size(), 20u);
    EXPECT_EQ(connection->ClientClose(), 0);
}

} // namespace
} // namespace vorn::test::net
