// The game world's and resource manager's classes from scripts after a full start-up: the
// count and conversion texts of each table, results by math.type, the callbacks against a
// served tree, cached textures and map files written by Python's struct, and the label
// ownership between Lua and the batches.
#include "engine/2d/Scene.h"
#include "engine/base/FileLogger.h"
#include "engine/base/ScriptEngineManager.h"
#include "game/shell/WinConfig.h"
#include "game/world/AtlasBuilder.h"
#include "game/world/GameScene.h"
#include "game/world/MapDataCache.h"
#include "game/world/VKMapNameCache.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/shell/AppLuaFunctions.h"
#include "tests/game/world/WorldResourcesTestSupport.h"
#include "tests/game/world/WorldTestSupport.h"
#include "tests/scripting/bindings/ManualFixture.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace
{

using vorn::test::evalJoined;
using vorn::test::shellQuote;

// Run as the Lua global F in SetUp. The rows that make a batch from F call methods on the result,
// and an unreadable font file gives nil (the none.ttf row), so the label tests need this font at
// this path.
const char* const kGameFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One row of a table test: a Lua chunk and the exact text of its results. Several results are
// joined by '|', and a Lua float keeps its '.0', so "return 1.0, true" has to be written as
// "1.0|true".
struct GameCase
{
    // Either one return statement or statements that end in one. Its locals end with the chunk,
    // but globals it sets and singletons it touches stay for the rows after it.
    const char* code;
    // Compared in full, including the blanks and the line break that end a wrong-count text.
    const char* expected;
};

// Adds a Lua engine with the bindings registered on top of the base fixture. A test drives native
// code through run and steps frames from C++, so a callback that fires later has to leave its
// result in a Lua global for the next run to read.
class GameWorldBindingsTest : public vorn::test::WorldResourcesTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns only from that function. The macro makes
        // this one stop as well, so no Lua state is built on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(WorldResourcesTest::SetUp());
        WinConfig::gamePlatform = false;
        engine = ax::LuaEngine::getInstance();
        // The manager takes over the engine here, which is why TearDown ends it through
        // destroyInstance and never deletes the pointer itself.
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        lua_module_register(L);
        registerAppLuaFunctions(L);
        // Both paths are pasted between single quotes, so neither may contain a quote or a
        // backslash. The chunks join file names straight to W, as in W .. 'icon.png', so the path
        // has to end with its separator.
        run("F = '" + std::string(kGameFont) + "' W = '" + _dir.path() + "'");
    }
    // The order runs from users to used: the Lua state, then the running scene, then objects
    // waiting in the autorelease pool, then the singletons, and the base fixture last.
    void TearDown() override
    {
        // The Lua state goes first: its labels and callbacks let go while their batches live.
        ax::ScriptEngineManager::destroyInstance();
        // L pointed into the state that has just been closed, so run must not be called from here
        // on.
        engine = nullptr;
        // The Director switches scenes at the next frame, so the frame call below is what takes a
        // game scene left by the test off the stage. Without it the singletons would be destroyed
        // under a scene that still runs.
        _director->replaceScene(_scene);
        frame();
        // Drops the last references of objects that the chunks created and nothing else kept,
        // before the caches they may use are destroyed.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::AtlasBuilder::DestroyInstance();
        MapDataCache::DestroyInstance();
        VKMapNameCache::DestroyInstance();
        WorldResourcesTest::TearDown();
    }

    // Every chunk runs in the same state L, so a global set by one call is there for the next one
    // in the same test.
    std::string run(const std::string& code) const { return evalJoined(L, code); }

    // Runs the rows in table order and steps no frame between them. A row sees what earlier rows
    // did to G, S, M or a singleton, so moving or inserting a row can change later answers.
    void runCases(const GameCase* cases, size_t count) const
    {
        // EXPECT rather than ASSERT: a wrong row is reported with its code and the remaining rows
        // still run.
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(run(cases[i].code), cases[i].expected) << cases[i].code;
    }

    // The functions that scripts have handed to native code and not released.
    int storedFunctions() const
    {
        // Counts the entries with pairs, so gaps between the keys do not matter, and a table that
        // does not exist yet counts as 0. The result includes functions stored for other reasons,
        // so callers compare it with an earlier count instead of a fixed number.
        return std::stoi(
            run("local n = 0 for _ in pairs(debug.getregistry()['axluafix_refid_function_mapping'] "
                "or {}) do n = n + 1 end return n"));
    }

    // A game scene running in the Director, as the global scene.
    ax::GameScene* runningScene()
    {
        // While one game scene exists, GameScene:create answers nil (the first row of the scene
        // table), so a test can call this once per living scene.
        ax::GameScene* scene = ax::GameScene::create();
        // ASSERT macros work only in functions that return void, so this one just records the
        // failure and each caller checks the result again before it goes on.
        EXPECT_NE(scene, nullptr);
        _director->replaceScene(scene);
        // replaceScene only names the next scene. This frame makes it the running one, and it also
        // passes before a test sets its callbacks, so they do not hear it.
        frame();
        return scene;
    }

    // Borrowed: the script engine manager owns it after SetUp.
    ax::LuaEngine* engine = nullptr;
    // Borrowed from the engine's stack and valid until TearDown destroys the engine.
    lua_State* L = nullptr;
};

