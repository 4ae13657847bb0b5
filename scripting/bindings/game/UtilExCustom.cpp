#include "scripting/bindings/game/UtilExCustom.h"

#include "engine/base/Geometry.h"
#include "scripting/lua/LuaValueConversions.h"

void size_to_luaval(lua_State* L, const UtilEx::WinSize& size)
{
    size_to_luaval(L, ax::Size(size.width, size.height));
}
