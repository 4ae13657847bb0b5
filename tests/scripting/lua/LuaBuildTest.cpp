#include "scripting/lua/axlua.h"

#include "lualib.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

int destroyedGuards = 0;

struct CountingGuard
{
    ~CountingGuard() { ++destroyedGuards; }
};

int raiseWithGuard(lua_State* L)
{
    CountingGuard guard;
    return luaL_error(L, "raised with a guard");
}

// The C++ build turns a Lua error into an exception, so the locals of a native function
// that raises are destroyed.
TEST(LuaBuildTest, RaiseUnwindsNativeLocals)
{
    std::unique_ptr<lua_State, void (*)(lua_State*)> state(luaL_newstate(), lua_close);
    lua_State* L = state.get();
    destroyedGuards = 0;
    lua_pushcfunction(L, raiseWithGuard);
    ASSERT_NE(lua_pcall(L, 0, 0, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(L, -1), "raised with a guard");
    EXPECT_EQ(destroyedGuards, 1);
}

} // namespace
