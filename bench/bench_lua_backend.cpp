// The backend module's bindings called from Lua loops against an empty lua_CFunction stored
// in the same class table (same lookup and call); a program's attribute lookup from Lua
// against the same lookup from C++ (what the binding adds to the engine); and the module's
// registration on a state that has the base module against opening a bare Lua state.
#include "bench/BaselineReporter.h"
#include "bench/BenchGLContext.h"
#include "bench/LuaLoop.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/axlua_register.h"

#include "lualib.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int kCalls = 1000000;

int backendNoop(lua_State*)
{
    return 0;
}

// A state with the base and backend modules, the built-in program 5 as p (with
// axb.Program:noop) and a state of it as st.
class BackendLoop
{
public:
    BackendLoop() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        register_all_ax_backend(L);
        if (!vorn::bench::glContext())
            return;
        program = ax::backend::ProgramManager::getInstance()->getBuiltinProgram(5);
        state = ax::RefPtr<ax::backend::ProgramState>::adopt(new ax::backend::ProgramState(program));
        luaL_getmetatable(L, "axb.Program");
        lua_pushcfunction(L, backendNoop);
        lua_setfield(L, -2, "noop");
        lua_pop(L, 1);
        axbind::pushObject(L, program, "axb.Program");
        lua_setglobal(L, "p");
        axbind::pushObject(L, state.get(), "axb.ProgramState");
        lua_setglobal(L, "st");
    }
    ~BackendLoop()
    {
        lua_close(L);
        state = nullptr;
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Runs "for i = 1, count do <body> end" with o bound to the global receiver.
    void loop(benchmark::State& bench, const std::string& body, const char* receiver)
    {
        if (program == nullptr)
        {
            bench.SkipWithError("no GL context (run under xvfb-run)");
            return;
        }
        runLuaLoop(bench, L, body, receiver, kCalls);
    }

    static void perCall(benchmark::State& bench)
    {
        bench.SetItemsProcessed(bench.iterations() * kCalls);
        bench.counters["ns_per_call"] =
            benchmark::Counter(static_cast<double>(kCalls),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    lua_State* L;
    ax::backend::Program* program = nullptr;
    ax::RefPtr<ax::backend::ProgramState> state;
};

void BM_CallBaseline(benchmark::State& bench)
{
    BackendLoop s;
    s.loop(bench, "o:noop('a_position')", "p");
}

void BM_AttributeLocationLua(benchmark::State& bench)
{
    BackendLoop s;
    s.loop(bench, "o:getAttributeLocation('a_position')", "p");
}

void BM_BatchIdLua(benchmark::State& bench)
{
    BackendLoop s;
    s.loop(bench, "o:getBatchId()", "st");
}

void BM_AttributeLocationEngine(benchmark::State& bench)
{
    BackendLoop s;
    if (s.program == nullptr)
    {
        bench.SkipWithError("no GL context (run under xvfb-run)");
        return;
    }
    for (auto _ : bench)
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(s.program->getAttributeLocation(std::string_view("a_position")));
    BackendLoop::perCall(bench);
}

void BM_StateBaseline(benchmark::State& bench)
{
    for (auto _ : bench)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        lua_close(L);
    }
}

void BM_RegisterBackend(benchmark::State& bench)
{
    for (auto _ : bench)
    {
        bench.PauseTiming();
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        bench.ResumeTiming();
        register_all_ax_backend(L);
        bench.PauseTiming();
        lua_close(L);
        bench.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_CallBaseline)->Name("lua_call/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributeLocationLua)->Name("lua_call/getAttributeLocation")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchIdLua)->Name("lua_call/getBatchId")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributeLocationEngine)->Name("attribute_location/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributeLocationLua)->Name("attribute_location/lua")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateBaseline)->Name("lua_state/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegisterBackend)->Name("lua_state/register_all_ax_backend")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
