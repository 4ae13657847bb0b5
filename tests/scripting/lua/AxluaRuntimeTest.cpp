/*
 * Checks the axlua runtime as scripts and the engine meet it. A box is the userdata that stands
 * for a native pointer, its class metatables form a chain up to the base class, and an optional
 * peer table keeps the script's own fields. AxluaFixture and PlainChain each build a state with
 * classes and global boxes, and the tests run short scripts against them or call the C functions
 * directly. Objects that belong to C++ must not be owned by Lua when the state closes, so tests
 * that hand over ownership take it back. Teardown of an engine object goes by its script id, while
 * plain objects are dropped by class or address.
 */
#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"
#include "tests/scripting/lua/LuaTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

namespace
{

using vorn::test::LuaState;
using vorn::test::Plain;

// Lets unique_ptr give up an engine object by dropping its reference. A plain delete would bypass
// the reference count.
struct ReleaseObject
{
    // Takes the common base class, so one deleter serves nodes and sprites alike through the
    // implicit pointer conversion.
    void operator()(ax::Object* object) const { object->release(); }
};
template <class T>
using Owned = std::unique_ptr<T, ReleaseObject>;

// A state with the test class tree and these globals: node (ax::Node, tag 7), node2,
// sprite (an ax::Sprite pushed declared as "ax.Node"), raw (light userdata of a second
// sprite that only repush pushes), addr and addr2 (light userdata of plain memory), nulladdr,
// plainA and plainB (boxes of ax.Plain, not owned), bare (a box of ax.Bare).
class AxluaFixture
{
public:
    // Classes are registered before anything is pushed, because a push under an unregistered name
    // gives nil. Each object gets a different role, so rows can compare a box with a peer, one
    // without, a derived one and one of another class.
    AxluaFixture()
        : node(new ax::Node()), node2(new ax::Node()), sprite(new ax::Sprite()), rawSprite(new ax::Sprite())
    {
        vorn::test::registerTestClassTree(lua);
        // Makes node tell itself apart from node2 and sprite, whose tags still read as -1.0 in the
        // scripts.
        node->setTag(7);
        setObject("node", node.get(), "ax.Node");
        setObject("node2", node2.get(), "ax.Node");
        // Declared as the base class on purpose: the push has to find the object's real class, so
        // that axlua.type(sprite) gives "ax.Sprite".
        setObject("sprite", sprite.get(), "ax.Node");
        // Just the address is handed to scripts, so the first repush in a row is also the first
        // box for this object.
        setLight("raw", rawSprite.get());
        setLight("addr", &memory[0]);
        setLight("addr2", &memory[1]);
        setLight("nulladdr", nullptr);
        plainA.value = 1;
        plainB.value = 2;
        setPlain("plainA", &plainA, "ax.Plain");
        setPlain("plainB", &plainB, "ax.Plain");
        // Uses memory[2], since addr and addr2 point at the first two elements and rows cast those
        // to other classes.
        setPlain("bare", &memory[2], "ax.Bare");
    }

    std::string run(const std::string& code) const { return lua.run(code); }

