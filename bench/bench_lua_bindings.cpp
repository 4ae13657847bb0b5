// Generated bindings called from Lua loops, against an empty lua_CFunction stored in the same
// class table (same lookup and call): setters, points, object pushes, creation, and the
// registration of the whole base module against opening a bare Lua state.
#include "bench/BaselineReporter.h"

#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/axlua_register.h"

#include "lualib.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int kCalls = 1000000;

int noop(lua_State*)
{
    return 0;
}

// A state with the base module, a node n under a parent, and ax.Node:noop.
class LoopState
{
public:
    LoopState() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        luaL_getmetatable(L, "ax.Node");
        lua_pushcfunction(L, noop);
        lua_setfield(L, -2, "noop");
        lua_pop(L, 1);
        parent = ax::Node::create();
        parent->retain();
        node = ax::Node::create();
        parent->addChild(node);
        axbind::pushObject(L, node, "ax.Node");
        lua_setglobal(L, "n");
    }
    ~LoopState()
    {
        lua_close(L);
        parent->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Compiles "return function(n, count) for i = 1, count do <body> end end" once.
    void loop(benchmark::State& state, const std::string& body, bool drainPool = false)
    {
        const std::string code = "return function(n, count) for i = 1, count do " + body + " end end";
        luaL_loadstring(L, code.c_str());
        lua_call(L, 0, 1);
        const int fn = lua_gettop(L);
        const int chunk = drainPool ? 1000 : kCalls;
        for (auto _ : state)
        {
            for (int done = 0; done < kCalls; done += chunk)
            {
                lua_pushvalue(L, fn);
                lua_getglobal(L, "n");
                lua_pushinteger(L, chunk);
                if (lua_pcall(L, 2, 0, 0) != LUA_OK)
                {
                    state.SkipWithError(lua_tostring(L, -1));
                    return;
                }
                if (drainPool)
                {
                    state.PauseTiming();
                    lua_gc(L, LUA_GCCOLLECT, 0);
                    ax::PoolManager::getInstance()->getCurrentPool()->clear();
                    state.ResumeTiming();
                }
            }
        }
        state.SetItemsProcessed(state.iterations() * kCalls);
        state.counters["ns_per_call"] =
            benchmark::Counter(static_cast<double>(kCalls),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        lua_settop(L, fn - 1);
    }

    lua_State* L;
    ax::Node* parent;
    ax::Node* node;
};

void BM_Baseline(benchmark::State& state)
{
    LoopState s;
    s.loop(state, "n:noop(i)");
}

void BM_SetPositionX(benchmark::State& state)
{
    LoopState s;
    s.loop(state, "n:setPositionX(i)");
}

void BM_SetPositionPoint(benchmark::State& state)
{
    LoopState s;
    s.loop(state, "n:setPosition({x = 1, y = 2})");
}

void BM_GetAnchorPoint(benchmark::State& state)
{
    LoopState s;
    s.loop(state, "n:getAnchorPoint()");
}

void BM_GetParent(benchmark::State& state)
{
    LoopState s;
    s.loop(state, "n:getParent()");
}

void BM_Create(benchmark::State& state)
{
    LoopState s;
    s.loop(state, "ax.Node:create()", true);
}

void BM_RegisterBaseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        lua_close(L);
    }
}

void BM_Register(benchmark::State& state)
{
    for (auto _ : state)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        lua_close(L);
    }
}

} // namespace

BENCHMARK(BM_Baseline)->Name("lua_call/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPositionX)->Name("lua_call/setPositionX")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPositionPoint)->Name("lua_call/setPosition_point")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAnchorPoint)->Name("lua_call/getAnchorPoint")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetParent)->Name("lua_call/getParent")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Create)->Name("lua_call/create")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterBaseline)->Name("lua_state/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Register)->Name("lua_state/register_all_ax_base")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
