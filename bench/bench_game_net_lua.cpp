// One received message handed to a script's message callback as the client does it:
// fill the byte array, call the handler through VKLuaStack, the script reading the body
// with GetPbBodyData; against a bare lua_rawgeti + lua_pcall of the same function with the
// same body pushed as a string.
#include "bench/BaselineReporter.h"

#include "scripting/bindings/game/LuaVKSocketTCP.h"
#include "scripting/bindings/game/VKByteArray.h"
#include "scripting/bindings/game/VKLuaStack.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{

constexpr int kHeadLength = 12;
constexpr int kBodyLength = 200;

// The message callback of a game script, and the same function reading its body from an
// argument for the baseline.
const char* const kScript = R"(
    local a = VKByteArray.GetInstance()
    total = 0
    function onMessage(headLength, bodyLength)
        total = total + #a:GetPbBodyData()
        return 0
    end
    function onBody(headLength, bodyLength, body)
        total = total + #body
        return 0
    end
)";

struct BenchState
{
    BenchState()
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        LuaVKSocketTCP::Register(L);
        if (luaL_dostring(L, kScript) != LUA_OK)
            std::abort();
        lua_getglobal(L, "onMessage");
        handler = VKLuaStack::GetInstance()->RefFunction(-1);
        lua_pop(L, 1);
        lua_getglobal(L, "onBody");
        reference = luaL_ref(L, LUA_REGISTRYINDEX);
        message.assign(kHeadLength + kBodyLength, 'm');
    }
    ~BenchState()
    {
        VKLuaStack::GetInstance()->SetState(nullptr);
        lua_close(L);
    }

    lua_State* L = nullptr;
    int handler = 0;
    int reference = 0;
    std::string message;
    unsigned char header[16] = {};
};

void Message_ToCallback_bridge(benchmark::State& state)
{
    BenchState bench;
    VKLuaStack* stack = VKLuaStack::GetInstance();
    VKByteArray* array = VKByteArray::GetInstance();
    for (auto _ : state)
    {
        // What the connection's message callback does for each message.
        stack->MarkTop();
        stack->PushInt(kHeadLength);
        stack->PushInt(kBodyLength);
        array->ResetBuffer();
        array->SetDarvHead(bench.header);
        array->WriteBuffer(bench.message.data(), kHeadLength + kBodyLength);
        array->SetPbSizes(kHeadLength, kBodyLength);
        benchmark::DoNotOptimize(stack->ExecuteFunctionByHandler(bench.handler, 2));
    }
}

void Message_ToCallback_baseline(benchmark::State& state)
{
    BenchState bench;
    lua_State* L = bench.L;
    for (auto _ : state)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, bench.reference);
        lua_pushinteger(L, kHeadLength);
        lua_pushinteger(L, kBodyLength);
        lua_pushlstring(L, bench.message.data() + kHeadLength, kBodyLength);
        if (lua_pcall(L, 3, 1, 0) != LUA_OK)
            std::abort();
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
}

} // namespace

BENCHMARK(Message_ToCallback_baseline)->Name("message_to_callback/baseline")->Unit(benchmark::kNanosecond);
BENCHMARK(Message_ToCallback_bridge)->Name("message_to_callback/bridge")->Unit(benchmark::kNanosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
