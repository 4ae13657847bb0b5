#pragma once

// The Lua benchmarks' timed loop: "for i = 1, count do <body> end", compiled once as a
// function of (<parameter>, count) and called once an iteration with the global named
// receiver; reports the calls as items and ns_per_call. A failing body skips the benchmark
// with its message.

#include "lauxlib.h"
#include "lua.h"

#include <benchmark/benchmark.h>

#include <string>

inline void runLuaLoop(benchmark::State& state, lua_State* L, const std::string& body, const char* receiver,
                       int count, const char* parameter = "o")
{
    const std::string code =
        std::string("return function(") + parameter + ", count) for i = 1, count do " + body + " end end";
    const int top = lua_gettop(L);
    if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
    {
        state.SkipWithError(lua_tostring(L, -1));
        lua_settop(L, top);
        return;
    }
    const int fn = lua_gettop(L);
    for (auto _ : state)
    {
        lua_pushvalue(L, fn);
        lua_getglobal(L, receiver);
        lua_pushinteger(L, count);
        if (lua_pcall(L, 2, 0, 0) != LUA_OK)
        {
            state.SkipWithError(lua_tostring(L, -1));
            lua_settop(L, top);
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    lua_settop(L, top);
}
