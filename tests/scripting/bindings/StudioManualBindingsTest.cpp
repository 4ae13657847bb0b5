// The studio members that take Lua functions, from scripts after a full start-up: armature
// movement and frame events, background armature loads, timeline frame events, the loader's
// createNode with a per-node function and createTimeline, and custom widget readers.
// Armatures, their animations, bones and the data manager are made in C++ and pushed.
#include "engine/2d/Node.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/Bone.h"
#include "engine/studio/DataReaderHelper.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/Frame.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/lua/LuaStack.h"
#include "tests/engine/base/SchedulerPump.h"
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

// A key frame class that no Lua class names.
class UnlistedFrame : public axstudio::timeline::Frame
{
public:
    void onKeyFrameEnter(axstudio::timeline::Frame*, int32_t) override {}
    axstudio::timeline::Frame* clone() override { return nullptr; }
};

class StudioManualBindingsTest : public vorn::test::StudioLuaFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StudioLuaFixture::SetUp());
        run("R = debug.getregistry()");
    }

    void setGlobal(const char* name, ax::Object* object, const char* type)
    {
        axbind::pushObject(L, object, type);
        lua_setglobal(L, name);
    }

    // The handler functions the Lua stack holds.
    int handlerCount()
    {
        return std::stoi(run(
            "local n = 0 for _ in pairs(R['axluafix_refid_function_mapping']) do n = n + 1 end return n"));
    }

    // Runs Python with the standard library in the test's folder; its printed text, trimmed.
    std::string python(const std::string& code)
    {
        const auto done = runCommand("cd " + shellQuote(dir.path()) + " && python3 -c " + shellQuote(code));
        EXPECT_EQ(done.status, 0) << done.output;
        std::string out = done.output;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    // An armature configuration in the editor's JSON form, written by Python's json: armature
    // `name` with bones b1 and b2 and the non-looping 10-frame movement "run" without lead-in,
    // whose track of b1 has the frame event "hit" at frame 5.
    std::string armatureConfig(const std::string& file, const std::string& name)
    {
        python("import json\n"
               "track = lambda bone, frames: {'name': bone, 'dl': 0, 'frame_data': frames}\n"
               "data = {'content_scale': 1,\n"
               " 'armature_data': [{'name': '" +
               name +
               "', 'version': 1.0, 'bone_data': [{'name': 'b1'}, {'name': 'b2', 'parent': 'b1'}]}],\n"
               " 'animation_data': [{'name': '" +
               name +
               "', 'mov_data': [{'name': 'run', 'dr': 10, 'lp': False, 'to': 0, 'drTW': 0,\n"
               "   'mov_bone_data': [track('b1', [{'fi': 0}, {'fi': 5, 'evt': 'hit'}, {'fi': 10}]),\n"
               "                     track('b2', [{'fi': 0}, {'fi': 10}])]}]}],\n"
               " 'texture_data': []}\n"
               "json.dump(data, open('" +
               file + "', 'w'))\n");
        return dir.file(file);
    }

    vorn::test::LogCapture capture;
};

