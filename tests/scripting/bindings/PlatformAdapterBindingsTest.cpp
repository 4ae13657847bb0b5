// PlatformAdapter from scripts: the singleton, its launch values and the calls that need no
// script callback.
#include "scripting/bindings/game/GameModules.h"
#include "tests/scripting/bindings/BindingTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using vorn::test::BindingState;

struct ScriptCase
{
    const char* code;
    const char* expected;
};

// Globals: a the adapter from GetInstance.
const ScriptCase kAdapterCases[] = {
    {"return a == PlatformAdapter:GetInstance() and getmetatable(a) == "
     "debug.getregistry()['PlatformAdapter']",
     "true"},
    {"return tostring(a:GetCmdValue('no_such_key'))", "nil"},
    {"return a:SetCmdValue('bindings_test_key', 'v') == a and a:GetCmdValue('bindings_test_key')", "v"},
    {"return a:SystemCallApp('a', 'b', 'c')", "false"},
    {"return type(a:GetMachineID())", "string"},
    {"return select(2, pcall(a.GetApiUrl, a, 1, 2))",
     "PlatformAdapter:GetApiUrl has wrong number of arguments: 2, was expecting 1 \n"},
    {"return select(2, pcall(a.SystemCallApp, a, 'a'))",
     "PlatformAdapter:SystemCallApp has wrong number of arguments: 1, was expecting 3 \n"},
    {"return select(2, pcall(a.GetCmdValue, a, {}))",
     "invalid arguments in function 'lua_VK_PlatformAdapter_PlatformAdapter_GetCmdValue'"},
    {"return select(2, pcall(PlatformAdapter.GetInstance, PlatformAdapter, 1))",
     "PlatformAdapter:GetInstance has wrong number of arguments: 1, was expecting 0\n "},
    {"return select(2, pcall(PlatformAdapter.GetMachineID, 5))",
     "invalid 'cobj' in function 'lua_VK_PlatformAdapter_PlatformAdapter_GetMachineID'"},
};

TEST(PlatformAdapterBindingsTest, CaseTable)
{
    BindingState lua;
    register_all_VK_PlatformAdapter(lua.L());
    ASSERT_EQ(lua.run("a = PlatformAdapter:GetInstance() return a ~= nil and tostring(ax.PlatformAdapter)"),
              "nil");
    for (const ScriptCase& c : kAdapterCases)
        EXPECT_EQ(lua.run(c.code), c.expected) << c.code;
}

} // namespace
