#pragma once

#include "engine/base/FileLogger.h"
#include "engine/base/FileUtils.h"
#include "game/net/DnsCache.h"
#include "game/net/VKSocketManager.h"
#include "game/net/VKSocketTCP.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/game/net/LoopbackPort.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test::net
{

// The protocol pair of the tests; the peer takes the same on its command line.
constexpr uint16_t kTestSender = 0x3A5C;
constexpr uint16_t kTestKeyConstant = 0x91E7;

// Moves the connection's seconds clock and the worker's counter together.
inline std::atomic<int64_t> clockOffsetSeconds{0};
// The seconds clock stands still between moves: a wall clock that ticks into its next
// second between a send and a check would add a second the test did not ask for.
inline std::atomic<int64_t> clockBaseSeconds{0};

inline int64_t offsetSystemSeconds()
{
    return clockBaseSeconds.load() + clockOffsetSeconds.load();
}

inline int64_t offsetCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           clockOffsetSeconds.load() * 1000000000;
}

// What a connection's callbacks saw, in order: "connected", "failed <code>",
// "shutdown <code>", "message <headLength> <bodyLength>".
struct EventRecorder
{
    std::vector<std::string> events;
    std::vector<std::string> bodies; // head and body of each message
    std::vector<std::string> headers;
    bool acceptMessages = true;
    std::function<bool()> onMessage; // replaces acceptMessages when set

    size_t count(const std::string& event) const
    {
        size_t n = 0;
        for (const std::string& e : events)
            n += e == event ? 1 : 0;
        return n;
    }
    void attach(VKSocketTCP* connection)
    {
        connection->SetConnectSuccessCall([this] { events.push_back("connected"); });
        connection->SetConnectFailedCall([this](int32_t code, const std::string&)
                                         { events.push_back("failed " + std::to_string(code)); });
        connection->SetShutDownCall([this](int32_t code, const std::string&)
                                    { events.push_back("shutdown " + std::to_string(code)); });
        connection->SetReadMessageCall(
            [this](const uint8_t* header, const uint8_t* data, int32_t headLength, int32_t bodyLength)
            {
                events.push_back("message " + std::to_string(headLength) + " " + std::to_string(bodyLength));
                headers.emplace_back(reinterpret_cast<const char*>(header), 16);
                bodies.emplace_back(reinterpret_cast<const char*>(data),
                                    static_cast<size_t>(headLength + bodyLength));
                return onMessage ? onMessage() : acceptMessages;
            });
    }
};

// One frame the peer received, from its JSON line.
struct PeerFrame
{
    int conn = -1;
    std::string event; // "connect", "close", or empty for a frame
    long long length = 0;
    int kind = 0, param = 0, headLength = 0, reserved = 0;
    std::string header; // hex
    std::string body;   // hex, unmasked
};

inline std::string peerJsonField(const std::string& line, const std::string& name)
{
    const std::string key = "\"" + name + "\": ";
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return {};
    size_t start = at + key.size();
    if (line[start] == '"')
    {
        const size_t end = line.find('"', start + 1);
        return line.substr(start + 1, end - start - 1);
    }
    size_t end = line.find_first_of(",}", start);
    return line.substr(start, end - start);
}

inline std::string toHex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A game-server peer (tests/game/net/game_server_peer.py) and the frames it logged.
class GamePeer
{
public:
    GamePeer(const TempDir& dir, const std::string& mode, int count = 0, int param = 0,
             const std::string& host = "127.0.0.1")
        : _log(dir.file("peer-" + std::to_string(nextId()) + ".jsonl")),
          _server("python3 " + shellQuote(VORN_GAME_NET_PEER) + " --sender " + std::to_string(kTestSender) +
                  " --key " + std::to_string(kTestKeyConstant) + " --mode " + mode + " --count " +
                  std::to_string(count) + " --param " + std::to_string(param) + " --host " + host +
                  " --log " + shellQuote(_log))
    {
    }

    uint16_t port() const { return _server.port; }

    std::vector<PeerFrame> frames() const
    {
        std::vector<PeerFrame> out;
        for (const std::string& line : splitLines(TempDir::read(_log)))
        {
            if (line.empty() || line.back() != '}')
                continue; // a line still being written
            PeerFrame frame;
            frame.conn = std::stoi(peerJsonField(line, "conn"));
            frame.event = peerJsonField(line, "event");
            if (frame.event.empty())
            {
                frame.length = std::stoll(peerJsonField(line, "length"));
                frame.kind = std::stoi(peerJsonField(line, "kind"));
                frame.param = std::stoi(peerJsonField(line, "param"));
                frame.headLength = std::stoi(peerJsonField(line, "headLength"));
                frame.reserved = std::stoi(peerJsonField(line, "reserved"));
                frame.header = peerJsonField(line, "header");
                frame.body = peerJsonField(line, "body");
            }
            out.push_back(frame);
        }
        return out;
    }

