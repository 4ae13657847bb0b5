#include "engine/2d/TMXTileAnimTask.h"
#include "engine/2d/FastTMXLayer.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/TransitionParticleTileCustom.h"

#include <cstdint>
#include <new>

namespace
{

// A task needs the engine's tile-animation description, which has no Lua form: with three or
// four arguments the layer, the tile coordinate and the flags are converted and the call
// raises its invalid-arguments text all the same; scripts get tasks from a layer's manager.
[[noreturn]] void tmxTileAnimTaskRefuse(lua_State* L, const char* function, int argc)
{
    void* layer = nullptr;
    ax::Vec2 position;
    uint32_t flags = 0;
    bool ok = axbind::toObject(L, 2, "ax.FastTMXLayer", false, &layer);
    ok = luaval_to_vec2(L, 4, &position, function) && ok;
    if (argc == 4)
        ok = luaval_to_uint32(L, 5, &flags, function) && ok;
    (void)ok;
    axbind::raiseInvalidArguments(L, function);
}

// The constructor and the static create differ only in their names and count texts.
int tmxTileAnimTaskBinding(lua_State* L, const char* function, const char* message, bool isStatic)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 3 || argc == 4)
            tmxTileAnimTaskRefuse(L, function, argc);
        if (isStatic)
            axbind::raiseStaticCount(L, message, argc, 3);
        axbind::raiseMemberCount(L, message, argc, 3);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

} // namespace

int lua_ax_base_TMXTileAnimTask_constructor(lua_State* L)
{
    return tmxTileAnimTaskBinding(L, "lua_ax_base_TMXTileAnimTask_constructor",
                                  "ax.TMXTileAnimTask:TMXTileAnimTask", false);
}

int lua_ax_base_TMXTileAnimTask_create(lua_State* L)
{
    return tmxTileAnimTaskBinding(L, "lua_ax_base_TMXTileAnimTask_create", "ax.TMXTileAnimTask:create", true);
}
