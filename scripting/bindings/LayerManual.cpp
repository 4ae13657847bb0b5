// Layer switches kept for older scripts, and the layer multiplexer's argument list.
//
// - ax::Layer has no script touch, keypad or accelerometer switches: the names stay callable,
//   read their arguments and change nothing on the layer.
// - The keypad and accelerometer handlers are stored under (layer, kind 5 or 6) and stay until
//   the layer's handlers are removed; their unregister functions remove nothing.
// - LayerMultiplex:create takes its layers as arguments; a userdata that is not an engine
//   object raises, anything else that is not a node is skipped.
#include "engine/2d/Layer.h"
#include "engine/2d/LayerMultiplex.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include "lauxlib.h"

#include <vector>

namespace
{

using axmanual::CountText;
using axmanual::raiseCount;
using HandlerType = ax::ScriptHandlerMgr::HandlerType;

// Passes on the binding's function name for the receiver check. Callers that need just the check
// ignore the returned pointer.
ax::Layer* layerManualSelf(lua_State* L, const char* function)
{
    return static_cast<ax::Layer*>(axlua_checkself(L, "ax.Layer", function));
}

// The receiver check and the count of a member that takes exactly expected arguments.
void layerManualExpect(lua_State* L, const char* function, const char* name, int expected)
{
    // Checks the receiver before counting, so a call on the wrong object is reported as that and
    // not as a wrong count. The function name serves the first check, the Lua-style name the
    // second.
    layerManualSelf(L, function);
    const int argc = lua_gettop(L) - 1;
    if (argc != expected)
        raiseCount(L, CountText::W2, name, argc, expected);
}

int layerManualRegisterScriptTouchHandler(lua_State* L)
{
    // Called for its check alone. It cannot go through layerManualExpect, which takes one exact
    // count, while this function accepts one to four arguments.
    layerManualSelf(L, "axlua_Layer_registerScriptTouchHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc < 1 || argc > 4)
        raiseCount(L, CountText::W2, "ax.Layer:registerScriptTouchHandler", argc, 1);
    // Read as the old switch did; the layer has nothing to register them with.
    bool multiTouch = false;
    // The starting values stand in for arguments left out. With two arguments only multiTouch is
    // read, and priority stays 0 and swallow true.
    double priority = 0;
    bool swallow = true;
    // Argument n sits at stack index n + 1 because the layer itself is index 1, so the second
    // argument is read from index 3. The conversion results are not tested, so an argument of
    // another type does not end the call here.
    if (argc >= 2)
        luaval_to_boolean(L, 3, &multiTouch);
    if (argc >= 3)
        luaval_to_number(L, 4, &priority);
    if (argc >= 4)
        luaval_to_boolean(L, 5, &swallow);
    return 0;
}

int layerManualUnregisterScriptTouchHandler(lua_State* L)
{
    // The checks still run although nothing is removed, so a wrong receiver or a stray argument is
    // treated as in the other members.
    layerManualExpect(L, "axlua_Layer_unregisterScriptTouchHandler", "ax.Layer:unregisterScriptTouchHandler",
                      0);
    return 0;
}

// Shared by the keypad and accelerometer registrations, which differ only in their names and kind.
// Unlike the listener bindings, it sets no callback on the layer: the registry entry is the whole
// effect.
int layerManualStoreHandler(lua_State* L, const char* function, const char* name, HandlerType kind)
{
    ax::Layer* layer = layerManualSelf(L, function);
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        raiseCount(L, CountText::W2, name, argc, 1);
    // A result of 0 means there is no function to store, so the registry is left alone and an
    // earlier handler for this kind remains.
    const int handler = axluafix_ref_function(L, 2, 0);
    if (handler != 0)
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(layer, handler, kind);
    return 0;
}

int layerManualRegisterScriptKeypadHandler(lua_State* L)
{
    return layerManualStoreHandler(L, "axlua_Layer_registerScriptKeypadHandler",
                                   "ax.Layer:registerScriptKeypadHandler", HandlerType::LAYER_KEYPAD);
}

int layerManualUnregisterScriptKeypadHandler(lua_State* L)
{
    // Expects no arguments besides the layer. The entry made by layerManualStoreHandler is left as
    // it is, so a script that calls this still has its function referenced under the layer.
    layerManualExpect(L, "axlua_Layer_unregisterScriptKeypadHandler",
                      "ax.Layer:unregisterScriptKeypadHandler", 0);
    return 0;
}

int layerManualRegisterScriptAccelerateHandler(lua_State* L)
{
    return layerManualStoreHandler(L, "axlua_Layer_registerScriptAccelerateHandler",
                                   "ax.Layer:registerScriptAccelerateHandler",
                                   HandlerType::LAYER_ACCELEROMETER);
}

int layerManualUnregisterScriptAccelerateHandler(lua_State* L)
{
    layerManualExpect(L, "axlua_Layer_unregisterScriptAccelerateHandler",
                      "ax.Layer:unregisterScriptAccelerateHandler", 0);
    return 0;
}

// Common body of the four boolean setters. It requires exactly one argument and drops the value
// read, so the matching getters cannot reflect it.
int layerManualReadBoolean(lua_State* L, const char* function, const char* name)
{
    layerManualExpect(L, function, name, 1);
    bool value = false;
    luaval_to_boolean(L, 2, &value);
    return 0;
}

// Counterpart of layerManualReadBoolean for the two setters that take a number; the value is
// likewise dropped after the conversion.
int layerManualReadNumber(lua_State* L, const char* function, const char* name)
{
    layerManualExpect(L, function, name, 1);
    double value = 0;
    luaval_to_number(L, 2, &value);
    return 0;
}

// The setters from here on only supply their two names: the first for the receiver check, the
// second for the count error.
int layerManualSetTouchEnabled(lua_State* L)
{
    return layerManualReadBoolean(L, "axlua_Layer_setTouchEnabled", "ax.Layer:setTouchEnabled");
}

int layerManualSetSwallowsTouches(lua_State* L)
{
    return layerManualReadBoolean(L, "axlua_Layer_setSwallowsTouches", "ax.Layer:setSwallowsTouches");
}

int layerManualSetKeyboardEnabled(lua_State* L)
{
    return layerManualReadBoolean(L, "axlua_Layer_setKeyboardEnabled", "ax.Layer:setKeyboardEnabled");
}

int layerManualSetAccelerometerEnabled(lua_State* L)
{
    return layerManualReadBoolean(L, "axlua_Layer_setAccelerometerEnabled",
                                  "ax.Layer:setAccelerometerEnabled");
}

int layerManualSetTouchMode(lua_State* L)
{
    return layerManualReadNumber(L, "axlua_Layer_setTouchMode", "ax.Layer:setTouchMode");
}

int layerManualSetAccelerometerInterval(lua_State* L)
{
    return layerManualReadNumber(L, "axlua_Layer_setAccelerometerInterval",
                                 "ax.Layer:setAccelerometerInterval");
}

// Answers false whatever setTouchEnabled was given, since that call stores nothing. A script must
// not use it to read back a switch.
int layerManualIsTouchEnabled(lua_State* L)
{
    layerManualExpect(L, "axlua_Layer_isTouchEnabled", "ax.Layer:isTouchEnabled", 0);
    lua_pushboolean(L, 0);
    return 1;
}

int layerManualIsSwallowsTouches(lua_State* L)
{
    layerManualExpect(L, "axlua_Layer_isSwallowsTouches", "ax.Layer:isSwallowsTouches", 0);
    lua_pushboolean(L, 0);
    return 1;
}

// Answers 0 even after setTouchMode(1), because the setter keeps no mode.
int layerManualGetTouchMode(lua_State* L)
{
    layerManualExpect(L, "axlua_Layer_getTouchMode", "ax.Layer:getTouchMode", 0);
    lua_pushinteger(L, 0);
    return 1;
}

// Returns no value, unlike isTouchEnabled, which pushes false. In a condition both count as not
// true, but a caller that counts or forwards results sees a difference. isAccelerometerEnabled
// does the same.
int layerManualIsKeyboardEnabled(lua_State* L)
{
    layerManualExpect(L, "axlua_Layer_isKeyboardEnabled", "ax.Layer:isKeyboardEnabled", 0);
    return 0;
}

int layerManualIsAccelerometerEnabled(lua_State* L)
{
    layerManualExpect(L, "axlua_Layer_isAccelerometerEnabled", "ax.Layer:isAccelerometerEnabled", 0);
    return 0;
}

// Collects the nodes among the arguments in the order given. The count check looks at arguments,
// not at nodes found, so a call with one string passes it and hands an empty list to
// LayerMultiplex::create.
int layerMultiplexManualCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc < 1)
        raiseCount(L, CountText::W2, "ax.LayerMultiplex:create", argc, 1);
    std::vector<ax::Node*> layers;
    // Arguments start at index 2, after the class table. For create(a, b) the top is 3 and argc is
    // 2, so the loop visits indices 2 and 3.
    for (int index = 2; index <= argc + 1; ++index)
    {
        // Comes before the type check so that nil, numbers, strings and tables are passed over
        // quietly. Light userdata has a type of its own in Lua and is passed over as well.
        if (lua_type(L, index) != LUA_TUSERDATA)
            continue;
        axlua_Error err;
        // Tests the wide "ax.Object" type first. This separates a foreign userdata, which raises,
        // from an engine object that is merely no node, which the conversion below leaves out.
        if (!axlua_isusertype(L, index, "ax.Object", 0, &err))
            luaL_error(L, "error in toaxlua_LayerMultiplex_create \n");
        // Comes back as an untyped pointer requested as "ax.Node", so the cast has to name
        // ax::Node. Any node is accepted; nothing here insists on a layer.
        void* object = nullptr;
        if (axbind::toObject(L, index, "ax.Node", false, &object) && object != nullptr)
            layers.push_back(static_cast<ax::Node*>(object));
    }
    axbind::pushObject(L, ax::LayerMultiplex::create(layers), "ax.LayerMultiplex");
    return 1;
}

} // namespace

