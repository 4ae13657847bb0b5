/*
 * Carries engine events into Lua callbacks and runs script code on the one LuaStack that the
 * engine owns. Events enter through sendEvent, handleEvent or handleEventWithResults, which pick a
 * handler method by type. That method checks its record, usually asks ScriptHandlerMgr for the
 * callback registered for the object, pushes the arguments and calls through the stack. Event
 * records arrive as untyped pointers, so the type sent must match the record behind it. The engine
 * also keeps objects alive on behalf of others, and lets go of them, the Lua side and the handlers
 * when removeScriptObjectByObject is told about the owner.
 */
#include "scripting/lua/LuaEngine.h"

#include "engine/2d/Node.h"
#include "engine/base/Director.h"
#include "engine/base/EventAcceleration.h"
#include "engine/base/Touch.h"
#include "scripting/lua/LuaProtected.h"
#include "scripting/lua/axlua.h"

#include <cstring>
#include <string>

namespace ax
{

namespace
{

// Null until the first getInstance, and null again as soon as the destructor of this instance
// starts. getExistingInstance hands it out as it is, so its callers must expect null.
LuaEngine* luaEngineInstance = nullptr;

using HandlerType = ScriptHandlerMgr::HandlerType;

// Restores the stack top found at the start of an engine operation.
class LuaEngineTopGuard
{
public:
    // Construct it before the first push: values pushed earlier lie below the saved top and stay
    // on the stack.
    explicit LuaEngineTopGuard(LuaStack* stack) : _state(stack->getLuaState()), _top(lua_gettop(_state)) {}
    // In a statement such as "return _stack->executeFunctionByHandler(...)" the result is computed
    // first and the top is reset afterwards, so the cleanup can't disturb the returned value. It
    // also drops arguments left by an early return.
    ~LuaEngineTopGuard() { lua_settop(_state, _top); }
    // A copy would reset the stack a second time, at the end of another scope, and could cut off
    // values pushed in between.
    LuaEngineTopGuard(const LuaEngineTopGuard&) = delete;
    LuaEngineTopGuard& operator=(const LuaEngineTopGuard&) = delete;

private:
    // Must stay declared before _top: members are initialised in declaration order, and _top is
    // read through _state.
    lua_State* _state;
    int _top;
};

// A result of 0 means that no callback is registered; the handlers below then return before they
// push anything.
int luaEngineHandler(void* object, HandlerType type)
{
    return ScriptHandlerMgr::getInstance()->getObjectHandler(object, type);
}

// Turns a computed number back into a handler type, which handleControlEvent needs for its run of
// consecutive control types.
HandlerType luaEngineKind(int kind)
{
    return static_cast<HandlerType>(kind);
}

// Indexed directly by the node notification, so the order is part of the contract: 0 gives
// "enter", 4 gives "cleanup". A new entry also needs the range check in handleNodeEvent widened.
const char* const luaEngineNodeActions[] = {"enter", "exit", "enterTransitionFinish", "exitTransitionStart",
                                            "cleanup"};
// Indexed by actionType, for single touches and for touch lists alike; both handlers reject values
// outside 0 to 3 before they read it.
const char* const luaEngineTouchPhases[] = {"began", "moved", "ended", "cancelled"};

} // namespace

// Creates the engine on first use. Code that must not bring one to life, for example during
// shutdown, should call getExistingInstance instead.
LuaEngine* LuaEngine::getInstance()
{
    if (luaEngineInstance == nullptr)
    {
        luaEngineInstance = new LuaEngine();
        luaEngineInstance->_stack = LuaStack::create();
        // This is the engine's own reference to the stack; the release in the destructor gives it
        // back.
        luaEngineInstance->_stack->retain();
    }
    return luaEngineInstance;
}

LuaEngine* LuaEngine::getExistingInstance()
{
    return luaEngineInstance;
}

LuaEngine::~LuaEngine()
{
    // Out of the teardown path before the state closes: collectors that release engine
    // objects reach removeScriptObjectByObject while lua_close runs.
    if (luaEngineInstance == this)
        luaEngineInstance = nullptr;
    if (_stack)
    {
        // The mark has to come before the release, so that whatever runs while the state closes
        // already finds the stack marked as closing.
        _stack->markClosing();
        LuaStack* stack = _stack;
        stack->release();
        _stack = nullptr;
    }
}

// Ends all that the engine holds for one object, in the order Lua side, registered handlers, kept
// objects. Only the first step needs an open state; the other two run regardless, and null is
// ignored.
void LuaEngine::removeScriptObjectByObject(Object* object)
{
    if (object == nullptr)
        return;
    if (isOpen())
    {
        LuaEngineTopGuard guard(_stack);
        _stack->removeScriptObjectByObject(object);
    }
    // The pairs go also while the state closes: a later object at this address must not
    // inherit them (their releases do nothing then).
    ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(object);
    auto kept = _keptForObjects.find(object);
    if (kept != _keptForObjects.end())
    {
        // Taken out first: a release may end another object that reached Lua.
        const auto objects = std::move(kept->second);
        // After this line the iterator is dead and the releases work on the local list only, so a
        // nested call for another owner may change the map freely.
        _keptForObjects.erase(kept);
        for (const auto& entry : objects)
            entry.second->release();
    }
}

// Holds a reference to "kept" under the owner and key until the key is set again or the owner goes
// through removeScriptObjectByObject. Keeping A and then B under the same owner and key releases A
// and leaves B held. The owner itself is not retained, it only serves as the map key.
void LuaEngine::keepForObject(Object* owner, const std::string& key, Object* kept)
{
    if (owner == nullptr || kept == nullptr)
        return;
    // Retained before the earlier entry is released: if the same object is kept again under its
    // key, its count goes up and back down and never touches zero in between.
    kept->retain();
    auto& objects = _keptForObjects[owner];
    for (auto& entry : objects)
    {
        if (entry.first == key)
        {
            Object* earlier = entry.second;
            // The new object is stored before the old one is released, since that release may run
            // a destructor that comes back into this engine. The entry isn't touched after it,
            // because such a call could have changed the list.
            entry.second = kept;
            earlier->release();
            return;
        }
    }
    objects.emplace_back(key, kept);
}

// The counterpart of removeScriptObjectByObject for a bare address: no handlers or kept objects
// are involved, only its box in Lua. The pointer is not dereferenced here.
void LuaEngine::removePlainScriptObject(const void* pointer)
{
    if (pointer == nullptr || !isOpen())
        return;
    auto drop = [pointer](lua_State* L) { axlua_dropbox(L, pointer); };
    luaRunProtected(_stack->getLuaState(), drop);
}

void LuaEngine::removeScriptHandler(int handler)
{
    if (isOpen())
        _stack->removeScriptHandler(handler);
}

// Reports a closed state as -1, unlike the execute methods, which return 0.
int LuaEngine::reallocateScriptHandler(int handler)
{
    if (!isOpen())
        return -1;
    LuaEngineTopGuard guard(_stack);
    return _stack->reallocateScriptHandler(handler);
}

// A closed state gives 0 without running anything; executeScriptFile, executeGlobalFunction and
// reload do the same.
int LuaEngine::executeString(const std::string& code)
{
    if (!isOpen())
        return 0;
    LuaEngineTopGuard guard(_stack);
    return _stack->executeString(code.c_str());
}

int LuaEngine::executeScriptFile(const std::string& path)
{
    if (!isOpen())
        return 0;
    LuaEngineTopGuard guard(_stack);
    return _stack->executeScriptFile(path.c_str());
}

int LuaEngine::executeGlobalFunction(const std::string& name)
{
    if (!isOpen())
        return 0;
    LuaEngineTopGuard guard(_stack);
    return _stack->executeGlobalFunction(name.c_str());
}

bool LuaEngine::handleAssert(const std::string& message)
{
    if (!isOpen())
        return false;
    // Inside a script call this raises; no guard may touch the stack while it unwinds.
    return _stack->handleAssert(message.c_str());
}

// Calls the script's global function "__onParseConfig" with the type and the text, and returns
// whether its result was nonzero. If the global is missing or isn't a function, the answer is
// false.
bool LuaEngine::parseConfig(int type, const std::string& text)
{
    if (!isOpen())
        return false;
    lua_State* L = _stack->getLuaState();
    // The stack grows from the globals table to table and field, and the remove then takes the
    // table out from underneath. Only the looked-up value is left, in the place where a function
    // must sit below its two arguments.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_getfield(L, -1, "__onParseConfig");
    lua_remove(L, -2);
    if (!lua_isfunction(L, -1))
    {
        // The value that wasn't a function is still on the stack and has to go before this early
        // return.
        lua_pop(L, 1);
        return false;
    }
    _stack->pushInt(type);
    _stack->pushString(text);
    return _stack->executeFunction(2) != 0;
}

void LuaEngine::addSearchPath(const char* path)
{
    if (isOpen())
        _stack->addSearchPath(path);
}

void LuaEngine::addLuaLoader(lua_CFunction func)
{
    if (isOpen())
        _stack->addLuaLoader(func);
}

int LuaEngine::reload(const char* moduleFileName)
{
    if (!isOpen())
        return 0;
    LuaEngineTopGuard guard(_stack);
    return _stack->reload(moduleFileName);
}

// Serves both direct callers and the timer events from handleScheduler. Handler 0 stands for no
// callback, and the callback receives the elapsed time as its one argument.
int LuaEngine::executeSchedule(int handler, float dt, Node*)
{
    if (handler == 0 || !isOpen())
        return 0;
    LuaEngineTopGuard guard(_stack);
    _stack->pushFloat(dt);
    return _stack->executeFunctionByHandler(handler, 1);
}

// The callback gets one argument when there is no object and two when there is one, so a script
// can tell the cases apart by a nil second parameter. A null type name falls back to "ax.Object".
int LuaEngine::executeEventWithObject(int handler, const char* eventName, Object* object, const char* luaType)
{
    if (!isOpen())
        return 0;
    LuaEngineTopGuard guard(_stack);
    _stack->pushString(eventName ? eventName : "");
    if (object == nullptr)
        return _stack->executeFunctionByHandler(handler, 1);
    _stack->pushObject(object, luaType ? luaType : "ax.Object");
    return _stack->executeFunctionByHandler(handler, 2);
}

// Script events

int LuaEngine::sendEvent(const ScriptEvent& event)
{
    // These two types are handled ahead of the null check below because Restart needs no data.
    // Both methods test for an open state themselves.
    if (event.type == ScriptEventType::Restart)
        return handleRestart();
    if (event.type == ScriptEventType::DropPlainObjects)
        return handleDropPlainObjects(static_cast<const char*>(event.data));
    if (event.data == nullptr || !isOpen())
        return 0;
    // The handlers reached from here rely on non-null data and an open state and don't check
    // either again. Each casts the data to its own record type, so a new case needs a sender that
    // passes exactly that record.
    switch (event.type)
    {
    case ScriptEventType::Node:
        return handleNodeEvent(event.data);
    case ScriptEventType::MenuClicked:
        return handleMenuClickedEvent(event.data);
    case ScriptEventType::CallFunc:
        return handleCallFuncActionEvent(event.data);
    case ScriptEventType::ScheduleTimer:
        return handleScheduler(event.data);
    case ScriptEventType::Touch:
        return handleTouchEvent(event.data);
    case ScriptEventType::Touches:
        return handleTouchesEvent(event.data);
    case ScriptEventType::Keypad:
        return handleKeypadEvent(event.data);
    case ScriptEventType::Accelerometer:
        return handleAccelerometerEvent(event.data);
    case ScriptEventType::ControlEvent:
        return handleControlEvent(event.data);
    case ScriptEventType::CommonEvent:
        return handleCommonEvent(event.data);
    default:
        return 0;
    }
}

int LuaEngine::handleNodeEvent(void* data)
{
    auto* record = static_cast<ScriptNodeEventData*>(data);
    if (record->node == nullptr || record->notification == nullptr)
        return 0;
    const int action = *record->notification;
    // Keeps the index inside the five names: 2 passes and becomes "enterTransitionFinish", while 5
    // or -1 calls nothing.
    if (action < 0 || action > 4)
        return 0;
    Object* node = record->node;
    const int handler = luaEngineHandler(node, HandlerType::NODE_EVENT);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    _stack->pushString(luaEngineNodeActions[action]);
    return _stack->executeFunctionByHandler(handler, 1);
}

int LuaEngine::handleMenuClickedEvent(void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    // The cast also turns a null object into null, so the one check after it covers both a missing
    // object and one that isn't a Node.
    auto* item = dynamic_cast<Node*>(record->nativeObject);
    if (item == nullptr)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, HandlerType::MENU_ITEM_TAP);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    _stack->pushInt(item->getTag());
    _stack->pushObject(item, "ax.MenuItem");
    return _stack->executeFunctionByHandler(handler, 2);
}

