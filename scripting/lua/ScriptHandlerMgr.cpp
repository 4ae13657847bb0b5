#include "scripting/lua/ScriptHandlerMgr.h"

#include "engine/base/Object.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

namespace ax
{

namespace
{

void handlerMgrRelease(int handler)
{
    if (handler == 0)
        return;
    if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine())
        engine->removeScriptHandler(handler);
}

} // namespace

ScriptHandlerMgr* ScriptHandlerMgr::getInstance()
{
    static ScriptHandlerMgr* instance = new ScriptHandlerMgr();
    return instance;
}

int ScriptHandlerMgr::getObjectHandler(void* object, HandlerType handlerType) const
{
    if (object == nullptr)
        return 0;
    auto found = _mapObjectHandlers.find(object);
    if (found == _mapObjectHandlers.end())
        return 0;
    for (const auto& [type, handler] : found->second)
    {
        if (type == handlerType)
            return handler;
    }
    return 0;
}

void ScriptHandlerMgr::addObjectHandler(void* object, int handler, HandlerType handlerType)
{
    if (object == nullptr)
        return;
    // The old pair goes first: its release may reach Lua and, through a collector, this
    // registry again.
    removeObjectHandler(object, handlerType);
    _mapObjectHandlers[object].emplace_back(handlerType, handler);
}

ScriptHandlerMgr::HandlerType ScriptHandlerMgr::addCustomHandler(void* object, int handler)
{
    if (object == nullptr)
        return HandlerType::CUSTOM_FIRST;
    Pairs& pairs = _mapObjectHandlers[object];
    HandlerType kind = HandlerType::CUSTOM_FIRST;
    if (!pairs.empty())
        kind = static_cast<HandlerType>(static_cast<int32_t>(pairs.back().first) + 1);
    pairs.emplace_back(kind, handler);
    return kind;
}

void ScriptHandlerMgr::removeObjectHandler(void* object, HandlerType handlerType)
{
    if (object == nullptr)
        return;
    auto found = _mapObjectHandlers.find(object);
    if (found == _mapObjectHandlers.end())
        return;
    Pairs& pairs = found->second;
    for (auto pair = pairs.begin(); pair != pairs.end(); ++pair)
    {
        if (pair->first == handlerType)
        {
            const int handler = pair->second;
            pairs.erase(pair);
            handlerMgrRelease(handler);
            return;
        }
    }
}

void ScriptHandlerMgr::removeObjectAllHandlers(void* object)
{
    if (object == nullptr)
        return;
    auto found = _mapObjectHandlers.find(object);
    if (found == _mapObjectHandlers.end())
        return;
    // Taken out before the releases, which may reach this registry again.
    Pairs pairs = std::move(found->second);
    _mapObjectHandlers.erase(found);
    for (const auto& pair : pairs)
        handlerMgrRelease(pair.second);
}

} // namespace ax

