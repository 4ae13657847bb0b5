// The studio module and the studio loader from scripts: the timeline actions, tracks and key
// frames, the UI actions, the components, the UI reader and the loader, after a full start-up
// of the Lua engine (its handlers are the ones the timeline's callbacks reach).
#include "engine/2d/Node.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/studio/ActionManagerEx.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/timeline/ActionTimelineCache.h"
#include "scripting/bindings/studio/StudioModule.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/axlua.h"
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/scripting/bindings/StudioLuaFixture.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include "lauxlib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

// One row of a case table: a Lua chunk and the text its result must print as. The rows are plain
// string literals, so a table needs no set-up and a failing row can be reported by its own source.
struct StudioCase
{
    // The whole chunk, ending in a return. Backslashes meant for Lua are doubled: 'ab\\0cd'
    // reaches Lua as the escape \0, while a single backslash would put a real zero byte here and
    // cut the chunk off at it.
    const char* code;
    // Compared character by character, so number format and trailing blanks count. The studio
    // getters give floats ("7.0"), while Node:getTag gives an integer ("4"). Argument-count errors
    // end in " \n" for methods called on an object and for constructors, in "\n " for most
    // functions called on a class table, and in nothing for ComRender.create and
    // CSLoader.createNodeWithVisibleSize.
    const char* expected;
};

// Adds to the Lua fixture what the tables and the file tests share: the registry as a global, a
// runner for rows, and ways to count handlers, write JSON and read the log. Tests here pass
// objects from one run to the next through Lua globals, and such an object needs a retain if the
// autorelease pool may be cleared in between.
class StudioBindingsTest : public vorn::test::StudioLuaFixture
{
protected:
    void SetUp() override
    {
        // The macro returns from this function when the base set-up fails fatally, so the run
        // below never meets a half-built Lua state.
        ASSERT_NO_FATAL_FAILURE(StudioLuaFixture::SetUp());
        // The registry holds each bound class's metatable under its name, so getmetatable(x) ==
        // R['axs.Timeline'] checks the exact class an object was pushed as. An object pushed as a
        // base class would still answer the inherited calls but fail this comparison. handlerCount
        // reads its table through R too.
        run("R = debug.getregistry()");
    }

    // Runs the half-open range [begin, end) in table order and in one Lua state. Locals end with
    // their row, but globals and singletons carry over: a row that changes the shared CSLoader or
    // GUIReader is seen by the rows after it.
    void runCases(const StudioCase* begin, const StudioCase* end)
    {
        for (const StudioCase* c = begin; c != end; ++c)
        {
            // A non-fatal check, so one bad row does not hide the results of the rows behind it.
            // The chunk is added to the message because the table row has no name of its own.
            EXPECT_EQ(run(c->code), c->expected) << c->code;
            // Objects from create() are left to the autorelease pool, and no frame ends between
            // rows to drain it. Clearing it here destroys what the row made, so a fault in
            // destruction shows up next to its row instead of at the end of the test.
            ax::PoolManager::getInstance()->getCurrentPool()->clear();
        }
    }

    // The handler functions the Lua stack holds.
    int handlerCount()
    {
        // The entries are counted with pairs, since the length operator is only meaningful for a
        // sequence. The count is a Lua integer and prints as "12", not "12.0". Text that does not
        // start with a number makes stoi throw, which fails the test instead of giving a false
        // zero.
        return std::stoi(
            run("local n = 0 for _ in pairs(R['axluafix_refid_function_mapping']) do n = n + 1 end "
                "return n"));
    }

    // A file that Python's json writes from the literal `value` (a Python expression).
    std::string pythonJson(const std::string& name, const std::string& value)
    {
        // The path goes to Python as sys.argv[1] and not as part of the program text, so it needs
        // shell quoting only. `value`, in contrast, is pasted into the program: it must be Python,
        // with True and not true, and single quotes are fine because the whole program is quoted
        // once more for the shell.
        const std::string path = dir.file(name);
        const auto done =
            runCommand("python3 -c " +
                       shellQuote("import json, sys\nwith open(sys.argv[1], 'w') as out: json.dump(" + value +
                                  ", out)") +
                       " " + shellQuote(path) + " 2>&1");
        // An ASSERT macro cannot be used in a function that returns a value, so a failed write is
        // recorded here and the path is returned anyway. Python's traceback is in the output
        // because the command sends stderr to stdout.
        EXPECT_EQ(done.status, 0) << done.output;
        return path;
    }

    // A member and not a local of the tests that read it, so it exists before SetUp runs and is
    // still there during TearDown.
    vorn::test::LogCapture capture;
};

// Globals of each case: T a new timeline, F = axs.AlphaFrame.
const StudioCase kTimelineActionCases[] = {
    {"return select(2, pcall(T.gotoFrameAndPlay, T))",
     "axs.ActionTimeline:gotoFrameAndPlay has wrong number of arguments: 0, was expecting 4 \n"},
    {"return select(2, pcall(T.gotoFrameAndPlay, T, 'x'))",
     "axs.ActionTimeline:gotoFrameAndPlay has wrong number of arguments: 1, was expecting 4 \n"},
    {"T:setDuration(30) T:gotoFrameAndPlay(0, 10, 5, false) return T:getStartFrame() .. ' ' .. "
     "T:getEndFrame() .. ' ' .. T:getCurrentFrame() .. ' ' .. tostring(T:isPlaying())",
     "0.0 10.0 5.0 true"},
    {"T:setDuration(30) return T:gotoFrameAndPlay(0, true) == T and T:getEndFrame() == 30", "true"},
    {"T:addAnimationInfo({name = 'walk', startIndex = 0, endIndex = 30}) local a = "
     "T:getAnimationInfo('walk') "
     "return a.name .. ' ' .. a.startIndex .. ' ' .. a.endIndex .. ' ' .. math.type(a.endIndex) .. ' ' .. "
     "tostring(T:IsAnimationInfoExists('walk')) .. ' ' .. tostring(a ~= T:getAnimationInfo('walk'))",
     "walk 0.0 30.0 float true true"},
    {"T:addAnimationInfo({}) local a = T:getAnimationInfo('') return '[' .. a.name .. '] ' .. a.startIndex "
     ".. "
     "' ' .. a.endIndex",
     "[] 0.0 0.0"},
    // Conversion rules of the record: no "endIndex" stores 0; a numeric string and a number as the
    // name are taken, a table as the name gives the empty name.
    {"T:addAnimationInfo({name = 7, startIndex = '3.9'}) local a = T:getAnimationInfo('7') return "
     "a.startIndex "
     ".. ' ' .. a.endIndex",
     "3.0 0.0"},
    {"T:addAnimationInfo({name = {}, startIndex = {}, endIndex = -2.5}) local a = T:getAnimationInfo('') "
     "return a.startIndex .. ' ' .. a.endIndex",
     "0.0 -2.0"},
    {"return select(2, pcall(T.addAnimationInfo, T, 5))",
     "invalid arguments in function 'lua_ax_studio_ActionTimeline_addAnimationInfo'"},
    // A name the timeline does not hold has no record.
    {"T:addAnimationInfo({name = 'walk'}) return tostring(T:getAnimationInfo('run'))", "nil"},
    {"T:addAnimationInfo({name = 'walk'}) T:removeAnimationInfo('walk') return "
     "tostring(T:IsAnimationInfoExists('walk')) .. ' ' .. tostring(T:getAnimationInfo('walk'))",
     "false nil"},
    {"return T:addFrameEndCallFunc(10, 'k', function() error('ran') end) == T and "
     "T:setAnimationEndCallFunc('walk', function() error('ran') end) == T",
     "true"},
    {"return T:setLastFrameCallFunc(42) == T and T:clearLastFrameCallFunc() == T", "true"},
    {"return select(2, pcall(T.setLastFrameCallFunc, T))",
     "axs.ActionTimeline:setLastFrameCallFunc has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(T.play, T, {}, true))",
     "invalid arguments in function 'lua_ax_studio_ActionTimeline_play'"},
    {"return select(2, pcall(T.getDuration, 5))",
     "invalid 'cobj' in function 'lua_ax_studio_ActionTimeline_getDuration'"},
    {"return select(2, pcall(axs.ActionTimeline.new, axs.ActionTimeline, 1))",
     "axs.ActionTimeline:ActionTimeline has wrong number of arguments: 1, was expecting 0 \n"},
    {"local tl = axs.Timeline:create() T:addTimeline(tl) T:addTimeline(axs.Timeline:create()) "
     "T:removeTimeline(tl) "
     "local all = T:getTimelines() return #all .. ' ' .. tostring(getmetatable(all[1]) == R['axs.Timeline'])",
     "1 true"},
    {"return math.type(T:getCurrentFrame()) .. ' ' .. T:getTimeSpeed() .. ' ' .. tostring(T:init())",
     "float 1.0 true"},
    {"return tostring(axs.ActionTimelineCache:createAction('a.png'))", "nil"},
    {"return select(2, pcall(axs.ActionTimelineCache.createAction, axs.ActionTimelineCache))",
     "axs.ActionTimelineCache:createAction has wrong number of arguments: 0, was expecting 1\n "},
    {"local f = F:create() f:setAlpha(300) return f:getAlpha() .. ' ' .. math.type(f:getAlpha())",
     "44.0 float"},
    {"local f = axs.AnchorPointFrame:create() f:setAnchorPoint({x = 0.25, y = 1}) local p = "
     "f:getAnchorPoint() "
     "return p.x .. ' ' .. p.y",
     "0.25 1.0"},
    {"local f = axs.BlendFuncFrame:new() f:setBlendFunc({src = 1, dst = 0}) local b = f:getBlendFunc() "
     "return "
     "b.src .. ' ' .. b.dst",
     "1.0 0.0"},
    {"return select(2, pcall(axs.ActionTimelineNode.create, axs.ActionTimelineNode, ax.Node:create()))",
     "axs.ActionTimelineNode:create has wrong number of arguments: 1, was expecting 2\n "},
    {"local root = ax.Node:create() local n = axs.ActionTimelineNode:create(root, T) return "
     "tostring(n:getRoot() == root) .. ' ' .. tostring(n:getActionTimeline() == T) .. ' ' .. "
     "tostring(getmetatable(n) == R['axs.ActionTimelineNode']) .. ' ' .. tostring(root:getParent() == n)",
     "true true true true"},
    {"local d = axs.ActionTimelineData:create(5) d:setActionTag(d:getActionTag() + 1) return "
     "d:getActionTag() .. "
     "' ' .. tostring(d:init(9)) .. ' ' .. d:getActionTag()",
     "6.0 true 9.0"},
    {"return getmetatable(T:clone()) == R['axs.ActionTimeline'] and T:start() == T", "true"},
};

