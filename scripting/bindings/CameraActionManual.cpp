// Hand-written bindings of the camera and grid actions: ActionCamera:reverse,
// GridAction:reverse and OrbitCamera:sphericalRadius.
#include "engine/2d/ActionCamera.h"
#include "engine/2d/GridAction.h"
#include "engine/2d/OrbitCamera.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/axlua.h"

#include <lua.hpp>

namespace axmanual
{

namespace
{

int actionCameraManualReverse(lua_State* L)
{
    auto* action =
        static_cast<ax::ActionCamera*>(axlua_checkself(L, "ax.ActionCamera", "axlua_ActionCamera_reverse"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W1, "ax.ActionCamera:reverse", argc, 0);
    axbind::pushObject(L, action->reverse(), "ax.ActionCamera");
    return 1;
}

// A grid action reverses into a time-reversed copy of itself, which has no Lua class of its
// own: it reaches the script as "ax.GridAction".
int gridActionManualReverse(lua_State* L)
{
    auto* action =
        static_cast<ax::GridAction*>(axlua_checkself(L, "ax.GridAction", "axlua_GridAction_reverse"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W1, "ax.GridAction:reverse", argc, 0);
    axbind::pushObject(L, action->reverse(), "ax.GridAction");
    return 1;
}

// The three numbers are the out-parameters' initial values; the camera writes all three.
int orbitCameraManualSphericalRadius(lua_State* L)
{
    auto* camera = static_cast<ax::OrbitCamera*>(
        axlua_checkself(L, "ax.OrbitCamera", "axlua_OrbitCamera_sphericalRadius"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 3)
        raiseCount(L, CountText::W1, "ax.OrbitCamera:sphericalRadius", argc, 3);
    float values[3];
    for (int i = 0; i < 3; ++i)
        values[i] = static_cast<float>(lua_tonumber(L, 2 + i));
    camera->sphericalRadius(&values[0], &values[1], &values[2]);
    for (float value : values)
        lua_pushnumber(L, value);
    return 3;
}

} // namespace

void registerCameraActionManual(lua_State* L)
{
    addFunctions(L, "ax.ActionCamera", {{"reverse", axrow::guarded<actionCameraManualReverse>}});
    addFunctions(L, "ax.GridAction", {{"reverse", axrow::guarded<gridActionManualReverse>}});
}

void registerOrbitCameraManual(lua_State* L)
{
    addFunctions(L, "ax.OrbitCamera",
                 {{"sphericalRadius", axrow::guarded<orbitCameraManualSphericalRadius>}});
}

} // namespace axmanual