namespace
{

using HandlerType = ax::ScriptHandlerMgr::HandlerType;

int axlua_Axon_ScriptHandlerMgr_getInstance00(lua_State* L)
{
    axlua_Error err;
    if (!axlua_isusertable(L, 1, "ScriptHandlerMgr", 0, &err) || !axlua_isnoobj(L, 2, &err))
    {
        axlua_error(L, "#ferror in function 'getInstance'.", &err);
        return 0;
    }
    axlua_pushusertype(L, ax::ScriptHandlerMgr::getInstance(), "ScriptHandlerMgr");
    return 1;
}

int axlua_Axon_ScriptHandlerMgr_registerScriptHandler00(lua_State* L)
{
    axlua_Error err;
    if (!axlua_isusertype(L, 1, "ScriptHandlerMgr", 0, &err) ||
        !axlua_isusertype(L, 2, "ax.Object", 0, &err) ||
        !axluafix_isfunction(L, 3, "LUA_FUNCTION", 0, &err) || !axlua_isnumber(L, 4, 0, &err) ||
        !axlua_isnoobj(L, 5, &err))
    {
        axlua_error(L, "#ferror in function 'registerScriptHandler'.", &err);
        return 0;
    }
    auto* self = static_cast<ax::ScriptHandlerMgr*>(axlua_tousertype(L, 1, nullptr));
    if (self == nullptr)
    {
        axlua_error(L,
                    "invalid 'scriptHanlderMgr' in function "
                    "'axlua_Axon_ScriptHandlerMgr_registerScriptHandler00'\n",
                    nullptr);
        return 0;
    }
    auto* object = static_cast<ax::Object*>(axlua_tousertype(L, 2, nullptr));
    const int handler = axluafix_ref_function(L, 3, 0);
    const auto kind = static_cast<HandlerType>(axmanual::truncateToInt(axlua_tonumber(L, 4, 0)));
    if (object != nullptr)
        self->addObjectHandler(object, handler, kind);
    return 0;
}

int axlua_Axon_ScriptHandlerMgr_unregisterScriptHandler00(lua_State* L)
{
    axlua_Error err;
    if (!axlua_isusertype(L, 1, "ScriptHandlerMgr", 0, &err) ||
        !axlua_isusertype(L, 2, "ax.Object", 0, &err) || !axlua_isnumber(L, 3, 0, &err) ||
        !axlua_isnoobj(L, 4, &err))
    {
        axlua_error(L, "#ferror in function 'unregisterScriptHandler'.", &err);
        return 0;
    }
    auto* self = static_cast<ax::ScriptHandlerMgr*>(axlua_tousertype(L, 1, nullptr));
    if (self == nullptr)
    {
        axlua_error(L,
                    "invalid 'scriptHanlderMgr' in function "
                    "'axlua_Axon_ScriptHandlerMgr_unregisterScriptHandler00'\n",
                    nullptr);
        return 0;
    }
    auto* object = static_cast<ax::Object*>(axlua_tousertype(L, 2, nullptr));
    const auto kind = static_cast<HandlerType>(axmanual::truncateToInt(axlua_tonumber(L, 3, 0)));
    if (object != nullptr)
        self->removeObjectHandler(object, kind);
    return 0;
}

int axlua_Axon_ScriptHandlerMgr_removeObjectAllHandlers00(lua_State* L)
{
    axlua_Error err;
    if (!axlua_isusertype(L, 1, "ScriptHandlerMgr", 0, &err) ||
        !axlua_isusertype(L, 2, "ax.Object", 0, &err) || !axlua_isnoobj(L, 3, &err))
    {
        axlua_error(L, "#ferror in function 'removeObjectAllHandlers'.", &err);
        return 0;
    }
    auto* self = static_cast<ax::ScriptHandlerMgr*>(axlua_tousertype(L, 1, nullptr));
    if (self == nullptr)
    {
        axlua_error(L,
                    "invalid 'scriptHanlderMgr' in function "
                    "'axlua_Axon_ScriptHandlerMgr_removeObjectAllHandlers00'\n",
                    nullptr);
        return 0;
    }
    auto* object = static_cast<ax::Object*>(axlua_tousertype(L, 2, nullptr));
    if (object != nullptr)
        self->removeObjectAllHandlers(object);
    return 0;
}

} // namespace

int axlua_script_handler_mgr_open(lua_State* L)
{
    axlua_open(L);
    axlua_usertype(L, "ScheduleHandlerDelegate");
    axlua_usertype(L, "ScriptHandlerMgr");
    axlua_module(L, nullptr, 0);
    axlua_beginmodule(L, nullptr);
    axlua_cclass(L, "ScriptHandlerMgr", "ScriptHandlerMgr", "", nullptr);
    axlua_beginmodule(L, "ScriptHandlerMgr");
    axlua_function(L, "getInstance", axrow::guarded<axlua_Axon_ScriptHandlerMgr_getInstance00>);
    axlua_function(L, "registerScriptHandler",
                   axrow::guarded<axlua_Axon_ScriptHandlerMgr_registerScriptHandler00>);
    axlua_function(L, "unregisterScriptHandler",
                   axrow::guarded<axlua_Axon_ScriptHandlerMgr_unregisterScriptHandler00>);
    axlua_function(L, "removeObjectAllHandlers",
                   axrow::guarded<axlua_Axon_ScriptHandlerMgr_removeObjectAllHandlers00>);
    axlua_endmodule(L);
    axlua_endmodule(L);
    return 1;
}