// Has its own loop because the rows change their timeline: one sets the duration to 30, another
// adds 'walk', and the next row must not see it. Conversions worth knowing: setAlpha(300) keeps
// the low eight bits, 300 - 256 = 44; an endIndex of -2.5 is cut toward zero to -2; a startIndex
// of '3.9' becomes 3. Handlers that must not run have the body error('ran'), so an unwanted call
// makes itself heard.
TEST_F(StudioBindingsTest, TimelineActionCases)
{
    for (const StudioCase& c : kTimelineActionCases)
    {
        // T is not retained: the pool's reference alone carries it from this run into the row's,
        // so the pool must not be cleared between the two. F is only a class table and needs no
        // owner.
        run("T = axs.ActionTimeline:create() F = axs.AlphaFrame");
        EXPECT_EQ(run(c.code), c.expected) << c.code;
        // The global is dropped before the pool destroys the timeline, so no script name is left
        // pointing to an object that is gone.
        run("T = nil");
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// Globals: TL a new track (retained by the chunk's frames' lifetime only within the chunk).
const StudioCase kTrackCases[] = {
    {"local tl = axs.Timeline:create() return select(2, pcall(tl.insertFrame, tl, 42, 0))",
     "invalid arguments in function 'lua_ax_studio_Timeline_insertFrame'"},
    {"local tl = axs.Timeline:create() local a, b = axs.PositionFrame:create(), axs.ScaleFrame:create() "
     "tl:addFrame(a) tl:insertFrame(b, 0) local f = tl:getFrames() return #f .. ' ' .. tostring(f[1] == b) "
     ".. ' ' "
     ".. tostring(getmetatable(f[2]) == R['axs.PositionFrame']) .. ' ' .. tostring(b:getTimeline() == tl)",
     "2 true true true"},
    {"local tl = axs.Timeline:create() local ok1 = pcall(tl.insertFrame, tl, axs.ZOrderFrame:create(), 1) "
     "local ok2 = pcall(tl.insertFrame, tl, axs.ZOrderFrame:create(), -1) "
     "tl:insertFrame(axs.ZOrderFrame:create(), 0) "
     "tl:insertFrame(axs.ZOrderFrame:create(), 1) local ok3, e = pcall(tl.insertFrame, tl, "
     "axs.ZOrderFrame:create(), 3) "
     "return tostring(ok1) .. tostring(ok2) .. tostring(ok3) .. ' ' .. #tl:getFrames() .. ' ' .. e",
     "falsefalsefalse 2 invalid arguments in function 'lua_ax_studio_Timeline_insertFrame'"},
    {"local tl = axs.Timeline:create() return select(2, pcall(tl.addFrame, tl, nil)) .. ' ' .. "
     "select(2, pcall(tl.insertFrame, tl, nil, 0)) .. ' ' .. #tl:getFrames()",
     "invalid arguments in function 'lua_ax_studio_Timeline_addFrame' invalid arguments in function "
     "'lua_ax_studio_Timeline_insertFrame' 0"},
    {"local tl = axs.Timeline:create() return select(2, pcall(tl.insertFrame, tl, axs.ZOrderFrame:create()))",
     "axs.Timeline:insertFrame has wrong number of arguments: 1, was expecting 2 \n"},
    {"local f = axs.VisibleFrame:create() f:setFrameIndex(-1) return f:getFrameIndex()", "4294967295.0"},
    {"local f = axs.ColorFrame:create() local e = f:getEasingParams() f:setEasingParams({0.5, 'x', 1}) "
     "local g = f:getEasingParams() return type(e) .. ' ' .. #e .. ' ' .. #g .. ' ' .. g[2]",
     "table 0 2 1.0"},
    {"local f = axs.RotationSkewFrame:create() return f:setSkewX(3):getSkewX() .. ' ' .. "
     "tostring(rawget(R['axs.RotationSkewFrame'], 'setSkewX'))",
     "3.0 nil"},
    {"local f = axs.ScaleFrame:create() f:setScale(2) return f:getScaleX() .. ' ' .. f:getScaleY() .. ' ' .. "
     "tostring(getmetatable(f:clone()) == R['axs.ScaleFrame'])",
     "2.0 2.0 true"},
    {"local f = axs.InnerActionFrame:create() f:setAnimationName('walk') f:setStartFrameIndex(4) "
     "f:setEnterWithName(true) f:setEndFrameIndex(9) return f:getStartFrameIndex() .. ' ' .. "
     "f:getEndFrameIndex()",
     "4.0 0.0"},
    {"local f = axs.EventFrame:create() return f:init() == f and f:setEvent('boom'):getEvent() == 'boom'",
     "true"},
    {"local f = axs.TextureFrame:new() f:setTextureName('a.png') return f:getTextureName() .. ' ' .. "
     "f:getTweenType() .. ' ' .. tostring(f:isTween())",
     "a.png 0.0 true"},
    {"local f = axs.PositionFrame:create() f:setPosition({x = 3, y = 4}) f:setY(5) return f:getX() .. ' ' .. "
     "f:getPosition().y",
     "3.0 5.0"},
    {"local tl = axs.Timeline:create() return type(tl:getFrames()) .. #tl:getFrames() .. ' ' .. "
     "tostring(getmetatable(tl:clone()) == R['axs.Timeline'])",
     "table0 true"},
    {"return select(2, pcall(axs.ColorFrame.new, axs.ColorFrame, 1))",
     "axs.ColorFrame:ColorFrame has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(axs.VisibleFrame.create, axs.VisibleFrame, 1))",
     "axs.VisibleFrame:create has wrong number of arguments: 1, was expecting 0\n "},
    {"local f = axs.PlayableFrame:create() return f:setPlayableAct('go'):getPlayableAct() .. ' ' .. "
     "select(2, pcall(f.setFrameIndex, f, 'x'))",
     "go invalid arguments in function 'lua_ax_studio_Frame_setFrameIndex'"},
};

// An insert index may run from 0 to the current number of frames. On an empty track 1 and -1 are
// refused, then 0 and 1 are taken, and 3 is refused with two frames held, hence "falsefalsefalse
// 2". A frame index is unsigned: -1 is stored as 2^32 - 1 and reads 4294967295.0. In the easing
// list {0.5, 'x', 1} the text is left out, so the list has two entries and the second is 1.0.
TEST_F(StudioBindingsTest, TrackAndKeyFrameCases)
{
    runCases(std::begin(kTrackCases), std::end(kTrackCases));
}

// An overloaded binding tries its signatures in turn and ends with the argument-count text when
// none fits. A wrong type can therefore report a count that looks right:
// ActionRotationFrame:getAction({}) says 1 given, 1 expected. A binding with a single signature
// says "invalid arguments" instead. The count leaves out the receiver, so getInstance called with
// no receiver at all reports -1.
const StudioCase kUiActionCases[] = {
    {"local f = axs.ActionFrame:new() return select(2, pcall(f.getAction, f, 0.5, 's'))",
     "axs.ActionFrame:getAction has wrong number of arguments: 2, was expecting 1 \n"},
    {"local f = axs.ActionMoveFrame:new() f:setPosition({x = 5, y = 6}) local a = "
     "axs.ActionFrame.getAction(f, 0.5, nil) return "
     "type(a) .. ' ' .. tostring(getmetatable(a) ~= nil) .. ' ' .. f:getPosition().x",
     "userdata true 5.0"},
    {"local f = axs.ActionMoveFrame:new() return select(2, pcall(f.getAction, f, 'x'))",
     "invalid arguments in function 'lua_ax_studio_ActionMoveFrame_getAction'"},
    {"local f = axs.ActionRotationFrame:new() return select(2, pcall(f.getAction, f, {}))",
     "axs.ActionRotationFrame:getAction has wrong number of arguments: 1, was expecting 1 \n"},
    {"local o = axs.ActionObject:new() return o:play() == o and o:play(ax.CallFunc:create(function() end)) "
     "== o",
     "true"},
    {"local o = axs.ActionObject:new() return select(2, pcall(o.play, o, 1, 2))",
     "axs.ActionObject:play has wrong number of arguments: 2, was expecting 0 \n"},
    {"local o = axs.ActionObject:new() return tostring(o:addActionNode(nil) == o) .. ' ' .. "
     "select(2, pcall(o.addActionNode, o, ax.Node:create())) .. ' ' .. "
     "select(2, pcall(o.removeActionNode, o, o))",
     "true invalid arguments in function 'lua_ax_studio_ActionObject_addActionNode' invalid arguments in "
     "function "
     "'lua_ax_studio_ActionObject_removeActionNode'"},
    {"local o = axs.ActionObject:new() o:setName('ab\\0cd') o:setLoop(true) o:setUnitTime(0.5) return "
     "o:getName() "
     ".. ' ' .. #o:getName() .. ' ' .. tostring(o:getLoop()) .. ' ' .. o:getUnitTime()",
     "ab 2 true 0.5"},
    {"local m = axs.ActionManagerEx:getInstance() return tostring(m:playActionByName('ui.json', 'nope')) .. "
     "' ' .. "
     "tostring(m:getActionByName('ui.json', 'nope')) .. ' ' .. tostring(m:stopActionByName('a/ui.json', "
     "'nope'))",
     "nil nil nil"},
    {"local m = axs.ActionManagerEx:getInstance() return select(2, pcall(m.playActionByName, m, 'a', 'b', "
     "5))",
     "axs.ActionManagerEx:playActionByName has wrong number of arguments: 3, was expecting 2 \n"},
    {"return select(2, pcall(axs.ActionManagerEx.getInstance))",
     "axs.ActionManagerEx:getInstance has wrong number of arguments: -1, was expecting 0\n "},
    {"local c = axs.ActionTintFrame:new():getColor() return math.type(c.r) .. ' ' .. math.type(c.g) .. ' ' "
     ".. "
     "math.type(c.b) .. ' ' .. c.r",
     "float float float 255.0"},
    {"local f = axs.ActionFadeFrame:new() f:setOpacity(7) f:setFrameIndex(3) f:setEasingType(2) return "
     "f:getOpacity() .. ' ' .. f:getFrameIndex() .. ' ' .. f:getFrameType() .. ' ' .. f:getEasingType()",
     "7.0 3.0 4.0 2.0"},
    {"local f = axs.ActionFrame:new() return select(2, pcall(f.setEasingParameter, f, 5))",
     "invalid arguments in function 'lua_ax_studio_ActionFrame_setEasingParameter'"},
    {"return select(2, pcall(axs.ActionFrame.new, axs.ActionFrame, 1))",
     "axs.ActionFrame:ActionFrame has wrong number of arguments: 1, was expecting 0 \n"},
};

// Names that were never loaded give nil from the action manager and raise nothing. An action's
// name ends at its first zero byte, so 'ab\0cd' reads back as "ab" with length 2. The attribute
// strings and the loader's JSON path keep such bytes, as the next two tables show.
TEST_F(StudioBindingsTest, UiActionCases)
{
    runCases(std::begin(kUiActionCases), std::end(kUiActionCases));
}

// `end` is a keyword in Lua and cannot be called as a:end(), so that method is bound as endToLua,
// although its error text still says end. In the attribute rows the setters return the component
// and can be chained; a float read through getInt is cut, 2.5 giving 2.0; and the string 'a\0b'
// keeps all its 3 bytes.
const StudioCase kComponentCases[] = {
    {"local a = axs.ComAudio:create() return select(2, pcall(a.stopBackgroundMusic, a, 1))",
     "axs.ComAudio:stopBackgroundMusic has wrong number of arguments: 1, was expecting 1 \n"},
    {"local a = axs.ComAudio:create() return a:stopBackgroundMusic() == a and a:stopBackgroundMusic(true) == "
     "a",
     "true"},
    {"local a = axs.ComAudio:create() return tostring(a:endToLua() == a) .. ' ' .. tostring(a['end'])",
     "true nil"},
    {"local a = axs.ComAudio:create() return select(2, pcall(a.endToLua, a, 1))",
     "axs.ComAudio:end has wrong number of arguments: 1, was expecting 0 \n"},
    {"local a = axs.ComAudio:create() return a:playEffect('x.wav') .. ' ' .. a:playEffect('x.wav', true) .. "
     "' ' .. "
     "a:playEffect() .. ' ' .. select(2, pcall(a.playEffect, a, {}))",
     "0.0 0.0 0.0 axs.ComAudio:playEffect has wrong number of arguments: 1, was expecting 0 \n"},
    {"local a = axs.ComAudio:create() a:playBackgroundMusic('m.ogg') return a:isBackgroundMusicPlaying()",
     "false"},
    {"local a = axs.ComAudio:create() a:setLoop(true) a:preloadEffect('e.wav') return a:getFile() .. ' ' .. "
     "tostring(a:isLoop())",
     "e.wav false"},
    {"return getmetatable(axs.ComAudio:createInstance()) == R['axs.ComAudio'] and "
     "getmetatable(axs.ComExtensionData:createInstance()) == R['axs.ComExtensionData']",
     "true"},
    {"local a = axs.ComAudio:create() return a:getBackgroundMusicVolume() .. ' ' .. a:getEffectsVolume() .. "
     "' ' .. "
     "tostring(a:willPlayBackgroundMusic()) .. ' ' .. a:getName()",
     "0.0 0.0 false AXComAudio"},
    {"return select(2, pcall(axs.ComAudio.create, axs.ComAudio, 1))",
     "axs.ComAudio:create has wrong number of arguments: 1, was expecting 0\n "},
    // new does not initialise the component: the action tag's record comes with its first use.
    {"local d = axs.ComExtensionData:new() local before = d:getActionTag() d:setCustomProperty('p') "
     "d:setActionTag(7) return before .. ' ' .. d:getCustomProperty() .. ' ' .. d:getActionTag()",
     "0.0 p 7.0"},
    {"local d = axs.ComExtensionData:create() return select(2, pcall(d.setActionTag, d, 'x'))",
     "invalid arguments in function 'lua_ax_studio_ComExtensionData_setActionTag'"},
    // The attribute getters' default: omitted it is the kind's zero, given it is converted.
    {"local c = axs.ComAttribute:create() return c:getInt('k') .. ' ' .. c:getInt('k', 7) .. ' ' .. "
     "c:getFloat('k', 1.5) .. ' ' .. tostring(c:getBool('k')) .. tostring(c:getBool('k', true)) .. ' [' .. "
     "c:getString('k') .. '] ' .. c:getString('k', 'd')",
     "0.0 7.0 1.5 falsetrue [] d"},
    {"local c = axs.ComAttribute:create() return select(2, pcall(c.getInt, c))",
     "axs.ComAttribute:getInt has wrong number of arguments: 0, was expecting 1 \n"},
    {"local c = axs.ComAttribute:create() return select(2, pcall(c.getFloat, c, 'k', 1, 2))",
     "axs.ComAttribute:getFloat has wrong number of arguments: 3, was expecting 1 \n"},
    {"local c = axs.ComAttribute:create() return select(2, pcall(c.getBool, c, 'k', 'x'))",
     "invalid arguments in function 'lua_ax_studio_ComAttribute_getBool'"},
    {"local c = axs.ComAttribute:create() return select(2, pcall(c.setInt, c, 'k'))",
     "axs.ComAttribute:setInt has wrong number of arguments: 1, was expecting 2 \n"},
    {"local c = axs.ComAttribute:create() c:setInt('i', 3):setFloat('f', 2.5):setBool('b', true) "
     "c:setString('s', 'a\\0b') return c:getInt('i') .. ' ' .. c:getFloat('f') .. ' ' .. "
     "tostring(c:getBool('b')) .. ' ' .. #c:getString('s') .. ' ' .. c:getInt('f') .. ' ' .. "
     "tostring(c:parse('missing.json'))",
     "3.0 2.5 true 3 2.0 false"},
    {"return tostring(getmetatable(axs.ComAttribute:createInstance()) == R['axs.ComAttribute']) .. ' ' .. "
     "tostring(getmetatable(axs.ComController:createInstance()) == R['axs.ComController']) .. ' ' .. "
     "tostring(getmetatable(axs.ComRender:createInstance()) == R['axs.ComRender']) .. ' ' .. "
     "tostring(getmetatable(axs.ComController:new()) == R['axs.ComController']) .. ' ' .. "
     "axs.ComController:create():getName()",
     "true true true true AXComController"},
    {"return select(2, pcall(axs.ComController.new, axs.ComController, 1))",
     "axs.ComController:ComController has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(axs.ComAttribute.create, axs.ComAttribute, 1))",
     "axs.ComAttribute:create has wrong number of arguments: 1, was expecting 0\n "},
    // The render component: empty, or wrapping its node, which joins the owner it is added to.
    {"local empty = axs.ComRender:create() local pic = ax.Node:create() local r = axs.ComRender:create(pic, "
     "'pic') local owner = ax.Node:create() owner:addComponent(r) return tostring(empty:getNode()) .. ' ' .. "
     "tostring(r:getNode() == pic) .. ' ' .. r:getName() .. ' ' .. tostring(pic:getParent() == owner) .. ' ' "
     ".. "
     "tostring(r:setNode(nil) == r) .. ' ' .. tostring(r:getNode())",
     "nil true pic true true nil"},
    {"return select(2, pcall(axs.ComRender.create, axs.ComRender, 1))",
     "axs.ComRender:create has wrong number of arguments: 1, was expecting 0"},
    {"return select(2, pcall(axs.ComRender.create, axs.ComRender, {}, 'pic'))",
     "axs.ComRender:create has wrong number of arguments: 2, was expecting 0"},
    {"local r = axs.ComRender:create() return select(2, pcall(r.setNode, r, r))",
     "invalid arguments in function 'lua_ax_studio_ComRender_setNode'"},
};

// Order matters inside some rows. The audio row calls setLoop(true) before preloadEffect('e.wav')
// and then reads false, because preloading sets both the file and the loop flag. The render row
// adds the component to its owner before asking for the node's parent, since it is the adding that
// attaches the node.
TEST_F(StudioBindingsTest, ComponentCases)
{
    runCases(std::begin(kComponentCases), std::end(kComponentCases));
}

// The readers and the shared loader are singletons, so what a row sets on them stays for the rest
// of the table. The row that turns off JSON path recording expects to find it on, and turns it on
// again as its last step. Put new rows that rely on a default before any row that changes it, or
// restore the value.
const StudioCase kReaderAndLoaderCases[] = {
    {"local g = axs.GUIReader:getInstance() return g:getVersionInteger('10.20.30') .. ' ' .. "
     "tostring(g == axs.GUIReader:getInstance())",
     "12330.0 true"},
    {"local g = axs.GUIReader:getInstance() g:setFilePath('ui/') return g:getFilePath()", "ui/"},
    {"local g = axs.GUIReader:getInstance() return select(2, pcall(g.widgetFromJsonFile, g, {}))",
     "invalid arguments in function 'lua_ax_studio_GUIReader_widgetFromJsonFile'"},
    {"local g = axs.GUIReader:getInstance() return select(2, pcall(g.widgetFromJsonFile, g))",
     "axs.GUIReader:widgetFromJsonFile has wrong number of arguments: 0, was expecting 1 \n"},
    {"return tostring(axs.GUIReader:getInstance():widgetFromJsonFile('missing.json')) .. ' ' .. "
     "tostring(axs.GUIReader:getInstance():widgetFromBinaryFile('missing.csb'))",
     "nil nil"},
    {"return select(2, pcall(ax.CSLoader.createNodeWithVisibleSize, ax.CSLoader))",
     "ax.CSLoader:createNodeWithVisibleSize has wrong number of arguments: 0, was expecting 1"},
    {"return select(2, pcall(ax.CSLoader.createNodeWithVisibleSize, ax.CSLoader, {}, 1))",
     "ax.CSLoader:createNodeWithVisibleSize has wrong number of arguments: 2, was expecting 1"},
    {"local a, b = ax.CSLoader:new(), ax.CSLoader:new() return tostring(ax.CSLoader:getInstance() == "
     "ax.CSLoader:getInstance()) .. ' ' .. tostring(a ~= b) .. ' ' .. tostring(a ~= "
     "ax.CSLoader:getInstance())",
     "true true true"},
    {"return tostring(ax.CSLoader:getInstance():bindCallback('n', 'Click', nil, ax.Node:create()))", "false"},
    {"local l = ax.CSLoader:getInstance() return select(2, pcall(l.bindCallback, l, 'n', 'Click', "
     "ax.Node:create(), "
     "nil))",
     "invalid arguments in function 'lua_ax_csloader_CSLoader_bindCallback'"},
    {"local l = ax.CSLoader:getInstance() return select(2, pcall(l.createNodeWithFlatBuffersFile, l, {}))",
     "invalid arguments in function 'lua_ax_csloader_CSLoader_createNodeWithFlatBuffersFile'"},
    {"return tostring(ax.CSLoader:getInstance():createNodeWithFlatBuffersFile('missing.csb')) .. ' ' .. "
     "tostring(ax.CSLoader:createNodeWithVisibleSize('missing.csb', function() error('ran') end))",
     "nil nil"},
    {"return select(2, pcall(ax.CSLoader.new, ax.CSLoader, 1))",
     "ax.CSLoader:CSLoader has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(ax.CSLoader.destroyInstance, ax.CSLoader, 1))",
     "ax.CSLoader:destroyInstance has wrong number of arguments: 1, was expecting 0\n "},
    {"local l = ax.CSLoader:new() return l:init() == l", "true"},
    {"local r = axs.SceneReader:getInstance() return tostring(r == axs.SceneReader:getInstance()) .. ' ' .. "
     "axs.SceneReader:sceneReaderVersion() .. ' ' .. r:getAttachComponentType() .. ' ' .. "
     "tostring(r:getNodeByTag(1)) .. ' ' .. tostring(r.retain) .. ' ' .. "
     "tostring(r:setTarget(nil) == r and r:setTarget(function() error('ran') end) == r)",
     "true 1.0.0.0 0.0 nil nil true"},
    {"local r = axs.SceneReader:getInstance() return select(2, pcall(r.setTarget, r))",
     "axs.SceneReader:setTarget has wrong number of arguments: 0, was expecting 1 \n"},
    {"local r = axs.SceneReader:getInstance() return select(2, pcall(r.createNodeWithSceneFile, r))",
     "axs.SceneReader:createNodeWithSceneFile has wrong number of arguments: 0, was expecting 1 \n"},
    {"local r = axs.SceneReader:getInstance() return select(2, pcall(r.createNodeWithSceneFile, r, 's.json', "
     "'x'))",
     "invalid arguments in function 'lua_ax_studio_SceneReader_createNodeWithSceneFile'"},
    {"local r = axs.SceneReader:getInstance() return tostring(r:createNodeWithSceneFile('missing.json')) .. "
     "' ' .. select(2, pcall(r.getNodeByTag, r, 'x'))",
     "nil invalid arguments in function 'lua_ax_studio_SceneReader_getNodeByTag'"},
    {"return select(2, pcall(axs.SceneReader.sceneReaderVersion, axs.SceneReader, 1))",
     "axs.SceneReader:sceneReaderVersion has wrong number of arguments: 1, was expecting 0\n "},
    {"local l = ax.CSLoader:getInstance() local record = l:isRecordJsonPath() l:setRecordJsonPath(false) "
     "return tostring(record) .. ' ' .. tostring(l:isRecordJsonPath()) .. ' ' .. "
     "l:setJsonPath('ui/a\\0b'):getJsonPath():len() .. ' ' .. tostring(l:setRecordJsonPath(true) == l)",
     "true false 6 true"},
    {"local l = ax.CSLoader:getInstance() return tostring(l:loadNodeWithContent('{')) .. ' ' .. "
     "tostring(l:loadNodeWithContent('{}')) .. ' ' .. tostring(l:loadNodeWithFile('missing.json')) .. ' ' .. "
     "tostring(l:createNodeFromJson('missing.json')) .. ' ' .. "
     "tostring(l:createNodeWithFlatBuffersForSimulator('missing.csd'))",
     "nil nil nil nil nil"},
    {"local l = ax.CSLoader:getInstance() return select(2, pcall(l.loadNodeWithContent, l, {}))",
     "invalid arguments in function 'lua_ax_csloader_CSLoader_loadNodeWithContent'"},
    {"local l = ax.CSLoader:getInstance() return select(2, pcall(l.getJsonPath, l, 1))",
     "ax.CSLoader:getJsonPath has wrong number of arguments: 1, was expecting 0 \n"},
    {"local l = ax.CSLoader:getInstance() return select(2, pcall(l.createNodeWithFlatBuffersForSimulator, "
     "l))",
     "ax.CSLoader:createNodeWithFlatBuffersForSimulator has wrong number of arguments: 0, was expecting 1 "
     "\n"},
    // A loader made by new has no JSON creators until init.
    {"local l = ax.CSLoader:new() local text = '{\"nodeTree\": {\"classname\": \"Node\", \"options\": "
     "{\"tag\": 4}}}' local before = l:loadNodeWithContent(text) l:init() return tostring(before) .. ' ' .. "
     "l:loadNodeWithContent(text):getTag()",
     "nil 4"},
};

// Files that do not exist give nil, while arguments of a wrong type or number raise.
// createNodeWithVisibleSize is handed a callback that raises if run, so plain "nil nil" also shows
// that a failed load does not call it. The path 'ui/a\0b' has length 6 because the zero byte is
// counted.
TEST_F(StudioBindingsTest, ReaderAndLoaderCases)
{
    runCases(std::begin(kReaderAndLoaderCases), std::end(kReaderAndLoaderCases));
}

// A layout whose root and children are plain nodes, with its action and clips: the project
// schema's tables under a root of the fixture's own, so flatc writes a layout file.
const char* const kLayoutSchema = R"(include "LayoutFile.fbs";
namespace fixture;
table ChildLevel { data: axstudio.fbs.NodeOptions (id: 0); }
table ChildTree { classname: string (id: 0); children: [ChildTree] (id: 1); options: ChildLevel (id: 2); }
table Root { version: string (id: 0); textures: [string] (id: 1); texturePngs: [string] (id: 2);
             nodeTree: ChildTree (id: 3); action: axstudio.fbs.NodeAction (id: 4);
             animationList: [axstudio.fbs.AnimationInfo] (id: 5); }
root_type Root;
)";

// Three tracks of two kinds' frames on two nodes; the action lasts 30 frames.
const char* const kLayoutJson = R"({"nodeTree": {"classname": "Node", "options": {"data": {"name": "root",
    "actionTag": 100}}, "children": [
      {"classname": "Node", "options": {"data": {"name": "n1", "actionTag": 1}}},
      {"classname": "Node", "options": {"data": {"name": "n2", "actionTag": 2}}}]},
  "action": {"duration": 30, "speed": 1, "timelines": [
    {"property": "Position", "actionTag": 1, "frames": [
      {"pointFrame": {"frameIndex": 0, "position": {"x": 0, "y": 0}}},
      {"pointFrame": {"frameIndex": 20, "position": {"x": 100, "y": 50}}}]},
    {"property": "Alpha", "actionTag": 2, "frames": [
      {"intFrame": {"frameIndex": 0, "value": 255}}, {"intFrame": {"frameIndex": 30, "value": 0}}]},
    {"property": "Scale", "actionTag": 2, "frames": [
      {"scaleFrame": {"frameIndex": 10, "scale": {"x": 2, "y": 2}}}]}]},
  "animationList": [{"name": "intro", "startIndex": 0, "endIndex": 10}]})";

