// A label's text set from a Lua loop through the generated binding, against the same label
// driven from C++: two 16-character ASCII strings in turn, each followed by the layout
// (updateContent), so both sides do the same engine work and the ratio is the bridge's cost.
#include "bench/BaselineReporter.h"
#include "bench/BenchGLContext.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/fonts/Label.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"

#include "lauxlib.h"

#include <benchmark/benchmark.h>

namespace
{

// The setup chunk pastes this path and the two texts between single quotes as Lua literals, so
// none of them may hold a quote or a backslash.
const char* const kLuaLabelFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kLuaLabelTextA = "ABCDEFGHIJKLMNOP";
// Differs from the first text at every position. The label is created with this one and each pass
// sets the other first, so no setString call repeats the text already set.
const char* const kLuaLabelTextB = "abcdefghijklmnop";
// Passes per benchmark iteration. Each pass sets two texts, so one reported time covers 2,000
// setString and updateContent pairs. The Lua side receives the same constant as n, which keeps the
// ratio meaningful.
constexpr int kLuaLabelLoop = 1000;

// The lambda runs on the first call only and its result is kept, null included, so a missing GL
// context is not tried again.
lua_State* luaLabelState()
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

// On false the skip is already recorded on the state, so the caller only has to return before its
// loop.
bool luaLabelReady(benchmark::State& state)
{
    if (luaLabelState() == nullptr)
    {
        state.SkipWithError("no GL context: run under xvfb-run");
        return false;
    }
    if (!ax::FileUtils::getInstance()->isFileExist(kLuaLabelFont))
    {
        state.SkipWithError("DejaVuSans.ttf is missing (Debian package fonts-dejavu-core)");
        return false;
    }
    return true;
}

void BM_LabelSetStringCpp(benchmark::State& state)
{
    if (!luaLabelReady(state))
        return;
    ax::Label* label = ax::Label::createWithTTF(kLuaLabelTextB, kLuaLabelFont, 20);
    // create hands back an autoreleased object. This reference is dropped by release below, and
    // the creation one by clearing the pool, as no main loop runs here to do it.
    label->retain();
    for (auto _ : state)
    {
        for (int i = 0; i < kLuaLabelLoop; ++i)
        {
            label->setString(kLuaLabelTextA);
            label->updateContent();
            label->setString(kLuaLabelTextB);
            label->updateContent();
        }
    }
    label->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_LabelSetStringLua(benchmark::State& state)
{
    if (!luaLabelReady(state))
        return;
    lua_State* L = luaLabelState();
    // The label and texts become Lua locals, so the timed loop does no global lookups for them.
    const std::string setup = std::string("benchLabel = ax.Label:createWithTTF('") + kLuaLabelTextB + "', '" +
                              kLuaLabelFont + "', 20) benchLabel:retain() " +
                              "benchLoop = function(n) local l, a, b = benchLabel, '" + kLuaLabelTextA +
                              "', '" + kLuaLabelTextB +
                              "' for i = 1, n do l:setString(a) l:updateContent() "
                              "l:setString(b) l:updateContent() end end";
    if (luaL_dostring(L, setup.c_str()) != LUA_OK)
    {
        state.SkipWithError(lua_tostring(L, -1));
        lua_settop(L, 0);
        return;
    }
    lua_getglobal(L, "benchLoop");
    const int loop = lua_gettop(L);
    for (auto _ : state)
    {
        // lua_pcall consumes the function and its argument, so each round calls a copy and the
        // original stays at its index.
        lua_pushvalue(L, loop);
        lua_pushinteger(L, kLuaLabelLoop);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK)
        {
            state.SkipWithError(lua_tostring(L, -1));
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
    lua_settop(L, 0);
    // Pairs with the retain in the setup chunk, which runs anew each time the library calls this
    // function.
    luaL_dostring(L, "benchLabel:release() benchLabel = nil");
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

BENCHMARK(BM_LabelSetStringCpp)->Name("label_set_string/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabelSetStringLua)->Name("label_set_string/lua")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
