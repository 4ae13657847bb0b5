#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ax
{

class Event;
class Node;
class Object;
class Touch;

// The kinds of event the engine sends to the script engine.
enum class ScriptEventType : int32_t
{
    // Node notifications; data is a ScriptNodeEventData.
    Node = 0,
    // A menu item was activated; data is a ScriptObjectData (value not read).
    MenuClicked = 1,
    // A call-function action ran; data is a ScriptObjectData whose value is the target node.
    CallFunc = 2,
    // Script timers; data is a ScriptTimerEventData.
    ScheduleTimer = 3,
    // Layer touch events; data is a ScriptTouchData.
    Touch = 4,
    // Layer multi-touch events; data is a ScriptTouchesData.
    Touches = 5,
    // Layer keypad keys; data is a ScriptKeypadData.
    Keypad = 6,
    // Layer accelerometer readings; data is a ScriptObjectData whose value is an Acceleration.
    Accelerometer = 7,
    // Control events; data is a ScriptObjectData whose value is the int32_t event mask.
    ControlEvent = 8,
    // Named events with their own handler; data is a ScriptCommonData.
    CommonEvent = 9,
    // The Director's restart; no data.
    Restart = 11,
    // The engine is about to delete every object of a plain (not reference-counted) class
    // that it owns; data is the class name, zero-terminated. Scripts let go of them.
    DropPlainObjects = 12,
};

struct ScriptEvent
{
    ScriptEventType type;
    void* data;
};

struct ScriptNodeEventData
{
    Node* node;
    int* notification;
};

struct ScriptTimerEventData
{
    int32_t handler;
    float elapsed;
    // Script timers belong to no node: always null.
    Node* node;
};

// The sender that owns the handlers and a pointer to the event's own payload.
struct ScriptObjectData
{
    Object* nativeObject;
    void* value;
};

// Touch phases: 0 began, 1 moved, 2 ended, 3 cancelled.
struct ScriptTouchData
{
    int32_t actionType;
    Object* nativeObject;
    Touch* touch;
    Event* event;
};

struct ScriptTouchesData
{
    int32_t actionType;
    Object* nativeObject;
    const std::vector<Touch*>* touches;
    Event* event;
};

struct ScriptKeypadData
{
    int32_t keyCode;
    Object* nativeObject;
};

// Both names are zero-terminated; an empty class name means "ax.Object".
struct ScriptCommonData
{
    int32_t handler;
    char eventName[64];
    Object* eventSource;
    char eventSourceClassName[64];
};

// The engine's only way into its scripting layer. The installed engine is reached
// through ScriptEngineManager; it is called on the main thread only.
//
// - removeScriptObjectByObject runs from ax::Object's destructor for objects that
//   scripts have seen (script id not 0): the object is already half destroyed, so the
//   engine may only drop its own peer for that address.
// - removePlainScriptObject runs when an engine object deletes a plain object it owns (a
//   program's vertex layout, say) that scripts may hold: the engine lets go of that address;
//   what scripts own themselves stays.
// - removeScriptHandler releases a handler id the engine handed out; the id is not
//   used again by the caller.
class ScriptEngineProtocol
{
public:
    virtual ~ScriptEngineProtocol();

    // 0 when no real script engine is behind this interface.
    virtual int getScriptType();
    virtual void removeScriptObjectByObject(Object* object);
    virtual void removePlainScriptObject(const void* pointer);
    virtual void removeScriptHandler(int handler);
    virtual int reallocateScriptHandler(int handler);

    virtual int executeString(const std::string& code) = 0;
    virtual int executeScriptFile(const std::string& path) = 0;
    virtual int executeGlobalFunction(const std::string& name) = 0;
    virtual int sendEvent(const ScriptEvent& event) = 0;
    virtual bool handleAssert(const std::string& message) = 0;
    virtual bool parseConfig(int kind, const std::string& text) = 0;
    // A scene transition has ended (its exit step ran); nothing by default.
    virtual void onSceneTransitionEnd();
};

} // namespace ax