// Follows one layout from its binary file to a played timeline. The frames are listed as action
// tag, kind and frame index, and sorted because their order in the file is not what is checked: 2
// + 2 + 1 frames give five entries. Playback takes 90 steps of 1/60 s, far more than the 30 frames
// need, so a last-frame function that fired on each step at the end would be counted more than
// once.
TEST_F(StudioBindingsTest, LayoutFileLoadsAndItsTimelineCallsBackOnceAtItsLastFrame)
{
    // Schema and JSON belong together: the JSON keys are the field names of the tables the schema
    // declares under its own Root type.
    layout("scene.csb", kLayoutJson, kLayoutSchema);
    // root, and later t, are globals used by several runs, so each gets a retain that the last run
    // of this test pairs with a release. The node never enters a running scene, and actions of a
    // node that is not running start paused. That is why the playback run calls resumeTarget
    // before it steps the action manager.
    EXPECT_EQ(run("root = ax.CSLoader:getInstance():createNodeWithFlatBuffersFile('scene.csb') root:retain() "
                  "return tostring(getmetatable(root) == R['ax.Node']) .. ' ' .. root:getName() .. ' ' .. "
                  "root:getChildByName('n2'):getName()"),
              "true root n2");
    // The timelines and their frames under their kinds, with the file's frame indexes.
    EXPECT_EQ(
        run("t = axs.ActionTimelineCache:createAction('scene.csb') t:retain() "
            "local kinds = {[R['axs.PositionFrame']] = 'position', [R['axs.AlphaFrame']] = 'alpha', "
            "[R['axs.ScaleFrame']] = 'scale'} local seen = {} "
            "for _, tl in ipairs(t:getTimelines()) do for _, f in ipairs(tl:getFrames()) do "
            "seen[#seen + 1] = tl:getActionTag() .. kinds[getmetatable(f)] .. f:getFrameIndex() end end "
            "table.sort(seen) return t:getDuration() .. ' ' .. #t:getTimelines() .. ' ' .. "
            "table.concat(seen, ',') .. ' ' .. tostring(t:IsAnimationInfoExists('intro'))"),
        "30.0 3 1.0position0.0,1.0position20.0,2.0alpha0.0,2.0alpha30.0,2.0scale10.0 true");
    // Run on the root and stepped by explicit deltas through a binding: the function runs once,
    // with no arguments, and the stepping binding keeps its own receiver.
    EXPECT_EQ(run("root:runAction(t) ax.Director:getInstance():getActionManager():resumeTarget(root) "
                  "calls, args = 0, -1 t:gotoFrameAndPlay(0, false) "
                  "t:setLastFrameCallFunc(function(...) calls = calls + 1 args = select('#', ...) end) "
                  "local m = ax.Director:getInstance():getActionManager() local kept = 0 "
                  "for i = 1, 90 do if m:update(1 / 60) == m then kept = kept + 1 end end "
                  "return calls .. ' ' .. args .. ' ' .. kept .. ' ' .. t:getCurrentFrame()"),
              "1 0 90 30.0");
    // The actions are stopped first, so the action manager gives up its hold on the node and the
    // timeline before the script gives up its own.
    EXPECT_EQ(run("root:stopAllActions() t:release() root:release() return 'done'"), "done");
}

