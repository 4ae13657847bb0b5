// The ax.Node additions and LuaNode: out-parameters, the two forms of size, anchor and
// transform setters, the handler of enumerateChildren, script handlers, and LuaNode's draw
// handler fed by the real renderer, and setParent's refusal of parent loops.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/base/AffineTransform.h"
#include "engine/base/Mat4.h"
#include "engine/base/Quaternion.h"
#include "scripting/bindings/LuaNode.h"
#include "tests/support/LogCapture.h"

#include <cmath>

namespace
{

// eval runs a Lua chunk and hands back its return values as text joined with '|', so one string
// checks several results and keeps their Lua number kind: 3.0 is a float, 2 an integer. Native
// pointers handed over with setGlobal let a test drive a node from script and check it from C++.
class NodeManualTest : public vorn::test::ManualFixture
{
protected:
    // The 16 numbers of a Lua array global, joined for comparison.
    std::vector<double> numbers(const char* global) const
    {
        // The stack is left as it was found: each element is popped once it is copied, and the
        // last pop takes the global itself. Lua index 1 lands in out[0], so callers compare from
        // 0.
        std::vector<double> out;
        lua_getglobal(L, global);
        // luaL_len raises a Lua error on a value without a length, such as nil, so the script must
        // have set the global before this is called.
        const lua_Integer length = luaL_len(L, -1);
        for (lua_Integer i = 1; i <= length; ++i)
        {
            lua_geti(L, -1, i);
            // An element that is no number reads as 0 here, so a wrong entry shows up as a wrong
            // value and not as a shorter vector.
            out.push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }
};

// The tolerance is absolute, per element. A failure names the form under test and the flat index,
// where 12 and 13 are the x and y translation.
void expectSameMatrix(const ax::Mat4& actual, const ax::Mat4& expected, const char* what)
{
    // Both come from the same float operations: equal but for rounding.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5) << what << " element " << i;
}

TEST_F(NodeManualTest, SetParentRefusesLinksThatCloseAParentLoop)
{
    // The chain is scene > a > b > c. The tags are there for the refusal line, which names nodes
    // by tag, and the nodes are Lua globals so that the later chunks can reach them.
    ASSERT_EQ(eval("a = ax.Node:create() b = ax.Node:create() c = ax.Node:create() "
                   "a:setTag(1) b:setTag(2) c:setTag(3) a:addChild(b) b:addChild(c) "
                   "ax.Director:getInstance():getRunningScene():addChild(a) return c:getScene() ~= nil"),
              "true");
    struct Case
    {
        const char* node;
        const char* parent;
        const char* line;
    };
    // The first case would close a loop over three nodes (a's parent c, c's parent b, b's parent
    // a), the second a loop of one. The refused node comes first in the message and the wanted
    // parent second.
    const Case cases[] = {
        {"a", "c",
         "ax.Node:setParent: refused node tag 1 named \"\": it is node tag 3 or one of its ancestors\n"},
        {"c", "c",
         "ax.Node:setParent: refused node tag 3 named \"\": it is node tag 3 or one of its ancestors\n"},
    };
    for (const Case& each : cases)
    {
        const std::string node = each.node;
        SCOPED_TRACE(node + ":setParent(" + each.parent + ")");
        // A fresh capture per case, so that the count of 1 below covers this refusal alone.
        vorn::test::LogCapture log;
        // Refused, so the walks up from c still reach the scene, and an add into c ends.
        EXPECT_EQ(eval("local r = " + node + ":setParent(" + each.parent +
                       ") c:addChild(ax.Node:create()) "
                       "return rawequal(r, " +
                       node +
                       "), a:getParent() ~= nil, c:getParent() == b, "
                       "c:getScene() ~= nil, c:getChildrenCount()"),
                  "true|true|true|true|1.0");
        EXPECT_EQ(log.count(each.line), 1u) << log.text();
        // Takes out the child the chunk added, so the next case again counts 1.0 and the check
        // after the loop, which expects setParent to leave the child list alone, starts from 0.
        eval("c:removeAllChildren()");
    }
    // A link that closes nothing stays the plain link it always was.
    EXPECT_EQ(
        eval("local d = ax.Node:create() d:setParent(c) return d:getParent() == c, c:getChildrenCount()"),
        "true|0.0");
}

TEST_F(NodeManualTest, GetPositionTakesItsNumbersOnlyAsStartingValues)
{
    auto* node = ax::Node::create();
    node->setPosition(3, 4);
    setGlobal("n", node, "ax.Node");
    EXPECT_EQ(eval("return n:getPosition()"), "3.0|4.0");
    // 5 and 6 must be overwritten by the node's own position. A binding that handed its arguments
    // back would answer 5.0|6.0.
    EXPECT_EQ(eval("return n:getPosition(5, 6)"), "3.0|4.0");
}

TEST_F(NodeManualTest, SizeAndAnchorTakeATableOrTwoNumbersAndReturnTheNode)
{
    // Each setter is called from script, and its effect is read from the native node, so an error
    // in a script getter cannot hide one in the setter.
    auto* node = ax::Node::create();
    setGlobal("n", node, "ax.Node");
    EXPECT_EQ(eval("return n:setContentSize(100, 50) == n"), "true");
    EXPECT_EQ(node->getContentSize().width, 100);
    EXPECT_EQ(node->getContentSize().height, 50);
    EXPECT_EQ(eval("return n:setContentSize({width = 30, height = 20}) == n"), "true");
    EXPECT_EQ(node->getContentSize().width, 30);
    EXPECT_EQ(node->getContentSize().height, 20);
    EXPECT_EQ(eval("return n:setAnchorPoint(0.25, 0.75) == n"), "true");
    EXPECT_EQ(node->getAnchorPoint().x, 0.25f);
    EXPECT_EQ(eval("return n:setAnchorPoint({x = 1, y = 0}) == n"), "true");
    EXPECT_EQ(node->getAnchorPoint().x, 1.0f);
    EXPECT_EQ(node->getAnchorPoint().y, 0.0f);
    // A failed reading changes nothing.
    EXPECT_EQ(eval("return select('#', n:setAnchorPoint('a', 'b'))"), "0");
    // The failed call returned no values at all, not even nil, and x keeps the 1 set by the table
    // form before it.
    EXPECT_EQ(node->getAnchorPoint().x, 1.0f);
}

TEST_F(NodeManualTest, AdditionalTransformInBothFormsMovesTheNodeAsTheEngineDoes)
{
    // Two nodes at the same position take the same transforms, one through the binding and one
    // natively, so the expected matrix is the engine's own result and is not worked out by hand.
    auto* scripted = ax::Node::create();
    auto* native = ax::Node::create();
    scripted->setPosition(7, 9);
    native->setPosition(7, 9);
    setGlobal("n", scripted, "ax.Node");

    EXPECT_EQ(
        eval("return n:setAdditionalTransform({a = 1, b = 0.5, c = -0.25, d = 2, tx = 10, ty = 20}) == n"),
        "true");
    native->setAdditionalTransform(ax::AffineTransform{1, 0.5f, -0.25f, 2, 10, 20});
    expectSameMatrix(scripted->getNodeToWorldTransform(), native->getNodeToWorldTransform(), "affine");

    // Lua counts from 1, so m[1], m[6] and m[13] here are elements 0, 5 and 12 of the native
    // matrix below. m stays global because the next chunk passes it.
    eval("m = {} for i = 1, 16 do m[i] = 0 end m[1] = 2 m[6] = 3 m[11] = 1 m[16] = 1 m[13] = -4 m[14] = 6");
    EXPECT_EQ(eval("return n:setAdditionalTransform(m) == n"), "true");
    ax::Mat4 matrix;
    // Clears the 16 elements first, so the six assignments below define the whole matrix, whatever
    // the constructor put there.
    for (float& value : matrix.m)
        value = 0;
    matrix.m[0] = 2;
    matrix.m[5] = 3;
    matrix.m[10] = 1;
    matrix.m[15] = 1;
    matrix.m[12] = -4;
    matrix.m[13] = 6;
    native->setAdditionalTransform(matrix);
    expectSameMatrix(scripted->getNodeToWorldTransform(), native->getNodeToWorldTransform(), "matrix");
}

TEST_F(NodeManualTest, RotationQuatReadsMissingKeysAsZero)
{
    auto* node = ax::Node::create();
    setGlobal("n", node, "ax.Node");
    // 0.6 and 0.8 make a unit quaternion (0.36 + 0.64 = 1), so the values hold with or without
    // normalising. The keys x and y are left out on purpose.
    EXPECT_EQ(eval("return n:setRotationQuat({z = 0.6, w = 0.8}) == n"), "true");
    const ax::Quaternion q = node->getRotationQuat();
    EXPECT_NEAR(q.x, 0, 1e-6);
    EXPECT_NEAR(q.y, 0, 1e-6);
    EXPECT_NEAR(q.z, 0.6, 1e-6);
    EXPECT_NEAR(q.w, 0.8, 1e-6);
}

// Every match forces a full collection: the name compared during the walk and the receiver
// returned afterwards must survive it (run under the asan preset too).
TEST_F(NodeManualTest, EnumerateChildrenSurvivesCollectionsStopsOnTrueAndDropsItsHandler)
{
    auto* node = ax::Node::create();
    // Names the children hit, other, hit: a full walk for "hit" calls back twice, and one stopped
    // by true calls back once.
    for (int i = 0; i < 3; ++i)
    {
        auto* child = ax::Node::create();
        child->setName(i == 1 ? "other" : "hit");
        node->addChild(child);
    }
    setGlobal("n", node, "ax.Node");
    // The weak key shows whether anything still holds the handler: once h is nil, a collection
    // empties the table unless the binding kept a reference. The name is put together at run time
    // so that it is not a constant of the chunk.
    EXPECT_EQ(eval("count = 0 weak = setmetatable({}, {__mode = 'k'}) "
                   "local h = function(c) collectgarbage() count = count + 1 return false end weak[h] = true "
                   "local r = n:enumerateChildren(string.rep('h', 1) .. 'it', h) h = nil "
                   "collectgarbage() collectgarbage() return r == n, count, next(weak) == nil"),
              "true|2|true");
    EXPECT_EQ(eval("count = 0 n:enumerateChildren('hit', function(c) count = count + 1 return true end) "
                   "return count"),
              "1");
    // A handler that is no function raises no error, and the node still comes back for chaining.
    EXPECT_EQ(eval("return n:enumerateChildren('hit', 5) == n"), "true");
}

TEST_F(NodeManualTest, NodeScriptHandlerReceivesEventsUntilUnregistered)
{
    auto* node = ax::Node::create();
    setGlobal("n", node, "ax.Node");
    eval("events = {} n:registerScriptHandler(function(e) events[#events + 1] = e end)");
    // The scene is already running, so both events arrive inside addChild, before the next chunk
    // reads the list.
    scene->addChild(node);
    EXPECT_EQ(eval("return table.concat(events, ',')"), "enter,enterTransitionFinish");
    // The handler goes before the node leaves the scene, so the removal must add nothing to the
    // list.
    eval("n:unregisterScriptHandler()");
    node->removeFromParent();
    EXPECT_EQ(eval("return table.concat(events, ',')"), "enter,enterTransitionFinish");
}

TEST_F(NodeManualTest, ScriptUpdateRunsAtEachStepWhileScheduled)
{
    auto* node = ax::Node::create();
    scene->addChild(node);
    setGlobal("n", node, "ax.Node");
    // 0.25 and 0.5 are exact as floats, so the steps can be compared as text.
    eval("dts = {} n:scheduleUpdateWithPriorityLua(function(dt) dts[#dts + 1] = dt end, 0)");
    step(0.25f);
    step(0.5f);
    EXPECT_EQ(eval("return table.concat(dts, ',')"), "0.25,0.5");
    eval("n:unscheduleUpdate()");
    step(0.5f);
    EXPECT_EQ(eval("return #dts"), "2");
    // A priority that is not a number schedules nothing.
    eval("n:scheduleUpdateWithPriorityLua(function(dt) dts[#dts + 1] = dt end, 'high')");
    step(0.5f);
    EXPECT_EQ(eval("return #dts"), "2");
}

TEST_F(NodeManualTest, LuaNodeDrawHandlerGetsTheRendererTransformAndGlobalZ)
{
    eval("draws = 0 ln = ax.LuaNode:create() ax.Node.setPosition(ln, 100, 50) "
         "ln:setScale(2) ln:setRotation(30) ln:setGlobalZOrder(3.5)");
    // The comma expression pushes the global and then yields -1, so the value is on top of the
    // stack by the time axlua_tousertype reads it. The pop after it restores the stack.
    auto* node = static_cast<LuaNode*>(axlua_tousertype(L, (lua_getglobal(L, "ln"), -1), nullptr));
    lua_pop(L, 1);
    ASSERT_NE(node, nullptr);
    scene->addChild(node);
    // Without a handler: nothing drawn, no script called.
    director->mainLoop(0.016f);
    EXPECT_EQ(eval("return draws"), "0");

    // The handler stores what it gets in globals for the checks below. math.type tells floats from
    // integers, which an equal comparison would not.
    eval("ln:registerScriptDrawHandler(function(t, z) draws = draws + 1 last = t lastZ = z "
         "lastType = math.type(t[1]) .. ',' .. math.type(z) end)");
    director->mainLoop(0.016f);
    EXPECT_EQ(eval("return draws, #last, lastZ, lastType"), "1|16|3.5|float,float");

    // The documented transform of a node without size: translate, rotate clockwise, scale
    // (setScale scales z too).
    const double angle = 30 * M_PI / 180;
    // Flat order puts the x axis in elements 0 to 2 and the translation in 12 to 14. With scale 2
    // and 30 degrees the x axis becomes about (1.732, -1): the negative y is what makes the turn
    // clockwise.
    const double expected[16] = {2 * std::cos(angle),
                                 -2 * std::sin(angle),
                                 0,
                                 0,
                                 2 * std::sin(angle),
                                 2 * std::cos(angle),
                                 0,
                                 0,
                                 0,
                                 0,
                                 2,
                                 0,
                                 100,
                                 50,
                                 0,
                                 1};
    const std::vector<double> got = numbers("last");
    // Fatal on purpose, since the loop below indexes 16 elements of got.
    ASSERT_EQ(got.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-5) << "element " << i; // float rounding of the sines

    // One more frame with the node still in the scene: the count must stay at 1.
    eval("ln:unregisterScriptDrawHandler()");
    director->mainLoop(0.016f);
    EXPECT_EQ(eval("return draws"), "1");
}

} // namespace
