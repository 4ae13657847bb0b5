/*
 * Ties a script handler id to the lifetime of a reference-counted object. When the last reference
 * goes, the destructor gives the id back to the script engine, if one is installed. The scheduler
 * variant also owns a timer built on the same id and drops it in its own destructor, which runs
 * before the base's.
 */
#include "engine/base/ScriptSupport.h"

#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"

namespace ax
{

namespace
{
int32_t lastScriptEntryId = 0;
} // namespace

ScriptHandlerEntry::ScriptHandlerEntry(int handler) : _handler(handler), _entryId(++lastScriptEntryId) {}

ScriptHandlerEntry::~ScriptHandlerEntry()
{
    // An id of 0 means there is nothing to hand back.
    if (_handler != 0)
    {
        if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine())
            engine->removeScriptHandler(_handler);
        _handler = 0;
    }
}

SchedulerScriptHandlerEntry* SchedulerScriptHandlerEntry::create(int handler, float interval, bool paused)
{
    auto* entry = new SchedulerScriptHandlerEntry(handler, paused);
    entry->initWithInterval(interval);
    entry->autorelease();
    return entry;
}

SchedulerScriptHandlerEntry::SchedulerScriptHandlerEntry(int handler, bool paused)
    : ScriptHandlerEntry(handler), _paused(paused)
{
}

void SchedulerScriptHandlerEntry::initWithInterval(float interval)
{
    _timer = new TimerScriptHandler();
    _timer->initWithScriptHandler(_handler, interval);
}

SchedulerScriptHandlerEntry::~SchedulerScriptHandlerEntry()
{
    // The timer goes before the base hands the handler back.
    if (_timer)
        _timer->release();
    _timer = nullptr;
}

} // namespace ax