// Covers three ways to fail: contents that make no sense, a file without contents, and a file that
// is not there. The script gets nil for each, so only the log can tell which file was at fault.
TEST_F(StudioBindingsTest, MissingAndDamagedLayoutsGiveNilWithTheLoadersLines)
{
    // Whatever 32-bit offset is read from these bytes is 0x7f7f7f7f, about 2.1 billion, far beyond
    // the 64 bytes of the file. A reader that followed it without a bounds check would leave the
    // buffer.
    dir.write("bad.csb", std::string(64, '\x7f'));
    // This file exists and can be opened but has no bytes, so not even the root offset can be
    // read. It takes another road than 'none.csb', which is never written.
    dir.write("empty.csb", "");
    EXPECT_EQ(
        run("local l = ax.CSLoader:getInstance() return tostring(l:createNodeWithFlatBuffersFile('bad.csb')) "
            ".. ' ' .. tostring(l:createNodeWithFlatBuffersFile('empty.csb')) .. ' ' .. "
            "tostring(axs.ActionTimelineCache:createAction('bad.csb')) .. ' ' .. "
            "tostring(axs.ActionTimelineCache:createAction('none.csb'))"),
        "nil nil nil nil");
    // nil says nothing about the cause, so the log must name the file that failed.
    EXPECT_TRUE(capture.contains("bad.csb")) << capture.text();
    EXPECT_TRUE(capture.contains("none.csb")) << capture.text();
}

