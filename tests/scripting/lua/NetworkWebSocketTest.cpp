#include "scripting/lua/LuaWebSocket.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/scripting/lua/NetworkTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

// npm ws on loopback (TLS through node's https with a certificate). It echoes messages with
// their type; "flood" answers with 1,000 messages, "close" closes with 4001, "count" tells
// how many messages came before it; "big binary" answers with one binary message of 8 MiB
// whose byte i is i mod 256. The protocol header of each handshake ("<none>" without one) is
// appended to "<dir>protocols.log".
std::string wsLuaServerCommand(const std::string& dir, const std::string& certificate = {},
                               const std::string& key = {})
{
    const std::string script =
        "const { WebSocketServer } = require('ws'); const fs = require('fs');\n"
        "const [dir, cert, key] = process.argv.slice(1);\n"
        "const server = cert ? require('https').createServer({ cert: fs.readFileSync(cert), key: "
        "fs.readFileSync(key) }) : require('http').createServer();\n"
        "const wss = new WebSocketServer({ server, handleProtocols: (p) => p.values().next().value });\n"
        "let received = 0;\n"
        "wss.on('connection', (ws, req) => {\n"
        "  fs.appendFileSync(dir + 'protocols.log', (req.headers['sec-websocket-protocol'] ?? '<none>') + "
        "'\\n');\n"
        "  ws.on('message', (data, isBinary) => {\n"
        "    const text = isBinary ? null : data.toString();\n"
        "    if (text === 'count') { ws.send('count ' + received); return; }\n"
        "    received++;\n"
        "    if (text === 'flood') { for (let i = 0; i < 1000; i++) ws.send('m' + i); }\n"
        "    else if (text === 'big flood') { const pad = 'p'.repeat(4096);\n"
        "      for (let i = 0; i < 1000; i++) ws.send('m' + i + pad); }\n"
        "    else if (text === 'close') ws.close(4001, 'bye');\n"
        "    else if (text === 'big binary') { const b = Buffer.alloc(8 << 20);\n"
        "      for (let i = 0; i < b.length; i++) b[i] = i & 255; ws.send(b, { binary: true }); }\n"
        "    else ws.send(data, { binary: isBinary });\n"
        "  });\n"
        "});\n"
        "server.listen(0, '127.0.0.1', () => console.log(server.address().port));\n"
        "setTimeout(() => process.exit(0), 120000);\n";
    const std::string modules = std::string(VORN_FIXTURES_DIR) + "/../../build/npm/node_modules";
    return "env NODE_PATH=" + vorn::test::shellQuote(modules) + " node -e " + vorn::test::shellQuote(script) +
           " " + vorn::test::shellQuote(dir) +
           (certificate.empty()
                ? ""
                : " " + vorn::test::shellQuote(certificate) + " " + vorn::test::shellQuote(key));
}

class LuaWebSocketTest : public vorn::test::NetworkLuaFixture
{
protected:
    void SetUp() override
    {
        NetworkLuaFixture::SetUp();
        // Each handler appends "<kind>:<argument>:<ready state>"; binary arrays are joined.
        ASSERT_EQ(
            run("log = {} sockets = {}\n"
                "function watch(s)\n"
                "  sockets[#sockets + 1] = s\n"
                "  local function add(kind) return function(arg)\n"
                "    if type(arg) == 'table' then arg = '{' .. table.concat(arg, ',') .. '}' end\n"
                "    log[#log + 1] = kind .. ':' .. arg .. ':' .. s:getReadyState() end end\n"
                "  s:registerScriptHandler(add('open'), 16) s:registerScriptHandler(add('message'), 17)\n"
                "  s:registerScriptHandler(add('close'), 18) s:registerScriptHandler(add('error'), 19)\n"
                "  return s\n"
                "end\n"
                "function logged() local all = table.concat(log, ';') log = {} return all end"),
            "");
    }
    void TearDown() override
    {
        // Scripts never free a socket: the test does, while the engine still exists.
        const int count = std::stoi(eval("return #sockets"));
        for (int i = 1; i <= count; ++i)
            delete static_cast<LuaWebSocket*>(object("return sockets[" + std::to_string(i) + "]"));
        NetworkLuaFixture::TearDown();
    }
    std::string logged() { return eval("return logged()"); }
    std::vector<std::string> protocols() const
    {
        std::vector<std::string> lines;
        std::ifstream in(dir.file("protocols.log"));
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }

