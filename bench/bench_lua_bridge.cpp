// The cost of the Lua bridge on its hot paths.
//
// getTag_per_call: a script loop of 1,000 calls of a bound method shaped like the generated
// node:getTag() (axlua_checkself, the call, axlua_pushnumber), once called through a local
// ("bound_function") and once with method syntax, read from the class's table
// ("method_syntax"; "inherited_method" calls it on an ax.Sprite box, whose class chain leads
// up to ax.Node, as a sprite's setPosition does). The baseline is the same loop calling a raw
// lua_CFunction that does lua_touserdata and lua_pushinteger on the same node held as a light userdata.
//
// vec2_round_trip: vec2_to_luaval then luaval_to_vec2 and a pop, against the raw
// lua_createtable, lua_rawseti and lua_rawgeti of the same two numbers.
//
// Allocation counters come from a counting lua_Alloc: allocs_per_call is what the state
// allocated per call (0 expected for repeated pushes of one object and for the checks and
// readers), allocs_per_push per vector push (the table and its array part, as the raw
// baseline; the shared metatable only on the first push).

#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Vec2.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include "bench/BaselineReporter.h"

#include "lualib.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

namespace
{

constexpr int kCallsPerLoop = 1000;

uint64_t luaAllocations = 0;

void* countingAlloc(void*, void* ptr, size_t osize, size_t nsize)
{
    if (nsize == 0)
    {
        std::free(ptr);
        return nullptr;
    }
    if (!ptr || nsize > osize)
        ++luaAllocations;
    return std::realloc(ptr, nsize);
}

int boundGetTag(lua_State* L)
{
    auto* self = static_cast<ax::Node*>(axlua_checkself(L, "ax.Node", "lua_ax_base_Node_getTag"));
    axlua_pushnumber(L, self->getTag());
    return 1;
}

int rawGetTag(lua_State* L)
{
    auto* self = static_cast<ax::Node*>(lua_touserdata(L, 1));
    lua_pushinteger(L, self->getTag());
    return 1;
}

// A state with ax.Object, ax.Node and ax.Sprite registered, a node pushed as "node" and as
// the light userdata "light", a sprite pushed as "sprite", the raw function as "raw" and four
// compiled loops.
class BridgeState
{
public:
    BridgeState() : _L(lua_newstate(countingAlloc, nullptr)), _node(new ax::Node()), _sprite(new ax::Sprite())
    {
        luaL_openlibs(_L);
        axlua_open(_L);
        axluafix_open(_L);
        axlua_usertype(_L, "ax.Object");
        axlua_usertype(_L, "ax.Node");
        axlua_usertype(_L, "ax.Sprite");
        axlua_module(_L, nullptr, 0);
        axlua_beginmodule(_L, nullptr);
        axlua_module(_L, "ax", 0);
        axlua_beginmodule(_L, "ax");
        axlua_cclass(_L, "Object", "ax.Object", "", nullptr);
        axlua_cclass(_L, "Node", "ax.Node", "ax.Object", nullptr);
        axlua_beginmodule(_L, "Node");
        axlua_function(_L, "getTag", boundGetTag);
        axlua_endmodule(_L);
        axlua_cclass(_L, "Sprite", "ax.Sprite", "ax.Node", nullptr);
        axlua_endmodule(_L);
        axlua_endmodule(_L);
        axluafix_register_type(typeid(ax::Node), "ax.Node");
        axluafix_register_type(typeid(ax::Sprite), "ax.Sprite");

        _node->setTag(7);
        pushNode();
        lua_setglobal(_L, "node");
        _sprite->setTag(7);
        int spriteScriptId = _sprite->getScriptId();
        axluafix_pushusertype_object(_L, static_cast<int>(_sprite->getObjectId()), &spriteScriptId, _sprite,
                                     "ax.Sprite");
        _sprite->setScriptId(spriteScriptId);
        lua_setglobal(_L, "sprite");
        lua_pushlightuserdata(_L, _node);
        lua_setglobal(_L, "light");
        lua_pushcfunction(_L, rawGetTag);
        lua_setglobal(_L, "raw");
        _boundLoop =
            compile("local f, n = ax.Node.getTag, node local s = 0 for i = 1, 1000 do s = s + f(n) end "
                    "return s");
        _methodLoop =
            compile("local n = node local s = 0 for i = 1, 1000 do s = s + n:getTag() end return s");
        _inheritedLoop =
            compile("local n = sprite local s = 0 for i = 1, 1000 do s = s + n:getTag() end return s");
        _rawLoop =
            compile("local f, n = raw, light local s = 0 for i = 1, 1000 do s = s + f(n) end return s");
    }
    ~BridgeState()
    {
        lua_close(_L);
        _node->release();
        _sprite->release();
    }

