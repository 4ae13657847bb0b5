#include "engine/ui/EditBox.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ui/UiTextCustom.h"

#include <new>

// tabNextEditBox keeps its own shape: with exactly one argument that is nil or a node it
// links the box and returns the argument; anything else returns nothing and raises
// nothing. A node that is no edit box clears the link, since Tab can only move to a box.
int lua_ax_ui_EditBox_tabNextEditBox(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::ui::EditBox*>(
            axlua_checkself(L, "axui.EditBox", "lua_ax_ui_EditBox_tabNextEditBox"));
        if (lua_gettop(L) == 2)
        {
            void* box = nullptr;
            if (axbind::toObject(L, 2, "ax.Node", false, &box))
            {
                cobj->tabNextEditBox(dynamic_cast<ax::ui::EditBox*>(static_cast<ax::Node*>(box)));
                return 1;
            }
        }
        return 0;
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
