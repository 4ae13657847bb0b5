#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"
#include "tests/scripting/lua/LuaTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::test
{

// Runs code in a protected call and joins its results with "|": strings quoted as "s",
// everything else through tostring; "error: " and the message when it raised. The stack is
// left as it was.
inline std::string evalLua(lua_State* L, const std::string& code)
{
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK)
    {
        out = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "(not a string)");
        lua_settop(L, top);
        return out;
    }
    for (int i = top + 1; i <= lua_gettop(L); ++i)
    {
        if (i > top + 1)
            out += "|";
        if (lua_type(L, i) == LUA_TSTRING)
        {
            out += "\"" + std::string(lua_tostring(L, i)) + "\"";
            continue;
        }
        out += luaL_tolstring(L, i, nullptr);
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return out;
}

// A handler id for the function the code returns; 0 when it returns none.
inline int refLua(lua_State* L, const std::string& code)
{
    const int top = lua_gettop(L);
    int handler = 0;
    if (luaL_loadstring(L, code.c_str()) == LUA_OK && lua_pcall(L, 0, 1, 0) == LUA_OK)
        handler = axluafix_ref_function(L, -1, 0);
    lua_settop(L, top);
    return handler;
}

// A Lua engine installed as the script engine, with the test class tree registered, and a
// fresh file layer rooted in a temp folder (also the writable folder). Each test gets its
// own engine and state.
class LuaEngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ax::FileUtils::destroyInstance();
        files = ax::FileUtils::getInstance();
        files->setDefaultResourceRootPath(dir.path());
        files->setWritablePath(dir.path());
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        stack = engine->getLuaStack();
        L = stack->getLuaState();
        registerTestClassTree(L);
    }
    void TearDown() override
    {
        // The pool holds the stack's other reference: the state closes here, not in a later
        // test.
        ax::ScriptEngineManager::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::FileUtils::destroyInstance();
    }

    std::string eval(const std::string& code) const { return evalLua(L, code); }
    int ref(const std::string& code) const { return refLua(L, code); }

    TempDir dir;
    ax::FileUtils* files = nullptr;
    ax::LuaEngine* engine = nullptr;
    ax::LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};

} // namespace vorn::test
