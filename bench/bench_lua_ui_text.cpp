// A rich text of 100 text elements built from Lua (RichElementText:create and
// pushBackElement each, then formatText) against the same build from C++; and Lua loops of a
// text field's getString and a table view's cellAtIndex against an empty lua_CFunction stored
// in the same class table (same lookup and call).
#include "bench/BaselineReporter.h"
#include "bench/BenchGLContext.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/ui/RichElement.h"
#include "engine/ui/RichText.h"
#include "engine/ui/extension/TableView.h"
#include "engine/ui/extension/TableViewCell.h"
#include "engine/ui/extension/TableViewDataSource.h"
#include "scripting/bindings/extension/ExtensionModule.h"
#include "scripting/bindings/ui/UiModule.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"

#include "lauxlib.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

// Both rich text variants use this file, C++ as an argument and Lua spliced into the source, and
// uiTextReady checks that it exists.
const char* const kUiTextFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kUiTextElements = 100;
// Calls made inside one benchmark iteration. The ns_per_call counters use the same number, so loop
// count and counter must change together.
constexpr int kUiTextCalls = 1000000;

// Takes any arguments and returns no values, leaving just the cost of the method lookup and the
// call.
int uiTextNoop(lua_State*)
{
    return 0;
}

// Five cells of 40 px in a 200 px view: every cell is in use after reloadData.
class UiTextCells : public ax::extension::TableViewDataSource
{
public:
    ax::Size tableCellSizeForIndex(ax::extension::TableView*, ssize_t) override { return ax::Size(200, 40); }
    ax::extension::TableViewCell* tableCellAtIndex(ax::extension::TableView* table, ssize_t) override
    {
        // dequeueCell gives null when there is no cell to reuse, and a new one is created then.
        ax::extension::TableViewCell* cell = table->dequeueCell();
        return cell != nullptr ? cell : ax::extension::TableViewCell::create();
    }
    ssize_t numberOfCellsInTableView(ax::extension::TableView*) override { return 5; }
};

// The table view is given this object's address and is kept for the rest of the process, so the
// data source has static storage.
UiTextCells uiTextCells;

// The engine's Lua state with the ui and extension modules, a text field tf, a table view tv
// over five cells, and noop in the text field's and the table view's class tables.
lua_State* uiTextState()
{
    // The result is kept even when it is null: without a GL context the set-up is not tried again,
    // and each benchmark skips itself through uiTextReady.
    static lua_State* state = []() -> lua_State*
    {
        if (!vorn::bench::glContext())
            return nullptr;
        ax::LuaEngine* engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        lua_State* L = engine->getLuaStack()->getLuaState();
        register_ui_module(L);
        register_extension_module(L);
        // The class tables must already exist, so this follows the two register calls. setfield
        // pops the function and lua_pop the table, leaving the stack as it was.
        for (const char* type : {"axui.TextField", "ax.TableView"})
        {
            luaL_getmetatable(L, type);
            lua_pushcfunction(L, uiTextNoop);
            lua_setfield(L, -2, "noop");
            lua_pop(L, 1);
        }
        auto* table = ax::extension::TableView::create(&uiTextCells, ax::Size(200, 200));
        // Keeps the view alive across the pool clears in the benchmark loops; the reference is
        // held for the life of the process.
        table->retain();
        // Direction and fill order are set before reloadData so that the cells are laid out with
        // them.
        table->setDirection(ax::extension::ScrollView::VERTICAL);
        table->setVerticalFillOrder(ax::extension::TableView::TOP_DOWN);
        table->reloadData();
        engine->getLuaStack()->pushObject(table, "ax.TableView");
        lua_setglobal(L, "tv");
        // The field is retained for the same reason as the table view, and its text gives
        // getString a non-empty string to return.
        luaL_dostring(L, "tf = axui.TextField:create('name', 'Arial', 20) tf:retain() tf:setString('hello')");
        lua_settop(L, 0);
        return L;
    }();
    return state;
}

// On false the benchmark has already been marked as skipped, so the caller must return without
// entering its loop.
bool uiTextReady(benchmark::State& state)
{
    if (uiTextState() == nullptr)
    {
        state.SkipWithError("no GL context: run under xvfb-run");
        return false;
    }
    if (!ax::FileUtils::getInstance()->isFileExist(kUiTextFont))
    {
        state.SkipWithError("DejaVuSans.ttf is missing (Debian package fonts-dejavu-core)");
        return false;
    }
    return true;
}

