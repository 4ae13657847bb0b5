#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/RefPtr.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"
#include "tests/scripting/lua/LuaTestSupport.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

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

// The engine with a Director running an empty scene in a headless 960 x 640 view.
class LuaSceneFixture : public LuaEngineFixture
{
protected:
    void SetUp() override
    {
        // The Director first: destroying one also destroys the installed script engine.
        ax::Director::destroyInstance();
        director = ax::Director::getInstance();
        vorn::test::HeadlessGLView::attachTo(director, 960, 640);
        scene = new ax::Scene();
        scene->init();
        director->runWithScene(scene);
        scene->release();
        director->mainLoop(0.1f);
        LuaEngineFixture::SetUp();
        eval("calls = {} record = function(...) local t = table.pack(...) "
             "for i = 1, t.n do t[i] = type(t[i]) == 'userdata' and axlua.type(t[i]) or tostring(t[i]) end "
             "calls[#calls + 1] = table.concat(t, ',', 1, t.n) return #calls end");
    }
    void TearDown() override
    {
        // Nodes that never reached Lua keep their pairs: they go with the test.
        for (const auto& node : nodes)
            ax::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(node.get());
        director->end();
        director->mainLoop(0.1f);
        ax::Director::destroyInstance();
        LuaEngineFixture::TearDown();
    }

    // A handler that records its arguments (boxes by their Lua type) and returns the number
    // of calls so far.
    int recorder() { return ref("return function(...) return record(...) end"); }
    std::string calls()
    {
        const std::string all = eval("local all = table.concat(calls, ';') calls = {} return all");
        return all.substr(1, all.size() - 2);
    }

    ax::Node* makeNode()
    {
        auto* node = new ax::Node();
        node->init();
        nodes.emplace_back(node);
        node->release();
        return node;
    }

    void setHandler(ax::Object* object, ax::ScriptHandlerMgr::HandlerType type, int handler)
    {
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(object, handler, type);
    }

    // The declared classes of the binding events, all directly below "ax.Object".
    void registerDeclaredClasses()
    {
        registerClasses({"ax.Event", "ax.EventCustom", "ax.Touch", "ax.TableView", "ax.TableViewCell"},
                        "ax.Object");
    }

    // Classes in the module "ax" below base ("" for none).
    void registerClasses(std::initializer_list<const char*> types, const char* base)
    {
        axlua_beginmodule(L, nullptr);
        axlua_module(L, "ax", 0);
        axlua_beginmodule(L, "ax");
        for (const char* type : types)
        {
            axlua_usertype(L, type);
            axlua_cclass(L, type + 3, type, base, nullptr);
        }
        axlua_endmodule(L);
        axlua_endmodule(L);
    }

    ax::Director* director = nullptr;
    ax::Scene* scene = nullptr;
    std::vector<ax::RefPtr<ax::Node>> nodes;
};

} // namespace vorn::test
