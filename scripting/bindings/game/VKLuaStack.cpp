#include "scripting/bindings/game/VKLuaStack.h"

#include "engine/base/Log.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"

#include "lauxlib.h"
#include "lua.h"

#include <algorithm>
#include <cstdint>

namespace
{

const char* const kLuaStackHandlerTable = "GlobalFunction";
int luaStackHandlerCounter = 0;

} // namespace

VKLuaStack* VKLuaStack::GetInstance()
{
    static VKLuaStack* instance = new VKLuaStack();
    return instance;
}

VKLuaStack::~VKLuaStack()
{
    _state = nullptr;
}

void VKLuaStack::Clean()
{
    if (_state)
        lua_settop(_state, std::min(_markedTop, lua_gettop(_state)));
}

void VKLuaStack::MarkTop()
{
    _markedTop = _state ? lua_gettop(_state) : 0;
}

void VKLuaStack::PushInt(int value)
{
    lua_pushinteger(_state, value);
}

void VKLuaStack::PushFloat(float value)
{
    lua_pushnumber(_state, value);
}

void VKLuaStack::PushLong(int value)
{
    lua_pushnumber(_state, value);
}

void VKLuaStack::PushBoolean(bool value)
{
    lua_pushboolean(_state, value);
}

void VKLuaStack::PushString(const char* text, int length)
{
    lua_pushlstring(_state, text, static_cast<size_t>(std::max(length, 0)));
}

void VKLuaStack::PushString(const char* text)
{
    lua_pushstring(_state, text);
}

void VKLuaStack::PushNil()
{
    lua_pushnil(_state);
}

void VKLuaStack::InitHandlerTable()
{
    lua_newtable(_state);
    lua_setfield(_state, LUA_REGISTRYINDEX, kLuaStackHandlerTable);
}

int VKLuaStack::RefFunction(int stackIndex)
{
    if (!lua_isfunction(_state, stackIndex))
        return 0;
    stackIndex = lua_absindex(_state, stackIndex);
    if (lua_getfield(_state, LUA_REGISTRYINDEX, kLuaStackHandlerTable) != LUA_TTABLE)
    {
        lua_pop(_state, 1);
        InitHandlerTable();
        lua_getfield(_state, LUA_REGISTRYINDEX, kLuaStackHandlerTable);
    }
    const int handler = ++luaStackHandlerCounter;
    lua_pushvalue(_state, stackIndex);
    lua_rawseti(_state, -2, handler);
    lua_pop(_state, 1);
    return handler;
}

bool VKLuaStack::PushFunctionByHandler(int handler)
{
    if (!_state)
        return false;
    if (lua_getfield(_state, LUA_REGISTRYINDEX, kLuaStackHandlerTable) != LUA_TTABLE)
    {
        lua_pop(_state, 1);
        return false;
    }
    const bool found = lua_rawgeti(_state, -1, handler) == LUA_TFUNCTION;
    if (!found)
    {
        lua_pop(_state, 2);
        return false;
    }
    lua_remove(_state, -2);
    return true;
}

int VKLuaStack::ExecuteFunction(int argumentCount)
{
    if (!_state)
        return 0;
    argumentCount = std::clamp(argumentCount, 0, lua_gettop(_state));
    const int functionIndex = lua_gettop(_state) - argumentCount;
    if (functionIndex < 1 || !lua_isfunction(_state, functionIndex))
    {
        lua_settop(_state, std::max(functionIndex - 1, 0));
        return 0;
    }
    const int base = functionIndex - 1;
    // Through the engine stack's own call, so that an error reaches the script handler that
    // exists when it happens, or the log, with its traceback.
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    ax::LuaStack* stack = engine ? engine->getLuaStack() : nullptr;
    int status = LUA_OK;
    if (stack && stack->getLuaState() == _state)
    {
        status = stack->reportingCall(argumentCount, 1);
    }
    else
    {
        // A state of its own (tests): the script's handler as found now, else one line.
        int handlerIndex = 0;
        lua_getglobal(_state, "__G__TRACKBACK__");
        if (lua_isfunction(_state, -1))
        {
            lua_insert(_state, functionIndex);
            handlerIndex = functionIndex;
        }
        else
        {
            lua_pop(_state, 1);
        }
        status = lua_pcall(_state, argumentCount, 1, handlerIndex);
        if (status != LUA_OK && handlerIndex == 0)
            AXLOGE("{}VKLuaStack: script error: {}\n", lua_type(_state, -1) == LUA_TSTRING
                                                           ? lua_tostring(_state, -1)
                                                           : "(error object is not a string)");
    }
    // Every status but LUA_OK is a failure, also the C++ build's -1 for a foreign exception.
    if (status != LUA_OK)
    {
        lua_settop(_state, base);
        return -1;
    }
    int result = 0;
    if (lua_isnumber(_state, -1))
    {
        int exact = 0;
        const lua_Integer value = lua_tointegerx(_state, -1, &exact);
        // Out of range keeps its sign, so a large negative result still refuses.
        result = exact ? static_cast<int>(std::clamp<lua_Integer>(value, INT32_MIN, INT32_MAX)) : 0;
    }
    else if (lua_isboolean(_state, -1))
    {
        result = lua_toboolean(_state, -1) ? 1 : 0;
    }
    lua_settop(_state, base);
    return result;
}

int VKLuaStack::ExecuteFunctionByHandler(int handler, int argumentCount)
{
    if (!_state)
        return 0;
    const int base = std::max(lua_gettop(_state) - std::max(argumentCount, 0), 0);
    int result = 0;
    if (PushFunctionByHandler(handler))
    {
        lua_insert(_state, base + 1);
        result = ExecuteFunction(lua_gettop(_state) - base - 1);
    }
    // The top found before the arguments: at the network update the empty stack, inside a
    // method called by a script (ClientClose) that method's own values.
    lua_settop(_state, base);
    return result;
}