int LuaEngine::handleCallFuncActionEvent(void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->nativeObject == nullptr)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, HandlerType::CALL_FUNC_ACTION);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    // The target is optional: without one the callback is still called, but with no arguments. The
    // value must have been stored as a Node pointer, since a cast from void* can't adjust the
    // address.
    auto* target = static_cast<Node*>(record->value);
    if (target == nullptr)
        return _stack->executeFunctionByHandler(handler, 0);
    _stack->pushObject(target, "ax.Node");
    return _stack->executeFunctionByHandler(handler, 1);
}

int LuaEngine::handleScheduler(void* data)
{
    auto* record = static_cast<ScriptTimerEventData*>(data);
    // Timer records carry their handler directly, so no lookup by object takes place;
    // executeSchedule deals with handler 0.
    return executeSchedule(record->handler, record->elapsed, nullptr);
}

int LuaEngine::handleTouchEvent(void* data)
{
    auto* record = static_cast<ScriptTouchData*>(data);
    if (record->nativeObject == nullptr || record->touch == nullptr || record->actionType < 0 ||
        record->actionType > 3)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, HandlerType::LAYER_TOUCHES);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    // Touches are recorded in view coordinates, with the origin at the top left; scripts get
    // OpenGL coordinates, with the origin at the bottom left.
    const Vec2 point = Director::getInstance()->convertToGL(record->touch->getLocationInView());
    _stack->pushString(luaEngineTouchPhases[record->actionType]);
    _stack->pushFloat(point.x);
    _stack->pushFloat(point.y);
    return _stack->executeFunctionByHandler(handler, 3);
}

