#pragma once

#include "engine/base/ScriptEngineProtocol.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ax
{

class Event;
class Object;
class Touch;

// Payloads of handleEvent and handleEventWithResults, pointed to by the record's value.

// Table view questions and cell events: the cell (kinds 23 to 26) or a pointer to the
// int32_t cell index (kinds 27 to 29).
struct LuaTableViewEventData
{
    void* value;
};

// Kind 35: eventType 0 movement (LuaArmatureMovementEventData), 1 frame
// (LuaArmatureFrameEventData), 2 loading progress (a float).
struct LuaArmatureWrapperEventData
{
    int32_t eventType;
    void* eventData;
};

struct LuaArmatureMovementEventData
{
    Object* objTarget;
    int32_t movementType;
    std::string movementID;
};

struct LuaArmatureFrameEventData
{
    Object* objTarget;
    std::string frameEventName;
    int32_t originFrameIndex;
    int32_t currentFrameIndex;
};

// Kind 36: acc points to an Acceleration.
struct LuaEventAccelerationData
{
    void* acc;
    Event* event;
};

// Kinds 38 and 39.
struct LuaEventKeyboardData
{
    int32_t keyCode;
    Event* event;
};

// Kinds 40 to 43.
struct LuaEventTouchData
{
    Touch* touch;
    Event* event;
};

// Kinds 44 to 47.
struct LuaEventTouchesData
{
    std::vector<Touch*> touches;
    Event* event;
};

// The script engine behind the engine core: turns engine happenings into calls of the Lua
// functions registered for them (ScriptHandlerMgr) through the stack's handler call.
//
// - One instance, created by the first getInstance; the script engine manager deletes it
//   at shutdown, which releases the stack and so closes the Lua state.
// - Every operation restores the Lua stack top it found, so it is safe from inside a
//   binding; at top level that is the empty stack.
// - While the state closes, calls arriving from collectors do nothing.
// - Missing handlers, records or fields, and unknown message types or kinds give 0 without
//   a Lua call; script errors give 0.
class LuaEngine : public ScriptEngineProtocol
{
public:
    static LuaEngine* getInstance();
    // The instance when one exists; never creates it.
    static LuaEngine* getExistingInstance();

    ~LuaEngine() override;

    LuaStack* getLuaStack() const { return _stack; }

    int getScriptType() override { return 1; }
    void removeScriptObjectByObject(Object* object) override;
    // Nulls the boxes of that address that Lua does not own.
    void removePlainScriptObject(const void* pointer) override;
    void removeScriptHandler(int handler) override;
    int reallocateScriptHandler(int handler) override;
    int executeString(const std::string& code) override;
    int executeScriptFile(const std::string& path) override;
    int executeGlobalFunction(const std::string& name) override;
    int sendEvent(const ScriptEvent& event) override;
    bool handleAssert(const std::string& message) override;
    // Calls the global "__onParseConfig"(type, text); true when it gave a non-zero result.
    bool parseConfig(int type, const std::string& text) override;

    virtual void addSearchPath(const char* path);
    virtual void addLuaLoader(lua_CFunction func);
    virtual int reload(const char* moduleFileName);
    // Calls the handler with the seconds; 0 for handler 0. The node is not passed.
    virtual int executeSchedule(int handler, float dt, Node* node = nullptr);
    // Calls the handler with the event name and, when given, the object under luaType
    // ("ax.Object" when null).
    virtual int executeEventWithObject(int handler, const char* eventName, Object* object = nullptr,
                                       const char* luaType = nullptr);
    // Table view questions (kinds 27 to 29): the results go to callback, whose count the
    // kind fixes.
    virtual int handleEventWithResults(ScriptHandlerMgr::HandlerType type, void* data, int numResults,
                                       const LuaStack::ResultCallback& callback);
    virtual int handleEvent(ScriptHandlerMgr::HandlerType type, void* data);

    // Holds one reference on kept for owner under key until owner leaves Lua (its
    // removeScriptObjectByObject); a later object under the same owner and key releases
    // the earlier one. What a binding installs into an object that only the object's own
    // slots would otherwise keep alive, so a script replacing the slot leaves no dangling
    // pointer. Null owner or kept: nothing. Left unreleased when the engine goes first.
    void keepForObject(Object* owner, const std::string& key, Object* kept);

private:
    LuaEngine() = default;
    bool isOpen() const { return _stack != nullptr && !_stack->isClosing(); }

    int handleNodeEvent(void* data);
    int handleMenuClickedEvent(void* data);
    int handleCallFuncActionEvent(void* data);
    int handleScheduler(void* data);
    int handleTouchEvent(void* data);
    int handleTouchesEvent(void* data);
    int handleKeypadEvent(void* data);
    int handleAccelerometerEvent(void* data);
    int handleControlEvent(void* data);
    int handleCommonEvent(void* data);
    int handleRestart();
    int handleDropPlainObjects(const char* className);

    int handleTableViewEvent(ScriptHandlerMgr::HandlerType type, void* data);
    int handleAssetsManagerEvent(ScriptHandlerMgr::HandlerType type, void* data);
    int handleArmatureWrapper(ScriptHandlerMgr::HandlerType type, void* data);
    int handleEventAcc(void* data);
    int handleEventCustom(void* data);
    int handleEventKeyboard(ScriptHandlerMgr::HandlerType type, void* data);
    int handleEventTouch(ScriptHandlerMgr::HandlerType type, void* data);
    int handleEventTouches(ScriptHandlerMgr::HandlerType type, void* data);
    int handleEventMouse(ScriptHandlerMgr::HandlerType type, void* data);

    LuaStack* _stack = nullptr;
    std::unordered_map<Object*, std::vector<std::pair<std::string, Object*>>> _keptForObjects;
};

} // namespace ax