// Shows how the two singletons work together: loading the widget file through GUIReader also fills
// ActionManagerEx with the file's actions, so the action can be played by file and name without
// another load.
TEST_F(StudioBindingsTest, JsonEraUiFileGivesItsRootAndItsNamedAction)
{
    // The action node finds its widget by tag: ActionTag 1 in the action list refers to the panel
    // with actiontag 1. Its key frames are at 0 and 4 in units of 0.1, so the action is still
    // playing when the next run asks for its state.
    const std::string ui = pythonJson(
        "ui.json",
        "{'version': '1.6.0.0', 'designWidth': 960, 'designHeight': 640, 'widgetTree': "
        "{'classname': 'Panel', 'options': {'name': 'root', 'actiontag': 1, 'width': 100, 'height': 100}, "
        "'children': []}, 'animation': {'actionlist': [{'name': 'go', 'unittime': 0.1, "
        "'actionnodelist': [{'ActionTag': 1, 'actionframelist': [{'frameid': 0, 'positionx': 1, "
        "'positiony': 1}, {'frameid': 4, 'positionx': 9, 'positiony': 9}]}]}]}}");
    // The widget is retained because the action works on it in the runs that follow; the last run
    // releases it.
    EXPECT_EQ(
        run("ui = axs.GUIReader:getInstance():widgetFromJsonFile('" + ui +
            "') ui:retain() return tostring(getmetatable(ui) == R['axui.Layout']) .. ' ' .. ui:getName()"),
        "true root");
    // An action is filed under the bare file name. It is played here as 'ui.json' and then looked
    // up by the full path that pythonJson returned, and both must give the same object. A name the
    // file does not hold gives nil, even though the file is known.
    EXPECT_EQ(run("local m = axs.ActionManagerEx:getInstance() local a = m:playActionByName('ui.json', 'go') "
                  "return tostring(getmetatable(a) == R['axs.ActionObject']) .. ' ' .. "
                  "tostring(a:isPlaying()) .. ' ' "
                  ".. a:getName() .. ' ' .. tostring(m:getActionByName('" +
                  ui + "', 'go') == a) .. ' ' .. tostring(m:playActionByName('ui.json', 'stay'))"),
              "true true go true nil");
    // stopActionByName returns the action it stopped, so its state can be read from the result.
    // The widget is released only after its action has stopped.
    EXPECT_EQ(run("local a = axs.ActionManagerEx:getInstance():stopActionByName('ui.json', 'go') "
                  "ui:release() return tostring(a:isPlaying())"),
              "false");
}

