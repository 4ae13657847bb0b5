/*
 * Drives the game-server client from Lua scripts over local connections to a test peer. Scripts
 * set callbacks that write what they see into Lua globals, and the tests pump the fixture until a
 * Lua condition holds, then read those globals back as text. The byte array and the callback stack
 * are process-wide singletons, so the tear-down has to release connections and detach the stack
 * before the Lua state closes. The last tests repeat a round trip in the engine's own state and
 * check which Lua library the program loads.
 */
#include "engine/base/ScriptEngineManager.h"
#include "scripting/bindings/game/LuaVKSocketTCP.h"
#include "scripting/bindings/game/VKByteArray.h"
#include "scripting/bindings/game/VKLuaStack.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/shell/AppLuaFunctions.h"
#include "tests/game/net/NetTestSupport.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <set>

namespace vorn::test::net
{
namespace
{

// Runs the chunk; its first result as text, or "error: <message>". The stack top ends
// where it was.
std::string runChunk(lua_State* L, const std::string& chunk)
{
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
    {
        out = "error: ";
        // lua_tostring gives null for an error value that is neither string nor number, such as a
        // table, and appending null would be undefined.
        out += lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    }
    else
    {
        size_t size = 0;
        // The size is taken along because results may contain zero bytes; the head and body reads
        // end in one.
        const char* text = luaL_tolstring(L, -1, &size);
        out.assign(text, size);
    }
    lua_settop(L, top);
    return out;
}

// A Lua state with the standard libraries and the game-server client registered, beside
// the network fixture's worker and peers. Connections the scripts make are released
// before the state goes, so no callback outlives it.
class LuaGameNetTest : public GameNetFixture
{
protected:
    void SetUp() override
    {
        GameNetFixture::SetUp();
        L = luaL_newstate();
        luaL_openlibs(L);
        ASSERT_EQ(LuaVKSocketTCP::Register(L), 1);
        // Tests below compare the stack top with zero, so registration must leave nothing behind.
        ASSERT_EQ(lua_gettop(L), 0);
    }

    // The order matters: releasing a connection needs the state that holds its callbacks, the
    // shared stack must forget that state before it closes, and the fixture's own tear-down comes
    // last.
    void TearDown() override
    {
        lua_getglobal(L, "connections");
        if (lua_istable(L, -1))
        {
            // connections is a plain array filled from 1, so the first entry that is not a
            // userdata marks its end. Each userdata holds a pointer to the connection, hence the
            // double indirection. What stays on the stack goes with lua_close.
            for (lua_Integer i = 1; lua_rawgeti(L, -1, i) == LUA_TUSERDATA; ++i)
            {
                (*static_cast<VKSocketTCP**>(lua_touserdata(L, -1)))->Release();
                lua_pop(L, 1);
            }
        }
        VKLuaStack::GetInstance()->SetState(nullptr);
        lua_close(L);
        GameNetFixture::TearDown();
    }

    std::string run(const std::string& chunk) { return runChunk(L, chunk); }

