#include "game/shell/PlatformAdapterWin32.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/bindings/ScriptFunctionHandle.h"
#include "scripting/bindings/game/GameCustom.h"
#include "scripting/lua/LuaStack.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

namespace
{

// Calls the handler with the texts, each up to its first zero byte. Handler 0 (no function
// was given) calls nothing. The stack top is restored, so a script that is itself inside
// SystemCallApp keeps its frame.
void callAdapterHandler(const char* caller, int handler, std::initializer_list<const std::string*> texts)
{
    if (handler == 0)
        return;
    ax::LuaStack* stack = axmanual::luaStack(caller);
    if (stack == nullptr)
        return;
    for (const std::string* text : texts)
        stack->pushString(text->c_str(), static_cast<int>(std::strlen(text->c_str())));
    axmanual::callHandler(caller, handler, static_cast<int>(texts.size()));
}

PlatformAdapter* adapterSelf(lua_State* L, const char* function)
{
    return static_cast<PlatformAdapter*>(axlua_checkself(L, "PlatformAdapter", function));
}

} // namespace

// The adapter of this platform, pushed under the static type "PlatformAdapter".
int lua_VK_PlatformAdapter_PlatformAdapter_GetInstance(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            PlatformAdapter* adapter = PlatformAdapterWin32::GetInstance();
            axbind::pushPlainObject(L, adapter, typeid(PlatformAdapter), "PlatformAdapter");
            return 1;
        }
        axbind::raiseStaticCount(L, "PlatformAdapter:GetInstance", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// The scripts' one notification function: SystemCallApp (the channel SDK's events among
// them) calls it with three texts; the call answers true whatever the function returns.
// A value that is no function stores a callback that calls nothing.
int lua_VK_PlatformAdapter_PlatformAdapter_SetJsonCallback(lua_State* L)
{
    try
    {
        PlatformAdapter* adapter = adapterSelf(L, "lua_VK_PlatformAdapter_PlatformAdapter_SetJsonCallback");
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            auto handle = std::make_shared<axmanual::ScriptFunctionHandle>(axluafix_ref_function(L, 2, 0));
            adapter->SetJsonCallback(
                [handle](const std::string& name, const std::string& data, const std::string& extra)
                {
                    callAdapterHandler("PlatformAdapter:SetJsonCallback", handle->id(),
                                       {&name, &data, &extra});
                    return true;
                });
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "PlatformAdapter:SetJsonCallback", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// Kept for the scripts: the adapter drops the callback without calling it, which releases
// the function at once.
int lua_VK_PlatformAdapter_PlatformAdapter_GetWmicSerialNumber(lua_State* L)
{
    try
    {
        PlatformAdapter* adapter =
            adapterSelf(L, "lua_VK_PlatformAdapter_PlatformAdapter_GetWmicSerialNumber");
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            auto handle = std::make_shared<axmanual::ScriptFunctionHandle>(axluafix_ref_function(L, 2, 0));
            adapter->GetWmicSerialNumber(
                [handle](const std::string& serial)
                { callAdapterHandler("PlatformAdapter:GetWmicSerialNumber", handle->id(), {&serial}); });
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "PlatformAdapter:GetWmicSerialNumber", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