TEST_F(StudioBindingsTest, SceneFileGivesItsRootAndItsTaggedNodesAndAttributesReadTheirFile)
{
    // Objects are looked up by objecttag, so the root has 1 and the hero 5, and 6 is left unused
    // for the lookup that must give nil.
    const std::string scene = pythonJson(
        "scene.json",
        "{'__type': 'Scene', 'classname': 'AXNode', 'name': 'scene', 'x': 0, 'y': 0, 'visible': 1, "
        "'objecttag': 1, 'zorder': 0, 'scalex': 1, 'scaley': 1, 'rotation': 0, 'gameobjects': ["
        "{'__type': 'GameObject', 'classname': 'AXNode', 'name': 'hero', 'x': 10.5, 'y': -4, 'visible': 1, "
        "'objecttag': 5, 'zorder': 2, 'scalex': 1, 'scaley': 1, 'rotation': 0, 'layerid': 0, "
        "'gameobjects': [], 'components': []}], 'CanvasSize': {'_width': 960, '_height': 640}, "
        "'Triggers': [], 'version': '1.0', 'components': []}");
    // The root is in the tag table too: tag 1 gives the same box as the node returned by the load,
    // not just an equal node. The fractional x of 10.5 shows that positions are not cut to whole
    // numbers.
    EXPECT_EQ(
        run("local r = axs.SceneReader:getInstance() local root = r:createNodeWithSceneFile('" + scene +
            "') local hero = r:getNodeByTag(5) "
            "return tostring(getmetatable(root) == R['ax.Node']) .. ' ' .. root:getName() .. ' ' .. "
            "hero:getName() .. ' ' .. hero:getPositionX() .. ' ' .. tostring(hero:getParent() == root) .. "
            "' ' .. tostring(r:getNodeByTag(1) == root) .. ' ' .. tostring(r:getNodeByTag(6)) .. ' ' .. "
            "r:getAttachComponentType()"),
        "true scene hero 10.5 true true nil 0.0");
    // The second argument selects how components are attached for this load. The getter still
    // reads 0.0 afterwards, so do not use it to find out what the last load was given.
    EXPECT_EQ(run("local r = axs.SceneReader:getInstance() return tostring(r:createNodeWithSceneFile('" +
                  scene + "', 1) ~= nil) .. ' ' .. r:getAttachComponentType()"),
              "true 0.0");

    // The tree is dropped by the script and goes with the pool.
    EXPECT_EQ(run("axs.SceneReader:getInstance():createNodeWithSceneFile('" + scene + "') return 'dropped'"),
              "dropped");
    // Takes away the pool's references to the whole tree. The script kept none, so from here on
    // the nodes live only if the reader holds them itself.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // The reader must own the nodes in its tag table, or this lookup would return an object
    // already destroyed. The `hero and` part turns a lost node into a readable mismatch instead of
    // an error for indexing nil.
    EXPECT_EQ(
        run("local hero = axs.SceneReader:getInstance():getNodeByTag(5) return hero and hero:getName()"),
        "hero");

    const std::string attributes = pythonJson("attributes.json", "{'k': 2.5, 'name': 'hero'}");
    // A parse that fails also drops the values read before it: 'k' is 2.5 after the first parse
    // and 0.0 after the parse of a file that does not exist. The default 7 is used for 'missing'
    // because that key is not in the file.
    EXPECT_EQ(
        run("local c = axs.ComAttribute:create() return tostring(c:parse('" + attributes +
            "')) .. ' ' .. c:getFloat('k') .. ' ' .. c:getInt('missing', 7) .. ' ' .. c:getString('name') "
            ".. ' ' .. tostring(c:parse('missing.json')) .. ' ' .. c:getFloat('k')"),
        "true 2.5 7.0 hero false 0.0");
}

// The three sources here are JSON text, a JSON file and an editor XML file. The last is turned
// into the binary layout in memory, and the node tree and the action are then asked for
// separately, by the same file name.
TEST_F(StudioBindingsTest, JsonAndEditorLayoutsGiveTheirRoots)
{
    // The JSON road, from text and from a file Python wrote.
    EXPECT_EQ(run(R"(local root = ax.CSLoader:getInstance():loadNodeWithContent('{"nodeTree": {"classname": )"
                  R"("Node", "options": {"tag": 9, "visible": true}, "children": [{"classname": "Node", )"
                  R"("options": {"tag": 3, "x": 12, "visible": true}}]}}') )"
                  "return tostring(getmetatable(root) == R['ax.Node']) .. ' ' .. root:getTag() .. ' ' .. "
                  "root:getChildByTag(3):getPositionX()"),
              "true 9 12.0");
    const std::string json = pythonJson(
        "layout.json", "{'nodeTree': {'classname': 'Node', 'options': {'tag': 7, 'visible': True}}}");
    // loadNodeWithFile leaves the JSON path empty, whereas createNodeFromJson records the
    // directory of the file it loads. The path is therefore copied into a local between the two
    // calls; reading it once at the end would show only the second result.
    EXPECT_EQ(run("local l = ax.CSLoader:getInstance() local a = l:loadNodeWithFile('" + json +
                  "') local path = l:getJsonPath() local b = l:createNodeFromJson('" + json +
                  "') return a:getTag() .. ' [' .. path .. '] ' .. b:getTag() .. ' ' .. l:getJsonPath()"),
              "7 [] 7 " + dir.path());

    // An editor file, converted in memory: its node tree and its action.
    dir.write("layout.csd", R"(<GameFile><PropertyGroup Name="l" Version="3.10.0.0"/>
<Content ctype="GameProjectContent"><Content>
  <Animation Duration="30" Speed="1">
    <Timeline ActionTag="11" Property="Position">
      <PointFrame FrameIndex="0" X="1" Y="2"/><PointFrame FrameIndex="10" X="5" Y="6"/>
    </Timeline>
  </Animation>
  <ObjectData Name="root" Tag="1" ActionTag="10" ctype="GameLayerObjectData">
    <Size X="100" Y="50"/><Position X="3" Y="4"/><Scale ScaleX="1" ScaleY="1"/>
    <AnchorPoint ScaleX="0" ScaleY="0"/><CColor A="255" R="255" G="255" B="255"/>
    <Children>
      <AbstractNodeData Name="a" Tag="2" ActionTag="11" ctype="SingleNodeObjectData">
        <Size X="0" Y="0"/><Position X="7" Y="8"/><Scale ScaleX="1" ScaleY="1"/>
        <AnchorPoint ScaleX="0.5" ScaleY="0.5"/><CColor A="255" R="255" G="255" B="255"/>
      </AbstractNodeData>
    </Children>
  </ObjectData>
</Content></Content></GameFile>)");
    // The simulator call is made on the cache object and not on its class table, so the script
    // needs a box around the instance. The push leaves one value on the Lua stack and
    // lua_setglobal takes it off again, which keeps the stack level.
    axlua_pushusertype(L, axstudio::timeline::ActionTimelineCache::getInstance(), "axs.ActionTimelineCache");
    lua_setglobal(L, "cache");
    // Child 'a' sits at X 7 in the XML and reads 7.0 here. The timeline refers to that child
    // through ActionTag 11, and the duration of 30 comes from the Animation element. A file that
    // is not there gives nil, as on the binary road.
    EXPECT_EQ(
        run("local root = ax.CSLoader:getInstance():createNodeWithFlatBuffersForSimulator('layout.csd') "
            "local t = cache:createActionWithFlatBuffersForSimulator('layout.csd') "
            "return root:getName() .. ' ' .. root:getChildByName('a'):getPositionX() .. ' ' .. "
            "tostring(getmetatable(t) == R['axs.ActionTimeline']) .. ' ' .. t:getDuration() .. ' ' .. "
            "#t:getTimelines() .. ' ' .. "
            "tostring(cache:createActionWithFlatBuffersForSimulator('none.csd'))"),
        "root 7.0 true 30.0 1 nil");
    EXPECT_TRUE(capture.contains("none.csd")) << capture.text();
}

