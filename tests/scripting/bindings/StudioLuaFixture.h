#pragma once

// A GL studio fixture whose Lua state has every module registered, as the client's start-up
// leaves it, and a runner of script chunks.

#include "engine/base/AutoreleasePool.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "tests/engine/studio/StudioTestSupport.h"

#include "lauxlib.h"
#include "lua.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::test
{

class StudioLuaFixture : public StudioTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StudioTest::SetUp());
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        lua_module_register(L);
    }
    void TearDown() override
    {
        run("collectgarbage()");
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        StudioTest::TearDown();
        ax::ScriptEngineManager::destroyInstance();
    }

    // The chunk's first result through tostring, or "error: " and the message.
    std::string run(const std::string& code)
    {
        const int top = lua_gettop(L);
        std::string out;
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
            out = std::string("error: ") + lua_tostring(L, -1);
        else
            out = luaL_tolstring(L, -1, nullptr);
        lua_settop(L, top);
        return out;
    }

    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

} // namespace vorn::test