// Calls the same LAYER_TOUCHES handler as a single touch, but with the phase name and one flat
// array of x, y and id for each touch. Two touches fill keys 1 to 6, and the second one's id is at
// key 6.
int LuaEngine::handleTouchesEvent(void* data)
{
    auto* record = static_cast<ScriptTouchesData*>(data);
    if (record->nativeObject == nullptr || record->touches == nullptr || record->touches->empty() ||
        record->actionType < 0 || record->actionType > 3)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, HandlerType::LAYER_TOUCHES);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    lua_State* L = _stack->getLuaState();
    _stack->pushString(luaEngineTouchPhases[record->actionType]);
    lua_newtable(L);
    Director* director = Director::getInstance();
    lua_Integer key = 1;
    for (Touch* touch : *record->touches)
    {
        // Skipping a null touch leaves no hole, because the key advances only when a value is
        // written.
        if (touch == nullptr)
            continue;
        const Vec2 point = director->convertToGL(touch->getLocationInView());
        lua_pushnumber(L, point.x);
        // The number just pushed is on top, so the table is at -2; the call pops the number and
        // the table is on top again for the next value.
        lua_rawseti(L, -2, key++);
        lua_pushnumber(L, point.y);
        lua_rawseti(L, -2, key++);
        lua_pushinteger(L, touch->getID());
        lua_rawseti(L, -2, key++);
    }
    return _stack->executeFunctionByHandler(handler, 2);
}

