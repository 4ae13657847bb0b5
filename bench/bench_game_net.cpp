// The game network client against bare loopback sockets in the same run:
// - a message round trip (SendGameDataPb → an echo peer on a thread of this process →
//   the message callback, the main thread's update in a tight loop) against a blocking
//   ping-pong of the same frame bytes; median and p99 in milliseconds, the ratio and the
//   added time, which should stay within twice the baseline plus one frame's update;
// - ParseReceived cutting and unmasking 1 KiB frames fed in 8 KiB reads against a bare
//   memcpy and XOR loop over the same bytes;
// - one frame's update (five messages handed to the message callback) with 1,000 and
//   200,000 messages waiting, against a bare std::deque of the same messages popped five at
//   a time: the ratio stays flat as the backlog grows;
// - sustained sending of frames of 20 messages of 200 bytes to a peer that reads everything,
//   in frames a second, against one blocking send a frame on a bare socket.

#include "bench/BaselineReporter.h"
#include "game/net/VKSocketManager.h"
#include "game/net/VKSocketTCP.h"
#include "game/shell/Md5.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

constexpr uint16_t kNetBenchSender = 0x1111;
constexpr uint16_t kNetBenchKey = 0x2222;
constexpr uint16_t kNetBenchHead = 24;
constexpr uint16_t kNetBenchBody = 1000;

// A loopback listener and a thread that serves its one peer: an echo sends back whatever the
// peer writes (the client's masked frames come back unchanged, which the client unmasks with
// the key of its own sender value); a sink reads it and counts the bytes.
class NetBenchPeer
{
public:
    enum class Kind
    {
        Echo,
        Sink,
    };
    explicit NetBenchPeer(Kind kind)
    {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(_listener, 1);
        socklen_t length = sizeof(address);
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        _thread = std::thread(
            [this, kind]
            {
                const int peer = ::accept(_listener, nullptr, nullptr);
                const int on = 1;
                if (kind == Kind::Echo)
                    ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
                char buffer[65536];
                for (;;)
                {
                    const ssize_t n = ::recv(peer, buffer, sizeof(buffer), 0);
                    if (n <= 0)
                        break;
                    bytes += n;
                    for (ssize_t sent = 0; kind == Kind::Echo && sent < n;)
                    {
                        const ssize_t m =
                            ::send(peer, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
                        if (m <= 0)
                            break;
                        sent += m;
                    }
                }
                ::close(peer);
            });
    }
    ~NetBenchPeer()
    {
        ::shutdown(_listener, SHUT_RDWR);
        ::close(_listener);
        _thread.join();
    }

    uint16_t port = 0;
    std::atomic<int64_t> bytes{0};

private:
    int _listener = -1;
    std::thread _thread;
};

double netBenchPercentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    return values[at];
}

void netBenchReport(benchmark::State& state, const std::vector<double>& milliseconds)
{
    state.counters["median_ms"] = netBenchPercentile(milliseconds, 0.5);
    state.counters["p99_ms"] = netBenchPercentile(milliseconds, 0.99);
}