    // Declared first and so destroyed last. The objects and the plain members below are gone
    // before the state closes, which is why Lua must not still own one of them at that point.
    LuaState lua;
    Owned<ax::Node> node;
    Owned<ax::Node> node2;
    Owned<ax::Sprite> sprite;
    Owned<ax::Sprite> rawSprite;
    Plain plainA;
    Plain plainB;
    int memory[3] = {};

private:
    // Engine objects take the path that records a script id and looks up the real class; setPlain
    // below pushes a bare address under exactly the name given.
    void setObject(const char* name, ax::Object* object, const char* declared)
    {
        vorn::test::pushObject(lua, object, declared);
        lua_setglobal(lua, name);
    }
    void setLight(const char* name, void* p)
    {
        lua_pushlightuserdata(lua, p);
        lua_setglobal(lua, name);
    }
    void setPlain(const char* name, void* p, const char* type)
    {
        axlua_pushusertype(lua, p, type);
        lua_setglobal(lua, name);
    }
};

// A script, a label for failures and the text LuaState::run must give: strings in quotes, floats
// with a decimal point, and values joined by '|'.
struct ScriptCase
{
    const char* what;
    const char* script;
    const char* expected;
};

// The script-visible behaviour of boxes, classes and the "axlua" module, each row on a
// fresh state.
TEST(AxluaRuntimeTest, ScriptCases)
{
    // In the upgrade row the address raw is pushed as ax.Node, ax.Sprite and ax.Node again. One
    // box answers all three; its class moves down to ax.Sprite at the second push and stays there
    // at the third. For cast, "vx." plus the 26 letters and 'a' makes 30 characters and is
    // rewritten to "ax.", while one more letter makes 31 and the name stays as it was. Numbers
    // such as 7.0 show that the tag binding pushes floats.
    const ScriptCase cases[] = {
        {"one box per pointer", "return rawequal(repush(node, 'ax.Node'), node)", "true"},
        {"pushed under the object's own registered class", "return axlua.type(sprite)", "\"ax.Sprite\""},
        {"upgrade, no downgrade",
         "local a = repush(raw, 'ax.Node'); local t1 = axlua.type(a); local b = repush(raw, 'ax.Sprite');"
         "local t2 = axlua.type(b); local c = repush(raw, 'ax.Node');"
         "return t1, t2, axlua.type(c), rawequal(a, b) and rawequal(b, c)",
         "\"ax.Node\"|\"ax.Sprite\"|\"ax.Sprite\"|true"},
        {"a push under an unrelated class of the hierarchy replaces the metatable",
         "local a = repush(raw, 'ax.Sprite'); repush(raw, 'ax.Layer'); return axlua.type(a)", "\"ax.Layer\""},
        {"the const twin is a base of its type",
         "local a = repush(raw, 'ax.Sprite'); repush(raw, 'const ax.Sprite'); return axlua.type(a)",
         "\"ax.Sprite\""},
        {"unregistered type name pushes nil",
         "return repush(node, 'ax.Nothing') == nil, select('#', repush(node, 'x'))", "true|1"},
        {"cast rewrites vx to ax",
         "local a = axlua.cast(addr, 'vx.Sprite'); return axlua.type(a), rawequal(a, axlua.cast(addr, "
         "'ax.Sprite'))",
         "\"ax.Sprite\"|true"},
        {"cast rewrites only names shorter than 31 characters",
         "return axlua.type(axlua.cast(addr, 'vx.ABCDEFGHIJKLMNOPQRSTUVWXYZa')),"
         "axlua.type(axlua.cast(addr2, 'vx.ABCDEFGHIJKLMNOPQRSTUVWXYZab'))",
         "\"ax.ABCDEFGHIJKLMNOPQRSTUVWXYZa\"|\"vx.ABCDEFGHIJKLMNOPQRSTUVWXYZab\""},
        {"cast of a box, of a table carrying one, and with missing arguments",
         "local t = {}; axlua.inherit(t, node2); return rawequal(axlua.cast(node2, 'ax.Node'), node2),"
         "rawequal(axlua.cast(t, 'ax.Node'), node2), axlua.cast(node2), axlua.cast(nil, 'ax.Node'),"
         "axlua.cast(nulladdr, 'ax.Node')",
         "true|true|nil|nil|nil"},
        {"type of every kind",
         "return axlua.type(node), axlua.type(getmetatable(node)), axlua.type(ax.Node), axlua.type({}),"
         "axlua.type(), axlua.type(1), axlua.type(addr), axlua.type(io.stdout), axlua.type(1, 'last')",
         "\"ax.Node\"|\"class ax.Node\"|\"table\"|\"table\"|\"[no object]\"|\"number\"|\"userdata\"|"
         "\"[undefined]\"|\"string\""},
        {"script fields live in the box's peer",
         "node.score = 5; return node.score, node2.score, rawget(axlua.getpeer(node), 'score')", "5|nil|5"},
        {"a class chain made a loop raises on reads, writes and lookups",
         "local r = debug.getregistry() setmetatable(r['ax.Object'], r['ax.Node']) "
         "return select(2, pcall(function() return node.missing end)), "
         "select(2, pcall(function() node.x = 1 end)), select(2, pcall(function() return ax.Node.missing end)), "
         "select(2, pcall(axlua.getcfunction, node, 'missing')), select(2, pcall(function() return node - 1 end))",
         "\"test:1: class chain too long; possible loop\"|\"test:1: class chain too long; possible loop\"|"
         "\"test:1: class chain too long; possible loop\"|\"class chain too long; possible loop\"|"
         "\"test:1: class chain too long; possible loop\""},
        {"setpeer and getpeer",
         "local p = {x = 1}; axlua.setpeer(node2, p); local same = rawequal(axlua.getpeer(node2), p);"
         "local x = node2.x; axlua.setpeer(node2, nil); return same, x, axlua.getpeer(node2), node2.x",
         "true|1|nil|nil"},
        {"no peer reads nil", "return axlua.getpeer(node), axlua.getpeer(addr), axlua.getpeer(1)",
         "nil|nil|nil"},
        {"setpeer needs a userdata", "return pcall(axlua.setpeer, addr, {})",
         "false|\"Invalid argument #1 to setpeer: userdata expected.\""},
        {"a class-table assignment overrides the method for every object and keeps the first native",
         "local native = ax.Node.getTag; ax.Node.getTag = function() return 'script' end;"
         "local r1, r2 = node:getTag(), node2:getTag(); ax.Node.getTag = function() return 'second' end;"
         "return r1, r2, axlua.getcfunction(ax.Node, 'getTag') == native,"
         "axlua.getcfunction(node, 'getTag') == native, node:getTag()",
         "\"script\"|\"script\"|true|true|\"second\""},
        {"overriding an inherited method backs up in the base class and stores in the derived",
         "local native = ax.Node.getTag; ax.Sprite.getTag = function() return 'sprite' end;"
         "local mt = getmetatable(ax.Node); local smt = getmetatable(ax.Sprite);"
         "return sprite:getTag(), node:getTag(), rawget(mt['.backup'], 'getTag') == native,"
         "rawget(smt, '.backup'), axlua.getcfunction(ax.Sprite, 'getTag') == native, rawget(mt, 'getTag') == "
         "native",
         "\"sprite\"|7.0|true|nil|true|true"},
        {"getcfunction without a backup gives nothing",
         "return select('#', axlua.getcfunction(ax.Node, 'getTag')), select('#', "
         "axlua.getcfunction(setmetatable({}, {}), 'x'))",
         "0|0"},
        {"getcfunction errors",
         "local ok1, e1 = pcall(axlua.getcfunction, ax.Node); local ok2, e2 = pcall(axlua.getcfunction, 1, "
         "'x');"
         "return ok1, e1, ok2, e2",
         "false|\"Invalid argument #2 to getcfunction: string expected.\"|false|"
         "\"Invalid argument #1 to getcfunction: class or object expected.\""},
        {"method calls on boxes with a peer and without, own and inherited",
         "node.score = 1; return node:getTag(), node2:getTag(), sprite:getTag(), node.score",
         "7.0|-1.0|-1.0|1"},
        {"a peer shadows the class method, itself or through its metatable, on its own box only",
         "axlua.setpeer(node, {getTag = function() return 'peer' end});"
         "axlua.setpeer(sprite, setmetatable({}, {__index = {getTag = function() return 'script' end}}));"
         "return node:getTag(), sprite:getTag(), node2:getTag()",
         "\"peer\"|\"script\"|-1.0"},
        {"a method replaced after the first call is the one called next, own and inherited",
         "local a, b = node:getTag(), sprite:getTag(); ax.Node.getTag = function() return 'new' end;"
         "local c, d = node:getTag(), sprite:getTag(); ax.Sprite.getTag = function() return 'sprite' end;"
         "return a, b, c, d, sprite:getTag(), node:getTag()",
         "7.0|-1.0|\"new\"|\"new\"|\"sprite\"|\"new\""},
        {"a function written straight into a class metatable after the first call is seen",
         "local a = sprite:getTag(); rawset(getmetatable(ax.Sprite), 'getTag', function() return 'raw' end);"
         "return a, sprite:getTag(), node:getTag()",
         "-1.0|\"raw\"|7.0"},
        {"inherited methods through a class table without variables",
         "return ax.Sprite.getTag == ax.Node.getTag, sprite.getTag == ax.Node.getTag, ax.Sprite.nothing",
         "true|true|nil"},
        {"variables on boxes", "node.tag = 9; return node.tag, node:getTag(), sprite.tag", "9.0|9.0|-1.0"},
        {"array variables: a table naming the object, kept in the peer",
         "local s = node.slots; return s[3], rawequal(node.slots, s), rawequal(rawget(axlua.getpeer(node), "
         "'slots'), s),"
         "rawget(s, '.self') ~= nil",
         "30.0|true|true|true"},
        {"const arrays", "local s = node.slots; return pcall(getmetatable(s).__newindex, s, 1, 5)",
         "false|\"value of const array cannot be changed\""},
        {"constants are floats", "return math.type(ax.Node.INVALID_TAG), ax.Node.INVALID_TAG",
         "\"float\"|-1.0"},
        {"numeric keys read through .geti at every level",
         "node.nine = 'peer'; return sprite[3], node['4'], node[2.5], node.nine",
         "103.0|104.0|102.5|\"peer\""},
        {"numeric keys write through the box's own .seti only",
         "node[1] = 'x'; local a = lastSeti; lastSeti = nil; sprite[1] = 'y'; return a, lastSeti, sprite[1]",
         "\"x\"|nil|101.0"},
        {"class call event", "return ax.Node(1, 2)", "\"called with 3 arguments, first is class ax.Node\""},
        {"class call without .call", "return pcall(ax.Sprite)",
         "false|\"Attempt to call a non-callable object.\""},
        {"operators",
         "local mt = getmetatable(node); local ok, e = pcall(mt.__add, 1, node); local ok2, e2 = "
         "pcall(mt.__lt, node, node);"
         "return node + 1, node == node2, plainA == plainB, ok, e, ok2, e2",
         "\"added\"|false|false|false|\"Attempt to perform operation on an invalid operand\"|false|"
         "\"Attempt to perform operation on an invalid operand\""},
        {"isnull",
         "return axlua.isnull(node), axlua.isnull(nil), axlua.isnull(addr), axlua.isnull(), "
         "axlua.isnull(nulladdr),"
         "axlua.isnull(1), axlua.isnull(node, nil)",
         "false|true|false|true|true|true|true"},
        {"iskindof",
         "return axlua.iskindof(sprite, 'ax.Node'), axlua.iskindof(node, 'ax.Sprite'), "
         "axlua.iskindof(ax.Node, 'ax.Node'),"
         "pcall(axlua.iskindof, nil, 'ax.Node')",
         "true|false|false|false|\"Invalid argument #1 to iskindof: class or object expected.\""},
        {"iskindof with one argument fails in the standard string check",
         "local ok, e = pcall(axlua.iskindof, sprite); return ok, e:find('bad argument #2', 1, true) ~= nil,"
         "e:find('string expected, got no value', 1, true) ~= nil",
         "false|true|true"},
        {"inherit makes a table stand for the box",
         "local t = {}; axlua.inherit(t, sprite); return ax.Node.checkArg(t), rawequal(ax.Node.selfBox(t), "
         "sprite)",
         "true|true"},
        {"inherit needs a table", "return (pcall(axlua.inherit, 1, node))", "false"},
        {"takeownership refuses engine objects and classes without a collector",
         "local a, b, c = axlua.takeownership(node), axlua.takeownership(sprite), axlua.takeownership(bare);"
         "local d, e, f = axlua.takeownership(plainA), axlua.takeownership(plainA), "
         "axlua.takeownership(addr);"
         "axlua.releaseownership(plainA); return a, b, c, d, e, f",
         "false|false|false|true|false|false"},
        {"releaseownership",
         "local before = axlua.releaseownership(plainA); axlua.takeownership(plainA);"
         "return before, axlua.releaseownership(plainA), axlua.releaseownership(plainA), "
         "axlua.releaseownership(1)",
         "false|true|false|false"},
    };
    // The override rows depend on a .backup table in the class that has the native method.
    // Assigning ax.Sprite.getTag stores the script function in ax.Sprite but saves the inherited
    // native function in ax.Node, where axlua.getcfunction finds it. A second assignment must not
    // replace the saved native with the first script function.
    for (const ScriptCase& c : cases)
    {
        // Rows override methods and even bend the class chain into a loop, so each gets its own
        // state and objects.
        AxluaFixture fixture;
        EXPECT_EQ(fixture.run(c.script), c.expected) << c.what;
        // Holds after rows with raised errors too: running a script must leave nothing on the
        // stack.
        EXPECT_EQ(lua_gettop(fixture.lua), 0) << c.what;
    }
}

// The engine's teardown of an object's Lua side and its partial states.
TEST(AxluaRuntimeTest, TeardownByScriptId)
{
    AxluaFixture fixture;
    lua_State* L = fixture.lua;
    // Pushing gave the object its script id, equal to its object id. An object that was not pushed
    // still has 0, as checked further down.
    const int nodeId = fixture.node->getScriptId();
    EXPECT_EQ(nodeId, static_cast<int>(fixture.node->getObjectId()));
    // The field gives the box a peer, so the teardown has something to detach besides the pointer.
    EXPECT_EQ(fixture.run("node.score = 3; return node:getTag(), node.score"), "7.0|3");

    // Returns 0 on success. The object itself stays alive in C++; the box turns null and loses its
    // peer.
    EXPECT_EQ(axluafix_remove_object_by_refid(L, nodeId), 0);
    // Looking up node.getTag still works because the box keeps its class. It is the receiver check
    // inside the method that refuses the null pointer.
    EXPECT_EQ(
        fixture.run("return axlua.isnull(node), node.score, axlua.getpeer(node), pcall(node.getTag, node)"),
        "true|nil|nil|false|\"invalid 'cobj' in function 'lua_ax_base_Node_getTag'\"");
    // The root no longer holds it.
    lua_getfield(L, LUA_REGISTRYINDEX, "axlua_value_root");
    // The root table is keyed by the object's address, the same key the push used to keep the box
    // alive.
    lua_pushlightuserdata(L, fixture.node.get());
    lua_rawget(L, -2);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);

