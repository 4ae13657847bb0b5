#pragma once

// The script network tests: a Director for the scheduler, the Lua engine installed as the
// script engine with lua_module_register run, scripts through LuaEngine::executeString and
// frames stepped on this thread.

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/services/HttpClient.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/axlua.h"
#include "tests/engine/base/SchedulerPump.h"
#include "tests/scripting/lua/LuaEngineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::test
{

class NetworkLuaFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        director = ax::Director::getInstance();
        // As the running client: this thread becomes the main (axon) thread.
        director->startAnimation(0);
        scheduler = director->getScheduler();
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        lua_module_register(L);
    }
    void TearDown() override
    {
        ax::network::HttpClient::destroyInstance();
        ax::ScriptEngineManager::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // Notices posted for objects that are gone find their tokens dead.
        scheduler->update(0);
    }

    // Runs a script as the client does; the error text it raised, or "" when it ran through.
    std::string run(const std::string& code)
    {
        engine->executeString("lastError = nil local ok, e = pcall(function()\n" + code +
                              "\nend) if not ok then lastError = tostring(e) end");
        const std::string error = eval("return lastError");
        return error == "nil" ? std::string() : error.substr(1, error.size() - 2);
    }
    std::string eval(const std::string& code) const { return evalLua(L, code); }
    bool pump(const std::string& condition)
    {
        return pumpUntil(*scheduler, [&] { return eval("return " + condition) == "true"; });
    }
    // The native object of the box the code returns.
    void* object(const std::string& code)
    {
        const int top = lua_gettop(L);
        void* result = nullptr;
        if (luaL_loadstring(L, code.c_str()) == LUA_OK && lua_pcall(L, 0, 1, 0) == LUA_OK)
            result = axlua_tousertype(L, -1, nullptr);
        lua_settop(L, top);
        return result;
    }

    ax::Director* director = nullptr;
    ax::Scheduler* scheduler = nullptr;
    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

} // namespace vorn::test
