// 1 KiB text messages through WebSocket against npm ws's echo server on loopback, against a
// raw TCP echo of the same payload through asio (an echo server on a thread of this process)
// in the same run: one round trip at a time, and 100 messages in flight.
//
// WebSocket hands its events over once per frame; the scheduler is stepped as fast as it
// goes, so the figures measure the exchange itself, not a frame rate.

#include "bench/BaselineReporter.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/services/WebSocket.h"
#include "tests/engine/services/ServerProcess.h"

#include <asio.hpp>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>

namespace
{

// The delegate also checks each echo's length against this value.
constexpr size_t kWsBenchPayload = 1024;
constexpr int kWsBenchInFlight = 100;

// Wraps text in single quotes for a POSIX shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'. The server script needs this, as it contains
// quotes of its own.
std::string wsBenchQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Started on the first call and shared by the WebSocket benchmarks. The script listens on port 0,
// so the system picks a free port, and prints the number once it is listening. It echoes with the
// binary flag it received, so text returns as text.
vorn::test::ServerProcess& wsEchoServer()
{
    static vorn::test::ServerProcess server(
        "env NODE_PATH=" + wsBenchQuote(std::string(VORN_SOURCE_DIR) + "/build/npm/node_modules") +
        " node -e " +
        wsBenchQuote("const { WebSocketServer } = require('ws');\n"
                     "const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });\n"
                     "wss.on('connection', (ws) => ws.on('message', (d, b) => ws.send(d, { binary: b })));\n"
                     "wss.on('listening', () => console.log(wss.address().port));\n"));
    return server;
}

class WsBenchDelegate : public ax::network::WebSocket::Delegate
{
public:
    void onOpen(ax::network::WebSocket*) override { opened = true; }
    void onMessage(ax::network::WebSocket*, const ax::network::WebSocket::Data& data) override
    {
        // A message of the wrong length still counts as received, so the waiting loop ends and the
        // mistake is reported after the run.
        ++received;
        if (static_cast<size_t>(data.length) != kWsBenchPayload)
            ++wrong;
    }
    void onClose(ax::network::WebSocket*) override { closed = true; }
    // An error counts as closed too; otherwise the loops that wait for an opening or an echo would
    // spin forever.
    void onError(ax::network::WebSocket*, ax::network::WebSocket::ErrorCode) override { closed = true; }
    bool opened = false;
    bool closed = false;
    int received = 0;
    int wrong = 0;
};

void runWebSocket(benchmark::State& state, int inFlight)
{
    vorn::test::ServerProcess& server = wsEchoServer();
    if (server.port == 0)
    {
        state.SkipWithError("the ws echo server did not start");
        return;
    }
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    // Declared before the socket, so it is destroyed after it: the socket is given a pointer to
    // this delegate.
    WsBenchDelegate delegate;
    auto socket = std::make_unique<ax::network::WebSocket>();
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port) + "/";
    socket->open(&delegate, url.data(), url.size());
    // Events arrive while the scheduler is stepped, so waiting means stepping it until either flag
    // is set.
    while (!delegate.opened && !delegate.closed)
        scheduler->update(0.0f);
    if (!delegate.opened)
    {
        state.SkipWithError("no connection");
        return;
    }
    const std::string payload(kWsBenchPayload, 'w');
    for (auto _ : state)
    {
        // The target is relative to what has already arrived: after 200 echoes, a batch of 100
        // waits for 300.
        const int target = delegate.received + inFlight;
        for (int i = 0; i < inFlight; ++i)
            socket->sendText(payload.data(), payload.size());
        while (delegate.received < target && !delegate.closed)
            scheduler->update(0.0f);
    }
    if (delegate.wrong != 0 || delegate.closed)
        state.SkipWithError("an echo went wrong");
    // The counter is multiplied by the iterations and divided by the elapsed time, so a batch of
    // 100 counts as 100 messages.
    state.counters["messages/s"] =
        benchmark::Counter(inFlight, benchmark::Counter::kIsIterationInvariantRate);
    socket->closeEvents();
}

// A TCP echo server on a thread of its own, and a client that writes the payload and reads
// it back as many times.
void runRawEcho(benchmark::State& state, int inFlight)
{
    asio::io_context serverContext;
    // The acceptor is already listening once constructed, so the client below can connect even
    // before the thread reaches accept.
    asio::ip::tcp::acceptor acceptor(serverContext, {asio::ip::make_address("127.0.0.1"), 0});
    const uint16_t port = acceptor.local_endpoint().port();
    // The thread uses the acceptor and its context by reference, so it has to be joined before
    // this function returns.
    std::thread echo(
        [&]()
        {
            asio::ip::tcp::socket peer(serverContext);
            asio::error_code error;
            acceptor.accept(peer, error);
            peer.set_option(asio::ip::tcp::no_delay(true), error);
            // A batch of 100 messages is 102,400 bytes, more than this buffer, so it is echoed in
            // several pieces. TCP keeps no message boundaries, and the client only waits for the
            // total.
            char buffer[65536];
            while (!error)
            {
                const size_t n = peer.read_some(asio::buffer(buffer), error);
                if (!error)
                    asio::write(peer, asio::buffer(buffer, n), error);
            }
        });
    asio::io_context clientContext;
    asio::ip::tcp::socket client(clientContext);
    client.connect({asio::ip::make_address("127.0.0.1"), port});
    // Turns off Nagle's algorithm, which could hold back small writes and distort the round trip.
    client.set_option(asio::ip::tcp::no_delay(true));
    // The messages in flight are one joined buffer, sent with a single write call. It is written
    // in full before any of the echo is read.
    const std::string payload(kWsBenchPayload * inFlight, 'w');
    std::string back(payload.size(), '\0');
    for (auto _ : state)
    {
        asio::write(client, asio::buffer(payload));
        asio::read(client, asio::buffer(back));
    }
    state.counters["messages/s"] =
        benchmark::Counter(inFlight, benchmark::Counter::kIsIterationInvariantRate);
    // Closing comes first: it ends the echo thread's read with an error and so its loop. Joining
    // before that would wait forever.
    client.close();
    echo.join();
}

void BM_WsRoundTrip_WebSocket(benchmark::State& state)
{
    runWebSocket(state, 1);
}
void BM_WsRoundTrip_Raw(benchmark::State& state)
{
    runRawEcho(state, 1);
}
void BM_WsInFlight_WebSocket(benchmark::State& state)
{
    runWebSocket(state, kWsBenchInFlight);
}
void BM_WsInFlight_Raw(benchmark::State& state)
{
    runRawEcho(state, kWsBenchInFlight);
}

} // namespace

// Real time is used throughout because the echo is done by another thread or process, whose work
// and waiting this thread's CPU time would not show.
BENCHMARK(BM_WsRoundTrip_Raw)
    ->Name("ws_round_trip_1KiB/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_WsRoundTrip_WebSocket)
    ->Name("ws_round_trip_1KiB/WebSocket")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_WsInFlight_Raw)
    ->Name("ws_100_in_flight_1KiB/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_WsInFlight_WebSocket)
    ->Name("ws_100_in_flight_1KiB/WebSocket")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    const int result = vorn::bench::runWithBaselines(argc, argv);
    // The director goes only after the last benchmark, as the WebSocket runs step its scheduler.
    ax::Director::destroyInstance();
    return result;
}
