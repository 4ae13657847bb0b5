/*
 * Runs a stored native callable as an action and ties the action's Lua handlers to its address in
 * ScriptHandlerMgr. Cloning copies the callable and registers a second handler id under the
 * clone's address; destruction removes whatever is registered under its own.
 */
#include "scripting/lua/LuaCallFunc.h"

#include "engine/base/Log.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "scripting/lua/ScriptHandlerMgr.h"

namespace ax
{

LuaCallFunc* LuaCallFunc::create(const LuaFunction& func)
{
    // The new action is handed to the autorelease pool, so a caller that keeps it must retain it.
    auto* action = new LuaCallFunc();
    action->initWithFunction(func);
    action->autorelease();
    return action;
}

LuaCallFunc::~LuaCallFunc()
{
    _functionLua = nullptr;
    ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(static_cast<Object*>(this));
}

bool LuaCallFunc::initWithFunction(const LuaFunction& func)
{
    _functionLua = func;
    return true;
}

void LuaCallFunc::execute()
{
    if (_functionLua)
        _functionLua(this, _target);
    else
        CallFuncN::execute();
}

LuaCallFunc* LuaCallFunc::clone() const
{
    ScriptHandlerMgr* handlers = ScriptHandlerMgr::getInstance();
    // The lookup takes a non-const pointer, hence the cast; the action itself is not changed.
    const int handler = handlers->getObjectHandler(static_cast<Object*>(const_cast<LuaCallFunc*>(this)),
                                                   ScriptHandlerMgr::HandlerType::CALL_FUNC_ACTION);
    if (handler == 0)
        return nullptr;

    auto* action = new LuaCallFunc();
    if (_functionLua)
        action->initWithFunction(_functionLua);
    // Done before the engine test, so the early return below also hands out an autoreleased
    // action.
    action->autorelease();

    ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine();
    if (engine == nullptr)
    {
        AXLOGW("{}LuaCallFunc::clone: no script engine installed, the clone has no Lua handler\n");
        return action;
    }
    const int copied = engine->reallocateScriptHandler(handler);
    // Only a positive id is registered; otherwise the clone keeps its callable but has no handler.
    if (copied > 0)
        handlers->addObjectHandler(static_cast<Object*>(action), copied,
                                   ScriptHandlerMgr::HandlerType::CALL_FUNC_ACTION);
    return action;
}

} // namespace ax