namespace axmanual
{

// Each name is bound to its own small function because axrow::guarded takes the function as a
// template argument. A new switch therefore needs both a function above and an entry here.
void registerLayerManual(lua_State* L)
{
    addFunctions(
        L, "ax.Layer",
        {
            {"registerScriptTouchHandler", axrow::guarded<layerManualRegisterScriptTouchHandler>},
            {"unregisterScriptTouchHandler", axrow::guarded<layerManualUnregisterScriptTouchHandler>},
            {"registerScriptKeypadHandler", axrow::guarded<layerManualRegisterScriptKeypadHandler>},
            {"unregisterScriptKeypadHandler", axrow::guarded<layerManualUnregisterScriptKeypadHandler>},
            {"registerScriptAccelerateHandler", axrow::guarded<layerManualRegisterScriptAccelerateHandler>},
            {"unregisterScriptAccelerateHandler",
             axrow::guarded<layerManualUnregisterScriptAccelerateHandler>},
            {"setTouchEnabled", axrow::guarded<layerManualSetTouchEnabled>},
            {"setSwallowsTouches", axrow::guarded<layerManualSetSwallowsTouches>},
            {"setKeyboardEnabled", axrow::guarded<layerManualSetKeyboardEnabled>},
            {"setAccelerometerEnabled", axrow::guarded<layerManualSetAccelerometerEnabled>},
            {"setTouchMode", axrow::guarded<layerManualSetTouchMode>},
            {"setAccelerometerInterval", axrow::guarded<layerManualSetAccelerometerInterval>},
            {"isTouchEnabled", axrow::guarded<layerManualIsTouchEnabled>},
            {"isSwallowsTouches", axrow::guarded<layerManualIsSwallowsTouches>},
            {"getTouchMode", axrow::guarded<layerManualGetTouchMode>},
            {"isKeyboardEnabled", axrow::guarded<layerManualIsKeyboardEnabled>},
            {"isAccelerometerEnabled", axrow::guarded<layerManualIsAccelerometerEnabled>},
        });
}

// Separate from registerLayerManual because it adds to another Lua class.
void registerLayerMultiplexManual(lua_State* L)
{
    addFunctions(L, "ax.LayerMultiplex", {{"create", axrow::guarded<layerMultiplexManualCreate>}});
}

} // namespace axmanual
