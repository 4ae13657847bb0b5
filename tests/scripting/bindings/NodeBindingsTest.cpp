// ax.Object, ax.Node and ax.Component from scripts: counts, forms and defaults, numbers,
// pushes, chaining and receivers, one case table.
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/scripting/bindings/Probe.h"

#include "engine/2d/Component.h"
#include "engine/2d/Node.h"
#include "engine/2d/ProtectedNode.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{

using vorn::test::BindingState;

// One row of the table: a Lua chunk and the exact text its result must have. Rows are independent,
// since ScriptCases builds a new Lua state and new objects for each, so a row can be added, moved
// or removed without touching its neighbours. A chunk has to build whatever it needs from the
// globals alone and must return a value.
struct ScriptCase
{
    // Run as a whole chunk, so it may hold several statements before its return. Where an error is
    // the expected result, the chunk catches it with pcall, and select(2, ...) drops the false
    // status and keeps the message. Methods are then passed as plain functions with the receiver
    // as an explicit argument, which is how a wrong receiver or none can be tried. The count in a
    // message leaves the receiver out: pcall(n.addChild, n, c, 'x') reports 2, and
    // pcall(ax.Node.create), called with nothing at all, reports -1.
    const char* code;
    // Compared character for character, so the trailing space and newline of an error message
    // count, and so does the number subtype: a float 4 reads "4.0" while an integer 12 reads "12".
    // Narrowed values are written as they come back: opacity 300 is kept in one byte, 300 - 256 =
    // 44, and returns as the float "44.0"; a colour's g of -1 wraps to 255. In the anchor point
    // row p.x = 5 stores a Lua integer, so p[1] and p.width read "5" while the untouched y still
    // reads "0.0".
    const char* expected;
};

