/*
 * Adds hand-written Lua members to ax.Node and runs the registration functions of the other manual
 * bindings in table order. The helpers at the top raise count errors, fill class tables, find the
 * running Lua stack and call or release script handlers. A Node binding resolves its receiver,
 * counts the remaining arguments, converts them and only then calls the engine. Script functions
 * travel as integer handler ids, where 0 means none; an id is handed to the handler manager or the
 * node, or removed once the walk that needed it ends.
 */
#include "scripting/bindings/AxBaseManual.h"

#include "engine/2d/Node.h"
#include "engine/base/AffineTransform.h"
#include "engine/base/Log.h"
#include "engine/base/Mat4.h"
#include "engine/base/Quaternion.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include "lauxlib.h"

#include <limits>
#include <string>

namespace axmanual
{

// The four texts differ only in what follows the last number: W1 ends in a space and a newline, W2
// in a newline, W3 in a newline and a space, W4 in nothing. With W2, argc 1 and expected 0, the
// text ends "arguments: 1, was expecting 0" and a newline.
void raiseCount(lua_State* L, CountText text, const char* name, int argc, int expected)
{
    // A new CountText value needs its own case: a value that matches none would run into
    // __builtin_unreachable, which is undefined behaviour.
    switch (text)
    {
    case CountText::W1:
        luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d \n", name, argc, expected);
        break;
    case CountText::W2:
        luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n", name, argc, expected);
        break;
    case CountText::W3:
        luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n ", name, argc, expected);
        break;
    case CountText::W4:
        luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d", name, argc, expected);
        break;
    }
    // luaL_error raises and never returns.
    __builtin_unreachable();
}

// Looks the class table up in the registry by its Lua type name and writes each function into it.
// A type without a table is passed over silently, so the order of registration matters: the class
// must exist before its additions run.
void addFunctions(lua_State* L, const char* type, std::initializer_list<NamedFunction> functions)
{
    lua_pushstring(L, type);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
    {
        for (const NamedFunction& entry : functions)
        {
            lua_pushstring(L, entry.name);
            lua_pushcfunction(L, entry.function);
            // With key and function pushed, the class table sits at -3. The raw write replaces an
            // entry of the same name and bypasses any __newindex metamethod.
            lua_rawset(L, -3);
        }
    }
    // Pops the class table, or whatever else the lookup gave, so both paths leave the stack at its
    // height on entry.
    lua_pop(L, 1);
}

ax::LuaStack* luaStack(const char* caller)
{
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    // The order of the tests matters: each one guards the pointer that the next one uses. A stack
    // that is closing counts as absent, so no script runs during teardown.
    if (engine == nullptr || engine->getLuaStack() == nullptr || engine->getLuaStack()->isClosing())
    {
        AXLOGW("{}: no Lua engine is installed, the script callback is not called", caller);
        return nullptr;
    }
    return engine->getLuaStack();
}

// Calls a handler whose numArgs arguments the caller has already pushed on the engine's Lua state,
// and returns its integer result. When luaStack gives null the result is 0 and no Lua state is
// touched.
int callHandler(const char* caller, int handler, int numArgs)
{
    ax::LuaStack* stack = luaStack(caller);
    if (stack == nullptr)
        return 0;
    lua_State* L = stack->getLuaState();
    // The height below the arguments: with 5 values on the stack and numArgs 2, top is 3, and the
    // settop after the call drops the arguments along with anything the call left.
    const int top = lua_gettop(L) - numArgs;
    const int result = stack->executeFunctionByHandler(handler, numArgs);
    lua_settop(L, top);
    return result;
}

// Converts a Lua number to int by dropping the fraction and clamping to the int range: 3.9 gives
// 3, -3.9 gives -3, 1e12 gives 2147483647 and NaN gives 0.
int truncateToInt(lua_Number value)
{
    // Only NaN differs from itself. It must be caught first, since every range comparison below is
    // false for it and it would reach the cast.
    if (!(value == value))
        return 0;
    // Both bounds are tested before the cast because converting a double outside the int range is
    // undefined behaviour in C++.
    if (value >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Accepts 0 as "no handler", so callers can release a slot that was never filled. Without an
// installed script engine the call does nothing.
void releaseHandler(int handler)
{
    if (handler == 0)
        return;
    if (ax::ScriptEngineProtocol* engine = ax::ScriptEngineManager::getInstance()->getScriptEngine())
        engine->removeScriptHandler(handler);
}

} // namespace axmanual

namespace
{

using axmanual::CountText;
using axmanual::raiseCount;
using HandlerType = ax::ScriptHandlerMgr::HandlerType;

ax::Node* nodeManualSelf(lua_State* L, const char* function)
{
    return static_cast<ax::Node*>(axlua_checkself(L, "ax.Node", function));
}

// Ties a Lua function to the node's NODE_EVENT slot in the handler manager. The receiver at index
// 1 is not counted, so a call with one function has a stack of 2 and argc 1.
int nodeManualRegisterScriptHandler(lua_State* L)
{
    ax::Node* node = nodeManualSelf(L, "axlua_Node_registerScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        raiseCount(L, CountText::W2, "ax.Node:registerScriptHandler", argc, 1);
    const int handler = axluafix_ref_function(L, 2, 0);
    // An argument that gives no function id registers nothing and raises no error.
    if (handler != 0)
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(node, handler, HandlerType::NODE_EVENT);
    return 0;
}

// The node and the event type identify the handler, so the script does not have to keep an id.
int nodeManualUnregisterScriptHandler(lua_State* L)
{
    ax::Node* node = nodeManualSelf(L, "axlua_Node_unregisterScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W2, "ax.Node:unregisterScriptHandler", argc, 0);
    ax::ScriptHandlerMgr::getInstance()->removeObjectHandler(node, HandlerType::NODE_EVENT);
    return 0;
}

// Takes the function at index 2 and the priority at index 3. The type test wants a real number: a
// numeric string such as "5" ends the call with nothing scheduled and no error.
int nodeManualScheduleUpdateWithPriorityLua(lua_State* L)
{
    ax::Node* node = nodeManualSelf(L, "axlua_Node_scheduleUpdateWithPriorityLua");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        raiseCount(L, CountText::W2, "ax.Node:scheduleUpdateWithPriorityLua", argc, 2);
    // The priority first: a call that ends here must not leave a referenced function behind.
    if (lua_type(L, 3) != LUA_TNUMBER)
        return 0;
    // Goes through truncateToInt so that NaN or a huge number cannot make the conversion
    // undefined; 2.7 becomes 2.
    const int priority = axmanual::truncateToInt(lua_tonumber(L, 3));
    const int handler = axluafix_ref_function(L, 2, 0);
    if (handler == 0)
        return 0;
    node->scheduleUpdateWithPriorityLua(handler, priority);
    return 0;
}

int nodeManualUnscheduleUpdate(lua_State* L)
{
    ax::Node* node = nodeManualSelf(L, "axlua_Node_unscheduleUpdate");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W2, "ax.Node:unscheduleUpdate", argc, 0);
    node->unscheduleUpdate();
    return 0;
}

// Returns x and y as two separate results. Up to two arguments are accepted and only preload the
// variables that the engine receives by pointer; absent ones start at 0.
int nodeManualGetPosition(lua_State* L)
{
    ax::Node* node = nodeManualSelf(L, "axlua_Node_getPosition");
    const int argc = lua_gettop(L) - 1;
    if (argc > 2)
        luaL_error(L, "%s function in Node has wrong number of arguments: %d, was expecting %d\n",
                   "ax.Node:getPosition", argc, 0);
    float x = static_cast<float>(axlua_tonumber(L, 2, 0));
    float y = static_cast<float>(axlua_tonumber(L, 3, 0));
    node->getPosition(&x, &y);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

// The count alone selects the form: one size value or two numbers. A failed conversion returns no
// results, raises nothing and leaves the node's size alone; any other count raises the error.
int nodeManualSetContentSize(lua_State* L)
{
    ax::Node* node = nodeManualSelf(L, "axlua_Node_setContentSize");
    const int argc = lua_gettop(L) - 1;
    ax::Size size;
    if (argc == 1)
    {
        if (!luaval_to_size(L, 2, &size))
            return 0;
    }
    else if (argc == 2)
    {
        double width = 0;
        double height = 0;
        if (!luaval_to_number(L, 2, &width) || !luaval_to_number(L, 3, &height))
            return 0;
        size = ax::Size(static_cast<float>(width), static_cast<float>(height));
    }
    else
        raiseCount(L, CountText::W1, "ax.Node:setContentSize", argc, 1);
    node->setContentSize(size);
    // Cutting the stack to index 1 leaves the receiver as the single result, so scripts can chain
    // calls.
    lua_settop(L, 1);
    return 1;
}

// Follows the frame of nodeManualSetContentSize: one point or two numbers, a silent return without
// results when a conversion fails, and the receiver as result on success.
int nodeManualSetAnchorPoint(lua_State* L)
{
    ax::Node* node = nodeManualSelf(L, "axlua_Node_setAnchorPoint");
    const int argc = lua_gettop(L) - 1;
    ax::Vec2 point;
    if (argc == 1)
    {
        if (!luaval_to_vec2(L, 2, &point))
            return 0;
    }
    else if (argc == 2)
    {
        double x = 0;
        double y = 0;
        if (!luaval_to_number(L, 2, &x) || !luaval_to_number(L, 3, &y))
            return 0;
        point = ax::Vec2(static_cast<float>(x), static_cast<float>(y));
    }
    else
        raiseCount(L, CountText::W1, "ax.Node:setAnchorPoint", argc, 1);
    node->setAnchorPoint(point);
    lua_settop(L, 1);
    return 1;
}

// - The name is copied and the receiver stays at index 1: handlers run scripts that may
//   collect garbage or call back into bindings while the walk still compares names.
// - The handler is referenced only for the walk.
int nodeManualEnumerateChildren(lua_State* L)
{
    ax::Node* node = nodeManualSelf(L, "axlua_Node_enumerateChildren");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        raiseCount(L, CountText::W1, "enumerateChildren", argc, 2);
    // The explicit length keeps zero bytes inside the name. lua_tolstring gives null for values
    // that are neither string nor number, and the name is then empty.
    size_t length = 0;
    const char* chars = lua_tolstring(L, 2, &length);
    const std::string name = chars != nullptr ? std::string(chars, length) : std::string();
    const int handler = axluafix_ref_function(L, 3, 0);
    if (handler != 0)
    {
        ax::LuaStack* stack = axmanual::luaStack("ax.Node:enumerateChildren");
        if (stack != nullptr)
        {
            node->enumerateChildren(name,
                                    [stack, L, handler](ax::Node* child) -> bool
                                    {
                                        // Taken before the child is pushed, so the settop below
                                        // drops whatever the call left. Without it the stack would
                                        // grow with each child visited.
                                        const int top = lua_gettop(L);
                                        stack->pushObject(child, "ax.Node");
                                        const int result = stack->executeFunctionByHandler(handler, 1);
                                        lua_settop(L, top);
                                        return result != 0;
                                    });
        }
        // Sits outside the stack check, so the reference is also dropped when no Lua stack was
        // available and no walk took place.
        axluafix_remove_function_by_refid(L, handler);
    }
    lua_settop(L, 1);
    return 1;
}

// Tries the affine reading first and the 4x4 matrix second, so a value that both readers accept is
// applied as affine. A value that neither accepts ends in the count error.
int nodeManualSetAdditionalTransform(lua_State* L)
{
    ax::Node* node = nodeManualSelf(L, "axlua_Node_setAdditionalTransform");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        raiseCount(L, CountText::W1, "ax.Node:setAdditionalTransform", argc, 1);
    ax::AffineTransform affine;
    ax::Mat4 matrix;
    if (luaval_to_affinetransform(L, 2, &affine))
        node->setAdditionalTransform(affine);
    else if (luaval_to_mat4(L, 2, &matrix))
        node->setAdditionalTransform(matrix);
    else
        raiseCount(L, CountText::W1, "ax.Node:setAdditionalTransform", argc, 1);
    lua_settop(L, 1);
    return 1;
}

int nodeManualSetRotationQuat(lua_State* L)
{
    ax::Node* node = nodeManualSelf(L, "axlua_Node_setRotationQuat");
    const int argc = lua_gettop(L) - 1;
    ax::Quaternion quat;
    // The count is tested first, so the conversion runs only for exactly one argument. Unlike the
    // size and anchor setters, a failed conversion raises here.
    if (argc != 1 || !luaval_to_quaternion(L, 2, &quat))
        raiseCount(L, CountText::W1, "ax.Node:setRotationQuat", argc, 1);
    node->setRotationQuat(quat);
    lua_settop(L, 1);
    return 1;
}

// Rows of the registration.
using ManualRow = void (*)(lua_State*);
// Rows run from top to bottom, so when two rows add the same name to one class, the later one
// wins. The size is fixed: surplus initializers fail to compile, while missing ones leave null
// entries, which the loop in register_all_ax_base_manual skips.
const ManualRow kManualRows[29] = {
    axmanual::registerNodeManual,            // 1 Node
    axmanual::registerLayerManual,           // 2 Layer
    axmanual::registerMenuItemManual,        // 3 MenuItem
    axmanual::registerMenuItemClassesManual, // 4 the menu item classes
    axmanual::registerMenuManual,            // 5 Menu
    axmanual::registerSchedulerManual,       // 6 Scheduler
    axmanual::registerActionManual,          // 7 Sequence, CallFunc, Spawn, the Bezier and spline actions
    axmanual::registerDrawNodeManual,        // 8 DrawNode
    axmanual::registerSpriteManual,          // 9 Sprite
    axmanual::registerLayerMultiplexManual,  // 10 LayerMultiplex
    axmanual::registerFileUtilsManual,       // 11 FileUtils
    axmanual::registerUserDefaultManual,     // 12 UserDefault
    axmanual::registerTexture2DManual,       // 13 Texture2D
    axmanual::registerSpriteBatchNodeManual, // 14 SpriteBatchNode
    axmanual::registerListenerManual,        // 15 the four listeners with slots
    axmanual::registerCustomListenerManual,  // 16 custom and acceleration listeners
    axmanual::registerCameraActionManual,    // 17 ActionCamera, GridAction
    axmanual::registerProgramStateManual,    // 18 axb.ProgramState
    axmanual::registerLabelManual,           // 19 Label
    axmanual::registerOrbitCameraManual,     // 20 OrbitCamera
    axmanual::registerFastTMXLayerManual,    // 21 FastTMXLayer
    axmanual::registerApplicationManual,     // 22 Application
    axmanual::registerTextureCacheManual,    // 23 TextureCache
    axmanual::registerGLViewManual,          // 24 GLView
    axmanual::registerCameraManual,          // 25 Camera
    axmanual::registerPropertiesManual,      // 26 Properties
    axmanual::registerAutoPolygonManual,     // 27 AutoPolygon
    axmanual::registerPolygonInfoManual,     // 28 PolygonInfo
    axmanual::registerRenderTextureManual,   // 29 RenderTexture
};

} // namespace

namespace axmanual
{

// A new Node member belongs in this list, wrapped in axrow::guarded like the rest. A name that
// ax.Node already has is replaced, because addFunctions overwrites.
void registerNodeManual(lua_State* L)
{
    addFunctions(
        L, "ax.Node",
        {
            {"registerScriptHandler", axrow::guarded<nodeManualRegisterScriptHandler>},
            {"unregisterScriptHandler", axrow::guarded<nodeManualUnregisterScriptHandler>},
            {"scheduleUpdateWithPriorityLua", axrow::guarded<nodeManualScheduleUpdateWithPriorityLua>},
            {"unscheduleUpdate", axrow::guarded<nodeManualUnscheduleUpdate>},
            {"getPosition", axrow::guarded<nodeManualGetPosition>},
            {"setContentSize", axrow::guarded<nodeManualSetContentSize>},
            {"setAnchorPoint", axrow::guarded<nodeManualSetAnchorPoint>},
            {"enumerateChildren", axrow::guarded<nodeManualEnumerateChildren>},
            {"setAdditionalTransform", axrow::guarded<nodeManualSetAdditionalTransform>},
            {"setRotationQuat", axrow::guarded<nodeManualSetRotationQuat>},
        });
}

} // namespace axmanual

// Runs the rows against one Lua state. It leaves no results for Lua, and a null state is ignored.
int register_all_ax_base_manual(lua_State* L)
{
    if (L == nullptr)
        return 0;
    for (ManualRow row : kManualRows)
    {
        if (row != nullptr)
            row(L);
    }
    return 0;
}
