#include "engine/2d/Node.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/CustomBindings.h"

#include <new>

// setParent stays the engine's plain link, except that a script cannot close a parent loop
// with it (the node itself, or a parent below it): every walk up the tree would follow that
// loop. The refused link writes one line and changes nothing.
int lua_ax_base_Node_setParent(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::Node*>(axlua_checkself(L, "ax.Node", "lua_ax_base_Node_setParent"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            void* parentBox = nullptr;
            if (!axbind::toObject(L, 2, "ax.Node", false, &parentBox))
            {
                axbind::raiseInvalidArguments(L, "lua_ax_base_Node_setParent");
            }
            auto* parent = static_cast<ax::Node*>(parentBox);
            if (!ax::Node::refuseLoop(parent, cobj, "ax.Node:setParent"))
                cobj->setParent(parent);
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.Node:setParent", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