// VKResourceMgr, the caches and the scene objects (G: the manager).
const GameCase kResourceCases[] = {
    {"return select(2, pcall(VKResourceMgr.GetInstance, VKResourceMgr, 1))",
     "VKResourceMgr:GetInstance has wrong number of arguments: 1, was expecting 0\n "},
    {"return select(2, pcall(VKResourceMgr.DestroyInstance, VKResourceMgr, 1))",
     "VKResourceMgr:DestroyInstance has wrong number of arguments: 1, was expecting 0\n "},
    {"return axlua.type(G) .. ' ' .. tostring(G == VKResourceMgr:GetInstance())", "VKResourceMgr true"},
    {"local f = function() end return G:SetInitCall(f) == f", "true"},
    {"return select(2, pcall(G.SetInitCall, G))",
     "VKResourceMgr:SetInitCall has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(G.InitManifest, G, {}, '', 0))",
     "invalid arguments in function 'lua_VKResourceMgr_VKResourceMgr_InitManifest'"},
    {"return select(2, pcall(G.SetAtlasLoad, G, 'a', 1))",
     "invalid arguments in function 'lua_VKResourceMgr_VKResourceMgr_SetAtlasLoad'"},
    {"return select(2, pcall(G.DownloadMap, G))",
     "VKResourceMgr:DownloadMap has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(G.IsReadyForDynamicDownload, {}))",
     "invalid 'cobj' in function 'lua_VKResourceMgr_VKResourceMgr_IsReadyForDynamicDownload'"},
    {"return G:SetAtlasLoad('a', true) == G and G:UnloadMap('a') == G", "true"},
    {"return G:IsReadyForDynamicDownload(), G:CheckFileExist(W .. 'none')", "false|false"},
    {"local c = VKMapNameCache:GetInstance() return axlua.type(c) .. ' [' .. c:GetMapNameTiles(1, 2) .. ']'",
     "VKMapNameCache []"},
    {"local c = VKMapNameCache:GetInstance() return select(2, pcall(c.GetMapNameTiles, c, {}, 1))",
     "invalid arguments in function 'lua_VKMapNameCache_VKMapNameCache_GetMapNameTiles'"},
    {"local c = VKPlistFramesCache:GetInstance() c:AddFramesCache('a', 3) local r = c:AddFramesCache('a', 4) "
     "return r, c:GetFramesCount('a'), math.type(c:GetFramesCount('b'))",
     "true|4.0|float"},
    {"return select(2, pcall(VKPlistFramesCache.GetInstance, VKPlistFramesCache, 2))",
     "VKPlistFramesCache:GetInstance has wrong number of arguments: 1, was expecting 0\n "},
    {"return tostring(VKMiniMap:create('')), VKMiniMap:create('m.png'):init('')", "nil|false"},
    {"local m = VKMiniMap:create('m.png') return m:SetData(nil) == m, m:SetData(m:GetData()) == m, "
     "type(m:GetData()), select(2, pcall(m.SetData, m, 1))",
     "true|true|userdata|invalid arguments in function 'lua_VKMiniMap_VKMiniMap_SetData'"},
    {"local m = VKMiniMap:create('m.png') return select(2, pcall(m.SetData, m))",
     "VKMiniMap:SetData has wrong number of arguments: 0, was expecting 1 \n"},
    {"local m = VKMiniMap:create('m.png') return m:SetLuaReadyHandler(0) == m, "
     "select(2, pcall(m.SetLuaErrorHandler, m, {}))",
     "true|invalid arguments in function 'lua_VKSceneObject_VKSceneObject_SetLuaErrorHandler'"},
    {"local m = VKMiniMap:create('m.png') return select(2, pcall(m.SetReadyCall, m, 1, 2))",
     "VKSceneObject:SetReadyCall has wrong number of arguments: 2, was expecting 1 \n"},
    {"return select(2, pcall(VKPlistImageGroup.new, VKPlistImageGroup, 1))",
     "VKPlistImageGroup:VKPlistImageGroup has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(VKPlistImageGroup.create, VKPlistImageGroup))",
     "VKPlistImageGroup:create has wrong number of arguments: 0, was expecting 1\n "},
    {"local g = VKPlistImageGroup:create(print) return g:SetData(7), g:SetCallBackData(7) == g, g:init({}), "
     "g:SetAsyncLoadCall(1) == g, g:Clear()",
     "7|true|true|true|true"},
    {"local g = VKPlistImageGroup:new() g:AddPlistFile('b.plist') g:AddPlistFile('a.plist') "
     "g:AddPlistFile('b.plist') local t = g:GetPlistFileNames() return #t, t[1], t[2], math.type(next(t))",
     "2|a.plist|b.plist|integer"},
    {"local g = VKPlistImageGroup:new() return select(2, pcall(g.SetLuaHandler, g, {}))",
     "invalid arguments in function 'lua_VKPlistImageGroup_VKPlistImageGroup_SetLuaHandler'"},
};

// The endings of the count texts differ by kind: functions called on the class, such as
// GetInstance or create, end in "0\n ", while methods and constructors end in "0 \n". The counts
// leave out self, so pcall(G.SetInitCall, G) reports 0 arguments. A new row needs the ending of
// its own kind.
TEST_F(GameWorldBindingsTest, ResourceManagerCachesAndSceneObjectsAnswerAsTheirTablesSay)
{
    vorn::test::LogCapture log;
    // G has to be global because each row is a chunk of its own. One row also checks that
    // GetInstance gives back this same box.
    run("G = VKResourceMgr:GetInstance()");
    // Two results are easy to misread. Adding b.plist, a.plist and b.plist again gives 2 names in
    // sorted order, since duplicates fold together. The frame count for 'a' set to 3 and then 4
    // reads 4.0: the later value wins and counts arrive as floats, even for the unknown name 'b'.
    runCases(kResourceCases, std::size(kResourceCases));
}