std::string netBenchMessage()
{
    std::string bytes(kNetBenchHead + kNetBenchBody, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    return bytes;
}

std::mutex netBenchMedianMutex;
double netBenchBaselineMedian = 0.0;

void BM_RoundTrip_Raw(benchmark::State& state)
{
    NetBenchPeer echo(NetBenchPeer::Kind::Echo);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(echo.port);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    const std::string frame = std::string(16, 'h') + netBenchMessage();
    std::string back(frame.size(), '\0');
    std::vector<double> times;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        ::send(client, frame.data(), frame.size(), MSG_NOSIGNAL);
        for (size_t got = 0; got < back.size();)
        {
            const ssize_t n = ::recv(client, back.data() + got, back.size() - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(client);
    netBenchReport(state, times);
    std::lock_guard lock(netBenchMedianMutex);
    netBenchBaselineMedian = netBenchPercentile(times, 0.5);
}

// A connection to the echo peer that counts its messages; null when it does not connect.
VKSocketTCP* netBenchConnect(uint16_t port, int& received)
{
    VKSocketTCP::SetProtocolKeys(kNetBenchSender, kNetBenchKey);
    VKSocketManager* manager = VKSocketManager::GetInstance();
    manager->Start();
    auto* connection = new VKSocketTCP(*VKSocketManager::GetInstance());
    connection->SetReadMessageCall(
        [&received](const uint8_t*, const uint8_t*, int32_t, int32_t)
        {
            ++received;
            return true;
        });
    connection->Connect("127.0.0.1", port);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!connection->IsConnected() && std::chrono::steady_clock::now() < deadline)
        manager->Update(0.0f);
    if (connection->IsConnected())
        return connection;
    connection->Release();
    return nullptr;
}

void BM_RoundTrip_VKSocketTCP(benchmark::State& state)
{
    NetBenchPeer echo(NetBenchPeer::Kind::Echo);
    int received = 0;
    VKSocketTCP* connection = netBenchConnect(echo.port, received);
    if (connection == nullptr)
    {
        state.SkipWithError("no connection");
        return;
    }
    VKSocketManager* manager = VKSocketManager::GetInstance();
    const std::string message = netBenchMessage();
    std::vector<double> times;
    for (auto _ : state)
    {
        const int target = received + 1;
        const auto start = std::chrono::steady_clock::now();
        connection->SendGameDataPb(message.data(), kNetBenchHead, kNetBenchBody);
        while (received < target && connection->IsConnected())
            manager->Update(0.0f);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    connection->ClientClose();
    connection->Release();
    netBenchReport(state, times);
    std::lock_guard lock(netBenchMedianMutex);
    state.counters["added_median_ms"] = netBenchPercentile(times, 0.5) - netBenchBaselineMedian;
}

// Sustained sending: a script's frames of 20 messages of 200 bytes, as fast as they go, to a
// peer that reads everything; frames_per_s counts the frames the peer took in a second. The
// baseline writes the same 216-byte frames with one blocking send each.
constexpr int kNetBenchFrameMessages = 20;
constexpr uint16_t kNetBenchSmallHead = 8;
constexpr uint16_t kNetBenchSmallBody = 192;
constexpr int64_t kNetBenchSmallFrame = 16 + kNetBenchSmallHead + kNetBenchSmallBody;

void BM_Sustained_Raw(benchmark::State& state)
{
    NetBenchPeer sink(NetBenchPeer::Kind::Sink);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(sink.port);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    const std::string frame(static_cast<size_t>(kNetBenchSmallFrame), 'f');
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (int i = 0; i < kNetBenchFrameMessages; ++i, ++frames)
            ::send(client, frame.data(), frame.size(), MSG_NOSIGNAL);
    ::shutdown(client, SHUT_WR);
    while (sink.bytes.load() < frames * kNetBenchSmallFrame)
        std::this_thread::yield();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(client);
    state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
}

void BM_Sustained_VKSocketTCP(benchmark::State& state)
{
    NetBenchPeer sink(NetBenchPeer::Kind::Sink);
    int received = 0;
    VKSocketTCP* connection = netBenchConnect(sink.port, received);
    if (connection == nullptr)
    {
        state.SkipWithError("no connection");
        return;
    }
    VKSocketManager* manager = VKSocketManager::GetInstance();
    const std::string message(kNetBenchSmallHead + kNetBenchSmallBody, 'm');
    int64_t queued = 0, refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int i = 0; i < kNetBenchFrameMessages; ++i)
        {
            if (connection->SendGameDataPb(message.data(), kNetBenchSmallHead, kNetBenchSmallBody))
                ++queued;
            else
                ++refused;
        }
        manager->Update(0.0f);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (sink.bytes.load() < queued * kNetBenchSmallFrame && connection->IsConnected() &&
           std::chrono::steady_clock::now() < deadline)
        manager->Update(0.0f);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // What arrived: a connection that closed on the way counts the frames the peer took.
    const int64_t arrived = std::min(queued, sink.bytes.load() / kNetBenchSmallFrame);
    state.counters["frames_per_s"] = static_cast<double>(arrived) / seconds;
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["arrived_share"] =
        queued > 0 ? static_cast<double>(arrived) / static_cast<double>(queued) : 0;
    connection->ClientClose();
    connection->Release();
}

// Eight 1 KiB data frames, masked as a server would, in one 8 KiB read.
std::string netBenchReceivedChunk(const std::array<uint8_t, 16>& key)
{
    std::string chunk;
    for (int f = 0; f < 8; ++f)
    {
        const uint32_t length = 1024 - 16;
        uint8_t header[16] = {0xB9, 0xB9, 0xB9, 0xB9};
        std::memcpy(header + 4, &length, 4);
        header[8] = 3;
        std::memcpy(header + 10, &kNetBenchSender, 2);
        header[12] = 24;
        std::string body(length, '\0');
        for (uint32_t i = 0; i < length; ++i)
            body[i] = static_cast<char>((i * 13 + f) ^ key[i & 15]);
        chunk.append(reinterpret_cast<const char*>(header), 16);
        chunk += body;
    }
    return chunk;
}

std::array<uint8_t, 16> netBenchKey()
{
    const uint8_t input[4] = {kNetBenchSender & 0xFF, kNetBenchSender >> 8, kNetBenchKey & 0xFF,
                              kNetBenchKey >> 8};
    Md5 md5;
    md5.update(input, sizeof(input));
    return md5.digest();
}

void BM_Parse_Raw(benchmark::State& state)
{
    const auto key = netBenchKey();
    const std::string chunk = netBenchReceivedChunk(key);
    std::vector<uint8_t> target(chunk.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), chunk.data(), chunk.size());
        for (size_t f = 0; f < 8; ++f)
        {
            uint8_t* body = target.data() + f * 1024 + 16;
            for (size_t i = 0; i < 1024 - 16; ++i)
                body[i] ^= key[i & 15];
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunk.size()));
}