// After destroyInstance a box kept from before raises the cobj text of the binding called,
// and getInstance gives a new box; loaders that Lua made stay usable.
TEST_F(StudioBindingsTest, DestroyedSingletonsLeaveTheirOldBoxesHarmless)
{
    // The box is pushed from C++ while the instance is alive. It stays in the global after the
    // instance is destroyed, and that is the situation under test.
    axlua_pushusertype(L, axstudio::timeline::ActionTimelineCache::getInstance(), "axs.ActionTimelineCache");
    lua_setglobal(L, "cache");
    // removeAction is called once on the live instance, with a key it does not hold, to show that
    // the call itself is fine. The same call through the same box after destroyInstance must then
    // raise the cobj error and not reach freed memory.
    EXPECT_EQ(run("cache:removeAction('x') axs.ActionTimelineCache:destroyInstance() "
                  "return select(2, pcall(cache.removeAction, cache, 'x'))"),
              "invalid 'cobj' in function 'lua_ax_studio_ActionTimelineCache_removeAction'");

    // getInstance makes a new cache here, and the global gets a live box again. The next run needs
    // one, because it has to see this cache go away together with the loader.
    axlua_pushusertype(L, axstudio::timeline::ActionTimelineCache::getInstance(), "axs.ActionTimelineCache");
    lua_setglobal(L, "cache");
    // Destroying the loader singleton takes the timeline cache with it, which is why cache.init
    // raises although nobody destroyed the cache by name. `mine` was made by new and does not
    // depend on the singleton: its bindCallback still answers false.
    EXPECT_EQ(run("old = ax.CSLoader:getInstance() mine = ax.CSLoader:new() ax.CSLoader:destroyInstance() "
                  "local now = ax.CSLoader:getInstance() "
                  "return select(2, pcall(old.bindCallback, old, 'n', 'Click', nil, nil)) .. ' ' .. "
                  "select(2, pcall(cache.init, cache)) .. ' ' .. tostring(now ~= old) .. ' ' .. "
                  "tostring(mine:bindCallback('n', 'Click', nil, nil)) .. ' ' .. "
                  "tostring(now:createNodeWithFlatBuffersFile('none.csb'))"),
              "invalid 'cobj' in function 'lua_ax_csloader_CSLoader_bindCallback' invalid 'cobj' in function "
              "'lua_ax_studio_ActionTimelineCache_init' true false nil");
    // The loader Lua made goes with its last reference.
    EXPECT_EQ(run("mine = nil collectgarbage() collectgarbage() return 'collected'"), "collected");

    // The allocator may give the new instance the address of the old one. Comparing the boxes
    // shows that the new instance does not get the dead box back by way of its address.
    EXPECT_EQ(run("old = axs.ActionManagerEx:getInstance() axs.ActionManagerEx:destroyInstance() "
                  "local now = axs.ActionManagerEx:getInstance() "
                  "return select(2, pcall(old.releaseActions, old)) .. ' ' .. tostring(now ~= old)"),
              "invalid 'cobj' in function 'lua_ax_studio_ActionManagerEx_releaseActions' true");
    // A new reader starts without the state of the old one: the old path was 'a/', and the new
    // path is empty, printed as [].
    EXPECT_EQ(run("old = axs.GUIReader:getInstance() old:setFilePath('a/') axs.GUIReader:destroyInstance() "
                  "local now = axs.GUIReader:getInstance() "
                  "return select(2, pcall(old.getFilePath, old)) .. ' ' .. tostring(now ~= old) .. ' [' .. "
                  "now:getFilePath() .. ']'"),
              "invalid 'cobj' in function 'lua_ax_studio_GUIReader_getFilePath' true []");
    EXPECT_EQ(run("old = axs.SceneReader:getInstance() axs.SceneReader:destroyInstance() "
                  "local now = axs.SceneReader:getInstance() "
                  "return select(2, pcall(old.getAttachComponentType, old)) .. ' ' .. tostring(now ~= old) "
                  ".. ' ' .. "
                  "now:getAttachComponentType()"),
              "invalid 'cobj' in function 'lua_ax_studio_SceneReader_getAttachComponentType' true 0.0");
}

// Each last-frame function belongs to its callback: replacing, clearing or destroying the
// timeline releases it, so a thousand calls leave none behind.
TEST_F(StudioBindingsTest, LastFrameFunctionsGoWithTheirCallbacks)
{
    // Start-up and earlier work may have left handlers of their own, so the test compares with
    // this number and never with zero.
    const int before = handlerCount();
    // Each function captures its own i, so these are a thousand different functions. Without the
    // captured value some Lua versions may reuse one closure, and the count would stay low even if
    // nothing were released. The timeline is retained because it is used over several runs.
    EXPECT_EQ(run("t = axs.ActionTimeline:create() t:retain() for i = 1, 1000 do "
                  "t:setLastFrameCallFunc(function() return i end) end return 'set'"),
              "set");
    // 999 of the functions were replaced and must be gone; only the last one is still held.
    EXPECT_EQ(handlerCount(), before + 1);
    EXPECT_EQ(run("t:clearLastFrameCallFunc() return 'cleared'"), "cleared");
    EXPECT_EQ(handlerCount(), before);
    // Passing false removes the function in the same way as a clear, so after set, false and set
    // only the third call's function is left.
    EXPECT_EQ(run("t:setLastFrameCallFunc(function() end) t:setLastFrameCallFunc(false) "
                  "t:setLastFrameCallFunc(function() end) return 'one'"),
              "one");
    EXPECT_EQ(handlerCount(), before + 1);
    // Gives back the script's retain. create() left another reference with the pool, so the
    // timeline may live on until the pool is cleared below.
    EXPECT_EQ(run("t:release() t = nil return 'released'"), "released");
    // Drops the last reference. The timeline is destroyed with its callback still set, and that
    // alone must free the function, since nothing cleared it beforehand.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(handlerCount(), before);
}

