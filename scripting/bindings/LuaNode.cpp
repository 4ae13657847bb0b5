/*
 * Draws a node through a Lua function: draw looks up the handler stored for the node in the script
 * handler registry and calls it with the transform and the global z order. The node holds no
 * handler itself; the registry entry under LUA_NODE_DRAW is what draw shares with the two script
 * functions that store and remove it. The class has to be registered before the draw handler
 * functions, because those are only added to a class table that already exists.
 */
#include "scripting/bindings/LuaNode.h"

#include "engine/base/Mat4.h"
#include "scripting/bindings/AxBaseManual.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include <new>

LuaNode* LuaNode::create()
{
    auto* node = new (std::nothrow) LuaNode();
    if (node == nullptr)
        return nullptr;
    node->init();
    // The autorelease pool takes the creating reference, so a native caller that keeps the node
    // has to retain it.
    node->autorelease();
    return node;
}

LuaNode::~LuaNode() = default;

void LuaNode::draw(ax::Renderer* /*renderer*/, const ax::Mat4& transform, uint32_t /*flags*/)
{
    const int handler = ax::ScriptHandlerMgr::getInstance()->getObjectHandler(
        this, ax::ScriptHandlerMgr::HandlerType::LUA_NODE_DRAW);
    // 0 means no handler is stored; the table is not built for such a node.
    if (handler == 0)
        return;
    ax::LuaStack* stack = axmanual::luaStack("LuaNode::draw");
    if (stack == nullptr)
        return;
    lua_State* L = stack->getLuaState();
    // The top is restored rather than the stack emptied: a script may be drawing from
    // inside a binding whose own arguments are still on the stack.
    const int top = lua_gettop(L);
    lua_createtable(L, 16, 0);
    // Lua lists start at 1: m[0] goes to key 1 and m[15] to key 16. The number is on top while it
    // is stored, which puts the table at -2.
    for (int i = 0; i < 16; ++i)
    {
        lua_pushnumber(L, static_cast<lua_Number>(transform.m[i]));
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushnumber(L, static_cast<lua_Number>(getGlobalZOrder()));
    // The 2 arguments are the matrix table, then the z order.
    stack->executeFunctionByHandler(handler, 2);
    lua_settop(L, top);
}

namespace
{

int luaNodeCreate(lua_State* L)
{
    axlua_Error err;
    // In ax.LuaNode:create() index 1 is the class table, not an instance, hence isusertable here
    // and isusertype in the handler functions.
    if (!axlua_isusertable(L, 1, "ax.LuaNode", 0, &err) || !axlua_isnoobj(L, 2, &err))
    {
        axlua_error(L, "#ferror in function 'create'.", &err);
        return 0;
    }
    axbind::pushObject(L, LuaNode::create(), "ax.LuaNode");
    return 1;
}

int luaNodeRegisterScriptDrawHandler(lua_State* L)
{
    axlua_Error err;
    if (!axlua_isusertype(L, 1, "ax.LuaNode", 0, &err) ||
        !axluafix_isfunction(L, 2, "LUA_FUNCTION", 0, &err) || !axlua_isnoobj(L, 3, &err))
    {
        axlua_error(L, "#ferror in function 'registerScriptDrawHandler'.", &err);
        return 0;
    }
    auto* node = static_cast<LuaNode*>(axlua_tousertype(L, 1, nullptr));
    if (node == nullptr)
        return 0;
    const int handler = axluafix_ref_function(L, 2, 0);
    // Node and kind form the key that draw looks up, so both must match the ones used there.
    ax::ScriptHandlerMgr::getInstance()->addObjectHandler(node, handler,
                                                          ax::ScriptHandlerMgr::HandlerType::LUA_NODE_DRAW);
    return 0;
}

int luaNodeUnregisterScriptDrawHandler(lua_State* L)
{
    axlua_Error err;
    if (!axlua_isusertype(L, 1, "ax.LuaNode", 0, &err) || !axlua_isnoobj(L, 2, &err))
    {
        axlua_error(L, "#ferror in function 'unregisterScriptDrawhandler'.", &err);
        return 0;
    }
    auto* node = static_cast<LuaNode*>(axlua_tousertype(L, 1, nullptr));
    ax::ScriptHandlerMgr::getInstance()->removeObjectHandler(
        node, ax::ScriptHandlerMgr::HandlerType::LUA_NODE_DRAW);
    return 0;
}

// Only boxes that Lua owns reach a collector; a node is counted, so its reference goes.
int luaNodeCollect(lua_State* L)
{
    if (auto* node = static_cast<LuaNode*>(axbind::collectedObject(L)))
        node->release();
    return 0;
}

} // namespace

int register_LuaNode_class(lua_State* L)
{
    if (L == nullptr)
        return 0;
    axlua_open(L);
    axlua_usertype(L, "ax.LuaNode");
    // The global table, ax and LuaNode are opened in turn and closed by three endmodule calls, so
    // create lands in ax.LuaNode.
    axlua_module(L, nullptr, 0);
    axlua_beginmodule(L, nullptr);
    axlua_module(L, "ax", 0);
    axlua_beginmodule(L, "ax");
    axlua_cclass(L, "LuaNode", "ax.LuaNode", "ax.Node", luaNodeCollect);
    axlua_beginmodule(L, "LuaNode");
    axlua_function(L, "create", axrow::guarded<luaNodeCreate>);
    axlua_endmodule(L);
    axlua_endmodule(L);
    axlua_endmodule(L);
    return 0;
}

int register_LuaNode_draw_handlers(lua_State* L)
{
    if (L == nullptr)
        return 0;
    axmanual::addFunctions(
        L, "ax.LuaNode",
        {
            {"registerScriptDrawHandler", axrow::guarded<luaNodeRegisterScriptDrawHandler>},
            {"unregisterScriptDrawHandler", axrow::guarded<luaNodeUnregisterScriptDrawHandler>},
        });
    return 1;
}
