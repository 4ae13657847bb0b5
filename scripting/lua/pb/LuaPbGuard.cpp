/*
 * Turns a failure already caught elsewhere into a Lua error, with a fixed text for memory
 * exhaustion.
 */
#include "scripting/lua/pb/LuaPbGuard.h"

#include "lauxlib.h"

namespace vorn::pb
{

void raiseGuardedError(lua_State* L, bool outOfMemory, const std::string& what)
{
    if (outOfMemory)
        lua_pushliteral(L, "not enough memory");
    else
        lua_pushfstring(L, "pb: %s", what.c_str());
    lua_error(L);
    __builtin_unreachable();
}

} // namespace vorn::pb
