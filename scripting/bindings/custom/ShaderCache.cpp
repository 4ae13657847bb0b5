#include "engine/renderer/backend/ShaderCache.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/CustomBindings.h"

#include <new>

// The shader cache reaches Lua as a plain pointer that Lua does not own: its boxes are
// emptied before the engine deletes it, so a box fetched earlier raises the receiver text.
int lua_ax_base_ShaderCache_destroyInstance(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            axlua_dropboxes(L, "axb.ShaderCache");
            ax::backend::ShaderCache::destroyInstance();
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseStaticCount(L, "axb.ShaderCache:destroyInstance", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
