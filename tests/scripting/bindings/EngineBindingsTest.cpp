// Bindings inside the Lua engine: receivers whose objects the engine destroyed, and the
// script component's bindings.
#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/lua/ComponentLua.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class EngineBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ax::FileUtils::destroyInstance();
        ax::FileUtils* files = ax::FileUtils::getInstance();
        files->setDefaultResourceRootPath(dir.path());
        files->setWritablePath(dir.path());
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
    }
    void TearDown() override
    {
        ax::ScriptEngineManager::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // The nodes the scripts made reached the Director, which made one.
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
    }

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

    vorn::test::TempDir dir;
    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

TEST_F(EngineBindings, ReceiversWhoseObjectsDiedRaiseTheCobjText)
{
    // Released to zero from the script: the engine destroys it inside the call.
    auto* held = new ax::Node();
    axbind::pushObject(L, held, "ax.Node");
    lua_setglobal(L, "held");
    EXPECT_EQ(run("held:setTag(4) held:release() return select(2, pcall(held.getTag, held))"),
              "invalid 'cobj' in function 'lua_ax_base_Node_getTag'");
    EXPECT_EQ(run("return select(2, pcall(held.setTag, held, 1))"),
              "invalid 'cobj' in function 'lua_ax_base_Node_setTag'");
    // Made by new and never retained: gone once the pool drains.
    EXPECT_EQ(run("made = ax.Node:new() return made:getReferenceCount()"), "1.0");
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(run("return select(2, pcall(made.getTag, made))"),
              "invalid 'cobj' in function 'lua_ax_base_Node_getTag'");
    EXPECT_EQ(run("return select(2, pcall(made.retain, made))"),
              "invalid 'cobj' in function 'lua_ax_base_Object_retain'");
    // A dead object as an argument is refused where the row needs one.
    EXPECT_EQ(run("local n = ax.Node:create() n:addChild(made) return n:getChildrenCount()"), "0.0");
}

TEST_F(EngineBindings, ScriptComponents)
{
    dir.write("comp.lua", "return { update = function(self, dt) last = dt end, tag = 'script' }");
    // The binding's update runs the script's; a loaded script's fields then shadow the
    // bindings of the class's shared metatable, update included.
    EXPECT_EQ(
        run("local bind = debug.getregistry()['ax.ComponentLua'].update local c = "
            "ax.ComponentLua:new('comp.lua') return tostring(bind(c, 0.5) == c) .. ' ' .. last .. ' ' .. "
            "tostring(c.update == bind)"),
        "true 0.5 false");
    EXPECT_EQ(run("local c = ax.ComponentLua:create('comp.lua') return c:getScriptObject().tag"), "script");
    EXPECT_EQ(run("local c = ax.ComponentLua:create('comp.luac') return c:getScriptObject().tag"), "script");
    EXPECT_EQ(run("return tostring(ax.ComponentLua:new('missing.lua'):getScriptObject())"), "nil");
    EXPECT_EQ(
        run("return getmetatable(ax.ComponentLua:new('comp.lua')) == debug.getregistry()['ax.ComponentLua']"),
        "true");
    EXPECT_EQ(run("return select(2, pcall(ax.ComponentLua.new, ax.ComponentLua))"),
              "ax.ComponentLua:ComponentLua has wrong number of arguments: 0, was expecting 1 \n");
    EXPECT_EQ(
        run("local c = ax.ComponentLua:new('comp.lua') return select(2, pcall(c.getScriptObject, c, 1))"),
        "ax.ComponentLua:getScriptObject has wrong number of arguments: 1, was expecting 0 \n");
    EXPECT_EQ(run("return select(2, pcall(ax.ComponentLua.getScriptObject, ax.Node:create()))"),
              "invalid 'cobj' in function 'lua_ax_base_ComponentLua_getScriptObject'");
    EXPECT_EQ(run("return select(2, pcall(ax.ComponentLua.create, ax.ComponentLua))"),
              "ax.ComponentLua:create has wrong number of arguments: 0, was expecting 1\n ");
    // Inherited component methods reach it too.
    EXPECT_EQ(run("local c = ax.ComponentLua:create('comp.lua') c:setName('brain') return c:getName()"),
              "brain");
}

} // namespace
