// The game classes' bindings called from Lua loops, against an empty lua_CFunction stored in
// the same class table (same lookup and call, as in bench_lua_bindings.cpp): a map's block
// test, also from C++, and a batched label's position; and the eighteen game class modules
// registered on a fresh state against opening a bare Lua state.
#include "bench/BaselineReporter.h"
#include "bench/LuaLoop.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Data.h"
#include "game/world/CustomLabel.h"
#include "game/world/GameMap.h"
#include "game/world/MapInfo.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/game/GameModules.h"
#include "scripting/lua/axlua_register.h"
#include "scripting/shell/AppLuaFunctions.h"

#include "lualib.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

constexpr int kCalls = 1000000;
constexpr int32_t kMapSide = 64;

int noop(lua_State*)
{
    return 0;
}

// A 64 x 64 map of 12-byte cells, every third cell blocked by its tile's bit 15.
ax::Data benchMapData()
{
    const size_t cells = static_cast<size_t>(kMapSide) * kMapSide;
    std::vector<uint8_t> bytes(MapInfo::kHeaderSize + cells * 12, 0);
    bytes[0] = static_cast<uint8_t>(kMapSide);
    bytes[2] = static_cast<uint8_t>(kMapSide);
    for (size_t cell = 0; cell < cells; ++cell)
    {
        uint8_t* record = bytes.data() + MapInfo::kHeaderSize + cell * 12;
        record[0] = 1;
        record[1] = cell % 3 == 0 ? 0x80 : 0;
    }
    ax::Data data;
    data.copy(bytes.data(), static_cast<ssize_t>(bytes.size()));
    return data;
}

// A map node without a scene holding the bench map, and a state where it is the global map
// (ax.GameMap gains noop) and a Lua-made label the global label.
class GameLoopState
{
public:
    GameLoopState() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        register_all_VK_GameMap(L);
        register_all_CustomLabel(L);
        map = new ax::GameMap();
        if (!map->init() || !map->getMapInfo().load(benchMapData()))
            error = "the bench map did not load";
        map->getMapInfo().applyBlocking();
        luaL_getmetatable(L, "ax.GameMap");
        lua_pushcfunction(L, noop);
        lua_setfield(L, -2, "noop");
        lua_pop(L, 1);
        axbind::pushObject(L, map, "ax.GameMap");
        lua_setglobal(L, "map");
        if (luaL_dostring(L, "label = CustomLabel:new()") != LUA_OK)
            error = lua_tostring(L, -1);
    }
    ~GameLoopState()
    {
        lua_close(L);
        map->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // "for i = 1, count do <body> end" with n the global named by receiver.
    void loop(benchmark::State& state, const std::string& body, const char* receiver)
    {
        if (!error.empty())
        {
            state.SkipWithError(error.c_str());
            return;
        }
        runLuaLoop(state, L, body, receiver, kCalls, "n");
    }

    static void perCall(benchmark::State& state)
    {
        state.SetItemsProcessed(state.iterations() * kCalls);
        state.counters["ns_per_call"] =
            benchmark::Counter(static_cast<double>(kCalls),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    lua_State* L;
    ax::GameMap* map;
    std::string error;
};

void BM_Baseline(benchmark::State& state)
{
    GameLoopState s;
    s.loop(state, "n:noop(i)", "map");
}

void BM_IsBlock(benchmark::State& state)
{
    GameLoopState s;
    s.loop(state, "n:isBlock(i & 63, (i >> 6) & 63)", "map");
}

void BM_LabelSetPosition(benchmark::State& state)
{
    GameLoopState s;
    s.loop(state, "n:setPosition(i, i)", "label");
}

void BM_IsBlockBaseline(benchmark::State& state)
{
    GameLoopState s;
    if (!s.error.empty())
    {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const ax::GameMap* map = s.map;
    for (auto _ : state)
    {
        for (int32_t i = 1; i <= kCalls; ++i)
        {
            bool blocked = map->isBlock(i & 63, (i >> 6) & 63);
            benchmark::DoNotOptimize(blocked);
        }
    }
    GameLoopState::perCall(state);
}

void BM_StateBaseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        lua_close(L);
    }
}

void BM_GameModules(benchmark::State& state)
{
    for (auto _ : state)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        registerGameClassModules(L);
        lua_close(L);
    }
}

} // namespace

BENCHMARK(BM_Baseline)->Name("lua_call/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsBlock)->Name("lua_call/map_isBlock")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelSetPosition)->Name("lua_call/label_setPosition")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsBlockBaseline)->Name("is_block/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsBlock)->Name("is_block/lua")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateBaseline)->Name("lua_state/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameModules)->Name("lua_state/game_modules")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
