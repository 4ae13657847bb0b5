/*
 * Runs the generated extension registration first, then the hand-written one, which adds its
 * functions to class tables that must already exist.
 */
#include "scripting/bindings/extension/ExtensionModule.h"

#include "scripting/bindings/extension/ExtensionManual.h"
#include "scripting/lua/axlua_register.h"

#include "lua.h"

// The stack top is saved before the global is fetched and restored on both paths, so a missing
// global table only skips the registration.
int register_extension_module(lua_State* L)
{
    const int top = lua_gettop(L);
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1))
    {
        register_all_ax_extension(L);
        register_all_ax_extension_manual(L);
    }
    lua_settop(L, top);
    return 1;
}
