// The action, easing, animation, event, scheduler, touch and user-default tables as scripts
// meet them: actions run on nodes of the running scene, time moved by the Director's
// scheduler or an action manager, and the exact texts through pcall in one case table.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/2d/ActionAppearance.h"
#include "engine/2d/ActionTransform.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/UserDefault.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <cmath>
#include <fstream>
#include <string>

namespace
{

// Gives the tests below one node that sits in the running scene and is seen from both sides: C++
// holds it as node, scripts as the global n. A test evaluates a script, moves time with step or a
// manager's update, then reads the outcome from the node or as text from a second script.
// Singletons such as UserDefault and the caches are not the fixture's, so the tests that fill them
// destroy them themselves.
class ActionEventBindingsTest : public vorn::test::ManualFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because scene and the Lua state come from it. The macro returns from
        // SetUp if the base failed fatally, so no child is added to a scene that was not made.
        ASSERT_NO_FATAL_FAILURE(ManualFixture::SetUp());
        node = ax::Node::create();
        // create returns an autoreleased node; being a child of the scene is what keeps it alive
        // through the test.
        scene->addChild(node);
        setGlobal("n", node, "ax.Node");
    }

    // Goes through the text eval returns, so a script that yields something other than a number,
    // such as an error message, makes std::stod throw and the test fail there.
    double number(const std::string& code) const { return std::stod(eval(code)); }

    // Borrowed, not owned: the scene holds the node from SetUp on, so the pointer should not be
    // relied on once the node has left the scene.
    ax::Node* node = nullptr;
};

// One row of a table: a Lua chunk and the text eval must give for it. The comparison is exact, so
// it also tells an integer result ("1") from a float one ("1.0").
struct ScriptCase
{
    const char* code;
    // Trailing blanks and newlines belong to the text. Some messages end in "\n ", others in " \n"
    // or in nothing, and the rows keep these apart. A chunk that returns nothing gives the empty
    // string.
    const char* expected;
};

