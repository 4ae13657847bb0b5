// The scene transition rows as scripts meet them: every class handed to the Director and stepped
// frame by frame, the texts of the overloaded creates, the virtual actions found through a Lua
// base, and the easing row that reaches a transition's easing part.
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/2d/Action.h"
#include "engine/2d/Node.h"
#include "engine/2d/TransitionFade.h"
#include "engine/2d/TransitionScene.h"
#include "tests/support/LogCapture.h"

#include <string>

namespace
{

using vorn::test::ManualFixture;

// Every transition class of the tables with its create arguments after the incoming scene.
const struct
{
    const char* luaClass;
    const char* extra;
} kTransitions[] = {
    {"TransitionScene", ""},
    {"TransitionSceneOriented", ", 1"},
    {"TransitionRotoZoom", ""},
    {"TransitionJumpZoom", ""},
    {"TransitionMoveInL", ""},
    {"TransitionMoveInR", ""},
    {"TransitionMoveInT", ""},
    {"TransitionMoveInB", ""},
    {"TransitionSlideInL", ""},
    {"TransitionSlideInR", ""},
    {"TransitionSlideInB", ""},
    {"TransitionSlideInT", ""},
    {"TransitionShrinkGrow", ""},
    {"TransitionFlipX", ""},
    {"TransitionFlipY", ", 0"},
    {"TransitionFlipAngular", ""},
    {"TransitionZoomFlipX", ", 1"},
    {"TransitionZoomFlipY", ""},
    {"TransitionZoomFlipAngular", ", 7"},
    {"TransitionFade", ""},
    {"TransitionCrossFade", ""},
    {"TransitionTurnOffTiles", ""},
    {"TransitionSplitCols", ""},
    {"TransitionSplitRows", ""},
    {"TransitionFadeTR", ""},
    {"TransitionFadeBL", ""},
    {"TransitionFadeUp", ""},
    {"TransitionFadeDown", ""},
    {"TransitionPageTurn", ", false"},
    {"TransitionProgress", ""},
    {"TransitionProgressRadialCCW", ""},
    {"TransitionProgressRadialCW", ""},
    {"TransitionProgressHorizontal", ""},
    {"TransitionProgressVertical", ""},
    {"TransitionProgressInOut", ""},
    {"TransitionProgressOutIn", ""},
};

struct ScriptCase
{
    const char* code;
    const char* expected;
};

// Globals: s, a scene that is not running.
const ScriptCase kTransitionCases[] = {
    {"return select(2, pcall(ax.TransitionFlipX.create, ax.TransitionFlipX, 1, 'x'))",
     "ax.TransitionFlipX:create has wrong number of arguments: 2, was expecting 3"},
    {"return select(2, pcall(ax.TransitionZoomFlipY.create, ax.TransitionZoomFlipY, 1, s, 'x'))",
     "ax.TransitionZoomFlipY:create has wrong number of arguments: 3, was expecting 3"},
    {"return select(2, pcall(ax.TransitionFade.create, ax.TransitionFade, 1))",
     "ax.TransitionFade:create has wrong number of arguments: 1, was expecting 3"},
    {"return select(2, pcall(ax.TransitionFade.create, ax.TransitionFade, 1, s, 'red'))",
     "ax.TransitionFade:create has wrong number of arguments: 3, was expecting 3"},
    {"return select(2, pcall(ax.TransitionFade.create))",
     "ax.TransitionFade:create has wrong number of arguments: -1, was expecting 3"},
    {"local t = ax.TransitionFade:new() return select(2, pcall(t.initWithDuration, t, 1))",
     "ax.TransitionFade:initWithDuration has wrong number of arguments: 1, was expecting 3 \n"},
    {"local t = ax.TransitionFade:new() return select(2, pcall(t.initWithDuration, t, 'x', s))",
     "ax.TransitionFade:initWithDuration has wrong number of arguments: 2, was expecting 3 \n"},
    {"return select(2, pcall(ax.TransitionScene.create, ax.TransitionScene, 1))",
     "ax.TransitionScene:create has wrong number of arguments: 1, was expecting 2\n "},
    {"return select(2, pcall(ax.TransitionCrossFade.new, ax.TransitionCrossFade, 1))",
     "ax.TransitionCrossFade:TransitionCrossFade has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(ax.TransitionPageTurn.create, ax.TransitionPageTurn, 1, s, 5))",
     "invalid arguments in function 'lua_ax_base_TransitionPageTurn_create'"},
    {"return select(2, pcall(ax.TransitionPageTurn.create, ax.TransitionPageTurn, 1, s))",
     "ax.TransitionPageTurn:create has wrong number of arguments: 2, was expecting 3\n "},
    {"return select(2, pcall(ax.TransitionPageTurn.new, ax.TransitionPageTurn, 1))",
     "ax.TransitionPageTurn:TransitionPageTurn has wrong number of arguments: 1, was expecting 0 \n"},
    {"local t = ax.TransitionSceneOriented:new() return select(2, pcall(t.initWithDuration, t, 1, s))",
     "ax.TransitionSceneOriented:initWithDuration has wrong number of arguments: 2, was expecting 3 \n"},
    {"return select(2, pcall(ax.TransitionScene.getDuration, s))",
     "invalid 'cobj' in function 'lua_ax_base_TransitionScene_getDuration'"},
    // Never initialised: no incoming scene, duration 0.
    {"local t = ax.TransitionScene:new() return t:getInScene(), t:getDuration(), axlua.type(t)",
     "nil|0.0|ax.TransitionScene"},
    {"local t = ax.TransitionScene:create(2, s) return t:getInScene() == s, t:getDuration()", "true|2.0"},
    {"local t = ax.TransitionScene:new() return t:initWithDuration(1.5, s), t:getDuration(), t:getInScene() "
     "== s, "
     "t:initWithDuration(1, s)",
     "true|1.5|true|false"},
    {"return ax.TransitionScene:create(1, nil), ax.TransitionFade:create(1, nil, {r = 1, g = 2, b = 3})",
     "nil|nil"},
    {"local t = ax.TransitionFade:new() return t:initWithDuration(1, s, {r = 1, g = 2, b = 3}), "
     "ax.TransitionFade:new():initWithDuration(1, s)",
     "true|true"},
    {"local t = ax.TransitionPageTurn:new() return t:initWithDuration(1, s, true), "
     "axlua.type(t:actionWithSize({x = 4, y = 3}))",
     "true|ax.ActionInterval"},
    // Orientations pass unchecked.
    {"local t = ax.TransitionSceneOriented:create(1, s, 12345) local f = ax.TransitionFlipX:create(1, s, -5) "
     "return axlua.type(t), axlua.type(f), ax.TransitionSceneOriented:new():initWithDuration(1, s, -1)",
     "ax.TransitionSceneOriented|ax.TransitionFlipX|true"},
    // The Lua base is the registered one.
    {"return getmetatable(debug.getregistry()['ax.TransitionFadeDown']) == "
     "debug.getregistry()['ax.TransitionFadeTR'], "
     "ax.TransitionFadeDown.actionWithSize == ax.TransitionFadeTR.actionWithSize",
     "true|true"},
    // actionWithSize is virtual: the bottom-left fade found through its base makes its own tiles.
    {"return axlua.type(ax.TransitionFadeBL:create(1, s):actionWithSize({x = 4, y = 4})), "
     "axlua.type(ax.TransitionFadeTR:create(1, s):actionWithSize({x = 4, y = 4})), "
     "ax.TransitionFadeTR:create(1, s):actionWithSize({x = 0 / 0, y = 4})",
     "ax.FadeOutBLTiles|ax.FadeOutTRTiles|nil"},
    {"return axlua.type(ax.TransitionSplitRows:create(1, s):action()), "
     "axlua.type(ax.TransitionMoveInB:create(1, s):action())",
     "ax.SplitRows|ax.MoveTo"},
    // The easing row: a transition with the easing part eases, anything else is refused.
    {"local a = ax.TransitionMoveInL:create(1, s):easeActionWithAction(ax.DelayTime:create(1)) "
     "return axlua.type(a), a:getDuration()",
     "ax.EaseOut|1.0"},
    {"local a = ax.TransitionEaseScene.easeActionWithAction(ax.TransitionSplitCols:create(1, s), "
     "ax.DelayTime:create(2)) return axlua.type(a), a:getDuration()",
     "ax.EaseInOut|2.0"},
    {"return select(2, pcall(ax.TransitionEaseScene.easeActionWithAction, ax.TransitionFade:create(1, s), "
     "ax.DelayTime:create(1)))",
     "invalid 'cobj' in function 'lua_ax_base_TransitionEaseScene_easeActionWithAction'"},
    {"return select(2, pcall(ax.TransitionEaseScene.easeActionWithAction, ax.TransitionScene:new(), nil))",
     "invalid 'cobj' in function 'lua_ax_base_TransitionEaseScene_easeActionWithAction'"},
    {"return select(2, pcall(ax.TransitionEaseScene.easeActionWithAction, s, ax.DelayTime:create(1)))",
     "invalid 'cobj' in function 'lua_ax_base_TransitionEaseScene_easeActionWithAction'"},
    {"return select(2, pcall(ax.TransitionEaseScene.easeActionWithAction, 5))",
     "invalid 'cobj' in function 'lua_ax_base_TransitionEaseScene_easeActionWithAction'"},
    {"return select(2, pcall(ax.TransitionEaseScene.easeActionWithAction, "
     "ax.TransitionTurnOffTiles:create(1, s)))",
     "ax.TransitionEaseScene:easeActionWithAction has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(ax.TransitionEaseScene.easeActionWithAction, ax.TransitionShrinkGrow:create(1, "
     "s), "
     "s))",
     "invalid arguments in function 'lua_ax_base_TransitionEaseScene_easeActionWithAction'"},
    {"return ax.TransitionEaseScene.new, ax.TransitionShrinkGrow:create(1, s):easeActionWithAction(nil)",
     "nil|nil"},
};

class TransitionBindingsTest : public ManualFixture
{
protected:
    void SetUp() override
    {
        ManualFixture::SetUp();
        ASSERT_EQ(eval("s = ax.Scene:create() director = ax.Director:getInstance() return 1"), "1");
    }