// Globals: A an armature's animation, B a bone, M the data manager, T a timeline, f a function.
TEST_F(StudioManualBindingsTest, RowsAnswerBadCountsAndReceiversWithTheirTexts)
{
    auto* armature = axstudio::Armature::create();
    setGlobal("A", armature->getAnimation(), "axs.ArmatureAnimation");
    auto* bone = axstudio::Bone::create("b");
    setGlobal("B", bone, "axs.Bone");
    setGlobal("M", axstudio::ArmatureDataManager::getInstance(), "axs.ArmatureDataManager");
    setGlobal("T", axstudio::timeline::ActionTimeline::create(), "axs.ActionTimeline");
    run("f = function() end");
    struct Case
    {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"return select(2, pcall(A.setMovementEventCallFunc, A))",
         "'setMovementEventCallFunc' function of ArmatureAnimation has wrong number of arguments: 0, was "
         "expecting 1\n"},
        {"return select(2, pcall(A.setMovementEventCallFunc, B, f))",
         "invalid 'cobj' in function 'axlua_ArmatureAnimation_setMovementEventCallFunc'"},
        {"return select(2, pcall(A.setFrameEventCallFunc, A, f, f))",
         "'setFrameEventCallFunc' function of ArmatureAnimation has wrong number of arguments: 2, was "
         "expecting 1\n"},
        {"return select(2, pcall(A.setFrameEventCallFunc, nil, f))",
         "invalid 'cobj' in function 'axlua_ArmatureAnimation_setFrameEventCallFunc'"},
        {"return select(2, pcall(M.addArmatureFileInfoAsync, M, 'a.json'))",
         "'addArmatureFileInfoAsync' function of ArmatureDataManager has wrong number of arguments: 1, was "
         "expecting 1\n"},
        {"return select(2, pcall(M.addArmatureFileInfoAsync, M, 'a.png', 'a.plist', f))",
         "'addArmatureFileInfoAsync' function of ArmatureDataManager has wrong number of arguments: 3, was "
         "expecting 1\n"},
        {"return select(2, pcall(M.addArmatureFileInfoAsync, A, 'a.json', f))",
         "invalid 'cobj' in function 'axlua_ArmatureDataManager_addArmatureFileInfoAsync'"},
        {"return select(2, pcall(B.setIgnoreMovementBoneData, B))",
         "'setIgnoreMovementBoneData' function of Bone  has wrong number of arguments: 0, was expecting 1\n"},
        {"return select(2, pcall(B.setIgnoreMovementBoneData, A, true))",
         "invalid 'cobj' in function 'axlua_Bone_setIgnoreMovementBoneData'"},
        {"return (select(2, pcall(function() return B:setIgnoreMovementBoneData(true):getName() end))):match("
         "'attempt to index a nil value') ~= nil",
         "true"},
        {"return select('#', B:setIgnoreMovementBoneData(0))", "0"},
        {"return select(2, pcall(axs.ActionTimelineCache.getInstance, axs.ActionTimelineCache, 1))",
         "axs.ActionTimelineCache:getInstance has wrong number of arguments: 1, was expecting 0\n "},
        {"local c = axs.ActionTimelineCache:getInstance() return getmetatable(c) == "
         "R['axs.ActionTimelineCache'] "
         "and c == axs.ActionTimelineCache:getInstance()",
         "true"},
        {"return select(2, pcall(T.setFrameEventCallFunc, T))",
         "'setFrameEventCallFunc' function of ActionTimeline has wrong number of arguments: 0, was expecting "
         "1\n"},
        {"return select(2, pcall(T.setFrameEventCallFunc, A, f))",
         "invalid 'cobj' in function 'axlua_ActionTimeline_setFrameEventCallFunc'"},
        {"return select(2, pcall(ax.CSLoader.createTimeline, ax.CSLoader, 'a.csb', 1))",
         "ax.CSLoader:createTimeline has wrong number of arguments: 2, was expecting 1\n "},
        {"return select('#', ax.CSLoader:createTimeline({}))", "0"},
        {"return tostring(ax.CSLoader:createTimeline(nil)) .. ' ' .. tostring(ax.CSLoader:createTimeline(7))",
         "nil nil"},
        {"return select(2, pcall(ax.CSLoader.createNode, ax.CSLoader, 'a.csb', f, 1))",
         "ax.CSLoader:createNode has wrong number of arguments: 3, was expecting 1"},
        {"return select(2, pcall(ax.CSLoader.createNode, ax.CSLoader, {}, f))",
         "ax.CSLoader:createNode has wrong number of arguments: 2, was expecting 1"},
        {"return select(2, pcall(ax.CSLoader.createNode, ax.CSLoader, true))",
         "ax.CSLoader:createNode has wrong number of arguments: 1, was expecting 1"},
        {"return select(2, pcall(axs.CustomGUIReader.create, axs.CustomGUIReader, 'X', f))",
         "axs.CustomGUIReader:create has wrong number of arguments: 2, was expecting 3"},
        {"return select(2, pcall(axs.CustomGUIReader.create, axs.CustomGUIReader, {}, f, f))",
         "axs.CustomGUIReader:create has wrong number of arguments: 3, was expecting 3"},
    };
    const int before = handlerCount();
    for (const Case& c : cases)
        EXPECT_EQ(run(c.code), c.expected) << c.code;
    EXPECT_TRUE(bone->isIgnoreMovementBoneData()) << "0 is true";
    EXPECT_EQ(run("B:setIgnoreMovementBoneData(nil) return 1"), "1");
    EXPECT_FALSE(bone->isIgnoreMovementBoneData());
    // The refused calls stored no function and queued nothing.
    EXPECT_EQ(handlerCount(), before);
    EXPECT_EQ(axstudio::DataReaderHelper::getInstance()->getPendingCount(), 0u);
    run("A, B, M, T = nil, nil, nil, nil");
}

