// Action creation and running from a Lua loop against the same loop calling empty
// lua_CFunctions stored in the ax.MoveTo and ax.Node class tables, and a custom event
// dispatched from Lua to ten listeners against the dispatcher called from C++.
#include "bench/BaselineReporter.h"

#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/axlua_register.h"

#include "lualib.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int kChunk = 1000;
constexpr int kListeners = 10;

int noop(lua_State*)
{
    return 0;
}

// A state with the base module, a node n, a point p, a dispatcher d with ten listeners of
// "e", and the empty functions ax.MoveTo.noopCreate and ax.Node:noopRun.
class ActionState
{
public:
    ActionState() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        lua_getglobal(L, "ax");
        lua_getfield(L, -1, "MoveTo");
        lua_pushcfunction(L, noop);
        lua_setfield(L, -2, "noopCreate");
        lua_pop(L, 2);
        luaL_getmetatable(L, "ax.Node");
        lua_pushcfunction(L, noop);
        lua_setfield(L, -2, "noopRun");
        lua_pop(L, 1);
        node = ax::Node::create();
        node->retain();
        axbind::pushObject(L, node, "ax.Node");
        lua_setglobal(L, "n");
        dispatcher = new ax::EventDispatcher();
        dispatcher->setEnabled(true);
        for (int i = 0; i < kListeners; ++i)
        {
            dispatcher->addEventListenerWithFixedPriority(
                ax::EventListenerCustom::create("e", [this](ax::EventCustom*) { ++heard; }), i + 1);
        }
        axbind::pushObject(L, dispatcher, "ax.EventDispatcher");
        lua_setglobal(L, "d");
        luaL_dostring(L, "p = {x = 10, y = 20}");
    }
    ~ActionState()
    {
        lua_close(L);
        node->stopAllActions();
        node->release();
        dispatcher->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Runs "for i = 1, kChunk do <body> end" per step, clearing actions and the pool between.
    void loop(benchmark::State& state, const std::string& body)
    {
        const std::string code = "return function(count) for i = 1, count do " + body + " end end";
        luaL_loadstring(L, code.c_str());
        lua_call(L, 0, 1);
        const int fn = lua_gettop(L);
        for (auto _ : state)
        {
            lua_pushvalue(L, fn);
            lua_pushinteger(L, kChunk);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK)
            {
                state.SkipWithError(lua_tostring(L, -1));
                return;
            }
            state.PauseTiming();
            node->stopAllActions();
            lua_gc(L, LUA_GCCOLLECT, 0);
            ax::PoolManager::getInstance()->getCurrentPool()->clear();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kChunk);
        lua_settop(L, fn - 1);
    }

    lua_State* L;
    ax::Node* node;
    ax::EventDispatcher* dispatcher;
    long heard = 0;
};

void BM_MoveBaseline(benchmark::State& state)
{
    ActionState s;
    s.loop(state, "local a = ax.MoveTo:noopCreate(1, p) n:noopRun(a)");
}

void BM_MoveAndRun(benchmark::State& state)
{
    ActionState s;
    s.loop(state, "local a = ax.MoveTo:create(1, p) n:runAction(a)");
}

void BM_DispatchBaseline(benchmark::State& state)
{
    ActionState s;
    for (auto _ : state)
    {
        for (int i = 0; i < kChunk; ++i)
            s.dispatcher->dispatchCustomEvent("e");
    }
    state.SetItemsProcessed(state.iterations() * kChunk);
    benchmark::DoNotOptimize(s.heard);
}

void BM_DispatchFromLua(benchmark::State& state)
{
    ActionState s;
    s.loop(state, "d:dispatchCustomEvent('e')");
    if (s.heard == 0)
        state.SkipWithError("no listener was reached");
}

} // namespace

BENCHMARK(BM_MoveBaseline)->Name("move_and_run/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveAndRun)->Name("move_and_run/bindings")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispatchBaseline)->Name("dispatch_custom/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispatchFromLua)->Name("dispatch_custom/bindings")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