// Globals of every case: n a node, c a second node, k a component; light(x) a light userdata
// holding the address of the node.
const ScriptCase kNodeCases[] = {
    // addChild: the tag form is tried before the name form and takes numeric strings.
    {"n:addChild(c, 0, '12') return c:getTag() .. ' ' .. math.type(c:getTag())", "12 integer"},
    {"n:addChild(c, 0, 'hero') return c:getName() .. ' ' .. c:getTag()", "hero -1"},
    {"n:addChild(c, 4) return c:getLocalZOrder() .. ' ' .. n:getChildrenCount()", "4.0 1.0"},
    {"n:addChild(c) return c:getParent() == n", "true"},
    {"return select(2, pcall(n.addChild, n, c, 'x'))",
     "ax.Node:addChild has wrong number of arguments: 2, was expecting 3 \n"},
    {"return select(2, pcall(n.addChild, n, 42, 1))",
     "ax.Node:addChild has wrong number of arguments: 2, was expecting 3 \n"},
    {"return select(2, pcall(n.addChild, n, c, 1, 2, 3))",
     "ax.Node:addChild has wrong number of arguments: 4, was expecting 3 \n"},
    // removeFromParent and removeAllChildren join two operations under one name.
    {"n:addChild(c) c:removeFromParent() return n:getChildrenCount()", "0.0"},
    {"n:addChild(c) c:removeFromParent(false) return tostring(c:getParent())", "nil"},
    {"n:addChild(c) return select(2, pcall(c.removeFromParent, c, 1))",
     "ax.Node:removeFromParent has wrong number of arguments: 1, was expecting 0 \n"},
    {"n:addChild(c) n:removeAllChildren(true) return n:getChildrenCount()", "0.0"},
    {"return select(2, pcall(n.removeAllChildren, n, 'yes'))",
     "ax.Node:removeAllChildren has wrong number of arguments: 1, was expecting 0 \n"},
    // One operation with a default.
    {"n:addChild(c) return select(2, pcall(n.removeChild, n, c, 5))",
     "invalid arguments in function 'lua_ax_base_Node_removeChild'"},
    {"n:addChild(c) n:removeChild(c, nil) return n:getChildrenCount()", "0.0"},
    {"return select(2, pcall(n.removeChild, n))",
     "ax.Node:removeChild has wrong number of arguments: 0, was expecting 1 \n"},
    {"n:addChild(c, 0, 9) n:removeChildByTag(9) return n:getChildrenCount()", "0.0"},
    {"n:addChild(c, 0, 'x') n:removeChildByName('x', false) return n:getChildrenCount()", "0.0"},
    {"return select(2, pcall(n.setCameraMask, n, 2, 'no'))",
     "invalid arguments in function 'lua_ax_base_Node_setCameraMask'"},
    {"n:addChild(c) n:setCameraMask(4) return c:getCameraMask()", "4.0"},
    {"n:addChild(c) n:setCameraMask(4, false) return c:getCameraMask()", "1.0"},
    // Overloads of setPosition and setScale.
    {"n:setPosition(10, 20) return n:getPositionX() .. ' ' .. n:getPositionY()", "10.0 20.0"},
    {"n:setPosition({x = 1, y = 2}) return n:getPositionX() .. ' ' .. n:getPositionY()", "1.0 2.0"},
    {"n:setPosition({width = 3, height = 4}) return n:getPositionX() .. ' ' .. n:getPositionY()", "3.0 4.0"},
    {"return select(2, pcall(n.setPosition, n, 'x', 1))",
     "ax.Node:setPosition has wrong number of arguments: 2, was expecting 1 \n"},
    {"return select(2, pcall(n.setPosition, n))",
     "ax.Node:setPosition has wrong number of arguments: 0, was expecting 1 \n"},
    {"n:setScale(2) return n:getScaleX() .. ' ' .. n:getScaleY()", "2.0 2.0"},
    {"n:setScale(2, 3) return n:getScaleX() .. ' ' .. n:getScaleY()", "2.0 3.0"},
    // Numbers: floats except getTag; conversions of setTag.
    {"n:setLocalZOrder(3) return math.type(n:getLocalZOrder()) .. ' ' .. tostring(n:getLocalZOrder())",
     "float 3.0"},
    {"n:setTag(3) return math.type(n:getTag()) .. ' ' .. tostring(n:getTag())", "integer 3"},
    {"n:setTag(2.9) return n:getTag()", "2"},
    {"n:setTag(-2.9) return n:getTag()", "-2"},
    {"n:setTag(3e10) return n:getTag()", "-2147483648"},
    {"n:setTag(0/0) return n:getTag()", "-2147483648"},
    {"n:setTag('7') return n:getTag()", "7"},
    {"return select(2, pcall(n.setTag, n, {}))", "invalid arguments in function 'lua_ax_base_Node_setTag'"},
    {"n:setOpacity(300) return n:getOpacity()", "44.0"},
    {"n:stopActionsByFlags(-1) return 'ok'", "ok"},
    {"n:setColor({r = 300, g = -1, b = 12.7}) local col = n:getColor() return col.r .. ' ' .. col.g .. ' ' "
     ".. col.b",
     "44.0 255.0 12.0"},
    // Points: arrays that answer to x, y, width and height and convert back.
    {"local p = n:getAnchorPoint() p.x = 5 return p[1] .. ' ' .. p.width .. ' ' .. p.y", "5 5 0.0"},
    {"local p = n:convertToWorldSpace({x = 1, y = 2}) return p.x .. ' ' .. p.y", "1.0 2.0"},
    {"n:setPosition3D({x = 1, y = 2, z = 3}) local p = n:getPosition3D() return p.z .. ' ' .. p[3]",
     "3.0 3.0"},
    {"return #n:getNodeToWorldTransform() .. ' ' .. n:getNodeToWorldTransform()[16]", "16 1.0"},
    {"return select(2, pcall(n.setNodeToParentTransform, n, {1, 2, 3}))",
     "invalid arguments in function 'lua_ax_base_Node_setNodeToParentTransform'"},
    {"local t = n:getNodeToParentAffineTransform() return t.a .. ' ' .. t.tx", "1.0 0.0"},
    {"n:addChild(c) local t = c:getNodeToParentAffineTransform(n) return t.d", "1.0"},
    {"local r = n:getBoundingBox() return r.x .. ' ' .. r.width", "0.0 0.0"},
    {"n:setName('a\\0b') return #n:getName()", "3"},
    {"return n:getDescription()", "<Node | Tag = -1"},
    // Pushes: one userdata per object, subclasses under their own class, dense arrays.
    {"n:addChild(c) return c:getParent() == n and n:getChildren()[1] == c", "true"},
    {"return #n:getChildren()", "0"},
    {"n:addChild(ax.ProtectedNode:create()) return getmetatable(n:getChildren()[1]) == "
     "debug.getregistry()['ax.ProtectedNode']",
     "true"},
    {"return getmetatable(ax.Node:create()) == debug.getregistry()['ax.Node']", "true"},
    {"return tostring(n:getParent()) .. ' ' .. tostring(n:getChildByTag(5)) .. ' ' .. "
     "tostring(n:getChildByName('x'))",
     "nil nil nil"},
    {"n:addChild(c, 0, 'kid') return n:getChildByName('kid') == c and n:getChildByTag(-1) == c", "true"},
    // Components.
    {"k:setName('comp') return n:addComponent(k) and n:getComponent('comp') == k and k:getOwner() == n",
     "true"},
    {"k:setName('comp') n:addComponent(k) return tostring(n:removeComponent('comp')) .. ' ' .. "
     "tostring(n:removeComponent('comp'))",
     "true false"},
    {"return n:addComponent(nil)", "false"},
    {"return k:isEnabled() and k:init()", "true"},
    {"k:setEnabled(false) return k:isEnabled()", "false"},
    {"k:setName(7) return k:getName() .. ' ' .. type(k:getName())", "7 string"},
    {"k:setOwner(n) return k:getOwner() == n", "true"},
    {"return getmetatable(ax.Component:create()) == debug.getregistry()['ax.Component']", "true"},
    {"return k:update(0.5) == k and k:onAdd() == k and k:onRemove() == k", "true"},
    // Reference counting.
    {"local before = n:getReferenceCount() n:retain() local after = n:getReferenceCount() n:release() "
     "return before .. ' ' .. after .. ' ' .. n:getReferenceCount()",
     "2.0 3.0 2.0"},
    // Chaining and statics.
    {"n:setVisible(false):setTag(3) return tostring(n:isVisible()) .. ' ' .. n:getTag()", "false 3"},
    {"return ax.Node:getAttachedNodeCount()", "0.0"},
    {"return select(2, pcall(ax.Node.create))",
     "ax.Node:create has wrong number of arguments: -1, was expecting 0\n "},
    {"return select(2, pcall(ax.Node.new, ax.Node, 1))",
     "ax.Node:Node has wrong number of arguments: 1, was expecting 0 \n"},
    {"return ax.Node.create == n.create", "true"},
    {"return n:init() and n:initLayer()", "true"},
    // Callbacks and results without conversion.
    {"return n:setOnEnterCallback(print) == n", "true"},
    {"return n:getOnExitTransitionDidStartCallback() == n", "true"},
    {"return select(2, pcall(n.setOnExitCallback, n))",
     "ax.Node:setOnExitCallback has wrong number of arguments: 0, was expecting 1 \n"},
    // A ".c_instance" table stands for its node, and the setter returns the node.
    {"local t = {['.c_instance'] = n} return n.setTag(t, 5) == n and n:getTag() == 5", "true"},
    // Receivers that are not live nodes.
    {"return select(2, pcall(n.getTag, nil))", "invalid 'cobj' in function 'lua_ax_base_Node_getTag'"},
    {"return select(2, pcall(n.getTag))", "invalid 'cobj' in function 'lua_ax_base_Node_getTag'"},
    {"return select(2, pcall(n.setTag, 3, 4))", "invalid 'cobj' in function 'lua_ax_base_Node_setTag'"},
    {"return select(2, pcall(n.setTag, 'node', 4))", "invalid 'cobj' in function 'lua_ax_base_Node_setTag'"},
    {"return select(2, pcall(n.setTag, {}, 4))", "invalid 'cobj' in function 'lua_ax_base_Node_setTag'"},
    {"return select(2, pcall(n.setTag, light(), 4))", "invalid 'cobj' in function 'lua_ax_base_Node_setTag'"},
    {"return select(2, pcall(n.setTag, k, 4))", "invalid 'cobj' in function 'lua_ax_base_Node_setTag'"},
    {"return select(2, pcall(n.removeFromParent, k))",
     "invalid 'cobj' in function 'lua_ax_base_Node_removeFromParent'"},
    {"return select(2, pcall(k.setName, n, 'x'))",
     "invalid 'cobj' in function 'lua_ax_base_Component_setName'"},
    {"return select(2, pcall(n.retain, 5))", "invalid 'cobj' in function 'lua_ax_base_Object_retain'"},
    // Program states: the backend's class is not registered here, so only nil passes.
    {"return n:setProgramState(nil)", "false"},
    {"return select(2, pcall(n.setProgramState, n, {}))",
     "ax.Node:setProgramState has wrong number of arguments: 1, was expecting 1 \n"},
    {"return tostring(n:getProgramState())", "nil"},
    {"return n:updateProgramStateTexture(nil) == n", "true"},
    {"return select(2, pcall(n.setProgramStateWithRegistry, n, 1))",
     "ax.Node:setProgramStateWithRegistry has wrong number of arguments: 1, was expecting 2 \n"},
    {"return select(2, pcall(n.setProgramStateWithRegistry, n, {}, nil))",
     "invalid arguments in function 'lua_ax_base_Node_setProgramStateWithRegistry'"},
};

