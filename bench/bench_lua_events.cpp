// A node event delivered to its Lua handler through the engine's sendEvent (registry
// lookup, argument push, the stack's protected handler call under "__G__TRACKBACK__",
// result conversion) against the same Lua function fetched with lua_rawgeti and called
// with lua_pcall directly. Then the preparation of the client's Lua state (LuaStack init,
// lua_module_register) against a bare luaL_newstate + luaL_openlibs, with the heap each
// leaves (counter "lua_bytes"); "stack_only" leaves the module registration out.

#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axluafix.h"

#include "bench/BaselineReporter.h"

#include "lauxlib.h"
#include "lualib.h"

#include <benchmark/benchmark.h>

namespace
{

const char* const kHandlerSource = "count = 0 return function(name) count = count + 1 return 1 end";
const char* const kTracebackSource = "__G__TRACKBACK__ = function(message) return message end";

// The installed engine with one node whose kind-0 handler counts its calls.
class EventSetup
{
public:
    EventSetup()
    {
        _engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(_engine);
        L = _engine->getLuaStack()->getLuaState();
        luaL_dostring(L, kTracebackSource);
        luaL_loadstring(L, kHandlerSource);
        lua_call(L, 0, 1);
        handler = axluafix_ref_function(L, -1, 0);
        lua_settop(L, 0);
        node = new ax::Node();
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(node, handler,
                                                              ax::ScriptHandlerMgr::HandlerType::NODE_EVENT);
    }
    ~EventSetup()
    {
        ax::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(node);
        node->release();
        ax::ScriptEngineManager::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    lua_State* L = nullptr;
    int handler = 0;
    ax::Node* node = nullptr;

private:
    ax::LuaEngine* _engine = nullptr;
};

void BM_NodeEventThroughSendEvent(benchmark::State& state)
{
    EventSetup setup;
    int action = 0;
    ax::ScriptNodeEventData data{setup.node, &action};
    const ax::ScriptEvent event{ax::ScriptEventType::Node, &data};
    for (auto _ : state)
        benchmark::DoNotOptimize(ax::ScriptEngineManager::sendEventToScript(event));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NodeEventThroughSendEvent)->Name("node_event_to_lua/send_event");

void BM_NodeEventRawCall(benchmark::State& state)
{
    EventSetup setup;
    lua_State* L = setup.L;
    // The same function under its mapping table, fetched and called as bare as Lua allows.
    lua_getfield(L, LUA_REGISTRYINDEX, "axluafix_refid_function_mapping");
    const int mapping = lua_gettop(L);
    for (auto _ : state)
    {
        lua_rawgeti(L, mapping, setup.handler);
        lua_pushliteral(L, "enter");
        lua_pcall(L, 1, 1, 0);
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NodeEventRawCall)->Name("node_event_to_lua/baseline");

void stateInit(benchmark::State& state, bool withModules)
{
    int64_t bytes = 0;
    for (auto _ : state)
    {
        ax::LuaStack* stack = ax::LuaStack::create();
        stack->retain();
        if (withModules)
            lua_module_register(stack->getLuaState());
        bytes = stack->getMemoryUsage();
        state.PauseTiming();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        stack->release();
        state.ResumeTiming();
    }
    state.counters["lua_bytes"] = static_cast<double>(bytes);
}

void BM_StateWithModules(benchmark::State& state)
{
    stateInit(state, true);
}
BENCHMARK(BM_StateWithModules)->Name("lua_state_init/stack_and_modules")->Unit(benchmark::kMicrosecond);

// The stack's own preparation without the module registration (which compiles LuaSocket's
// script modules), to show where the time goes.
void BM_StateOnly(benchmark::State& state)
{
    stateInit(state, false);
}
BENCHMARK(BM_StateOnly)->Name("lua_state_init/stack_only")->Unit(benchmark::kMicrosecond);

void BM_BareState(benchmark::State& state)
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
BENCHMARK(BM_BareState)->Name("lua_state_init/baseline")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = vorn::bench::runWithBaselines(argc, argv);
    ax::Director::destroyInstance();
    return result;
}
