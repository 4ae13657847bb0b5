#include "scripting/bindings/studio/StudioModule.h"

#include "scripting/bindings/studio/StudioManual.h"
#include "scripting/lua/axlua_register.h"

#include "lua.h"

int register_studio_module(lua_State* L)
{
    const int top = lua_gettop(L);
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1))
    {
        register_all_ax_studio(L);
        register_all_ax_csloader(L);
        register_studio_manual(L);
        register_csloader_manual(L);
        register_custom_gui_reader(L);
    }
    lua_settop(L, top);
    return 1;
}
