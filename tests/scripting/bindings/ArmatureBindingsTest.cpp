// The armature classes of the studio module from scripts: the armature, its animation and
// the data manager, bones, displays, skins and tweens, the node skeleton, and the armature
// records, after a full start-up of the Lua engine.
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "tests/engine/studio/ArmatureTestSupport.h"
#include "tests/scripting/bindings/StudioLuaFixture.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include "lauxlib.h"
#include "lua.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

// One table row: a Lua snippet and the exact text its run must give. Rows hold no setup of their
// own; the objects they use come from the prelude that the test hands to runCases.
struct ArmatureCase
{
    // Appended to the prelude after one space and run as a single chunk, so it can use the
    // prelude's locals as well as its globals. It has to return one string, since that is what
    // gets compared.
    const char* code;
    // Compared in full, so the trailing spaces and newlines of the binding messages count. A
    // number that Lua holds as a float prints with a decimal part, which is why a count of zero is
    // written as 0.0 here.
    const char* expected;
};

// An armature configuration as the editor writes it: three bones in a chain and two
// movements, one with a key frame per bone.
const char* const kHeroConfig = R"({
  'armature_data': [{'strVersion': '1.6', 'version': 1.6, 'name': 'hero', 'bone_data': [
    {'name': 'body', 'x': 0, 'color': {'a': 255, 'r': 255, 'g': 255, 'b': 255},
     'display_data': [{'name': 'body.png', 'displayType': 0, 'skin_data': [{'kX': 0, 'x': 0, 'y': 0, 'cX': 1, 'cY': 1, 'kY': 0}]}]},
    {'name': 'arm', 'parent': 'body', 'color': {'a': 255, 'r': 255, 'g': 255, 'b': 255}, 'display_data': []},
    {'name': 'hand', 'parent': 'arm', 'color': {'a': 255, 'r': 255, 'g': 255, 'b': 255}, 'display_data': []}]}],
  'animation_data': [{'name': 'hero', 'mov_data': [
    {'name': 'walk', 'dr': 10, 'lp': True, 'twE': 0, 'mov_bone_data': [
      {'name': 'body', 'frame_data': [{'fi': 0, 'kX': 0.0}, {'fi': 10, 'kX': 1.0}]},
      {'name': 'arm', 'dl': 0, 'frame_data': [{'fi': 0, 'kX': 0.0}]}]},
    {'name': 'run', 'dr': 4, 'lp': False, 'twE': 0, 'mov_bone_data': [
      {'name': 'body', 'frame_data': [{'fi': 0, 'kX': 0.0}]}]}]}],
  'texture_data': [{'name': 'body', 'width': 8, 'height': 8, 'pX': 0.5, 'pY': 0.5}]
})";

// Adds three Lua helpers and two ways to produce input files and expected values with Python.
// Taking the expected names and counts from Python's reading of the same file keeps them
// independent of the engine's own parser.
class ArmatureBindingsTest : public vorn::test::StudioLuaFixture
{
protected:
    // The helpers become Lua globals, so each later chunk of the test can call them. err gives the
    // message of a failed call, or the results of one that succeeds. luatype searches the registry
    // for the object's metatable and returns the string key it is stored under, such as axs.Bone;
    // with no match it falls back to the plain Lua type name, so nil gives "nil".
    void SetUp() override
    {
        // A fatal failure inside the base SetUp only leaves that function. The macro makes this
        // one return too, so the helper chunk is not run on a half-built Lua state.
        ASSERT_NO_FATAL_FAILURE(StudioLuaFixture::SetUp());
        // Sorted keys of a table, joined by spaces.
        run("function keys(t) local k = {} for name in pairs(t) do k[#k + 1] = name end table.sort(k) "
            "return table.concat(k, ' ') end "
            "function err(f, ...) return select(2, pcall(f, ...)) end "
            "function luatype(o) local mt = getmetatable(o) for k, v in pairs(debug.getregistry()) do "
            "if v == mt and type(k) == 'string' then return k end end return type(o) end");
    }

    // Each case runs after `prelude` in a fresh chunk.
    void runCases(const std::string& prelude, const ArmatureCase* begin, const ArmatureCase* end)
    {
        // A half-open pointer range lets tables of different lengths share this loop; end itself
        // is not read.
        for (const ArmatureCase* c = begin; c != end; ++c)
        {
            // The prelude runs again for each row, so globals a row has changed, such as an
            // armature that lost a bone, are replaced before the next one. State held by a
            // singleton is not reset here. A mismatch is not fatal: the row's code is printed and
            // the remaining rows still run.
            EXPECT_EQ(run(prelude + " " + c->code), c->expected) << c->code;
            // No main loop turns frames here, so the pool is emptied by hand. It drops the row's
            // autoreleased objects as the end of a frame would, and keeps them from piling up over
            // the table.
            ax::PoolManager::getInstance()->getCurrentPool()->clear();
        }
    }

