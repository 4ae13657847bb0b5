#pragma once

// The boundary between the "pb" modules and Lua: every C function of theirs is registered
// through pbGuarded, so that what protobuf and the standard library throw reaches the script
// as a Lua error (a text) instead of crossing the Lua C function.
//
// - A failed allocation raises "not enough memory", the text of Lua's own memory error.
// - Any other standard exception (protobuf's fatal errors, a length error) raises its text.
// - Lua's own errors are not standard exceptions and pass unchanged.

#include "lua.h"

#include <exception>
#include <new>
#include <string>

namespace vorn::pb
{

// Raises the error the guard caught; never returns.
[[noreturn]] void raiseGuardedError(lua_State* L, bool outOfMemory, const std::string& what);

template <lua_CFunction Function>
int pbGuarded(lua_State* L)
{
    bool outOfMemory = false;
    std::string what;
    try
    {
        return Function(L);
    }
    catch (const std::bad_alloc&)
    {
        outOfMemory = true;
    }
    catch (const std::exception& error)
    {
        // Copying the text may itself fail: then it is the memory error.
        try
        {
            what = error.what();
        }
        catch (const std::bad_alloc&)
        {
            outOfMemory = true;
        }
    }
    // Raised outside the handlers, once the caught exception is gone.
    raiseGuardedError(L, outOfMemory, what);
}

} // namespace vorn::pb