    lua_State* state() const { return _L; }

    void pushNode()
    {
        int scriptId = _node->getScriptId();
        axluafix_pushusertype_object(_L, static_cast<int>(_node->getObjectId()), &scriptId, _node, "ax.Node");
        _node->setScriptId(scriptId);
    }

    // Runs a compiled loop; false when it failed or summed the wrong tags.
    bool runLoop(int loop)
    {
        lua_rawgeti(_L, LUA_REGISTRYINDEX, loop);
        const bool ok = lua_pcall(_L, 0, 1, 0) == LUA_OK && lua_tonumber(_L, -1) == 7.0 * kCallsPerLoop;
        lua_pop(_L, 1);
        return ok;
    }

    int boundLoop() const { return _boundLoop; }
    int methodLoop() const { return _methodLoop; }
    int inheritedLoop() const { return _inheritedLoop; }
    int rawLoop() const { return _rawLoop; }

private:
    int compile(const char* code)
    {
        luaL_loadstring(_L, code);
        return luaL_ref(_L, LUA_REGISTRYINDEX);
    }

    lua_State* _L;
    ax::Node* _node;
    ax::Sprite* _sprite;
    int _boundLoop = 0;
    int _methodLoop = 0;
    int _inheritedLoop = 0;
    int _rawLoop = 0;
};

void setPerCallCounters(benchmark::State& state, uint64_t allocations, int perIteration)
{
    const double calls = static_cast<double>(state.iterations()) * perIteration;
    state.SetItemsProcessed(static_cast<int64_t>(calls));
    state.counters["allocs_per_call"] = calls > 0 ? static_cast<double>(allocations) / calls : 0.0;
}

void runGetTag(benchmark::State& state, int (BridgeState::*loop)() const)
{
    BridgeState bridge;
    if (!bridge.runLoop((bridge.*loop)()))
    {
        state.SkipWithError("the loop did not sum the node's tags");
        return;
    }
    const uint64_t before = luaAllocations;
    for (auto _ : state)
        bridge.runLoop((bridge.*loop)());
    setPerCallCounters(state, luaAllocations - before, kCallsPerLoop);
}

void BM_BoundFunction(benchmark::State& state)
{
    runGetTag(state, &BridgeState::boundLoop);
}
BENCHMARK(BM_BoundFunction)->Name("getTag_per_call/bound_function");

void BM_MethodSyntax(benchmark::State& state)
{
    runGetTag(state, &BridgeState::methodLoop);
}
BENCHMARK(BM_MethodSyntax)->Name("getTag_per_call/method_syntax");

void BM_InheritedMethod(benchmark::State& state)
{
    runGetTag(state, &BridgeState::inheritedLoop);
}
BENCHMARK(BM_InheritedMethod)->Name("getTag_per_call/inherited_method");

void BM_RawFunction(benchmark::State& state)
{
    runGetTag(state, &BridgeState::rawLoop);
}
BENCHMARK(BM_RawFunction)->Name("getTag_per_call/baseline");

// Repeated pushes of one engine object find its box: nothing is allocated.
void BM_PushSameObject(benchmark::State& state)
{
    BridgeState bridge;
    lua_State* L = bridge.state();
    bridge.pushNode();
    lua_pop(L, 1);
    const uint64_t before = luaAllocations;
    for (auto _ : state)
    {
        bridge.pushNode();
        lua_pop(L, 1);
    }
    setPerCallCounters(state, luaAllocations - before, 1);
}
BENCHMARK(BM_PushSameObject)->Name("push_same_object/axluafix_pushusertype_object");

// The checks and readers a binding runs on its receiver and arguments.
void BM_ChecksAndReaders(benchmark::State& state)
{
    BridgeState bridge;
    lua_State* L = bridge.state();
    lua_getglobal(L, "node");
    lua_pushnumber(L, 2.5);
    lua_pushliteral(L, "text");
    const uint64_t before = luaAllocations;
    for (auto _ : state)
    {
        axlua_Error err;
        void* self = axlua_checkself(L, "ax.Node", "bench");
        const int ok = axlua_isusertype(L, 1, "ax.Object", 0, &err) + axlua_isnumber(L, 2, 0, &err) +
                       axlua_isstring(L, 3, 0, &err) + (luaval_is_usertype(L, 1, "ax.Node", 0) ? 1 : 0);
        double number = 0;
        luaval_to_number(L, 2, &number, "bench");
        benchmark::DoNotOptimize(self);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(axlua_tostring(L, 3, nullptr));
    }
    setPerCallCounters(state, luaAllocations - before, 1);
    lua_settop(L, 0);
}
BENCHMARK(BM_ChecksAndReaders)->Name("checks_and_readers/binding_prologue");

void setPerPushCounters(benchmark::State& state, uint64_t allocations)
{
    const double pushes = static_cast<double>(state.iterations());
    state.counters["allocs_per_push"] = pushes > 0 ? static_cast<double>(allocations) / pushes : 0.0;
}

void BM_Vec2RoundTrip(benchmark::State& state)
{
    BridgeState bridge;
    lua_State* L = bridge.state();
    const ax::Vec2 point(3.5f, -2.0f);
    vec2_to_luaval(L, point); // makes the shared metatable
    lua_pop(L, 1);
    const uint64_t before = luaAllocations;
    for (auto _ : state)
    {
        ax::Vec2 back;
        vec2_to_luaval(L, point);
        luaval_to_vec2(L, -1, &back, "bench");
        lua_pop(L, 1);
        benchmark::DoNotOptimize(back);
    }
    setPerPushCounters(state, luaAllocations - before);
}
BENCHMARK(BM_Vec2RoundTrip)->Name("vec2_round_trip/conversions");

void BM_Vec2RawTable(benchmark::State& state)
{
    BridgeState bridge;
    lua_State* L = bridge.state();
    const ax::Vec2 point(3.5f, -2.0f);
    const uint64_t before = luaAllocations;
    for (auto _ : state)
    {
        lua_createtable(L, 2, 0);
        lua_pushnumber(L, point.x);
        lua_rawseti(L, -2, 1);
        lua_pushnumber(L, point.y);
        lua_rawseti(L, -2, 2);
        lua_rawgeti(L, -1, 1);
        lua_rawgeti(L, -2, 2);
        ax::Vec2 back(static_cast<float>(lua_tonumber(L, -2)), static_cast<float>(lua_tonumber(L, -1)));
        lua_pop(L, 3);
        benchmark::DoNotOptimize(back);
    }
    setPerPushCounters(state, luaAllocations - before);
}
BENCHMARK(BM_Vec2RawTable)->Name("vec2_round_trip/baseline");

} // namespace

int main(int argc, char** argv)
{
    const int result = vorn::bench::runWithBaselines(argc, argv);
    ax::Director::destroyInstance();
    return result;
}