    // What a Python snippet prints about the file at path (bound to `path` in the snippet).
    std::string python(const std::string& path, const std::string& snippet)
    {
        // The path travels as a command-line argument and not as part of the Python source, so it
        // needs quoting for the shell only. Standard error joins the output, which puts a Python
        // traceback into the failure text below.
        const auto done =
            runCommand("python3 -c " + shellQuote("import json, sys\npath = sys.argv[1]\n" + snippet) + " " +
                       shellQuote(path) + " 2>&1");
        // The fatal ASSERT macros need a function that returns void, so this helper can only
        // record the failure and go on. Callers may then receive the error text or an empty string
        // as the result.
        EXPECT_EQ(done.status, 0) << done.output;
        std::string out = done.output;
        // print ends its line with a newline, which would break the comparisons and the Lua chunks
        // this text is spliced into. The empty check has to come first because back() on an empty
        // string is undefined.
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // The hero configuration (Python's json) and its binary twin (the fixture writer).
    std::vector<std::string> heroFiles()
    {
        // The literal is written in Python syntax, with single quotes and True, which a JSON
        // parser rejects. It has to go through Python to become a real JSON file.
        const std::string json = vorn::test::writeArmatureJson(dir, "hero.json", kHeroConfig);
        const std::string binary = dir.file("hero.csb");
        // The script takes the JSON path first and the output path second. As the binary is made
        // from the JSON just written, both files carry the same data and one set of expected
        // values fits both.
        const auto done =
            runCommand("python3 " + shellQuote(std::string(VORN_FIXTURES_DIR) + "/studio/axon_writer.py") +
                       " " + shellQuote(json) + " " + shellQuote(binary) + " 2>&1");
        EXPECT_EQ(done.status, 0) << done.output;
        // The order matters to callers: index 0 is the binary file, and index 1 is the JSON file
        // that the tests pick out with [1].
        return {binary, json};
    }

    // Lives as long as the fixture, so it may already hold messages from earlier steps. Tests call
    // clear() right before the action whose message they look for.
    vorn::test::LogCapture capture;
};

// The configuration and its binary twin reach scripts through the data manager: the records
// and bones Python reads from the file, the movements, and a movement played by steps.
TEST_F(ArmatureBindingsTest, ConfigurationFilesGiveTheirArmaturesBonesAndMovements)
{
    const std::vector<std::string> files = heroFiles();
    // The Python snippets below parse with json.load, so they read this file even when the
    // expected values are later applied to the binary one.
    const std::string json = files[1];
    const std::string armatures = python(
        json, "d = json.load(open(path))\nprint(' '.join(sorted(a['name'] for a in d['armature_data'])))");
    // Sorted like the Lua helper keys() sorts, so the two strings can be compared directly: body,
    // arm, hand in the file becomes "arm body hand".
    const std::string bones = python(json, "d = json.load(open(path))\nprint(' '.join(sorted(b['name'] for b "
                                           "in d['armature_data'][0]['bone_data'])))");
    // Prints a plain integer, 2 for walk and run. The comparison below appends ".0" because the
    // binding returns the count as a Lua float.
    const std::string movements =
        python(json, "d = json.load(open(path))\nprint(len(d['animation_data'][0]['mov_data']))");
    // Checked first and fatally, because the names are pasted into a Lua chunk further down. If
    // Python failed, its error text would end up there and give a confusing second failure.
    ASSERT_EQ(bones, "arm body hand");
    for (const std::string& file : files)
    {
        // Adds the file path to each failure in the loop body, which tells the binary pass from
        // the JSON pass.
        SCOPED_TRACE(file);
        // The locals m and a last for one chunk only, so each run below starts with this prefix
        // again. Adding the same file repeatedly must not multiply records: the first check still
        // expects a single armature name.
        const std::string load = "local m = axs.ArmatureDataManager:getInstance() m:addArmatureFileInfo('" +
                                 file + "') local a = axs.Armature:create('hero') ";
        // For this configuration the whole string is "true|hero|arm body hand|2.0": the automatic
        // sprite loading flag, the armature names, the bone names and the movement count.
        EXPECT_EQ(
            run(load +
                "return tostring(m:isAutoLoadSpriteFile()) .. '|' .. keys(m:getArmatureDatas()) .. '|' .. "
                "keys(a:getBoneDic()) .. '|' .. a:getAnimation():getMovementCount()"),
            "true|" + armatures + "|" + bones + "|" + movements + ".0");
        // gmatch cuts the bone list at blanks and looks up each name in the armature record. Three
        // known bones give three axs.BoneData, and the unknown name leg gives nil instead of an
        // error.
        EXPECT_EQ(run(load + "local d = m:getArmatureData('hero') local out = {} for name in ('" + bones +
                      "'):gmatch('%S+') do out[#out + 1] = luatype(d:getBoneData(name)) end "
                      "return table.concat(out, ' ') .. ' ' .. tostring(d:getBoneData('leg'))"),
                  "axs.BoneData axs.BoneData axs.BoneData nil");
        // Played by explicit steps; an unknown movement leaves the current one.
        EXPECT_EQ(run(load +
                      "local anim = a:getAnimation() anim:play('walk') for i = 1, 5 do a:update(1 / 60) end "
                      "anim:play('jump') a:update(1 / 60) local id = anim:getCurrentMovementID() "
                      "anim:playWithIndex(1) a:update(1 / 60) "
                      "return id .. ' ' .. anim:getCurrentMovementID() .. ' ' .. "
                      "luatype(a:getBone('hand')) .. ' ' .. luatype(m:getTextureDatas().body) .. ' ' .. "
                      "luatype(m:getAnimationDatas().hero:getMovement('walk'))"),
                  "walk run axs.Bone axs.TextureData axs.MovementData");
        // Takes this file's records out of the shared manager. Without it the second pass could
        // pass on the records of the first file, and the check after the loop, which expects no
        // armature names at all, would still see hero.
        run("axs.ArmatureDataManager:getInstance():removeArmatureFileInfo('" + file + "')");
    }
    // Missing and damaged files leave the manager without records; create of an unknown
    // name gives nil.
    dir.write("damaged.json", "{'armature_data': [");
    // The loop above may have logged messages too; from here on the capture holds only what the
    // failing loads and the failing create write.
    capture.clear();
    // The text before the bar is the empty list of armature names, so neither file left a partial
    // record. Neither load may raise a Lua error either, or the chunk would end before its return.
    EXPECT_EQ(run("local m = axs.ArmatureDataManager:getInstance() m:addArmatureFileInfo('missing.json') "
                  "m:addArmatureFileInfo('damaged.json') return keys(m:getArmatureDatas()) .. '|' .. "
                  "tostring(axs.Armature:create('missing'))"),
              "|nil");
    // The quoted name is the one passed to create, not the file missing.json. This ties the nil
    // result to the failed lookup in init.
    EXPECT_TRUE(capture.contains("Armature::init: no armature data named \"missing\"")) << capture.text();
}

// The three-path form loads the sprite sheet (an ImageMagick image and a plistlib sheet)
// into the sprite-frame cache and switches the automatic sprite loading off.
TEST_F(ArmatureBindingsTest, ThreePathFormLoadsItsSheetAndSwitchesAutomaticLoadingOff)
{
    // Only the JSON file of the pair is needed here.
    const std::string json = heroFiles()[1];
    const std::string png = dir.file("sheet.png");
    // Eight by eight pixels is just large enough for the two frames of the sheet, each four by
    // four and placed side by side at x = 0 and x = 4.
    auto done = runCommand("convert -size 8x8 xc:red " + shellQuote(png) + " 2>&1");
    // Fatal because everything after it needs the image: without it a missing converter would show
    // up as a missing sprite frame.
    ASSERT_EQ(done.status, 0) << done.output;
    // Placed in the same directory as the image, since the sheet's metadata names its texture as
    // sheet.png without a path.
    const std::string plist = dir.file("sheet.plist");
    // plistlib writes the property list, so its format does not depend on engine code. The frame
    // keys body.png and arm.png are the names the cache is asked for below.
    done = runCommand(
        "python3 -c " +
        shellQuote(
            "import plistlib, sys\n"
            "f = {'frames': {n: {'frame': r, 'offset': '{0,0}', 'rotated': False, 'sourceColorRect': r, "
            "'sourceSize': '{4,4}'} for n, r in (('body.png', '{{0,0},{4,4}}'), ('arm.png', "
            "'{{4,0},{4,4}}'))}, 'metadata': {'format': 2, 'textureFileName': 'sheet.png'}}\n"
            "with open(sys.argv[1], 'wb') as out: plistlib.dump(f, out)\n") +
        " " + shellQuote(plist) + " 2>&1");
    ASSERT_EQ(done.status, 0) << done.output;
    // The flag is read between the two calls: it is still true after the one-path form and false
    // after the three-path form, so the change belongs to the second call. The arguments go image,
    // sheet, configuration.
    EXPECT_EQ(run("local m = axs.ArmatureDataManager:getInstance() m:addArmatureFileInfo('" + json +
                  "') local before = m:isAutoLoadSpriteFile() m:addArmatureFileInfo('" + png + "', '" +
                  plist + "', '" + json +
                  "') return tostring(before) .. ' ' .. tostring(m:isAutoLoadSpriteFile())"),
              "true false");
    // The lookups use the frame keys of the sheet, extension included. The arm bone has no display
    // data in the configuration, so finding arm.png as well shows that the whole sheet was loaded,
    // not just the frames that bones refer to.
    EXPECT_NE(ax::SpriteFrameCache::getInstance()->getSpriteFrameByName("body.png"), nullptr);
    EXPECT_NE(ax::SpriteFrameCache::getInstance()->getSpriteFrameByName("arm.png"), nullptr);
}

// Armatures, their animation and the data manager. Globals: M the data manager, A an armature
// built from records registered under "hero", N its animation.
const ArmatureCase kArmatureCases[] = {
    {"return err(N.play, N)",
     "axs.ArmatureAnimation:play has wrong number of arguments: 0, was expecting 1 \n"},
    {"return err(N.play, N, 'walk', 1, 2, 3)",
     "axs.ArmatureAnimation:play has wrong number of arguments: 4, was expecting 1 \n"},
    {"return err(N.play, N, 'walk', 's')",
     "invalid arguments in function 'lua_ax_studio_ArmatureAnimation_play'"},
    {"return err(N.playWithNames, N, 5)",
     "invalid arguments in function 'lua_ax_studio_ArmatureAnimation_playWithNames'"},
    {"return N:play('none') == N and N:playWithNames({'a', 'b'}) == N and N:playWithIndexes({0, 1}, 5, "
     "false) == N "
     "and N:playWithIndex(0, 10, 1) == N",
     "true"},
    {"N:setSpeedScale(2.5) return N:getSpeedScale() .. ' ' .. math.type(N:getMovementCount()) .. ' ' .. "
     "tostring(N:getAnimationData() == M:getAnimationData('hero'))",
     "2.5 float true"},
    {"return err(axs.Armature.create, axs.Armature, 1, 2, 3)",
     "axs.Armature:create has wrong number of arguments: 3, was expecting 2"},
    {"local e = axs.Armature:create() return keys(e:getBoneDic()) .. '|' .. e:getName()", "|new_armature"},
    {"return err(A.init, A)", "axs.Armature:init has wrong number of arguments: 0, was expecting 1 \n"},
    {"return err(axs.Armature.new, axs.Armature, 1)",
     "axs.Armature:Armature has wrong number of arguments: 1, was expecting 0 \n"},
    {"return keys(A:getBoneDic()) .. ' ' .. luatype(A:getBoneDic().body)", "body hand axs.Bone"},
    {"return tostring(A:getBone('leg')) .. ' ' .. tostring(M:getArmatureData('leg')) .. ' ' .. "
     "tostring(M:getTextureData('leg'))",
     "nil nil nil"},
    {"return err(M.addArmatureData, M, 'x')",
     "axs.ArmatureDataManager:addArmatureData has wrong number of arguments: 1, was expecting 2 \n"},
    {"M:addArmatureData('two', axs.ArmatureData:create()) M:addTextureData('tex', axs.TextureData:create(), "
     "'p.json') "
     "return keys(M:getArmatureDatas()) .. '|' .. keys(M:getTextureDatas())",
     "hero new_armature two|tex"},
    {"return err(M.addArmatureFileInfo, M, 'a', 'b')",
     "axs.ArmatureDataManager:addArmatureFileInfo has wrong number of arguments: 2, was expecting 1 \n"},
    {"return err(M.getInstance, M, 1)",
     "axs.ArmatureDataManager:getInstance has wrong number of arguments: 1, was expecting 0\n "},
    {"return tostring(M:getRelativeData('never.json')) .. ' ' .. tostring(M == "
     "axs.ArmatureDataManager:getInstance())",
     "nil true"},
    // Nil records and bones would be stored or walked: refused.
    {"return err(M.addArmatureData, M, 'x', nil)",
     "invalid arguments in function 'lua_ax_studio_ArmatureDataManager_addArmatureData'"},
    {"return err(M.addAnimationData, M, 'x', nil, 'p')",
     "invalid arguments in function 'lua_ax_studio_ArmatureDataManager_addAnimationData'"},
    {"return err(M.addTextureData, M, 'x', nil)",
     "invalid arguments in function 'lua_ax_studio_ArmatureDataManager_addTextureData'"},
    {"return err(A.addBone, A, nil, 'body')",
     "invalid arguments in function 'lua_ax_studio_Armature_addBone'"},
    {"return err(A.changeBoneParent, A, nil, 'body')",
     "invalid arguments in function 'lua_ax_studio_Armature_changeBoneParent'"},
    {"return err(A.removeBone, A, nil, true)",
     "invalid arguments in function 'lua_ax_studio_Armature_removeBone'"},
    {"local b = axs.Bone:create('tail') A:addBone(b, 'body') A:removeBone(A:getBone('hand'), true) "
     "return keys(A:getBoneDic()) .. ' ' .. tostring(b:getParentBone() == A:getBone('body'))",
     "body tail true"},
    {"local f = A:getBlendFunc() A:setBlendFunc({src = 1, dst = 1}) local g = A:getBlendFunc() "
     "return f.src .. ' ' .. f.dst .. ' ' .. g.src .. ' ' .. g.dst",
     "1.0 5.0 1.0 1.0"},
    // An animation taken from another armature is kept: the first armature going leaves it.
    {"local other = axs.Armature:create('hero') other:retain() A:setAnimation(other:getAnimation()) "
     "other:release() "
     "collectgarbage() A:setAnimation(nil) A:update(1 / 60) return tostring(A:getAnimation())",
     "nil"},
    {"local b = axs.BoneNode:create(30) return b:getDebugDrawLength() .. ' ' .. "
     "math.type(b:getDebugDrawColor().a) .. ' ' .. keys(b:getDebugDrawColor())",
     "30.0 float a b g r"},
    {"return err(axs.BoneNode.create, axs.BoneNode, 's')",
     "axs.BoneNode:create has wrong number of arguments: 1, was expecting 0"},
    {"local b = axs.BoneNode:create() return err(b.displaySkin, b, {}, true)",
     "axs.BoneNode:displaySkin has wrong number of arguments: 2, was expecting 2 \n"},
    {"local b = axs.BoneNode:create() local s, t = ax.Sprite:create(), ax.Sprite:create() s:setName('s') "
     "t:setName('t') b:addSkin(s, true) b:addSkin(t, false, false) b:displaySkin(t, true) "
     "local v1 = #b:getVisibleSkins() b:displaySkin('s', false) local v2 = #b:getVisibleSkins() "
     "b:displaySkin(nil, true) return v1 .. ' ' .. v2 .. ' ' .. #b:getVisibleSkins() .. ' ' .. #b:getSkins()",
     "1 2 0 2"},
    {"local b = axs.BoneNode:create() return err(b.addSkin, b, ax.Sprite:create())",
     "axs.BoneNode:addSkin has wrong number of arguments: 1, was expecting 2 \n"},
};

// The manager is a singleton, so records that a row adds stay for the rows after it. The row that
// registers "two" shows this: it also expects new_armature, the name reported by the earlier row
// that calls create without arguments. Moving or removing rows can therefore change the expected
// lists of others.
TEST_F(ArmatureBindingsTest, ArmatureCases)
{
    // The records go in before A:init('hero'), because init looks the name up in the manager. The
    // armature record is empty, so the two bones added here are the only ones, and body must exist
    // before hand names it as parent. A comes from new and is initialised by hand, so both steps
    // are exercised.
    const std::string prelude =
        "M = axs.ArmatureDataManager:getInstance() local ad = axs.ArmatureData:create() "

        "local an = axs.AnimationData:create() M:addArmatureData('hero', ad) M:addAnimationData('hero', an) "
        "A = axs.Armature:new() A:init('hero') N = A:getAnimation() "
        "A:addBone(axs.Bone:create('body'), '') A:addBone(axs.Bone:create('hand'), 'body')";
    runCases(prelude, std::begin(kArmatureCases), std::end(kArmatureCases));
}

// What a script keeps after the object it points at is gone: an animation handed to another
// armature is refused, and a skin kept after its bone reaches no bone.
TEST_F(ArmatureBindingsTest, KeptObjectsNeverReachWhatWentBeforeThem)
{
    // Only A2 is retained. a1 is left to the autorelease pool, and AN is a Lua reference to the
    // animation that belongs to a1, so it does not keep that object alive. The globals carry these
    // objects over to the chunks below.
    run("M = axs.ArmatureDataManager:getInstance() M:addArmatureData('hero', axs.ArmatureData:create()) "
        "M:addAnimationData('hero', axs.AnimationData:create()) "
        "a1 = axs.Armature:create('hero') A2 = axs.Armature:create('hero') A2:retain() AN = "
        "a1:getAnimation()");
    // Needed for the exact count below: messages from building the two armatures must not be in
    // the capture.
    capture.clear();
    // A refusal is not a Lua error: the call still returns its armature for chaining, and the
    // armature keeps the animation it had.
    EXPECT_EQ(run("return A2:setAnimation(AN) == A2 and A2:getAnimation() ~= AN"), "true");
    // Exactly one message, so a refusal is neither silent nor reported twice.
    EXPECT_EQ(capture.count("Armature::setAnimation: armature \"hero\" refuses an animation made for another "
                            "armature; expected one made for this armature"),
              1u)
        << capture.text();
    ax::PoolManager::getInstance()->getCurrentPool()->clear(); // the frame ends: a1 and AN go
    // AN is still a value in Lua, but the object behind it has gone. The binding notices this
    // before it calls the method and raises an error that pcall turns into text.
    EXPECT_EQ(run("return select(2, pcall(AN.play, AN, 'none'))"),
              "invalid 'cobj' in function 'lua_ax_studio_ArmatureAnimation_play'");
    // A2 must be unharmed by the refused animation and by the end of a1. Its own animation was
    // built from an empty record, so it plays an unknown name, updates, and reports zero
    // movements.
    EXPECT_EQ(
        run("A2:getAnimation():play('none') A2:update(0.1) return A2:getAnimation():getMovementCount()"),
        "0.0");

    // The bone is held by a chunk local and the pool, the skin by an extra retain. This sets up a
    // skin that outlives its bone.
    run("local b = axs.Bone:create('b') SK = axs.Skin:create() SK:setBone(b) SK:retain()");
    // The starting point for the nil below: the pool has not been cleared yet, so the bone is
    // still there although the chunk that made it has ended.
    EXPECT_EQ(run("return SK:getBone():getName()"), "b");
    ax::PoolManager::getInstance()->getCurrentPool()->clear(); // the bone goes
    // The transform update comes first on purpose: it has to cope with the missing bone itself,
    // before getBone reports nil.
    EXPECT_EQ(run("SK:updateArmatureTransform() return tostring(SK:getBone())"), "nil");
    // Balances the two retain calls made above, one for the skin and one for A2.
    run("SK:release() A2:release()");
}

// Bones, displays, skins, tweens and skeletons. Globals: B a bone, D a display manager of a
// new bone, S a sprite.
const ArmatureCase kBoneCases[] = {
    {"B:addDisplay(S, 0) B:changeDisplayWithIndex(0, true) local shown = B:getDisplayRenderNode() == S "
     "B:changeDisplayWithIndex(-1, true) return tostring(shown) .. ' ' .. tostring(B:getDisplayRenderNode()) "
     ".. "
     "' ' .. B:getDisplayManager():getCurrentDisplayIndex()",
     "true nil -1.0"},
    {"B:addDisplay(S, 0) B:changeDisplayWithIndex(0, true) local e1 = err(B.changeDisplayWithIndex, B, 5, "
     "true) "
     "local e2 = err(B.removeDisplay, B, 5) local e3 = err(B.removeDisplay, B, -1) "
     "return e1 .. '|' .. e2 .. '|' .. e3 .. '|' .. tostring(B:getDisplayRenderNode() == S) .. ' ' .. "
     "B:getDisplayManager():getCurrentDisplayIndex()",
     "invalid arguments in function 'lua_ax_studio_Bone_changeDisplayWithIndex'|"
     "invalid arguments in function 'lua_ax_studio_Bone_removeDisplay'|"
     "invalid arguments in function 'lua_ax_studio_Bone_removeDisplay'|true 0.0"},
    {"D:addDisplay(S, 0) D:addDisplay(axs.SpriteDisplayData:create(), 1) local e1 = "
     "err(D.changeDisplayWithIndex, "
     "D, 2, false) local e2 = err(D.removeDisplay, D, 2) D:removeDisplay(1) "
     "return e1 .. '|' .. e2 .. '|' .. err(D.removeDisplay, D, 1)",
     "invalid arguments in function 'lua_ax_studio_DisplayManager_changeDisplayWithIndex'|"
     "invalid arguments in function 'lua_ax_studio_DisplayManager_removeDisplay'|"
     "invalid arguments in function 'lua_ax_studio_DisplayManager_removeDisplay'"},
    {"return err(B.addDisplay, B, 1, 0)",
     "axs.Bone:addDisplay has wrong number of arguments: 2, was expecting 2 \n"},
    {"B:addDisplay(nil, 0) B:addDisplay(axs.SpriteDisplayData:create(), 1) "
     "return #D:getDecorativeDisplayList() .. ' ' .. #B:getDisplayManager():getDecorativeDisplayList()",
     "0 0"},
    {"return err(axs.Bone.create, axs.Bone, {})",
     "axs.Bone:create has wrong number of arguments: 1, was expecting 0"},
    {"return axs.Bone:create('b'):getName() .. ' ' .. luatype(axs.Bone:create()) .. ' ' .. "
     "luatype(axs.Skin:create())",
     "b axs.Bone axs.Skin"},
    {"return err(B.addChildBone, B, nil)", "invalid arguments in function 'lua_ax_studio_Bone_addChildBone'"},
    {"local c = axs.Bone:create('c') B:addChildBone(c) return tostring(c:getParentBone() == B) .. ' ' .. "
     "tostring(B:getColliderDetector()) .. ' ' .. luatype(B:getTween()) .. ' ' .. "
     "luatype(B:getTweenData()) .. "
     "' ' .. luatype(B:getWorldInfo())",
     "true nil axs.Tween axs.FrameData axs.BaseData"},
    {"return tostring(B:getTween().retain) .. ' ' .. tostring(B:getTween().pause) .. ' ' .. "
     "type(B:getTween().gotoAndPlay) .. ' ' .. tostring(pcall(function() B:getTween():retain() end))",
     "nil nil function false"},
    {"return err(B:getTween().play, B:getTween(), axs.FrameData:create(), 0, 0, 0, 0)",
     "invalid arguments in function 'lua_ax_studio_Tween_play'"},
    {"local s = D:getContentSize() return keys(s) .. ' ' .. tostring(D:containPoint(0, 0)) .. ' ' .. "
     "tostring(D:containPoint({x = 0, y = 0}))",
     "height width false false"},
    {"return err(D.containPoint, D)", "axs.DisplayManager:containPoint has wrong number of arguments: 0, was "
                                      "expecting 1 \n"},
    // A bone made by new and never initialised still forwards to its own parts.
    {"local b = axs.Bone:new() b:addDisplay(S, 0) b:changeDisplayWithIndex(0, false) b:updateZOrder() "
     "b:updateColor() "
     "return tostring(b:getDisplayRenderNode() == S) .. ' ' .. luatype(b:getDisplayManager())",
     "true axs.DisplayManager"},
    {"return err(axs.Skin.createWithSpriteFrameName, axs.Skin)",
     "axs.Skin:createWithSpriteFrameName has wrong number of arguments: 0, was expecting 1\n "},
    {"return err(axs.Tween.new, axs.Tween, 1)",
     "axs.Tween:Tween has wrong number of arguments: 1, was expecting 0 \n"},
    {"local k = axs.SkeletonNode:create() return '[' .. keys(k:getAllSubBonesMap()) .. '] ' .. "
     "err(k.changeSkins, k)",
     "[] axs.SkeletonNode:changeSkins has wrong number of arguments: 0, was expecting 1 \n"},
    {"local k = axs.SkeletonNode:create() return err(k.addSkinGroup, k, 'g', 5) .. '|' .. "
     "err(k.addSkinGroup, k, {}, {})",
     "invalid arguments in function 'lua_ax_studio_SkeletonNode_addSkinGroup'|"
     "invalid arguments in function 'lua_ax_studio_SkeletonNode_addSkinGroup'"},
};

// Display indexes are checked against the current list. With displays 0 and 1 present, changing to
// 2 or removing 2 is refused; once 1 is removed, a second removal of 1 is refused as well. The
// index -1 is accepted when changing, where it means showing nothing, but not when removing. A
// refused change leaves the shown display and its index as they were.
TEST_F(ArmatureBindingsTest, BoneDisplayAndSkinCases)
{
    // D gets a bone of its own, so displays added to B do not appear in D. That bone has no name
    // in Lua; the pool holds it until runCases clears it at the end of the row.
    runCases(
        "B = axs.Bone:create('b') D = axs.DisplayManager:create(axs.Bone:create('d')) S = ax.Sprite:create()",
        std::begin(kBoneCases), std::end(kBoneCases));
}

// The armature records built from Lua alone.
const ArmatureCase kRecordCases[] = {
    {"local c = axs.BaseData:create():getColor() return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a",
     "255.0 255.0 255.0 255.0"},
    {"local d = axs.BaseData:new() d:setColor({r = 10, g = 20, b = 30}) local c = d:getColor() "
     "return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a .. ' ' .. math.type(c.a)",
     "10.0 20.0 30.0 255.0 float"},
    {"return tostring(axs.ArmatureData:create():init()) .. ' ' .. "
     "axs.AnimationData:create():getMovementCount() .. "
     "' ' .. math.type(axs.AnimationData:new():getMovementCount())",
     "true 0.0 float"},
    {"local b = axs.BoneData:create() return err(b.getDisplayData, b, 's')",
     "invalid arguments in function 'lua_ax_studio_BoneData_getDisplayData'"},
    {"local b = axs.BoneData:create() b:addDisplayData(axs.SpriteDisplayData:create()) "
     "b:addDisplayData(axs.ArmatureDisplayData:create()) return luatype(b:getDisplayData(0)) .. ' ' .. "
     "luatype(b:getDisplayData(1)) .. ' ' .. tostring(b:getDisplayData(2)) .. ' ' .. "
     "tostring(b:getDisplayData(-1)) .. ' ' .. tostring(b:getDisplayData(2 ^ 40))",
     "axs.SpriteDisplayData axs.ArmatureDisplayData nil nil nil"},
    {"return err(axs.BoneData.getDisplayData, axs.BoneData:create())",
     "axs.BoneData:getDisplayData has wrong number of arguments: 0, was expecting 1 \n"},
    {"return err(axs.AnimationData.new, axs.AnimationData, 1)",
     "axs.AnimationData:AnimationData has wrong number of arguments: 1, was expecting 0 \n"},
    {"return err(axs.BoneData.create, axs.BoneData, 1)",
     "axs.BoneData:create has wrong number of arguments: 1, was expecting 0\n "},
    // Nil records would be stored or appended: refused.
    {"local b = axs.BoneData:create() return err(b.addDisplayData, b, nil)",
     "invalid arguments in function 'lua_ax_studio_BoneData_addDisplayData'"},
    {"local a = axs.ArmatureData:create() return err(a.addBoneData, a, nil)",
     "invalid arguments in function 'lua_ax_studio_ArmatureData_addBoneData'"},
    {"local a = axs.AnimationData:create() return err(a.addMovement, a, nil) .. ' ' .. a:getMovementCount()",
     "invalid arguments in function 'lua_ax_studio_AnimationData_addMovement' 0.0"},
    {"local a = axs.AnimationData:create() a:addMovement(axs.MovementData:create()) "
     "return a:getMovementCount() .. ' ' .. luatype(a:getMovement('')) .. ' ' .. "
     "tostring(a:getMovement('x'))",
     "1.0 axs.MovementData nil"},
};

// Two kinds of bad index are told apart here. A number outside the list gives nil: with two
// display records, 0 and 1 work while 2, -1 and 2 ^ 40 do not. A string is refused with an error.
// A colour given without an alpha value gets 255.
TEST_F(ArmatureBindingsTest, ArmatureRecordCases)
{
    // No prelude is needed, as each row makes the records it uses. The chunk then merely starts
    // with a blank.
    runCases("", std::begin(kRecordCases), std::end(kRecordCases));
}

// The display, movement and texture records built from Lua alone.
const ArmatureCase kDisplayRecordCases[] = {
    {"local t = axs.DisplayData.changeDisplayToTexture return t(axs.DisplayData, 'a.b.png') .. '|' .. "
     "t(axs.DisplayData, 'abc') .. '|' .. t(axs.DisplayData, '') .. '|'",
     "a.b|abc||"},
    {"return err(axs.DisplayData.changeDisplayToTexture, axs.DisplayData)",
     "axs.DisplayData:changeDisplayToTexture has wrong number of arguments: 0, was expecting 1\n "},
    {"local s = axs.SpriteDisplayData:create() return err(s.copy, s, axs.FrameData:create())",
     "invalid arguments in function 'lua_ax_studio_SpriteDisplayData_copy'"},
    {"local s = axs.SpriteDisplayData:create() return s:copy(axs.ParticleDisplayData:create()) == s and "
     "axs.FrameData:create():copy(axs.BoneData:create()) ~= nil and axs.DisplayData:new():copy(nil) ~= nil",
     "true"},
    {"local f = axs.FrameData:create() f:setColor({r = 1, g = 2, b = 3, a = 4}) local g = "
     "axs.FrameData:new() "
     "g:copy(f) return g:getColor().a",
     "4.0"},
    {"return luatype(axs.MovementBoneData:create()) .. ' ' .. luatype(axs.ContourData:create()) .. ' ' "
     ".. "
     "luatype(axs.TextureData:create()) .. ' ' .. tostring(axs.ContourData:new():init())",
     "axs.MovementBoneData axs.ContourData axs.TextureData true"},
    {"local m = axs.MovementBoneData:create() m:addFrameData(axs.FrameData:create()) "
     "return luatype(m:getFrameData(0)) .. ' ' .. tostring(m:getFrameData(1)) .. ' ' .. "
     "tostring(m:getFrameData(-1)) .. ' ' .. tostring(m:getFrameData(1e300))",
     "axs.FrameData nil nil nil"},
    {"local t = axs.TextureData:create() local c = axs.ContourData:create() c:addVertex({x = 1, y = 2}) "
     "t:addContourData(c) return tostring(t:getContourData(0) == c) .. ' ' .. tostring(t:getContourData(1)) "
     ".. ' ' .. "
     "tostring(t:getContourData(-5))",
     "true nil nil"},
    {"local t = axs.TextureData:create() return err(t.getContourData, t)",
     "axs.TextureData:getContourData has wrong number of arguments: 0, was expecting 1 \n"},
    {"local t = axs.TextureData:create() return err(t.getContourData, t, 'x')",
     "invalid arguments in function 'lua_ax_studio_TextureData_getContourData'"},
    {"return tostring(axs.MovementData:create():getMovementBoneData('none'))", "nil"},
    {"local m = axs.MovementBoneData:create() return err(m.addFrameData, m, nil)",
     "invalid arguments in function 'lua_ax_studio_MovementBoneData_addFrameData'"},
    {"local m = axs.MovementData:create() return err(m.addMovementBoneData, m, nil)",
     "invalid arguments in function 'lua_ax_studio_MovementData_addMovementBoneData'"},
    {"local t = axs.TextureData:create() return err(t.addContourData, t, nil)",
     "invalid arguments in function 'lua_ax_studio_TextureData_addContourData'"},
};

// changeDisplayToTexture cuts at the last dot only, so a.b.png becomes a.b, and a name without a
// dot comes back unchanged. Frame and contour lookups follow the same rule as the display lists:
// an index outside the list, even 1e300, gives nil, while a value of the wrong type raises an
// error.
TEST_F(ArmatureBindingsTest, DisplayMovementAndTextureRecordCases)
{
    runCases("", std::begin(kDisplayRecordCases), std::end(kDisplayRecordCases));
}

// A skeleton from a flatc-built layout file: its bones by name, and skin groups that change
// the visible skins as the group or the table form says.
TEST_F(ArmatureBindingsTest, SkeletonFromALayoutFileChangesItsSkins)
{
    const std::string schema = vorn::test::layoutTreeSchema(
        {"axstudio.fbs.BoneOptions", "axstudio.fbs.BoneOptions", "axstudio.fbs.BoneOptions"});
    // The tree has the bones arm and leg under the root and hand under arm. The nesting matters:
    // it lets the checks tell direct children from all bones below the root. Only arm sets a
    // length.
    layout(
        "skeleton.csb",
        R"({"nodeTree": {"classname": "SkeletonNode", "options": {"data": {"nodeOptions": {"name": "root"}}},
             "children": [{"classname": "BoneNode", "options": {"data": {"nodeOptions": {"name": "arm"},
               "length": 30}}, "children": [{"classname": "BoneNode", "options": {"data": {"nodeOptions":
               {"name": "hand"}}}}]}, {"classname": "BoneNode", "options": {"data": {"nodeOptions":
               {"name": "leg"}}}}]}})",
        schema);
    // Alphabetical, because keys() sorts; the order in the layout file is arm, hand, leg as well.
    const std::string names = "arm hand leg";
    // The last two numbers separate the two kinds of listing: arm has one child bone, hand, while
    // the skeleton lists all three at any depth. hand is used for the root check because it
    // reaches the skeleton through another bone.
    EXPECT_EQ(
        run("local k = ax.CSLoader:getInstance():createNodeWithFlatBuffersFile('skeleton.csb') local m = "
            "k:getAllSubBonesMap() "
            "return luatype(k) .. ' ' .. keys(m) .. ' ' .. luatype(m.hand) .. ' ' .. "
            "tostring(m.hand:getRootSkeletonNode() == k) .. ' ' .. m.arm:getDebugDrawLength() .. ' ' .. "
            "#m.arm:getChildBones() .. ' ' .. #k:getAllSubBones()"),
        "axs.SkeletonNode " + names + " axs.BoneNode true 30.0 1 3");
    // Each bone gets two named skins; a group shows one skin per bone it names.
    EXPECT_EQ(
        run("local k = ax.CSLoader:getInstance():createNodeWithFlatBuffersFile('skeleton.csb') "
            "for _, n in ipairs({'arm', 'leg'}) do local b = k:getBoneNode(n) "
            "for _, s in ipairs({'a', 'b'}) do local sp = ax.Sprite:create() sp:setName(n .. s) "
            "b:addSkin(sp, s == 'a') end end "
            "local function shown() local out = {} for _, n in ipairs({'arm', 'leg'}) do "
            "for _, s in ipairs(k:getBoneNode(n):getVisibleSkins()) do out[#out + 1] = s:getName() end end "
            "return table.concat(out, ',') end "
            "local r = {shown()} k:addSkinGroup('alt', {arm = 'armb', leg = 'legb', [3] = 'x'}) "
            "k:changeSkins('alt') r[#r + 1] = shown() k:changeSkins({arm = 'arma'}) r[#r + 1] = shown() "
            "k:changeSkins('nothing') r[#r + 1] = shown() return table.concat(r, ' ')"),
        "arma,lega armb,legb arma,legb arma,legb");
}