int LuaEngine::handleKeypadEvent(void* data)
{
    auto* record = static_cast<ScriptKeypadData*>(data);
    if (record->nativeObject == nullptr)
        return 0;
    // Only the back and menu keys have names; other codes call nothing.
    const char* name = nullptr;
    if (record->keyCode == 6)
        name = "backClicked";
    else if (record->keyCode == 18)
        name = "menuClicked";
    // Decided before the lookup, so a key without a name never reaches ScriptHandlerMgr.
    if (name == nullptr)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, HandlerType::LAYER_KEYPAD);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    _stack->pushString(name);
    return _stack->executeFunctionByHandler(handler, 1);
}

int LuaEngine::handleAccelerometerEvent(void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->nativeObject == nullptr || record->value == nullptr)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, HandlerType::LAYER_ACCELEROMETER);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    const auto* acceleration = static_cast<const Acceleration*>(record->value);
    _stack->pushFloat(static_cast<float>(acceleration->x));
    _stack->pushFloat(static_cast<float>(acceleration->y));
    _stack->pushFloat(static_cast<float>(acceleration->z));
    _stack->pushFloat(static_cast<float>(acceleration->timestamp));
    return _stack->executeFunctionByHandler(handler, 4);
}

// Calls one handler for each set bit from 0 to 8, in rising order. A mask of 5 has bits 0 and 2
// set, so the handlers at CONTROL_EVENT_FIRST and CONTROL_EVENT_FIRST + 2 run. Both receive the
// whole mask 5, not their own bit. The return value is that of the last handler called, or 0 if
// none was.
int LuaEngine::handleControlEvent(void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->nativeObject == nullptr || record->value == nullptr)
        return 0;
    const int32_t mask = *static_cast<const int32_t*>(record->value);
    int result = 0;
    for (int i = 0; i <= 8; ++i)
    {
        if ((mask & (1 << i)) == 0)
            continue;
        // The addition works only while the control handler types are numbered consecutively, in
        // the order of the mask bits.
        const int handler = luaEngineHandler(
            record->nativeObject, luaEngineKind(static_cast<int>(HandlerType::CONTROL_EVENT_FIRST) + i));
        if (handler == 0)
            continue;
        // Scoped to one pass of the loop, so each callback starts from the same stack top.
        LuaEngineTopGuard guard(_stack);
        _stack->pushObject(record->nativeObject, "ax.Object");
        _stack->pushInt(mask);
        result = _stack->executeFunctionByHandler(handler, 2);
    }
    return result;
}