// The animation sprite, the labels, the atlas builder and the fix-ups.
const GameCase kSpriteAndLabelCases[] = {
    {"return tostring(rawget(_G, 'VKAnimationAciton')), axlua.type(ax.VKAnimationAciton:create(1, 2, 3))",
     "nil|VKAnimationAciton"},
    {"return select(2, pcall(ax.VKAnimationAciton.create, ax.VKAnimationAciton, 1))",
     "VKAnimationAciton:create has wrong number of arguments: 1, was expecting 6\n "},
    {"local a = ax.VKAnimationAciton:create(1, 2, 3) return select(2, pcall(a.Play, a, 0.1, 1, 2, 3))",
     "VKAnimationAciton:Play has wrong number of arguments: 4, was expecting 3 \n"},
    {"local a = ax.VKAnimationAciton:create(1, 2, 3) return select(2, pcall(a.Play, a, 1, 2, 3, 4, 5, {}))",
     "invalid arguments in function 'lua_VKAnimationAciton_VKAnimationAciton_Play'"},
    {"local a = ax.VKAnimationAciton:create(1, 2, 3) return select(2, pcall(a.InitAction, a, 1))",
     "VKAnimationAciton:InitAction has wrong number of arguments: 1, was expecting 3 \n"},
    {"local a = ax.VKAnimationAciton:create(1, 2, 3) return a:InitAction(2, 3), a:InitAction(2, 3, 1, 1)",
     "false|false"},
    {"local a = ax.VKAnimationAciton:create(1, 2, 3) return select(2, pcall(a.setFirstType, a, 1))",
     "invalid arguments in function 'lua_VKAnimationAciton_VKAnimation_setFirstType'"},
    // A fresh sprite shows no picture of its own yet, so no point is a click on it.
    {"local a = ax.VKAnimationAciton:create(1, 2, 3) return a:setFirstType(true) == a, a:setGray(true) == a, "
     "a:setIsPauseLastFrame(true):GetIsPauseLastFrame(), a:isClick(-40, 0), a:isClick(41, 0)",
     "true|true|true|false|false"},
    {"local a = ax.VKAnimationAciton:create(1, 2, 3) return select(2, pcall(a.setGray, a))",
     "VKAnimationAciton:setGray has wrong number of arguments: 0, was expecting 1 \n"},
    {"local a = ax.VKAnimationAciton:create(1, 2, 3) return select(2, pcall(a.SetAnimationFinishCall, a))",
     "VKAnimationAciton:SetAnimationFinishCall has wrong number of arguments: 0, was expecting 1 \n"},
    {"local l = CustomLabel:new() local h = l:getLineHeight() return h, math.type(h), l:isVisible(), "
     "l:getZOrder(), axlua.type(l)",
     "-1.0|float|true|0.0|ax.CustomLabel"},
    {"return select(2, pcall(CustomLabel.create, CustomLabel, 1))",
     "ax.CustomLabel:create has wrong number of arguments: 1, was expecting 0\n "},
    {"return select(2, pcall(CustomLabel.new, CustomLabel, 1))",
     "ax.CustomLabel:CustomLabel has wrong number of arguments: 1, was expecting 0 \n"},
    {"local l = CustomLabel:new() return select(2, pcall(l.setPosition, l, 1))",
     "ax.CustomLabel:setPosition has wrong number of arguments: 1, was expecting 2 \n"},
    {"local l = CustomLabel:new() return select(2, pcall(l.setPosition, l, {}, 1))",
     "invalid arguments in function 'lua_CustomLabel_CustomLabel_setPosition'"},
    {"local l = CustomLabel:new() return select(2, pcall(l.isValidNode, l, 1))",
     "invalid arguments in function 'lua_CustomLabel_CustomLabel_isValidNode'"},
    {"local l = CustomLabel:new() return select(2, pcall(l.setTextAction, l, l)), l:setTextAction(nil) == l",
     "invalid arguments in function 'lua_CustomLabel_CustomLabel_setTextAction'|true"},
    {"local l = CustomLabel:new() return l:bindAction(nil), l:isValidNode(nil), l:removeFromParent(), "
     "l:bindAction(ax.Node:create(), {x = 1, y = 2}), l:isBindAction(), l:unbindAction(), l:isBindAction()",
     "false|false|false|true|true|true|false"},
    {"local l = CustomLabel:new() l:setContentDirty(false) l:setPosition(0, 0) local a = l:getContentDirty() "
     "l:setContentDirty(false) l:setPosition(0, 0) return a, l:getContentDirty()",
     "true|false"},
    {"local l = CustomLabel:new() l:setPosition(3, 4) local p = l:getPosition() local s = l:getContentSize() "
     "return p.x, p.y, l:getPositionX(), s.width",
     "3.0|4.0|3.0|0.0"},
    {"return select(2, pcall(AtlasBuilder.GetInstance, AtlasBuilder, 1))",
     "AtlasBuilder:GetInstance has wrong number of arguments: 1, was expecting 0\n "},
    {"local a = AtlasBuilder:GetInstance() return select(2, pcall(a.genAtlasSprite, a, {}))",
     "invalid arguments in function 'lua_CustomTexture_AtlasBuilder_genAllAtlasPng'"},
    {"local a = AtlasBuilder:GetInstance() return select(2, pcall(a.genAtlasSprite, a))",
     "AtlasBuilder:genAtlasSprite has wrong number of arguments: 0, was expecting 1 \n"},
    {"local a = AtlasBuilder:GetInstance() return select('#', a:clearAtlas()), "
     "tostring(a:genAtlasSprite(W .. 'none.png'))",
     "0|nil"},
    {"return FixUIUtils:fixCSB(nil) == FixUIUtils, FixUIUtils:stretchHeight(ax.Node:create()) == FixUIUtils",
     "true|true"},
    {"return select(2, pcall(FixUIUtils.fixCSB, FixUIUtils))",
     "FixUIUtils:fixCSB has wrong number of arguments: 0, was expecting 1\n "},
    {"return select(2, pcall(FixUIUtils.stretchWidth, FixUIUtils, 1))",
     "invalid arguments in function 'lua_FixUIUtils_FixUIUtils_stretchWidth'"},
    {"return select(2, pcall(LabelBatchNode.create, LabelBatchNode, F))",
     "ax.LabelBatchNode:create has wrong number of arguments: 1, was expecting 2\n "},
    {"return tostring(LabelBatchNode:create(W .. 'none.ttf', 20)), LabelBatchNode:new():init(W .. "
     "'none.ttf', 20)",
     "nil|false"},
    {"local b = LabelBatchNode:create(F, 20) local l = CustomLabel:new() return b:addLabel(l), "
     "b:hasLabel(l), "
     "b:addLabel(l), b:hasLabel(nil), b:addLabel(nil), b:removeLabel(nil)",
     "true|true|false|false|false|false"},
    {"local b = LabelBatchNode:create(F, 20, 0) local m = b:getSelfCameraMask() return math.type(m), "
     "b:sortLabels(), tostring(b:getFontAtlas()), b:transformVector(nil)",
     "float|false|nil|false"},
    {"local b = LabelBatchNode:create(F, 20) return select(2, pcall(b.transformVector, b, {x = 1, y = 2, z = "
     "3, "
     "w = 4}))",
     "invalid arguments in function 'lua_LabelBatchNode_LabelBatchNode_transformVector'"},
    {"local b = LabelBatchNode:create(F, 20) return select(2, pcall(b.getLetterDefinitionForChar, b, 65, "
     "{}))",
     "invalid arguments in function 'lua_LabelBatchNode_LabelBatchNode_getLetterDefinitionForChar'"},
    {"local b = LabelBatchNode:create(F, 20) return select(2, pcall(b.draw, b, "
     "ax.Director:getInstance():getRenderer(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 0))",
     "invalid arguments in function 'lua_LabelBatchNode_LabelBatchNode_draw'"},
    {"return axlua.type(JWCustomView:create()), select(2, pcall(JWCustomView.new, JWCustomView, 1))",
     "JWCustomView|JWCustomView:JWCustomView has wrong number of arguments: 1, was expecting 0 \n"},
};

