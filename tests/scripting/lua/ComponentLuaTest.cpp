/*
 * Runs Lua-scripted components against a real Lua state and checks which script functions run,
 * what stays in the registry and what is left on the stack. The fixture writes a small script that
 * logs its callbacks to the Lua global calls, and the tests compare that log after driving frames
 * or calling the component directly. Later tests cover file names, scripts that yield no table,
 * and a collector that runs while the state closes. That last test destroys the engine, so its
 * results travel through file-level variables.
 */
#include "scripting/lua/ComponentLua.h"

#include "tests/scripting/lua/LuaEngineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class ComponentLuaTest : public vorn::test::LuaSceneFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below already use its Lua state and its
        // script directory.
        LuaSceneFixture::SetUp();
        registerClasses({"ax.ComponentLua"}, "ax.Object");
        axluafix_register_type(typeid(ax::ComponentLua), "ax.ComponentLua");
        // Each run of this chunk builds a new t, while loads is a global and so counts the runs
        // across components.
        dir.write("comp.lua",
                  "local t = {} "
                  "function t.onEnter(self) calls[#calls + 1] = 'enter:' .. axlua.type(self) end "
                  "function t.onExit(self) calls[#calls + 1] = 'exit' end "
                  "function t.update(self, dt) calls[#calls + 1] = string.format('update:%.2f', dt) end "
                  "loads = (loads or 0) + 1 "
                  "return t");
    }

    // The registry entry "component"[key], by its Lua type.
    std::string entry(const std::string& key)
    {
        lua_getfield(L, LUA_REGISTRYINDEX, "component");
        if (!lua_istable(L, -1))
        {
            lua_pop(L, 1);
            return "no table";
        }
        lua_getfield(L, -1, key.c_str());
        const std::string type = luaL_typename(L, -1);
        // Pops the value and the table together, so the stack is as it was. The type name is
        // already copied into a std::string.
        lua_pop(L, 2);
        return type;
    }
};

TEST_F(ComponentLuaTest, CallsTheScriptTableFromTheRunningScene)
{
    ax::Node* node = makeNode();
    ax::ComponentLua* component = ax::ComponentLua::create("comp.lua");
    ASSERT_TRUE(component->isScriptLoaded());
    component->setName("script");
    node->addComponent(component);
    scene->addChild(node);
    director->mainLoop(0.25f);
    director->mainLoop(0.5f);
    node->removeFromParent();
    // Reading the log also empties it, which is why the second read below expects a lone enter.
    EXPECT_EQ(calls(), "enter:ax.ComponentLua;update:0.25;update:0.50;exit");

    // The fields of the script table also sit in the metatable all component boxes share.
    component->getScriptObject();
    // getScriptObject leaves two values with the script table on top: this call takes the table
    // and the pop below removes the other.
    lua_setglobal(L, "scriptTable");
    lua_pop(L, 1);
    stack->pushObject(component, "ax.ComponentLua");
    lua_setglobal(L, "box");
    EXPECT_EQ(eval("return rawequal(getmetatable(box).update, scriptTable.update)"), "true");

    // The function is looked up afresh: a script that changes its table changes the next call.
    eval("scriptTable.update = nil");
    scene->addChild(node);
    director->mainLoop(0.25f);
    director->mainLoop(0.25f);
    EXPECT_EQ(calls(), "enter:ax.ComponentLua");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ComponentLuaTest, EachComponentGetsItsOwnTableAndKey)
{
    ax::RefPtr<ax::ComponentLua> first(ax::ComponentLua::create("comp.lua"));
    ax::RefPtr<ax::ComponentLua> second(ax::ComponentLua::create("comp.lua"));
    EXPECT_EQ(eval("return loads"), "2");
    ASSERT_FALSE(first->getTableKey().empty());
    // Keys are decimal strings that rise by one per component. Comparing the difference keeps the
    // test independent of where the counter starts.
    EXPECT_EQ(std::stoi(second->getTableKey()), std::stoi(first->getTableKey()) + 1);
    first->getScriptObject();
    second->getScriptObject();
    // With two values per call, -1 is the second component's table and -3 is the first's.
    EXPECT_FALSE(lua_rawequal(L, -1, -3));
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, 0);

    // The entry goes with the component.
    const std::string key = first->getTableKey();
    EXPECT_EQ(entry(key), "table");
    // Dropping this pointer is not enough, because create leaves a reference in the autorelease
    // pool. The component dies once the pool is cleared too, hence the key copied beforehand.
    first = nullptr;
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(entry(key), "nil");
    EXPECT_EQ(entry(second->getTableKey()), "table");
}

TEST_F(ComponentLuaTest, MissingNamesSwapTheirExtension)
{
    dir.write("a.luac", "return {}");
    dir.write("b.lua", "return {}");
    // The fallback depends on length. ab.txt loses five characters, as many as .luac has, and
    // gains .lua, giving a.lua, which does not exist here. x.js has only four characters, so it
    // stays as it is.
    const struct
    {
        const char* name;
        const char* used;
        bool loaded;
    } cases[] = {
        {"comp.lua", "comp.lua", true}, {"a.lua", "a.luac", true}, {"b.luac", "b.lua", true},
        {"ab.txt", "a.lua", false},     {"x.js", "x.js", false},   {"", "", false},
    };
    for (const auto& c : cases)
    {
        ax::ComponentLua* component = ax::ComponentLua::create(c.name);
        ASSERT_NE(component, nullptr) << c.name;
        EXPECT_EQ(component->getScriptFileName(), c.used) << c.name;
        EXPECT_EQ(component->isScriptLoaded(), c.loaded) << c.name;
    }
}

