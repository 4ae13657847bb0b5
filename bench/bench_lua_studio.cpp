// Studio bindings called from Lua loops, against an empty lua_CFunction stored in the same
// class table (same lookup and call): a timeline's current frame and a key frame's index;
// and the registration of the studio module on a fresh state with the base module, against
// opening a bare Lua state.
#include "bench/BaselineReporter.h"
#include "bench/LuaLoop.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/Frame.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/axlua_register.h"

#include "lualib.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int kCalls = 1000000;

int studioNoop(lua_State*)
{
    return 0;
}

// A state with the base and studio modules, a timeline t and a position frame f, and a noop
// in both class tables.
class StudioLoop
{
public:
    StudioLoop() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        register_all_ax_studio(L);
        for (const char* type : {"axs.ActionTimeline", "axs.PositionFrame"})
        {
            luaL_getmetatable(L, type);
            lua_pushcfunction(L, studioNoop);
            lua_setfield(L, -2, "noop");
            lua_pop(L, 1);
        }
        timeline = axstudio::timeline::ActionTimeline::create();
        timeline->retain();
        frame = axstudio::timeline::PositionFrame::create();
        frame->retain();
        axbind::pushObject(L, timeline, "axs.ActionTimeline");
        lua_setglobal(L, "t");
        axbind::pushObject(L, frame, "axs.PositionFrame");
        lua_setglobal(L, "f");
    }
    ~StudioLoop()
    {
        lua_close(L);
        timeline->release();
        frame->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // "for i = 1, count do <body> end" with o the global receiver.
    void loop(benchmark::State& state, const std::string& body, const char* receiver)
    {
        runLuaLoop(state, L, body, receiver, kCalls);
    }

    lua_State* L;
    axstudio::timeline::ActionTimeline* timeline;
    axstudio::timeline::PositionFrame* frame;
};

void BM_TimelineBaseline(benchmark::State& state)
{
    StudioLoop s;
    s.loop(state, "o:noop()", "t");
}

void BM_GetCurrentFrame(benchmark::State& state)
{
    StudioLoop s;
    s.loop(state, "o:getCurrentFrame()", "t");
}

void BM_FrameBaseline(benchmark::State& state)
{
    StudioLoop s;
    s.loop(state, "o:noop(i)", "f");
}

void BM_SetFrameIndex(benchmark::State& state)
{
    StudioLoop s;
    s.loop(state, "o:setFrameIndex(i)", "f");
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

// The base module is registered outside the timing: only the studio module is measured.
void BM_RegisterStudio(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        state.ResumeTiming();
        register_all_ax_studio(L);
        state.PauseTiming();
        lua_close(L);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_TimelineBaseline)->Name("timeline_getCurrentFrame/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetCurrentFrame)->Name("timeline_getCurrentFrame/lua")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameBaseline)->Name("frame_setFrameIndex/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFrameIndex)->Name("frame_setFrameIndex/lua")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterBaseline)->Name("lua_state/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegisterStudio)->Name("lua_state/register_all_ax_studio")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
