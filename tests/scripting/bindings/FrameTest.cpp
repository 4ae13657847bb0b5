// The binding frame, driven through the probe's table: one row per shape of binding.
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/scripting/bindings/Probe.h"

#include "engine/2d/Component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

int register_all_probe(lua_State* L);

namespace
{

using vorn::test::BindingState;
using vorn::test::Probe;

struct FrameCase
{
    const char* code;
    const char* expected;
    // The probe's journal after the call ("" for nothing called).
    const char* journal;
};

class Frame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        register_all_probe(state.L());
        probe = new Probe();
        probe->setName("probe");
        state.setGlobal("p", probe, "ax.Probe");
        Probe::staticJournal.clear();
    }
    void TearDown() override { probe->release(); }

    std::string journal() const
    {
        std::string out;
        for (const std::string& entry : probe->journal)
            out += (out.empty() ? "" : "; ") + entry;
        for (const std::string& entry : Probe::staticJournal)
            out += (out.empty() ? "" : "; ") + entry;
        return out;
    }

    BindingState state;
    Probe* probe = nullptr;
};

const FrameCase kCases[] = {
    // One operation with defaults: each count has its form, the shorter pass the defaults.
    {"return p:withDefaults(3) == p", "true", "withDefaults 3 1.5 true"},
    {"p:withDefaults(3, 2.25, false)", "nil", "withDefaults 3 2.25 false"},
    {"return select(2, pcall(p.withDefaults, p))",
     "ax.Probe:withDefaults has wrong number of arguments: 0, was expecting 1 \n", ""},
    {"return select(2, pcall(p.withDefaults, p, 1, 2, 3, 4))",
     "ax.Probe:withDefaults has wrong number of arguments: 4, was expecting 1 \n", ""},
    {"return select(2, pcall(p.withDefaults, p, 'x', 2))",
     "invalid arguments in function 'lua_probe_Probe_withDefaults'", ""},
    {"p:withDefaults('7', '0.5', nil)", "nil", "withDefaults 7 0.5 false"},
    // The one-operation shape runs every conversion of its form, even after one failed.
    {"return select(2, pcall(p.takeColors, p, {}, 'bad', setmetatable({}, {__index = function() "
     "error('from the script', 0) end})))",
     "from the script", ""},
    {"return p:takeColors({r = 300, g = -1, b = 12.7}, {r = 1, g = 2, b = 3}, {r = 1, g = 2, b = 3}) == p",
     "true", "takeColors 44 255 12 | 1 2 3 255 | 1 2 3 0"},
    // Overloads of one count: tried in order, the first that converts is called.
    {"p:sameCount(5)", "nil", "sameCount int 5"},
    {"p:sameCount('7')", "nil", "sameCount int 7"},
    {"p:sameCount('seven')", "nil", "sameCount string seven"},
    {"return select(2, pcall(p.sameCount, p, {}))",
     "ax.Probe:sameCount has wrong number of arguments: 1, was expecting 1 \n", ""},
    // Overloads of several counts report the last form's count, never invalid arguments.
    {"p:counts(1, 2)", "nil", "counts 1 2"},
    {"return select(2, pcall(p.counts, p))",
     "ax.Probe:counts has wrong number of arguments: 0, was expecting 2 \n", ""},
    {"return select(2, pcall(p.counts, p, {}))",
     "ax.Probe:counts has wrong number of arguments: 1, was expecting 2 \n", ""},
    // The overload shape stops a form at its first failed conversion.
    {"return select(2, pcall(p.counts, p, {}, setmetatable({}, {__index = function() error('x') end})))",
     "ax.Probe:counts has wrong number of arguments: 2, was expecting 2 \n", ""},
    // A callback counts as an argument but is not read.
    {"p:takeCallback(print, 4)", "nil", "takeCallback false 4"},
    {"return select(2, pcall(p.takeCallback, p, 4))",
     "ax.Probe:takeCallback has wrong number of arguments: 1, was expecting 2 \n", ""},
    // A type without conversion: never called.
    {"return select(2, pcall(p.takeHandle, p, 1))",
     "invalid arguments in function 'lua_probe_Probe_takeHandle'", ""},
    {"p:takeHandleOrInt(1)", "nil", "counts 1"},
    {"return select(2, pcall(p.takeHandleOrInt, p, 'x'))",
     "ax.Probe:takeHandleOrInt has wrong number of arguments: 1, was expecting 1 \n", ""},
    {"return select(2, pcall(p.takeData, p, 'bytes'))", "ax::Data unsupported", ""},
    // Vectors of objects: entries of other classes and non-userdata are skipped.
    {"local a = ax.Node:create() a:setName('a') local b = ax.Node:create() b:setName('b') "
     "p:takeNodes({a, 5, ax.Component:create(), b, 'x'})",
     "nil", "takeNodes a b"},
    {"return select(2, pcall(p.takeNodes, p, 5))",
     "invalid arguments in function 'lua_probe_Probe_takeNodes'", ""},
    {"local r = p:someNodes() return #r .. ' ' .. r[1]:getName() .. ' ' .. r[2]:getName()", "2 first last",
     ""},
    // Results: unregistered classes give nil, not converted gives the top of the stack.
    {"return tostring(p:unregisteredResult())", "nil", ""},
    {"return p:opaque() == p", "true", ""},
    {"return #p:bytes() .. ' ' .. (p:bytes() == 'a\\0b' and 'same' or 'other')", "3 same", ""},
    {"p:takeString('a\\0b')", "nil", "takeString 3"},
    {"p:takeString(nil)", "nil", "takeString 0"},
    {"p:takeString(12)", "nil", "takeString 2"},
    // Numbers.
    {"return p:takeUnsigned(-1)", "4294967295.0", ""},
    {"return p:takeLong(7) .. ' ' .. p:takeLong('7') .. ' ' .. p:takeLong(2.5) .. ' ' .. p:takeLong(2^32 + "
     "5)",
     "7.0 7.0 0.0 5.0", ""},
    {"return p:takeByte(300)", "44.0", ""},
    {"return math.type(p:seed())", "float", ""},
    {"return math.type(ax.Probe:twice(4)) .. ' ' .. ax.Probe:twice(4)", "integer 8", ""},
    // Non-null object parameters refuse nil.
    {"return select(2, pcall(p.takeNonNull, p, nil))",
     "invalid arguments in function 'lua_probe_Probe_takeNonNull'", ""},
    {"p:takeNonNull(p)", "nil", "takeNonNull probe"},
    {"return select(2, pcall(p.takeNonNull, p, ax.Component:create()))",
     "invalid arguments in function 'lua_probe_Probe_takeNonNull'", ""},
    // Statics ignore index 1: the count starts after it, so a dot call counts -1.
    {"return select(2, pcall(ax.Probe.twice))",
     "ax.Probe:twice has wrong number of arguments: -1, was expecting 1\n ", ""},
    {"return ax.Probe:touch(3) == ax.Probe", "true", "touch 3"},
    {"return p:touch(4) == p", "true", "touch 4"},
    {"return select(2, pcall(ax.Probe.pick, ax.Probe, {}))",
     "ax.Probe:pick has wrong number of arguments: 1, was expecting 1", ""},
    {"return ax.Probe:pick('abc') .. ' ' .. ax.Probe:pick(5)", "103.0 5.0", ""},
    // Constructors: autoreleased, pushed under their class, the member count text.
    {"return ax.Probe:new(9):seed()", "9.0", ""},
    {"local o = ax.Probe:new() return o:getReferenceCount() .. ' ' .. "
     "tostring(getmetatable(o) == debug.getregistry()['ax.Probe'])",
     "1.0 true", ""},
    {"return select(2, pcall(ax.Probe.new, ax.Probe, 1, 2))",
     "ax.Probe:Probe has wrong number of arguments: 2, was expecting 1 \n", ""},
    {"return getmetatable(ax.Probe:create()) == debug.getregistry()['ax.Probe']", "true", ""},
    // The receiver: every value that is not a live probe raises the cobj text.
    {"return select(2, pcall(p.seed, nil))", "invalid 'cobj' in function 'lua_probe_Probe_seed'", ""},
    {"return select(2, pcall(p.seed))", "invalid 'cobj' in function 'lua_probe_Probe_seed'", ""},
    {"return select(2, pcall(p.seed, 5))", "invalid 'cobj' in function 'lua_probe_Probe_seed'", ""},
    {"return select(2, pcall(p.seed, 'probe'))", "invalid 'cobj' in function 'lua_probe_Probe_seed'", ""},
    {"return select(2, pcall(p.seed, {}))", "invalid 'cobj' in function 'lua_probe_Probe_seed'", ""},
    {"return select(2, pcall(p.seed, ax.Node:create()))", "invalid 'cobj' in function 'lua_probe_Probe_seed'",
     ""},
    {"return p.seed({['.c_instance'] = p})", "0.0", ""},
    {"local t = {['.c_instance'] = p} return p.withDefaults(t, 1) == p", "true", "withDefaults 1 1.5 true"},
    // An engine operation that runs out of memory fails the script's call with a message.
    {"return select(2, pcall(p.explode, p))", "not enough memory", ""},
    // Any other standard exception fails it with the row's name and the exception's text.
    {"local ok, e = pcall(p.refuseThread, p) return type(e) .. ' ' .. e",
     "string ax.Probe:refuseThread: thread: Resource temporarily unavailable", ""},
};

