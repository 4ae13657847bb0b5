#pragma once

#include <cstdint>
#include <string>

namespace ax
{

class Node;
class Object;

// The kinds of event the engine sends to the script engine.
enum class ScriptEventType : int32_t
{
    // Node notifications; data is a ScriptNodeEventData.
    Node = 0,
    // Script timers; data is a ScriptTimerEventData.
    ScheduleTimer = 3,
    // The Director's restart; no data.
    Restart = 11,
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

// The engine's only way into its scripting layer. The installed engine is reached
// through ScriptEngineManager; it is called on the main thread only.
//
// - removeScriptObjectByObject runs from ax::Object's destructor for objects that
//   scripts have seen (script id not 0): the object is already half destroyed, so the
//   engine may only drop its own peer for that address.
// - removeScriptHandler releases a handler id the engine handed out; the id is not
//   used again by the caller.
class ScriptEngineProtocol
{
public:
    virtual ~ScriptEngineProtocol();

    // 0 when no real script engine is behind this interface.
    virtual int getScriptType();
    virtual void removeScriptObjectByObject(Object* object);
    virtual void removeScriptHandler(int handler);
    virtual int reallocateScriptHandler(int handler);

    virtual int executeString(const std::string& code) = 0;
    virtual int executeScriptFile(const std::string& path) = 0;
    virtual int executeGlobalFunction(const std::string& name) = 0;
    virtual int sendEvent(const ScriptEvent& event) = 0;
    virtual bool handleAssert(const std::string& message) = 0;
    virtual bool parseConfig(int kind, const std::string& text) = 0;
};

} // namespace ax