int LuaEngine::handleCommonEvent(void* data)
{
    // The record brings its own handler, so ScriptHandlerMgr isn't asked. The source object is
    // optional, and an empty class name is replaced by "ax.Object".
    auto* record = static_cast<ScriptCommonData*>(data);
    if (record->handler == 0)
        return 0;
    // The names are fixed-size fields: never read past them.
    const std::string name(record->eventName, strnlen(record->eventName, sizeof(record->eventName)));
    const std::string className(record->eventSourceClassName,
                                strnlen(record->eventSourceClassName, sizeof(record->eventSourceClassName)));
    LuaEngineTopGuard guard(_stack);
    _stack->pushString(name);
    if (record->eventSource == nullptr)
        return _stack->executeFunctionByHandler(record->handler, 1);
    _stack->pushObject(record->eventSource, className.empty() ? "ax.Object" : className.c_str());
    return _stack->executeFunctionByHandler(record->handler, 2);
}

int LuaEngine::handleRestart()
{
    // The purge deleted these plain singletons; their boxes hold bare pointers, so they
    // turn null and the next getInstance gives a fresh box.
    if (!isOpen())
        return 0;
    auto drop = [](lua_State* L)
    {
        // Drops by type name, so it clears the boxes of a whole class without needing the
        // addresses of the deleted objects.
        for (std::string_view name : Director::kPurgedSingletons)
        {
            const std::string type = "ax." + std::string(name);
            axlua_dropboxes(L, type.c_str());
        }
    };
    luaRunProtected(_stack->getLuaState(), drop);
    return 0;
}