    vorn::test::TempDir dir;
};

} // namespace

TEST_F(LuaWebSocketTest, EchoesStatesAndProtocols)
{
    vorn::test::ServerProcess server(wsLuaServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port) + "/";
    ASSERT_EQ(run("url = '" + url +
                  "'\n"
                  "s = watch(ax.WebSocket:create()) created = s:getReadyState()\n"
                  "s:sendString('early') opened = s:open(url) connecting = s:getReadyState()\n"
                  "s:sendString('connecting') again = s:open(url)"),
              "");
    EXPECT_EQ(eval("return created, opened, connecting, again"), "3.0|true|0.0|false");
    ASSERT_TRUE(pump("#log == 1"));
    EXPECT_EQ(logged(), "\"open::1.0\"");
    EXPECT_EQ(eval("return s:open(url)"), "false");

    // Text, a zero byte (one binary message), a number as text, nothing for an empty string
    // or a table.
    ASSERT_EQ(run("s:sendString('hello') s:sendString('a\\0b') s:sendString(42) s:sendString('')\n"
                  "s:sendString({}) s:sendString('count')"),
              "");
    ASSERT_TRUE(pump("#log == 4"));
    EXPECT_EQ(logged(), "\"message:hello:1.0;message:{97,0,98}:1.0;message:42:1.0;message:count 3:1.0\"");

    // The script's close does not wait: closing (the client's service thread may already have
    // seen the connection end), then the close handler with state 3.
    EXPECT_EQ(eval("return s:getReadyState()"), "1.0");
    ASSERT_EQ(run("s:close() closing = s:getReadyState()"), "");
    EXPECT_EQ(eval("return closing == 2 or closing == 3"), "true");
    ASSERT_TRUE(pump("#log == 1"));
    EXPECT_EQ(logged(), "\"close::3.0\"");

    // Reopened with an empty CA path and an empty protocol list, then with three protocols;
    // the server ends the last one.
    ASSERT_EQ(run("s:open(url, '', '')"), "");
    ASSERT_TRUE(pump("#log == 1"));
    ASSERT_EQ(run("s:close() t = watch(ax.WebSocket:create()) t:open(url, '', 'p1, p2, p3')"), "");
    ASSERT_TRUE(pump("#log == 3"));
    ASSERT_EQ(run("logged() t:sendString('close')"), "");
    ASSERT_TRUE(pump("#log == 1"));
    EXPECT_EQ(logged(), "\"close::3.0\"");
    EXPECT_EQ(protocols(), (std::vector<std::string>{"chat", "<none>", "p1, p2, p3"}));
}

// closeEvents ends the socket: true once, no handler call afterwards, nothing sent or opened.
TEST_F(LuaWebSocketTest, CloseEventsEndsTheSocket)
{
    vorn::test::ServerProcess server(wsLuaServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port) + "/";
    ASSERT_EQ(run("url = '" + url + "' s = watch(ax.WebSocket:create()) s:open(url)"), "");
    ASSERT_TRUE(pump("#log == 1"));
    ASSERT_EQ(run("logged() s:sendString('flood') first = s:closeEvents() second = s:closeEvents()\n"
                  "s:sendString('after') s:close() reopened = s:open(url) state = s:getReadyState()"),
              "");
    EXPECT_EQ(eval("return first, second, reopened, state"), "true|false|false|1.0");
    for (int frame = 0; frame < 30; ++frame)
        scheduler->update(1.0f / 60);
    EXPECT_EQ(logged(), "\"\"");
}

// Ends the process when the test body has not finished in time: a deadlock on this thread
// cannot be waited out any other way.
class DeadlockWatch
{
public:
    explicit DeadlockWatch(int seconds)
        : _thread(
              [this, seconds]
              {
                  std::unique_lock<std::mutex> lock(_mutex);
                  if (!_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return _finished; }))
                  {
                      std::fprintf(stderr, "DeadlockWatch: the test did not finish in %d s\n", seconds);
                      std::_Exit(1);
                  }
              })
    {
    }
    ~DeadlockWatch()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _finished = true;
            _done.notify_all();
        }
        _thread.join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _done;
    bool _finished = false;
    std::thread _thread;
};

