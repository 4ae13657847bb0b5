#include "engine/renderer/Renderer.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/CustomBindings.h"

#include <new>

// The engine hands the pixels to the callback it is given and calls it, so it needs a
// callable one; no script value converts to that callback. After the count and the target
// are checked, the call raises its invalid-arguments text and reads nothing.
int lua_ax_base_Renderer_readPixels(lua_State* L)
{
    try
    {
        auto* cobj =
            static_cast<ax::Renderer*>(axlua_checkself(L, "ax.Renderer", "lua_ax_base_Renderer_readPixels"));
        (void)cobj;
        const int argc = lua_gettop(L) - 1;
        if (argc == 2)
        {
            void* target = nullptr;
            (void)axbind::toObject(L, 2, "axb.RenderTarget", false, &target);
            axbind::raiseInvalidArguments(L, "lua_ax_base_Renderer_readPixels");
        }
        axbind::raiseMemberCount(L, "ax.Renderer:readPixels", argc, 2);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
