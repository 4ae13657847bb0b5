// The hand-written base bindings on their hot paths:
// - lua_node_draw: N LuaNodes drawing through their Lua handler (the 16-element transform
//   table built on every draw) against the same handler called N times from C with one
//   prebuilt table; the "N at 1/60 s" counter is how many such draws fill one frame.
// - touch: one touch (began, then ended) through a one-by-one listener whose slots call Lua,
//   against the same listener with C++ callbacks.
#include "bench/BaselineReporter.h"
#include "bench/BenchGLContext.h"

#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Mat4.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/Touch.h"
#include "scripting/bindings/LuaNode.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axluafix.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

// The installed Lua engine (whose stack registers every binding) and a Director.
lua_State* manualBenchState()
{
    // Runs once per process, so all four benchmarks share one Lua state, one engine and one
    // dispatcher. Whatever a benchmark registers there has to be removed before the next one runs.
    static lua_State* state = []
    {
        vorn::bench::glContext();
        // No view is attached: the dispatcher is switched on by hand, as a view would.
        ax::Director::getInstance()->getEventDispatcher()->setEnabled(true);
        ax::LuaEngine* engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        lua_State* L = engine->getLuaStack()->getLuaState();
        luaL_dostring(L, "draws = 0 onDraw = function(t, z) draws = draws + 1 end");
        return L;
    }();
    return state;
}

// Turns a global Lua function into an integer handle that C++ can call later, leaving the Lua
// stack as it was. The caller has to see to its removal: the baseline does it by id, the node
// benchmark through the handler manager.
int manualBenchHandler(lua_State* L, const char* global)
{
    lua_getglobal(L, global);
    const int handler = axluafix_ref_function(L, -1, 0);
    lua_pop(L, 1);
    return handler;
}

// Call it after the loop, when the iteration count is final. kIsRate divides the value by the
// measured time: 600 iterations of 1,000 draws in 0.5 s give 600 * 1000 / 60 = 10,000, then 10,000
// / 0.5 = 20,000 draws per frame.
void manualBenchSetDrawRate(benchmark::State& state)
{
    state.counters["N at 1/60 s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                           static_cast<double>(state.range(0)) / 60.0,
                                                       benchmark::Counter::kIsRate);
}

void BM_DrawBaseline(benchmark::State& state)
{
    lua_State* L = manualBenchState();
    ax::LuaStack* stack = ax::LuaEngine::getInstance()->getLuaStack();
    const int handler = manualBenchHandler(L, "onDraw");
    ax::Mat4 transform;
    lua_createtable(L, 16, 0);
    for (int i = 0; i < 16; ++i)
    {
        // Lua arrays start at 1, so m[0] lands in t[1] and m[15] in t[16]. The table sits at -2
        // because the number is on top of it.
        lua_pushnumber(L, transform.m[i]);
        lua_rawseti(L, -2, i + 1);
    }
    // An absolute index stays valid while arguments are pushed above the table.
    const int table = lua_gettop(L);
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
        {
            lua_pushvalue(L, table);
            lua_pushnumber(L, 0.0);
            // The 2 must match the values pushed above, which become t and z of onDraw.
            stack->executeFunctionByHandler(handler, 2);
        }
    }
    lua_settop(L, 0);
    axluafix_remove_function_by_refid(L, handler);
    manualBenchSetDrawRate(state);
}