// Keeps the handler busy for the given milliseconds, so the client's service thread, still
// receiving, comes to wait for the events lock that the delivery pass holds.
int webSocketTestBusy(lua_State* L)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(luaL_checkinteger(L, 1));
    while (std::chrono::steady_clock::now() < until)
    {
    }
    return 0;
}

// closeEvents from the socket's own message handler while 1,000 messages of 4 KiB arrive: the
// handler runs once, the send after it does nothing, and the client's teardown waits for the
// end of its delivery pass (inside the pass it would wait for a service thread that waits
// for the pass).
TEST_F(LuaWebSocketTest, CloseEventsInsideItsOwnHandler)
{
    DeadlockWatch watch(30);
    lua_register(L, "busy", webSocketTestBusy);
    vorn::test::ServerProcess server(wsLuaServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port) + "/";
    ASSERT_EQ(run("url = '" + url +
                  "' s = watch(ax.WebSocket:create()) s:open(url) got = 0\n"
                  "s:registerScriptHandler(function(m) got = got + 1 busy(50)\n"
                  "  inside = s:closeEvents() s:sendString('late') end, 17)"),
              "");
    ASSERT_TRUE(pump("#log == 1"));
    ASSERT_EQ(run("s:sendString('big flood')"), "");
    ASSERT_TRUE(pump("got == 1"));
    for (int frame = 0; frame < 30; ++frame)
        scheduler->update(1.0f / 60);
    EXPECT_EQ(eval("return got, inside, s:closeEvents(), s:open(url)"), "1|true|false|false");
    EXPECT_EQ(logged(), "\"open::1.0\"");
}

// Steps frames until the script's global "got" is set, as a native function that runs the
// scheduler does; returns whether it came, and whether the function's own two values are
// still where it put them.
int webSocketTestStepUntilGot(lua_State* L)
{
    lua_pushstring(L, "own");
    lua_pushinteger(L, 7);
    const int top = lua_gettop(L);
    const bool arrived = vorn::test::pumpUntil(*ax::Director::getInstance()->getScheduler(),
                                               [L]
                                               {
                                                   lua_getglobal(L, "got");
                                                   const bool set = lua_toboolean(L, -1) != 0;
                                                   lua_pop(L, 1);
                                                   return set;
                                               });
    const bool kept = lua_gettop(L) == top && lua_tointeger(L, top) == 7 &&
                      lua_type(L, top - 1) == LUA_TSTRING && std::string(lua_tostring(L, top - 1)) == "own";
    lua_pushboolean(L, arrived);
    lua_pushboolean(L, kept);
    return 2;
}

// A binary message delivered inside a native function's frame stepping leaves that
// function's stack as it was.
TEST_F(LuaWebSocketTest, BinaryMessageKeepsTheStackOfTheNativeCaller)
{
    lua_register(L, "stepUntilGot", webSocketTestStepUntilGot);
    vorn::test::ServerProcess server(wsLuaServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port) + "/";
    ASSERT_EQ(run("s = watch(ax.WebSocket:create()) s:open('" + url + "')"), "");
    ASSERT_TRUE(pump("#log == 1"));
    ASSERT_EQ(run("s:registerScriptHandler(function(bytes) got = table.concat(bytes, ',') end, 17)\n"
                  "s:sendString('a\\0b') arrived, kept = stepUntilGot()"),
              "");
    EXPECT_EQ(eval("return arrived, kept, got"), "true|true|\"97,0,98\"");
}

