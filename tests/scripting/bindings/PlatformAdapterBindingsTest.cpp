// PlatformAdapter from scripts: the singleton, its launch values, the system requests and the
// two bindings that keep script functions.
#include "engine/base/Director.h"
#include "engine/base/ScriptEngineManager.h"
#include "game/shell/PlatformAdapterWin32.h"
#include "game/shell/ShellSettings.h"
#include "scripting/bindings/game/GameModules.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "lauxlib.h"

#include <gtest/gtest.h>

#include <string>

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
    PlatformAdapterWin32::GetInstance()->SetJsonCallback({});
    BindingState lua;
    register_all_VK_PlatformAdapter(lua.L());
    ASSERT_EQ(lua.run("a = PlatformAdapter:GetInstance() return a ~= nil and tostring(ax.PlatformAdapter)"),
              "nil");
    for (const ScriptCase& c : kAdapterCases)
        EXPECT_EQ(lua.run(c.code), c.expected) << c.code;
}

// The adapter's module on the installed Lua engine's state, so that stored callbacks reach
// it; the adapter forgets its callback and clock afterwards.
class PlatformAdapterCallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        adapter = PlatformAdapterWin32::GetInstance();
        adapter->SetJsonCallback({});
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        register_all_VK_PlatformAdapter(L);
        ASSERT_EQ(run("a = PlatformAdapter:GetInstance() return a ~= nil"), "true");
    }
    void TearDown() override
    {
        adapter->SetJsonCallback({});
        adapter->setClock(nullptr);
        ShellSettings::install(ShellSettings());
        ax::Director::destroyInstance();
        ax::ScriptEngineManager::destroyInstance();
    }

    std::string run(const std::string& code) const
    {
        const int top = lua_gettop(L);
        std::string out;
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
            out = std::string("error: ") + lua_tostring(L, -1);
        else
            out = luaL_tolstring(L, -1, nullptr);
        lua_settop(L, top);
        return out;
    }

    // The functions the scripts' handler ids keep.
    int registeredFunctions() const
    {
        return std::stoi(
            run("local n = 0 for _ in pairs(debug.getregistry()['axluafix_refid_function_mapping'] "
                "or {}) do n = n + 1 end return n"));
    }

    vorn::test::LogCapture quiet;
    PlatformAdapterWin32* adapter = nullptr;
    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

TEST_F(PlatformAdapterCallbackTest, JsonCallbackGetsTheThreeTextsAndAnswersTrue)
{
    const ScriptCase cases[] = {
        {"return a:SystemCallApp('a', 'b', 'c')", "false"},
        {"seen = nil return a:SetJsonCallback(function(x, y, z) seen = x .. '|' .. y .. '|' .. z return "
         "false "
         "end) == a",
         "true"},
        {"return tostring(a:SystemCallApp('a', 'b', 'c')) .. ' ' .. seen", "true a|b|c"},
        // Each text ends at its first zero byte.
        {"a:SystemCallApp('x\\0y', '', 'z') return seen", "x||z"},
        // A script inside SystemCallApp keeps its own frame.
        {"local before = 7 local r = a:SystemCallApp('q', 'r', 's') local after = 8 "
         "return before .. ' ' .. tostring(r) .. ' ' .. after .. ' ' .. seen",
         "7 true 8 q|r|s"},
        {"return select(2, pcall(a.SetJsonCallback, a))",
         "PlatformAdapter:SetJsonCallback has wrong number of arguments: 0, was expecting 1 \n"},
        {"return select(2, pcall(a.SetJsonCallback, a, print, print))",
         "PlatformAdapter:SetJsonCallback has wrong number of arguments: 2, was expecting 1 \n"},
        {"return select(2, pcall(a.GetWmicSerialNumber, a))",
         "PlatformAdapter:GetWmicSerialNumber has wrong number of arguments: 0, was expecting 1 \n"},
        {"return select(2, pcall(PlatformAdapter.SetJsonCallback, 5, print))",
         "invalid 'cobj' in function 'lua_VK_PlatformAdapter_PlatformAdapter_SetJsonCallback'"},
        {"return select(2, pcall(PlatformAdapter.GetWmicSerialNumber, nil, print))",
         "invalid 'cobj' in function 'lua_VK_PlatformAdapter_PlatformAdapter_GetWmicSerialNumber'"},
        // A value that is no function stores a callback that calls nothing and answers true.
        {"seen = 'untouched' a:SetJsonCallback(42) return tostring(a:SystemCallApp('a', 'b', 'c')) .. ' ' .. "
         "seen",
         "true untouched"},
    };
    for (const ScriptCase& c : cases)
        EXPECT_EQ(run(c.code), c.expected) << c.code;
    // The channel SDK bridge calls the same operation from native code.
    EXPECT_TRUE(adapter->SystemCallApp("qz_sdk_callback", "{}", ""));
}