    // The frames (not connects or closes) of one kind.
    std::vector<PeerFrame> framesOfKind(int kind) const
    {
        std::vector<PeerFrame> out;
        for (const PeerFrame& frame : frames())
            if (frame.event.empty() && frame.kind == kind)
                out.push_back(frame);
        return out;
    }

    size_t connects() const
    {
        size_t n = 0;
        for (const PeerFrame& frame : frames())
            n += frame.event == "connect" ? 1 : 0;
        return n;
    }

private:
    static int nextId()
    {
        static std::atomic<int> id{0};
        return id++;
    }

    std::string _log;
    ServerProcess _server;
};

// A writable folder with a synchronous file log in it, the test protocol pair, the
// worker running, and the connections a test makes released at its end.
class GameNetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ax::FileUtils::destroyInstance();
        ax::FileUtils* files = ax::FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
        files->setWritablePath(dir.path());
        logger = new ax::FileLogger("zumo", {}, 10 << 20);
        logger->setLevelMask(15);
        logger->setSynchronous(true);
        VKSocketTCP::SetProtocolKeys(kTestSender, kTestKeyConstant);
        clockOffsetSeconds = 0;
        clockBaseSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        VKSocketTCP::SetSecondsClock(&offsetSystemSeconds);
        setPerformanceCounter(&offsetCounter, 1000000000);
        VKSocketManager::GetInstance()->Start();
    }

    void TearDown() override
    {
        for (VKSocketTCP* connection : _connections)
            connection->Release();
        _connections.clear();
        VKSocketTCP::SetProbeHooks({});
        VKSocketTCP::SetEventQueueBounds(0, 0);
        VKSocketTCP::SetSendQueueBound(0);
        VKSocketTCP::SetSecondsClock(nullptr);
        setPerformanceCounter(nullptr, 0);
        DnsCache::SetResolveFunction(nullptr);
        ax::FileLogger::destroyGlobal();
        ax::FileUtils::destroyInstance();
    }

    VKSocketTCP* makeConnection(EventRecorder& recorder)
    {
        auto* connection = new VKSocketTCP(*VKSocketManager::GetInstance());
        recorder.attach(connection);
        _connections.push_back(connection);
        return connection;
    }

    // Runs the main thread's update until the condition holds; false after 15 s.
    template <typename Condition>
    static bool pump(Condition done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (;;)
        {
            VKSocketManager::GetInstance()->Update(0.0f);
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Waits, without dispatching, until the condition holds; false after 15 s.
    template <typename Condition>
    static bool waitFor(Condition done)
    {
        return netWaitFor(done);
    }

    // Waits until the worker made `passes` more passes.
    static bool waitPasses(int passes)
    {
        std::mutex mutex;
        int seen = 0;
        VKSocketManager::GetInstance()->SetPassObserver(
            [&](float)
            {
                std::lock_guard lock(mutex);
                ++seen;
            });
        const bool done = waitFor(
            [&]
            {
                std::lock_guard lock(mutex);
                return seen >= passes;
            });
        VKSocketManager::GetInstance()->SetPassObserver({});
        return done;
    }

    std::string fileLog() const { return TempDir::read(logger->getCurrentFilePath()); }

    static bool infoHas(VKSocketTCP* connection, const std::string& text)
    {
        return connection->PrintInfo().find(text) != std::string::npos;
    }

    size_t fileLogCount(const std::string& needle) const
    {
        const std::string log = fileLog();
        size_t n = 0;
        for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
            ++n;
        return n;
    }

    // Connected (the step logged its `connects`-th connect), then back to idle: the
    // shutdown is queued.
    bool waitClosedAfterConnect(VKSocketTCP* connection, size_t connects = 1)
    {
        return waitFor([&] { return fileLogCount("client connect successed port") >= connects; }) &&
               waitFor([&] { return connection->GetState() == kConnStateIdle; });
    }

    static std::string messageBytes(size_t headLength, size_t bodyLength, int seed)
    {
        std::string bytes;
        for (size_t i = 0; i < headLength + bodyLength; ++i)
            bytes += static_cast<char>((seed * 31 + i * 13) & 0xFF);
        return bytes;
    }

    TempDir dir;
    ax::FileLogger* logger = nullptr;
    LogCapture capture;

private:
    std::vector<VKSocketTCP*> _connections;
};

} // namespace vorn::test::net
