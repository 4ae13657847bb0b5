#pragma once

// The hand-written base bindings as scripts meet them: a Lua engine installed as the script
// engine (its stack's init registers the generated and hand-written bindings), a Director
// running an empty scene in a headless 960 x 640 view, and a file layer rooted in a fresh
// temp folder. A hidden GL context is current throughout (the suite runs under Xvfb), so
// sprites, textures and draws reach the real renderer.

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vorn::test
{

// Runs the chunk in a protected call; its results joined by "|" (strings as they are, the
// rest through tostring), or "error: " and the message. The stack is left as found.
inline std::string evalJoined(lua_State* L, const std::string& code)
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
        size_t length = 0;
        const char* text = luaL_tolstring(L, i, &length);
        out.append(text, length);
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return out;
}

class ManualFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = std::make_unique<HiddenGLContext>();
        ASSERT_TRUE(context->ok()) << "no GL context: run under xvfb-run";
        // The Director first: destroying one also destroys the installed script engine.
        ax::Director::destroyInstance();
        director = ax::Director::getInstance();
        HeadlessGLView::attachTo(director, 960, 640);
        scene = new ax::Scene();
        scene->init();
        director->runWithScene(scene);
        scene->release();
        director->mainLoop(0.1f);
        ax::FileUtils::destroyInstance();
        files = ax::FileUtils::getInstance();
        files->setDefaultResourceRootPath(dir.path());
        files->setWritablePath(dir.path());
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        stack = engine->getLuaStack();
        L = stack->getLuaState();
    }

    void TearDown() override
    {
        // A SetUp that stopped at its first assertion has no Director to end.
        if (!director)
        {
            context.reset();
            return;
        }
        director->end();
        director->mainLoop(0.1f);
        ax::Director::destroyInstance();
        ax::ScriptEngineManager::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::FileUtils::destroyInstance();
        context.reset();
    }

    // Runs the chunk in a protected call; its results joined by "|" (strings as they are,
    // the rest through tostring), or "error: " and the message. The stack is left as found.
    std::string eval(const std::string& code) const { return evalJoined(L, code); }

    void setGlobal(const char* name, ax::Object* object, const char* type) const
    {
        axbind::pushObject(L, object, type);
        lua_setglobal(L, name);
    }

    static void drainPoolForTest() { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }

    // Steps the Director's scheduler (timers, actions, script timers) by dt.
    void step(float dt) const { director->getScheduler()->update(dt); }

    std::unique_ptr<HiddenGLContext> context;
    TempDir dir;
    ax::Director* director = nullptr;
    ax::Scene* scene = nullptr;
    ax::FileUtils* files = nullptr;
    ax::LuaEngine* engine = nullptr;
    ax::LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};

} // namespace vorn::test
