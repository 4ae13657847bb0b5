#pragma once

// A script row's allocation failure as a Lua error with a text. Debian's C++ Lua catches
// every exception in a protected call and leaves whatever lay on top of the stack as the
// error value, so a std::bad_alloc let through reaches the script as a table or a number.
// guarded<row> is registered in place of row; Lua's own errors pass through untouched.

#include "lua.h"

#include <new>

namespace axrow
{

// Raises "not enough memory", the text of Lua's own memory error.
[[noreturn]] inline int raiseOutOfMemory(lua_State* L)
{
    lua_pushliteral(L, "not enough memory");
    lua_error(L);
    __builtin_unreachable();
}

template <lua_CFunction Row>
int guarded(lua_State* L)
{
    try
    {
        return Row(L);
    }
    catch (const std::bad_alloc&)
    {
    }
    return raiseOutOfMemory(L);
}

} // namespace axrow