// The expected texts can't be derived from the Lua names. A bad argument to setFirstType names a
// function of VKAnimation, one to genAtlasSprite names genAllAtlasPng, and the count in a text is
// not the whole range accepted: InitAction with 1 argument says it expects 3, yet 2 and 4 both
// work.
TEST_F(GameWorldBindingsTest, SpritesLabelsAtlasAndFixUpsAnswerAsTheirTablesSay)
{
    vorn::test::LogCapture log;
    // Some rows hang on one detail. The matrix given to draw has 15 numbers where 16 are needed,
    // so it is refused. A label put at (0, 0) turns dirty the first time although that is where it
    // already seems to be, and stays clean when the same position is set again, hence
    // "true|false".
    runCases(kSpriteAndLabelCases, std::size(kSpriteAndLabelCases));
}

// The scene, its render groups and the map (S: the running game scene, M: a map in it).
const GameCase kSceneAndMapCases[] = {
    {"return axlua.type(S), axlua.type(GameScene:GetGameScene()), tostring(GameScene:create())",
     "ax.GameScene|ax.GameScene|nil"},
    {"return select(2, pcall(S.resetSceneCamera, S, true, 1))",
     "ax.GameScene:resetSceneCamera has wrong number of arguments: 2, was expecting 0 \n"},
    {"return S:resetSceneCamera() == S, S:resetSceneCamera(false) == S, tostring(S:getSceneCamera())",
     "true|true|nil"},
    {"return S:countNodes(nil) == S:countNodes(S), S:countNodes(ax.Node:create())", "true|1.0"},
    {"local g = S:ensureRenderGroup(7) return axlua.type(g), g:getGroupID(), "
     "tostring(S:ensureRenderGroup(-1)), "
     "S:getRenderGroup(7) == g, tostring(S:getRenderGroup(8))",
     "ax.RenderGroup|7.0|nil|true|nil"},
    {"return RenderGroup:new(5):getGroupID(), RenderGroup:create(6):canMove()", "5.0|true"},
    {"return select(2, pcall(RenderGroup.new, RenderGroup))",
     "ax.RenderGroup:RenderGroup has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(RenderGroup.create, RenderGroup))",
     "ax.RenderGroup:create has wrong number of arguments: 0, was expecting 1\n "},
    {"local n = S:printSceneNodes() return n, math.type(n)", "0.0|float"},
    {"return select(2, pcall(S.setUpdateCall, S))",
     "ax.GameScene:setUpdateCall has wrong number of arguments: 0, was expecting 1 \n"},
    {"S:setWorldSize({width = 10, height = 20}) local w = S:getWorldSize() local v = S:getWorldScale() "
     "return w.width, w.height, v.x, v.y",
     "10.0|20.0|1.0|1.0"},
    {"S:SetViewRect({x = 1, y = 2, width = 3, height = 4}) local r = S:GetViewRect() return r.x, r.height",
     "1.0|4.0"},
    {"return select(2, pcall(GameMap.create, GameMap, nil))",
     "invalid arguments in function 'lua_VK_GameMap_GameMap_create'"},
    {"local w = M:getLogicWidth() return axlua.type(M), w, math.type(w), M:getCameraScale()",
     "ax.GameMap|0.0|float|1.0"},
    {"return select(2, pcall(M.load, M, 'a', 'b', 1, 2, 3, 4))",
     "ax.GameMap:load has wrong number of arguments: 6, was expecting 7 \n"},
    {"return M:load('maps/none.map', '', {}, nil, 'x', 1, nil)", "true"},
    {"return select(2, pcall(M.getMapNodeInfor, M, 3, 4, 5))",
     "ax.GameMap:getMapNodeInfor has wrong number of arguments: 3, was expecting 2 \n"},
    {"return select(2, pcall(M.getMapNodeInfor, M, {}, 4))",
     "invalid arguments in function 'lua_VK_GameMap_GameMap_getMapNodeInfor'"},
    {"local a, b, c = M:getMapNodeInfor(3, 4) return math.type(a), math.type(b), math.type(c), a + b + c",
     "integer|integer|integer|0"},
    {"return M:findPath({x = 1, y = 1}, {x = 1, y = 1}, 0)", "0.0"},
    {"return select(2, pcall(M.InitGameScene, M, nil))",
     "invalid arguments in function 'lua_VK_GameMap_GameMap_InitGameScene'"},
    {"local p = M:getFindPathPoint(99) return p.x, p.y", "0.0|0.0"},
    {"return M:setMapIsGray(true) == M, M:showDebugLayer(true) == M, M:setIgnoreBlock(true):getIgnoreBlock()",
     "true|true|true"},
};

// Most numbers come back as floats, but the three values of getMapNodeInfor are integers, even on
// a map with nothing loaded. ensureRenderGroup(7) makes the group and getRenderGroup(8) only
// looks, so the latter gives nil; a negative id gives nil from both kinds of use shown here.
TEST_F(GameWorldBindingsTest, SceneGroupsAndMapAnswerAsTheirTablesSay)
{
    vorn::test::LogCapture log;
    // Has to run before the scene is made, since it shows that no global scene exists at the
    // start.
    EXPECT_EQ(run("return tostring(GameScene:GetGameScene())"), "nil");
    ax::GameScene* scene = runningScene();
    ASSERT_NE(scene, nullptr);
    // M is not added to the scene, so retain is what keeps it alive beyond the autorelease pool.
    // The release after the rows is its counterpart.
    run("S = GameScene:GetGameScene() M = GameMap:create(S) M:retain()");
    // The load row passes {}, nil and 'x' where the other tests pass numbers and still answers
    // true, so these arguments are converted leniently. Only their number is checked: six raise
    // the count text, seven are accepted.
    runCases(kSceneAndMapCases, std::size(kSceneAndMapCases));
    run("M:release() M = nil S = nil");
}

