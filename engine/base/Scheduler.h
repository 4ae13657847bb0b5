#pragma once

#include "engine/base/Object.h"

#include <tsl/robin_map.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Scheduler;
class SchedulerScriptHandlerEntry;

// The repeat count of a timer that never stops on its own.
inline constexpr uint32_t kRepeatForever = 0xFFFFFFFEu;

using ScheduleCallback = std::function<void(float)>;
// A member function of an ax::Object taking the delta time.
using Selector = void (Object::*)(float);

// An interval timer stepped once per frame by its scheduler.
class Timer : public Object
{
public:
    // Restarts the timer: its clock starts on the next step, and the delay, when greater
    // than 0, passes before the first firing. After the first firing, repeat further
    // firings happen (kRepeatForever: no end). An interval of 0 or less fires every frame.
    void setupTimerWithInterval(float seconds, uint32_t repeat, float delay);
    // One frame: fires as often as the time passed allows (catching up a long frame)
    // and cancels the timer once it has fired repeat + 1 times.
    void update(float dt);

    virtual void trigger(float dt) = 0;
    virtual void cancel() = 0;

    bool isExhausted() const { return !_runForever && _timesExecuted > _repeat; }
    bool isAborted() const { return _aborted; }
    void setAborted() { _aborted = true; }
    float getInterval() const { return _interval; }

protected:
    Timer() = default;

    Scheduler* _scheduler = nullptr;
    // Seconds since the last firing; -1 until the first step starts the clock.
    float _elapsed = -1.0f;
    bool _runForever = false;
    bool _useDelay = false;
    uint32_t _timesExecuted = 0;
    uint32_t _repeat = 0;
    float _delay = 0.0f;
    float _interval = 0.0f;
    bool _aborted = false;
};

// A timer calling a function, found by its key within its target.
class TimerTargetCallback : public Timer
{
public:
    TimerTargetCallback() = default;
    bool initWithCallback(Scheduler* scheduler, const ScheduleCallback& callback, void* target,
                          std::string_view key, float seconds, uint32_t repeat, float delay);

    void trigger(float dt) override;
    // Removes this timer's key from its target.
    void cancel() override;

    const ScheduleCallback& getCallback() const { return _callback; }
    const std::string& getKey() const { return _key; }

private:
    void* _target = nullptr;
    ScheduleCallback _callback;
    std::string _key;
};

// A timer calling a member function of its target.
class TimerTargetSelector : public Timer
{
public:
    TimerTargetSelector() = default;
    bool initWithSelector(Scheduler* scheduler, Selector selector, Object* target, float seconds,
                          uint32_t repeat, float delay);

    void trigger(float dt) override;
    // Removes this selector from its target.
    void cancel() override;

    Selector getSelector() const { return _selector; }

private:
    Object* _target = nullptr;
    Selector _selector = nullptr;
};

// The script engine's timer: each firing sends a timer event with its handler id.
class TimerScriptHandler : public Timer
{
public:
    TimerScriptHandler() = default;
    bool initWithScriptHandler(int handler, float seconds);

    void trigger(float dt) override;
    // Script timers never stop on their own.
    void cancel() override {}

    int getScriptHandler() const { return _scriptHandler; }

private:
    int32_t _scriptHandler = 0;
};

// Runs per-frame updates, timers, script timers and the functions other threads hand
// to the main thread, once per frame from update.
//
// - Everything but runOnAxonThread and removeAllPendingActions is main-thread only.
// - Targets are not held: a target unschedules itself before it dies.
// - Callbacks may schedule and unschedule anything, themselves included: updates
//   registered during a frame run from the next frame on, removals take effect at once
//   for the rest of the frame, and nothing a walk still needs is freed under it.
// - Timers need a target and callback timers a non-empty key; a registration without
//   one is refused with a log line.
class Scheduler : public Object
{
public:
    Scheduler();
    ~Scheduler() override;

    float getTimeScale() const { return _timeScale; }
    // Scales the delta time given to updates, timers and script timers.
    void setTimeScale(float timeScale) { _timeScale = timeScale; }

    // One frame: updates by priority (negative, zero, positive), then the timers, the
    // script timers, and last the functions queued with runOnAxonThread.
    void update(float dt);

    void schedule(const ScheduleCallback& callback, void* target, float interval, uint32_t repeat,
                  float delay, bool paused, std::string_view key);
    void scheduleForever(const ScheduleCallback& callback, void* target, float interval, bool paused,
                         std::string_view key);
    void scheduleSelector(Selector selector, Object* target, float interval, uint32_t repeat, float delay,
                          bool paused);
    void scheduleSelectorForever(Selector selector, Object* target, float interval, bool paused);

    // Calls target->update(dt) every frame.
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused)
    {
        registerUpdate([target](float dt) { target->update(dt); }, target, priority, paused);
    }
    // A target has at most one update: registering again with the same priority changes
    // nothing, with another priority replaces the entry.
    void registerUpdate(const ScheduleCallback& callback, void* target, int priority, bool paused);
    void unscheduleUpdate(void* target);

    void unscheduleByKey(std::string_view key, void* target);
    void unscheduleSelector(Selector selector, Object* target);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    // True when the target has a callback timer with this key that has not run out.
    bool isScheduled(std::string_view key, const void* target) const;

    void pauseTarget(void* target);
    void resumeTarget(void* target);

    // Returns the new entry's id. The entry is dropped by unscheduleScriptEntry (in the
    // next update) or unscheduleAll.
    int scheduleScriptFunc(int handler, float interval, bool paused);
    void unscheduleScriptEntry(int entryId);

    // Callable from any thread: the function runs on the main thread at the end of the
    // next update, in the order of the calls.
    void runOnAxonThread(std::function<void()> function);
    // Callable from any thread: drops every function not yet run.
    void removeAllPendingActions();

private:
    struct UpdateEntry;
    struct TimerElement;
    using UpdateList = std::vector<UpdateEntry*>;

    void insertUpdateEntry(UpdateEntry* entry);
    void destroyUpdateEntry(UpdateEntry* entry);
    TimerElement* findOrCreateElement(void* target, bool paused);
    void removeTimerAt(TimerElement* element, size_t index);
    void removeElement(TimerElement* element);
    void compactTimerElements();

    float _timeScale = 1.0f;
    UpdateList _updatesPending;
    UpdateList _updatesNegative;
    UpdateList _updatesZero;
    UpdateList _updatesPositive;
    tsl::robin_map<const void*, UpdateEntry*> _updateIndex;
    UpdateList _updateDeleteList;

    tsl::robin_map<const void*, TimerElement*> _timerIndex;
    // The walk order of the timer elements; removed elements leave a null slot that the
    // next frame compacts, so a walk never sees the vector reshaped under it.
    std::vector<TimerElement*> _timerElements;
    size_t _timerElementHoles = 0;
    TimerElement* _currentElement = nullptr;
    bool _currentElementSalvaged = false;
    bool _updateLocked = false;

    std::vector<SchedulerScriptHandlerEntry*> _scriptHandlerEntries;
    bool _walkingScriptEntries = false;

    std::mutex _performMutex;
    std::vector<std::function<void()>> _functionsToPerform;
    // Lets update skip the lock when nothing is queued.
    std::atomic<bool> _hasFunctionsToPerform{false};
};

} // namespace ax
