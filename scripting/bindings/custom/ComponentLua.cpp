#include "scripting/lua/ComponentLua.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/CustomBindings.h"

#include <new>

// getScriptObject pushes through the component itself: the registry table "component" and,
// above it, the component's script table (nil when the script did not load). The script
// receives the value on top.
int lua_ax_base_ComponentLua_getScriptObject(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::ComponentLua*>(
            axlua_checkself(L, "ax.ComponentLua", "lua_ax_base_ComponentLua_getScriptObject"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            cobj->getScriptObject();
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.ComponentLua:getScriptObject", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