int LuaEngine::handleDropPlainObjects(const char* className)
{
    // Their boxes hold bare pointers: they turn null, as those of the purged singletons do.
    if (className == nullptr || !isOpen())
        return 0;
    // The sender passes the bare class name: "Foo" becomes the Lua type "ax.Foo".
    const std::string type = "ax." + std::string(className);
    auto drop = [&type](lua_State* L) { axlua_dropboxes(L, type.c_str()); };
    luaRunProtected(_stack->getLuaState(), drop);
    return 0;
}

// Binding events

int LuaEngine::handleEvent(HandlerType type, void* data)
{
    // Each binding record is read as ScriptObjectData here, whatever the type. The handlers below
    // count on the non-null nativeObject and test only the value themselves.
    if (data == nullptr || !isOpen() || static_cast<ScriptObjectData*>(data)->nativeObject == nullptr)
        return 0;
    switch (type)
    {
    case HandlerType::VIEW_MOVED:
    case HandlerType::VIEW_ZOOM:
    case HandlerType::TABLE_CELL_TOUCHED:
    case HandlerType::TABLE_CELL_HIGHLIGHT:
    case HandlerType::TABLE_CELL_UNHIGHLIGHT:
    case HandlerType::TABLE_CELL_WILL_RECYCLE:
        return handleTableViewEvent(type, data);
    case HandlerType::ASSETS_MANAGER_PROGRESS:
    case HandlerType::ASSETS_MANAGER_SUCCESS:
    case HandlerType::ASSETS_MANAGER_ERROR:
        return handleAssetsManagerEvent(type, data);
    case HandlerType::ARMATURE_EVENT:
        return handleArmatureWrapper(type, data);
    case HandlerType::LISTENER_ACCELERATION:
        return handleEventAcc(data);
    case HandlerType::LISTENER_CUSTOM:
        return handleEventCustom(data);
    case HandlerType::LISTENER_KEY_PRESSED:
    case HandlerType::LISTENER_KEY_RELEASED:
        return handleEventKeyboard(type, data);
    case HandlerType::LISTENER_TOUCH_BEGAN:
    case HandlerType::LISTENER_TOUCH_MOVED:
    case HandlerType::LISTENER_TOUCH_ENDED:
    case HandlerType::LISTENER_TOUCH_CANCELLED:
        return handleEventTouch(type, data);
    case HandlerType::LISTENER_TOUCHES_BEGAN:
    case HandlerType::LISTENER_TOUCHES_MOVED:
    case HandlerType::LISTENER_TOUCHES_ENDED:
    case HandlerType::LISTENER_TOUCHES_CANCELLED:
        return handleEventTouches(type, data);
    case HandlerType::LISTENER_MOUSE_DOWN:
    case HandlerType::LISTENER_MOUSE_UP:
    case HandlerType::LISTENER_MOUSE_MOVE:
    case HandlerType::LISTENER_MOUSE_WHEEL:
        return handleEventMouse(type, data);
    default:
        return 0;
    }
}

int LuaEngine::handleTableViewEvent(HandlerType type, void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->value == nullptr)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, type);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    // Moving and zooming concern the view alone. The cell events need one more step: the value is
    // a LuaTableViewEventData, whose own value is the cell.
    if (type == HandlerType::VIEW_MOVED || type == HandlerType::VIEW_ZOOM)
    {
        _stack->pushObject(record->nativeObject, "ax.TableView");
        return _stack->executeFunctionByHandler(handler, 1);
    }
    auto* cell = static_cast<Object*>(static_cast<LuaTableViewEventData*>(record->value)->value);
    if (cell == nullptr)
        return 0;
    _stack->pushObject(record->nativeObject, "ax.TableView");
    _stack->pushObject(cell, "ax.TableViewCell");
    return _stack->executeFunctionByHandler(handler, 2);
}

