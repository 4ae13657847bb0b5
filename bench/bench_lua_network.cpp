// The scripts' network objects against the engine classes they wrap, each pair in one run:
// - 1,000 ax.XMLHttpRequest GETs of a 4 KiB file from nginx on loopback, the handler reading
//   "responseText", against the same GETs through HttpClient::send with a C++ callback;
// - 10,000 1 KiB echoes from npm ws through the Lua handlers of ax.WebSocket (100 in flight),
//   against the engine's WebSocket with a C++ delegate;
// - a 64 KiB binary message into a Lua array, against a text message of the same size.
// The scheduler is stepped without pacing. HttpClient delivers one response a frame, so the
// GET pair measures frames as much as exchanges: both sides share that ceiling.

#include "bench/BaselineReporter.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/services/HttpClient.h"
#include "engine/services/HttpRequest.h"
#include "engine/services/HttpResponse.h"
#include "engine/services/WebSocket.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "tests/engine/services/NginxServer.h"
#include "tests/engine/services/ServerProcess.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kNetBenchGets = 1000;
// Serves both as the size of the file written for nginx and as the factor in the byte check after
// each GET run, so the two stay in step.
constexpr int kNetBenchFileSize = 4096;
constexpr int kNetBenchEchoes = 10000;
// Should divide kNetBenchEchoes exactly: 10,000 / 100 gives 100 full batches an iteration, while a
// remainder would send more echoes than the row's name says.
constexpr int kNetBenchInFlight = 100;
constexpr size_t kNetBenchPayload = 1024;
constexpr size_t kNetBenchLarge = 65536;

// Wraps text for the shell in single quotes. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'. The JavaScript passed to node holds such
// quotes itself.
std::string netBenchQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct NetBenchNginx
{
    // Ends in a slash once the folder exists; stays empty when it could not be made, which the
    // destructor checks before removing anything.
    std::string root;
    std::unique_ptr<vorn::test::NginxServer> nginx;
    // Set last, after nginx reports ok, so an empty url is how the benchmarks see that some step
    // of the setup failed.
    std::string url;

    NetBenchNginx()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorn-bench-luanet-XXXXXX";
        // mkdtemp writes the chosen name over the XXXXXX in place, so it needs a writable,
        // null-terminated copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
            return;
        root = std::string(buffer.data()) + "/";
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before nginx starts.
        std::ofstream(root + "file.bin") << std::string(kNetBenchFileSize, 'x');
        nginx = std::make_unique<vorn::test::NginxServer>("server { listen 127.0.0.1:@PORT0@; root " + root +
                                                          "; }");
        if (nginx->ok())
            url = "http://127.0.0.1:" + std::to_string(nginx->port()) + "/file.bin";
    }
    ~NetBenchNginx()
    {
        // The server object goes first, so that the folder is not removed while nginx still serves
        // from it.
        nginx.reset();
        // The overload with an error code reports a failed removal here instead of throwing out of
        // a destructor.
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }
};

NetBenchNginx& netBenchNginx()
{
    // Built on the first call and shared by both GET benchmarks, so one nginx serves both sides
    // and its start-up stays outside the timed loops.
    static NetBenchNginx server;
    return server;
}

vorn::test::ServerProcess& netBenchEcho()
{
    // Port 0 lets the system choose a free port, which the script prints once it listens. Each
    // message goes back with the binary flag it came with, so text returns as text and binary as
    // binary; the 64 KiB pair depends on that.
    static vorn::test::ServerProcess server(
        "env NODE_PATH=" + netBenchQuote(std::string(VORN_SOURCE_DIR) + "/build/npm/node_modules") +
        " node -e " +
        netBenchQuote("const { WebSocketServer } = require('ws');\n"
                      "const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });\n"
                      "wss.on('connection', (ws) => ws.on('message', (d, b) => ws.send(d, { binary: b })));\n"
                      "wss.on('listening', () => console.log(wss.address().port));\n"));
    return server;
}

// The Lua engine with lua_module_register run, and a C function scripts call per result.
struct NetBenchLua
{
    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    // Static because the lambda registered below must be a plain C function and can capture
    // nothing. It is not reset between runs, so callers wait for the current value plus what they
    // expect.
    static inline int64_t results = 0;

    NetBenchLua()
    {
        ax::Director::getInstance()->startAnimation(0);
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        // Has to run before any script that uses the ax classes, which is why both Lua benchmarks
        // get their state through netBenchLua().
        lua_module_register(L);
        lua_register(L, "benchResult",
                     [](lua_State*) -> int
                     {
                         ++results;
                         return 0;
                     });
    }
};

NetBenchLua& netBenchLua()
{
    static NetBenchLua lua;
    return lua;
}

