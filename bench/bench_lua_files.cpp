// Two bindings of the files and textures group from a Lua loop, each against its baseline in
// the same run: fullPathForFilename on a cached name against the engine called from C++, and
// a texture's getContentSize against an empty C function stored in the ax.Texture2D class
// table and called the same way (the ratio is what the binding's frame costs over the bare
// call of a method).
#include "bench/BaselineReporter.h"
#include "bench/BenchGLContext.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"

#include "lauxlib.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace
{

constexpr int kLuaFilesLoop = 1000;

// A folder with images/a.png, made once, as the first search path.
const std::string& luaFilesRoot()
{
    static const std::string root = []
    {
        std::error_code error;
        const auto dir = std::filesystem::temp_directory_path(error) / "vorn_bench_lua_files";
        std::filesystem::create_directories(dir / "images", error);
        std::ofstream(dir / "images" / "a.png") << "png";
        return dir.string() + "/";
    }();
    return root;
}

lua_State* luaFilesState()
{
    static lua_State* state = []() -> lua_State*
    {
        if (!vorn::bench::glContext())
            return nullptr;
        ax::FileUtils::getInstance()->addSearchPath(luaFilesRoot(), true);
        ax::LuaEngine* engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        return engine->getLuaStack()->getLuaState();
    }();
    return state;
}

int luaFilesEmpty(lua_State*)
{
    return 0;
}

// Runs benchLoop(n) from the setup chunk each iteration.
void luaFilesRun(benchmark::State& state, const std::string& setup)
{
    lua_State* L = luaFilesState();
    if (L == nullptr)
    {
        state.SkipWithError("no GL context: run under xvfb-run");
        return;
    }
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
        lua_pushvalue(L, loop);
        lua_pushinteger(L, kLuaFilesLoop);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK)
        {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    lua_settop(L, 0);
    luaL_dostring(L, "if benchTexture then benchTexture:release() benchTexture = nil end");
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_FullPathCpp(benchmark::State& state)
{
    if (luaFilesState() == nullptr)
    {
        state.SkipWithError("no GL context: run under xvfb-run");
        return;
    }
    ax::FileUtils* files = ax::FileUtils::getInstance();
    for (auto _ : state)
    {
        for (int i = 0; i < kLuaFilesLoop; ++i)
            benchmark::DoNotOptimize(files->fullPathForFilename("images/a.png"));
    }
}

void BM_FullPathLua(benchmark::State& state)
{
    luaFilesRun(state, "benchLoop = function(n) local fu = ax.FileUtils:getInstance() "
                       "for i = 1, n do fu:fullPathForFilename('images/a.png') end end");
}

void BM_ContentSizeEmpty(benchmark::State& state)
{
    lua_State* L = luaFilesState();
    if (L != nullptr)
    {
        luaL_getmetatable(L, "ax.Texture2D");
        lua_pushcfunction(L, luaFilesEmpty);
        lua_setfield(L, -2, "benchEmpty");
        lua_settop(L, 0);
    }
    luaFilesRun(state,
                "benchTexture = ax.Texture2D:new() benchTexture:retain() "
                "benchLoop = function(n) local t = benchTexture for i = 1, n do t:benchEmpty() end end");
}

void BM_ContentSizeLua(benchmark::State& state)
{
    luaFilesRun(state,
                "benchTexture = ax.Texture2D:new() benchTexture:retain() "
                "benchLoop = function(n) local t = benchTexture for i = 1, n do t:getContentSize() end end");
}

} // namespace

BENCHMARK(BM_FullPathCpp)->Name("full_path/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPathLua)->Name("full_path/lua")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContentSizeEmpty)->Name("content_size/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContentSizeLua)->Name("content_size/lua")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