    // Makes a connection kept in `connections` for the tear-down, with callbacks that
    // write what they see into its own table, which `events` then names.
    void makeScriptConnection(const std::string& name)
    {
        // The callbacks capture ev, a new table on each call, so a late event of an earlier
        // connection cannot land in the table that events names now. A failed ASSERT here leaves
        // only this helper; the test itself goes on.
        ASSERT_EQ(run(R"(
            connections = connections or {}
            local ev = {}
            events = ev
            local s = VKSocketTCP.create()
            connections[#connections + 1] = s
            _G[")" + name +
                      R"("] = s
            s:SetConnectSuccessCall(function() ev[#ev + 1] = "connected" end)
            s:SetConnectFailedCall(function(code) ev[#ev + 1] = "failed " .. code end)
            s:SetShutDownCall(function(code, text) ev[#ev + 1] = "shutdown " .. code .. " '" .. text .. "'" end)
            return true)"),
                  "true");
    }

    bool pumpUntil(const std::string& condition)
    {
        // The condition is a Lua expression. One that raises gives "error: ..." and so counts as
        // not yet true.
        return pump([&] { return run("return " + condition) == "true"; });
    }

    lua_State* L = nullptr;
};

std::string withZero(const std::string& bytes)
{
    // Adding the literal "\0" would append nothing, since a C string ends at its first zero byte.
    return bytes + std::string(1, '\0');
}

TEST_F(LuaGameNetTest, AnEchoedMessageReadsBackThroughTheByteArray)
{
    GamePeer peer(dir, "echo");
    ASSERT_NE(peer.port(), 0);
    makeScriptConnection("s");
    // The read callback is set before Connect, so it is in place when the first echo arrives. It
    // copies what the byte array returns at once, because the next message replaces that content.
    ASSERT_EQ(run(R"(
        seen = {}
        s:SetReadMessageCall(function(headLength, bodyLength)
            local a = VKByteArray.GetInstance()
            seen[#seen + 1] = { args = math.type(headLength) .. " " .. headLength .. " " .. bodyLength,
                head = a:GetPbHeadData(), body = a:GetPbBodyData(), buffer = a:GetBuffer(),
                headSize = a:GetPbHeadSize(), bodySize = a:GetPbBodySize(), length = a:GetLength(),
                darv = a:GetDarvHead(), info = a:GetOldHeadInfo() }
        end)
        return s:Connect("127.0.0.1", )" +
                  std::to_string(peer.port()) + ")"),
              "true");
    ASSERT_TRUE(pumpUntil("events[1] == 'connected'"));
    ASSERT_EQ(run("return s:SendGameDataPb('HEAD01bodybytes!', 6, 10)"), "true");
    ASSERT_EQ(run("return s:SendGameDataPb('pq', 2, 0)"), "true");
    ASSERT_TRUE(pumpUntil("#seen == 2"));

    EXPECT_EQ(run("return seen[1].args"), "integer 6 10");
    EXPECT_EQ(run("return seen[1].head"), withZero("HEAD01"));
    EXPECT_EQ(run("return seen[1].body"), withZero("bodybytes!"));
    EXPECT_EQ(run("return seen[1].buffer"), "HEAD01bodybytes!");
    // The getters return floats, hence "6.0", while the callback above received its lengths as
    // integers.
    EXPECT_EQ(run("return seen[1].headSize .. ' ' .. seen[1].bodySize .. ' ' .. seen[1].length"),
              "6.0 10.0 16.0");
    // The frame header of the echo: magic, body length, kind 3, the peer's sender, head length 6.
    const std::string darv = run("return seen[1].darv");
    ASSERT_EQ(darv.size(), 16u);
    EXPECT_EQ(toHex(darv.substr(0, 4)), "b9b9b9b9");
    // One byte of each field is enough, as the values are small. The 16 is the head's 6 bytes plus
    // the body's 10.
    EXPECT_EQ(static_cast<unsigned char>(darv[4]), 16);
    EXPECT_EQ(static_cast<unsigned char>(darv[8]), 3);
    EXPECT_EQ(static_cast<unsigned char>(darv[12]), 6);
    EXPECT_EQ(run("return seen[1].info.Ident .. ' ' .. seen[1].info.SessionID"), "0.0 0.0");
    // A message without a body reads the empty string there.
    EXPECT_EQ(run("return seen[2].head"), withZero("pq"));
    EXPECT_EQ(run("return seen[2].body"), "");
    EXPECT_EQ(run("return seen[2].length"), "2.0");
}

TEST_F(LuaGameNetTest, ByteArrayReadsFollowTheLastMessage)
{
    struct Case
    {
        const char* name;
        std::string head, body;
        const char* chunk;
        std::string expected;
    };
    const std::string darv = "0123456789abcdef";
    // "0.0" in the reset case checks two things at once: the length is zero and the buffer joined
    // to it is empty. In "object ignored" the nil does not matter, because the function reads the
    // one shared array.
    const Case cases[] = {
        {"head of six", "HHHHHH", "0123456789", "return a:GetPbHeadData()", withZero("HHHHHH")},
        {"body of ten", "HHHHHH", "0123456789", "return a:GetPbBodyData()", withZero("0123456789")},
        {"whole buffer", "HHHHHH", "0123456789", "return a:GetBuffer()", "HHHHHH0123456789"},
        {"sizes", "HHHHHH", "0123456789", "return a:GetPbHeadSize() .. ' ' .. a:GetLength()", "6.0 16.0"},
        {"empty body", "HH", "", "return a:GetPbBodyData()", ""},
        {"empty head", "", "BB", "return a:GetPbHeadData()", ""},
        {"reset keeps the header", "HH", "BB", "a:ResetBuffer() return a:GetDarvHead()", darv},
        {"reset clears the rest", "HH", "BB", "a:ResetBuffer() return a:GetLength() .. a:GetBuffer()", "0.0"},
        {"object ignored", "HH", "BB", "return a.GetBuffer(nil)", "HHBB"},
        {"setter returns its argument", "", "", "return a:SetTag(7)", "7"},
    };
    ASSERT_EQ(run("a = VKByteArray.GetInstance() return type(a)"), "userdata");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same object that the script's a stands for, so bytes written here are what the chunk
        // reads.
        VKByteArray* array = VKByteArray::GetInstance();
        const std::string bytes = c.head + c.body;
        array->ResetBuffer();
        ASSERT_TRUE(array->SetDarvHead(darv.data()));
        // Head and body go in as one run of bytes, and SetPbSizes then says where the head ends.
        // Writing no bytes counts as success too, as the last case needs.
        ASSERT_TRUE(array->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size())));
        ASSERT_TRUE(
            array->SetPbSizes(static_cast<int32_t>(c.head.size()), static_cast<int32_t>(c.body.size())));
        EXPECT_EQ(run(c.chunk), c.expected);
    }
}

TEST_F(LuaGameNetTest, OldHeaderSettersKeepTheLowBits)
{
    // 65537 is 0x10001 and keeps 1 in 16 bits, -1 becomes 65535, and 0x12345 becomes 0x2345, which
    // is 9029. SessionID drops what lies above 32 bits, so 0x100000005 gives 5. Recog keeps its
    // sign.
    EXPECT_EQ(run(R"(
        local a = VKByteArray.GetInstance()
        a:SetIdent(65537) a:SetParam(-1) a:SetTag(0x12345) a:SetSeries(2)
        a:SetSessionId(0x100000005) a:SetRecog(-7)
        local i = a:GetOldHeadInfo()
        return table.concat({i.Recog, i.Ident, i.Param, i.Tag, i.Series, i.SessionID}, " "))"),
              "-7.0 1.0 65535.0 9029.0 2.0 5.0");
    EXPECT_EQ(VKByteArray::GetInstance()->GetOldHeadInfo().Reserved, 0);
}

// Each raised inside a Lua function under pcall, where luaL_error would have added the
// caller's position; argument numbers are checked on dot calls.
TEST_F(LuaGameNetTest, ErrorsCarryTheirExactTexts)
{
    makeScriptConnection("s");
    ASSERT_EQ(run("a = VKByteArray.GetInstance() return true"), "true");
    struct Case
    {
        const char* call;
        const char* message;
    };
    // The argument counts in the texts leave out the object: s:SendGameDataPb('ab', 1) reports 2.
    // Lua's own checks would lower the argument number by one on a colon call, so those rows use
    // dot calls, where the object is argument 1. The length rows fail narrowly or plainly: 102401
    // is one byte over, and 'abc' has 3 bytes where 2 + 5 are announced.
    const Case cases[] = {
        {"a:SetIdent()", "参数不对"},
        {"a:SetIdent(1, 2)", "参数不对"},
        {"a.SetRecog(a, 1.5)", "bad argument #2 to 'SetRecog' (number has no integer representation)"},
        {"a.WriteBuffer(a, {})", "bad argument #2 to 'WriteBuffer' (string expected, got table)"},
        {"s:SetClientParam(1, 2, 3)", "参数不对"},
        {"s:SendVerifyMessageString()", "参数不对"},
        {"s:SendGameServerFirstMessage('a', 'b')", "参数不对"},
        {"s:SetConnectSuccessCall()", "参数不对"},
        {"s:SetReadMessageCall(5)", "创建函数失败"},
        {"s:SetShutDownCall(function() end, 1)", "参数不对"},
        {"s:SendDataString('x')", "argc error need 0 or 2"},
        {"s:SendGameData()", "argc error need 1 or 3"},
        {"s:SendGameDataPb('ab', 1)", "wrong number of arguments: 2, was expecting 3\n"},
        {"s:GetSecretKey()", "wrong number of arguments: 0, was expecting 1\n"},
        {"s.IsConnected({})", "bad argument #1 to 'IsConnected' (VKSocketTCP expected, got table)"},
        {"s.SetSocketID(s, 'x')", "bad argument #2 to 'SetSocketID' (number expected, got string)"},
        {"s.Connect(s, '127.0.0.1', 'port')", "bad argument #3 to 'Connect' (number expected, got string)"},
        {"s.Connect(s, true, 80)", "bad argument #2 to 'Connect' (string or table expected, got boolean)"},
        {"s.SendGameDataPb(s, 'abc', 2, 5)",
         "bad argument #2 to 'SendGameDataPb' (string shorter than head and body lengths)"},
        {"a.WriteBuffer(a, string.rep('x', 102401))",
         "bad argument #2 to 'WriteBuffer' (at most 102400 bytes expected)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        // A call that raises nothing yields 'no error' and so fails the comparison.
        const std::string message = run(std::string("local ok, e = pcall(function() ") + c.call +
                                        " end) return ok and 'no error' or e");
        // Lua's own argument errors keep their position prefix; our texts have none.
        if (std::string(c.message).rfind("bad argument", 0) == 0)
            EXPECT_TRUE(message.starts_with("[string ") &&
                        message.ends_with(std::string("]:1: ") + c.message))
                << message;
        else
            EXPECT_EQ(message, c.message);
    }
}

TEST_F(LuaGameNetTest, ShortOrOversizedInputIsRefusedWithoutSending)
{
    GamePeer peer(dir, "echo");
    ASSERT_NE(peer.port(), 0);
    makeScriptConnection("s");
    ASSERT_EQ(run("return s:Connect('127.0.0.1', " + std::to_string(peer.port()) + ")"), "true");
    ASSERT_TRUE(pumpUntil("events[1] == 'connected'"));
    // Known content in the array, to show further down that a refused write leaves it as it was.
    ASSERT_EQ(run("a = VKByteArray.GetInstance() a:WriteBuffer('kept') return a:GetLength()"), "4.0");

    // The parentheses around pcall cut its results to the first, the success flag.
    EXPECT_EQ(run("return (pcall(s.SendGameDataPb, s, 'abc', 2, 5))"), "false");
    EXPECT_EQ(run("return (pcall(a.WriteBuffer, a, string.rep('x', 102401)))"), "false");
    EXPECT_EQ(run("return a:GetBuffer()"), "kept");
    // Negative lengths read as 16 bits: over the frame limit, refused without an error.
    EXPECT_EQ(run("return s:SendGameDataPb('abc', -1, -1)"), "false");
    // Numbers without an integer part set nothing odd and raise nothing.
    EXPECT_EQ(
        run("s:SetPublicIP(0/0) s:SetPublicIP(math.huge) s:SetPublicIP(-1e300) return s:SetPublicIP(-1.5)"),
        "-1.5");
    // A full buffer's worth is still taken.
    EXPECT_EQ(run("a:WriteBuffer(string.rep('y', 102400)) return a:GetLength()"), "102400.0");

    // The next good message is the only data frame the peer ever sees.
    ASSERT_EQ(run("return s:SendGameDataPb('hb', 1, 1)"), "true");
    ASSERT_TRUE(waitFor([&] { return !peer.framesOfKind(3).empty(); }));
    const auto frames = peer.framesOfKind(3);
    // Frames on one connection arrive in order, so anything sent by the refused calls would have
    // come before this one and raised the count.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].body, toHex("hb"));
}

TEST_F(LuaGameNetTest, AMessageIsRefusedOnlyByARaiseOrANegativeResult)
{
    struct Case
    {
        const char* body;
        bool closes;
    };
    // A result counts by its integer value: the string '-3' is converted and closes the
    // connection, while 2.5 has no integer value and is treated like 0.
    const Case cases[] = {
        {"error('boom')", true}, {"return -1", true}, {"return '-3'", true}, {"return false", false},
        {"return nil", false},   {"return 0", false}, {"return 2.5", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        // A new peer and connection for each case, since some cases end theirs. The global s is
        // replaced, but connections keeps the earlier ones for the tear-down.
        GamePeer peer(dir, "echo");
        ASSERT_NE(peer.port(), 0);
        makeScriptConnection("s");
        // The counter goes up before the case's body runs, so a message whose handler raises is
        // still counted.
        ASSERT_EQ(run(std::string("messages = 0 s:SetReadMessageCall(function() messages = messages + 1 ") +
                      c.body + " end) return s:Connect('127.0.0.1', " + std::to_string(peer.port()) + ")"),
                  "true");
        ASSERT_TRUE(pumpUntil("events[1] == 'connected'"));
        ASSERT_EQ(run("return s:SendGameDataPb('hb', 1, 1)"), "true");
        ASSERT_TRUE(pumpUntil("messages == 1"));
        if (c.closes)
        {
            ASSERT_TRUE(pumpUntil("events[2] ~= nil"));
            EXPECT_EQ(run("return events[2]"), "shutdown 6 ''");
        }
        else
        {
            // A second echo still arrives on the same connection.
            ASSERT_EQ(run("return s:SendGameDataPb('hb', 1, 1)"), "true");
            ASSERT_TRUE(pumpUntil("messages == 2"));
            // events[2] would hold the shutdown, so nil here means that the connection reported
            // nothing after connecting.
            EXPECT_EQ(run("return tostring(events[2]) .. ' ' .. tostring(s:IsConnected())"), "nil true");
        }
        EXPECT_EQ(lua_gettop(L), 0);
    }
}

TEST_F(LuaGameNetTest, ConnectTakesATableOfHostsAndRefusesASecondConnect)
{
    // The probes wait at the gate, so the connection stays in its connecting state.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int inside = 0;
    // Runs on the probes' threads. wait_for gives up the lock while it waits, so several probes
    // can be inside together; the 20 seconds keep a failed test from hanging them forever.
    VKSocketTCP::SetProbeHooks({[&](const std::string&)
                                {
                                    std::unique_lock lock(mutex);
                                    ++inside;
                                    changed.notify_all();
                                    changed.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
                                    --inside;
                                    changed.notify_all();
                                },
                                {}});
    makeScriptConnection("s");
    ::testing::internal::CaptureStdout();
    // Only the array part counts as hosts: the number 9 is taken as text and the field x is passed
    // over, which gives the three printed lines.
    const std::string first = run("return s:Connect({'127.0.0.1', 'localhost', 9, x = false}, 1)");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, "true");
    EXPECT_EQ(printed, "ip = 127.0.0.1 \nip = localhost \nip = 9 \n");
    {
        std::unique_lock lock(mutex);
        // Every probe inside the gate first, so none calls the hook after this test.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return inside == 3; });
        open = true;
        changed.notify_all();
        // The hook refers to this test's local variables, so every probe has to be out before the
        // function may end. The block then frees the mutex before the hooks are removed.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return inside == 0; });
    }
    VKSocketTCP::SetProbeHooks({});

    // A connect under way, requested or connecting, refuses another.
    GamePeer peer(dir, "silent");
    ASSERT_NE(peer.port(), 0);
    makeScriptConnection("t");
    const std::string connect = "return t:Connect('127.0.0.1', " + std::to_string(peer.port()) + ")";
    EXPECT_EQ(run(connect), "true");
    EXPECT_EQ(run(connect), "false");
}

TEST_F(LuaGameNetTest, HandlersComeFromOneCounterAndStayInTheTable)
{
    makeScriptConnection("s");
    VKLuaStack* stack = VKLuaStack::GetInstance();
    lua_pushcfunction(L, [](lua_State*) { return 0; });
    // Referencing the same function twice gives two handlers; equal functions are not merged.
    const int first = stack->RefFunction(-1);
    const int second = stack->RefFunction(-1);
    lua_pushnil(L);
    // Nil gets 0 and uses up no number: the next two callbacks are found below under second + 1
    // and second + 2.
    EXPECT_EQ(stack->RefFunction(-1), 0);
    lua_settop(L, 0);
    EXPECT_EQ(second, first + 1);
    // Replacing a callback leaves the earlier function under its handler.
    ASSERT_EQ(run("s:SetShutDownCall(function() end) s:SetShutDownCall(function() end) return true"), "true");
    lua_getfield(L, LUA_REGISTRYINDEX, "GlobalFunction");
    EXPECT_EQ(lua_rawgeti(L, -1, second + 1), LUA_TFUNCTION);
    // The table has moved to -2 because the function read before it is still on the stack.
    EXPECT_EQ(lua_rawgeti(L, -2, second + 2), LUA_TFUNCTION);
    lua_settop(L, 0);

    // Results: numbers and numeric strings by their integer value, booleans 1 or 0.
    struct Case
    {
        const char* chunk;
        int result;
    };
    // 2.5 and the table have no integer value and give 0. -2^40 has one, but it lies below the
    // range of int and is held at INT32_MIN. A raise gives -1, which a caller cannot tell from a
    // returned -1.
    const Case cases[] = {{"return 7", 7},    {"return '12'", 12},        {"return 2.5", 0},
                          {"return true", 1}, {"return false", 0},        {"return {}", 0},
                          {"error('x')", -1}, {"return -2^40", INT32_MIN}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chunk);
        lua_pushinteger(L, 99); // a caller's own value below the call
        ASSERT_EQ(luaL_loadstring(L, c.chunk), LUA_OK);
        // RefFunction leaves the function on the stack, so it is popped before the argument goes
        // on.
        const int handler = stack->RefFunction(-1);
        lua_pop(L, 1);
        lua_pushinteger(L, 1);
        EXPECT_EQ(stack->ExecuteFunctionByHandler(handler, 1), c.result);
        // Just the 99 is left: the call has taken its argument and dropped its result, even after
        // a raise.
        EXPECT_EQ(lua_gettop(L), 1);
        lua_settop(L, 0);
    }
    // A handler without a function calls nothing and leaves the stack as it was.
    lua_pushinteger(L, 1);
    // A number well past those handed out so far. The argument is removed all the same, or each
    // such call would let the stack grow.
    EXPECT_EQ(stack->ExecuteFunctionByHandler(first + 1000, 1), 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaGameNetTest, TheTracebackHandlerSeesScriptErrors)
{
    ASSERT_EQ(run("__G__TRACKBACK__ = function(message) caught = message return message end return true"),
              "true");
    VKLuaStack* stack = VKLuaStack::GetInstance();
    // Level 0 keeps Lua from adding a position, so the handler receives exactly this text. The
    // call still returns -1 although the handler returned a value.
    ASSERT_EQ(luaL_loadstring(L, "error('from a callback', 0)"), LUA_OK);
    const int handler = stack->RefFunction(-1);
    lua_settop(L, 0);
    EXPECT_EQ(stack->ExecuteFunctionByHandler(handler, 0), -1);
    EXPECT_EQ(run("return caught"), "from a callback");
}

// The functions as the client registers them in the engine's own state, used as the game's
// scripts use them: protocol-buffer head and body out, the echo back, decoded again.
class LuaGameNetEngineTest : public GameNetFixture
{
protected:
    void SetUp() override
    {
        GameNetFixture::SetUp();
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
    }
    void TearDown() override
    {
        // Null when the test stopped before it took the pointer. The release comes before the
        // engine goes, because the callbacks live in the engine's state.
        if (connection)
            connection->Release();
        VKLuaStack::GetInstance()->SetState(nullptr);
        ax::ScriptEngineManager::destroyInstance();
        GameNetFixture::TearDown();
    }

    std::string run(const std::string& chunk) { return runChunk(L, chunk); }

    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    VKSocketTCP* connection = nullptr;
};

TEST_F(LuaGameNetEngineTest, ProtocolBufferMessagesMakeTheRoundTrip)
{
    dir.write("game.proto", R"(syntax = "proto3";
package game;
message Head { uint32 cmd = 1; uint32 seq = 2; }
message Move { string who = 1; repeated sint32 path = 2; bool run = 3; }
)");
    // protoc writes the compiled descriptor of game.proto, which pb.load then reads in Lua, so the
    // scripts need no generated code.
    const auto protoc = runCommand("cd " + shellQuote(dir.path()) +
                                   " && " VORN_PROTOC " -I. --descriptor_set_out=game.desc game.proto");
    ASSERT_EQ(protoc.status, 0) << protoc.output;

    lua_pushinteger(L, 42); // a value of the caller's below the registration
    const int top = lua_gettop(L);
    ASSERT_EQ(registerAppLuaFunctions(L), 1);
    // Registration returns 1 but must leave the stack unchanged, with the caller's 42 still in
    // place.
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(run("return type(VKSocketTCP.create) .. ' ' .. type(VKByteArray.GetInstance)"),
              "function function");

    GamePeer peer(dir, "echo");
    ASSERT_NE(peer.port(), 0);
    // Both temporaries live until the end of the statement, long enough for Lua to copy the bytes.
    // The length is passed because the descriptor is binary and may contain zero bytes.
    lua_pushlstring(L, TempDir::read(dir.file("game.desc")).data(),
                    TempDir::read(dir.file("game.desc")).size());
    lua_setglobal(L, "game_desc");
    // Head and body travel as one string, and the two lengths tell the receiver where to cut. The
    // path holds a negative number to test the signed encoding. got is set only once both parts
    // decode, so the wait below also covers the decoding.
    ASSERT_EQ(run(R"(
        local pb = require "pb"
        assert(pb.load(game_desc))
        s = VKSocketTCP.create()
        s:SetConnectSuccessCall(function()
            local head = pb.encode("game.Head", { cmd = 301, seq = 7 })
            local body = pb.encode("game.Move", { who = "ranger", path = { 3, -4, 5 }, run = true })
            sent = s:SendGameDataPb(head .. body, #head, #body)
        end)
        s:SetReadMessageCall(function(headLength, bodyLength)
            local a = VKByteArray.GetInstance()
            -- The reads end in a zero byte that is not part of the message.
            got = { head = pb.decode("game.Head", a:GetPbHeadData():sub(1, headLength)),
                    body = pb.decode("game.Move", a:GetPbBodyData():sub(1, bodyLength)) }
        end)
        return s:Connect("127.0.0.1", )" +
                  std::to_string(peer.port()) + ")"),
              "true");
    lua_getglobal(L, "s");
    // The script's userdata holds a pointer to the connection; it is copied out so that TearDown
    // can release it.
    connection = *static_cast<VKSocketTCP**>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    ASSERT_TRUE(pump([&] { return run("return got ~= nil") == "true"; }));
    EXPECT_EQ(run("return sent"), "true");
    EXPECT_EQ(run("return got.head.cmd .. ' ' .. got.head.seq"), "301 7");
    EXPECT_EQ(run("return got.body.who .. ' ' .. table.concat(got.body.path, ',') .. ' ' .. "
                  "tostring(got.body.run)"),
              "ranger 3,-4,5 true");
    EXPECT_EQ(lua_gettop(L), top);
    lua_settop(L, 0);
}

TEST(LuaGameNetLinkTest, ProgramUsesTheCxxBuildOfLua)
{
    // A C++ build of Lua raises errors as exceptions, so destructors run in the C++ frames an
    // error passes through; a C build would jump over them. The program inspects its own
    // executable, which must name the C++ library and not the C one. Neither name contains the
    // other, so the two searches cannot be confused.
    const auto dynamic = runCommand("readelf -d /proc/" + std::to_string(getpid()) + "/exe");
    ASSERT_EQ(dynamic.status, 0);
    EXPECT_NE(dynamic.output.find("liblua5.4-c++.so.0"), std::string::npos);
    EXPECT_EQ(dynamic.output.find("liblua5.4.so.0"), std::string::npos);
}

} // namespace
} // namespace vorn::test::net
