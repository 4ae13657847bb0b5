// ax.Scene and ax.ProtectedNode from scripts, one case table.
#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/2d/Node.h"
#include "engine/2d/ProtectedNode.h"
#include "engine/2d/Scene.h"

#include <gtest/gtest.h>

namespace
{

using vorn::test::BindingState;

// One row pairs a Lua chunk with the text its result must produce. Rows that expect a failure wrap
// the call in pcall and keep its second result with select(2, ...), which turns the raised message
// into an ordinary value to compare.
struct ScriptCase
{
    // The pcall rows pass the receiver by hand, and it is left out of the reported argument count:
    // pcall(p.addProtectedChild, p, c, 'x') must report 2, and the same call with p alone must
    // report 0.
    const char* code;
    // Number formatting and trailing whitespace count. In "5.0 1 0.0" the z order and the children
    // count arrive as floats, while the # operator gives an integer. The createWithSize message
    // ends in a newline and then a space, the other argument-count messages in a space and then a
    // newline.
    const char* expected;
};

// Globals: p a protected node, c a node, s a scene made by create.
const ScriptCase kCases[] = {
    {"p:addProtectedChild(c, 5) return c:getLocalZOrder() .. ' ' .. #p:getProtectedChildren() .. ' ' .. "
     "p:getChildrenCount()",
     "5.0 1 0.0"},
    {"p:addProtectedChild(c, 1, 7) return p:getProtectedChildByTag(7) == c", "true"},
    {"c:setName('guard') p:addProtectedChild(c) return p:getProtectedChildByName('guard') == c", "true"},
    {"return tostring(p:getProtectedChildByTag(7)) .. ' ' .. tostring(p:getProtectedChildByName('x'))",
     "nil nil"},
    {"return select(2, pcall(p.addProtectedChild, p, c, 'x'))",
     "ax.ProtectedNode:addProtectedChild has wrong number of arguments: 2, was expecting 3 \n"},
    {"return select(2, pcall(p.addProtectedChild, p))",
     "ax.ProtectedNode:addProtectedChild has wrong number of arguments: 0, was expecting 3 \n"},
    {"p:addProtectedChild(c) p:removeProtectedChild(c) return #p:getProtectedChildren()", "0"},
    {"p:addProtectedChild(c) p:removeProtectedChild(c, false) return #p:getProtectedChildren() .. ' ' .. "
     "tostring(c:getParent())",
     "0 nil"},
    {"return select(2, pcall(p.removeProtectedChild, p))",
     "ax.ProtectedNode:removeProtectedChild has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(p.removeProtectedChild, p, c, 'no'))",
     "invalid arguments in function 'lua_ax_base_ProtectedNode_removeProtectedChild'"},
    {"p:addProtectedChild(c, 0, 3) p:removeProtectedChildByTag(3) return #p:getProtectedChildren()", "0"},
    {"p:addProtectedChild(c) p:removeAllProtectedChildren() return #p:getProtectedChildren()", "0"},
    {"p:addProtectedChild(c) p:removeAllProtectedChildrenWithCleanup(false) return #p:getProtectedChildren()",
     "0"},
    {"p:addProtectedChild(c) p:reorderProtectedChild(c, 9) p:sortAllProtectedChildren() return "
     "c:getLocalZOrder()",
     "9.0"},
    {"return p:disableCascadeColor() == p and p:disableCascadeOpacity() == p", "true"},
    {"p:addProtectedChild(ax.ProtectedNode:create()) return getmetatable(p:getProtectedChildren()[1]) == "
     "debug.getregistry()['ax.ProtectedNode']",
     "true"},
    {"return getmetatable(ax.ProtectedNode:new()) == debug.getregistry()['ax.ProtectedNode']", "true"},
    {"return p:addChild(c) == p and p:getChildrenCount() == 1", "true"},
    // Scenes.
    {"return getmetatable(s) == debug.getregistry()['ax.Scene'] and s:getDefaultCamera() ~= nil", "true"},
    {"local n = ax.Scene:new() return tostring(n:getDefaultCamera())", "nil"},
    {"local n = ax.Scene:new() return tostring(n:initWithSize({x = 10, y = 20})) .. ' ' .. "
     "n:getContentSize().width",
     "true 10.0"},
    {"local n = ax.Scene:createWithSize({width = 4, height = 2}) return n:getContentSize().y", "2.0"},
    {"return select(2, pcall(ax.Scene.createWithSize, ax.Scene))",
     "ax.Scene:createWithSize has wrong number of arguments: 0, was expecting 1\n "},
    {"return select(2, pcall(s.render, s, nil, {}))",
     "invalid arguments in function 'lua_ax_base_Scene_render'"},
    {"local m = s:getNodeToWorldTransform() return select(2, pcall(s.render, s, nil, m))",
     "invalid arguments in function 'lua_ax_base_Scene_render'"},
    {"return select(2, pcall(s.render, s, c, {}))",
     "invalid arguments in function 'lua_ax_base_Scene_render'"},
    {"return select(2, pcall(s.render, s, nil, {}, {}))",
     "invalid arguments in function 'lua_ax_base_Scene_render'"},
    {"return select(2, pcall(s.render, s))",
     "ax.Scene:render has wrong number of arguments: 0, was expecting 2 \n"},
    {"return s:setCameraOrderDirty() == s", "true"},
    {"return s:onProjectionChanged(nil) == s", "true"},
    {"return select(2, pcall(s.onProjectionChanged, s, c))",
     "invalid arguments in function 'lua_ax_base_Scene_onProjectionChanged'"},
    {"return select(2, pcall(s.getDefaultCamera, p))",
     "invalid 'cobj' in function 'lua_ax_base_Scene_getDefaultCamera'"},
    {"return select(2, pcall(p.sortAllProtectedChildren, s))",
     "invalid 'cobj' in function 'lua_ax_base_ProtectedNode_sortAllProtectedChildren'"},
    {"s:addChild(c) return c:getScene() == s", "true"},
};

// The whole table runs in one test. EXPECT_EQ does not stop at a mismatch, so a single run reports
// each row that fails.
TEST(SceneBindings, ScriptCases)
{
    // Inside this loop c is the table row; the node that scripts see as c is held in child.
    for (const ScriptCase& c : kCases)
    {
        // A new state and new objects for each row keep globals, parents and z orders set by one
        // script away from the next. Rows can therefore be added or reordered freely, and counts
        // such as "exactly 1 protected child" start from zero.
        BindingState state;
        ax::ProtectedNode* p = ax::ProtectedNode::create();
        ax::Node* child = ax::Node::create();
        ax::Scene* s = ax::Scene::create();
        // The type names given here are what the metatable and receiver rows depend on: s must
        // carry the registry's 'ax.Scene' metatable, and calling s.getDefaultCamera on p must be
        // refused with an invalid 'cobj' message.
        state.setGlobal("p", p, "ax.ProtectedNode");
        state.setGlobal("c", child, "ax.Node");
        state.setGlobal("s", s, "ax.Scene");
        EXPECT_EQ(state.run(c.code), c.expected) << c.code;
        // Some scripts finish with c still attached to p or s. Both are emptied while the Lua
        // state is alive, because state is destroyed only at the end of the loop body.
        p->removeAllProtectedChildren();
        s->removeAllChildren();
    }
}

} // namespace