// Both callbacks of an armature made from a Python-written configuration: the movement
// function hears the start and the end, the frame function the bone's event, with the Lua
// types and integers; a second movement function replaces the first, which goes from the
// handler table once the pool drains.
TEST_F(StudioManualBindingsTest, ArmatureEventsReachTheirFunctions)
{
    axstudio::ArmatureDataManager::getInstance()->addArmatureFileInfo(armatureConfig("hero.json", "hero"));
    axstudio::Armature* armature = axstudio::Armature::create("hero");
    ASSERT_NE(armature, nullptr);
    armature->retain();
    setGlobal("A", armature->getAnimation(), "axs.ArmatureAnimation");
    setGlobal("hero", armature, "axs.Armature");
    run("log = {} "
        "first = function(a, type, id) log[#log + 1] = table.concat({'move', tostring(a == hero), "
        "tostring(getmetatable(a) == R['axs.Armature']), math.type(type), type, id}, ' ') end "
        "A:setMovementEventCallFunc(first) "
        "A:setFrameEventCallFunc(function(b, name, origin, current) log[#log + 1] = table.concat({'frame', "
        "tostring(getmetatable(b) == R['axs.Bone']), b:getName(), name, math.type(origin), origin, "
        "math.type(current), current}, ' ') end)");
    armature->getAnimation()->play("run");
    for (int i = 0; i < 40; ++i)
        armature->update(1.0f / 60.0f);
    EXPECT_EQ(run("return table.concat(log, '|')"),
              "move true true integer 0 run|frame true b1 hit integer 5 "
              "integer 5|move true true integer 1 run");

    const int before = handlerCount();
    run("log = {} A:setMovementEventCallFunc(function(a, type, id) log[#log + 1] = 'second ' .. type end)");
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(handlerCount(), before) << "the first function goes with its wrapper";
    EXPECT_EQ(
        run("for _, v in pairs(R['axluafix_refid_function_mapping']) do if v == first then return 'kept' "
            "end end return 'gone'"),
        "gone");
    armature->getAnimation()->play("run");
    for (int i = 0; i < 40; ++i)
        armature->update(1.0f / 60.0f);
    EXPECT_EQ(run("return (table.concat(log, '|'):gsub('frame[^|]*|', ''))"), "second 0|second 1");

    // The armature goes: both wrappers and their functions with it.
    run("A, hero, first = nil, nil, nil");
    armature->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(handlerCount(), before - 2);
}

// Three configurations loaded in the background, each with its own function: fractions as
// floats up to 1; a configuration loaded before reports inside the call.
TEST_F(StudioManualBindingsTest, BackgroundArmatureLoadsReportFloatFractions)
{
    for (const char* name : {"a", "b", "c"})
        armatureConfig(std::string(name) + ".json", name);
    setGlobal("M", axstudio::ArmatureDataManager::getInstance(), "axs.ArmatureDataManager");
    const int before = handlerCount();
    run("got = {a = {}, b = {}, c = {}} "
        "for _, n in ipairs({'a', 'b', 'c'}) do M:addArmatureFileInfoAsync('" +
        dir.path() +
        "' .. n .. '.json', function(p) local t = got[n] t[#t + 1] = math.type(p) .. ' ' .. p end) end");
    EXPECT_EQ(handlerCount(), before + 3);
    ax::Scheduler& scheduler = *director->getScheduler();
    ASSERT_TRUE(
        vorn::test::pumpUntil(scheduler, [&] { return run("return #got.a + #got.b + #got.c") == "3"; }));
    EXPECT_EQ(run("return table.concat({got.a[1], got.b[1], got.c[1]}, '|')"),
              "float 0.33333334326744|float 0.66666668653488|float 1.0");
    EXPECT_NE(axstudio::ArmatureDataManager::getInstance()->getArmatureData("c"), nullptr);

    run("now = 'not yet' M:addArmatureFileInfoAsync('" + dir.path() +
        "a.json', function(p) now = math.type(p) .. ' ' .. p end) seen = now");
    EXPECT_EQ(run("return seen"), "float 1.0");
    // The loads are over: the wrappers and their functions go with the pool.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(handlerCount(), before);
    run("M = nil");
}

