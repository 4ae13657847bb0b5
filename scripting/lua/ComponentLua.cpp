/*
 * Runs a script file once, when the component is constructed, and keeps the table it returns in
 * the Lua registry under a key owned by the component. The engine's onEnter, onExit and update all
 * go through callScriptFunction, which fetches that table by key, looks up the function by name
 * and calls it with the component as first argument. _scriptLoaded gates every later step: it
 * turns true only after the table has been stored, and the destructor removes the registry entry
 * only when it is set. Lua work in loading, calling and destruction runs inside luaRunProtected.
 */
#include "scripting/lua/ComponentLua.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaProtected.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/axlua.h"

#include "lauxlib.h"

#include <cstdint>

namespace ax
{

namespace
{

// Keys are never reused within a process: the first loaded component's key is "1".
int32_t componentLuaLastKey = 0;

const std::string componentLuaOnEnter = "onEnter";
const std::string componentLuaOnExit = "onExit";
const std::string componentLuaUpdate = "update";

constexpr const char* kComponentLuaTable = "component";

// Pushes the registry table "component", made when this state has none yet: a component
// made through its constructor first, or in a second state, finds it too.
void componentLuaPushTable(lua_State* L)
{
    // Raw access keeps metamethods out of the lookup. On return exactly one value, the table, has
    // been added to the stack.
    lua_pushstring(L, kComponentLuaTable);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, kComponentLuaTable);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The stack of the running Lua engine, or null while there is none or it closes.
LuaStack* componentLuaOpenStack()
{
    // Callers must test for null at each use, because a component can outlive the Lua engine and
    // its destructor still runs then.
    LuaEngine* engine = LuaEngine::getExistingInstance();
    if (engine == nullptr || engine->getLuaStack() == nullptr || engine->getLuaStack()->isClosing())
        return nullptr;
    return engine->getLuaStack();
}

bool componentLuaEndsWith(const std::string& text, std::string_view suffix)
{
    // The size test comes first: without it a text shorter than the suffix would make the unsigned
    // subtraction wrap round.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

ComponentLua* ComponentLua::create(std::string_view scriptFileName)
{
    // Only a missing file has its name changed: "main.lua" becomes "main.luac" (8 - 4 keeps
    // "main"), and "main.luac" becomes "main.lua" (9 - 5 keeps "main"). The new name is not tested
    // here; if it is missing too, the load in the constructor fails and leaves the component
    // inert.
    std::string fileName(scriptFileName);
    if (!FileUtils::getInstance()->isFileExist(fileName))
    {
        if (componentLuaEndsWith(fileName, ".lua"))
            fileName.replace(fileName.size() - 4, 4, ".luac");
        else if (fileName.size() >= 5)
            fileName.replace(fileName.size() - 5, 5, ".lua");
    }
    auto* component = new ComponentLua(fileName);
    component->autorelease();
    return component;
}

ComponentLua::ComponentLua(std::string_view scriptFileName) : _scriptFileName(scriptFileName)
{
    // Loading happens in the body because storeLuaTable writes _tableKey, which is declared after
    // _scriptLoaded and must be constructed first.
    _scriptLoaded = loadAndExecuteScript();
}

ComponentLua::~ComponentLua()
{
    if (_scriptLoaded)
    {
        if (LuaStack* stack = componentLuaOpenStack())
        {
            auto forget = [this](lua_State* L)
            {
                // Setting the key to nil removes the entry, so the registry no longer keeps the
                // script's table alive.
                componentLuaPushTable(L);
                lua_pushstring(L, _tableKey.c_str());
                lua_pushnil(L);
                lua_rawset(L, -3);
            };
            luaRunProtected(stack->getLuaState(), forget);
        }
    }
}

bool ComponentLua::loadAndExecuteScript()
{
    FileUtils* fileUtils = FileUtils::getInstance();
    const std::string fullPath = fileUtils->fullPathForFilename(_scriptFileName);
    // An unresolved path gives empty data without a read, so a missing file and an unreadable one
    // take the same failure path below.
    Data data = fullPath.empty() ? Data() : fileUtils->getDataFromFile(fullPath);
    if (data.isNull())
    {
        AXLOGE("{}ComponentLua: cannot read the script \"{}\"; the component does nothing\n",
               _scriptFileName);
        return false;
    }

    LuaStack* stack = LuaEngine::getInstance()->getLuaStack();
    if (stack == nullptr || stack->isClosing())
        return false;
    bool loaded = false;
    auto load = [&](lua_State* L)
    {
        // A compile or run error is reported by the stack, with its traceback.
        if (LuaStack::luaLoadBuffer(L, reinterpret_cast<const char*>(data.getBytes()), data.getSize(),
                                    fullPath.c_str()) != LUA_OK)
        {
            AXLOGE("{}ComponentLua: the script \"{}\" does not compile: {}; the component does nothing\n",
                   _scriptFileName, lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "?");
            return;
        }
        // The loaded chunk is called with no arguments and one result, so a script that returns
        // nothing yields nil and is turned away by the table test.
        if (stack->reportingCall(0, 1) != LUA_OK)
        {
            AXLOGE("{}ComponentLua: the script \"{}\" failed; the component does nothing\n", _scriptFileName);
            return;
        }
        if (!lua_istable(L, -1))
        {
            AXLOGE(
                "{}ComponentLua: the script \"{}\" returned a {}, not a table; the component does nothing\n",
                _scriptFileName, luaL_typename(L, -1));
            return;
        }
        storeLuaTable();
        // Set last, so an error raised while storing leaves the component marked as not loaded.
        loaded = true;
    };
    // The protected run leaves the stack as it was, whatever step failed.
    luaRunProtected(stack->getLuaState(), load);
    return loaded;
}

void ComponentLua::storeLuaTable()
{
    LuaStack* stack = LuaEngine::getInstance()->getLuaStack();
    lua_State* L = stack->getLuaState();
    // The script's table must be on top of the stack on entry; its absolute index stays valid
    // while other values are pushed above it.
    const int table = lua_gettop(L);

    _tableKey += std::to_string(++componentLuaLastKey);
    componentLuaPushTable(L);
    lua_pushstring(L, _tableKey.c_str());
    lua_pushvalue(L, table);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    // The script's fields go into the metatable every "ax.ComponentLua" box shares.
    stack->pushObject(this, "ax.ComponentLua");
    if (axlua_getclassmetatable(L, -1))
    {
        const int metatable = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, table) != 0)
        {
            // lua_next needs its key again for the next step, so the key is duplicated and moved
            // below the value: key, value becomes key, key, value. lua_rawset then takes the upper
            // two and leaves one key.
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, metatable);
        }
    }
    // Drops the box and the metatable, leaving the script's table on top as it was on entry.
    lua_settop(L, table);
}

