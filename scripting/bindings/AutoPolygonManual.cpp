// The automatic polygon's generator, whose result is a polygon information value that Lua
// owns.
//
// - generatePolygon copies the engine's result into a new object, pushed and marked for
//   collection; the ".collector" of ax.AutoPolygon deletes an automatic polygon box that Lua
//   owns.
// - Arguments that do not read raise the axlua "invalid arguments" error.
#include "engine/2d/AutoPolygon.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/base/Geometry.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"

#include "lauxlib.h"

#include <memory>
#include <string_view>
#include <typeinfo>

namespace
{

using axmanual::CountText;
using axmanual::raiseCount;

constexpr const char* kAutoPolygonGenerate = "axlua_AutoPolygon_generatePolygon";

int autoPolygonManualGeneratePolygon(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc < 1 || argc > 4)
        raiseCount(L, CountText::W3, "ax.AutoPolygon:generatePolygon", argc, 1);
    std::string_view filename;
    if (!luaval_to_std_string_view(L, 2, &filename))
        axbind::raiseInvalidArguments(L, kAutoPolygonGenerate);
    ax::Rect rect;
    double epsilon = 2.0;
    double threshold = 0.05;
    if (argc >= 2 && !luaval_to_rect(L, 3, &rect))
        axbind::raiseInvalidArguments(L, kAutoPolygonGenerate);
    if (argc >= 3 && !luaval_to_number(L, 4, &epsilon))
        axbind::raiseInvalidArguments(L, kAutoPolygonGenerate);
    if (argc >= 4 && !luaval_to_number(L, 5, &threshold))
        axbind::raiseInvalidArguments(L, kAutoPolygonGenerate);
    auto info = std::make_unique<ax::PolygonInfo>(ax::AutoPolygon::generatePolygon(
        filename, rect, static_cast<float>(epsilon), static_cast<float>(threshold)));
    axbind::pushPlainObject(L, info.get(), typeid(ax::PolygonInfo), "ax.PolygonInfo");
    // The box holds it from here; the collector deletes it.
    info.release();
    axlua_register_gc(L, lua_gettop(L));
    return 1;
}

int autoPolygonManualCollect(lua_State* L)
{
    delete static_cast<ax::AutoPolygon*>(axbind::collectedObject(L));
    return 0;
}

} // namespace

namespace axmanual
{

void registerAutoPolygonManual(lua_State* L)
{
    addFunctions(L, "ax.AutoPolygon",
                 {{"generatePolygon", axrow::guarded<autoPolygonManualGeneratePolygon>}});
    // The collector goes where a plain read of the registry finds the class table.
    lua_getfield(L, LUA_REGISTRYINDEX, "ax.AutoPolygon");
    if (lua_istable(L, -1))
    {
        lua_pushliteral(L, ".collector");
        lua_pushcfunction(L, autoPolygonManualCollect);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

} // namespace axmanual