// A layout whose root holds an event track: "go" at frame 5.
const char* const kEventLayoutSchema = R"(include "LayoutFile.fbs";
namespace fixture;
table ChildLevel { data: axstudio.fbs.NodeOptions (id: 0); }
table ChildTree { classname: string (id: 0); children: [ChildTree] (id: 1); options: ChildLevel (id: 2); }
table Root { version: string (id: 0); textures: [string] (id: 1); texturePngs: [string] (id: 2);
             nodeTree: ChildTree (id: 3); action: axstudio.fbs.NodeAction (id: 4); }
root_type Root;
)";

const char* const kEventLayoutJson =
    R"({"nodeTree": {"classname": "Node", "options": {"data": {"name": "root",
    "actionTag": 1}}, "children": [
      {"classname": "Node", "options": {"data": {"name": "A"}}, "children": [
        {"classname": "Node", "options": {"data": {"name": "C"}}}]},
      {"classname": "Node", "options": {"data": {"name": "B"}}}]},
  "action": {"duration": 10, "speed": 1, "timelines": [
    {"property": "FrameEvent", "actionTag": 1, "frames": [
      {"eventFrame": {"frameIndex": 5, "value": "go"}}]}]}})";

// The timeline's function hears the event key frame under "axs.EventFrame", a key frame of a
// class without a Lua name under "axs.Frame"; replaced functions go at once, the last one
// with the timeline.
TEST_F(StudioManualBindingsTest, TimelineFrameEventsReachTheFunction)
{
    layout("events.csb", kEventLayoutJson, kEventLayoutSchema);
    const int before = handlerCount();
    EXPECT_EQ(run("root = ax.CSLoader:createNode('events.csb') root:retain() "
                  "tl = ax.CSLoader:createTimeline('events.csb') tl:retain() heard = {} "
                  "tl:setFrameEventCallFunc(function(...) local f = ... heard[#heard + 1] = "
                  "select('#', ...) .. ' ' .. tostring(getmetatable(f) == R['axs.EventFrame']) .. ' ' .. "
                  "f:getEvent() end) "
                  "root:runAction(tl) ax.Director:getInstance():getActionManager():resumeTarget(root) "
                  "tl:gotoFrameAndPlay(0, false) local m = ax.Director:getInstance():getActionManager() "
                  "for i = 1, 20 do m:update(1 / 60) end return table.concat(heard, '|')"),
              "1 true go");

    auto* timeline = static_cast<axstudio::timeline::ActionTimeline*>(
        [&]
        {
            lua_getglobal(L, "tl");
            void* object = axlua_tousertype(L, -1, nullptr);
            lua_pop(L, 1);
            return object;
        }());
    ASSERT_NE(timeline, nullptr);
    run("tl:setFrameEventCallFunc(function(f) kind = getmetatable(f) == R['axs.Frame'] end)");
    UnlistedFrame* unlisted = new UnlistedFrame();
    timeline->fireFrameEvent(unlisted);
    unlisted->release();
    EXPECT_EQ(run("return kind"), "true");

    run("for i = 1, 1000 do tl:setFrameEventCallFunc(function() end) end");
    EXPECT_EQ(handlerCount(), before + 1);
    run("root:stopAllActions() tl:release() root:release() tl, root = nil, nil");
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(handlerCount(), before);
}

