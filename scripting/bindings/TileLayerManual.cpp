// Hand-written binding of the tile layer: FastTMXLayer:getTileGIDAt, which answers the gid
// and the cell's flip flags.
//
// - getTileGIDAt(position) returns the gid and 0; getTileGIDAt(position, flags) returns the
//   gid and the cell's flags (the flags argument is the initial value of the in-out place).
// - A position (or flags) that cannot be read returns nothing; a cell outside the layer
//   gives 0 and 0 with the layer's own log line.
#include "engine/2d/FastTMXLayer.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"

#include "lauxlib.h"

#include <cstdint>

namespace axmanual
{

namespace
{

int fastTMXLayerManualGetTileGIDAt(lua_State* L)
{
    auto* layer = static_cast<ax::FastTMXLayer*>(
        axlua_checkself(L, "ax.FastTMXLayer", "axlua_FastTMXLayer_getTileGIDAt"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 1 && argc != 2)
        raiseCount(L, CountText::W1, "ax.FastTMXLayer:getTileGIDAt", argc, 1);
    ax::Vec2 position;
    if (!luaval_to_vec2(L, 2, &position, "axlua_FastTMXLayer_getTileGIDAt"))
        return 0;
    uint32_t gid = 0;
    uint32_t flags = 0;
    if (argc == 2)
    {
        if (!luaval_to_uint32(L, 3, &flags, "axlua_FastTMXLayer_getTileGIDAt"))
            return 0;
        gid = layer->getTileGIDAt(position, &flags);
    }
    else
    {
        gid = layer->getTileGIDAt(position);
    }
    lua_pushinteger(L, static_cast<lua_Integer>(gid));
    lua_pushinteger(L, static_cast<lua_Integer>(flags));
    return 2;
}

} // namespace

void registerFastTMXLayerManual(lua_State* L)
{
    addFunctions(L, "ax.FastTMXLayer", {{"getTileGIDAt", axrow::guarded<fastTMXLayerManualGetTileGIDAt>}});
}

} // namespace axmanual
