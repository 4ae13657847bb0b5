/*
 * Captures what the engine tells its script engine, in a plain record that a test reads
 * afterwards. A guard object installs a new recording engine in the manager singleton, the engine
 * writes through a raw pointer into the test's record, and the guard's destructor empties the
 * manager again. The record must be declared before the guard: locals die in reverse order, and
 * the engine's destructor still writes to the record.
 */
#pragma once

#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"

#include <functional>
#include <string>
#include <vector>

namespace vorn::test
{

// What a RecordingScriptEngine saw. It outlives the engine, which the manager deletes.
struct ScriptRecord
{
    struct TimerEvent
    {
        int handler;
        float dt;
        bool nodeIsNull;
    };
    struct NodeEvent
    {
        // Kept to compare identity; nothing here retains the node, so it may dangle once the node
        // is gone.
        ax::Node* node;
        int notification;
    };

    std::vector<int> eventTypes;
    std::vector<TimerEvent> timerEvents;
    std::vector<NodeEvent> nodeEvents;
    std::vector<int> removedHandlers;
    std::vector<const ax::Object*> removedObjects;
    int enginesDeleted = 0;
    int sceneTransitionEnds = 0;
    // Runs after each event is recorded, as a script reacting to it would.
    std::function<void(const ax::ScriptEvent&)> onEvent;
    // Read after the hook has run, so onEvent can still change the result of the event it is
    // handling.
    int sendEventResult = 7;
};

// A script engine that records the calls the engine makes into it.
class RecordingScriptEngine : public ax::ScriptEngineProtocol
{
public:
    explicit RecordingScriptEngine(ScriptRecord* record) : _record(record) {}
    ~RecordingScriptEngine() override { ++_record->enginesDeleted; }

    void removeScriptObjectByObject(ax::Object* object) override
    {
        _record->removedObjects.push_back(object);
    }
    void removeScriptHandler(int handler) override { _record->removedHandlers.push_back(handler); }

    int executeString(const std::string&) override { return 0; }
    int executeScriptFile(const std::string&) override { return 0; }
    int executeGlobalFunction(const std::string&) override { return 0; }
    bool handleAssert(const std::string&) override { return false; }
    bool parseConfig(int, const std::string&) override { return false; }

    void onSceneTransitionEnd() override { ++_record->sceneTransitionEnds; }

    int sendEvent(const ax::ScriptEvent& event) override
    {
        _record->eventTypes.push_back(static_cast<int>(event.type));
        if (event.type == ax::ScriptEventType::ScheduleTimer)
        {
            const auto* data = static_cast<const ax::ScriptTimerEventData*>(event.data);
            // Values are copied out of the payload here, so the record does not depend on the
            // event data after the call returns.
            _record->timerEvents.push_back({data->handler, data->elapsed, data->node == nullptr});
        }
        else if (event.type == ax::ScriptEventType::Node)
        {
            const auto* data = static_cast<const ax::ScriptNodeEventData*>(event.data);
            _record->nodeEvents.push_back({data->node, *data->notification});
        }
        // The event is already in the record when the hook runs. The test for an unset hook is
        // needed because calling an empty std::function throws.
        if (_record->onEvent)
            _record->onEvent(event);
        return _record->sendEventResult;
    }

private:
    ScriptRecord* _record;
};

// Installs a recording engine for its lifetime; the manager is left without one after.
class InstalledScriptEngine
{
public:
    explicit InstalledScriptEngine(ScriptRecord* record)
    {
        ax::ScriptEngineManager::getInstance()->setScriptEngine(new RecordingScriptEngine(record));
    }
    ~InstalledScriptEngine() { ax::ScriptEngineManager::getInstance()->setScriptEngine(nullptr); }
    // A copy would clear the manager when it died, while the first guard was still in use.
    InstalledScriptEngine(const InstalledScriptEngine&) = delete;
    InstalledScriptEngine& operator=(const InstalledScriptEngine&) = delete;
};

} // namespace vorn::test