TEST_F(PlatformAdapterCallbackTest, ReplacedAndDroppedCallbacksReleaseTheirFunctions)
{
    const int before = registeredFunctions();
    EXPECT_EQ(run("a:SetJsonCallback(function() first = true end) "
                  "a:SetJsonCallback(function() second = true end) "
                  "return a:GetWmicSerialNumber(function() serial = true end) == a"),
              "true");
    // The second JSON callback is the one function still kept; the serial one was never called.
    EXPECT_EQ(registeredFunctions(), before + 1);
    EXPECT_EQ(
        run("a:SystemCallApp('', '', '') return tostring(first) .. tostring(second) .. tostring(serial)"),
        "niltruenil");
    adapter->SetJsonCallback({});
    EXPECT_EQ(registeredFunctions(), before);
}

// Launch values keep their types; the package description is JSON that Python reads.
TEST_F(PlatformAdapterCallbackTest, LaunchValuesAndPackageDescription)
{
    vorn::test::TempDir dir;
    constexpr int64_t now = 1'800'000'000;
    ShellSettings settings;
    settings.launchSignatureSalt = "pepper-7";
    ShellSettings::install(settings);
    adapter->setClock([] { return now; });
    // Signed as the launcher signs, by Python's hashlib.
    const std::string script = dir.write("sign.py", R"PY(
import hashlib, json, sys
obj = {"click_time": sys.argv[1], "game_id": "g7", "game_root_dir": "/r", "game_type": "t",
       "logon_mod_dir": "/l", "engine_mod_dir": "/e", "app_id": "42", "token": "tk"}
salt = hashlib.md5(b"pepper-7").hexdigest().upper()
signed = "".join(obj[k] for k in ["click_time", "game_id", "game_root_dir", "game_type",
                                  "logon_mod_dir", "engine_mod_dir"])
obj["sign"] = hashlib.md5((signed + salt).encode()).hexdigest().upper()
sys.stdout.write(json.dumps(obj))
)PY");
    const auto signedObject =
        vorn::test::runCommand("python3 " + vorn::test::shellQuote(script) + " " + std::to_string(now - 1));
    ASSERT_EQ(signedObject.status, 0);
    lua_pushlstring(L, signedObject.output.data(), signedObject.output.size());
    lua_setglobal(L, "launch");
    EXPECT_EQ(run("return a:InitCommandLine(launch)"), "true");
    EXPECT_EQ(run("local v = a:GetCmdValue('app_id') return math.type(v) .. ' ' .. v"), "integer 42");
    EXPECT_EQ(run("local v = a:GetCmdValue('game_id') return type(v) .. ' ' .. v"), "string g7");

    const std::string json = run("return a:SendToSystem('call_get_package_info', '', '')");
    const std::string file = dir.write("package.json", json);
    const auto parsed =
        vorn::test::runCommand("python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); "
                               "print(sorted(d), sorted(d[\"config\"]))' " +
                               vorn::test::shellQuote(file));
    EXPECT_EQ(parsed.status, 0) << json;
    EXPECT_EQ(parsed.output, "['config', 'vername', 'version'] ['agent_id', 'init_url']\n");
    EXPECT_EQ(run("return a:SendToSystem('no_such_request', 'x', 'y')"), "{}");
}

} // namespace
