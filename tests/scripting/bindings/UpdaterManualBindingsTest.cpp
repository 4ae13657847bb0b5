// The updaters' hand-written members from scripts: the package updater's Lua delegate
// against a served version file and zip package, and the hot-update listener with a Lua
// function against a served module.
#include "engine/base/Director.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/UserDefault.h"
#include "game/resources/AssetsManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "tests/game/resources/HotUpdateTestSupport.h"
#include "tests/scripting/bindings/ManualFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::test::evalJoined;

class UpdaterManualBindingsTest : public vorn::test::HotUpdateTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(HotUpdateTest::SetUp());
        ax::UserDefault::destroyInstance();
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        lua_module_register(L);
        // Nested files without folder entries, as the zip package updater tests serve them.
        python("import zipfile\nwith zipfile.ZipFile('www/pkg.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
               "    z.writestr('top.txt', 'top')\n    z.writestr('a/b/c.txt', 'deep')\n"
               "    z.writestr('a/d.txt', 'a' * 20000)\n");
        dir.write("www/version.txt", "2");
        run("R = debug.getregistry() PKG = '" + nginx->url("/pkg.zip") + "' VER = '" +
            nginx->url("/version.txt") + "' STORE = '" + storage + "' BASE = '" + base + "'");
    }
    void TearDown() override
    {
        run("if am then am:release() am = nil end collectgarbage()");
        drainPool();
        ax::ScriptEngineManager::destroyInstance();
        drainPool();
        ax::UserDefault::destroyInstance();
        HotUpdateTest::TearDown();
        // The updaters and the listeners reached the Director, which made one.
        ax::Director::destroyInstance();
    }
    std::string run(const std::string& code) const { return evalJoined(L, code); }

    // The handler functions the Lua stack holds.
    int handlerCount() const
    {
        return std::stoi(run(
            "local n = 0 for _ in pairs(R['axluafix_refid_function_mapping']) do n = n + 1 end return n"));
    }

    // The package's entries as `unzip -l` lists them, with the folders they imply, sorted.
    std::string packageTree() const
    {
        return python("import subprocess\nout = set()\n"
                      "lines = subprocess.run(['unzip', '-l', 'www/pkg.zip'], capture_output=True, "
                      "text=True, check=True).stdout.splitlines()\n"
                      "for line in lines[3:-2]:\n    name = line.split()[-1]\n    parts = name.split('/')\n"
                      "    for i in range(1, len(parts) + 1):\n        out.add('/'.join(parts[:i]))\n"
                      "print(' '.join(sorted(out)))");
    }

    // The package updater in the global am.
    ax::extension::AssetsManager* updater() const
    {
        lua_getglobal(L, "am");
        auto* manager = static_cast<ax::extension::AssetsManager*>(axlua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        return manager;
    }

    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

// Globals: am, a package updater; f, a function.
TEST_F(UpdaterManualBindingsTest, RowsAnswerBadCountsReceiversAndKinds)
{
    run("am = ax.AssetsManager:create(PKG, VER, STORE, 0, 0, 0) am:retain() f = function() end "
        "amx = ax.AssetsManagerEx:create('m', BASE, STORE) amx:retain()");
    struct Case
    {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"return select(2, pcall(am.setDelegate, am, f))",
         "ax.AssetsManager:setDelegate has wrong number of arguments: 1, was expecting 2\n"},
        {"return select(2, pcall(am.setDelegate, am, f, 0, 1))",
         "ax.AssetsManager:setDelegate has wrong number of arguments: 3, was expecting 2\n"},
        {"return select(2, pcall(am.setDelegate, ax.Node:create(), f, 0))",
         "invalid 'cobj' in function 'axlua_Extension_AssetsManager_setDelegate'"},
        {"return select(2, pcall(ax.EventListenerAssetsManagerEx.create, ax.EventListenerAssetsManagerEx, "
         "amx))",
         "create has wrong number of arguments: 1, was expecting 2 \n"},
        {"local l = ax.EventListenerAssetsManagerEx:create(amx, f) return axlua.type(l), l:checkAvailable()",
         "ax.EventListenerAssetsManagerEx|true"},
        {"local l = ax.EventListenerAssetsManagerEx:create(ax.Node:create(), f) return l:checkAvailable()",
         "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.code), c.expected) << c.code;
    // Wrong counts and kinds that name no handler kind leave the manager without a delegate;
    // a fractional index is truncated, and later rows reuse the first delegate.
    EXPECT_EQ(
        run("am:setDelegate(f, 0 / 0) am:setDelegate(f, math.huge) am:setDelegate(f, -2 ^ 40) return 1"),
        "1");
    EXPECT_EQ(updater()->getUserObject(), nullptr);
    run("am:setDelegate(f, 0.9)");
    ax::Object* delegate = updater()->getUserObject();
    ASSERT_NE(delegate, nullptr);
    EXPECT_NE(ax::ScriptHandlerMgr::getInstance()->getObjectHandler(
                  delegate, ax::ScriptHandlerMgr::HandlerType::ASSETS_MANAGER_PROGRESS),
              0);
    run("am:setDelegate(f, 2)");
    EXPECT_EQ(updater()->getUserObject(), delegate);
    EXPECT_NE(ax::ScriptHandlerMgr::getInstance()->getObjectHandler(
                  delegate, ax::ScriptHandlerMgr::HandlerType::ASSETS_MANAGER_ERROR),
              0);
    EXPECT_TRUE(capture.contains("ax.AssetsManager:setDelegate: the kind index inf names no handler kind"))
        << capture.text();
    EXPECT_TRUE(capture.contains("ax.EventListenerAssetsManagerEx:create: the manager is a userdata, not an "
                                 "ax.AssetsManagerEx"))
        << capture.text();
    run("amx:release() amx = nil");
}

// p, s and e as kinds 0 to 2: integer percents up to 100, one success once the tree is the
// package's, and on a second run the already-current error. Releasing the manager leaves
// none of the three functions behind, and the function given to create never hears a report.
TEST_F(UpdaterManualBindingsTest, LuaDelegateHearsProgressSuccessAndError)
{
    const int before = handlerCount();
    EXPECT_EQ(run("built, percents, successes, errors = 0, {}, {}, {} "
                  "am = ax.AssetsManager:create(PKG, VER, STORE, function() built = built + 1 end, "
                  "function() built = built + 1 end, function() built = built + 1 end) am:retain() "
                  "am:deleteVersion() "
                  "am:setDelegate(function(p) percents[#percents + 1] = math.type(p) .. ' ' .. p end, 0) "
                  "am:setDelegate(function(...) successes[#successes + 1] = select('#', ...) end, 1) "
                  "am:setDelegate(function(code) errors[#errors + 1] = code end, 2) "
                  "return am:checkUpdate()"),
              "true");
    ASSERT_TRUE(
        pump([&] { return run("return #successes + #errors > 0") == "true" && !updater()->isBusy(); }))
        << capture.text();
    EXPECT_EQ(run("return #errors, table.concat(successes, ','), percents[#percents]"), "0|0|integer 100");
    EXPECT_EQ(run("for _, p in ipairs(percents) do if p:sub(1, 8) ~= 'integer ' then return p end end "
                  "return #percents > 0"),
              "true");
    EXPECT_EQ(listTree(storage), packageTree());

    EXPECT_EQ(run("return am:checkUpdate()"), "true");
    ASSERT_TRUE(pump([&] { return run("return #errors > 0") == "true" && !updater()->isBusy(); }));
    EXPECT_EQ(run("return table.concat(errors, ','), #successes, built"), "2|1|0");

    // The manager goes with its delegate: the built one and the Lua one each once.
    EXPECT_EQ(run("am:release() am = nil collectgarbage() return 'released'"), "released");
    drainPool();
    EXPECT_EQ(handlerCount(), before);
}

// A script that replaces the manager's user object leaves the manager reporting to a live
// Lua delegate: the bridge holds it until the manager leaves Lua.
TEST_F(UpdaterManualBindingsTest, ReplacedUserObjectLeavesTheDelegateLive)
{
    const int before = handlerCount();
    run("successes = 0 am = ax.AssetsManager:new(PKG, VER, STORE) am:retain() am:deleteVersion() "
        "am:setDelegate(function() successes = successes + 1 end, 1) am:setUserObject(ax.Node:create())");
    drainPool();
    run("collectgarbage()");
    EXPECT_EQ(run("return am:checkUpdate()"), "true");
    ASSERT_TRUE(pump([&] { return run("return successes") == "1" && !updater()->isBusy(); }))
        << capture.text();
    EXPECT_EQ(handlerCount(), before + 1);
    EXPECT_EQ(run("am:release() am = nil collectgarbage() return 'released'"), "released");
    drainPool();
    EXPECT_EQ(handlerCount(), before);
}

// The Lua listener hears the served module's events under "ax.EventAssetsManagerEx", in the
// order a native listener of the same manager hears them.
TEST_F(UpdaterManualBindingsTest, LuaListenerHearsTheHotUpdateEventsInOrder)
{
    serve("m", "1.0.2", "");
    ship("m", "1.0.1", "");
    std::vector<vorn::test::UpdateEvent> events;
    ax::extension::AssetsManagerEx* manager = makeManager("m", events);
    ax::LuaEngine::getInstance()->getLuaStack()->pushObject(manager, "ax.AssetsManagerEx");
    lua_setglobal(L, "amx");
    EXPECT_EQ(run("codes, types = {}, {} l = ax.EventListenerAssetsManagerEx:create(amx, function(e) "
                  "codes[#codes + 1] = math.floor(e:getEventCode()) types[axlua.type(e)] = true end) "
                  "ax.Director:getInstance():getEventDispatcher():addEventListenerWithFixedPriority(l, 2) "
                  "amx:checkUpdate() return 'checking'"),
              "checking");
    ASSERT_TRUE(pump([&] { return sawCode(events, 3) || sawCode(events, 0) || sawCode(events, 1); }));
    std::string want;
    for (const vorn::test::UpdateEvent& event : events)
        want += (want.empty() ? "" : ",") + std::to_string(event.code);
    EXPECT_EQ(run("local t = {} for k in pairs(types) do t[#t + 1] = k end "
                  "return table.concat(codes, ','), table.concat(t, ',')"),
              want + "|ax.EventAssetsManagerEx");
    EXPECT_TRUE(sawCode(events, 3)) << want;
    run("ax.Director:getInstance():getEventDispatcher():removeEventListener(l) l = nil amx = nil");
}

} // namespace
