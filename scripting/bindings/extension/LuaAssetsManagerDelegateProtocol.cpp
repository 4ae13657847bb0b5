/*
 * Passes an updater's progress, success and error reports to Lua functions registered on this
 * delegate object itself, not on the manager. The three reports share one helper, which does
 * nothing when the kind has no handler or no Lua engine exists.
 */
#include "scripting/bindings/extension/LuaAssetsManagerDelegateProtocol.h"

#include "engine/base/ScriptEngineProtocol.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"

#include <cstdint>

namespace
{

void assetsDelegateSend(ax::Object* delegate, ax::ScriptHandlerMgr::HandlerType kind, int32_t value)
{
    if (ax::ScriptHandlerMgr::getInstance()->getObjectHandler(delegate, kind) == 0)
        return;
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    if (engine == nullptr)
        return;
    // The record points at the by-value parameter, which lives until this function returns.
    ax::ScriptObjectData record{delegate, &value};
    engine->handleEvent(kind, &record);
}

} // namespace

LuaAssetsManagerDelegateProtocol::~LuaAssetsManagerDelegateProtocol()
{
    ax::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(static_cast<ax::Object*>(this));
}

void LuaAssetsManagerDelegateProtocol::reportError(int code)
{
    assetsDelegateSend(this, ax::ScriptHandlerMgr::HandlerType::ASSETS_MANAGER_ERROR, code);
}

void LuaAssetsManagerDelegateProtocol::reportProgress(int percent)
{
    assetsDelegateSend(this, ax::ScriptHandlerMgr::HandlerType::ASSETS_MANAGER_PROGRESS, percent);
}

// The 0 is a filler for the shared helper, since success has no value to report.
void LuaAssetsManagerDelegateProtocol::reportSuccess()
{
    assetsDelegateSend(this, ax::ScriptHandlerMgr::HandlerType::ASSETS_MANAGER_SUCCESS, 0);
}