// createNode(file, h): h hears every node but the root, each after its subtree, and stays
// recorded on the root until it goes; a missing file gives nil and lets h go at once.
TEST_F(StudioManualBindingsTest, CreateNodeCallsItsFunctionForEveryNodeButTheRoot)
{
    layout("tree.csb", kEventLayoutJson, kEventLayoutSchema);
    const int before = handlerCount();
    EXPECT_EQ(run("local names = {} local root = ax.CSLoader:createNode('tree.csb', function(...) "
                  "local n = ... names[#names + 1] = select('#', ...) .. n:getName() end) "
                  "return root:getName() .. ' ' .. table.concat(names, ',') .. ' ' .. "
                  "tostring(getmetatable(root) == R['ax.Node'])"),
              "root 1C,1A,1B true");
    EXPECT_EQ(handlerCount(), before + 1);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(handlerCount(), before) << "the function goes with the root";

    EXPECT_EQ(run("return tostring(ax.CSLoader:createNode('missing.csb', function() end))"), "nil");
    EXPECT_EQ(handlerCount(), before);
    EXPECT_TRUE(capture.contains("missing.csb")) << capture.text();
}

// Hostile calls under a capped address space: huge names, NaN and non-function arguments, and
// a per-node function that loads the same file again from inside its call for one node (the nesting
// ends at Lua's C-call limit, inside the protected calls); the child lives on to print.
TEST_F(StudioManualBindingsTest, HostileCallsUnderACappedAddressSpace)
{
    if (std::getenv("VORN_STUDIO_MANUAL_CAP_CHILD") != nullptr)
    {
        layout("tree.csb", kEventLayoutJson, kEventLayoutSchema);
        auto* bone = axstudio::Bone::create("b");
        setGlobal("B", bone, "axs.Bone");
        setGlobal("T", axstudio::timeline::ActionTimeline::create(), "axs.ActionTimeline");
        if (!vorn::test::capAddressSpace(size_t{256} << 20))
            std::_Exit(2);
        const std::string results = run(
            "local long = string.rep('x', 1000000) "
            "local a = ax.CSLoader:createNode(long .. '.csb', function() end) "
            "local b = ax.CSLoader:createTimeline(long) "
            "local depth, deepest = 0, 0 local function again(n) if n:getName() ~= 'C' then return end "
            "depth = depth + 1 if depth > deepest then deepest = depth end "
            "ax.CSLoader:createNode('tree.csb', again) depth = depth - 1 end "
            "local root = ax.CSLoader:createNode('tree.csb', again) "
            "local r = axs.CustomGUIReader:create(long, 0 / 0, {}) "
            "B:setIgnoreMovementBoneData(0 / 0) T:setFrameEventCallFunc(1 / 0) T:setFrameEventCallFunc({}) "
            "return tostring(a) .. ' ' .. tostring(b) .. ' ' .. root:getName() .. ' ' .. "
            "tostring(deepest > 10 and deepest < 1000) .. ' ' .. axlua.type(r)");
        std::printf("[%s %d]\n", results.c_str(), bone->isIgnoreMovementBoneData() ? 1 : 0);
        std::fflush(stdout);
        std::_Exit(0);
    }
    const auto result = vorn::test::runSelf("VORN_STUDIO_MANUAL_CAP_CHILD=1",
                                            "StudioManualBindingsTest.HostileCallsUnderACappedAddressSpace");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[nil nil root true axs.CustomGUIReader 1]"), std::string::npos)
        << result.output;
}

// A JSON-era UI file, written by Python's json, with a "MyPanel" widget whose custom property
// has blanks around its separators.
std::string customUiFile(StudioManualBindingsTest& test, const std::string& file, const std::string& widgets)
{
    (void)test;
    return "import json\njson.dump({'version': '1.6.0.0', 'designWidth': 100, 'designHeight': 100, "
           "'widgetTree': {'classname': 'Panel', 'options': {'name': 'root', 'width': 100, 'height': 100}, "
           "'children': [" +
           widgets + "]}}, open('" + file + "', 'w'))\n";
}

