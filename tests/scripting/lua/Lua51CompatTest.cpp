/*
 * Holds the luaL_findtable family to the behaviour of Lua 5.1. The first test runs a reference
 * program and the same shared scenarios in this process, then compares the two listings line by
 * line. The second calls the functions directly and checks the stack depth and table identity
 * after each call.
 */
#include "scripting/lua/axlua.h"
#include "tests/scripting/lua/LuaTestSupport.h"
#include "tests/support/Command.h"

#include "lualib.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace
{

std::string compatOutput;

void compat_line(const char* text)
{
    compatOutput += text;
    compatOutput += "\n";
}

} // namespace

#define COMPAT_PUSH_GLOBALS(L) lua_pushglobaltable(L)
#include "tests/scripting/lua/lua51/compat_scenarios.h"

namespace
{

using vorn::test::LuaState;

// Our luaL_findtable, luaL_pushmodule and luaL_openlib against Lua 5.1's own, scenario by
// scenario: conflict positions, tables made, _LOADED entries and the conflict error.
TEST(Lua51CompatTest, DottedNamesAsInLua51)
{
    // Standard error is folded into the output, so a failing reference run shows its own message
    // in the assertion below.
    const vorn::test::CommandResult reference = vorn::test::runCommand(VORN_LUA51_REFERENCE " 2>&1");
    ASSERT_EQ(reference.status, 0) << reference.output;
    compatOutput.clear();
    {
        LuaState lua;
        compat_run_all(lua);
    }
    const std::vector<std::string> expected = vorn::test::splitLines(reference.output);
    const std::vector<std::string> actual = vorn::test::splitLines(compatOutput);
    // Two empty listings would compare equal, so a minimum length is demanded before the
    // comparison counts.
    ASSERT_GT(expected.size(), 20u);
    EXPECT_EQ(actual, expected);
    EXPECT_NE(reference.output.find("name conflict for module 'blocked.x'"), std::string::npos);
}

// What Lua 5.1 cannot show: index 0 starts from the table on top and replaces it, and a null
// list only pops the upvalues.
TEST(Lua51CompatTest, FindTableFromTheTopAndOpenLibWithoutFunctions)
{
    LuaState lua;
    lua_State* L = lua;
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "start");
    // A null result means no name was in the way. The copy of the table made above is already
    // stored as start, so the path can be followed from there after index 0 has replaced the stack
    // slot.
    EXPECT_EQ(luaL_findtable(L, 0, "u.v", 0), nullptr);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_setglobal(L, "found");
    EXPECT_EQ(lua.run("return rawequal(start.u.v, found)"), "true");

    lua_pushglobaltable(L);
    lua_pushliteral(L, "up");
    luaL_openlib(L, nullptr, nullptr, 1);
    // One upvalue went in above the table and was popped, which leaves the table alone in slot 1.
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(lua_istable(L, 1));
    lua_settop(L, 0);

    luaL_pushmodule(L, "pm.deep", 4);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_setglobal(L, "pushed");
    EXPECT_EQ(lua.run("return rawequal(pushed, pm.deep), rawequal(package.loaded['pm.deep'], pushed)"),
              "true|true");
    EXPECT_EQ(lua.run("pm2 = 3"), "");
    // The conflict is raised as a Lua error, so the call is wrapped in a function that lua_pcall
    // can run.
    lua_pushcfunction(L,
                      [](lua_State* s)
                      {
                          luaL_pushmodule(s, "pm2.x", 0);
                          return 1;
                      });
    EXPECT_NE(lua_pcall(L, 0, 1, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(L, -1), "name conflict for module 'pm2.x'");
    lua_settop(L, 0);
}

} // namespace