// The target is a copy fixed at the call, while the counter is a reference read again after every
// update, so it must be the variable the callbacks increase. The zero time step keeps script and
// engine time from advancing.
void stepUntil(int64_t target, const int64_t& counter)
{
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    while (counter < target)
        scheduler->update(0.0f);
}

void BM_XhrGets_HttpClient(benchmark::State& state)
{
    NetBenchNginx& server = netBenchNginx();
    if (server.url.empty())
    {
        state.SkipWithError("nginx did not start");
        return;
    }
    // No script runs in this benchmark, but the call gives it the same director and script engine
    // setup as the Lua side.
    netBenchLua();
    auto* client = ax::network::HttpClient::getInstance();
    int64_t delivered = 0;
    int64_t bytes = 0;
    for (auto _ : state)
    {
        // The count carries on across iterations: with 2,000 delivered already, the third
        // iteration waits for 3,000.
        const int64_t target = delivered + kNetBenchGets;
        for (int i = 0; i < kNetBenchGets; ++i)
        {
            auto* request = new ax::network::HttpRequest();
            request->type = ax::network::HttpRequest::Type::GET;
            request->url = server.url;
            // Captures the function's local counters by reference, which holds because stepUntil
            // waits for all the responses before the function can return.
            request->callback = [&](ax::network::HttpClient*, ax::network::HttpResponse* response)
            {
                bytes += static_cast<int64_t>(response->body.size());
                ++delivered;
            };
            client->send(request);
            // Drops the reference that new created; after this the benchmark must not touch the
            // request.
            request->release();
        }
        stepUntil(target, delivered);
    }
    // Three iterations, for example, must add up to 3 * 1000 * 4096 = 12,288,000 bytes. A short
    // body or an error page of another size breaks the sum, and checking once here keeps the test
    // out of the timing.
    if (bytes != static_cast<int64_t>(state.iterations()) * kNetBenchGets * kNetBenchFileSize)
        state.SkipWithError("a response was not the file");
}

void BM_XhrGets_Lua(benchmark::State& state)
{
    NetBenchNginx& server = netBenchNginx();
    if (server.url.empty())
    {
        state.SkipWithError("nginx did not start");
        return;
    }
    NetBenchLua& lua = netBenchLua();
    // The library may call this function several times while it looks for an iteration count, so
    // benchBytes goes back to 0 here to match state.iterations() of this run alone. The handler
    // adds its bytes, unregisters itself, and then reports through benchResult.
    lua.engine->executeString(
        "benchUrl = '" + server.url +
        "' benchBytes = 0\n"
        "function benchGets(n) for i = 1, n do\n"
        "  local x = ax.XMLHttpRequest:new() x:open('GET', benchUrl)\n"
        "  x:registerScriptHandler(function() benchBytes = benchBytes + #x.responseText\n"
        "    x:unregisterScriptHandler() benchResult() end)\n"
        "  x:send() end end");
    const std::string call = "benchGets(" + std::to_string(kNetBenchGets) + ")";
    for (auto _ : state)
    {
        // Taken before the script runs, so a result that arrived during the call would still count
        // towards it.
        const int64_t target = NetBenchLua::results + kNetBenchGets;
        lua.engine->executeString(call);
        stepUntil(target, NetBenchLua::results);
    }
    // The comparison is made in Lua, where the sum lives, and comes back to C++ as one boolean.
    lua.engine->executeString(
        "benchOk = benchBytes == " +
        std::to_string(static_cast<int64_t>(state.iterations()) * kNetBenchGets * kNetBenchFileSize));
    lua_getglobal(lua.L, "benchOk");
    if (!lua_toboolean(lua.L, -1))
        state.SkipWithError("a response was not the file");
    // The state is shared with the later benchmarks, so the stack is left as it was found.
    lua_pop(lua.L, 1);
}

class NetBenchDelegate : public ax::network::WebSocket::Delegate
{
public:
    void onOpen(ax::network::WebSocket*) override { opened = true; }
    void onMessage(ax::network::WebSocket*, const ax::network::WebSocket::Data& data) override
    {
        ++received;
        bytes += data.length;
    }
    void onClose(ax::network::WebSocket*) override { closed = true; }
    // An error sets the same flag as a close, so the wait for the connection ends whether it opens
    // or fails.
    void onError(ax::network::WebSocket*, ax::network::WebSocket::ErrorCode) override { closed = true; }
    bool opened = false;
    bool closed = false;
    int64_t received = 0;
    int64_t bytes = 0;
};

