// The ui and audio modules from Lua loops: a widget's setEnabled and isEnabled and a button's
// getTitleText against an empty lua_CFunction stored in the axui.Widget table (same lookup
// and call); ax.AudioEngine:getState from Lua against an empty lua_CFunction stored beside it
// in the ax.AudioEngine class and called the same way ("cpp" is ax::AudioEngine::getState
// called from C++); and register_all_ax_ui on a fresh state that has the base module, against
// opening a bare Lua state (luaL_newstate and luaL_openlibs).
#include "bench/BaselineReporter.h"
#include "bench/BenchGLContext.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/services/AudioEngine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Widget.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/axlua_register.h"

#include "lualib.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int kWidgetCalls = 1000000;

int widgetNoop(lua_State*)
{
    return 0;
}

// A state with the base, ui and audio modules, a widget w, a button b with a title,
// axui.Widget:noop and ax.AudioEngine:noop.
class WidgetLoopState
{
public:
    WidgetLoopState() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        register_all_ax_ui(L);
        register_all_ax_audioengine(L);
        luaL_getmetatable(L, "axui.Widget");
        lua_pushcfunction(L, widgetNoop);
        lua_setfield(L, -2, "noop");
        lua_pop(L, 1);
        // At the level of the class that holds getState, as a bound static function is.
        luaL_getmetatable(L, "ax.AudioEngine");
        lua_pushliteral(L, "noop");
        lua_pushcfunction(L, widgetNoop);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        widget = ax::ui::Widget::create();
        widget->retain();
        button = ax::ui::Button::create();
        button->retain();
        button->setTitleText("Bench");
        axbind::pushObject(L, widget, "axui.Widget");
        lua_setglobal(L, "w");
        axbind::pushObject(L, button, "axui.Button");
        lua_setglobal(L, "b");
    }
    ~WidgetLoopState()
    {
        lua_close(L);
        widget->release();
        button->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Runs "for i = 1, count do <body> end" once per iteration, with kWidgetCalls rounds.
    void loop(benchmark::State& state, const std::string& body)
    {
        const std::string code = "return function(count) for i = 1, count do " + body + " end end";
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
        {
            state.SkipWithError(lua_tostring(L, -1));
            return;
        }
        const int fn = lua_gettop(L);
        for (auto _ : state)
        {
            lua_pushvalue(L, fn);
            lua_pushinteger(L, kWidgetCalls);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK)
            {
                state.SkipWithError(lua_tostring(L, -1));
                break;
            }
        }
        perCall(state);
        lua_settop(L, fn - 1);
    }

    static void perCall(benchmark::State& state)
    {
        state.SetItemsProcessed(state.iterations() * kWidgetCalls);
        state.counters["ns_per_call"] =
            benchmark::Counter(static_cast<double>(kWidgetCalls),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    lua_State* L;
    ax::ui::Widget* widget = nullptr;
    ax::ui::Button* button = nullptr;
};

bool widgetBenchReady(benchmark::State& state)
{
    // The button's renderers create textures: a current GL context is needed.
    if (!vorn::bench::glContext())
    {
        state.SkipWithError("no GL context: run under xvfb-run");
        return false;
    }
    return true;
}

void BM_WidgetBaseline(benchmark::State& state)
{
    if (!widgetBenchReady(state))
        return;
    WidgetLoopState s;
    s.loop(state, "w:noop(true)");
}

void BM_WidgetSetEnabled(benchmark::State& state)
{
    if (!widgetBenchReady(state))
        return;
    WidgetLoopState s;
    s.loop(state, "w:setEnabled(true)");
}

void BM_WidgetIsEnabled(benchmark::State& state)
{
    if (!widgetBenchReady(state))
        return;
    WidgetLoopState s;
    s.loop(state, "w:isEnabled()");
}

void BM_ButtonGetTitleText(benchmark::State& state)
{
    if (!widgetBenchReady(state))
        return;
    WidgetLoopState s;
    s.loop(state, "b:getTitleText()");
}

// An id with no instance: the engine's lookup and the state it reports, nothing played.
constexpr int kAudioBenchId = 7;

void BM_AudioGetStateCpp(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kWidgetCalls; ++i)
        {
            auto result = ax::AudioEngine::getState(kAudioBenchId + (i & 1));
            benchmark::DoNotOptimize(result);
        }
    }
    WidgetLoopState::perCall(state);
}

void BM_AudioNoopLua(benchmark::State& state)
{
    if (!widgetBenchReady(state))
        return;
    WidgetLoopState s;
    s.loop(state, "ax.AudioEngine:noop(" + std::to_string(kAudioBenchId) + " + (i & 1))");
}

void BM_AudioGetStateLua(benchmark::State& state)
{
    if (!widgetBenchReady(state))
        return;
    WidgetLoopState s;
    s.loop(state, "ax.AudioEngine:getState(" + std::to_string(kAudioBenchId) + " + (i & 1))");
}

void BM_RegisterUiBaseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        lua_close(L);
    }
}

void BM_RegisterUi(benchmark::State& state)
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
        register_all_ax_ui(L);
        state.PauseTiming();
        lua_close(L);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_WidgetBaseline)->Name("widget_call/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetSetEnabled)->Name("widget_call/setEnabled")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetIsEnabled)->Name("widget_call/isEnabled")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ButtonGetTitleText)->Name("widget_call/getTitleText")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioNoopLua)->Name("audio_get_state/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioGetStateCpp)->Name("audio_get_state/cpp")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioGetStateLua)->Name("audio_get_state/lua")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterUiBaseline)->Name("register_ui/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegisterUi)->Name("register_ui/lua")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