// The initialisation callback over a served tree: once with the ready text; a root that
// answers 404 with code 3 (the file log names the address); LoadLocalCacheManifest before it returns; a
// download's one GET.
TEST_F(GameWorldBindingsTest, TheResourceManagerCallsBackAndDownloadsOnce)
{
    vorn::test::LogCapture log;
    using vorn::test::resmgr::ServedTree;
    // Index, version and assets of each channel lie below its webres directory, and the request
    // path checked further down, /off/webres/assets/tex/a.png, follows from this layout.
    const std::string off = tree.www.file("off/webres/");
    const std::string dev = tree.www.file("dev/webres/");
    // Only the off channel lists tex/a.png, and the cache index starts empty, so the texture
    // counts as not there yet. The asset is 64 random bytes and no picture: the test looks at the
    // transfer, not at decoding. The last fragment uses os without importing it, so the import has
    // to stand earlier in the script.
    ServedTree::runPython(
        ServedTree::indexScript(off + "webres_project.bin", {"tex/a.png"}) +
        ServedTree::versionScript(off + "webres_version.manifest", "2") +
        ServedTree::indexScript(dev + "webres_project.bin", {}) +
        ServedTree::versionScript(dev + "webres_version.manifest", "2") +
        ServedTree::indexScript(cacheRoot + "official/webres_cache.bin", {}) +
        "p = " + ServedTree::pyText(off + "assets/tex/a.png") +
        "\nos.makedirs(os.path.dirname(p), exist_ok=True)\nopen(p, 'wb').write(os.urandom(64))\n");
    // The function looks up the global calls each time it runs. That is why later chunks can start
    // afresh with calls = {} without setting the function again. math.type is recorded too, so a
    // code arriving as 0.0 instead of 0 would show.
    run("calls = {} G = VKResourceMgr:GetInstance() G:SetInitCall(function(code, text) calls[#calls + 1] = "
        "math.type(code) .. ' ' .. code .. ' ' .. text end) return G:InitManifest('" +
        tree.base("off") + "', '" + tree.base("dev") + "', 3)");
    // The answer comes from the network, so frames are stepped until the first call is in the
    // list; the chunk itself may return before that.
    ASSERT_TRUE(stepUntil([&] { return run("return #calls") != "0"; }));
    // Thirty more steps give a second call the time to appear. It would add ",integer ..." to the
    // joined text and fail the next comparison.
    for (int i = 0; i < 30; ++i)
        step();
    EXPECT_EQ(run("return table.concat(calls, ',')"),
              "integer 0 init VKResourceMgr for dynamic download res ok!!!");
    // Before InitManifest the same question answers false, as the resource table shows.
    EXPECT_EQ(run("return G:IsReadyForDynamicDownload()"), "true");

    // Ready: the download runs, then the name is there.
    EXPECT_EQ(run("return G:DownloadTexture('tex/a.png')"), "false");
    // The first DownloadTexture answered false and started the transfer. Stepping goes on until
    // the name is known, and only then may the second call answer true.
    ASSERT_TRUE(stepUntil([&] { return run("return G:QuickChek('tex/a.png')") == "true"; }));
    EXPECT_EQ(run("return G:DownloadTexture('tex/a.png')"), "true");
    // Counted after the second DownloadTexture, so a single request also shows that a file already
    // there is not fetched again.
    EXPECT_EQ(tree.requestsFor("/off/webres/assets/tex/a.png", 1).size(), 1u);

    // The local caches: the callback runs inside the binding.
    EXPECT_EQ(run("calls = {} local r = G:LoadLocalCacheManifest() return #calls, r"), "1|true");

    // A root that answers 404: code 3, and the file's address in the file log.
    ax::FileLogger* fileLog = ax::FileLogger::getInstance();
    // The pointer is used right below, so a missing logger has to end the test here.
    ASSERT_NE(fileLog, nullptr);
    fileLog->setLevelMask(15);
    // The log file is read back at the end of this test. With writing put off, the expected line
    // might not be in it yet.
    fileLog->setSynchronous(true);
    // No file was written below "missing", so the request for its version file finds nothing.
    run("calls = {} G:InitManifest('" + tree.base("missing") + "', '', 0)");
    ASSERT_TRUE(stepUntil([&] { return run("return #calls") != "0"; }));
    const std::string failed = run("return calls[1]");
    // rfind with position 0 tests only the start of the text, so whatever follows "file " is left
    // open, and the message is printed if the start differs.
    EXPECT_EQ(failed.rfind("integer 3 download version file ", 0), 0u) << failed;
    EXPECT_NE(vorn::test::TempDir::read(fileLog->getCurrentFilePath())
                  .find("/missing/webres/webres_version.manifest"),
              std::string::npos);
    // Clears the stored Lua function while its state still exists, so the manager holds none when
    // TearDown closes that state.
    run("G:SetInitCall(nil)");
}

// A cached mini-map is ready at once: LoadResource calls the function with the map itself
// (as a VKMiniMap) and its name before it returns. A group whose sheets are in the texture
// cache calls its function with (true, datum) inside CheckRes.
TEST_F(GameWorldBindingsTest, SceneObjectsCallBackInsideTheirBindings)
{
    vorn::test::LogCapture log;
    // Needs ImageMagick's convert. The files appear in the test directory, where the cacheTexture
    // calls below look for them.
    sh("convert -size 8x8 xc:red mini.png && convert -size 4x4 xc:blue sheet.png");
    cacheTexture(_dir.file("mini.png"), "scene/mini/m1.png");
    // The cache key is the sheet's .plist name although the file behind it is a picture, and both
    // sheets may share one picture because only the names are looked up.
    cacheTexture(_dir.file("sheet.png"), "sheets/a.plist");
    cacheTexture(_dir.file("sheet.png"), "sheets/b.plist");
    // got is declared before the function so that the function can write to it. The comparison o
    // == m shows that the callback receives the script's own box, not a second one for the same
    // map.
    EXPECT_EQ(
        run("local m = VKMiniMap:create('scene/mini/m1.png') local got m:SetReadyCall(function(o, n) "
            "got = axlua.type(o) .. ' ' .. n .. ' ' .. tostring(o == m) end) local r = m:LoadResource() "
            "return m:IsReady(), got, r"),
        "true|VKMiniMap scene/mini/m1.png true|true");
    // Two sheets give one call, not two: the list holds the single entry "true integer 7". The
    // datum keeps its integer type on the way through native code, and the names come back sorted
    // although b was added first.
    EXPECT_EQ(run("local got = {} local g = VKPlistImageGroup:create(function(ok, d) got[#got + 1] = "
                  "tostring(ok) .. ' ' .. math.type(d) .. ' ' .. d end) g:AddPlistFile('sheets/b.plist') "
                  "g:AddPlistFile('sheets/a.plist') g:SetData(7) local t = g:GetPlistFileNames() "
                  "local r = g:CheckRes() return t[1] .. ' ' .. t[2], table.concat(got, ','), r"),
              "sheets/a.plist sheets/b.plist|true integer 7|true");
    // After init, the function given to create is no longer called.
    EXPECT_EQ(run("local got = 0 local g = VKPlistImageGroup:create(function() got = got + 1 end) "
                  "g:AddPlistFile('sheets/a.plist') g:init(nil) return g:CheckRes(), got"),
              "true|0");
}