// An 8 MiB binary message reaches the handler as one array of 8,388,608 numbers, with
// memory for the array and little more: run in a child whose address space is capped.
TEST_F(LuaWebSocketTest, BigBinaryMessageUnderTheCap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    // The server runs out here: node needs more address space than the child leaves.
    vorn::test::ServerProcess server(wsLuaServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    const vorn::test::CommandResult child = vorn::test::runSelf(
        "VORN_WS_BIG_PORT=" + std::to_string(server.port), "LuaWebSocketChild.BigBinaryMessage");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

using LuaWebSocketChild = LuaWebSocketTest;

TEST_F(LuaWebSocketChild, BigBinaryMessage)
{
    const char* port = std::getenv("VORN_WS_BIG_PORT");
    if (port == nullptr)
        GTEST_SKIP() << "runs in the child process of BigBinaryMessageUnderTheCap";
    ASSERT_EQ(run("s = watch(ax.WebSocket:create()) s:open('ws://127.0.0.1:" + std::string(port) + "/')"),
              "");
    ASSERT_TRUE(pump("#log == 1"));
    ASSERT_EQ(run("s:registerScriptHandler(function(bytes)\n"
                  "  got = #bytes .. ' ' .. bytes[1] .. ' ' .. bytes[256] .. ' ' .. bytes[257] .. ' ' .. "
                  "bytes[#bytes] .. ' ' .. math.type(bytes[2]) end, 17)"),
              "");
    // The array's 8 Mi slots take 128 MiB; one value object per byte would take a gigabyte.
    ASSERT_TRUE(vorn::test::capAddressSpace(400u << 20));
    ASSERT_EQ(run("s:sendString('big binary')"), "");
    ASSERT_TRUE(pump("got ~= nil"));
    EXPECT_EQ(eval("return got"), "\"8388608 0 255 0 255 integer\"");
}

TEST_F(LuaWebSocketTest, SecureWithRightAndWrongCa)
{
    vorn::test::TempDir certs;
    const auto made = vorn::test::runCommand(
        "(cd " + vorn::test::shellQuote(certs.path()) +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA"
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj "
        "/CN=Other"
        " && openssl req -newkey rsa:2048 -nodes -keyout s.key -out s.csr -subj /CN=s"
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > s.ext"
        " && openssl x509 -req -in s.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile s.ext "
        "-out s.pem) 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    vorn::test::ServerProcess server(
        wsLuaServerCommand(dir.path(), certs.file("s.pem"), certs.file("s.key")));
    ASSERT_NE(server.port, 0);
    const std::string url = "wss://127.0.0.1:" + std::to_string(server.port) + "/";
    ASSERT_EQ(
        run("good = watch(ax.WebSocket:create()) good:open('" + url + "', '" + certs.file("ca.pem") + "')"),
        "");
    ASSERT_TRUE(pump("#log == 1"));
    ASSERT_EQ(run("good:sendString('secure')"), "");
    ASSERT_TRUE(pump("#log == 2"));
    EXPECT_EQ(logged(), "\"open::1.0;message:secure:1.0\"");
    ASSERT_EQ(
        run("bad = watch(ax.WebSocket:create()) bad:open('" + url + "', '" + certs.file("other.pem") + "')"),
        "");
    ASSERT_TRUE(pump("#log >= 1"));
    EXPECT_EQ(eval("return log[1]"), "\"error::3.0\"");
}

TEST_F(LuaWebSocketTest, BadArguments)
{
    struct Case
    {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"ax.WebSocket:create(1)",
         "LuaWebSocket:create has wrong number of arguments: 1, was expecting 0\n "},
        {"s:open()", "LuaWebSocket:open has wrong number of arguments: 0, was expecting more than 1 \n"},
        {"s:closeEvents(1)", "LuaWebSocket:closeEvents has wrong number of arguments: 1, was expecting 0 \n"},
        {"s:getReadyState(1)",
         "error in function 'getReadyState'.\n     argument #2 is 'number'; '[no object]'"},
        {"s.getReadyState({})",
         "error in function 'getReadyState'.\n     argument #1 is 'table'; 'ax.WebSocket'"},
        {"s:close(1)", "error in function 'close'.\n     argument #2 is 'number'"},
        {"s:registerScriptHandler(5, 16)", "error in function 'registerScriptHandler'.\n     argument #2"},
        {"s:registerScriptHandler(print)", "error in function 'registerScriptHandler'.\n     argument #3"},
        {"s:unregisterScriptHandler()", "error in function 'unregisterScriptHandler'.\n     argument #2"},
        {"s.open({}, 'ws://x')", "invalid 'cobj' in function 'axlua_WebSocket_open'"},
        {"s.sendString(1, 'x')", "invalid 'cobj' in function 'axlua_WebSocket_sendString'"},
    };
    ASSERT_EQ(run("s = watch(ax.WebSocket:create())"), "");
    for (const Case& c : cases)
    {
        const std::string error = run(c.code);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.code << " -> " << error;
    }
    EXPECT_EQ(eval("return s.getReadyState(nil), s.close(nil)"), "-1.0");
    // A URL that is no text reads as empty: the attempt fails through the error handler.
    EXPECT_EQ(run("s:open({})"), "");
    ASSERT_TRUE(pump("#log >= 1"));
    EXPECT_EQ(eval("return log[1]"), "\"error::3.0\"");
}