void ComponentLua::getScriptObject() const
{
    lua_State* L = LuaEngine::getInstance()->getLuaStack()->getLuaState();
    componentLuaPushTable(L);
    // Two values are pushed in either case, so a caller can pop the same number whether or not the
    // script loaded.
    if (!_scriptLoaded)
    {
        lua_pushnil(L);
        return;
    }
    lua_pushstring(L, _tableKey.c_str());
    lua_rawget(L, -2);
}

void ComponentLua::callScriptFunction(const char* name, bool withDelta, float delta)
{
    if (!_scriptLoaded)
        return;
    LuaStack* stack = componentLuaOpenStack();
    if (stack == nullptr)
        return;
    auto call = [&](lua_State* L)
    {
        componentLuaPushTable(L);
        lua_pushstring(L, _tableKey.c_str());
        lua_rawget(L, -2);
        if (!lua_istable(L, -1))
            return;
        lua_pushstring(L, name);
        // A raw lookup: a function reachable only through the script table's own metatable is not
        // found, and a missing one is skipped silently.
        lua_rawget(L, -2);
        if (!lua_isfunction(L, -1))
            return;
        stack->pushObject(this, "ax.ComponentLua");
        if (withDelta)
            lua_pushnumber(L, delta);
        // The count must match what was pushed: the component alone, or the component and delta.
        stack->executeFunction(withDelta ? 2 : 1);
    };
    luaRunProtected(stack->getLuaState(), call);
}

void ComponentLua::update(float delta)
{
    callScriptFunction(componentLuaUpdate.c_str(), true, delta);
}

void ComponentLua::onEnter()
{
    callScriptFunction(componentLuaOnEnter.c_str(), false, 0.0f);
}

void ComponentLua::onExit()
{
    callScriptFunction(componentLuaOnExit.c_str(), false, 0.0f);
}

} // namespace ax