// The open 6 x 6 map of the map tests, with one described cell, written by map_file.py.
const char* const kBindingMapSpec =
    R"({"width": 6, "height": 6, "cells": [{"row": 0, "column": 2, "u0": 32768},
    {"row": 1, "column": 2, "u0": 32768}, {"row": 2, "column": 2, "u0": 32768},
    {"row": 3, "column": 2, "u0": 32768}, {"row": 4, "column": 2, "u0": 4660, "u4": 1383, "b8": 200}]})";

// The cells with u0 32768 wall off column 2 in rows 0 to 3, and row 5 stays open. The calls below
// disagree on argument order: getMapNodeInfor takes the column first and then the row, while
// isBlock and the points of findPath take the row first.
TEST_F(GameWorldBindingsTest, AMapLoadsAndAnswersItsCellsAndPaths)
{
    vorn::test::LogCapture log;
    ax::GameScene* scene = runningScene();
    ASSERT_NE(scene, nullptr);
    ax::Data bytes = vorn::test::readData(vorn::test::writeMapFile(_dir, "open.map", kBindingMapSpec));
    // Stored under the very name that load is given, so the map is found in the cache and the
    // callback can run before load returns.
    ASSERT_TRUE(MapDataCache::GetInstance()->Put("maps/open.map", bytes));
    // The scene holds the map through the render group, so no retain and release are needed here,
    // unlike for a map that is only created.
    run("S = GameScene:GetGameScene() M = GameMap:create(S) S:addChildToRenderGroup(M, 500)");
    // r is what load itself returns and got is what the callback heard. They are separate answers:
    // a load can return true whether or not the map can be read.
    EXPECT_EQ(run("local got = {} local r = M:load('maps/open.map', '', 6, 6, 3, 3, function(ok) "
                  "got[#got + 1] = tostring(ok) end) return r, table.concat(got, ',')"),
              "true|true");
    // The cell that Python's struct wrote: its tile, object and animation byte.
    EXPECT_EQ(run("return M:getMapNodeInfor(2, 4)"), "4660|1383|200");
    // (0, 2) is row 0, column 2, one of the walled cells; (5, 2) is row 5, column 2, which the
    // file leaves open. Read the other way round, (0, 2) would be row 2, column 0, a cell the spec
    // does not list.
    EXPECT_EQ(run("return M:isBlock(0, 2), M:isBlock(5, 2), M:getLogicWidth()"), "true|false|6.0");
    // Along the open last row: the goal first, the start last.
    EXPECT_EQ(run("local n = M:findPath({x = 5, y = 0}, {x = 5, y = 3}, 0) local out = {} for i = 0, n do "
                  "local p = M:getFindPathPoint(i) out[#out + 1] = p.x .. ',' .. p.y end return n, "
                  "table.concat(out, ' ')"),
              "3.0|5.0,3.0 5.0,2.0 5.0,1.0 5.0,0.0");
    // A map no channel lists fails.
    EXPECT_EQ(run("local got = {} M:load('maps/unlisted.map', '', 6, 6, 3, 3, function(ok) "
                  "got[#got + 1] = tostring(ok) end) return table.concat(got, ',')"),
              "false");
    // Drops the globals while the scene and its map are still alive.
    run("M = nil S = nil");
}

// The update function hears every stepped frame's delta time; the destroy function runs once
// when the scene goes.
TEST_F(GameWorldBindingsTest, SceneCallbacksHearFramesAndTheEnd)
{
    vorn::test::LogCapture log;
    ax::GameScene* scene = runningScene();
    ASSERT_NE(scene, nullptr);
    // The functions write to the globals dts and ends, since the chunk is over before the first of
    // them runs. Formatting to three decimals gives a fixed text to compare.
    run("dts = {} ends = 0 local s = GameScene:GetGameScene() s:setUpdateCall(function(dt) dts[#dts + 1] = "
        "string.format('%.3f', dt) end) s:setDestroyCall(function() ends = ends + 1 end)");
    // The scheduler is driven directly instead of through frame, so the test chooses the delta
    // times itself. They arrive once each, as 0.250 and 0.500.
    _director->getScheduler()->update(0.25f);
    _director->getScheduler()->update(0.5f);
    EXPECT_EQ(run("return table.concat(dts, ' ')"), "0.250 0.500");
    // nil clears the update function.
    run("GameScene:GetGameScene():setUpdateCall(nil)");
    _director->getScheduler()->update(0.25f);
    // Still the two entries from before: the third update reached no function.
    EXPECT_EQ(run("return #dts"), "2");
    // The scene ends only when its last reference goes. The frame makes the Director switch, the
    // pool gives up what is still waiting there, and the further frame would expose a second call
    // of the destroy function, which has to run once.
    _director->replaceScene(_scene);
    frame();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    frame();
    // The destroy function ran one time, and the global scene is cleared along with the object.
    EXPECT_EQ(run("return ends, tostring(GameScene:GetGameScene())"), "1|nil");
}

// A replaced callback lets its function go: a thousand loads and update functions leave one
// function each.
TEST_F(GameWorldBindingsTest, ReplacedCallbacksReleaseTheirFunctions)
{
    // placeholder
    vorn::test::LogCapture log;
    ax::GameScene* scene = runningScene();
    ASSERT_NE(scene, nullptr);
    run("S = GameScene:GetGameScene() M = GameMap:create(S) M:retain()");
    // Taken after the scene and the map exist, so the differences below come from the three
    // setters alone.
    const int before = storedFunctions();
    run("for i = 1, 1000 do M:load('maps/none.map', '', 6, 6, 3, 3, function() end) end");
    // Of the thousand functions the last one stays stored until another load replaces it; each
    // earlier one was let go. A leak would show as before + 1000.
    EXPECT_EQ(storedFunctions(), before + 1);
    run("for i = 1, 1000 do S:setUpdateCall(function() end) end");
    // Counts add up from here: one for the load, one for the update function, and with the next
    // check one for the manager's function.
    EXPECT_EQ(storedFunctions(), before + 2);
    run("for i = 1, 1000 do VKResourceMgr:GetInstance():SetInitCall(function() end) end");
    EXPECT_EQ(storedFunctions(), before + 3);
    run("S:setUpdateCall(nil) VKResourceMgr:GetInstance():SetInitCall(nil)");
    // nil frees two of the three, so 3 - 2 leaves the load's function, which nothing has replaced
    // yet.
    EXPECT_EQ(storedFunctions(), before + 1);
    run("M:release() M = nil S = nil");
}