TEST_F(StudioManualBindingsTest, CustomReadersMakeWidgetsAndApplyTheirProperties)
{
    const std::string property = R"({ "a" : 1 , "b" : [ 1 , 2 ] })";
    python(customUiFile(*this, "custom.json",
                        "{'classname': 'MyPanel', 'options': {'name': 'mine', 'customProperty': '" +
                            property +
                            "'}, 'children': []}, {'classname': 'Quiet', 'options': {'name': 'quiet', "
                            "'customProperty': '{\"x\": 1}'}, 'children': []}, {'classname': 'Plain', "
                            "'options': {'name': 'plain'}, 'children': []}"));
    const std::string compact =
        python("import json\nprint(json.dumps(json.loads('" + property + "'), separators=(',', ':')))");
    EXPECT_EQ(
        run("made, got, quiet = {}, {}, 0 "
            "reader = axs.CustomGUIReader:create('MyPanel', function() local w = axui.Layout:create() "
            "made[#made + 1] = w return w end, function(name, w, json) got[#got + 1] = {name, w, json} end) "
            "axs.CustomGUIReader:create('Quiet', function() quiet = quiet + 1 return axui.Layout:create() "
            "end, nil) "
            "axs.CustomGUIReader:create('Plain', function() return ax.CSLoader:new() end, "
            "function() error('called') end) "
            "return axlua.type(reader)"),
        "axs.CustomGUIReader");
    EXPECT_EQ(
        run("local ui = axs.GUIReader:getInstance():widgetFromJsonFile('custom.json') "
            "local mine = ui:getChildByName('mine') "
            "return #made .. ' ' .. tostring(mine == made[1]) .. ' ' .. #got .. ' ' .. got[1][1] .. ' ' .. "
            "tostring(got[1][2] == mine) .. ' ' .. quiet .. ' ' .. tostring(ui:getChildByName('quiet') ~= "
            "nil) .. ' ' .. tostring(ui:getChildByName('plain')) .. ' ' .. got[1][3]"),
        "1 true 1 MyPanel true 1 true nil " + compact);
    EXPECT_TRUE(
        capture.contains("CustomGUIReader: the create function of \"Plain\" returned a userdata, not an "
                         "ax.Object"))
        << capture.text();

    // A second reader for the name: the UI reader's entries are the new reader's, the factory
    // keeps making through the first.
    EXPECT_EQ(run("second = {} axs.CustomGUIReader:create('MyPanel', function() error('second made') end, "
                  "function(name, w, json) second[#second + 1] = json end) "
                  "local ui = axs.GUIReader:getInstance():widgetFromJsonFile('custom.json') "
                  "return #made .. ' ' .. #got .. ' ' .. table.concat(second, ',')"),
              "2 1 " + compact);
}

// A forged UI file whose custom property nests 200,000 arrays: the reader's parser takes it,
// the set-properties function is not called with it (one line), and nothing overflows.
TEST_F(StudioManualBindingsTest, DeeplyNestedCustomPropertiesAreRefused)
{
    python(customUiFile(
        *this, "deep.json",
        "{'classname': 'DeepPanel', 'options': {'name': 'deep', 'customProperty': '[' * 200000 + "
        "']' * 200000}, 'children': []}, {'classname': 'DeepPanel', 'options': {'name': 'flat', "
        "'customProperty': '[' * 256 + ']' * 256}, 'children': []}"));
    EXPECT_EQ(
        run("calls = {} axs.CustomGUIReader:create('DeepPanel', function() return axui.Layout:create() end, "
            "function(name, w, json) calls[#calls + 1] = #json end) "
            "local ui = axs.GUIReader:getInstance():widgetFromJsonFile('deep.json') "
            "return tostring(ui:getChildByName('deep') ~= nil) .. ' ' .. table.concat(calls, ',')"),
        "true 512");
    EXPECT_TRUE(
        capture.contains("CustomGUIReader: the custom properties of \"DeepPanel\" nest deeper than 256 "
                         "levels; they are not applied"))
        << capture.text();
}

} // namespace