    // The first call removed the id's records, so the id is now unknown and gives -2. An id of 0
    // is turned away before any lookup with -1.
    EXPECT_EQ(axluafix_remove_object_by_refid(L, nodeId), -2) << "called twice";
    EXPECT_EQ(axluafix_remove_object_by_refid(L, 0), -1) << "never pushed";
    Owned<ax::Node> never(new ax::Node());
    EXPECT_EQ(never->getScriptId(), 0);

    // Already collected: the root entry gone and no script reference left.
    Owned<ax::Node> gone(new ax::Node());
    // Once the box is popped and its root entry removed, the weak box table alone still names it,
    // and that does not stop the collection. The id's records remain, so the teardown recognises
    // the id but finds no box and gives -3.
    vorn::test::pushObject(L, gone.get(), "ax.Node");
    lua_pop(L, 1);
    axlua_remove_value_from_root(L, gone.get());
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(axluafix_remove_object_by_refid(L, gone->getScriptId()), -3);
    EXPECT_EQ(lua_gettop(L), 0);
}

// A new object at a dead object's address gets a fresh box.
TEST(AxluaRuntimeTest, NewObjectAtTheSameAddressGetsAFreshBox)
{
    AxluaFixture fixture;
    lua_State* L = fixture.lua;
    // Placement new into one buffer guarantees that both objects have the same address, which the
    // heap would not. The alignment has to be asked for, as a byte array has none of its own.
    alignas(ax::Node) unsigned char buffer[sizeof(ax::Node)];
    ax::Node* first = new (buffer) ax::Node();
    first->setTag(1);
    vorn::test::pushObject(L, first, "ax.Node");
    lua_setglobal(L, "old");
    fixture.run("old.mark = 'old'");
    // Comes before the destructor because the script id is read from the object. It also cuts the
    // old box off from the address before the second object takes it over.
    EXPECT_EQ(axluafix_remove_object_by_refid(L, first->getScriptId()), 0);
    // The destructor is called by hand, since release() would try to free memory that lies on the
    // stack.
    first->~Node();

    ax::Node* second = new (buffer) ax::Node();
    second->setTag(2);
    vorn::test::pushObject(L, second, "ax.Node");
    lua_setglobal(L, "new");
    // The field mark was stored in the peer of the old box. Reading nil from the new box shows
    // that the peer did not pass to the new object along with the address.
    EXPECT_EQ(fixture.run(
                  "return rawequal(old, new), axlua.isnull(old), axlua.isnull(new), new:getTag(), new.mark"),
              "false|true|false|2.0|nil");
    // The second object needs the same teardown, or its box would keep an address whose object is
    // about to end.
    EXPECT_EQ(axluafix_remove_object_by_refid(L, second->getScriptId()), 0);
    second->~Node();
}

