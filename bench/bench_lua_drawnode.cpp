// A 1,000-point polygon drawn through the hand-written ax.DrawNode:drawPolygon from a Lua
// table, against ax::DrawNode::drawPolygon called from C++ with the same points; and batches
// of 1,000 lines through the generated ax.DrawNode:drawLine from a Lua loop (two points and a
// colour converted per call), against ax::DrawNode::drawLine called from C++ with the same
// values. Each round clears the node first, so both sides do the same engine work and the
// ratio is the cost of the binding.
#include "bench/BaselineReporter.h"
#include "bench/BenchGLContext.h"

#include "engine/2d/DrawNode.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"

#include "lauxlib.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int kLuaDrawNodePoints = 1000;

lua_State* luaDrawNodeState()
{
    static lua_State* state = []() -> lua_State*
    {
        if (!vorn::bench::glContext())
            return nullptr;
        ax::LuaEngine* engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        return engine->getLuaStack()->getLuaState();
    }();
    return state;
}

// The points of a circle, as the Lua side builds them too.
std::vector<ax::Vec2> luaDrawNodeCircle()
{
    std::vector<ax::Vec2> points;
    for (int i = 0; i < kLuaDrawNodePoints; ++i)
    {
        const double angle = 2.0 * M_PI * i / kLuaDrawNodePoints;
        points.emplace_back(static_cast<float>(200 + 100 * std::cos(angle)),
                            static_cast<float>(200 + 100 * std::sin(angle)));
    }
    return points;
}

void BM_DrawPolygonCpp(benchmark::State& state)
{
    if (luaDrawNodeState() == nullptr)
    {
        state.SkipWithError("no GL context: run under xvfb-run");
        return;
    }
    ax::DrawNode* node = ax::DrawNode::create();
    node->retain();
    const std::vector<ax::Vec2> points = luaDrawNodeCircle();
    const ax::Color4B fill(255, 0, 0, 255);
    const ax::Color4B border(0, 0, 255, 255);
    for (auto _ : state)
    {
        node->clear();
        node->drawPolygon(points.data(), kLuaDrawNodePoints, fill, 1.0f, border, false);
    }
    node->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Runs the chunk once with the node as benchDrawNode, then calls its global benchRound each
// round on the cleared node; the chunk's globals are dropped afterwards.
void runLuaDrawNodeRounds(benchmark::State& state, const char* setup)
{
    lua_State* L = luaDrawNodeState();
    if (L == nullptr)
    {
        state.SkipWithError("no GL context: run under xvfb-run");
        return;
    }
    ax::DrawNode* node = ax::DrawNode::create();
    node->retain();
    ax::LuaEngine::getInstance()->getLuaStack()->pushObject(node, "ax.DrawNode");
    lua_setglobal(L, "benchDrawNode");
    if (luaL_dostring(L, setup) != LUA_OK)
    {
        state.SkipWithError(lua_tostring(L, -1));
        lua_settop(L, 0);
        node->release();
        return;
    }
    lua_getglobal(L, "benchRound");
    const int round = lua_gettop(L);
    for (auto _ : state)
    {
        node->clear();
        lua_pushvalue(L, round);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK)
        {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    lua_settop(L, 0);
    luaL_dostring(L, "benchDrawNode = nil benchRound = nil benchPoints = nil");
    node->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_DrawPolygonLua(benchmark::State& state)
{
    runLuaDrawNodeRounds(
        state, "benchPoints = {} "
               "for i = 0, 999 do local a = 2 * math.pi * i / 1000 "
               "benchPoints[i + 1] = {x = 200 + 100 * math.cos(a), y = 200 + 100 * math.sin(a)} end "
               "benchFill = {r = 255, g = 0, b = 0, a = 255} benchBorder = {r = 0, g = 0, b = 255, a = 255} "
               "benchRound = function() "
               "benchDrawNode:drawPolygon(benchPoints, 1000, benchFill, 1, benchBorder) end");
}

constexpr int kLuaDrawNodeLines = 1000;

void BM_DrawLineCpp(benchmark::State& state)
{
    if (luaDrawNodeState() == nullptr)
    {
        state.SkipWithError("no GL context: run under xvfb-run");
        return;
    }
    ax::DrawNode* node = ax::DrawNode::create();
    node->retain();
    const ax::Vec2 from(10.0f, 20.0f);
    const ax::Vec2 to(300.0f, 200.0f);
    const ax::Color4B color(255, 0, 0, 255);
    for (auto _ : state)
    {
        node->clear();
        for (int i = 0; i < kLuaDrawNodeLines; ++i)
            node->drawLine(from, to, color);
    }
    node->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_DrawLineLua(benchmark::State& state)
{
    runLuaDrawNodeRounds(state, "local from, to = {x = 10, y = 20}, {x = 300, y = 200} "
                                "local color = {r = 255, g = 0, b = 0, a = 255} "
                                "benchRound = function() local d = benchDrawNode "
                                "for i = 1, 1000 do d:drawLine(from, to, color) end end");
}

} // namespace

BENCHMARK(BM_DrawPolygonCpp)->Name("drawnode_polygon_1000/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawPolygonLua)->Name("drawnode_polygon_1000/lua")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLineCpp)->Name("drawnode_line_x1000/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLineLua)->Name("drawnode_line_x1000/lua")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