void BM_DrawLuaNode(benchmark::State& state)
{
    lua_State* L = manualBenchState();
    const auto count = static_cast<int>(state.range(0));
    std::vector<LuaNode*> nodes;
    for (int i = 0; i < count; ++i)
    {
        LuaNode* node = LuaNode::create();
        // Keeps the node alive through the raw pointers in the vector until the release after the
        // loop.
        node->retain();
        // Gives each node its own transform: the first is at (0, 1), the last of 1,000 at (999,
        // 1).
        node->setPosition(static_cast<float>(i), 1.0f);
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(
            node, manualBenchHandler(L, "onDraw"), ax::ScriptHandlerMgr::HandlerType::LUA_NODE_DRAW);
        nodes.push_back(node);
    }
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    for (auto _ : state)
    {
        // draw is called directly, without a scene or a visit, so the time is that of the draw
        // call and the handler it reaches.
        for (LuaNode* node : nodes)
            node->draw(renderer, node->getNodeToParentTransform(), 0);
    }
    for (LuaNode* node : nodes)
    {
        // Handlers are registered by node, so they go while the pointer is still valid.
        ax::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(node);
        node->release();
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    manualBenchSetDrawRate(state);
}

// One touch, began then ended, straight into the dispatcher.
void manualBenchTouch(benchmark::State& state, ax::EventListenerTouchOneByOne* listener)
{
    ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
    // A fixed priority needs no scene node to order the listener by.
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    auto* touch = new ax::Touch();
    touch->setTouchInfo(1, 10, 10);
    ax::EventTouch event;
    // The event and the touch are reused in every iteration and only the event code changes, so
    // the loop allocates neither. The touch must outlive the last dispatch.
    event.setTouches({touch});
    for (auto _ : state)
    {
        event.setEventCode(ax::EventTouch::EventCode::BEGAN);
        dispatcher->dispatchEvent(&event);
        // A one-by-one listener gets the end of a touch only if its began callback returned true
        // for it, so both listeners claim the touch.
        event.setEventCode(ax::EventTouch::EventCode::ENDED);
        dispatcher->dispatchEvent(&event);
    }
    // The dispatcher outlives this function. A listener left in it would also receive the next
    // benchmark's touches, and the C++ one would write to a counter that no longer exists.
    dispatcher->removeEventListener(listener);
    touch->release();
}

void BM_TouchBaseline(benchmark::State& state)
{
    // Called for its side effects: the dispatcher has to be enabled before touches are sent.
    manualBenchState();
    int ended = 0;
    auto* listener = ax::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [](ax::Touch*, ax::Event*) { return true; };
    listener->onTouchEnded = [&ended](ax::Touch*, ax::Event*) { ++ended; };
    manualBenchTouch(state, listener);
    // Each iteration ends one touch, so the counts must agree. A mismatch turns the result into an
    // error instead of a time for undelivered events.
    if (ended != static_cast<int>(state.iterations()))
        state.SkipWithError("the native listener missed touches");
}

void BM_TouchLua(benchmark::State& state)
{
    lua_State* L = manualBenchState();
    // Sets ended back to 0 on each run, since the library may call this function several times
    // with different iteration counts and the check below compares with the current one.
    luaL_dostring(L, "ended = 0 touchListener = ax.EventListenerTouchOneByOne:create() "
                     "touchListener:registerScriptHandler(function(t, e) return true end, 40) "
                     "touchListener:registerScriptHandler(function(t, e) ended = ended + 1 end, 42)");
    lua_getglobal(L, "touchListener");
    // Fetches the C++ object behind the Lua value, with null as the fallback. The global still
    // refers to the value after the pop.
    auto* listener = static_cast<ax::EventListenerTouchOneByOne*>(axlua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    if (listener == nullptr)
    {
        state.SkipWithError("no Lua listener");
        return;
    }
    manualBenchTouch(state, listener);
    lua_getglobal(L, "ended");
    if (lua_tointeger(L, -1) != static_cast<lua_Integer>(state.iterations()))
        state.SkipWithError("the Lua listener missed touches");
    lua_pop(L, 1);
}

} // namespace

// The argument is the N read through range(0). Both draw benchmarks need the same one to be
// comparable.
BENCHMARK(BM_DrawBaseline)->Name("lua_node_draw/baseline")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLuaNode)->Name("lua_node_draw/luanode")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TouchBaseline)->Name("touch/baseline")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TouchLua)->Name("touch/lua_listener")->Unit(benchmark::kNanosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
