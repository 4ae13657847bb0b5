#pragma once

// A GL studio fixture whose Lua state has every module registered, as the client's start-up
// leaves it, and a runner of script chunks.

#include "engine/base/AutoreleasePool.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/scripting/bindings/BindingTestSupport.h"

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
    std::string run(const std::string& code) { return runChunk(L, code); }

    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

} // namespace vorn::test
