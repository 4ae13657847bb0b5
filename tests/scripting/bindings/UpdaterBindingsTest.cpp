// The asset updaters from scripts: the texts and results of their tables, and a check of a
// served module that reaches "update available".
#include "engine/base/Director.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "tests/game/resources/HotUpdateTestSupport.h"
#include "tests/scripting/bindings/ManualFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vorn::test::evalJoined;

class UpdaterBindingsTest : public vorn::test::HotUpdateTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(HotUpdateTest::SetUp());
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        lua_module_register(L);
        run("BASE = '" + base + "' STORE = '" + storage + "'");
    }
    void TearDown() override
    {
        run("if am then am:release() am = nil end");
        ax::ScriptEngineManager::destroyInstance();
        drainPool();
        HotUpdateTest::TearDown();
        // The updaters and the listeners reached the Director, which made one.
        ax::Director::destroyInstance();
    }
    std::string run(const std::string& code) const { return evalJoined(L, code); }

    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

struct UpdaterCase
{
    const char* code;
    const char* expected;
};

// am: an updater of module "m" over the served root.
const UpdaterCase kUpdaterCases[] = {
    {"return select(2, pcall(ax.AssetsManagerEx.new, ax.AssetsManagerEx, 'a', 'b'))",
     "ax.AssetsManagerEx:AssetsManagerEx has wrong number of arguments: 2, was expecting 3 \n"},
    {"return select(2, pcall(ax.AssetsManagerEx.create, ax.AssetsManagerEx))",
     "ax.AssetsManagerEx:create has wrong number of arguments: 0, was expecting 3\n "},
    {"return axlua.type(am), am:getStoragePath() == STORE, am:getState(), math.type(am:getState())",
     "ax.AssetsManagerEx|true|0.0|float"},
    {"return am:setVerifyCallback(function() error('called') end) == am, "
     "am:setVersionCompareHandle(print) == am",
     "true|true"},
    {"return select(2, pcall(am.setVerifyCallback, am))",
     "ax.AssetsManagerEx:setVerifyCallback has wrong number of arguments: 0, was expecting 1 \n"},
    {"return am:setMaxConcurrentTask(-5):getMaxConcurrentTask()", "-5.0"},
    {"return select(2, pcall(am.setMaxConcurrentTask, am, {}))",
     "invalid arguments in function 'lua_ax_extension_AssetsManagerEx_setMaxConcurrentTask'"},
    {"return select(2, pcall(ax.AssetsManager.create, ax.AssetsManager, 'a', 'b', 'c'))",
     "ax.AssetsManager:create has wrong number of arguments: 3, was expecting 6\n "},
    {"local a = ax.AssetsManager:create('p', 'v', '', 1, 2, 3) return axlua.type(a), a:getPackageUrl(), "
     "a:getVersionFileUrl()",
     "ax.AssetsManager|p|v"},
    {"local a = ax.AssetsManager:new('pkg') return a:getPackageUrl(), '[' .. a:getVersionFileUrl() .. "
     "a:getStoragePath() .. ']', '[' .. ax.AssetsManager:new():getPackageUrl() .. ']'",
     "pkg|[]|[]"},
    {"return select(2, pcall(ax.AssetsManager.new, ax.AssetsManager, 'a', 'b', 'c', 'd'))",
     "ax.AssetsManager:AssetsManager has wrong number of arguments: 4, was expecting 0 \n"},
    {"local a = ax.AssetsManager:new() local t = a:setConnectionTimeout(7):getConnectionTimeout() "
     "return t, a:setPackageUrl(nil):getPackageUrl() == ''",
     "7.0|true"},
    {"local e = ax.EventAssetsManagerEx:new('ev', nil, 3) return tostring(e:getAssetsManagerEx()), "
     "e:getPercent(), '[' .. e:getMessage() .. e:getAssetId() .. ']', e:getEventCode(), "
     "math.type(e:getCURLECode()), axlua.type(e)",
     "nil|0.0|[]|3.0|float|ax.EventAssetsManagerEx"},
    {"local e = ax.EventAssetsManagerEx:new('ev', am, 5, 12.5, 50, 'id', 'msg', 7, 8) return "
     "e:getAssetsManagerEx() == am, e:getPercent(), e:getPercentByFile(), e:getAssetId(), e:getMessage(), "
     "e:getCURLECode(), e:getCURLMCode()",
     "true|12.5|50.0|id|msg|7.0|8.0"},
    {"return select(2, pcall(ax.EventAssetsManagerEx.new, ax.EventAssetsManagerEx, 'e', am, 3, {}))",
     "invalid arguments in function 'lua_ax_extension_EventAssetsManagerEx_constructor'"},
    {"return select(2, pcall(ax.EventAssetsManagerEx.new, ax.EventAssetsManagerEx, 'e', am))",
     "ax.EventAssetsManagerEx:EventAssetsManagerEx has wrong number of arguments: 2, was expecting 3 \n"},
    {"local l = ax.EventListenerAssetsManagerEx:new() return axlua.type(l), type(l:init(am, print)), "
     "select(2, pcall(l.init, l, am))",
     "ax.EventListenerAssetsManagerEx|boolean|ax.EventListenerAssetsManagerEx:init has wrong number of "
     "arguments: 1, was expecting 2 \n"},
    {"return select(2, pcall(ax.EventListenerAssetsManagerEx.new, ax.EventListenerAssetsManagerEx, 1))",
     "ax.EventListenerAssetsManagerEx:EventListenerAssetsManagerEx has wrong number of arguments: 1, was "
     "expecting 0 \n"},
};

TEST_F(UpdaterBindingsTest, UpdaterTablesAnswerAsTheyArePublished)
{
    run("am = ax.AssetsManagerEx:create('m', BASE, STORE) am:retain()");
    for (const UpdaterCase& c : kUpdaterCases)
        EXPECT_EQ(run(c.code), c.expected) << c.code;
}

// A check from a script reaches "update available" over the served root; the local manifest
// is the shipped one as Python's json reads it, and the manifests' search paths are arrays.
TEST_F(UpdaterBindingsTest, ACheckFromAScriptReachesUpdateAvailable)
{
    serve("m", "1.0.2", "");
    ship("m", "1.0.1", "");
    const std::string shipped =
        python("import json\nprint(json.load(open('vk_m_project.manifest'))['version'])");
    EXPECT_EQ(run("am = ax.AssetsManagerEx:create('m', BASE, STORE) am:retain() am:setVerifyCallback(print) "
                  "return am:checkUpdate() == am"),
              "true");
    ASSERT_TRUE(pump([&] { return run("return am:getState()") == "7.0"; })) << run("return am:getState()");
    EXPECT_EQ(run("return am:getLocalManifest():getVersion()"), shipped);
    EXPECT_EQ(
        run("local m = am:getRemoteManifest() return axlua.type(m), m:getVersion(), m:isVersionLoaded(), "
            "type(m:getSearchPaths()), math.type(next(am:getLocalManifest():getSearchPaths()))"),
        "ax.Manifest|1.0.2|true|table|integer");
}

} // namespace
