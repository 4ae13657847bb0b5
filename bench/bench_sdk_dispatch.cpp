// The channel SDK's hand-offs against their baselines, in the same run:
// - post_task_to_modal: kqh::MsgDispatcher::PostTask from a worker until the task has run on
//   the owner thread blocked in msgloop::runModal, against a bare msgloop::post of the same work
//   to a window of that thread;
// - hall_message: one 64-byte message from npm ws through the hall client's worker and
//   dispatcher to onHallMessage on the owner thread, against the same 64 bytes echoed raw over a
//   loopback TCP socket. Both are asked for by one byte on the same raw control socket;
// - pending_posts: 4,000 and 40,000 PostTask calls while the owner thread is held in a task, so
//   all of them are pending at once, against as many bare msgloop::post calls; a post must cost
//   the same however many wait, so the 40,000 row takes about ten times the 4,000 row.
// Needs node with the npm ws module in build/npm (scripts/install-deps).

#include "BaselineReporter.h"

#include "platform/msgloop/MsgLoop.h"
#include "sdk/ChannelHooks.h"
#include "sdk/GameWebSocketClient.h"
#include "sdk/MsgDispatcher.h"
#include "sdk/SdkText.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{

namespace msgloop = vorn::msgloop;

// What the owner thread has seen, and a way to wait for it.
struct SdkDispatchSink
{
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t seen = 0;

    void see(uint64_t value)
    {
        std::lock_guard lock(mutex);
        seen = value;
        changed.notify_all();
    }

    void waitFor(uint64_t value)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return seen == value; });
    }
};

struct SdkDispatchPeer
{
    SdkDispatchSink sink;
    msgloop::WindowId window = 0;
    std::shared_ptr<kqh::MsgDispatcher> dispatcher;
    int control = -1;
    uint64_t hallMessages = 0;
};

SdkDispatchPeer* s_sdkDispatch = nullptr;

void postToModalBaseline(benchmark::State& state)
{
    SdkDispatchPeer& peer = *s_sdkDispatch;
    uint64_t sent = 0;
    for (auto _ : state)
    {
        msgloop::post(peer.window, msgloop::WM_USER, ++sent, 0);
        peer.sink.waitFor(sent);
    }
    msgloop::post(peer.window, msgloop::WM_USER, 0, 0);
    peer.sink.waitFor(0);
}

void postTaskToModal(benchmark::State& state)
{
    SdkDispatchPeer& peer = *s_sdkDispatch;
    uint64_t sent = 0;
    for (auto _ : state)
    {
        ++sent;
        peer.dispatcher->PostTask([&peer, sent] { peer.sink.see(sent); });
        peer.sink.waitFor(sent);
    }
    peer.dispatcher->PostTask([&peer] { peer.sink.see(0); });
    peer.sink.waitFor(0);
}

// Holds the owner thread inside a task until opened, so what is posted meanwhile stays pending.
struct SdkDispatchGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool open = false;

    void hold(kqh::MsgDispatcher& dispatcher)
    {
        {
            std::lock_guard lock(mutex);
            held = false;
            open = false;
        }
        dispatcher.PostTask(
            [this]
            {
                std::unique_lock lock(mutex);
                held = true;
                changed.notify_all();
                changed.wait(lock, [this] { return open; });
            });
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return held; });
    }

    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