// The boxes of a destroyed singleton raise the cobj text; GetInstance gives a new box.
TEST_F(GameWorldBindingsTest, DestroyedSingletonsLeaveNoLiveBoxes)
{
    vorn::test::LogCapture log;
    for (const char* type : {"VKResourceMgr", "VKMapNameCache", "VKPlistFramesCache"})
    {
        SCOPED_TRACE(type);
        const std::string t = type;
        // One method per class, chosen by name, because the expected text is put together from
        // class and method.
        const std::string probe = t == "VKResourceMgr"    ? "IsReadyForDynamicDownload"
                                  : t == "VKMapNameCache" ? "GetMapNameTiles"
                                                          : "GetFramesCount";
        // The method is fetched from the old box after the native object is gone. The extra
        // arguments 1, 1 don't fit every probe, yet the cobj text is expected each time, so the
        // check of the box has to come before the check of the arguments.
        EXPECT_EQ(run("local old = " + t + ":GetInstance() " + t +
                      ":DestroyInstance() local ok, e = pcall(old." + probe + ", old, 1, 1) return ok, e, " +
                      t + ":GetInstance() ~= old"),
                  "false|invalid 'cobj' in function 'lua_" + t + "_" + t + "_" + probe + "'|true");
    }
    // The loop destroyed the manager that the fixture began with, so its pointer is set to the
    // living one before the base TearDown runs.
    mgr = VKResourceMgr::GetInstance();
}

// Lua's labels go only with their boxes; created labels die with their batch, and their boxes
// say so.
TEST_F(GameWorldBindingsTest, EveryLabelIsDestroyedOnceWhoeverTakesItOut)
{
    vorn::test::LogCapture log;
    // Taken out by removeLabel, by its own removeFromParent, or left in a batch that goes.
    EXPECT_EQ(
        run("local b = LabelBatchNode:create(F, 20) local l = CustomLabel:new() b:addLabel(l) "
            "local r = b:removeLabel(l) l:setString('still here') return r, l:getString(), b:hasLabel(l)"),
        "true|still here|false");
    // removeFromParent answers false even though the label does leave its batch, so hasLabel is
    // the result to trust. kept is global so that it outlives this chunk and its batch.
    EXPECT_EQ(run("local b = LabelBatchNode:create(F, 20) kept = CustomLabel:new() b:addLabel(kept) "
                  "local r = kept:removeFromParent() kept:setString('mine') return r, b:hasLabel(kept), "
                  "kept:getString()"),
              "false|false|mine");
    // The batch has to last into the next chunk, so it is retained and held in a global; the label
    // is global because it is used after the batch is gone.
    run("batch = LabelBatchNode:create(F, 20) batch:retain() owned = CustomLabel:new() batch:addLabel(owned) "
        "owned:setString('abc')");
    // Undoes the retain above. What remains is the reference in the autorelease pool, which the
    // next statement drops, and that destroys the batch.
    run("batch:release() batch = nil");
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // The label still takes text, and its line height is back at -1.0, the value of a new label
    // without a batch.
    EXPECT_EQ(run("owned:setString('after') return owned:getString(), owned:getLineHeight()"), "after|-1.0");
    // Collected while still in a live batch: the batch lets go of it.
    EXPECT_EQ(run("local b = LabelBatchNode:create(F, 20) b:retain() do local l = CustomLabel:new() "
                  "b:addLabel(l) end collectgarbage() collectgarbage() b:setContentDirty(true) b:release() "
                  "return 'ok'"),
              "ok");
    // Collects the two remaining labels inside the test, so that their destruction is covered here
    // and not first met when the state closes.
    run("owned = nil kept = nil collectgarbage() collectgarbage()");

    // A created label that its batch destroys: the old box raises the cobj text.
    EXPECT_EQ(run("local b = LabelBatchNode:create(F, 20) local l = CustomLabel:create() b:addLabel(l) "
                  "b:removeLabel(l) return select(2, pcall(l.getString, l))"),
              "invalid 'cobj' in function 'lua_CustomLabel_CustomLabel_getString'");
    // The same steps as for owned, but with create in place of new, so here the batch's end takes
    // the label with it.
    EXPECT_EQ(
        run("local b = LabelBatchNode:create(F, 20) b:retain() made = CustomLabel:create() b:addLabel(made) "
            "b:release() return 'ok'"),
        "ok");
    // Release left the batch with only its pool reference. Its destruction has to come from C++,
    // which is why the test splits into two chunks with made as a global between them.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(run("return select(2, pcall(made.setString, made, 'x'))"),
              "invalid 'cobj' in function 'lua_CustomLabel_CustomLabel_setString'");
    // One batch at a time.
    EXPECT_EQ(run("local a, b = LabelBatchNode:create(F, 20), LabelBatchNode:create(F, 20) local l = "
                  "CustomLabel:new() return a:addLabel(l), b:addLabel(l), a:removeLabel(l), b:addLabel(l)"),
              "true|false|true|true");
}