TEST_F(Frame, EachShapeOfBinding)
{
    ax::Node* first = ax::Node::create();
    first->setName("first");
    auto* unbound = new vorn::test::Unbound();
    ax::Node* last = ax::Node::create();
    last->setName("last");
    probe->_nodes = {first, nullptr, unbound, last};
    for (const FrameCase& c : kCases)
    {
        probe->journal.clear();
        Probe::staticJournal.clear();
        EXPECT_EQ(state.run(c.code), c.expected) << c.code;
        EXPECT_EQ(journal(), c.journal) << c.code;
    }
    probe->_nodes.clear();
    unbound->release();
}

TEST_F(Frame, FailingConversionsLeaveNothingRetained)
{
    ax::Node* a = ax::Node::create();
    a->retain();
    state.setGlobal("a", a, "ax.Node");
    const unsigned before = a->getReferenceCount();
    // A vector and a string converted, then the last conversion fails.
    EXPECT_EQ(state.run("return select(2, pcall(p.takeMany, p, {a, a}, 'text', {}))"),
              "invalid arguments in function 'lua_probe_Probe_takeMany'");
    EXPECT_EQ(a->getReferenceCount(), before);
    // A proxy table whose __index raises: the script gets its own error.
    EXPECT_EQ(state.run("return select(2, pcall(p.takeMany, p, {a}, 'text', setmetatable({}, {__index = "
                        "function() error('proxy', 0) end})))"),
              "invalid arguments in function 'lua_probe_Probe_takeMany'");
    // The vector and the string are built when the point's proxy raises.
    EXPECT_EQ(
        state.run("return select(2, pcall(p.takeManyPoint, p, {a, a}, 'text', setmetatable({}, {__index = "
                  "function() error('proxy', 0) end})))"),
        "proxy");
    EXPECT_EQ(a->getReferenceCount(), before);
    EXPECT_EQ(
        state.run("return select(2, pcall(p.takeMany, p, {a}, setmetatable({}, {__tostring = function() "
                  "error('proxy', 0) end}), 1))"),
        "invalid arguments in function 'lua_probe_Probe_takeMany'");
    EXPECT_EQ(state.run("return select(2, pcall(a.setPosition, a, setmetatable({}, {__index = function() "
                        "error('proxy', 0) end})))"),
              "proxy");
    EXPECT_EQ(a->getReferenceCount(), before);
    EXPECT_TRUE(probe->journal.empty());
    state.run("p:takeMany({a, a}, 'text', 3)");
    EXPECT_EQ(a->getReferenceCount(), before);
    ASSERT_EQ(probe->journal.size(), 1u);
    EXPECT_EQ(probe->journal[0], "takeMany 2 text 3");
    a->release();
}