template <bool viaDispatcher>
void pendingPosts(benchmark::State& state)
{
    SdkDispatchPeer& peer = *s_sdkDispatch;
    SdkDispatchGate gate;
    const int64_t count = state.range(0);
    uint64_t sent = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        gate.hold(*peer.dispatcher);
        state.ResumeTiming();
        for (int64_t i = 0; i < count; ++i)
        {
            ++sent;
            if constexpr (viaDispatcher)
                peer.dispatcher->PostTask([&peer, sent] { peer.sink.see(sent); });
            else
                msgloop::post(peer.window, msgloop::WM_USER, sent, 0);
        }
        state.PauseTiming();
        gate.release();
        peer.sink.waitFor(sent);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

bool sdkDispatchAsk(int socket, char what)
{
    return ::send(socket, &what, 1, MSG_NOSIGNAL) == 1;
}

void hallMessageBaseline(benchmark::State& state)
{
    SdkDispatchPeer& peer = *s_sdkDispatch;
    char buffer[64];
    for (auto _ : state)
    {
        if (!sdkDispatchAsk(peer.control, 'e'))
        {
            state.SkipWithError("the control socket failed");
            return;
        }
        size_t got = 0;
        while (got < sizeof buffer)
        {
            const ssize_t n = ::recv(peer.control, buffer + got, sizeof buffer - got, 0);
            if (n <= 0)
            {
                state.SkipWithError("the echo stopped");
                return;
            }
            got += static_cast<size_t>(n);
        }
    }
}

void hallMessage(benchmark::State& state)
{
    SdkDispatchPeer& peer = *s_sdkDispatch;
    for (auto _ : state)
    {
        if (!sdkDispatchAsk(peer.control, 'w'))
        {
            state.SkipWithError("the control socket failed");
            return;
        }
        peer.sink.waitFor(++peer.hallMessages);
    }
}

int sdkDispatchConnect(uint16_t port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return -1;
    const int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return socket;
}

} // namespace

// The main thread owns the dispatcher and the hall client and sits in runModal, as the game's
// main thread does under a popup; a worker runs the benchmarks.
int main(int argc, char** argv)
{
    const std::string command =
        "env NODE_PATH=" VORN_SOURCE_DIR "/build/npm/node_modules node " VORN_SOURCE_DIR
        "/bench/peers/hall_bench_peer.js";
    std::FILE* node = ::popen(command.c_str(), "r");
    unsigned wsPort = 0, tcpPort = 0;
    if (!node || std::fscanf(node, "%u %u", &wsPort, &tcpPort) != 2)
    {
        std::fprintf(stderr, "bench_sdk_dispatch: the hall peer did not start (npm ws in build/npm?)\n");
        return 1;
    }

    SdkDispatchPeer peer;
    s_sdkDispatch = &peer;
    msgloop::WindowDesc desc;
    desc.className = "BenchSdkSink";
    desc.proc = [&peer](msgloop::WindowId, uint32_t, uint64_t wParam, int64_t) -> int64_t
    {
        peer.sink.see(wParam);
        return 0;
    };
    peer.window = msgloop::createWindow(desc);
    peer.dispatcher = std::make_shared<kqh::MsgDispatcher>();

    uint64_t hallSeen = 0;
    bool connected = false;
    auto hall = std::make_shared<game_websocket_client>();
    hall->start_websocket(
        u"bench", qznet::utf8ToWide(std::to_string(wsPort)), [&](bool) { connected = true; },
        [&](const std::string& text)
        {
            qznet::onHallMessage(text);
            peer.sink.see(++hallSeen);
        },
        {});
    msgloop::runModal([&] { return connected; });
    peer.control = sdkDispatchConnect(static_cast<uint16_t>(tcpPort));
    if (peer.control < 0)
    {
        std::fprintf(stderr, "bench_sdk_dispatch: no control connection\n");
        return 1;
    }

    benchmark::RegisterBenchmark("post_task_to_modal/baseline", postToModalBaseline)->UseRealTime();
    benchmark::RegisterBenchmark("post_task_to_modal/PostTask", postTaskToModal)->UseRealTime();
    for (const int64_t count : {4000, 40000})
    {
        benchmark::RegisterBenchmark("pending_posts/baseline", pendingPosts<false>)
            ->Arg(count)
            ->UseRealTime();
        benchmark::RegisterBenchmark("pending_posts/PostTask", pendingPosts<true>)->Arg(count)->UseRealTime();
    }
    benchmark::RegisterBenchmark("hall_message/baseline", hallMessageBaseline)->UseRealTime();
    benchmark::RegisterBenchmark("hall_message/onHallMessage", hallMessage)->UseRealTime();
    std::atomic<bool> finished{false};
    int status = 0;
    std::thread worker(
        [&]
        {
            status = vorn::bench::runWithBaselines(argc, argv);
            finished = true;
            msgloop::post(peer.window, msgloop::WM_USER + 1, 0, 0);
        });
    msgloop::runModal([&] { return finished.load(); });
    worker.join();
    ::close(peer.control);
    hall.reset();
    peer.dispatcher.reset();
    msgloop::destroyWindow(peer.window);
    ::pclose(node);
    return status;
}
