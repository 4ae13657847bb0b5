#pragma once

// A script row's C++ exception as a Lua error with a text. Debian's C++ Lua catches every
// exception in a protected call and leaves whatever lay on top of the stack as the error
// value, so a std::bad_alloc or a std::system_error let through reaches the script as a
// table, a number or one of its own arguments. guarded<row> is registered in place of row:
// - std::bad_alloc raises "not enough memory", the text of Lua's own memory error;
// - any other standard exception raises "<row>: <what>", the row named as the script
//   called it;
// - Lua's own errors (not standard exceptions) pass through untouched.
// The catch costs nothing until something is thrown.

#include "lua.h"

#include <exception>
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

// Pushes the error text for an exception a row let out: "not enough memory" for
// std::bad_alloc, "<row>: <what>" for the rest. A null row takes the name the running C
// function was called by.
[[gnu::cold, gnu::noinline]] inline void pushRowError(lua_State* L, const char* row,
                                                      const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
    {
        lua_pushliteral(L, "not enough memory");
        return;
    }
    lua_Debug frame;
    if (row == nullptr && lua_getstack(L, 0, &frame) != 0 && lua_getinfo(L, "n", &frame) != 0)
        row = frame.name;
    const char* what = error.what();
    lua_pushfstring(L, "%s: %s", row != nullptr ? row : "?", what != nullptr ? what : "?");
}

template <lua_CFunction Row>
int guarded(lua_State* L)
{
    try
    {
        return Row(L);
    }
    catch (const std::exception& error)
    {
        pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

} // namespace axrow