void BM_Parse_VKSocketTCP(benchmark::State& state)
{
    // A connected connection that has queued a frame unmasks what it receives; the echo
    // peer answers that frame, and then the worker is kept out while the bytes are fed.
    NetBenchPeer echo(NetBenchPeer::Kind::Echo);
    int received = 0;
    VKSocketTCP* connection = netBenchConnect(echo.port, received);
    if (connection == nullptr)
    {
        state.SkipWithError("no connection");
        return;
    }
    VKSocketManager* manager = VKSocketManager::GetInstance();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string message = netBenchMessage();
    connection->SendGameDataPb(message.data(), kNetBenchHead, kNetBenchBody);
    while (received < 1 && connection->IsConnected() && std::chrono::steady_clock::now() < deadline)
        manager->Update(0.0f);
    if (received < 1)
    {
        state.SkipWithError("no echo");
        connection->Release();
        return;
    }
    const std::string chunk = netBenchReceivedChunk(netBenchKey());
    {
        std::lock_guard lock(manager->SocketListLock());
        int fed = 0;
        for (auto _ : state)
        {
            connection->ParseReceived(reinterpret_cast<const uint8_t*>(chunk.data()),
                                      static_cast<int32_t>(chunk.size()));
            if (++fed == 64)
            {
                state.PauseTiming();
                for (int i = 0; i < 64 * 8 / VKSocketTCP::kEventsPerDispatch + 1; ++i)
                    connection->DispatchEvents(0.0f);
                fed = 0;
                state.ResumeTiming();
            }
        }
        for (int i = 0; i < 64 * 8 / VKSocketTCP::kEventsPerDispatch + 1; ++i)
            connection->DispatchEvents(0.0f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunk.size()));
    connection->Release();
}

// A backlog's message: head 8 and body 40 bytes, as a small game message.
constexpr uint16_t kNetBenchBacklogHead = 8;
constexpr uint32_t kNetBenchBacklogLength = 48;

// The backlog is topped up, outside the timing, once this many have been taken.
int64_t netBenchRefill(int64_t backlog)
{
    return std::max<int64_t>(1, std::min<int64_t>(4096, backlog / 2));
}