// Covers the failing pushes and then the two registry tables keyed by script id: one gives the
// type name, the other the pointer.
TEST(AxluaRuntimeTest, PushObjectRecordsTheFirstType)
{
    AxluaFixture fixture;
    lua_State* L = fixture.lua;
    // A null object returns -1 but still pushes nil, so a binding that returns one result has it
    // on the stack.
    EXPECT_EQ(vorn::test::pushObject(L, nullptr, "ax.Node"), -1);
    EXPECT_TRUE(lua_isnil(L, -1));
    int scriptId = 0;
    // Here the object is null, and in the next call the place for the script id is. Both give -1,
    // and scriptId keeps its 0 because a failed push writes no id.
    EXPECT_EQ(axluafix_pushusertype_object(L, 1, &scriptId, nullptr, "ax.Node"), -1);
    EXPECT_EQ(axluafix_pushusertype_object(L, 1, nullptr, fixture.node.get(), "ax.Node"), -1);
    EXPECT_EQ(scriptId, 0);
    lua_settop(L, 0);

    lua_getfield(L, LUA_REGISTRYINDEX, "axluafix_refid_type_mapping");
    lua_rawgeti(L, -1, fixture.sprite->getScriptId());
    // The fixture pushed this object declared as "ax.Node"; what was recorded is the class found
    // for the object.
    EXPECT_STREQ(lua_tostring(L, -1), "ax.Sprite");
    lua_getfield(L, LUA_REGISTRYINDEX, "axluafix_refid_ptr_mapping");
    lua_rawgeti(L, -1, fixture.sprite->getScriptId());
    // The cast makes both sides an ax::Object pointer before they are compared as plain addresses,
    // since a base pointer need not equal the derived one.
    EXPECT_EQ(lua_touserdata(L, -1), static_cast<ax::Object*>(fixture.sprite.get()));
    lua_settop(L, 0);
}

// Type maps: by address, then by text (remembered by address), else the declared name.
TEST(AxluaRuntimeTest, TypeMapsResolveTheMostDerivedClass)
{
    // A type that no map knows by address or by text, so the push has to fall back on the declared
    // name, even though the object derives from a registered class.
    struct UnregisteredNode : ax::Node
    {
    };
    AxluaFixture fixture;
    lua_State* L = fixture.lua;
    Owned<UnregisteredNode> plain(new UnregisteredNode());
    vorn::test::pushObject(L, plain.get(), "ax.Node");
    EXPECT_STREQ(axlua_typename(L, -1), "ax.Node");
    lua_settop(L, 0);

    // A type name met at another address than the registered one is found by its text.
    g_luaType.erase(reinterpret_cast<uintptr_t>(typeid(ax::Sprite).name()));
    Owned<ax::Sprite> another(new ax::Sprite());
    // With the address entry erased, "ax.Sprite" can come only from the comparison by text; the
    // declared name would have given "ax.Node".
    vorn::test::pushObject(L, another.get(), "ax.Node");
    EXPECT_STREQ(axlua_typename(L, -1), "ax.Sprite");
    // The search by text writes the address back into the map, so the next push of this type finds
    // it directly. This also restores the shared map for other tests.
    EXPECT_EQ(g_luaType.count(reinterpret_cast<uintptr_t>(typeid(ax::Sprite).name())), 1u);
    lua_settop(L, 0);
}

// Function handles are numbered by one counter for the whole process, while the functions
// themselves are stored in each state.
TEST(AxluaRuntimeTest, HandlerIds)
{
    LuaState first;
    LuaState second;
    EXPECT_EQ(first.run("f = function() return 'f' end"), "");
    lua_getglobal(first, "f");
    // The id is what C++ keeps to reach the function later, so the stack may be cleared right
    // after this call.
    const int a = axluafix_ref_function(first, -1, 0);
    lua_pushnumber(first, 1);
    // An id of 0 means that nothing was stored, so real ids begin at 1.
    EXPECT_EQ(axluafix_ref_function(first, -1, 0), 0) << "a non-function";
    lua_settop(first, 0);
    lua_pushcfunction(second, [](lua_State*) { return 0; });
    const int b = axluafix_ref_function(second, 1, 0);
    lua_settop(second, 0);
    lua_getglobal(first, "print");
    const int c = axluafix_ref_function(first, 1, 0);
    lua_settop(first, 0);
    // Tests that ran earlier in the process may have taken ids, so just the lower bound is known.
    // If a is 5, then b is 6 from the other state and c is 7 from the first again.
    EXPECT_GE(a, 1);
    EXPECT_EQ(b, a + 1) << "counted across states, not advanced by the non-function";
    EXPECT_EQ(c, a + 2);

    axluafix_get_function_by_refid(first, a);
    ASSERT_TRUE(lua_isfunction(first, -1));
    // Calling the function proves that the id leads to the one stored and not just to some
    // function.
    lua_call(first, 0, 1);
    EXPECT_STREQ(lua_tostring(first, -1), "f");
    lua_settop(first, 0);
    axluafix_remove_function_by_refid(first, a);
    // Removing the same id twice, or one that was not given out, has no effect, so callers need
    // not track whether a handler is already gone.
    axluafix_remove_function_by_refid(first, a);
    axluafix_remove_function_by_refid(first, 999999);
    // An unknown or removed id pushes nil and does not leave the stack as it was, so one value can
    // be popped in either case.
    axluafix_get_function_by_refid(first, a);
    EXPECT_TRUE(lua_isnil(first, -1));
    axluafix_get_function_by_refid(first, 999999);
    EXPECT_TRUE(lua_isnil(first, -1));
    lua_settop(first, 0);

    axlua_Error err;
    // Slot 1 holds a function, slot 2 nil and slot 3 nothing, which gives the three cases below.
    lua_pushcfunction(first, [](lua_State*) { return 0; });
    lua_pushnil(first);
    EXPECT_EQ(axluafix_isfunction(first, 1, "LUA_FUNCTION", 0, &err), 1);
    EXPECT_EQ(axluafix_isfunction(first, 2, "LUA_FUNCTION", 0, &err), 0);
    // The record carries this fixed text and not the "LUA_FUNCTION" that was passed in.
    EXPECT_STREQ(err.type, "[not function]");
    EXPECT_EQ(err.index, 2);
    EXPECT_EQ(axluafix_isfunction(first, 3, "LUA_FUNCTION", 1, &err), 0) << "the flag is not consulted";
    lua_settop(first, 0);
}