// Globals: n a node of the running scene.
const ScriptCase kTexts[] = {
    {"return select(2, pcall(ax.ActionFloat.create, ax.ActionFloat, 1, 0, 1))",
     "ax.ActionFloat:create has wrong number of arguments: 3, was expecting 4\n "},
    {"return ax.ActionFloat:create(1, 0, 1, nil):getDuration()", "1.0"},
    {"return select(2, pcall(ax.EaseIn.create, ax.EaseIn, ax.DelayTime:create(1)))",
     "ax.EaseIn:create has wrong number of arguments: 1, was expecting 2\n "},
    {"return select(2, pcall(ax.EaseSineIn.create, ax.EaseSineIn, ax.Place:create({x = 0, y = 0})))",
     "invalid arguments in function 'lua_ax_base_EaseSineIn_create'"},
    {"return select(2, pcall(ax.RotateTo.initWithDuration, ax.RotateTo:new(), 1, 2))",
     "ax.RotateTo:initWithDuration has wrong number of arguments: 2, was expecting 3 \n"},
    {"return select(2, pcall(ax.ScaleTo.create, ax.ScaleTo, 1, 2, 3, 4, 5))",
     "ax.ScaleTo:create has wrong number of arguments: 5, was expecting 4"},
    {"return select(2, pcall(ax.Follow.create, ax.Follow, 1))",
     "invalid arguments in function 'lua_ax_base_Follow_create'"},
    {"return select(2, pcall(ax.Follow.create, ax.Follow, n, {x = 0, y = 0, width = 0, height = 0}, 1))",
     "ax.Follow:create has wrong number of arguments: 3, was expecting 1\n "},
    {"return select(2, pcall(ax.BezierBy.initWithDuration, ax.BezierBy:new(), 1, {}))",
     "invalid arguments in function 'lua_ax_base_BezierBy_initWithDuration'"},
    {"return select(2, pcall(ax.EaseBezierAction.setBezierParamer, ax.EaseBezierAction:new(), 1, 2, 3))",
     "ax.EaseBezierAction:setBezierParamer has wrong number of arguments: 3, was expecting 4 \n"},
    {"return select(2, pcall(ax.EventDispatcher.dispatchCustomEvent, ax.EventDispatcher:new(), 'x', 1))",
     "invalid arguments in function 'lua_ax_base_EventDispatcher_dispatchCustomEvent'"},
    {"return select(2, pcall(ax.EventDispatcher.dispatchCustomEvent, ax.EventDispatcher:new(), 'x', 1, "
     "true))",
     "invalid arguments in function 'lua_ax_base_EventDispatcher_dispatchCustomEvent'"},
    {"return select(2, pcall(ax.EventDispatcher.dispatchCustomEvent, ax.EventDispatcher:new()))",
     "ax.EventDispatcher:dispatchCustomEvent has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(ax.EventDispatcher.removeEventListenersForTarget, ax.EventDispatcher:new(), n, "
     "1))",
     "invalid arguments in function 'lua_ax_base_EventDispatcher_removeEventListenersForTarget'"},
    {"return select(2, pcall(ax.EventController.new, ax.EventController, 0, n, true))",
     "ax.EventController:EventController has wrong number of arguments: 3, was expecting 3 \n"},
    {"return select(2, pcall(ax.Scheduler.new, ax.Scheduler, 1))",
     "ax.Scheduler:Scheduler has wrong number of arguments: 1, was expecting 0 \n"},
    {"local s = ax.Scheduler:new() return s:runOnAxonThread(print) == s", "true"},
    {"return select(2, pcall(ax.Scheduler.runOnAxonThread, ax.Scheduler:new()))",
     "ax.Scheduler:runOnAxonThread has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(ax.Touch.setTouchInfo, ax.Touch:new(), 1, 2, 3, 4))",
     "ax.Touch:setTouchInfo has wrong number of arguments: 4, was expecting 3 \n"},
    {"local u = ax.UserDefault:getInstance() return select(2, pcall(u.getIntegerForKey, u, 'k', {}))",
     "ax.UserDefault:getIntegerForKey has wrong number of arguments: 2, was expecting 1 \n"},
    {"return select(2, pcall(ax.UserDefault.setFileName, ax.UserDefault, {}))",
     "invalid arguments in function 'lua_ax_base_UserDefault_setFileName'"},
    {"return select(2, pcall(ax.Animation.create, ax.Animation, 5))",
     "ax.Animation:create has wrong number of arguments: 1, was expecting 0"},
    {"return select(2, pcall(ax.Animation.createWithSpriteFrames, ax.Animation, 'x'))",
     "invalid arguments in function 'lua_ax_base_Animation_createWithSpriteFrames'"},
    {"return tostring(ax.ActionCoroutine:create(print)) .. ' ' .. "
     "tostring(ax.ActionCoroutine:new():initWithCoroutine(print))",
     "nil false"},
    // Results and defaults.
    {"local a = ax.MoveBy:new() return a:getTag() .. ' ' .. a:getFlags() .. ' ' .. tostring(a:getTarget()) "
     ".. "
     "' ' .. tostring(a:getOriginalTarget()) .. ' ' .. a:getDuration()",
     "-1.0 0.0 nil nil 0.0"},
    {"local a = ax.ScaleTo:create(1, 2) a:setAmplitudeRate(5) return a:getAmplitudeRate()", "0.0"},
    {"return ax.Sequence:new():setElapsed(1)", ""},
    {"return select('#', ax.Sequence:new():setElapsed(1))", "0"},
    {"return tostring(ax.CardinalSplineTo:new():getPoints())", "nil"},
    {"local a = ax.CardinalSplineTo:new() return tostring(a:initWithDuration(1, nil, 0)) .. ' ' .. "
     "tostring(a:getPoints())",
     "false nil"},
    {"return ax.EaseElasticOut:create(ax.DelayTime:create(1)):getPeriod()", "0.30000001192093"},
    {"return ax.EaseElasticOut:create(ax.DelayTime:create(1), 0.45):getPeriod()", "0.44999998807907"},
    {"return math.type(ax.Touch:new():getId()) .. ' ' .. math.type(ax.Touch:new():getTouchType())",
     "integer float"},
    {"return #ax.ActionManager:new():pauseAllRunningActions()", "0"},
    {"local m = ax.EventMouse:new(0) m:setMouseInfo(1, 2, 0) m:setMouseInfo(5, 6, 1) "
     "local p, q = m:getLocationInView(), m:getPreviousLocationInView() "
     "return p.x .. ' ' .. p[2] .. ' ' .. q.x .. ' ' .. q.y .. ' ' .. m:getMouseButton()",
     "5.0 6.0 1.0 2.0 1.0"},
    {"return tostring(ax.EventController:new(0, nil, true):isConnected()) .. ' ' .. "
     "ax.EventController:new(0, nil, 5):getKeyCode()",
     "true 5.0"},
    {"return tostring(ax.EventController:new(0, nil, true):getController())", "nil"},
    {"return ax.EventCustom:new('net'):getEventName()", "net"},
    {"return tostring(ax.EventFocus:new(nil, nil) ~= nil)", "true"},
    {"local l = ax.EventDispatcher:new():addCustomEventListener('x', print) "
     "return axlua.type(l) .. ' ' .. axlua.type(l:clone()) .. ' ' .. tostring(l:checkAvailable())",
     "ax.EventListenerCustom ax.EventListenerCustom false"},
    {"return select(2, pcall(ax.Sequence.init, ax.Sequence:new(), 5))",
     "invalid arguments in function 'lua_ax_base_Sequence_init'"},
    {"local m, x, p = ax.ActionManager:new(), ax.Node:create(), ax.Node:create() p:addChild(x) "
     "m:addAction(ax.RemoveSelf:create(false), x, false) m:update(0) return tostring(x:getParent())",
     "nil"},
    {"return select(2, pcall(ax.EventFocus.new, ax.EventFocus, n, nil))",
     "invalid arguments in function 'lua_ax_base_EventFocus_constructor'"},
    // Forms, run by a manager of their own.
    {"local m, x = ax.ActionManager:new(), ax.Node:create() m:addAction(ax.ScaleTo:create(1, 2, 3, 4), x, "
     "false) "
     "m:update(0) m:update(1) return x:getScaleX() .. ' ' .. x:getScaleY() .. ' ' .. x:getScaleZ()",
     "2.0 3.0 4.0"},
    {"local m, x = ax.ActionManager:new(), ax.Node:create() m:addAction(ax.ScaleTo:create(1, 2, 3), x, "
     "false) "
     "m:update(0) m:update(1) return x:getScaleX() .. ' ' .. x:getScaleY() .. ' ' .. x:getScaleZ()",
     "2.0 3.0 1.0"},
    {"local m, x = ax.ActionManager:new(), ax.Node:create() "
     "m:addAction(ax.TintTo:create(1, {r = 10, g = 20, b = 30}), x, false) m:update(0) m:update(1) "
     "local c = x:getColor() return c.r .. ' ' .. c.g .. ' ' .. c.b",
     "10.0 20.0 30.0"},
    {"local m, x = ax.ActionManager:new(), ax.Node:create() m:addAction(ax.TintTo:create(1, 266, 20, 30), x, "
     "false) "
     "m:update(0) m:update(1) local c = x:getColor() return c.r .. ' ' .. c.g .. ' ' .. c.b",
     "10.0 20.0 30.0"},
    {"local m, x, p = ax.ActionManager:new(), ax.Node:create(), ax.Node:create() p:addChild(x) "
     "m:addAction(ax.RemoveSelf:create(), x, false) m:update(0) return tostring(x:getParent())",
     "nil"},
    {"local m, x = ax.ActionManager:new(), ax.Node:create() m:addAction(ax.MoveBy:create(1, {x = 3, y = 4}), "
     "x, "
     "false) m:update(0) m:update(1) return x:getPositionX() .. ' ' .. x:getPositionY() .. ' ' .. "
     "x:getPositionZ()",
     "3.0 4.0 0.0"},
    {"local m, x = ax.ActionManager:new(), ax.Node:create() local s = ax.Spawn:new() "
     "s:init({ax.MoveBy:create(1, {x = 3, y = 0}), 'x', ax.RotateBy:create(1, 30)}) m:addAction(s, x, false) "
     "m:update(0) m:update(1) return x:getPositionX() .. ' ' .. x:getRotation()",
     "3.0 30.0"},
};