// `count` unmasked data frames of the backlog's message in one buffer.
std::string netBenchBacklogFrames(int64_t count)
{
    std::string frame(16 + kNetBenchBacklogLength, '\0');
    const uint8_t header[16] = {0xB9, 0xB9, 0xB9, 0xB9, kNetBenchBacklogLength, 0, 0, 0,
                                3,    0,    0,    0,    kNetBenchBacklogHead,   0, 0, 0};
    std::memcpy(frame.data(), header, 16);
    for (uint32_t i = 0; i < kNetBenchBacklogLength; ++i)
        frame[16 + i] = static_cast<char>(i * 5);
    std::string frames;
    frames.reserve(frame.size() * static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        frames += frame;
    return frames;
}

struct NetBenchBareMessage
{
    uint8_t header[16];
    int32_t headLength;
    int32_t bodyLength;
    std::unique_ptr<uint8_t[]> bytes;
};

void BM_Backlog_Raw(benchmark::State& state)
{
    const int64_t backlog = state.range(0);
    const int64_t refillCount = netBenchRefill(backlog);
    const std::string frames = netBenchBacklogFrames(1);
    int delivered = 0;
    const std::function<bool(const uint8_t*, const uint8_t*, int32_t, int32_t)> callback =
        [&delivered](const uint8_t*, const uint8_t*, int32_t, int32_t)
    {
        ++delivered;
        return true;
    };
    std::deque<NetBenchBareMessage> queue;
    const auto refill = [&]
    {
        while (static_cast<int64_t>(queue.size()) < backlog)
        {
            NetBenchBareMessage message{};
            std::memcpy(message.header, frames.data(), 16);
            message.headLength = kNetBenchBacklogHead;
            message.bodyLength = kNetBenchBacklogLength - kNetBenchBacklogHead;
            message.bytes = std::make_unique<uint8_t[]>(kNetBenchBacklogLength);
            std::memcpy(message.bytes.get(), frames.data() + 16, kNetBenchBacklogLength);
            queue.push_back(std::move(message));
        }
    };
    refill();
    for (auto _ : state)
    {
        for (int i = 0; i < VKSocketTCP::kEventsPerDispatch && !queue.empty(); ++i)
        {
            NetBenchBareMessage message = std::move(queue.front());
            queue.pop_front();
            callback(message.header, message.bytes.get(), message.headLength, message.bodyLength);
        }
        if (static_cast<int64_t>(queue.size()) <= backlog - refillCount)
        {
            state.PauseTiming();
            refill();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(delivered);
}

void BM_Backlog_VKSocketTCP(benchmark::State& state)
{
    const int64_t backlog = state.range(0);
    const int64_t refillCount = netBenchRefill(backlog);
    // Bounds above the backlog, taken by the connect.
    VKSocketTCP::SetEventQueueBounds(backlog + refillCount, int64_t{1} << 40);
    NetBenchPeer echo(NetBenchPeer::Kind::Echo);
    int received = 0;
    VKSocketTCP* connection = netBenchConnect(echo.port, received);
    VKSocketTCP::SetEventQueueBounds(0, 0);
    if (connection == nullptr)
    {
        state.SkipWithError("no connection");
        return;
    }
    VKSocketManager* manager = VKSocketManager::GetInstance();
    const std::string refillFrames = netBenchBacklogFrames(refillCount);
    {
        // The worker is kept out: the backlog is fed as reads would feed it.
        std::lock_guard lock(manager->SocketListLock());
        const auto feed = [&](int64_t frames)
        {
            for (int64_t fed = 0; fed < frames; fed += refillCount)
                connection->ParseReceived(reinterpret_cast<const uint8_t*>(refillFrames.data()),
                                          static_cast<int32_t>(refillFrames.size()));
        };
        feed(backlog);
        int64_t waiting = (backlog + refillCount - 1) / refillCount * refillCount;
        for (auto _ : state)
        {
            manager->Update(0.0f);
            waiting -= VKSocketTCP::kEventsPerDispatch;
            if (waiting <= backlog - refillCount)
            {
                state.PauseTiming();
                feed(refillCount);
                waiting += refillCount;
                state.ResumeTiming();
            }
        }
        if (!connection->IsConnected())
            state.SkipWithError("the connection closed");
    }
    connection->Release();
}

} // namespace

BENCHMARK(BM_RoundTrip_Raw)->Name("round_trip_1KiB/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTrip_VKSocketTCP)
    ->Name("round_trip_1KiB/VKSocketTCP")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Sustained_Raw)
    ->Name("sustained_frames_of_20_messages/baseline")
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Sustained_VKSocketTCP)
    ->Name("sustained_frames_of_20_messages/VKSocketTCP")
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Parse_Raw)->Name("parse_8KiB_of_1KiB_frames/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_VKSocketTCP)
    ->Name("parse_8KiB_of_1KiB_frames/ParseReceived")
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_Backlog_Raw)
    ->Name("frame_of_a_backlog/baseline")
    ->Arg(1000)
    ->Arg(200000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Backlog_VKSocketTCP)
    ->Name("frame_of_a_backlog/VKSocketTCP")
    ->Arg(1000)
    ->Arg(200000)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