// The receiver of member bindings.
TEST(AxluaRuntimeTest, CheckSelf)
{
    // A receiver must be a box of the method's class or of a class below it, with a pointer that
    // is not null, or a table that carries such a box. Everything else in the rows raises the same
    // message, which ends in the name the binding gives for itself. That is why a base class box
    // passed to isFlippedX names the Sprite function.
    const ScriptCase cases[] = {
        {"live box", "return ax.Node.getTag(node)", "7.0"},
        {"subclass box", "return ax.Node.getTag(sprite)", "-1.0"},
        {"table carrying a box is replaced by it",
         "local t = {}; axlua.inherit(t, node); return ax.Node.getTag(t), rawequal(ax.Node.selfBox(t), node)",
         "7.0|true"},
        {"nil", "return pcall(ax.Node.getTag, nil)",
         "false|\"invalid 'cobj' in function 'lua_ax_base_Node_getTag'\""},
        {"absent", "return pcall(ax.Node.getTag)",
         "false|\"invalid 'cobj' in function 'lua_ax_base_Node_getTag'\""},
        {"light userdata", "return pcall(ax.Node.getTag, addr)",
         "false|\"invalid 'cobj' in function 'lua_ax_base_Node_getTag'\""},
        {"number", "return pcall(ax.Node.getTag, 3)",
         "false|\"invalid 'cobj' in function 'lua_ax_base_Node_getTag'\""},
        {"plain table", "return pcall(ax.Node.getTag, {})",
         "false|\"invalid 'cobj' in function 'lua_ax_base_Node_getTag'\""},
        {"table whose .c_instance is not a box", "return pcall(ax.Node.getTag, {['.c_instance'] = addr})",
         "false|\"invalid 'cobj' in function 'lua_ax_base_Node_getTag'\""},
        {"box of another class", "return pcall(ax.Node.getTag, plainA)",
         "false|\"invalid 'cobj' in function 'lua_ax_base_Node_getTag'\""},
        {"box of a base class", "return pcall(ax.Sprite.isFlippedX, node)",
         "false|\"invalid 'cobj' in function 'lua_ax_base_Sprite_isFlippedX'\""},
        {"other userdata", "return pcall(ax.Node.getTag, io.stdout)",
         "false|\"invalid 'cobj' in function 'lua_ax_base_Node_getTag'\""},
    };
    for (const ScriptCase& c : cases)
    {
        // Rows with axlua.inherit change tables and boxes, so the next row starts afresh.
        AxluaFixture fixture;
        EXPECT_EQ(fixture.run(c.script), c.expected) << c.what;
    }

    // Used for both calls on a dead object. The teardown's result is not looked at here;
    // TeardownByScriptId covers it.
    AxluaFixture fixture;
    axluafix_remove_object_by_refid(fixture.lua, fixture.node->getScriptId());
    EXPECT_EQ(fixture.run("return pcall(ax.Node.getTag, node)"),
              "false|\"invalid 'cobj' in function 'lua_ax_base_Node_getTag'\"")
        << "box whose object died";
    // The same error through a Lua function gains the position "test:1:", because the caller of
    // the method is then a line of the chunk and not pcall.
    EXPECT_EQ(fixture.run("return pcall(function() return node:getTag() end)"),
              "false|\"test:1: invalid 'cobj' in function 'lua_ax_base_Node_getTag'\"")
        << "method call on a box whose object died";
}

// Dropping by class name is for plain objects that C++ is about to destroy: their boxes turn null,
// so later use raises an error and does not reach the old address.
TEST(AxluaRuntimeTest, DropBoxesNullsBoxesLuaDoesNotOwn)
{
    AxluaFixture fixture;
    lua_State* L = fixture.lua;
    // Gives Lua ownership of one of the two ax.Plain boxes, so the drop below has one to change
    // and one to pass over.
    ASSERT_EQ(fixture.run("return axlua.takeownership(plainB)"), "true");
    // The result counts the boxes turned null: plainA makes 1, and plainB is left out because Lua
    // owns it.
    EXPECT_EQ(axlua_dropboxes(L, "ax.Plain"), 1);
    EXPECT_EQ(fixture.run("return axlua.isnull(plainA), pcall(plainA.getValue, plainA)"),
              "true|false|\"invalid 'cobj' in function 'lua_ax_base_Plain_getValue'\"");
    EXPECT_EQ(fixture.run("return axlua.isnull(plainB), plainB:getValue()"), "false|2.0");
    // Gives 0 because one box is already null and the other still owned. A class name that was not
    // registered also gives 0 without an error.
    EXPECT_EQ(axlua_dropboxes(L, "ax.Plain"), 0);
    EXPECT_EQ(axlua_dropboxes(L, "ax.Unregistered"), 0);
    // A fresh push after the drop gets a new, live box.
    axlua_pushusertype(L, &fixture.plainA, "ax.Plain");
    lua_setglobal(L, "again");
    // The null box is not brought back to life for the old address: plainA stays null while again
    // is a separate box with a live pointer.
    EXPECT_EQ(fixture.run("return rawequal(again, plainA), again:getValue()"), "false|1.0");
    // plainB is owned: its collector must not run on the fixture's own member.
    EXPECT_EQ(fixture.run("return axlua.releaseownership(plainB)"), "true");
    EXPECT_EQ(lua_gettop(L), 0);
}