// Runs "return function(count) <body> end" with count per iteration.
void uiTextLoop(benchmark::State& state, const std::string& body, int count)
{
    lua_State* L = uiTextState();
    // Running the loaded chunk once yields the inner function, so compiling stays outside the
    // timing. The count arrives as an argument and the body can use it by name.
    const std::string code = "return function(count) " + body + " end";
    if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
    {
        state.SkipWithError(lua_tostring(L, -1));
        lua_settop(L, 0);
        return;
    }
    const int fn = lua_gettop(L);
    for (auto _ : state)
    {
        lua_pushvalue(L, fn);
        lua_pushinteger(L, count);
        // Zero results are requested, so a value returned by the body, such as the rich text's
        // width, is dropped.
        if (lua_pcall(L, 1, 0, 0) != LUA_OK)
        {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        // Objects the body left in the pool are released with the clock stopped, so their
        // destruction is not measured.
        state.PauseTiming();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();
    }
    lua_settop(L, 0);
}

void BM_RichTextCpp(benchmark::State& state)
{
    if (!uiTextReady(state))
        return;
    for (auto _ : state)
    {
        ax::ui::RichText* text = ax::ui::RichText::create();
        // The elements are numbered 0 to 99 here; the Lua variant counts from 1 and passes i - 1
        // to give the same numbers.
        for (int i = 0; i < kUiTextElements; ++i)
            text->pushBackElement(ax::ui::RichElementText::create(i, ax::Color3B(255, 255, 255), 255, "word ",
                                                                  kUiTextFont, 14.0f));
        text->formatText();
        // Both variants read the width after formatText, which keeps their work alike.
        benchmark::DoNotOptimize(text->get_AllNodeWidth());
        state.PauseTiming();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();
    }
}

void BM_RichTextLua(benchmark::State& state)
{
    if (!uiTextReady(state))
        return;
    // The class and the colour table are held in locals, so the loop neither looks up globals for
    // them nor builds a colour per element.
    uiTextLoop(state,
               std::string("local t = axui.RichText:create() local E, white = axui.RichElementText, "
                           "{r = 255, g = 255, b = 255} for i = 1, count do "
                           "t:pushBackElement(E:create(i - 1, white, 255, 'word ', '") +
                   kUiTextFont + "', 14)) end t:formatText() return t:get_AllNodeWidth()",
               kUiTextElements);
}

void BM_CallBaseline(benchmark::State& state)
{
    if (!uiTextReady(state))
        return;
    // Copying tf into a local keeps the global lookup out of the loop, as in the other call
    // benchmarks.
    uiTextLoop(state, "local f = tf for i = 1, count do f:noop() end", kUiTextCalls);
    // The rate multiplies the count by the iterations and divides by the time, and kInvert turns
    // that into seconds per call. For example, 10 iterations taking 0.5 s in total are 10,000,000
    // calls, so 50 ns each.
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(kUiTextCalls),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TextFieldGetString(benchmark::State& state)
{
    if (!uiTextReady(state))
        return;
    uiTextLoop(state, "local f = tf for i = 1, count do f:getString() end", kUiTextCalls);
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(kUiTextCalls),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TableViewCellAtIndex(benchmark::State& state)
{
    if (!uiTextReady(state))
        return;
    // i % 5 cycles through 1, 2, 3, 4, 0, which stays within the five cells of the data source.
    // The modulo is part of the measured time.
    uiTextLoop(state, "local t = tv for i = 1, count do t:cellAtIndex(i % 5) end", kUiTextCalls);
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(kUiTextCalls),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_RichTextCpp)->Name("rich_text_100/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RichTextLua)->Name("rich_text_100/lua")->Unit(benchmark::kMillisecond);
// This one baseline serves both lua_call benchmarks below, since noop is stored in both class
// tables.
BENCHMARK(BM_CallBaseline)->Name("lua_call/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFieldGetString)->Name("lua_call/textfield_getString")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableViewCellAtIndex)->Name("lua_call/tableview_cellAtIndex")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