int LuaEngine::handleAssetsManagerEvent(HandlerType type, void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->value == nullptr)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, type);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    // Success calls the handler with no arguments. Progress and error read the value as a 32-bit
    // integer and pass it on, so their senders must point it at one.
    if (type == HandlerType::ASSETS_MANAGER_SUCCESS)
        return _stack->executeFunctionByHandler(handler, 0);
    _stack->pushInt(*static_cast<const int32_t*>(record->value));
    return _stack->executeFunctionByHandler(handler, 1);
}

// The event type decides how eventData is read and what the callback receives: 0 gives armature,
// movement type and id; 1 gives bone, event name and two frame indexes; 2 gives a single float.
// Other types call nothing. The callback's result is dropped and 0 is returned in each case.
int LuaEngine::handleArmatureWrapper(HandlerType type, void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->value == nullptr)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, type);
    if (handler == 0)
        return 0;
    auto* wrapper = static_cast<LuaArmatureWrapperEventData*>(record->value);
    if (wrapper->eventData == nullptr)
        return 0;
    LuaEngineTopGuard guard(_stack);
    switch (wrapper->eventType)
    {
    case 0:
    {
        auto* movement = static_cast<LuaArmatureMovementEventData*>(wrapper->eventData);
        _stack->pushObject(movement->objTarget, "axs.Armature");
        _stack->pushInt(movement->movementType);
        _stack->pushString(movement->movementID);
        _stack->executeFunctionByHandler(handler, 3);
        break;
    }
    case 1:
    {
        auto* frame = static_cast<LuaArmatureFrameEventData*>(wrapper->eventData);
        _stack->pushObject(frame->objTarget, "axs.Bone");
        _stack->pushString(frame->frameEventName);
        _stack->pushInt(frame->originFrameIndex);
        _stack->pushInt(frame->currentFrameIndex);
        _stack->executeFunctionByHandler(handler, 4);
        break;
    }
    case 2:
        _stack->pushFloat(*static_cast<const float*>(wrapper->eventData));
        _stack->executeFunctionByHandler(handler, 1);
        break;
    default:
        break;
    }
    return 0;
}

int LuaEngine::handleEventAcc(void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->value == nullptr)
        return 0;
    auto* payload = static_cast<LuaEventAccelerationData*>(record->value);
    if (payload->acc == nullptr)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, HandlerType::LISTENER_ACCELERATION);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    lua_State* L = _stack->getLuaState();
    const auto* acceleration = static_cast<const Acceleration*>(payload->acc);
    _stack->pushObject(payload->event, "ax.Event");
    // Pushed straight as Lua numbers, without the cast to float that handleAccelerometerEvent
    // makes. The callback gets the event first, then x, y, z and the timestamp.
    lua_pushnumber(L, acceleration->x);
    lua_pushnumber(L, acceleration->y);
    lua_pushnumber(L, acceleration->z);
    lua_pushnumber(L, acceleration->timestamp);
    return _stack->executeFunctionByHandler(handler, 5);
}

int LuaEngine::handleEventCustom(void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->value == nullptr)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, HandlerType::LISTENER_CUSTOM);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    // Here the value is the event itself, with no payload struct around it. It is cast back from
    // void*, so the sender must have stored it as an Object pointer; handleEventMouse needs the
    // same.
    _stack->pushObject(static_cast<Object*>(record->value), "ax.EventCustom");
    return _stack->executeFunctionByHandler(handler, 1);
}

