#pragma once

#include "lua.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace ax
{

// Where native objects keep the Lua functions scripts gave them: per object address, a
// list of (kind, handler id) pairs in the order they were added.
//
// - Main thread only; one instance for the process, created empty on first use.
// - The registry is the one place that releases the handler ids it holds: a replaced or
//   removed pair's id goes back through the installed script engine's removeScriptHandler.
// - A null address makes every operation a no-op.
// - The Lua engine drops every pair of an object that reached Lua when it dies; pairs of
//   objects that never reached Lua stay until a binding removes them.
class ScriptHandlerMgr
{
public:
    enum class HandlerType : int32_t
    {
        NODE_EVENT = 0,
        MENU_ITEM_TAP = 1,
        CALL_FUNC_ACTION = 2,
        TIMER_TICK = 3,
        LAYER_TOUCHES = 4,
        LAYER_KEYPAD = 5,
        LAYER_ACCELEROMETER = 6,
        CONTROL_EVENT_FIRST = 7,
        CONTROL_EVENT_LAST = 15,
        WEB_SOCKET_OPEN = 16,
        WEB_SOCKET_MESSAGE = 17,
        WEB_SOCKET_CLOSE = 18,
        WEB_SOCKET_ERROR = 19,
        LUA_NODE_DRAW = 20,
        VIEW_MOVED = 21,
        VIEW_ZOOM = 22,
        TABLE_CELL_TOUCHED = 23,
        TABLE_CELL_HIGHLIGHT = 24,
        TABLE_CELL_UNHIGHLIGHT = 25,
        TABLE_CELL_WILL_RECYCLE = 26,
        TABLE_CELL_SIZE_FOR_INDEX = 27,
        TABLE_CELL_AT_INDEX = 28,
        TABLE_VIEW_CELL_COUNT = 29,
        HTTP_REQUEST_STATE_CHANGE = 30,
        ASSETS_MANAGER_PROGRESS = 31,
        ASSETS_MANAGER_SUCCESS = 32,
        ASSETS_MANAGER_ERROR = 33,
        ARMATURE_EVENT = 35,
        LISTENER_ACCELERATION = 36,
        LISTENER_CUSTOM = 37,
        LISTENER_KEY_PRESSED = 38,
        LISTENER_KEY_RELEASED = 39,
        LISTENER_TOUCH_BEGAN = 40,
        LISTENER_TOUCH_MOVED = 41,
        LISTENER_TOUCH_ENDED = 42,
        LISTENER_TOUCH_CANCELLED = 43,
        LISTENER_TOUCHES_BEGAN = 44,
        LISTENER_TOUCHES_MOVED = 45,
        LISTENER_TOUCHES_ENDED = 46,
        LISTENER_TOUCHES_CANCELLED = 47,
        LISTENER_MOUSE_DOWN = 48,
        LISTENER_MOUSE_UP = 49,
        LISTENER_MOUSE_MOVE = 50,
        LISTENER_MOUSE_WHEEL = 51,
        LISTENER_FOCUS = 57,
        CUSTOM_FIRST = 10000,
    };

    static ScriptHandlerMgr* getInstance();

    // The handler id of the object's first pair of that kind, else 0.
    int getObjectHandler(void* object, HandlerType handlerType) const;
    // Replaces the object's first pair of that kind (releasing its id), or appends.
    void addObjectHandler(void* object, int handler, HandlerType handlerType);
    // Appends (k, handler) and returns k: the kind of the object's last pair plus 1, or
    // CUSTOM_FIRST when it has none.
    HandlerType addCustomHandler(void* object, int handler);
    // Releases and removes the object's first pair of that kind.
    void removeObjectHandler(void* object, HandlerType handlerType);
    // Releases every handler id of the object, in list order, and forgets the object.
    void removeObjectAllHandlers(void* object);

private:
    ScriptHandlerMgr() = default;

    using Pairs = std::vector<std::pair<HandlerType, int>>;
    std::map<void*, Pairs> _mapObjectHandlers;
};

} // namespace ax

// The scripts' "ScriptHandlerMgr" class: getInstance, registerScriptHandler,
// unregisterScriptHandler and removeObjectAllHandlers; registered by the Lua stack.
int axlua_script_handler_mgr_open(lua_State* L);
