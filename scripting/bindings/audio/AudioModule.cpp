/*
 * Runs the generated audio registration, then the hand-written one that extends its class tables,
 * and finally restores the stack top.
 */
#include "scripting/bindings/audio/AudioModule.h"

#include "scripting/bindings/audio/AudioManual.h"
#include "scripting/lua/axlua_register.h"

#include "lua.h"

int register_audioengine_module(lua_State* L)
{
    const int top = lua_gettop(L);
    lua_getglobal(L, "_G");
    if (lua_istable(L, -1))
    {
        register_all_ax_audioengine(L);
        registerAudioManual(L);
    }
    lua_settop(L, top);
    return 1;
}
