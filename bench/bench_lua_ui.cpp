// The Lua side of the ui and extension callbacks: reloadData of a table view of 10,000 cells
// (the visible cells made, every cell's size asked) with the Lua data source against the same
// view over a C++ data source giving the same sizes and cells; and one tap on a button whose
// touch callback is a Lua function against the same button with a C++ callback.
#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/GLView.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/extension/TableView.h"
#include "engine/ui/extension/TableViewCell.h"
#include "engine/ui/extension/TableViewDataSource.h"
#include "scripting/bindings/extension/ExtensionModule.h"
#include "scripting/bindings/ui/UiModule.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/axlua.h"

#include "lauxlib.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{

constexpr ssize_t kUiCells = 10000;
constexpr float kUiViewSize = 480.0f;

class UiBenchCells : public ax::extension::TableViewDataSource
{
public:
    ax::Size tableCellSizeForIndex(ax::extension::TableView*, ssize_t) override { return ax::Size(100, 40); }
    ax::extension::TableViewCell* tableCellAtIndex(ax::extension::TableView* table, ssize_t) override
    {
        ax::extension::TableViewCell* cell = table->dequeueCell();
        return cell != nullptr ? cell : ax::extension::TableViewCell::create();
    }
    ssize_t numberOfCellsInTableView(ax::extension::TableView*) override { return kUiCells; }
};

UiBenchCells uiBenchCells;

// The engine's Lua state with the ui and extension modules over a running scene; globals: lt
// a 200 x 200 table view with the Lua data source, ct the same over the C++ one, b a button
// with a Lua touch function, cb one with a C++ callback; taps counts both.
struct UiBench
{
    lua_State* L = nullptr;
    ax::extension::TableView* luaTable = nullptr;
    ax::extension::TableView* cppTable = nullptr;
    int64_t cppTaps = 0;
};

UiBench* uiBench()
{
    static UiBench* bench = []() -> UiBench*
    {
        if (!vorn::bench::directorView(kUiViewSize))
            return nullptr;
        auto* made = new UiBench();
        ax::Director* director = ax::Director::getInstance();
        director->getEventDispatcher()->setEnabled(true);
        director->setProjection(ax::Director::kProjection2D);
        ax::Scene* scene = ax::Scene::create();
        director->runWithScene(scene);
        director->mainLoop(0.0f);
        ax::LuaEngine* engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        made->L = engine->getLuaStack()->getLuaState();
        register_ui_module(made->L);
        register_extension_module(made->L);
        engine->getLuaStack()->pushObject(scene, "ax.Scene");
        lua_setglobal(made->L, "scene");

        made->cppTable = ax::extension::TableView::create(&uiBenchCells, ax::Size(200, 200));
        made->cppTable->retain();
        made->cppTable->setVerticalFillOrder(ax::extension::TableView::TOP_DOWN);

        for (int i = 0; i < 2; ++i)
        {
            auto* button = ax::ui::Button::create();
            button->ignoreContentAdaptWithSize(false);
            button->setContentSize(ax::Size(80, 40));
            button->setAnchorPoint(ax::Vec2(0, 0));
            button->setPosition(ax::Vec2(i == 0 ? 10.0f : 200.0f, 10.0f));
            scene->addChild(button);
            if (i == 1)
            {
                button->addTouchEventListener([made](ax::Object*, ax::ui::Widget::TouchEventType)
                                              { ++made->cppTaps; });
            }
            else
            {
                engine->getLuaStack()->pushObject(button, "ax.Object");
                lua_setglobal(made->L, "b");
            }
        }
        if (luaL_dostring(made->L,
                          "taps = 0 b:addTouchEventListener(function(s, e) taps = taps + 1 end) "
                          "lt = ax.TableView:create({width = 200, height = 200}) lt:retain() "
                          "lt:setVerticalFillOrder(0) "
                          "lt:registerScriptHandler(function(t, i) return 100, 40 end, 6) "
                          "lt:registerScriptHandler(function(t, i) "
                          "return t:dequeueCell() or ax.TableViewCell:create() end, 7) "
                          "lt:registerScriptHandler(function(t) return 10000 end, 8) return lt") != LUA_OK)
            return nullptr;
        made->luaTable = static_cast<ax::extension::TableView*>(axlua_tousertype(made->L, -1, nullptr));
        lua_settop(made->L, 0);
        return made->luaTable != nullptr ? made : nullptr;
    }();
    return bench;
}

bool uiBenchReady(benchmark::State& state)
{
    if (uiBench() == nullptr)
    {
        state.SkipWithError("no GL context (run under xvfb-run) or the Lua set-up failed");
        return false;
    }
    return true;
}

void reloadTable(benchmark::State& state, ax::extension::TableView* table)
{
    for (auto _ : state)
    {
        table->reloadData();
        benchmark::DoNotOptimize(table->cellAtIndex(0));
        state.PauseTiming();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();
    }
    state.counters["cells"] = static_cast<double>(kUiCells);
}

void BM_ReloadCpp(benchmark::State& state)
{
    if (uiBenchReady(state))
        reloadTable(state, uiBench()->cppTable);
}

void BM_ReloadLua(benchmark::State& state)
{
    if (uiBenchReady(state))
        reloadTable(state, uiBench()->luaTable);
}

// A press and a release at (x, 20) of the GL view, through its touch entry points.
void tapAt(benchmark::State& state, float x)
{
    ax::GLView* view = ax::Director::getInstance()->getGLView();
    for (auto _ : state)
    {
        float xs[] = {x};
        float ys[] = {kUiViewSize - 20.0f};
        intptr_t ids[] = {1};
        view->handleTouchesBegin(1, ids, xs, ys);
        view->handleTouchesEnd(1, ids, xs, ys);
    }
}

void BM_TapCpp(benchmark::State& state)
{
    if (!uiBenchReady(state))
        return;
    const int64_t before = uiBench()->cppTaps;
    tapAt(state, 210.0f);
    if (uiBench()->cppTaps - before != 2 * static_cast<int64_t>(state.iterations()))
        state.SkipWithError("the C++ callback missed taps");
}

void BM_TapLua(benchmark::State& state)
{
    if (!uiBenchReady(state))
        return;
    lua_State* L = uiBench()->L;
    luaL_dostring(L, "taps = 0");
    tapAt(state, 20.0f);
    lua_getglobal(L, "taps");
    const lua_Integer taps = lua_tointeger(L, -1);
    lua_settop(L, 0);
    if (taps != 2 * static_cast<lua_Integer>(state.iterations()))
        state.SkipWithError("the Lua function missed taps");
}

} // namespace

BENCHMARK(BM_ReloadCpp)->Name("reload_10000_cells/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadLua)->Name("reload_10000_cells/lua")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TapCpp)->Name("button_tap/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TapLua)->Name("button_tap/lua")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
