#include "engine/ui/RichText.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/RichTextLink.h"
#include "scripting/bindings/ui/UiTextCustom.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axluafix.h"

#include <new>

// setOpenUrlHandler stores its one argument as a handler (a value that is no function gives
// handler 0) and installs the link callback. Each call registers a further custom handler
// of the rich text: the earlier ones stay until the rich text goes.
int lua_ax_ui_RichText_setOpenUrlHandler(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::ui::RichText*>(
            axlua_checkself(L, "axui.RichText", "lua_ax_ui_RichText_setOpenUrlHandler"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            const int handler = axluafix_ref_function(L, 2, 0);
            cobj->setOpenUrlHandler(RichTextLink(cobj, handler));
            if (handler != 0)
                ax::ScriptHandlerMgr::getInstance()->addCustomHandler(cobj, handler);
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "axui.RichText:setOpenUrlHandler", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
