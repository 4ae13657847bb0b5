// Action constructors and script timers through the real action manager and scheduler,
// stepped with explicit frame times.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/ActionTransform.h"

#include <vector>

namespace
{

class ActionManualTest : public vorn::test::ManualFixture
{
protected:
    template <typename T>
    T* global(const char* name) const
    {
        lua_getglobal(L, name);
        auto* object = static_cast<T*>(axlua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        return object;
    }

    ax::Node* runningNode()
    {
        auto* node = ax::Node::create();
        scene->addChild(node);
        return node;
    }
};

TEST_F(ActionManualTest, CallFuncPassesATableExtraOnlyOnTheFirstRun)
{
    struct Case
    {
        const char* extra;
        const char* expected;
    };
    const Case cases[] = {
        {"{k = 'v'}", "ax.Node:v ax.Node:none"},
        {"42", "ax.Node:none ax.Node:none"},
    };
    for (const Case& row : cases)
    {
        ASSERT_EQ(eval(std::string("calls = {} cf = ax.CallFunc:create(function(node, extra) "
                                   "calls[#calls + 1] = axlua.type(node) .. ':' .. "
                                   "(type(extra) == 'table' and extra.k or 'none') end, ") +
                       row.extra + ")"),
                  "");
        auto* action = global<ax::CallFunc>("cf");
        ASSERT_NE(action, nullptr);
        ax::Node* node = runningNode();
        node->runAction(ax::Repeat::create(action, 2));
        for (int i = 0; i < 4; ++i)
            step(0.1f);
        EXPECT_EQ(eval("return table.concat(calls, ' ')"), row.expected) << row.extra;
        node->removeFromParent();
    }
}

TEST_F(ActionManualTest, SequenceAndSpawnTakeArgumentsOrOneArrayAndSkipNils)
{
    setGlobal("a1", ax::DelayTime::create(0.5f), "ax.DelayTime");
    setGlobal("a2", ax::DelayTime::create(0.25f), "ax.DelayTime");
    ASSERT_EQ(eval("s1 = ax.Sequence:create(a1, nil, a2) s2 = ax.Sequence:create({a1, a2}) "
                   "p1 = ax.Spawn:create(a1, nil, a2) p2 = ax.Spawn:create({a1, a2}) "
                   "return axlua.type(s1), axlua.type(s2), axlua.type(p1), axlua.type(p2)"),
              "ax.Sequence|ax.Sequence|ax.Spawn|ax.Spawn");
    EXPECT_FLOAT_EQ(global<ax::Sequence>("s1")->getDuration(), 0.75f);
    EXPECT_FLOAT_EQ(global<ax::Sequence>("s2")->getDuration(), 0.75f);
    EXPECT_FLOAT_EQ(global<ax::Spawn>("p1")->getDuration(), 0.5f);
    EXPECT_FLOAT_EQ(global<ax::Spawn>("p2")->getDuration(), 0.5f);

    // Run for real: the sequence is done after the sum of its parts, not before.
    ax::Node* node = runningNode();
    auto* sequence = global<ax::Sequence>("s1");
    node->runAction(sequence);
    sequence->retain();
    step(0.0f);
    step(0.7f);
    EXPECT_FALSE(sequence->isDone());
    step(0.1f);
    EXPECT_TRUE(sequence->isDone());
    sequence->release();
}

// A script keeps an action and the one it wraps after their node left with cleanup and went:
// both answer nil for their targets and step on nothing.
TEST_F(ActionManualTest, AKeptActionLosesItsNodeWhenTheNodeGoes)
{
    setGlobal("scene", scene, "ax.Scene");
    ASSERT_EQ(eval("K = ax.RotateBy:create(0.5, 90) KEEP = ax.Sequence:create(ax.MoveBy:create(0.2, {x = 10, "
                   "y = 0}), K) "
                   "KEEP:retain() K:retain() N = ax.Node:create() scene:addChild(N) N:runAction(KEEP)"),
              "");
    step(0.0f);
    step(0.1f);
    EXPECT_EQ(eval("return KEEP:getTarget() == N, KEEP:getOriginalTarget() == N"), "true|true");
    ASSERT_EQ(eval("N:removeFromParent() N = nil"), "");
    drainPoolForTest(); // the frame ends: the node goes
    EXPECT_EQ(
        eval(
            "return tostring(KEEP:getTarget()), tostring(KEEP:getOriginalTarget()), tostring(K:getTarget())"),
        "nil|nil|nil");
    EXPECT_EQ(eval("for i = 1, 10 do KEEP:step(0.1) end return KEEP:isDone(), tostring(K:getTarget())"),
              "true|nil");
    eval("KEEP:release() K:release()");
}

TEST_F(ActionManualTest, BezierByUsesTheFirstTwoPointsAsControlsAndEndsAtTheThird)
{
    ASSERT_EQ(eval("b = ax.BezierBy:create(1, {{x = 10, y = 0}, {x = 20, y = 30}, {x = 40, y = 10}}) "
                   "return axlua.type(b)"),
              "ax.BezierBy");
    ax::Node* node = runningNode();
    node->runAction(global<ax::BezierBy>("b"));
    auto bezier = [](float p1, float p2, float p3, float t)
    {
        const float u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    step(0.0f);
    for (float t : {0.25f, 0.5f, 0.75f, 1.0f})
    {
        step(0.25f);
        // Float steps of the same formula.
        EXPECT_NEAR(node->getPositionX(), bezier(10, 20, 40, t), 1e-3) << t;
        EXPECT_NEAR(node->getPositionY(), bezier(0, 30, 10, t), 1e-3) << t;
    }
    EXPECT_NEAR(node->getPositionX(), 40, 1e-4);
    EXPECT_NEAR(node->getPositionY(), 10, 1e-4);
}

// A script timer's timer has a repeat count of 0: it fires at most once a frame and keeps
// the rest of a long frame for the following ones, where a native timer of the same interval
// catches up at once. Both end with the same calls of the same dt.
TEST_F(ActionManualTest, ScriptTimerFiresAsOftenAsANativeTimerOfTheSameInterval)
{
    std::vector<float> native;
    int target = 0;
    director->getScheduler()->scheduleForever([&native](float dt) { native.push_back(dt); }, &target, 0.1f,
                                              false, "probe");
    setGlobal("sch", director->getScheduler(), "ax.Scheduler");
    ASSERT_EQ(eval("dts = {} paused = 0 "
                   "id = sch:scheduleScriptFunc(function(dt) dts[#dts + 1] = dt end, 0.1, false) "
                   "pid = sch:scheduleScriptFunc(function(dt) paused = paused + 1 end, 0.1, true) "
                   "return math.type(id), id ~= pid"),
              "integer|true");
    auto scripted = [this]
    {
        std::vector<float> out;
        lua_getglobal(L, "dts");
        for (lua_Integer i = 1; i <= luaL_len(L, -1); ++i)
        {
            lua_geti(L, -1, i);
            out.push_back(static_cast<float>(lua_tonumber(L, -1)));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    };
    for (float dt : {0.0f, 0.35f, 0.05f})
        step(dt);
    EXPECT_EQ(native, (std::vector<float>{0.1f, 0.1f, 0.1f, 0.1f}));
    EXPECT_EQ(scripted(), (std::vector<float>{0.1f, 0.1f}));
    step(0.0f);
    step(0.0f);
    EXPECT_EQ(scripted(), native);
    EXPECT_EQ(eval("return paused"), "0");

    eval("sch:unscheduleScriptEntry(id)");
    step(0.2f);
    step(0.2f);
    EXPECT_EQ(scripted().size(), 4u);
    director->getScheduler()->unscheduleAllForTarget(&target);
}

} // namespace