// One address at a time: its box of a plain class turns null; a box Lua owns and the box of
// an engine object stay.
TEST(AxluaRuntimeTest, DropBoxNullsTheBoxOfOneAddress)
{
    AxluaFixture fixture;
    lua_State* L = fixture.lua;
    // Lua ownership is what must protect plainB from the drop of its address further down.
    ASSERT_EQ(fixture.run("return axlua.takeownership(plainB)"), "true");
    // Returns 1 when the box at this address was turned null and 0 when nothing was changed.
    EXPECT_EQ(axlua_dropbox(L, &fixture.plainA), 1);
    EXPECT_EQ(fixture.run("return axlua.isnull(plainA), pcall(plainA.getValue, plainA)"),
              "true|false|\"invalid 'cobj' in function 'lua_ax_base_Plain_getValue'\"");
    EXPECT_EQ(axlua_dropbox(L, &fixture.plainB), 0);
    EXPECT_EQ(fixture.run("return axlua.isnull(plainB), plainB:getValue()"), "false|2.0");
    // Engine objects have their own teardown by script id, so this call must leave their boxes as
    // they are.
    EXPECT_EQ(axlua_dropbox(L, fixture.node.get()), 0);
    EXPECT_EQ(fixture.run("return node:getTag()"), "7.0");
    // Another class tree keeps its boxes in a box table of its own.
    EXPECT_EQ(axlua_dropbox(L, &fixture.memory[2]), 1);
    EXPECT_EQ(fixture.run("return axlua.isnull(bare)"), "true");
    // A second drop of the same address finds no live box, and a null address names none, so both
    // give 0.
    EXPECT_EQ(axlua_dropbox(L, &fixture.plainA), 0);
    EXPECT_EQ(axlua_dropbox(L, nullptr), 0);
    // A fresh push after the drop gets a new, live box.
    axlua_pushusertype(L, &fixture.plainA, "ax.Plain");
    lua_setglobal(L, "again");
    EXPECT_EQ(fixture.run("return rawequal(again, plainA), again:getValue()"), "false|1.0");
    // Takes back the ownership given at the start, since plainB is a member of the fixture and is
    // destroyed by C++.
    EXPECT_EQ(fixture.run("return axlua.releaseownership(plainB)"), "true");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Lua collects what it owns with the class's collector, and nothing else.
TEST(AxluaRuntimeTest, CollectorEvent)
{
    // The counter is static and may hold destructions from other tests, so it starts again from 0.
    Plain::destroyed = 0;
    {
        LuaState lua;
        vorn::test::registerTestClassTree(lua);
        // Made with new because the collector of ax.Plain will delete it; no delete follows in
        // this test.
        auto* owned = new Plain();
        axlua_pushusertype_and_takeownership(lua, owned, "ax.Plain");
        lua_setglobal(lua, "owned");
        // Declared after the state, so it is destroyed before the state closes. Its box does not
        // own it and must not lead to a second destruction.
        Plain notOwned;
        axlua_pushusertype(lua, &notOwned, "ax.Plain");
        lua_setglobal(lua, "notOwned");
        int bare = 0;
        axlua_pushusertype(lua, &bare, "ax.Bare");
        lua_setglobal(lua, "bare");
        // Memory from axlua_copy is freed by the default collector.
        double value = 1.5;
        // ax.Bare has no collector of its own, so the memory from axlua_copy falls to the default
        // one.
        axlua_pushusertype_and_takeownership(lua, axlua_copy(lua, &value, sizeof(value)), "ax.Bare");
        lua_setglobal(lua, "copied");
        // Clearing the globals makes all four boxes unreachable, and the full collection then runs
        // their collector event at once.
        EXPECT_EQ(lua.run("owned, notOwned, bare, copied = nil, nil, nil, nil; collectgarbage('collect')"),
                  "");
        // Just the owned object counts. A result of 2 would mean that the object on the C++ stack
        // had been deleted as well.
        EXPECT_EQ(Plain::destroyed, 1);
        // lua_next gives 0 for an empty table. An entry left behind could make a later object at
        // the same address look as if Lua owned it.
        lua_getfield(lua, LUA_REGISTRYINDEX, "axlua_gc");
        lua_pushnil(lua);
        EXPECT_EQ(lua_next(lua, -2), 0) << "ownership entries are cleared";
        lua_settop(lua, 0);
        // Restarts the count, so what follows covers the end of the scope alone: the stack object
        // and then the closing state.
        Plain::destroyed = 0;
    }
    EXPECT_EQ(Plain::destroyed, 1) << "only the stack object itself";
}

// Modules, variables and the module events.
TEST(AxluaRuntimeTest, ModulesAndVariables)
{
    LuaState lua;
    lua_State* L = lua;
    // A lambda must capture nothing to serve as a Lua C function, so the getter and setter reach
    // this variable through static storage. It is set again below in case the test runs more than
    // once.
    static int counter = 0;
    counter = 4;
    // A null name stands for the global table, and the module m is then found or made inside it.
    axlua_module(L, nullptr, 0);
    axlua_beginmodule(L, nullptr);
    // An earlier metatable of the module keeps answering assignments.
    EXPECT_EQ(lua.run("m = setmetatable({}, {__newindex = function(t, k, v) seen = k end})"), "");
    // The global m already exists from the script, so this adds variable support to that table and
    // keeps its old metatable in use.
    axlua_module(L, "m", 1);
    axlua_beginmodule(L, "m");
    // The getter leaves its result on the stack; the setter finds the assigned value in slot 2.
    axlua_variable(
        L, "counter",
        [](lua_State* s)
        {
            lua_pushinteger(s, counter);
            return 1;
        },
        [](lua_State* s)
        {
            counter = static_cast<int>(lua_tointeger(s, 2));
            return 0;
        });
    // Without a setter an assignment is not refused. It goes on to the earlier __newindex function
    // and is also stored in the table itself.
    axlua_variable(
        L, "readonly",
        [](lua_State* s)
        {
            lua_pushliteral(s, "ro");
            return 1;
        },
        nullptr);
    // The element's key arrives in slot 2, so squares[3] gives 9. With no setter the array counts
    // as const.
    axlua_array(
        L, "squares",
        [](lua_State* s)
        {
            lua_pushinteger(s, lua_tointeger(s, 2) * lua_tointeger(s, 2));
            return 1;
        },
        nullptr);
    // Constants are stored as floats, so the integer 1 reads back as 1.0.
    axlua_constant(L, "ONE", 1);
    axlua_endmodule(L);
    axlua_module(L, "m", 1); // a second call keeps the module events
    axlua_endmodule(L);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(lua.run("return m.counter, m.readonly, m.squares[3], m.ONE, math.type(m.ONE), m.missing"),
              "4|\"ro\"|9|1.0|\"float\"|nil");
    // The setter handles this assignment: nothing is stored in m itself, and seen stays nil
    // because the earlier __newindex is not asked.
    EXPECT_EQ(lua.run("m.counter = 11; return m.counter, rawget(m, 'counter'), seen"), "11|nil|nil");
    // The opposite of counter: seen names the key, and the raw value now in m is found before the
    // getter, so reading gives "x" and no longer "ro".
    EXPECT_EQ(lua.run("m.readonly = 'x'; return seen, rawget(m, 'readonly'), m.readonly"),
              "\"readonly\"|\"x\"|\"x\"");
    EXPECT_EQ(lua.run("return pcall(function() m.squares[1] = 2 end)"),
              "false|\"test:1: value of const array cannot be changed\"");
    // Looks at the C++ variable itself, which proves that the script's assignment reached it.
    EXPECT_EQ(counter, 11);
    // The 7 bytes end in an unfinished expression, so loading fails and the call returns 1. The
    // stack is cleared afterwards, whatever the failure left on it.
    EXPECT_EQ(axlua_dobuffer(L, "x = 1 +", 7, "=chunk"), 1);
    lua_settop(L, 0);
    EXPECT_EQ(axlua_dobuffer(L, "x = 2", 5, "=chunk"), 0);
    EXPECT_EQ(lua.run("return x"), "2");
}

// The registry entries of the runtime and the class hierarchy.
TEST(AxluaRuntimeTest, RegistryEntries)
{
    // The layout of these registry tables is relied on by name from C++ and from scripts, so a
    // renamed key has to break this test.
    LuaState lua;
    lua_State* L = lua;
    axlua_open(L); // a second open changes nothing
    vorn::test::registerTestClassTree(L);
    // The mode "v" makes the box table weak in its values: it finds the box of an address without
    // keeping that box alive.
    EXPECT_EQ(
        lua.run("local r = debug.getregistry(); return r.axlua_opened, getmetatable(r.axlua_ubox).__mode,"
                "type(r.axlua_value_root), type(r.axlua_gc), type(r.axlua_gc_event), type(axlua.cast)"),
        "true|\"v\"|\"table\"|\"table\"|\"function\"|\"function\"");
    // A class metatable is stored under its name, and the name under the metatable. The chain runs
    // from const ax.Sprite to ax.Sprite, ax.Node, ax.Object and the common class, and the classes
    // compared share one box table. The axlua_super entries list the ancestors of a type by name,
    // so kinship can be tested without walking the chain. The result is the name three times,
    // followed by eleven comparisons that hold.
    EXPECT_EQ(
        lua.run(
            "local r = debug.getregistry(); local n, s = r['ax.Node'], r['ax.Sprite'];"
            "return r[n], n['.classname'], n.__name, getmetatable(s) == n, getmetatable(r['ax.Object']) =="
            "r.axlua_commonclass, rawequal(n.axlua_ubox, s.axlua_ubox), rawequal(r['const "
            "ax.Sprite'].axlua_ubox,"
            "s.axlua_ubox), getmetatable(r['const ax.Sprite']) == s, n.__gc == r.axlua_gc_event,"
            "r.axlua_super[s]['ax.Object'], r.axlua_super[r['const ax.Sprite']]['const ax.Object'],"
            "r.axlua_super[s]['const ax.Sprite'], getmetatable(ax.Node) == n, rawget(ax.Node, '.isclass')"),
        "\"ax.Node\"|\"ax.Node\"|\"ax.Node\"|true|true|true|true|true|true|true|true|true|true|true");
    // The const twin keeps at most 120 characters of the name.
    const std::string longName(130, 'n');
    // The twin of a name of 130 characters is registered as "const " followed by its first 120,
    // and the lookup below builds that same key.
    axlua_usertype(L, longName.c_str());
    EXPECT_EQ(lua.run("return debug.getregistry()['const " + longName.substr(0, 120) + "'] ~= nil"), "true");
    // addbase records supertypes for the type and its twin.
    axlua_addbase(L, "ax.Plain", "ax.Bare");
    EXPECT_EQ(lua.run("local r = debug.getregistry(); return r.axlua_super[r['ax.Plain']]['ax.Bare'],"
                      "r.axlua_super[r['const ax.Plain']]['const ax.Bare']"),
              "true|true");
    EXPECT_EQ(lua_gettop(L), 0);
}

// A chain of classes with methods only (ax.Base, ax.Leaf under it), boxes of ints that the
// methods read: base and leaf without peers, leaf2 with one, owned (a Lua-owned ax.Leaf).
class PlainChain
{
public:
    // Counts the runs of the ax.Leaf collector. It is static because the collector captures
    // nothing, and shared by all instances, so a test must reset it before counting.
    static inline int collected = 0;

    // Both types are made known before any class refers to them. The module calls then nest as the
    // global table, ax and the class, and each axlua_beginmodule is matched by an axlua_endmodule,
    // or later registrations would land in the wrong table.
    PlainChain()
    {
        lua_State* L = lua;
        axlua_open(L);
        axlua_usertype(L, "ax.Base");
        axlua_usertype(L, "ax.Leaf");
        axlua_module(L, nullptr, 0);
        axlua_beginmodule(L, nullptr);
        axlua_module(L, "ax", 0);
        axlua_beginmodule(L, "ax");
        // An empty base name makes this the top of the chain, and the null collector means the
        // class brings no clean-up of its own.
        axlua_cclass(L, "Base", "ax.Base", "", nullptr);
        axlua_beginmodule(L, "Base");
        axlua_function(L, "value", [](lua_State* s) {
            // axlua_checkself raises on a bad receiver and does not return null to the caller, so
            // the result can be read at once. Its last argument is the name that appears in the
            // error.
            lua_pushinteger(s, *static_cast<int*>(axlua_checkself(s, "ax.Base", "base_value")));
            return 1;
        });
        axlua_endmodule(L);
        // The collector runs for boxes that Lua owns. The delete therefore meets the int made with
        // new further down, and not the elements of values.
        axlua_cclass(L, "Leaf", "ax.Leaf", "ax.Base", [](lua_State* s) {
            ++collected;
            delete static_cast<int*>(axlua_tousertype(s, 1, nullptr));
            return 0;
        });
        axlua_beginmodule(L, "Leaf");
        axlua_function(L, "twice", [](lua_State* s) {
            lua_pushinteger(s, 2 * *static_cast<int*>(axlua_checkself(s, "ax.Leaf", "leaf_twice")));
            return 1;
        });
        axlua_endmodule(L);
        axlua_endmodule(L);
        axlua_endmodule(L);
        // These boxes point into the values member and are not owned, so the collector of ax.Leaf
        // must leave them alone.
        push("base", &values[0], "ax.Base");
        push("leaf", &values[1], "ax.Leaf");
        push("leaf2", &values[2], "ax.Leaf");
        // The one box Lua owns; its 40 gives 80 from twice() in the collector check.
        axlua_pushusertype_and_takeownership(L, new int(40), "ax.Leaf");
        lua_setglobal(L, "owned");
        // Lets scripts push the address of base again through axlua.cast under another class.
        lua_pushlightuserdata(L, &values[0]);
        lua_setglobal(L, "baseAddress");
        // Writing a field gives leaf2 its peer, so each test starts with one leaf that has a peer
        // and one that has none. EXPECT_EQ is used because the ASSERT forms return from the
        // function, which a constructor does not allow.
        EXPECT_EQ(run("leaf2.note = 'n' return 'ready'"), "\"ready\"");
    }

    std::string run(const std::string& code) const { return lua.run(code); }
    void push(const char* name, int* value, const char* type)
    {
        axlua_pushusertype(lua, value, type);
        lua_setglobal(lua, name);
    }

    LuaState lua;
    // The values behind base, leaf and leaf2: value() gives 1, 10 and 20, and twice() gives 20 for
    // leaf and 40 for leaf2.
    int values[3] = {1, 10, 20};
};

// Boxes of classes with methods only read through their class chain, with or without a
// peer, and see what scripts and later registrations change.
TEST(AxluaRuntimeTest, MethodReadsWithAndWithoutPeers)
{
    // Settled means that the __index of a class metatable is the metatable itself, which happens
    // at the first read. Lookups then go through plain tables, yet later changes must still show,
    // so the rows replace methods, add new ones and add events after that first read. In the row
    // that casts base to ax.Leaf, the box keeps its peer and its value of 1, so twice() gives 2.
    const ScriptCase cases[] = {
        {"own and inherited methods", "return base:value(), leaf:value(), leaf:twice(), leaf2:twice()",
         "1|10|20|40"},
        {"a plain class answers reads from its own table once a first read has settled it",
         "local r = debug.getregistry() local before = rawget(r['ax.Leaf'], '__index') == r['ax.Leaf'] "
         "local _ = leaf:value() return before, rawget(r['ax.Leaf'], '__index') == r['ax.Leaf']",
         "false|true"},
        {"a peer field, a missing field and a number key",
         "return leaf2.note, leaf.note, leaf2.missing, leaf[1], leaf2[1]", "\"n\"|nil|nil|nil|nil"},
        {"a peer field shadows the method for that box only",
         "leaf2.value = function() return 'peer' end return leaf2:value(), leaf:value()", "\"peer\"|10"},
        {"a box with a peer keeps its class for scripts and checks",
         "local r = debug.getregistry() return getmetatable(leaf2) == r['ax.Leaf'], axlua.type(leaf2), "
         "axlua.iskindof(leaf2, 'ax.Base'), ax.Base.value(leaf2), pcall(ax.Leaf.twice, base)",
         "true|\"ax.Leaf\"|true|20|false|\"invalid 'cobj' in function 'leaf_twice'\""},
        {"a method replaced after its first call, then a new one",
         "local before = leaf:value() ax.Base.value = function(self) return 'replaced' end "
         "ax.Leaf.extra = function() return 'extra' end "
         "return before, leaf:value(), leaf2:value(), base:value(), leaf2:extra(), leaf:extra()",
         "10|\"replaced\"|\"replaced\"|\"replaced\"|\"extra\"|\"extra\""},
        {"the native method stays reachable",
         "ax.Base.value = function() return 'x' end return axlua.getcfunction(ax.Base, 'value')(leaf2)", "20"},
        {"setpeer gives and takes the peer",
         "axlua.setpeer(leaf, {value = function() return 'set' end}) local a = leaf:value() "
         "axlua.setpeer(leaf, nil) return a, leaf:value(), axlua.getpeer(leaf)",
         "\"set\"|10|nil"},
        {"a box with a peer pushed again under its subclass keeps the peer",
         "base.tag = 't' local again = axlua.cast(baseAddress, 'ax.Leaf') "
         "return rawequal(again, base), axlua.type(base), base.tag, base:twice()",
         "true|\"ax.Leaf\"|\"t\"|2"},
        {"a box with a peer pushed under its base class keeps its class",
         "local again = axlua.cast(axlua.cast(baseAddress, 'ax.Leaf'), 'ax.Base') base.tag = 'u' "
         "again = axlua.cast(baseAddress, 'ax.Base') return axlua.type(again), again.tag",
         "\"ax.Leaf\"|\"u\""},
        {"an event given to the class after a box got its peer reaches that box too",
         "ax.Leaf.__tostring = function(self) return 'leaf ' .. self:value() end "
         "return tostring(leaf), tostring(leaf2)",
         "\"leaf 10\"|\"leaf 20\""},
    };
    for (const ScriptCase& c : cases)
    {
        // A class that one row has settled or changed would alter what the next row sees, so the
        // whole chain is built anew.
        PlainChain chain;
        EXPECT_EQ(chain.run(c.script), c.expected) << c.what;
    }
    {
        PlainChain chain;
        // Set to 0 after the chain exists, so just what happens from here on is counted.
        PlainChain::collected = 0;
        // The field gives the box a peer before it becomes garbage. An object with a finalizer is
        // freed a cycle after its finalizer ran, so the second collection also checks that the
        // collector does not run twice.
        EXPECT_EQ(chain.run("owned.x = 1 local before = owned:twice() owned = nil collectgarbage() "
                            "collectgarbage() return before"),
                  "80");
        EXPECT_EQ(PlainChain::collected, 1) << "a Lua-owned box with a peer goes to its class's collector";
    }

    // Variables given to the base after the classes were settled: both classes read them,
    // through the index event, with and without a peer.
    PlainChain chain;
    lua_State* L = chain.lua;
    // The read of leaf:value() settles ax.Leaf, and the second result proves it. Without this step
    // the test would not show that a settled class can change back.
    ASSERT_EQ(chain.run("local r = debug.getregistry() return leaf:value(), "
                        "rawget(r['ax.Leaf'], '__index') == r['ax.Leaf']"),
              "10|true");
    // axlua_variable works on the table at the top of the stack, so the metatable of ax.Base is
    // put there and popped afterwards.
    lua_getfield(L, LUA_REGISTRYINDEX, "ax.Base");
    axlua_variable(
        L, "size",
        [](lua_State* s) {
            // Adding 100 keeps a variable read apart from a method result: the values 1, 10 and 20
            // come back as 101, 110 and 120.
            lua_pushinteger(s, 100 + *static_cast<int*>(axlua_checkself(s, "ax.Base", "base_size")));
            return 1;
        },
        nullptr);
    lua_pop(L, 1);
    // The last result is false because ax.Leaf has to give up the direct table lookup once a class
    // above it has variables, which need a getter call. Methods and peer fields keep working as
    // before.
    EXPECT_EQ(chain.run("local r = debug.getregistry() return base.size, leaf.size, leaf2.size, leaf2.note, "
                        "leaf:twice(), rawget(r['ax.Leaf'], '__index') == r['ax.Leaf']"),
              "101|110|120|\"n\"|20|false");
    EXPECT_EQ(lua_gettop(L), 0);

    // A settled class put under a class with variables: it and the class under it read them.
    PlainChain moved;
    L = moved.lua;
    // Settles the classes first, as in the part above, but this time the change comes from a new
    // base class and not from a new variable.
    ASSERT_EQ(moved.run("return leaf:value()"), "10");
    axlua_usertype(L, "ax.Top");
    // The ax table is the module in which both classes below are registered, so it has to be on
    // top of the stack for them.
    lua_getglobal(L, "ax");
    axlua_cclass(L, "Top", "ax.Top", "", nullptr);
    axlua_beginmodule(L, "Top");
    axlua_variable(
        L, "depth",
        [](lua_State* s) {
            // Reads the box without a class check, so boxes of ax.Base and ax.Leaf are both
            // accepted as they come.
            lua_pushinteger(s, *static_cast<int*>(axlua_tousertype(s, 1, nullptr)));
            return 1;
        },
        nullptr);
    axlua_endmodule(L);
    // Registers ax.Base a second time, now with ax.Top as its base. Boxes pushed earlier keep
    // their metatable and so must see the longer chain.
    axlua_cclass(L, "Base", "ax.Base", "ax.Top", nullptr);
    lua_pop(L, 1);
    // ax.Leaf was not registered again and still finds depth two levels up, while its own twice()
    // goes on working.
    EXPECT_EQ(moved.run("return leaf.depth, leaf2.depth, base.depth, leaf:twice()"), "10|20|1|20");
    EXPECT_EQ(lua_gettop(L), 0);
}

} // namespace