// The label's visible letters, an atlas sprite's rectangle against identify, and fixCSB's
// two names.
TEST_F(GameWorldBindingsTest, LabelsAtlasSpritesAndFixUpsAgainstOutsideTools)
{
    vorn::test::LogCapture log;
    // The word has 5 characters but 6 bytes in UTF-8, so the comparison tells apart a length in
    // characters from one in bytes.
    const std::string letters =
        vorn::test::runCommand("python3 -c " + shellQuote("print(len('h\u00e9llo'))")).output;
    // The batch is retained and kept in held because the label depends on it. The second length is
    // 0.0: a hidden label counts no letters although its text is unchanged.
    EXPECT_EQ(run("local b = LabelBatchNode:create(F, 20) local l = CustomLabel:create() b:addLabel(l) "
                  "b:retain() held = b l:setString('h\u00e9llo') local n = l:getStringLength() "
                  "l:setVisible(false) return n, l:getStringLength()"),
              std::to_string(std::stoi(letters)) + ".0|0.0");
    run("held:release() held = nil");

    sh("convert -size 100x40 xc:green icon.png");
    // The format has no line break, so the output is just "100 40" and can be joined to the
    // expected text as it stands.
    const std::string size =
        vorn::test::runCommand("identify -format '%w %h' " + _dir.file("icon.png")).output;
    // Lua's %d takes a float only if it has no fraction, so a rectangle that is not whole raises
    // an error instead of being rounded into a match.
    EXPECT_EQ(run("local s = AtlasBuilder:GetInstance():genAtlasSprite(W .. 'icon.png') local r = "
                  "s:getTextureRect() return string.format('%d %d', r.width, r.height), axlua.type(s)"),
              size + "|ax.Sprite");

    // The names are matched with their case: 'background' and 'content' are stretched to the
    // visible size, 'Background' is left alone. The size is read from the Director, so the test
    // does not depend on the window's dimensions.
    EXPECT_EQ(
        run("local root = ax.Node:create() local names = {'background', 'content', 'Background'} "
            "for _, n in ipairs(names) do local c = ax.Node:create() c:setName(n) root:addChild(c) end "
            "FixUIUtils:fixCSB(root) local v = ax.Director:getInstance():getVisibleSize() local out = {} "
            "for _, n in ipairs(names) do local s = root:getChildByName(n):getContentSize() "
            "out[#out + 1] = tostring(s.width == v.width and s.height == v.height) end "
            "return table.concat(out, ' ')"),
        "true true false");
}

// Sizes, counts and coordinates no caller means: each call answers, raises a conversion
// text or does nothing, and none allocates without bound.
const char* const kHostileGameCalls[] = {
    "M:load('maps/open.map', '', 2 ^ 40, -1, 1e308, 0 / 0, nil)",
    "M:load('maps/open.map', string.rep('x', 1 << 20), 1 << 30, 1 << 30, 1 << 30, 1 << 30, nil)",
    "M:getMapNodeInfor(2 ^ 53, -2 ^ 53) M:getMapNodeInfor(0 / 0, math.huge)",
    "M:isBlock(0 / 0, math.huge) M:isBlock(-2 ^ 31, 2 ^ 31)",
    "M:findPath({x = 1e300, y = -1e300}, {x = 0 / 0, y = 0}, 2 ^ 31)",
    "M:getFindPathPoint(2 ^ 62) M:getFindPathPoint(-1)",
    "S:ensureRenderGroup(2 ^ 31) S:ensureRenderGroup(math.huge) S:getRenderGroup(-2 ^ 63)",
    "S:setWorldSize({width = 1e308, height = 0 / 0}) S:SetViewRect({x = 0 / 0, y = math.huge, width = -1, "
    "height = 1e38})",
    "RenderGroup:new(2 ^ 40) RenderGroup:create(-1)",
    "local b = LabelBatchNode:create(F, 2 ^ 31, -2 ^ 31) if b then b:setFontSize(1 << 30) "
    "b:setFontOutlineSize(-1) b:setLienSpacing(2 ^ 40) end",
    "local l = CustomLabel:create() if l then l:setString(string.rep('\\u{4e2d}', 1 << 18)) "
    "l:setPosition(0 / 0, math.huge) S:addChild(l) end",
    "local a = ax.VKAnimationAciton:create(2 ^ 31, -1, 1 << 30, 0 / 0, math.huge) if a then "
    "a:Play(0 / 0) a:Play(1e308, 2 ^ 31) a:InitAction(-1, 2 ^ 40) S:addChild(a) end",
    "VKMapNameCache:GetInstance():GetMapNameTiles(2 ^ 31, -2 ^ 31)",
};

using GameWorldHostileChild = GameWorldBindingsTest;

// The cap applies to the whole process and would hit every later test, so the body runs only in a
// child process started for it.
TEST_F(GameWorldHostileChild, HostileValuesUnderACappedAddressSpace)
{
    // The variable's name has to match the one that the parent test sets. In an ordinary run it is
    // absent and the test is skipped.
    if (std::getenv("VORN_GAME_WORLD_HOSTILE_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of HostileValuesNeitherCrashNorExhaustMemory";
    vorn::test::LogCapture log;
    // The map is read and cached before the cap, so the hostile loads work on a map that is really
    // there.
    ax::Data bytes = vorn::test::readData(vorn::test::writeMapFile(_dir, "open.map", kBindingMapSpec));
    ASSERT_TRUE(MapDataCache::GetInstance()->Put("maps/open.map", bytes));
    ASSERT_NE(runningScene(), nullptr);
    run("S = GameScene:GetGameScene() M = GameMap:create(S) S:addChildToRenderGroup(M, 500)");
    // 512u << 20 is 536,870,912, or 512 MiB. It comes after start-up, scene and map, so that the
    // limit bears on the hostile calls and not on the preparation.
    ASSERT_TRUE(vorn::test::capAddressSpace(512u << 20));
    for (const char* call : kHostileGameCalls)
    {
        // pcall turns a raised error into text, so the loop goes on to the next call. All calls
        // share S and M, and each one meets what the earlier ones left behind.
        const std::string result = run(std::string("local ok, e = pcall(function() ") + call +
                                       " end) if ok then return 'ok' end return 'error: ' .. tostring(e)");
        // Only the two argument errors are accepted besides "ok". Another error, such as Lua's
        // "not enough memory", fails with the call that caused it.
        EXPECT_TRUE(result == "ok" || result.find(" has wrong number of arguments: ") != std::string::npos ||
                    result.find("invalid arguments in function '") != std::string::npos)
            << call << " gave " << result;
        // Some calls add nodes with extreme positions or sizes to the scene. The frame lets the
        // engine work on them right after the call, so a crash there falls to the call that caused
        // it.
        frame();
    }
    run("M = nil S = nil");
}

TEST(GameWorldHostile, HostileValuesNeitherCrashNorExhaustMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    // The first argument sets the variable and a limit of 300 seconds, after which timeout ends
    // the child with a non-zero status. The second is the test filter and has to follow any
    // renaming of the child test or of its fixture alias.
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_GAME_WORLD_HOSTILE_CHILD=1 timeout 300",
                            "GameWorldHostileChild.HostileValuesUnderACappedAddressSpace");
    EXPECT_EQ(child.status, 0) << child.output;
    // Status 0 alone proves little: a child whose filter matches nothing, or whose test is
    // skipped, also exits with 0. GoogleTest then reports 0 passed tests, so the text with 1 shows
    // that the body really ran.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

} // namespace
