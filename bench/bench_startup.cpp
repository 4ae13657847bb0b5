// The Lua side of the client's start-up: the Lua stack's init (the generated base and
// backend modules and the hand-written base bindings), lua_module_register and
// registerAppLuaFunctions, as the application delegate runs them, against a bare
// luaL_newstate + luaL_openlibs. Each reports the Lua heap it leaves ("lua_bytes") and the
// client's variant its heap as a multiple of the bare state's ("heap_vs_baseline").

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/shell/AppLuaFunctions.h"

#include "bench/BaselineReporter.h"

#include "lauxlib.h"
#include "lualib.h"

#include <benchmark/benchmark.h>

namespace
{

int64_t bareStateBytes()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    const int64_t bytes = static_cast<int64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
    lua_close(L);
    return bytes;
}

void BM_ClientLuaStartup(benchmark::State& state)
{
    int64_t bytes = 0;
    for (auto _ : state)
    {
        ax::LuaStack* stack = ax::LuaStack::create();
        stack->retain();
        lua_module_register(stack->getLuaState());
        registerAppLuaFunctions(stack->getLuaState());
        bytes = stack->getMemoryUsage();
        state.PauseTiming();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        stack->release();
        state.ResumeTiming();
    }
    state.counters["lua_bytes"] = static_cast<double>(bytes);
    state.counters["heap_vs_baseline"] = static_cast<double>(bytes) / static_cast<double>(bareStateBytes());
}
BENCHMARK(BM_ClientLuaStartup)->Name("lua_startup/client")->Unit(benchmark::kMicrosecond);

void BM_BareLuaState(benchmark::State& state)
{
    int64_t bytes = 0;
    for (auto _ : state)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        bytes = static_cast<int64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
        state.PauseTiming();
        lua_close(L);
        state.ResumeTiming();
    }
    state.counters["lua_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BareLuaState)->Name("lua_startup/baseline")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = vorn::bench::runWithBaselines(argc, argv);
    ax::Director::destroyInstance();
    return result;
}