// Hostile values from scripts under a capped address space: huge, infinite and NaN frame
// numbers, speeds and indexes, long names and long parameter lists; the child lives on to
// print what came back.
TEST_F(StudioBindingsTest, HostileValuesUnderACappedAddressSpace)
{
    // The test runs itself a second time as a child process and takes this branch there. A limit
    // on the address space cannot be undone for the rest of the run, and a crash would end the
    // process, so neither may happen in the parent.
    if (std::getenv("VORN_STUDIO_CAP_CHILD") != nullptr)
    {
        // 128 << 20 is 134217728 bytes. Exit code 2 means that the limit could not be set, which
        // the parent can tell from a crash by the status.
        if (!vorn::test::capAddressSpace(size_t{128} << 20))
            std::_Exit(2);
        // What comes back is "0 false 2 1000000 nil". The table whose __len claims 2^40 holds no
        // elements, so the easing list ends up empty, although a million values were set just
        // before. The insert at index 1e300 is refused and the track keeps its 2 frames. The long
        // name survives at full length, and the action nobody loaded gives nil.
        const std::string results = run(
            "local t = axs.ActionTimeline:create() local tl = axs.Timeline:create() "
            "tl:addFrame(axs.PositionFrame:create()) tl:addFrame(axs.AlphaFrame:create()) t:addTimeline(tl) "
            "local n = ax.Node:create() n:retain() n:runAction(t) "
            "ax.Director:getInstance():getActionManager():resumeTarget(n) t:setDuration(2147483647) "
            "for _, args in ipairs({{0, 2147483647, true}, {-5, 1e300, -1e300, true}, {0 / 0, true}, "
            "{1 / 0, -1 / 0, 0 / 0, false}, {2147483647, -2147483648, false}}) do "
            "t:gotoFrameAndPlay(table.unpack(args)) "
            "for _, dt in ipairs({1e9, 0 / 0, 1 / 0, -1e9, 1 / 60}) do "
            "ax.Director:getInstance():getActionManager():update(dt) end end "
            "t:setTimeSpeed(0 / 0) t:setCurrentFrame(1 / 0) t:gotoFrameAndPause(-1e300) "
            "t:addFrameEndCallFunc(1 / 0, string.rep('k', 1000000), print) t:removeFrameEndCallFuncs(0 / 0) "
            "t:addAnimationInfo({name = string.rep('x', 1000000), startIndex = 1 / 0, endIndex = 0 / 0}) "
            "t:play(string.rep('x', 1000000), true) n:stopAllActions() n:release() "
            "local f = axs.PositionFrame:create() local long = {} for i = 1, 1000000 do long[i] = i end "
            "f:setEasingParams(long) f:setEasingParams(setmetatable({}, {__len = function() return 2 ^ 40 "
            "end})) "
            "f:setTweenType(1e300) f:apply(0 / 0) f:apply(1 / 0) f:setFrameIndex(0 / 0) "
            "local ok = pcall(tl.insertFrame, tl, f, 1e300) "
            "local a = axs.ActionObject:new() a:setUnitTime(0 / 0) a:updateToFrameByTime(1 / 0) "
            "a:simulationActionUpdate(0 / 0) a:setName(string.rep('n', 1000000)) "
            "local m = axs.ActionFrame:new() m:setEasingParameter(long) "
            "return #f:getEasingParams() .. ' ' .. tostring(ok) .. ' ' .. #tl:getFrames() .. ' ' .. "
            "#a:getName() .. ' ' .. tostring(axs.ActionManagerEx:getInstance():playActionByName("
            "string.rep('/', 100000), string.rep('a', 100000)))");
        // The brackets let the parent match the whole result, so extra text at either end of it is
        // noticed.
        std::printf("[%s]\n", results.c_str());
        // _Exit does not flush the stdio buffers, and without this call the parent might read
        // nothing.
        std::fflush(stdout);
        // Ends the child without destructors or the fixture's TearDown, so the status speaks for
        // the script alone and not for cleaning up under the limit.
        std::_Exit(0);
    }
    // The second argument is the full name of this test and is not checked by the compiler. After
    // a rename that is not repeated here, the child would no longer reach the branch above.
    const auto result = vorn::test::runSelf("VORN_STUDIO_CAP_CHILD=1",
                                            "StudioBindingsTest.HostileValuesUnderACappedAddressSpace");
    // The status comes first: if the child died, its output is the only clue and goes into the
    // message, while searching it for the result would be pointless.
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[0 false 2 1000000 nil]"), std::string::npos) << result.output;
}

// The scene reader, the components and the JSON road against hostile scripts and files under
// a capped address space: deep nesting, render nodes that would close a cycle, huge and
// non-finite numbers, long names.
TEST_F(StudioBindingsTest, HostileScenesLayoutsAndComponentsUnderACappedAddressSpace)
{
    // Uses a variable of its own, so that each child runs only the branch of its own test.
    if (std::getenv("VORN_STUDIO_SCENE_CAP_CHILD") != nullptr)
    {
        // Deep enough that a reader spending one stack frame or more on each level would run out
        // of stack.
        constexpr int kDepth = 100000;
        std::string deep =
            "{\"__type\": \"Scene\", \"classname\": \"AXNode\", \"objecttag\": 1, \"gameobjects\": [";
        // Opens one object per level, each inside the list of the one before. A level takes 80
        // characters here and 2 to close, so the file is about 8.2 MB.
        for (int i = 0; i < kDepth; ++i)
            deep += "{\"__type\": \"GameObject\", \"classname\": \"AXNode\", \"objecttag\": 2, "
                    "\"gameobjects\": [";
        // Closes as many levels as were opened. The innermost list stays empty, and one more pair
        // then closes the scene itself.
        for (int i = 0; i < kDepth; ++i)
            deep += "]}";
        deep += "]}";
        dir.write("deep.json", deep);
        // 256 MiB, set only after the file is written, so the repeated growth of the string above
        // cannot be what hits the limit.
        if (!vorn::test::capAddressSpace(size_t{256} << 20))
            std::_Exit(2);
        // The four extreme attach types are called through pcall and must not raise. In the render
        // rows p is already the parent of c: attaching p through c's component would make it a
        // child of its own child, and p's own component would make it its own child. Both must
        // leave p without a parent, hence the nil. The stored NaN is recognised by being unequal
        // to itself.
        const std::string results = run(
            "local r = axs.SceneReader:getInstance() local root = r:createNodeWithSceneFile('deep.json', "
            "2147483647) local kinds = {} "
            "for _, t in ipairs({-2147483648, 0 / 0, 1 / 0, 1e300}) do "
            "kinds[#kinds + 1] = tostring(pcall(r.createNodeWithSceneFile, r, 'deep.json', t)) end "
            "local missing = r:createNodeWithSceneFile(string.rep('a', 1000000) .. '.json') "
            "local tagged = pcall(r.getNodeByTag, r, 1 / 0) "
            "local n = 10000 local text = '{\"nodeTree\": ' .. string.rep('{\"classname\": \"Node\", "
            "\"options\": {}, \"children\": [', n) .. '{}' .. string.rep(']}', n) .. '}' "
            "local l = ax.CSLoader:getInstance() local layout = l:loadNodeWithContent(text) "
            "l:setJsonPath(string.rep('p', 1000000)) "
            "local p, c = ax.Node:create(), ax.Node:create() p:addChild(c) "
            "c:addComponent(axs.ComRender:create(p, 'up')) p:addComponent(axs.ComRender:create(p, 'self')) "
            "local a = axs.ComAttribute:create() a:setFloat('f', 0 / 0) a:setString(string.rep('k', "
            "1000000), "
            "string.rep('v', 1000000)) local big = pcall(a.setInt, a, 'i', 1e300) "
            "return tostring(root ~= nil) .. ' ' .. table.concat(kinds, ',') .. ' ' .. tostring(missing) .. "
            "' ' .. "
            "tostring(tagged) .. ' ' .. tostring(layout ~= nil) .. ' ' .. #l:getJsonPath() .. ' ' .. "
            "tostring(p:getParent()) .. ' ' .. #a:getString(string.rep('k', 1000000)) .. ' ' .. "
            "tostring(a:getFloat('f') ~= a:getFloat('f')) .. ' ' .. tostring(big)");
        std::printf("[%s]\n", results.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }
    const auto result =
        vorn::test::runSelf("VORN_STUDIO_SCENE_CAP_CHILD=1",
                            "StudioBindingsTest.HostileScenesLayoutsAndComponentsUnderACappedAddressSpace");
    ASSERT_EQ(result.status, 0) << result.output;
    // In order: the deep scene loaded, four calls that did not raise, nil for the long file name,
    // a tag lookup that did not raise, the nested layout loaded, then the path length, no parent
    // for p, the value length, the NaN check and the oversized setInt.
    EXPECT_NE(result.output.find("[true true,true,true,true nil true true 1000000 nil 1000000 true true]"),
              std::string::npos)
        << result.output;
}

// The studio step registers only into a global table, and leaves the stack as it found it.
TEST(StudioModuleStep, RegistersIntoTheGlobalTableOnly)
{
    vorn::test::BindingState lua;
    // _G is an ordinary global that happens to name the table of globals. Overwriting it changes
    // what the registration finds under that name, while chunks still reach their globals; the
    // table itself is kept in `saved` so it can be inspected and put back.
    lua.run("saved = _G _G = 5");
    const int top = lua_gettop(lua.L());
    // With a number under _G the step must do nothing, and it must still take off whatever it
    // pushed to find that out.
    register_studio_module(lua.L());
    EXPECT_EQ(lua_gettop(lua.L()), top);
    // rawget looks only at the tables themselves, so a value supplied by a metatable cannot be
    // taken for a registered one.
    EXPECT_EQ(lua.run("return tostring(rawget(saved, 'axs')) .. ' ' .. tostring(rawget(ax, 'CSLoader'))"),
              "nil nil");
    lua.run("_G = saved");
    // The refused attempt must not have left anything that keeps a second one from working.
    register_studio_module(lua.L());
    EXPECT_EQ(lua_gettop(lua.L()), top);
    // ax.Node comes from another module and is checked along with the new classes: the step has to
    // add CSLoader to the existing ax table and not put a new table in its place.
    EXPECT_EQ(lua.run("return type(axs.ActionTimeline) .. ' ' .. type(ax.CSLoader) .. ' ' .. type(ax.Node)"),
              "table table table");
}

} // namespace