// The rows share one Lua state, so they keep their values in locals and run actions on fresh nodes
// with managers of their own, which leaves n where it was. Two rows show the number conversions:
// TintTo with a red of 266 ends at 10, which is 266 - 256, and ScaleTo with two factors leaves the
// z scale at 1.0.
TEST_F(ActionEventBindingsTest, TextsAndResults)
{
    // Holds the log for as long as the rows run; nothing here reads what it collects.
    vorn::test::LogCapture quiet;
    for (const ScriptCase& row : kTexts)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
}

TEST_F(ActionEventBindingsTest, ListenersMadeByNewInitialiseAndDispatch)
{
    // Scripts construct listeners with new, then init; the made listener is registered and
    // reached by the dispatcher like one from create.
    const ScriptCase cases[] = {
        {"local l = ax.EventListenerKeyboard:new() return tostring(l:init()) .. ' ' .. axlua.type(l)",
         "true ax.EventListenerKeyboard"},
        {"local l = ax.EventListenerMouse:new() return tostring(l:init()) .. ' ' .. "
         "tostring(l:checkAvailable())",
         "true true"},
        {"local l = ax.EventListenerFocus:new() return tostring(l:init())", "true"},
        {"local l = ax.EventListenerTouchAllAtOnce:new() return tostring(l:init())", "true"},
        {"local l = ax.EventListenerAcceleration:new() return tostring(l:init(function() end))", "true"},
        {"local l = ax.EventListenerTouchOneByOne:new() l:init() local a = l:isSwallowTouches() "
         "l:setSwallowTouches(true) return tostring(a) .. ' ' .. tostring(l:isSwallowTouches())",
         "false true"},
        {"return axlua.type(ax.EventListenerCustom:new())", "ax.EventListenerCustom"},
        {"return ax.ProgressTo:create(2, 50):getDuration() .. ' ' .. "
         "tostring(ax.ProgressTo:new():initWithDuration(1, 5))",
         "2.0 true"},
        {"return axlua.type(ax.ProgressFromTo:create(1, 10, 90):reverse())", "ax.ProgressFromTo"},
        {"local c = ax.ActionCamera:new() c:setEye(1, 2, 3) local e = c:getEye() "
         "c:setEye({x = 4, y = 5, z = 6}) local f = c:getEye() return e.x .. e.y .. e.z .. ' ' .. f.z",
         "1.02.03.0 6.0"},
        {"return ax.OrbitCamera:create(2, 1, 0, 0, 90, 0, 0):getDuration() .. ' ' .. "
         "tostring(ax.OrbitCamera:new():initWithDuration(1, 1, 0, 0, 90, 0, 0))",
         "2.0 true"},
        {"return axlua.type(ax.OrbitCamera:create(1, 1, 0, 0, 90, 0, 0):reverse())", "ax.ActionCamera"},
        {"return select(2, pcall(ax.ActionCamera.reverse, ax.ActionCamera:new(), 1))",
         "ax.ActionCamera:reverse has wrong number of arguments: 1, was expecting 0 \n"},
        {"local r, z, a = ax.OrbitCamera:create(1, 1, 0, 0, 90, 0, 0):sphericalRadius(7, 8, 9) "
         "return math.type(r) .. ' ' .. math.type(z) .. ' ' .. math.type(a)",
         "float float float"},
        {"return select(2, pcall(ax.OrbitCamera.sphericalRadius, ax.OrbitCamera:new(), 1))",
         "ax.OrbitCamera:sphericalRadius has wrong number of arguments: 1, was expecting 3 \n"},
        {"return select(2, pcall(ax.EventListenerKeyboard.init, ax.EventListenerKeyboard:new(), 1))",
         "ax.EventListenerKeyboard:init has wrong number of arguments: 1, was expecting 0 \n"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // code tells which row it was.
    for (const ScriptCase& row : cases)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
}

TEST_F(ActionEventBindingsTest, MovesAndEasesRunOnTheSceneClock)
{
    // The chunk has no return, so an empty string means it ran without an error; an error text
    // would stop the test here.
    ASSERT_EQ(eval("n:runAction(ax.MoveTo:create(1, {x = 100, y = 0}))"), "");
    // The first tick of an interval action only starts its clock, whatever time it is given.
    // Without this zero step the half second below would be swallowed and the node would still be
    // at the start.
    step(0.0f);
    step(0.5f);
    // Half of a one-second move from 0 to 100.
    EXPECT_NEAR(node->getPositionX(), 50.0f, 1e-4f);
    node->stopAllActions();
    // MoveTo takes its start from where the node stands. Left at 50, the eased move would cover
    // only the other 50 and reach about 64.6 instead of 29.3.
    node->setPosition(0, 0);
    ASSERT_EQ(eval("n:runAction(ax.EaseSineIn:create(ax.MoveTo:create(1, {x = 100, y = 0})))"), "");
    step(0.0f);
    step(0.5f);
    // 100 * (1 - cos(pi / 4)), from Python's math.
    EXPECT_NEAR(node->getPositionX(), 29.28932188134524, 1e-4);
}

// Three parts run in turn on the same node, so each one stops the actions before it and resets the
// property it is about to measure.
TEST_F(ActionEventBindingsTest, CompositesAndForms)
{
    // Sequence:init skips entries of another class and runs the rest in order.
    ASSERT_EQ(eval("local s = ax.Sequence:new() s:init({ax.MoveBy:create(1, {x = 10, y = 0}), n, 'x', "
                   "ax.MoveBy:create(1, {x = 0, y = 20})}) n:runAction(s) return s:getDuration()"),
              "2.0");
    // Starts the clock as a zero tick. The reported length of 2.0 is the two one-second moves; the
    // node and the string between them add nothing.
    step(0.0f);
    step(1.0f);
    // After one second the first move is complete and the second has not moved the node yet: x is
    // 10 and y still 0. This tells a sequence from a spawn, where y would already be 20.
    EXPECT_NEAR(node->getPositionX(), 10.0f, 1e-4f);
    EXPECT_NEAR(node->getPositionY(), 0.0f, 1e-4f);
    step(1.0f);
    EXPECT_NEAR(node->getPositionY(), 20.0f, 1e-4f);

    // RotateBy: a table takes the vector form, one number the one-angle form.
    node->stopAllActions();
    ASSERT_EQ(eval("n:runAction(ax.RotateBy:create(1, {x = 1, y = 2, z = 3}))"), "");
    step(0.0f);
    step(1.0f);
    // z and x are both checked because a table mistaken for a single angle could not turn the node
    // about x.
    EXPECT_NEAR(node->getRotation3D().z, 3.0f, 1e-4f);
    EXPECT_NEAR(node->getRotation3D().x, 1.0f, 1e-4f);
    node->stopAllActions();
    // RotateBy adds to the present angle, and the vector form left 3 degrees about z. Without the
    // reset the node would end at 93, not 90.
    node->setRotation(0);
    ASSERT_EQ(eval("n:runAction(ax.RotateBy:create(1, 90))"), "");
    step(0.0f);
    step(1.0f);
    EXPECT_NEAR(node->getRotation(), 90.0f, 1e-4f);

    // Uninitialised composites run without moving the node.
    node->stopAllActions();
    // A position away from the origin, so that an action writing zeros would be noticed as well as
    // one that moves the node by some amount.
    node->setPosition(7, 8);
    ASSERT_EQ(
        eval("n:runAction(ax.Repeat:new()) n:runAction(ax.RepeatForever:new()) n:runAction(ax.Speed:new())"),
        "");
    step(0.0f);
    step(0.5f);
    // Exact equality is right here: nothing should have written the position, so there is no
    // rounding to allow for.
    EXPECT_EQ(node->getPosition(), ax::Vec2(7, 8));
}

// Finds the classes by walking the ax table instead of listing them, so a newly bound action joins
// by itself. A class counts if it has new and shares startWithTarget with ax.Action. The names are
// sorted because pairs gives no fixed order, and the lower bound of 70 keeps the test from passing
// when the filter matches next to nothing.
TEST_F(ActionEventBindingsTest, ActionsMadeByNewRunAndDieWithoutInit)
{
    vorn::test::LogCapture quiet;
    // Every action class that registers new (or inherits one), run uninitialised on a node of the scene.
    ASSERT_EQ(eval("local names = {} for name, t in pairs(ax) do "
                   "if type(t) == 'table' and t.new and t.startWithTarget == ax.Action.startWithTarget then "
                   "names[#names + 1] = name end end table.sort(names) "
                   "for _, name in ipairs(names) do n:runAction(ax[name]:new()) end return #names >= 70"),
              "true");
    // A zero tick to start, then two that together pass one second, so the actions are both
    // started and updated while uninitialised.
    step(0.0f);
    step(0.5f);
    step(1.0f);
    node->stopAllActions();
    node->removeFromParent();
    // The full collection runs the finalizers of the action boxes now, after the actions were
    // stopped and the node removed. Getting any answer back shows that the Lua state outlived it.
    EXPECT_EQ(eval("collectgarbage() return 'alive'"), "alive");
}

TEST_F(ActionEventBindingsTest, AnAnimateMadeByNewClonesAndReversesToNil)
{
    vorn::test::LogCapture log;
    // eval joins several results with a bar, so the three nils are clone, reverse and getAnimation
    // in that order.
    EXPECT_EQ(eval("local a = ax.Animate:new() return a:clone(), a:reverse(), a:getAnimation()"),
              "nil|nil|nil");
    // Exactly one line for each refused call: a missing message and a repeated one both fail. On
    // failure the whole captured log is printed.
    EXPECT_EQ(log.count("Animate::clone: refused: the action has no animation\n"), 1u) << log.text();
    EXPECT_EQ(log.count("Animate::reverse: refused: the action has no animation\n"), 1u) << log.text();
}

TEST_F(ActionEventBindingsTest, EncryptionKeysNeverReachTheLog)
{
    vorn::test::LogCapture log;
    // Drops any instance left from before, so that getInstance in the script builds a new one
    // while the capture is already listening.
    ax::UserDefault::destroyInstance();
    // The value is written and flushed with encryption on and read after it is switched off. The
    // 1.0 shows that the calls did take effect, so the silence checked below is not that of a
    // script that stopped early.
    EXPECT_EQ(eval("local u = ax.UserDefault:getInstance() u:setEncryptEnabled(true, 'k3y-0f-the-store', "
                   "'iv-0f-the-store') u:setIntegerForKey('i', 1) u:flush() "
                   "u:setEncryptEnabled(false, '', '') return u:getIntegerForKey('i')"),
              "1.0");
    // The capture spans creation, both switches and the flush, so the key and the vector are
    // searched for in the output of all of them.
    EXPECT_EQ(log.text().find("k3y-0f-the-store"), std::string::npos);
    EXPECT_EQ(log.text().find("iv-0f-the-store"), std::string::npos);
    // The encrypted session ends with this instance; the next getInstance starts from a new one.
    ax::UserDefault::destroyInstance();
}

TEST_F(ActionEventBindingsTest, TintsAndRemoveSelfPassTheirValues)
{
    // Kept in a global, not a local, so that the value is still reachable from Lua when the C++
    // lines below fetch it.
    ASSERT_EQ(eval("a = ax.TintBy:create(1, 70000, -255, 3) return a ~= nil"), "true");
    lua_getglobal(L, "a");
    // The cast checks nothing; it holds because the script above stored a TintBy under this name.
    // The pop that follows leaves the Lua stack as it was found.
    auto* tint = static_cast<ax::TintBy*>(axlua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(tint, nullptr);
    // Green starts full because the tint takes 255 away from it over one second: 255 - 255 gives
    // the 0 expected at the end.
    node->setColor(ax::Color3B(0, 255, 0));
    node->runAction(tint);
    step(0.0f);
    step(1.0f);
    // 70000 reaches the engine as 4464: its low 16 bits.
    // The reversal is autoreleased, as every action create gives it.
    EXPECT_NE(tint->reverse(), nullptr);
    // Only green is compared. The red delta of 70000 is outside 16 bits, and 70000 - 65536 leaves
    // the 4464 named above.
    EXPECT_EQ(node->getColor().g, 0);
}

// The scripts share the globals m and t from one eval to the next, so their order matters: pause,
// show that time has no effect, then resume with the very table that pausing returned.
TEST_F(ActionEventBindingsTest, ActionManagerPausesAndResumesTargets)
{
    // Two targets of different classes show that each element of the returned table carries its
    // own type, not a common ax.Node.
    ASSERT_EQ(eval("m = ax.ActionManager:new() m:addAction(ax.MoveBy:create(1, {x = 10, y = 0}), n, false) "
                   "local s = ax.Sprite:create() m:addAction(ax.MoveBy:create(1, {x = 10, y = 0}), s, false) "
                   "t = m:pauseAllRunningActions() "
                   "return #t .. ' ' .. axlua.type(t[1]) .. ' ' .. axlua.type(t[2])"),
              "2 ax.Node ax.Sprite");
    // The manager is updated by half a second, but its targets are paused, so the node stays at 0.
    ASSERT_EQ(eval("m:update(0) m:update(0.5) return n:getPositionX()"), "0.0");
    // Another zero tick is needed, since the paused updates never started the action. Half of the
    // move by 10 gives 5.0; had the paused half second counted, the node would be at 10.
    ASSERT_EQ(eval("m:resumeTargets(t) m:update(0) m:update(0.5) return n:getPositionX()"), "5.0");
    // Counts reach scripts as floats, hence "1.0". The tag -1 is the one an action has when none
    // was set; for that call only the number type is compared.
    ASSERT_EQ(eval("return m:getNumberOfRunningActionsInTarget(n) .. ' ' .. "
                   "math.type(m:getNumberOfRunningActionsInTargetByTag(n, -1))"),
              "1.0 float");
}

TEST_F(ActionEventBindingsTest, FollowPassesTheZeroRectangle)
{
    // Without a rectangle argument the action gets the zero one, which means no boundary, so the
    // follow is unbounded.
    ASSERT_EQ(eval("f = ax.Follow:create(n) return tostring(f:isBoundarySet())"), "false");
}

TEST_F(ActionEventBindingsTest, CustomEventsReachListenersAddedFromCpp)
{
    // The lambda counts into this local by reference, so the listener has to be removed before the
    // test returns.
    int calls = 0;
    auto* listener = ax::EventListenerCustom::create("network", [&calls](ax::EventCustom*) { ++calls; });
    // A fixed priority must not be 0, which the dispatcher reserves for listeners ordered by the
    // scene graph.
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    // The call hands back the dispatcher itself, which lets scripts chain. Dispatch is
    // synchronous, so the count can be read straight afterwards.
    EXPECT_EQ(eval("local d = ax.Director:getInstance():getEventDispatcher() return "
                   "d:dispatchCustomEvent('network') == d"),
              "true");
    EXPECT_EQ(calls, 1);
    director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(ActionEventBindingsTest, RemovingListenersForATargetLeavesItsChildren)
{
    auto* child = ax::Node::create();
    node->addChild(child);
    auto* own = ax::EventListenerCustom::create("own", [](ax::EventCustom*) {});
    auto* childs = ax::EventListenerCustom::create("child", [](ax::EventCustom*) {});
    auto* dispatcher = director->getEventDispatcher();
    // Each listener has an event name of its own, so hasEventListener can tell afterwards which of
    // the two went.
    dispatcher->addEventListenerWithSceneGraphPriority(own, node);
    dispatcher->addEventListenerWithSceneGraphPriority(childs, child);
    // The script gives only the target and no recursive flag. Removal then stops at n, and the
    // listener bound to its child remains.
    EXPECT_EQ(
        eval("local d = ax.Director:getInstance():getEventDispatcher() d:removeEventListenersForTarget(n) "
             "return tostring(d:hasEventListener('own')) .. ' ' .. tostring(d:hasEventListener('child'))"),
        "false true");
    // The child's listener is the one deliberately left, and it sits on the director's dispatcher,
    // so it is taken off here.
    dispatcher->removeEventListenersForTarget(child);
}

// A touch keeps the view point as given and derives the GL point from it, whose y runs upwards
// from the bottom. The global t carries the touch from one eval to the next.
TEST_F(ActionEventBindingsTest, TouchInfoSetsViewAndGlPoints)
{
    ASSERT_EQ(eval("t = ax.Touch:new() t:setTouchInfo(1, 10, 20) "
                   "local v, g = t:getLocationInView(), t:getLocation() "
                   "return v.x .. ' ' .. v.y .. ' ' .. t:getId()"),
              "10.0 20.0 1");
    // The expected point comes from the director, so the test does not depend on the height of the
    // view.
    const ax::Vec2 gl = director->convertToGL(ax::Vec2(10, 20));
    EXPECT_NEAR(number("return t:getLocation().x"), gl.x, 1e-3);
    EXPECT_NEAR(number("return t:getLocation().y"), gl.y, 1e-3);
    // Guards the comparison above: in a view 40 high, a y of 20 would convert to itself and an
    // unconverted point would pass.
    EXPECT_NE(gl.y, 20.0f);
    // The five-argument form adds the current and the maximum force.
    ASSERT_EQ(eval("t:setTouchInfo(2, 3, 4, 0.5, 2) return t:getCurrentForce() .. ' ' .. t:getMaxForce()"),
              "0.5 2.0");
}

TEST_F(ActionEventBindingsTest, UserDefaultsRoundTripThroughTheStore)
{
    ax::UserDefault::destroyInstance();
    // Flushing and then destroying the instance inside the script forces the next getInstance to
    // read the values from the store, not from the memory of the old one.
    ASSERT_EQ(eval("local u = ax.UserDefault:getInstance() u:setIntegerForKey('i', 7) "
                   "u:setStringForKey('s', 'txt') u:setBoolForKey('b', true) u:setDoubleForKey('d', 0.25) "
                   "u:setFloatForKey('f', 1.5) u:setLargeIntForKey('l', 123456789012) u:flush() "
                   "ax.UserDefault:destroyInstance()"),
              "");
    // Integers come back as floats, hence 7.0, and the large one is formatted without decimals to
    // show all its digits. The key 'x' was never set, so its default of 3 is returned.
    EXPECT_EQ(eval("local u = ax.UserDefault:getInstance() return u:getIntegerForKey('i') .. ' ' .. "
                   "u:getStringForKey('s') .. ' ' .. tostring(u:getBoolForKey('b')) .. ' ' .. "
                   "u:getDoubleForKey('d') .. ' ' .. u:getFloatForKey('f') .. ' ' .. "
                   "string.format('%.0f', u:getLargeIntForKey('l')) .. ' ' .. u:getIntegerForKey('x', 3)"),
              "7.0 txt true 0.25 1.5 123456789012 3.0");
    // A zero byte ends the key.
    EXPECT_EQ(eval("local u = ax.UserDefault:getInstance() u:setIntegerForKey('ab\\0c', 9) "
                   "return u:getIntegerForKey('ab')"),
              "9.0");
    // 2^53 + 1 is the first whole number a double cannot hold. It is set from C++ so that the
    // stored value is exact and the loss can only come from reading it in Lua.
    ax::UserDefault::getInstance()->setLargeIntForKey("big", (int64_t(1) << 53) + 1);
    // 9007199254740993 lies halfway between two doubles and rounds to the even one, which ends in
    // 992.
    EXPECT_EQ(eval("local v = ax.UserDefault:getInstance():getLargeIntForKey('big') "
                   "return math.type(v) .. ' ' .. string.format('%.1f', v)"),
              "float 9007199254740992.0");
    ax::UserDefault::destroyInstance();
}

// A script may keep a singleton in a variable after destroying it. The box is emptied at that
// moment, so a later call raises an "invalid 'cobj'" error instead of reaching the dead object. A
// cache made with new is a different object and still works.
TEST_F(ActionEventBindingsTest, DestroyedSingletonsEmptyTheirOldBoxes)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"local u = ax.UserDefault:getInstance() ax.UserDefault:destroyInstance() "
         "return select(2, pcall(u.flush, u))",
         "invalid 'cobj' in function 'lua_ax_base_UserDefault_flush'"},
        {"local c = ax.AnimationCache:getInstance() ax.AnimationCache:destroyInstance() "
         "return select(2, pcall(c.init, c))",
         "invalid 'cobj' in function 'lua_ax_base_AnimationCache_init'"},
        // A cache that Lua owns keeps its box.
        {"local c = ax.AnimationCache:new() ax.AnimationCache:destroyInstance() return tostring(c:init())",
         "true"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
    ax::UserDefault::destroyInstance();
}

TEST_F(ActionEventBindingsTest, SplineMoveWithoutTargetMovesNothing)
{
    vorn::test::LogCapture log;
    // Without a target the call logs and returns the action, raising no error. The message names
    // CardinalSplineTo although the action is a CatmullRomTo.
    EXPECT_EQ(eval("local a = ax.CatmullRomTo:new() return a:updatePosition({x = 1, y = 2}) == a"), "true");
    EXPECT_NE(log.text().find("ax.CardinalSplineTo:updatePosition: the action has no target"),
              std::string::npos);
    EXPECT_EQ(
        eval("return select(2, pcall(ax.CardinalSplineTo.updatePosition, ax.CardinalSplineTo:new(), 1))"),
        "invalid arguments in function 'lua_ax_base_CardinalSplineTo_updatePosition'");
    // startWithTarget alone is enough for updatePosition to have a node to move; no duration or
    // points are set.
    EXPECT_EQ(eval("a = ax.CardinalSplineTo:new() a:startWithTarget(n) a:updatePosition({x = 4, y = 5})"),
              "");
    EXPECT_EQ(node->getPosition(), ax::Vec2(4, 5));
}

TEST_F(ActionEventBindingsTest, AnimationsFromSpriteFramesAndCaches)
{
    // An empty table is a valid list of frames. Left out, the delay is 0.0 and the loop count 1.0.
    EXPECT_EQ(eval("local a = ax.Animation:createWithSpriteFrames({}) return a:getDelayPerUnit() .. ' ' .. "
                   "a:getLoops()"),
              "0.0 1.0");
    EXPECT_EQ(
        eval("local a = ax.Animation:createWithSpriteFrames({}, 0.5) return a:getDelayPerUnit() .. ' ' .. "
             "a:getLoops()"),
        "0.5 1.0");
    // The string and the number in the list are skipped, while the same frame given twice counts
    // twice, so four entries make two frames. The third argument sets the loops; without it they
    // are 1.
    EXPECT_EQ(eval("local f = ax.AnimationFrame:create(nil, 2, {}) "
                   "local a = ax.Animation:create({f, 'x', 3, f}, 0.1) "
                   "local b = ax.Animation:create({f}, 0.1, 3) "
                   "return #a:getFrames() .. ' ' .. a:getLoops() .. ' ' .. b:getLoops() .. ' ' .. "
                   "axlua.type(a:getFrames()[1])"),
              "2 1.0 3.0 ax.AnimationFrame");
    // A cache made with new shares nothing with the singleton: 'walk' is found only in the one it
    // was added to.
    EXPECT_EQ(eval("local a = ax.Animation:create() ax.AnimationCache:getInstance():addAnimation(a, 'walk') "
                   "local own = ax.AnimationCache:new() "
                   "return tostring(own:getAnimation('walk')) .. ' ' .. "
                   "tostring(ax.AnimationCache:getInstance():getAnimation('walk') == a)"),
              "nil true");
    ax::AnimationCache::destroyInstance();
}

TEST_F(ActionEventBindingsTest, AnimationsLoadFromAPropertyListWithTheirSheet)
{
    using vorn::test::shellQuote;
    // The sheet is 8 by 4 pixels, room for two 4 by 4 frames side by side. Error output is folded
    // into the result so that the assertion below can show why a command failed.
    const auto png =
        vorn::test::runCommand("convert -size 8x4 xc:red " + shellQuote(dir.file("sheet.png")) + " 2>&1");
    ASSERT_EQ(png.status, 0) << png.output;
    // Writes two property lists next to the image: the sheet with a.png at x = 0 and b.png at x =
    // 4, and the animation, which names the sheet's list so that loading it brings in the frames
    // too.
    const std::string script = dir.write(
        "make.py",
        "import plistlib, sys\n"
        "d = sys.argv[1]\n"
        "frame = lambda x: {'frame': '{{%d,0},{4,4}}' % x, 'offset': '{0,0}', 'rotated': False,\n"
        "                   'sourceColorRect': '{{0,0},{4,4}}', 'sourceSize': '{4,4}'}\n"
        "with open(d + '/sheet.plist', 'wb') as f:\n"
        "    plistlib.dump({'frames': {'a.png': frame(0), 'b.png': frame(4)},\n"
        "                   'metadata': {'format': 2, 'textureFileName': 'sheet.png', 'size': '{8,4}'}}, f)\n"
        "with open(d + '/anims.plist', 'wb') as f:\n"
        "    plistlib.dump({'properties': {'format': 2, 'spritesheets': ['sheet.plist']},\n"
        "                   'animations': {'walk': {'delayPerUnit': 0.2, 'frames': [\n"
        "                       {'spriteframe': 'b.png', 'delayUnits': 1},\n"
        "                       {'spriteframe': 'a.png', 'delayUnits': 2}]}}}, f)\n");
    const auto made =
        vorn::test::runCommand("python3 " + shellQuote(script) + " " + shellQuote(dir.path()) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    // The frames are listed as b then a, the reverse of the sheet, so the comparison shows that
    // the animation's own order is kept. The second lasts 2 units of 0.2 seconds. The delay is
    // rounded to two places because 0.2 has no exact binary form.
    EXPECT_EQ(
        eval("local cache = ax.AnimationCache:getInstance() cache:addAnimations('anims.plist') "
             "local walk = cache:getAnimation('walk') local frames = walk:getFrames() "
             "local sheet = ax.SpriteFrameCache:getInstance() "
             "return #frames .. ' ' .. tostring(frames[1]:getSpriteFrame() == sheet:getSpriteFrame('b.png')) "
             ".. ' ' .. tostring(frames[2]:getSpriteFrame() == sheet:getSpriteFrame('a.png')) .. ' ' .. "
             "frames[2]:getDelayUnits() .. ' ' .. string.format('%.2f', walk:getDelayPerUnit()) .. ' ' .. "
             "tostring(ax.AnimationCache:new():getAnimation('walk'))"),
        "2 true true 2.0 0.20 nil");
    // Both singletons were filled by the script, the second through the first, so both are dropped
    // to keep 'walk' and its frames from later tests.
    ax::AnimationCache::destroyInstance();
    ax::SpriteFrameCache::destroyInstance();
}

} // namespace