// Lua C function behind light(). It ignores its arguments and looks up the global n at the time of
// the call, so a chunk that reassigned n would get the new value's address. The result has no node
// metatable of its own, which is what the receiver row needs to see it rejected with the 'cobj'
// message.
int pushLight(lua_State* L)
{
    lua_getglobal(L, "n");
    // The address is read from index -1 before the push moves the top. For a full userdata
    // lua_touserdata gives the address of its block, for a light one the pointer itself, and for
    // anything else NULL.
    lua_pushlightuserdata(L, lua_touserdata(L, -1));
    // Two values are on the stack here, n and the light userdata. Returning 1 hands over only the
    // top one, and Lua discards n beneath it.
    return 1;
}

// Runs every row against its own state and objects. The check is an EXPECT, not an ASSERT, so a
// failing row is reported and the loop goes on to its own cleanup and the remaining rows.
TEST(NodeBindings, ScriptCases)
{
    // Declared outside the loop, so one capture spans all the rows. No row is judged by it; the
    // verdict rests on the returned text.
    vorn::test::LogCapture log;
    for (const ScriptCase& c : kNodeCases)
    {
        // A new state for each row keeps globals, metatable changes and cached userdata of one
        // chunk from reaching the next. It is destroyed at the end of the loop body, after the
        // cleanup calls below.
        BindingState state;
        ax::Node* n = ax::Node::create();
        // Neither the child nor the component is retained here. They live on the count that
        // create() leaves to the autorelease pool, plus whatever a chunk adds by attaching them.
        ax::Node* child = ax::Node::create();
        ax::Component* k = ax::Component::create();
        // The reference counting row depends on this call: 1 from create() plus 1 here gives its
        // first "2.0", then 3 after the script's retain and 2 after its release. It also shows
        // that handing n to Lua adds no count.
        n->retain();
        // The class name is the same key that the metatable rows look up in the registry. Rows
        // such as c:getParent() == n hold only if a getter pushes the very userdata stored here,
        // since the comparison is by identity.
        state.setGlobal("n", n, "ax.Node");
        state.setGlobal("c", child, "ax.Node");
        state.setGlobal("k", k, "ax.Component");
        lua_register(state.L(), "light", pushLight);
        // The chunk is the failure message, because rows carry no name of their own.
        EXPECT_EQ(state.run(c.code), c.expected) << c.code;
        // Many chunks leave c or another child attached. Detaching them drops the count the parent
        // held on each.
        n->removeAllChildren();
        // Pairs with the retain above and leaves the count from create() to the pool.
        n->release();
    }
}

