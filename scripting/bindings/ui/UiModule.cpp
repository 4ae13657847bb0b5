/*
 * Loads the generated ui bindings first, then the hand-written ones, which only extend class
 * tables that already exist.
 */
#include "scripting/bindings/ui/UiModule.h"

#include "scripting/bindings/ui/UiManual.h"
#include "scripting/lua/axlua_register.h"

#include "lua.h"

int register_ui_module(lua_State* L)
{
    const int top = lua_gettop(L);
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1))
    {
        register_all_ax_ui(L);
        registerUiManual(L);
    }
    lua_settop(L, top);
    return 1;
}
