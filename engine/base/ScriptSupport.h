#pragma once

#include "engine/base/Object.h"

#include <cstdint>

namespace ax
{

class TimerScriptHandler;

// A script function the engine keeps by its handler id. Destroying the entry hands the
// handler id back to the installed script engine.
class ScriptHandlerEntry : public Object
{
public:
    ~ScriptHandlerEntry() override;

    int getHandler() const { return _handler; }
    // Unique for the run of the process; the first entry gets 1.
    int getEntryId() const { return _entryId; }

protected:
    explicit ScriptHandlerEntry(int handler);

    int32_t _handler;
    int32_t _entryId;
};

// A script function run by the scheduler's script timers.
class SchedulerScriptHandlerEntry : public ScriptHandlerEntry
{
public:
    // The entry comes autoreleased; the scheduler takes its own reference.
    static SchedulerScriptHandlerEntry* create(int handler, float interval, bool paused);
    ~SchedulerScriptHandlerEntry() override;

    TimerScriptHandler* getTimer() const { return _timer; }
    bool isPaused() const { return _paused; }
    bool isMarkedForDeletion() const { return _markedForDeletion; }
    void markForDeletion() { _markedForDeletion = true; }

private:
    SchedulerScriptHandlerEntry(int handler, bool paused);
    void initWithInterval(float interval);

    TimerScriptHandler* _timer = nullptr;
    bool _paused;
    bool _markedForDeletion = false;
};

} // namespace ax