int LuaEngine::handleEventKeyboard(HandlerType type, void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->value == nullptr)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, type);
    if (handler == 0)
        return 0;
    auto* payload = static_cast<LuaEventKeyboardData*>(record->value);
    LuaEngineTopGuard guard(_stack);
    // The key code comes first and the event second, while the touch handlers pass the event last
    // after the touch objects.
    _stack->pushInt(payload->keyCode);
    _stack->pushObject(payload->event, "ax.Event");
    return _stack->executeFunctionByHandler(handler, 2);
}

int LuaEngine::handleEventTouch(HandlerType type, void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->value == nullptr)
        return 0;
    auto* payload = static_cast<LuaEventTouchData*>(record->value);
    if (payload->touch == nullptr || payload->event == nullptr)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, type);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    _stack->pushObject(payload->touch, "ax.Touch");
    _stack->pushObject(payload->event, "ax.Event");
    return _stack->executeFunctionByHandler(handler, 2);
}

// Unlike handleTouchesEvent, this passes the touch objects themselves: three touches become a
// table with keys 1 to 3, followed by the event as the second argument.
int LuaEngine::handleEventTouches(HandlerType type, void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->value == nullptr)
        return 0;
    auto* payload = static_cast<LuaEventTouchesData*>(record->value);
    if (payload->event == nullptr || payload->touches.empty())
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, type);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    lua_State* L = _stack->getLuaState();
    lua_newtable(L);
    lua_Integer key = 1;
    for (Touch* touch : payload->touches)
    {
        _stack->pushObject(touch, "ax.Touch");
        lua_rawseti(L, -2, key++);
    }
    _stack->pushObject(payload->event, "ax.Event");
    return _stack->executeFunctionByHandler(handler, 2);
}

int LuaEngine::handleEventMouse(HandlerType type, void* data)
{
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->value == nullptr)
        return 0;
    const int handler = luaEngineHandler(record->nativeObject, type);
    if (handler == 0)
        return 0;
    LuaEngineTopGuard guard(_stack);
    _stack->pushObject(static_cast<Object*>(record->value), "ax.Event");
    return _stack->executeFunctionByHandler(handler, 1);
}

// For table view questions whose answers the engine needs: the results go to the callback, and the
// return value comes from the stack's call. Types other than the three listed return 0 before any
// lookup.
int LuaEngine::handleEventWithResults(HandlerType type, void* data, int numResults,
                                      const LuaStack::ResultCallback& callback)
{
    if (data == nullptr || numResults <= 0 || !isOpen())
        return 0;
    auto* record = static_cast<ScriptObjectData*>(data);
    if (record->nativeObject == nullptr || record->value == nullptr)
        return 0;
    int results = 0;
    // The number of results asked of Lua is fixed by the type: two for a cell size, one for a cell
    // or a count. numResults only has to be positive and doesn't change it.
    switch (type)
    {
    case HandlerType::TABLE_CELL_SIZE_FOR_INDEX:
        results = 2;
        break;
    case HandlerType::TABLE_CELL_AT_INDEX:
    case HandlerType::TABLE_VIEW_CELL_COUNT:
        results = 1;
        break;
    default:
        return 0;
    }
    const int handler = luaEngineHandler(record->nativeObject, type);
    if (handler == 0)
        return 0;
    auto* payload = static_cast<LuaTableViewEventData*>(record->value);
    LuaEngineTopGuard guard(_stack);
    _stack->pushObject(record->nativeObject, "ax.TableView");
    int arguments = 1;
    // A count concerns the whole view, so the view is the only argument. Size and cell requests
    // add the index as a second one, read from the payload as a 32-bit integer.
    if (type != HandlerType::TABLE_VIEW_CELL_COUNT)
    {
        // The view has already been pushed at this point; the guard takes it off again on this
        // return.
        if (payload->value == nullptr)
            return 0;
        _stack->pushFloat(static_cast<float>(*static_cast<const int32_t*>(payload->value)));
        arguments = 2;
    }
    return _stack->executeFunctionWithResults(handler, arguments, results, callback);
}

} // namespace ax
