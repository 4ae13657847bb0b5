#include "engine/2d/SpriteFrameCache.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/CustomBindings.h"

#include <new>

// The cache reaches Lua as a plain pointer that Lua does not own: its boxes are emptied
// before the engine deletes it, so a box fetched earlier raises the receiver text, and the
// next getInstance pushes a new box even when the new cache has the old address.
int lua_ax_base_SpriteFrameCache_destroyInstance(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            axlua_dropboxes(L, "ax.SpriteFrameCache");
            ax::SpriteFrameCache::destroyInstance();
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseStaticCount(L, "ax.SpriteFrameCache:destroyInstance", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
