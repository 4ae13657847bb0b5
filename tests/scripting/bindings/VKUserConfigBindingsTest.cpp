// VKUserConfig from scripts: the settings file in a temp writable folder.
#include "engine/base/FileUtils.h"
#include "scripting/bindings/game/GameModules.h"
#include "scripting/shell/AppLuaFunctions.h"
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

using vorn::test::BindingState;
using vorn::test::TempDir;

struct ScriptCase
{
    const char* code;
    const char* expected;
};

// Globals: c a config made by create on "t.dat".
const ScriptCase kConfigCases[] = {
    {"return getmetatable(c) == debug.getregistry()['VKUserConfig']", "true"},
    {"return '[' .. c:getCfgValue('absent') .. ']'", "[]"},
    {"return tostring(c:setCfgValue('k', 'v')) .. ' ' .. c:getCfgValue('k')", "true v"},
    {"c:setCfgValue('z', 'a\\0b') return #c:getCfgValue('z')", "3"},
    {"c:setCfgValue(5, 6) return c:getCfgValue(5)", "6"},
    {"return c:init()", "true"},
    {"return c:flush()", "true"},
    {"return select(2, pcall(c.getCfgValue, c))",
     "VKUserConfig:getCfgValue has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(c.setCfgValue, c, 'k'))",
     "VKUserConfig:setCfgValue has wrong number of arguments: 1, was expecting 2 \n"},
    {"return select(2, pcall(c.flush, c, 1))",
     "VKUserConfig:flush has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(c.init, c, 1))",
     "VKUserConfig:init has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(c.setCfgValue, c, 'k', {}))",
     "invalid arguments in function 'lua_VKUserConfig_VKUserConfig_setCfgValue'"},
    {"return select(2, pcall(c.getCfgValue, c, {}))",
     "invalid arguments in function 'lua_VKUserConfig_VKUserConfig_getCfgValue'"},
    {"return select(2, pcall(VKUserConfig.create, VKUserConfig))",
     "VKUserConfig:create has wrong number of arguments: 0, was expecting 1\n "},
    {"return select(2, pcall(VKUserConfig.create, VKUserConfig, {}))",
     "invalid arguments in function 'lua_VKUserConfig_VKUserConfig_create'"},
    {"return select(2, pcall(VKUserConfig.getCfgValue, 5, 'k'))",
     "invalid 'cobj' in function 'lua_VKUserConfig_VKUserConfig_getCfgValue'"},
};

class VKUserConfigBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
        register_all_VKUserConfig(lua.L());
    }
    void TearDown() override { ax::FileUtils::destroyInstance(); }

    TempDir dir;
    BindingState lua;
};

TEST_F(VKUserConfigBindingsTest, CaseTable)
{
    ASSERT_EQ(lua.run("c = VKUserConfig:create('t.dat') return c ~= nil"), "true");
    for (const ScriptCase& c : kConfigCases)
        EXPECT_EQ(lua.run(c.code), c.expected) << c.code;
    // create keeps its reference: the script gives it back.
    EXPECT_EQ(lua.run("c:release() return 'released'"), "released");
}

TEST_F(VKUserConfigBindingsTest, NewFileIsWrittenAndFlushedValuesComeBack)
{
    ASSERT_EQ(lua.run("c = VKUserConfig:create('t.dat') return c ~= nil"), "true");
    EXPECT_EQ(std::filesystem::file_size(dir.file("t.dat")), 40u);
    EXPECT_EQ(lua.run("c:setCfgValue('volume', '0.7') return c:flush()"), "true");
    EXPECT_EQ(lua.run("local again = VKUserConfig:create('t.dat') local value = again:getCfgValue('volume') "
                      "again:release() return value"),
              "0.7");
    EXPECT_EQ(lua.run("c:release() return 'released'"), "released");
}

TEST_F(VKUserConfigBindingsTest, CreateOutsideTheWritableFolderGivesNil)
{
    std::filesystem::create_directories(dir.file("w"));
    ax::FileUtils::getInstance()->setWritablePath(dir.file("w/"));
    EXPECT_EQ(lua.run("return VKUserConfig:create('../x.dat') == nil"), "true");
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.dat")));
}

TEST_F(VKUserConfigBindingsTest, CreateKeepsItsReference)
{
    EXPECT_EQ(lua.run("c = VKUserConfig:create('t.dat') return c:getReferenceCount()"), "1.0");
    BindingState::drainPool();
    EXPECT_EQ(lua.run("return c:getReferenceCount()"), "1.0");
    // Given back, the config is gone and its box with it.
    EXPECT_EQ(lua.run("c:release() return select(2, pcall(c.getCfgValue, c, 'k'))"),
              "invalid 'cobj' in function 'lua_VKUserConfig_VKUserConfig_getCfgValue'");
}

TEST(VKUserConfigModuleTest, AppFunctionsRegisterTheGlobalClass)
{
    BindingState lua;
    registerAppLuaFunctions(lua.L());
    EXPECT_EQ(lua.run("return type(VKUserConfig) .. ' ' .. tostring(ax.VKUserConfig) .. ' ' .. "
                      "tostring(getmetatable(VKUserConfig) == debug.getregistry()['VKUserConfig'])"),
              "table nil true");
    EXPECT_EQ(
        lua.run(
            "return getmetatable(debug.getregistry()['VKUserConfig']) == debug.getregistry()['ax.Object']"),
        "true");
}

} // namespace