void BM_WsEchoes_WebSocket(benchmark::State& state)
{
    vorn::test::ServerProcess& server = netBenchEcho();
    if (server.port == 0)
    {
        state.SkipWithError("the ws echo server did not start");
        return;
    }
    netBenchLua();
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    // Declared before the socket and so destroyed after it: the socket holds a pointer to this
    // delegate.
    NetBenchDelegate delegate;
    auto socket = std::make_unique<ax::network::WebSocket>();
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port) + "/";
    socket->open(&delegate, url.data(), url.size());
    while (!delegate.opened && !delegate.closed)
        scheduler->update(0.0f);
    const std::string payload(kNetBenchPayload, 'w');
    for (auto _ : state)
    {
        // The closed flag is looked at between batches, so no new batch starts on a connection
        // that has ended.
        for (int sent = 0; sent < kNetBenchEchoes && !delegate.closed; sent += kNetBenchInFlight)
        {
            for (int i = 0; i < kNetBenchInFlight; ++i)
                socket->sendText(payload.data(), payload.size());
            // Waits for the whole batch before the next is sent, which keeps at most 100 messages
            // in flight.
            stepUntil(delegate.received + kNetBenchInFlight, delegate.received);
        }
    }
    if (delegate.closed)
        state.SkipWithError("the connection ended");
    socket->closeEvents();
}

// One socket a run through the Lua handlers; the handler counts each message.
void runLuaSocket(benchmark::State& state, const std::string& send, int perIteration, int inFlight)
{
    vorn::test::ServerProcess& server = netBenchEcho();
    if (server.port == 0)
    {
        state.SkipWithError("the ws echo server did not start");
        return;
    }
    NetBenchLua& lua = netBenchLua();
    // The handlers are registered before open so that the first event finds them. The two large
    // strings are both 65,536 bytes and differ in the last one, a zero byte in benchBinary and a w
    // in benchLarge. The # operator works on a string and on an array alike, so one handler serves
    // both.
    lua.engine->executeString(
        "benchOpen = false benchSocket = ax.WebSocket:create()\n"
        "benchSocket:registerScriptHandler(function() benchOpen = true benchResult() end, 16)\n"
        "benchSocket:registerScriptHandler(function(m) benchLast = #m benchResult() end, 17)\n"
        "benchSocket:open('ws://127.0.0.1:" +
        std::to_string(server.port) +
        "/')\n"
        "benchText = string.rep('w', " +
        std::to_string(kNetBenchPayload) +
        ")\n"
        "benchLarge = string.rep('w', " +
        std::to_string(kNetBenchLarge - 1) +
        ")\n"
        "benchBinary = benchLarge .. '\\0'\n"
        "benchLarge = benchLarge .. 'w'");
    // The open handler reports through benchResult too, so one more result means the socket is
    // connected and the timed loop can send.
    stepUntil(NetBenchLua::results + 1, NetBenchLua::results);
    for (auto _ : state)
    {
        for (int sent = 0; sent < perIteration; sent += inFlight)
        {
            // The script in send must cause exactly inFlight replies, since each reply adds one
            // result.
            const int64_t target = NetBenchLua::results + inFlight;
            lua.engine->executeString(send);
            stepUntil(target, NetBenchLua::results);
        }
    }
    lua.engine->executeString("benchSocket:closeEvents()");
}

void BM_WsEchoes_Lua(benchmark::State& state)
{
    // One script call sends a batch of 100, so each iteration makes 100 calls for its 10,000
    // echoes.
    runLuaSocket(state,
                 "for i = 1, " + std::to_string(kNetBenchInFlight) +
                     " do benchSocket:sendString(benchText) end",
                 kNetBenchEchoes, kNetBenchInFlight);
}

void BM_WsLarge_Text(benchmark::State& state)
{
    // With both counts at 1, an iteration is a single round trip: one send, then stepping until
    // the echo has reached the handler.
    runLuaSocket(state, "benchSocket:sendString(benchLarge)", 1, 1);
}

void BM_WsLarge_Binary(benchmark::State& state)
{
    runLuaSocket(state, "benchSocket:sendString(benchBinary)", 1, 1);
}

} // namespace

// Real time is measured because much of each exchange happens outside this thread's CPU time, in
// the server process and on the socket.
BENCHMARK(BM_XhrGets_HttpClient)
    ->Name("gets_1000_4KiB/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_XhrGets_Lua)
    ->Name("gets_1000_4KiB/XMLHttpRequest")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WsEchoes_WebSocket)
    ->Name("echoes_10000_1KiB/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WsEchoes_Lua)
    ->Name("echoes_10000_1KiB/LuaWebSocket")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// This baseline runs through Lua as well, so the pair isolates how the message is delivered, not
// Lua against C++.
BENCHMARK(BM_WsLarge_Text)->Name("message_64KiB/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WsLarge_Binary)
    ->Name("message_64KiB/binary_array")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    // The result is kept so that the engine's singletons can be torn down after the last benchmark
    // and before the exit code is returned. NetBenchLua holds plain pointers into them and frees
    // nothing itself.
    const int result = vorn::bench::runWithBaselines(argc, argv);
    ax::network::HttpClient::destroyInstance();
    ax::ScriptEngineManager::destroyInstance();
    ax::Director::destroyInstance();
    return result;
}
