#pragma once

#include "lua.h"

namespace ax
{

// Runs body(L) under a protected call and returns Lua's status: a Lua error raised inside
// (or any exception the C++ build's protected call catches) ends the body and gives a
// non-zero status with the error value popped again. The stack top after the call is the
// top before it, whatever the body pushed. For engine code that has no Lua call around it:
// destructors, registrations, lookups whose metamethods may raise.
template <class Body>
int luaRunProtected(lua_State* L, Body& body)
{
    const int top = lua_gettop(L);
    lua_pushcfunction(L,
                      [](lua_State* state) -> int
                      {
                          auto* work = static_cast<Body*>(lua_touserdata(state, 1));
                          lua_remove(state, 1);
                          (*work)(state);
                          return 0;
                      });
    lua_pushlightuserdata(L, &body);
    const int status = lua_pcall(L, 1, 0, 0);
    lua_settop(L, top);
    return status;
}

} // namespace ax