    // Frames of 1/60 s until the scene named by the Lua expression runs; -1 after `limit`.
    int framesUntilRunning(const std::string& scene, int limit)
    {
        for (int frame = 1; frame <= limit; ++frame)
        {
            director->mainLoop(1.0f / 60.0f);
            if (eval("return director:getRunningScene() == " + scene) == "true")
                return frame;
        }
        return -1;
    }
};

TEST_F(TransitionBindingsTest, RowsAnswerAsTheTablesSay)
{
    vorn::test::LogCapture log;
    for (const ScriptCase& c : kTransitionCases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    EXPECT_TRUE(log.contains("TransitionScene::initWithDuration: refused a null incoming scene"))
        << log.text();
}

TEST_F(TransitionBindingsTest, FadeHandsOverAfterItsDuration)
{
    ASSERT_EQ(eval("t = ax.TransitionFade:create(0.5, s) director:replaceScene(t) return 1"), "1");
    // 0.5 s is 30 frames; the hand-over waits for a frame or two after the animation's end.
    const int frames = framesUntilRunning("s", 60);
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 36);
    // The transition left with its hand-over: its box no longer reaches it.
    EXPECT_EQ(eval("return select(2, pcall(t.getInScene, t))"),
              "invalid 'cobj' in function 'lua_ax_base_TransitionScene_getInScene'");
}

TEST_F(TransitionBindingsTest, EveryTransitionClassHandsOverToItsScene)
{
    vorn::test::LogCapture log;
    for (const auto& t : kTransitions)
    {
        SCOPED_TRACE(t.luaClass);
        const std::string cls = std::string("ax.") + t.luaClass;
        ASSERT_EQ(eval("local incoming = ax.Scene:create() target = incoming local t = " + cls +
                       ":create(0.25, incoming" + t.extra +
                       ") director:replaceScene(t) return axlua.type(t)"),
                  cls);
        // The two bases run no animation of their own: a script ends them with finish.
        if (std::string(t.luaClass).rfind("TransitionScene", 0) == 0)
        {
            director->mainLoop(1.0f / 60.0f);
            ASSERT_EQ(eval("return director:getRunningScene():finish() ~= nil"), "true");
        }
        EXPECT_NE(framesUntilRunning("target", 60), -1) << log.text();
    }
}

TEST_F(TransitionBindingsTest, TransitionsMadeByNewAreRefusedAndHarmless)
{
    vorn::test::LogCapture log;
    ASSERT_EQ(eval("running = director:getRunningScene() director:replaceScene(ax.TransitionFade:new()) "
                   "director:pushScene(ax.TransitionScene:new()) return 1"),
              "1");
    for (int frame = 0; frame < 5; ++frame)
        director->mainLoop(1.0f / 60.0f);
    EXPECT_EQ(eval("return director:getRunningScene() == running"), "true");
    EXPECT_EQ(log.count("Director::replaceScene: refused a transition without an incoming scene"), 1u)
        << log.text();
    EXPECT_EQ(log.count("Director::pushScene: refused a transition without an incoming scene"), 1u)
        << log.text();
    // Visited as plain children, then destroyed with the scene's children.
    std::string classes;
    for (const auto& t : kTransitions)
        classes += std::string(classes.empty() ? "" : ", ") + "'" + t.luaClass + "'";
    ASSERT_EQ(eval("before = running:getChildrenCount() for _, c in ipairs({" + classes +
                   "}) do running:addChild(ax[c]:new()) end return running:getChildrenCount() - before"),
              "36.0");
    director->mainLoop(1.0f / 60.0f);
    director->mainLoop(1.0f / 60.0f);
    EXPECT_EQ(eval("for _, c in ipairs(running:getChildren()) do if axlua.type(c):find('Transition') then "
                   "c:removeFromParent() end end return running:getChildrenCount() == before"),
              "true");
    director->mainLoop(1.0f / 60.0f);
}

TEST_F(TransitionBindingsTest, ColourFormFadesThroughTheGivenColour)
{
    ASSERT_EQ(eval("t = ax.TransitionFade:create(0.5, s, {r = 255, g = 0, b = 16}) director:replaceScene(t) "
                   "return axlua.type(t)"),
              "ax.TransitionFade");
    director->mainLoop(1.0f / 60.0f);
    director->mainLoop(1.0f / 60.0f);
    lua_getglobal(L, "t");
    auto* fade = static_cast<ax::TransitionFade*>(axlua_tousertype(L, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(fade, nullptr);
    ax::Node* layer = fade->getChildByTag(ax::kSceneFade);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getColor(), ax::Color3B(255, 0, 16));
}

// A script replaces a transition before its hand-over: the scene that replaces it enters, and
// the incoming scene leaves the stage with the transition (it would stay entered off it).
TEST_F(TransitionBindingsTest, ReplacedMidWayTheNewSceneEntersAndTheIncomingOneLeaves)
{
    const int before = ax::Node::getAttachedNodeCount();
    // The script keeps its incoming scene past the transition.
    ASSERT_EQ(eval("s:retain() t = ax.TransitionFade:create(0.5, s) director:replaceScene(t) return 1"), "1");
    director->mainLoop(1.0f / 60.0f);
    director->mainLoop(1.0f / 60.0f);
    ASSERT_EQ(eval("return s:isRunning(), director:getRunningScene() == t"), "true|true");
    ASSERT_EQ(eval("c = ax.Scene:create() director:replaceScene(c) return 1"), "1");
    director->mainLoop(1.0f / 60.0f);
    EXPECT_EQ(eval("return director:getRunningScene() == c, c:isRunning(), s:isRunning()"),
              "true|true|false");
    // The replacing scene is made as the fixture's was: it stands for as many attached nodes.
    EXPECT_EQ(ax::Node::getAttachedNodeCount(), before);
    eval("s:release()");
}

// A script that puts a transition, or a node holding it, under the transition's own incoming
// or outgoing scene: the edit is refused with one line, and the transition runs to its end.
// Globals: b, the incoming scene; t, a fade into it (made before the edit).
TEST_F(TransitionBindingsTest, EditsThatPutATransitionUnderItsOwnScenesAreRefused)
{
    const struct
    {
        const char* what;
        const char* edit;
        const char* line;
    } cases[] = {
        {"the transition under its incoming scene", "b:addChild(t)",
         "Node::addChild: refused child tag 11 named \"t\": through the links a walk follows it reaches node "
         "tag 21"},
        {"deep under its incoming scene", "local x = ax.Node:create() b:addChild(x) x:addChild(t)",
         "Node::addChild: refused child tag 11"},
        {"an ancestor of it under the incoming scene",
         "local x = ax.Node:create() x:setTag(31) x:addChild(t) b:addChild(x)",
         "Node::addChild: refused child tag 31"},
        {"under its outgoing scene", "director:getRunningScene():addChild(t)",
         "Node::addChild: refused child tag 11"},
        {"as a protected child under the outgoing scene",
         "local p = ax.ProtectedNode:create() director:getRunningScene():addChild(p) p:addProtectedChild(t)",
         "ProtectedNode::addProtectedChild: refused child tag 11"},
        {"as a grid's target under the incoming scene",
         "local g = ax.NodeGrid:create() b:addChild(g) g:setTarget(t)",
         "NodeGrid::setTarget: refused node tag 11"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(
            eval("b = ax.Scene:create() b:setTag(21) t = ax.TransitionFade:create(0.25, b) t:setTag(11) "
                 "t:setName('t') return 1"),
            "1");
        vorn::test::LogCapture log;
        ASSERT_EQ(eval(std::string(c.edit) + " director:replaceScene(t) return t:getParent() == nil or "
                                             "t:getParent():getParent() == nil"),
                  "true");
        EXPECT_NE(framesUntilRunning("b", 60), -1) << log.text();
        EXPECT_EQ(log.count("refused"), 1u) << log.text();
        EXPECT_TRUE(log.contains(c.line)) << log.text();
    }

    // A transition started from inside another: its outgoing scene is the running one, which
    // draws the incoming scene the new one would sit under.
    ASSERT_EQ(
        eval("b = ax.Scene:create() t = ax.TransitionFade:create(0.5, b) director:replaceScene(t) return 1"),
        "1");
    director->mainLoop(1.0f / 60.0f);
    vorn::test::LogCapture log;
    ASSERT_EQ(
        eval("c = ax.Scene:create() local u = ax.TransitionFade:create(0.25, c) u:setTag(12) b:addChild(u) "
             "director:replaceScene(u) return director:getRunningScene() == t"),
        "true");
    EXPECT_TRUE(log.contains("Node::addChild: refused child tag 12")) << log.text();
    EXPECT_NE(framesUntilRunning("c", 120), -1) << log.text();
    EXPECT_EQ(log.count("refused"), 1u) << log.text();
    // Once the transitions are gone the scenes take children as before.
    drainPoolForTest();
    director->mainLoop(1.0f / 60.0f);
    log.clear();
    EXPECT_EQ(eval("local n = ax.Node:create() c:addChild(n) return n:getParent() == c"), "true");
    EXPECT_EQ(log.count("refused"), 0u) << log.text();
}

// Every kind, whatever its own draw does, meets the same refusals: a grid in its incoming scene
// whose target is the transition, a clipping node there whose stencil is the transition (each
// link set before and after the node goes under the scene), and the transition under its own
// outgoing scene. Each runs 50 frames.
TEST_F(TransitionBindingsTest, EveryKindRefusesALoopThroughItsScenesAndRunsOn)
{
    const struct
    {
        const char* what;
        const char* edit;
        const char* line;
    } cases[] = {
        {"a grid's target set first", "local g = ax.NodeGrid:create() g:setTarget(t) b:addChild(g)",
         "Node::addChild: refused child tag"},
        {"a grid's target set last", "local g = ax.NodeGrid:create() b:addChild(g) g:setTarget(t)",
         "NodeGrid::setTarget: refused node tag 11"},
        {"a stencil set first",
         "local c = ax.ClippingNode:create() c:addChild(ax.Node:create()) c:setStencil(t) b:addChild(c)",
         "Node::addChild: refused child tag"},
        {"a stencil set last",
         "local c = ax.ClippingNode:create() c:addChild(ax.Node:create()) b:addChild(c) c:setStencil(t)",
         "ClippingNode::setStencil: refused node tag 11"},
        {"under its own outgoing scene", "director:getRunningScene():addChild(t)",
         "Node::addChild: refused child tag 11"},
    };
    for (const auto& t : kTransitions)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(t.luaClass) + ", " + c.what);
            ASSERT_EQ(eval(std::string("b = ax.Scene:create() t = ax.") + t.luaClass + ":create(0.25, b" +
                           t.extra + ") t:setTag(11) return 1"),
                      "1");
            vorn::test::LogCapture log;
            ASSERT_EQ(eval(std::string(c.edit) + " director:replaceScene(t) return 1"), "1");
            for (int frame = 0; frame < 50; ++frame)
                director->mainLoop(1.0f / 60.0f);
            EXPECT_EQ(log.count("refused"), 1u) << log.text();
            EXPECT_TRUE(log.contains(c.line)) << log.text();
            EXPECT_EQ(log.count("is met again"), 0u) << log.text();
            ASSERT_EQ(eval("director:replaceScene(ax.Scene:create()) return 1"), "1");
            director->mainLoop(1.0f / 60.0f);
            director->mainLoop(1.0f / 60.0f);
        }
}

// A running transition whose scenes the script swaps under it: whatever replaces it, pushes
// over it or pops it, the scene that ends up running is entered, and input comes back.
// Globals: r, the scene that ran before; b, the incoming scene.
TEST_F(TransitionBindingsTest, ScenesSwappedWhileATransitionRunsEndEnteredWithInputOn)
{
    const struct
    {
        const char* what;
        const char* swap;
        const char* ends;
    } cases[] = {
        {"replaced by its incoming scene", "director:replaceScene(b)", "b"},
        {"replaced by its outgoing scene", "director:replaceScene(r)", "r"},
        {"replaced by a transition back", "director:replaceScene(ax.TransitionFade:create(0.25, r))", "r"},
        {"a scene pushed over it", "c = ax.Scene:create() director:pushScene(c)", "c"},
        {"a scene pushed over it and popped", "director:pushScene(ax.Scene:create())", "b"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(eval("r = ax.Scene:create() r:retain() director:replaceScene(r) return 1"), "1");
        director->mainLoop(1.0f / 60.0f);
        ASSERT_EQ(eval("b = ax.Scene:create() b:retain() t = ax.TransitionMoveInL:create(0.5, b) "
                       "director:replaceScene(t) return 1"),
                  "1");
        for (int frame = 0; frame < 6; ++frame)
            director->mainLoop(1.0f / 60.0f);
        ASSERT_EQ(eval("return director:getRunningScene() == t"), "true");
        ASSERT_EQ(eval(c.swap + std::string(" return 1")), "1");
        director->mainLoop(1.0f / 60.0f);
        if (std::string(c.what).find("popped") != std::string::npos)
            eval("director:popScene()");
        for (int frame = 0; frame < 90; ++frame)
            director->mainLoop(1.0f / 60.0f);
        const std::string ends = c.ends;
        EXPECT_EQ(eval("return director:getRunningScene() == " + ends + ", " + ends +
                       ":isRunning(), director:getEventDispatcher():isEnabled(), " + ends +
                       ":getPositionX()"),
                  "true|true|true|0.0");
        eval("r:release() b:release()");
    }
}

// A slide from the bottom moves the incoming scene up, the slide from the left to the right:
// action() found through the Lua base is each class's own.
TEST_F(TransitionBindingsTest, SlideActionsAreTheirOwnClasses)
{
    const std::string run =
        "local n = ax.Node:create() ax.Director:getInstance():getRunningScene():addChild(n) "
        "n:runAction(a) return n end";
    ASSERT_EQ(eval("function slide(cls) local a = ax[cls]:create(1, s):action() " + run + " return 1"), "1");
    ASSERT_EQ(eval("left, bottom = slide('TransitionSlideInL'), slide('TransitionSlideInB') return 1"), "1");
    step(0.0f);
    step(1.0f);
    step(0.1f);
    EXPECT_EQ(eval("return left:getPositionX() > 0, left:getPositionY(), bottom:getPositionX(), "
                   "bottom:getPositionY() > 0"),
              "true|0.0|0.0|true");
}

// A transition made while no scene runs enters a fresh outgoing scene of its own; dropped
// without being run, it takes that scene with it, which then no longer counts as attached.
TEST(TransitionWithoutARunningScene, ADroppedTransitionLeavesNoAttachedNode)
{
    ax::Director::destroyInstance();
    {
        vorn::test::BindingState state;
        ASSERT_EQ(ax::Director::getInstance()->getRunningScene(), nullptr);
        const int before = ax::Node::getAttachedNodeCount();
        ASSERT_EQ(state.run("t = ax.TransitionFade:create(0.5, ax.Scene:create()) return axlua.type(t)"),
                  "ax.TransitionFade");
        EXPECT_GT(ax::Node::getAttachedNodeCount(), before);
        vorn::test::BindingState::drainPool();
        EXPECT_EQ(state.run("return axlua.isnull(t)"), "true");
        EXPECT_EQ(ax::Node::getAttachedNodeCount(), before);
    }
    ax::Director::destroyInstance();
}

} // namespace
