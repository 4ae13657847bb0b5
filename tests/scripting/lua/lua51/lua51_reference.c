/* Runs the compatibility scenarios on Debian's Lua 5.1, one output line each. */
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <stdio.h>

#define COMPAT_PUSH_GLOBALS(L) lua_pushvalue(L, LUA_GLOBALSINDEX)

static void compat_line(const char* text)
{
    printf("%s\n", text);
}

#include "compat_scenarios.h"

int main(void)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    compat_run_all(L);
    lua_close(L);
    return 0;
}