TEST_F(Frame, LuaOwnedValuesAreDeletedByTheirCollector)
{
    const int before = vorn::test::ProbeValue::live;
    EXPECT_EQ(state.run("local v = ax.ProbeValue:new() return v:answer() .. ' ' .. "
                        "tostring(getmetatable(v) == debug.getregistry()['ax.ProbeValue'])"),
              "42.0 true");
    EXPECT_EQ(vorn::test::ProbeValue::live, before + 1);
    state.run("collectgarbage() collectgarbage()");
    EXPECT_EQ(vorn::test::ProbeValue::live, before);
    EXPECT_EQ(state.run("return select(2, pcall(ax.ProbeValue.answer, p))"),
              "invalid 'cobj' in function 'lua_probe_ProbeValue_answer'");
}

TEST_F(Frame, ABoxWhoseObjectDiedLetsGoOfTheAddress)
{
    // A node that only the pool holds: draining the pool deletes it.
    ASSERT_EQ(state.run("n = ax.Node:create() return n:getReferenceCount()"), "1.0");
    BindingState::drainPool();
    // Its box leaves the box table, so a new object at that address gets a box of its own,
    // and the old box raises instead of reaching freed memory.
    const char* kept = "local r = debug.getregistry() "
                       "local u = rawget(r['ax.Node'], 'axlua_ubox') or r.axlua_ubox "
                       "for _, box in pairs(u) do if rawequal(box, n) then return 'kept' end end "
                       "return 'gone'";
    ASSERT_EQ(state.run(kept), "gone");
    EXPECT_EQ(state.run("return select(2, pcall(n.getName, n))"),
              "invalid 'cobj' in function 'lua_ax_base_Node_getName'");
}

} // namespace