// Hostile values under a capped address space: huge and non-finite numbers, long names and
// lists, indexes far outside the lists.
TEST_F(ArmatureBindingsTest, HostileValuesUnderACappedAddressSpace)
{
    // The test body serves two processes. The parent finds the variable unset, skips this block
    // and starts its own program again with it set; the child lands here. The limit covers a whole
    // process, so setting it in the parent would also squeeze the tests that run afterwards.
    if (std::getenv("VORN_ARMATURE_CAP_CHILD") != nullptr)
    {
        // Made before the limit is set, because this starts a shell and Python, which would
        // otherwise have to run under the limit too.
        const std::string json = heroFiles()[1];
        // 128 shifted left by 20 is 134,217,728 bytes, or 128 MiB. Exit status 2 lets the parent's
        // output tell a limit that could not be set from a script that went wrong.
        if (!vorn::test::capAddressSpace(size_t{128} << 20))
            std::_Exit(2);
        // The loop feeds the largest and smallest 32-bit integers, then NaN and infinity. Only the
        // display calls sit inside pcall, since they may refuse an index by raising an error; an
        // error anywhere else would end the chunk before its return. The result holds five probes:
        // no bone at a NaN point, nil for frame 2 ^ 53, true for frame 999 as the last of 1000,
        // false for a NaN point in an empty display, and the three bone names.
        const std::string results =
            run("local m = axs.ArmatureDataManager:getInstance() m:addArmatureFileInfo('" + json +
                "') m:addArmatureFileInfo(string.rep('/', 100000)) m:addArmatureFileInfo('', '', '') "
                "local a = axs.Armature:create('hero') local n = a:getAnimation() "
                "local long = {} for i = 1, 1000000 do long[i] = i end "
                "for _, args in ipairs({{2147483647, 2147483647}, {-2147483648, -2147483648}, {0 / 0, 1 / "
                "0}}) do "
                "n:playWithIndex(args[1], args[2], args[2]) n:gotoAndPlay(args[1]) n:gotoAndPause(args[2]) "
                "n:play('walk', args[1], args[2]) n:setSpeedScale(args[2]) a:update(1 / 0) a:update(0 / 0) "
                "a:update(1e300) end n:playWithIndexes(long, 1e300, true) n:playWithNames({string.rep('w', "
                "1000000)}) "
                "a:update(1 / 60) local b = a:getBone('body') "
                "for _, i in ipairs({2 ^ 31, -2 ^ 31, 1e300, 0 / 0, 1 / 0}) do pcall(b.removeDisplay, b, i) "
                "pcall(b.changeDisplayWithIndex, b, i, true) end "
                "local hit = a:getBoneAtPoint(0 / 0, 1 / 0) a:setVersion(0 / 0) "
                "local bn = axs.BoneNode:create(2147483647) bn:setDebugDrawLength(0 / 0) "
                "bn:setDebugDrawWidth(1 / 0) "
                "bn:setDebugDrawColor({r = 0 / 0, g = 1 / 0, b = -1 / 0, a = 1e300}) local r = "
                "bn:getVisibleSkinsRect() "
                "local k = axs.SkeletonNode:create() local skins = {} for i = 1, 100000 do skins['b' .. i] = "
                "'s' end "
                "k:addSkinGroup(string.rep('g', 1000000), skins) k:changeSkins(string.rep('g', 1000000)) "
                "local md = axs.MovementBoneData:create() for i = 1, 1000 do "
                "md:addFrameData(axs.FrameData:create()) end "
                "local d = axs.DisplayManager:create(b) "
                "return tostring(hit) .. ' ' .. tostring(md:getFrameData(2 ^ 53)) .. ' ' .. "
                "tostring(md:getFrameData(999) "
                "~= nil) .. ' ' .. tostring(d:containPoint(0 / 0, 0 / 0)) .. ' ' .. keys(a:getBoneDic())");
        // The brackets mark both ends of the result, so the parent's search fails if anything is
        // added before or after the expected text.
        std::printf("[%s]\n", results.c_str());
        // _Exit does not flush stdio buffers, so without this line the result could be lost when
        // the output goes to a pipe.
        std::fflush(stdout);
        // Leaves at once, without the fixture's teardown or static destructors, so nothing after
        // the probes runs under the limit or affects the status.
        std::_Exit(0);
    }
    // The second argument is this test's own full name, so the child runs just this one. Renaming
    // the suite or the test means changing the string as well, or the child no longer reaches the
    // block above.
    const auto result = vorn::test::runSelf("VORN_ARMATURE_CAP_CHILD=1",
                                            "ArmatureBindingsTest.HostileValuesUnderACappedAddressSpace");
    // Zero is reached only through the last _Exit of the child, so a crash or a failed limit stops
    // here with the child's output shown.
    ASSERT_EQ(result.status, 0) << result.output;
    // The status alone does not show that the values were right. The text must match in full: two
    // nils, true, false and the unchanged bone list, which shows that the armature kept its bones
    // through all the calls.
    EXPECT_NE(result.output.find("[nil nil true false arm body hand]"), std::string::npos) << result.output;
}

} // namespace
