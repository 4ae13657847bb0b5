// The list, scroll and text bindings from Lua: lv:getItems() on a list view of 1,000 image
// views against one lua_CFunction that pushes the same widgets into a new table with
// axluafix_pushusertype_object (the floor of the push); and loops of 10^6
// sv:getInnerContainerPosition() (a new Vec2 array per call) and text:setString(s) with a
// 20-byte string against an empty lua_CFunction stored in the axui.Widget table (same lookup
// and call).
#include "bench/BaselineReporter.h"
#include "bench/BenchGLContext.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ListView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/axlua_register.h"
#include "scripting/lua/axluafix.h"

#include "lualib.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int kListItems = 1000;
constexpr int kListCalls = 100;
constexpr int kScalarCalls = 1000000;

ax::ui::ListView* benchListView = nullptr;

int listNoop(lua_State*)
{
    return 0;
}

// The same items into a new table, each pushed as getItems pushes it, without its lookups.
int listPushItems(lua_State* L)
{
    const std::vector<ax::ui::Widget*>& items = benchListView->getItems();
    lua_createtable(L, static_cast<int>(items.size()), 0);
    int slot = 1;
    for (ax::ui::Widget* item : items)
    {
        int scriptId = item->getScriptId();
        axluafix_pushusertype_object(L, static_cast<int>(item->getObjectId()), &scriptId, item,
                                     "axui.ImageView");
        item->setScriptId(scriptId);
        lua_rawseti(L, -2, slot++);
    }
    return 1;
}

// A state with the base and ui modules, a list view lv of 1,000 image views, a scroll view
// sv, a text t, a 20-byte string s, and axui.Widget:noop and :pushItems.
class ListLoopState
{
public:
    ListLoopState() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        axluafix_open(L);
        g_luaType.clear();
        register_all_ax_base(L);
        register_all_ax_ui(L);
        luaL_getmetatable(L, "axui.Widget");
        lua_pushcfunction(L, listNoop);
        lua_setfield(L, -2, "noop");
        lua_pushcfunction(L, listPushItems);
        lua_setfield(L, -2, "pushItems");
        lua_pop(L, 1);
        list = ax::ui::ListView::create();
        list->retain();
        for (int i = 0; i < kListItems; ++i)
            list->pushBackCustomItem(ax::ui::ImageView::create());
        benchListView = list;
        scroll = ax::ui::ScrollView::create();
        scroll->retain();
        text = ax::ui::Text::create("bench", "", 20.0f);
        text->retain();
        axbind::pushObject(L, list, "axui.ListView");
        lua_setglobal(L, "lv");
        axbind::pushObject(L, scroll, "axui.ScrollView");
        lua_setglobal(L, "sv");
        axbind::pushObject(L, text, "axui.Text");
        lua_setglobal(L, "t");
        lua_pushliteral(L, "twenty bytes of text");
        lua_setglobal(L, "s");
    }
    ~ListLoopState()
    {
        lua_close(L);
        benchListView = nullptr;
        list->release();
        scroll->release();
        text->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Runs "for i = 1, count do <body> end" once per iteration.
    void loop(benchmark::State& state, const std::string& body, int count)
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
            lua_pushinteger(L, count);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK)
            {
                state.SkipWithError(lua_tostring(L, -1));
                break;
            }
            // The tables of pushed items are garbage: the collector's share belongs to the call.
            lua_gc(L, LUA_GCCOLLECT, 0);
        }
        state.SetItemsProcessed(state.iterations() * count);
        state.counters["ns_per_call"] =
            benchmark::Counter(static_cast<double>(count),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        lua_settop(L, fn - 1);
    }

    lua_State* L;
    ax::ui::ListView* list = nullptr;
    ax::ui::ScrollView* scroll = nullptr;
    ax::ui::Text* text = nullptr;
};

bool listBenchReady(benchmark::State& state)
{
    // The image views and the text make textures and programs: a current GL context.
    if (!vorn::bench::glContext())
    {
        state.SkipWithError("no GL context: run under xvfb-run");
        return false;
    }
    return true;
}

void BM_ItemsBaseline(benchmark::State& state)
{
    if (!listBenchReady(state))
        return;
    ListLoopState s;
    s.loop(state, "lv:pushItems()", kListCalls);
}

void BM_ItemsGetItems(benchmark::State& state)
{
    if (!listBenchReady(state))
        return;
    ListLoopState s;
    s.loop(state, "lv:getItems()", kListCalls);
}

void BM_ScalarBaseline(benchmark::State& state)
{
    if (!listBenchReady(state))
        return;
    ListLoopState s;
    s.loop(state, "sv:noop()", kScalarCalls);
}

void BM_ScalarInnerPosition(benchmark::State& state)
{
    if (!listBenchReady(state))
        return;
    ListLoopState s;
    s.loop(state, "sv:getInnerContainerPosition()", kScalarCalls);
}

void BM_StringBaseline(benchmark::State& state)
{
    if (!listBenchReady(state))
        return;
    ListLoopState s;
    s.loop(state, "t:noop(s)", kScalarCalls);
}

void BM_StringSetString(benchmark::State& state)
{
    if (!listBenchReady(state))
        return;
    ListLoopState s;
    s.loop(state, "t:setString(s)", kScalarCalls);
}

} // namespace

BENCHMARK(BM_ItemsBaseline)->Name("list_items/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemsGetItems)->Name("list_items/getItems")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalarBaseline)->Name("inner_position/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalarInnerPosition)
    ->Name("inner_position/getInnerContainerPosition")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringBaseline)->Name("set_string/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringSetString)->Name("set_string/setString")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