// The setter does not insist on a function: given 42 it still returns the node for chaining, and
// the callback installed from C++ is gone afterwards.
TEST(NodeBindings, CallbackSetterClearsANativeCallback)
{
    BindingState state;
    ax::Node* n = ax::Node::create();
    bool ran = false;
    // Captures a local by reference, so the flag records whether the old callback ran at any point
    // while it was being replaced.
    n->setOnEnterCallback([&ran] { ran = true; });
    state.setGlobal("n", n, "ax.Node");
    EXPECT_EQ(state.run("return n:setOnEnterCallback(42) == n"), "true");
    // The cast is needed because the callback's conversion to bool is explicit.
    EXPECT_FALSE(static_cast<bool>(n->getOnEnterCallback()));
    EXPECT_FALSE(ran);
}

// The array a script gets from getChildren may be shorter than the node's own child list: a child
// whose class has no registered binding is skipped and the later ones move up, so a C++ child
// index cannot be used as a Lua index.
TEST(NodeBindings, ChildrenArrayLeavesOutUnregisteredClasses)
{
    BindingState state;
    ax::Node* n = ax::Node::create();
    // Made with new, so it starts with a count of 1 owned by this test and is not in the
    // autorelease pool, unlike the nodes from create().
    auto* unbound = new vorn::test::Unbound();
    ax::Node* a = ax::Node::create();
    a->setName("a");
    // Held as a plain node pointer but really a registered subclass, so it must stay in the array.
    ax::Node* b = ax::ProtectedNode::create();
    b->setName("b");
    n->addChild(a);
    // Placed between the two bound children on purpose for the check: a skipped slot left as nil
    // would put b at index 3, and t[2]:getName() would raise an error.
    n->addChild(unbound);
    n->addChild(b);
    // Has to come after addChild. The count goes 1, 2, then back to 1, which leaves the parent as
    // owner; releasing first would take it to 0 and destroy the child before it was added.
    unbound->release();
    state.setGlobal("n", n, "ax.Node");
    // Three children go in and two come out: #t is 2, a stays first, b moves from third to second,
    // and t[3] is nil.
    EXPECT_EQ(
        state.run(
            "local t = n:getChildren() return #t .. ' ' .. t[1]:getName() .. ' ' .. t[2]:getName() .. ' ' "
            ".. tostring(t[3])"),
        "2 a b nil");
}

} // namespace
