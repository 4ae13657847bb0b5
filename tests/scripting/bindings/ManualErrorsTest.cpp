// Count, conversion and receiver errors of the hand-written base bindings, through pcall:
// each row's text character for character (the four count texts differ only in blanks).
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace
{

// Runs Lua chunks that misuse bound functions and compares the text that comes back. The chunks
// call through pcall, so an error becomes a value; select(2, ...) drops the leading false and eval
// returns the bare message, without its "error: " prefix. The first test puts engine objects under
// the global names that the table's chunks use, then runs the rows on one Lua state. The second
// compares the beginnings of longer messages, and the third destroys a native object while Lua
// still refers to it.
struct ErrorCase
{
    // The Lua chunk that eval loads and runs. It has to return what is to be compared, since a
    // chunk without results gives an empty string.
    const char* code;
    // The whole joined result in the first test, including blanks and line ends, but a required
    // beginning in the LuaNode test.
    const char* expected;
};

// Functions are taken with a dot and given the receiver by hand, so the count in a text leaves the
// receiver out: n.getPosition called with n, 1, 2, 3 reports 3. A row may use the globals that the
// first test sets (n, sch, kb, sp, tex, cache, view, cam, batch, f); another name needs another
// setGlobal there. The rows at the end run without pcall, so an unexpected raise shows up as
// "error: ..." and fails the comparison. There select('#', ...) gives "0" for a call that returns
// nothing, which a returned nil would turn into "1".
const ErrorCase kErrorCases[] = {
    // Node additions.
    {"return select(2, pcall(n.registerScriptHandler, n))",
     "ax.Node:registerScriptHandler has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(n.unregisterScriptHandler, n, 1))",
     "ax.Node:unregisterScriptHandler has wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(n.scheduleUpdateWithPriorityLua, n, f))",
     "ax.Node:scheduleUpdateWithPriorityLua has wrong number of arguments: 1, was expecting 2\n"},
    {"return select(2, pcall(n.unscheduleUpdate, n, 1))",
     "ax.Node:unscheduleUpdate has wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(n.getPosition, n, 1, 2, 3))",
     "ax.Node:getPosition function in Node has wrong number of arguments: 3, was expecting 0\n"},
    {"return select(2, pcall(n.setContentSize, n))",
     "ax.Node:setContentSize has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(n.setAnchorPoint, n, 1, 2, 3))",
     "ax.Node:setAnchorPoint has wrong number of arguments: 3, was expecting 1 \n"},
    {"return select(2, pcall(n.enumerateChildren, n, 'x'))",
     "enumerateChildren has wrong number of arguments: 1, was expecting 2 \n"},
    // The count text although the count was right: neither transform reading works.
    {"return select(2, pcall(n.setAdditionalTransform, n, {1, 2}))",
     "ax.Node:setAdditionalTransform has wrong number of arguments: 1, was expecting 1 \n"},
    {"local m = {} for i = 1, 15 do m[i] = 0 end return select(2, pcall(n.setAdditionalTransform, n, m))",
     "ax.Node:setAdditionalTransform has wrong number of arguments: 1, was expecting 1 \n"},
    {"return select(2, pcall(n.setRotationQuat, n, 5))",
     "ax.Node:setRotationQuat has wrong number of arguments: 1, was expecting 1 \n"},
    {"return select(2, pcall(n.setRotationQuat, n))",
     "ax.Node:setRotationQuat has wrong number of arguments: 0, was expecting 1 \n"},
    // Receivers: nil, another class's object.
    {"return select(2, pcall(n.getPosition, nil))", "invalid 'cobj' in function 'axlua_Node_getPosition'"},
    {"return select(2, pcall(n.setContentSize, kb, 1, 2))",
     "invalid 'cobj' in function 'axlua_Node_setContentSize'"},
    {"return select(2, pcall(kb.clone, n))",
     "invalid 'cobj' in function 'axlua_EventListenerKeyboard_clone'"},
    {"return select(2, pcall(sch.scheduleScriptFunc, n, f, 1, false))",
     "invalid 'cobj' in function 'axlua_Scheduler_scheduleScriptFunc'"},
    // Listeners.
    {"return select(2, pcall(ax.EventListenerKeyboard.create, ax.EventListenerKeyboard, 1))",
     "ax.EventListenerKeyboard:create has wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(kb.registerScriptHandler, kb, f))",
     "ax.EventListenerKeyboard:registerScriptHandler has wrong number of arguments: 1, was expecting 2\n"},
    {"return select(2, pcall(kb.clone, kb, 1))",
     "ax.EventListenerKeyboard:clone has wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(ax.EventListenerTouchOneByOne.create, ax.EventListenerTouchOneByOne, 1))",
     "ax.EventListenerTouchOneByOne:create has wrong number of arguments: 1, was expecting 0\n"},
    {"local l = ax.EventListenerMouse:create() return select(2, pcall(l.registerScriptHandler, l, f, 48, 1))",
     "ax.EventListenerMouse:registerScriptHandler has wrong number of arguments: 3, was expecting 2\n"},
    {"local l = ax.EventListenerTouchAllAtOnce:create() return select(2, pcall(l.clone, l, 1))",
     "ax.EventListenerTouchAllAtOnce:clone has wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(ax.EventListenerCustom.create, ax.EventListenerCustom, 'a'))",
     "ax.EventListenerCustom:create has wrong number of arguments: 1, was expecting 2\n"},
    {"return select(2, pcall(ax.EventListenerAcceleration.create, ax.EventListenerAcceleration))",
     "ax.EventListenerAcceleration:create has wrong number of arguments: 0, was expecting 1\n"},
    // Actions and timers.
    {"return select(2, pcall(ax.CallFunc.create, ax.CallFunc))",
     "ax.CallFunc:create has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(ax.CallFunc.create, ax.CallFunc, f, 1, 2))",
     "ax.CallFunc:create has wrong number of arguments: 3, was expecting 1\n"},
    {"return select(2, pcall(ax.Sequence.create, ax.Sequence))",
     "ax.Sequence:create has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(ax.Spawn.create, ax.Spawn))",
     "ax.Spawn:create has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(ax.BezierBy.create, ax.BezierBy, 1))",
     "ax.BezierBy:create has wrong number of arguments: 1, was expecting 2\n"},
    {"return select(2, pcall(ax.BezierTo.create, ax.BezierTo, 1, {}, 3))",
     "ax.BezierTo:create has wrong number of arguments: 3, was expecting 2\n"},
    {"return select(2, pcall(sch.scheduleScriptFunc, sch, f, 1))",
     "ax.Scheduler:scheduleScriptFunc has wrong number of arguments: 2, was expecting 3\n"},
    {"return select(2, pcall(sch.unscheduleScriptEntry, sch))",
     "ax.Scheduler:unscheduleScriptEntry has wrong number of arguments: 0, was expecting 1\n"},
    // Engine objects.
    {"return select(2, pcall(ax.Sprite.create, ax.Sprite, 'a', {x = 0, y = 0, width = 1, height = 1}, 3))",
     "ax.Sprite:create has wrong number of arguments: 3, was expecting 2"},
    {"return select(2, pcall(ax.Sprite.create, ax.Sprite, {}))",
     "ax.Sprite:create has wrong number of arguments: 1, was expecting 2"},
    {"return select(2, pcall(sp.initWithPolygon, sp, nil))",
     "invalid arguments in function 'axlua_Sprite_initWithPolygon'"},
    {"return select(2, pcall(sp.initWithPolygon, sp))",
     "ax.Sprite:initWithPolygon has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(sp.setPolygonInfo, sp, 5))",
     "invalid arguments in function 'axlua_Sprite_setPolygonInfo'"},
    {"return select(2, pcall(ax.FileUtils.getStringFromFile, ax.FileUtils))",
     "ax.FileUtils:getStringFromFile has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(ax.FileUtils.getDataFromFile, ax.FileUtils, {}))",
     "ax.FileUtils:getDataFromFile has wrong number of arguments: 1, was expecting 1\n"},
    {"return select(2, pcall(ax.UserDefault.getInstance, ax.UserDefault, 1))",
     "ax.UserDefault:getInstance has wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(tex.setTexParameters, tex, 1, 2))",
     "'setTexParameters' function of Texture2D wrong number of arguments: 2, was expecting 4\n"},
    {"return select(2, pcall(cache.addImageAsync, cache, 'x'))",
     "ax.TextureCache:addImageAsync function of TextureCache has wrong number of arguments: 1, was expecting "
     "2\n"},
    {"return select(2, pcall(view.getAllTouches, view, 1))",
     "ax.GLView:getAllTouches has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(ax.Application.isIOS64bit, ax.Application, 1))",
     "ax.Application:isIOS64bit has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(ax.Application.is64BitMobileDevice, ax.Application, 1, 2))",
     "ax.Application:is64BitMobileDevice has wrong number of arguments: 2, was expecting 0 \n"},
    {"return select(2, pcall(cam.unproject, cam))",
     "ax.Camera:unproject has wrong number of arguments: 0, was expecting 3 \n"},
    {"return select(2, pcall(cam.unproject, cam, 'x'))",
     "invalid arguments in function 'axlua_Camera_unproject'"},
    {"return select(2, pcall(batch.getDescendants, batch, 1))",
     "ax.SpriteBatchNode:getDescendants has wrong number of arguments: 1, was expecting 0 \n"},
    // Neutral results, no error.
    {"return ax.Application:isIOS64bit(), ax.Application:is64BitMobileDevice()", "false|false"},
    {"return select('#', cam:unproject({width = 1, height = 1}, 'x', {x = 0, y = 0, z = 0}))", "0"},
    {"return select('#', ax.BezierBy:create(1, {{x = 0, y = 0}, {x = 1, y = 1}}))", "0"},
    {"return select('#', ax.BezierBy:create('x', {}))", "0"},
    {"return select('#', n:setContentSize('x'))", "0"},
    {"kb:registerScriptHandler(f, 40) kb:registerScriptHandler(5, 38) return 'ok'", "ok"},
};

// Adds no state of its own and serves to name the suite. Each test gets its own fixture object,
// hence its own SetUp and TearDown, so globals set by one test are not meant for another.
class ManualErrorsTest : public vorn::test::ManualFixture
{
};

// The rows share one Lua state, so what a row does to kb or n is still there for the next. The row
// that really registers handlers on kb stands last, after the rows that expect an untouched
// listener.
TEST_F(ManualErrorsTest, EveryRowRaisesItsOwnText)
{
    // Objects from create are autoreleased. The test neither steps the Director nor clears the
    // pool before the loop has ended, so the raw pointers behind n, kb, sp and cam stay valid for
    // the rows.
    auto* node = ax::Node::create();
    setGlobal("n", node, "ax.Node");
    setGlobal("sch", director->getScheduler(), "ax.Scheduler");
    setGlobal("kb", ax::EventListenerKeyboard::create(), "ax.EventListenerKeyboard");
    setGlobal("sp", ax::Sprite::create(), "ax.Sprite");
    // Made with plain new, the texture is in no pool; the RefPtr holds it to the end of the test,
    // so tex keeps a live object behind it. The batch node below is held the same way.
    auto texture = ax::RefPtr<ax::Texture2D>::adopt(new ax::Texture2D());
    setGlobal("tex", texture.get(), "ax.Texture2D");
    setGlobal("cache", director->getTextureCache(), "ax.TextureCache");
    setGlobal("view", director->getGLView(), "ax.GLView");
    setGlobal("cam", ax::Camera::create(), "ax.Camera");
    auto batch = ax::RefPtr<ax::SpriteBatchNode>::adopt(new ax::SpriteBatchNode());
    setGlobal("batch", batch.get(), "ax.SpriteBatchNode");
    // A do-nothing callback under a global name. Rows that test a count need an argument of the
    // right type, so that the number of arguments is the one thing wrong with the call.
    eval("f = function() end");
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // chunk tells which row it was.
    for (const ErrorCase& row : kErrorCases)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
}

// The expected texts here are beginnings, so whatever the binding adds after them is left open.
// The match is byte by byte, down to the lower-case h in 'unregisterScriptDrawhandler'.
TEST_F(ManualErrorsTest, LuaNodeRowsCheckTheirArgumentsWithTheirOwnTexts)
{
    // Created from Lua and kept in a global, because each eval is a chunk of its own and a local
    // would be gone by the next row.
    eval("ln = ax.LuaNode:create()");
    // The two create rows fail for different reasons: one has an argument too many, the other
    // passes ax.Node where the class table ax.LuaNode belongs.
    const ErrorCase cases[] = {
        {"return select(2, pcall(ax.LuaNode.create, ax.LuaNode, 1))", "error in function 'create'."},
        {"return select(2, pcall(ax.LuaNode.create, ax.Node))", "error in function 'create'."},
        {"return select(2, pcall(ln.registerScriptDrawHandler, ln, 5))",
         "error in function 'registerScriptDrawHandler'."},
        {"return select(2, pcall(ln.registerScriptDrawHandler, ln, function() end, 1))",
         "error in function 'registerScriptDrawHandler'."},
        {"return select(2, pcall(ln.unregisterScriptDrawHandler, ln, 1))",
         "error in function 'unregisterScriptDrawhandler'."},
    };
    for (const ErrorCase& row : cases)
    {
        const std::string message = eval(row.code);
        // A search backwards from position 0 can match at index 0 or not at all, which makes it a
        // starts-with test. With "error in function 'create'." in front the result is 0; with the
        // same words further on it is npos.
        EXPECT_EQ(message.rfind(row.expected, 0), 0u) << row.code << " gave " << message;
    }
    // After the refused calls the object must still answer as its own class.
    EXPECT_EQ(eval("return axlua.type(ln)"), "ax.LuaNode");
}

// Both calls have the right number and kind of arguments, so the dead receiver is the one reason
// left for the message.
TEST_F(ManualErrorsTest, ReleasedReceiversRaiseInsteadOfReachingTheEngine)
{
    {
        // The inner block ends the node's life: the RefPtr drops its reference at the closing
        // brace, while the Lua global stays. Node::create would leave the release to the
        // autorelease pool, and the node would still be alive when the chunks run.
        auto node = ax::RefPtr<ax::Node>::adopt(new ax::Node());
        // Plain new skips the initialisation that create would do, so it is called by hand.
        node->init();
        setGlobal("gone", node.get(), "ax.Node");
    }
    EXPECT_EQ(eval("return select(2, pcall(gone.getPosition, gone))"),
              "invalid 'cobj' in function 'axlua_Node_getPosition'");
    // The second function shows that the receiver is looked at before the name and the callback
    // are used.
    EXPECT_EQ(eval("return select(2, pcall(gone.enumerateChildren, gone, 'a', function() end))"),
              "invalid 'cobj' in function 'axlua_Node_enumerateChildren'");
}

} // namespace