TEST_F(ComponentLuaTest, ScriptsThatGiveNoTableLeaveAnInertComponent)
{
    dir.write("nothing.lua", "calls[#calls + 1] = 'ran'");
    dir.write("number.lua", "return 3");
    dir.write("raises.lua", "error('no')");
    dir.write("broken.lua", "return {");
    dir.write("empty.lua", "");
    for (const char* name :
         {"nothing.lua", "number.lua", "raises.lua", "broken.lua", "empty.lua", "gone.lua"})
    {
        ax::ComponentLua* component = ax::ComponentLua::create(name);
        ASSERT_NE(component, nullptr);
        EXPECT_FALSE(component->isScriptLoaded()) << name;
        // An empty key marks a component without a registry entry, and getScriptObject then pushes
        // nil.
        EXPECT_TRUE(component->getTableKey().empty()) << name;
        component->onEnter();
        component->update(0.1f);
        component->getScriptObject();
        EXPECT_TRUE(lua_isnil(L, -1)) << name;
        lua_settop(L, 0);
    }
    // One entry means nothing.lua ran once, at creation, and the callbacks did not run it again.
    EXPECT_EQ(calls(), "ran");

    // A table without update makes update do nothing, frame after frame.
    dir.write("quiet.lua", "return {onEnter = function() calls[#calls + 1] = 'quiet' end}");
    ax::Node* node = makeNode();
    node->addComponent(ax::ComponentLua::create("quiet.lua"));
    scene->addChild(node);
    for (int i = 0; i < 5; ++i)
        director->mainLoop(0.1f);
    EXPECT_EQ(calls(), "quiet");
    // A lookup that left its missing function behind would have grown the stack with every frame.
    EXPECT_EQ(lua_gettop(L), 0);
}

// The generated "new" constructs directly; the registry table exists for it too, in this
// state as in any later one.
TEST_F(ComponentLuaTest, ConstructorFirstInAFreshStateLoads)
{
    EXPECT_EQ(entry("1"), "no table");
    // adopt takes over the reference that new starts with, so no pool is involved.
    ax::RefPtr<ax::ComponentLua> component =
        ax::RefPtr<ax::ComponentLua>::adopt(new ax::ComponentLua("comp.lua"));
    EXPECT_TRUE(component->isScriptLoaded());
    EXPECT_EQ(entry(component->getTableKey()), "table");
}

// What a collector that releases an engine object meets while the engine's state closes.
struct Holder
{
    // Carries one reference, which holderCollect gives back.
    ax::Object* object;
};

ax::LuaEngine* closingEngine = nullptr;
bool instanceClearedWhileClosing = false;
// Starts at -1 so that a collector that never ran can be told from a call that returned 0.
int callResultWhileClosing = -1;

int holderCollect(lua_State* L)
{
    auto* holder = static_cast<Holder*>(axlua_tousertype(L, 1, nullptr));
    instanceClearedWhileClosing = ax::LuaEngine::getExistingInstance() == nullptr;
    // The chunk would return 1, so a result of 0 shows that it was not run.
    callResultWhileClosing = closingEngine->executeString("return 1");
    holder->object->release();
    delete holder;
    return 0;
}

TEST_F(ComponentLuaTest, ClosingStateKeepsCollectorsOutOfTheEngine)
{
    registerClasses({"ax.Holder"}, "");
    lua_getfield(L, LUA_REGISTRYINDEX, "ax.Holder");
    lua_pushliteral(L, ".collector");
    lua_pushcfunction(L, holderCollect);
    // At this point the function is at -1, the key at -2 and the class metatable at -3.
    lua_rawset(L, -3);
    lua_pop(L, 1);

    ax::ComponentLua* component = ax::ComponentLua::create("comp.lua");
    ASSERT_TRUE(component->isScriptLoaded());
    // This is the Holder's reference. After the pool is cleared below it is the last one, so the
    // component is destroyed from inside the collector.
    component->retain();
    axlua_pushusertype_and_takeownership(L, new Holder{component}, "ax.Holder");
    // A global keeps the box reachable, so its collector waits until the state closes.
    lua_setglobal(L, "holder");

    // The engine holds the stack's only reference: the state closes inside its destructor.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    closingEngine = engine;
    ASSERT_EQ(stack->getReferenceCount(), 1u);
    ASSERT_EQ(eval("return axlua.type(holder)"), "\"ax.Holder\"");
    instanceClearedWhileClosing = false;
    callResultWhileClosing = -1;
    // engine, stack and L must not be used after this call; the checks below read only the
    // file-level variables.
    ax::ScriptEngineManager::destroyInstance();
    EXPECT_TRUE(instanceClearedWhileClosing);
    EXPECT_EQ(callResultWhileClosing, 0);
    closingEngine = nullptr;
}

} // namespace
