/*
 * Calls and releases a script function held by native callbacks, asking openScriptStack each time
 * whether Lua can still be reached.
 */
#include "scripting/bindings/ScriptFunctionHandle.h"

#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"

namespace axmanual
{

ax::LuaStack* openScriptStack()
{
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    if (engine == nullptr || engine->getLuaStack() == nullptr || engine->getLuaStack()->isClosing())
        return nullptr;
    return engine->getLuaStack();
}

ScriptFunctionHandle::~ScriptFunctionHandle()
{
    if (_handler == 0)
        return;
    if (ax::LuaStack* stack = openScriptStack())
        stack->removeScriptHandler(_handler);
}

void ScriptFunctionHandle::call(int numArgs) const
{
    ax::LuaStack* stack = openScriptStack();
    if (stack == nullptr)
        return;
    lua_State* L = stack->getLuaState();
    // The top below the arguments: with 5 values, 2 of them arguments, it is 3. Handler 0 skips
    // the call, but its arguments are still dropped.
    const int top = lua_gettop(L) - numArgs;
    if (_handler != 0)
        stack->executeFunctionByHandler(_handler, numArgs);
    lua_settop(L, top);
}

bool ScriptFunctionHandle::hasLua()
{
    return openScriptStack() != nullptr;
}

} // namespace axmanual
