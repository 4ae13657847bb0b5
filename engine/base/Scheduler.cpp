/*
 * Drives a frame in a fixed order: per-frame callbacks by priority, timers target by target,
 * script timers, and last the functions queued through runOnAxonThread. Callbacks may schedule,
 * unschedule or pause while update is walking the very lists they change. Structural changes are
 * therefore deferred: new per-frame entries wait in a pending list, removed ones are marked, and
 * emptied timer slots become null holes. A timer removed during its own step is kept alive by one
 * extra reference, paired with its aborted flag, until that step returns. Apart from the
 * mutex-guarded function queue, the state is unlocked and belongs to the thread that calls update.
 */
#include "engine/base/Scheduler.h"

#include "engine/base/Log.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/base/ScriptSupport.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace ax
{

// ---------------------------------------------------------------------------------------
// Timers

void Timer::setupTimerWithInterval(float seconds, uint32_t repeat, float delay)
{
    _interval = seconds;
    _delay = delay;
    _repeat = repeat;
    // The value -1 marks a clock that has not started; update compares against exactly this
    // number.
    _elapsed = -1.0f;
    _timesExecuted = 0;
    _useDelay = delay > 0.0f;
    _runForever = repeat == kRepeatForever;
}

// Adds the frame time and fires as often as it covers. With interval 0.5 and firings left, a frame
// of 1.2 fires twice, passing 0.5 each time, and carries 0.2 into the next frame.
void Timer::update(float dt)
{
    // The frame in which a timer is first stepped only starts its clock.
    if (_elapsed == -1.0f)
    {
        _elapsed = 0.0f;
        _timesExecuted = 0;
        return;
    }

    _elapsed += dt;

    // An aborted timer has already left its scheduler: cancelling it again would remove
    // whatever timer took its key meanwhile.
    if (_useDelay)
    {
        if (_delay > _elapsed)
            return;
        // Counted before the callback runs, so during its last firing the timer already reads as
        // exhausted, and scheduling the same key from there creates a new timer instead of
        // resetting this one.
        ++_timesExecuted;
        trigger(_delay);
        // Time beyond the delay counts toward the first interval: a delay of 2 reached at 2.3
        // leaves 0.3, and the interval code below handles it in the same frame.
        _elapsed -= _delay;
        _useDelay = false;
        if (isExhausted())
        {
            if (!_aborted)
                cancel();
            return;
        }
    }

    // With an interval of zero or less the step is the whole elapsed time, so the timer fires once
    // per frame, even when that time is 0.
    const float step = _interval > 0.0f ? _interval : _elapsed;
    if (_elapsed < step)
        return;

    for (;;)
    {
        // Tested before each firing, since the previous callback, or the delayed one above, may
        // have unscheduled this timer.
        if (_aborted)
            return;
        ++_timesExecuted;
        trigger(step);
        const float before = _elapsed;
        _elapsed -= step;
        if (isExhausted())
        {
            if (!_aborted)
                cancel();
            return;
        }
        if (_elapsed <= 0.0f)
            return;
        // An interval too small to change the elapsed time (or a NaN) would never end
        // the catch-up: the rest waits for the next frame.
        if (!(_elapsed < before))
            return;
        if (_elapsed < step)
            return;
    }
}

bool TimerTargetCallback::initWithCallback(Scheduler* scheduler, const ScheduleCallback& callback,
                                           void* target, std::string_view key, float seconds, uint32_t repeat,
                                           float delay)
{
    _scheduler = scheduler;
    _target = target;
    _callback = callback;
    _key = key;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetCallback::trigger(float dt)
{
    if (_callback)
        _callback(dt);
}

void TimerTargetCallback::cancel()
{
    // Removal goes through the scheduler's lookup, which also sets the aborted flag when this
    // timer is the one being stepped.
    if (_scheduler)
        _scheduler->unscheduleByKey(_key, _target);
}

bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, Selector selector, Object* target,
                                           float seconds, uint32_t repeat, float delay)
{
    _scheduler = scheduler;
    _target = target;
    _selector = selector;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetSelector::trigger(float dt)
{
    if (_target && _selector)
        (_target->*_selector)(dt);
}

void TimerTargetSelector::cancel()
{
    if (_scheduler)
        _scheduler->unscheduleSelector(_selector, _target);
}

bool TimerScriptHandler::initWithScriptHandler(int handler, float seconds)
{
    _scriptHandler = handler;
    setupTimerWithInterval(seconds, 0, 0.0f);
    return true;
}

void TimerScriptHandler::trigger(float dt)
{
    if (_scriptHandler == 0)
        return;
    // Both structures live on the stack, so the pointers in the event are good only for the
    // duration of the send.
    ScriptTimerEventData data{_scriptHandler, dt, nullptr};
    ScriptEvent event{ScriptEventType::ScheduleTimer, &data};
    ScriptEngineManager::sendEventToScript(event);
}

// ---------------------------------------------------------------------------------------
// Scheduler

namespace
{

constexpr size_t kSchedulerNoTimer = static_cast<size_t>(-1);

// The index of the first timer of the given kind that matches, or kSchedulerNoTimer.
template <typename Kind, typename Matches>
size_t schedulerFindTimer(const std::vector<Timer*>& timers, Matches matches)
{
    for (size_t i = 0; i < timers.size(); ++i)
    {
        // Callback and selector timers of one target share a list; the cast skips those of the
        // other kind.
        const auto* timer = dynamic_cast<const Kind*>(timers[i]);
        if (timer && matches(*timer))
            return i;
    }
    return kSchedulerNoTimer;
}

// A callback timer with the key that still has firings left.
size_t schedulerFindLiveKey(const std::vector<Timer*>& timers, std::string_view key)
{
    return schedulerFindTimer<TimerTargetCallback>(timers, [key](const TimerTargetCallback& t)
                                                   { return t.getKey() == key && !t.isExhausted(); });
}

} // namespace

struct Scheduler::UpdateEntry
{
    // The list that holds the entry now, pending list included. It must be updated whenever the
    // entry moves, because destroyUpdateEntry searches only there.
    UpdateList* list;
    ScheduleCallback callback;
    void* target;
    int32_t priority;
    bool paused;
    bool markedForDeletion;
};

struct Scheduler::TimerElement
{
    std::vector<Timer*> timers;
    // Position of the timer being run; removals before it move it back.
    int32_t timerIndex = 0;
    // Set only while the timer is being stepped; a removal compares against it to decide whether
    // the extra reference is needed.
    Timer* currentTimer = nullptr;
    bool paused = false;
    void* target = nullptr;
    // Index of this element in _timerElements; compaction rewrites it.
    size_t slot = 0;
};

Scheduler::Scheduler()
{
    _scriptHandlerEntries.reserve(20);
    _functionsToPerform.reserve(30);
}

Scheduler::~Scheduler()
{
    // Outside a walk this destroys the entries directly; the loop below frees those that were
    // marked earlier and are still waiting.
    unscheduleAll();
    for (UpdateEntry* entry : _updateDeleteList)
        delete entry;
    _updateDeleteList.clear();
}

// Per-frame updates

void Scheduler::insertUpdateEntry(UpdateEntry* entry)
{
    if (entry->priority == 0)
    {
        entry->list = &_updatesZero;
        _updatesZero.push_back(entry);
        return;
    }
    // Inserting priority -2 into -5, -2, -1 places it at index 2, behind the existing -2.
    UpdateList& list = entry->priority < 0 ? _updatesNegative : _updatesPositive;
    // After every entry of lower or equal priority: first come, first served.
    auto at = std::upper_bound(list.begin(), list.end(), entry->priority,
                               [](int32_t priority, const UpdateEntry* other)
                               { return priority < other->priority; });
    list.insert(at, entry);
    entry->list = &list;
}

void Scheduler::destroyUpdateEntry(UpdateEntry* entry)
{
    UpdateList& list = *entry->list;
    auto at = std::find(list.begin(), list.end(), entry);
    if (at != list.end())
        list.erase(at);
    delete entry;
}

void Scheduler::registerUpdate(const ScheduleCallback& callback, void* target, int priority, bool paused)
{
    if (!target || !callback)
    {
        AXLOGE("{}Scheduler::registerUpdate: refused update for target {}: an update needs a target and a "
               "callback\n",
               fmt::ptr(target));
        return;
    }

    auto found = _updateIndex.find(target);
    if (found != _updateIndex.end())
    {
        // The existing registration wins: the new callback and paused flag are ignored. With a
        // different priority the old entry is removed and a fresh one is made.
        if (found->second->priority == priority)
            return;
        unscheduleUpdate(target);
    }

    auto* entry = new UpdateEntry{nullptr, callback, target, priority, paused, false};
    if (_updateLocked)
    {
        // A registration made during the walk runs from the next frame on, whatever its priority.
        entry->list = &_updatesPending;
        _updatesPending.push_back(entry);
    }
    else
    {
        insertUpdateEntry(entry);
    }
    // Points at the newest entry. A marked predecessor for the same target may still sit in its
    // list, but it can no longer be reached from here.
    _updateIndex[target] = entry;
}

void Scheduler::unscheduleUpdate(void* target)
{
    if (!target)
        return;
    auto found = _updateIndex.find(target);
    if (found == _updateIndex.end())
        return;
    UpdateEntry* entry = found->second;
    // Forgotten at once, so the target can register again within the same frame.
    _updateIndex.erase(found);
    if (_updateLocked)
    {
        // Deletion has to wait: this may be the entry whose callback is running, and the walk
        // still indexes into its list.
        entry->markedForDeletion = true;
        _updateDeleteList.push_back(entry);
    }
    else
    {
        destroyUpdateEntry(entry);
    }
}

// Timers

Scheduler::TimerElement* Scheduler::findOrCreateElement(void* target, bool paused)
{
    auto found = _timerIndex.find(target);
    if (found != _timerIndex.end())
        return found->second;
    auto* element = new TimerElement();
    element->timers.reserve(10);
    // The flag applies only to a new element. A target that already has timers keeps its current
    // paused state, whatever the caller passes.
    element->paused = paused;
    element->target = target;
    element->slot = _timerElements.size();
    _timerElements.push_back(element);
    _timerIndex[target] = element;
    return element;
}

// Unlinks the element completely before releasing its timers, since destroying a callback's
// captures may call back into the scheduler.
void Scheduler::removeElement(TimerElement* element)
{
    _timerIndex.erase(element->target);
    // A hole instead of an erase keeps the positions of the other elements, which update relies on
    // while walking.
    _timerElements[element->slot] = nullptr;
    ++_timerElementHoles;
    std::vector<Timer*> timers = std::move(element->timers);
    delete element;
    for (Timer* timer : timers)
        timer->release();
    // Compacts only outside the locked walk, and only when more than half the slots are holes: 33
    // holes in 60 slots qualify, 33 in 70 do not.
    if (!_updateLocked && _timerElementHoles > 32 && _timerElementHoles * 2 > _timerElements.size())
        compactTimerElements();
}

void Scheduler::compactTimerElements()
{
    if (_timerElementHoles == 0)
        return;
    size_t kept = 0;
    // Order is preserved. The write position never passes the read position, so no element is
    // overwritten before it is visited.
    for (TimerElement* element : _timerElements)
    {
        if (!element)
            continue;
        element->slot = kept;
        _timerElements[kept++] = element;
    }
    _timerElements.resize(kept);
    _timerElementHoles = 0;
}

void Scheduler::removeTimerAt(TimerElement* element, size_t index)
{
    Timer* timer = element->timers[index];
    // The walk stepping this timer drops the extra reference once the step returns.
    if (timer == element->currentTimer && !timer->isAborted())
    {
        // The list's reference goes away below, so this one keeps the timer alive until its update
        // returns. The aborted test prevents taking it twice.
        timer->retain();
        timer->setAborted();
    }
    element->timers.erase(element->timers.begin() + static_cast<std::ptrdiff_t>(index));
    // Keeps the walk from skipping a timer: with timer 2 running, removing index 1 or 2 moves the
    // position to 1, and the loop's increment lands on 2, which now holds the former timer 3.
    if (element->timerIndex >= static_cast<int32_t>(index))
        --element->timerIndex;
    if (element->timers.empty())
    {
        // The walk still uses this element, so it is only flagged here; update removes it
        // afterwards if it is still empty.
        if (element == _currentElement)
            _currentElementSalvaged = true;
        else
            removeElement(element);
    }
    // Last: the timer's callback may own objects that reach back into the scheduler.
    timer->release();
}

void Scheduler::schedule(const ScheduleCallback& callback, void* target, float interval, uint32_t repeat,
                         float delay, bool paused, std::string_view key)
{
    if (!target || key.empty())
    {
        AXLOGE("{}Scheduler::schedule: refused timer \"{}\" for target {}: a timer needs a target and a "
               "non-empty key\n",
               key, fmt::ptr(target));
        return;
    }
    TimerElement* element = findOrCreateElement(target, paused);
    const size_t live = schedulerFindLiveKey(element->timers, key);
    if (live != kSchedulerNoTimer)
    {
        // A live key keeps its timer and its old callback; only interval, repeat and delay are
        // replaced, and the clock starts over.
        element->timers[live]->setupTimerWithInterval(interval, repeat, delay);
        return;
    }
    auto* timer = new TimerTargetCallback();
    timer->initWithCallback(this, callback, target, key, interval, repeat, delay);
    // The list takes over the reference that new gave, so there is no retain here.
    element->timers.push_back(timer);
}

void Scheduler::scheduleForever(const ScheduleCallback& callback, void* target, float interval, bool paused,
                                std::string_view key)
{
    schedule(callback, target, interval, kRepeatForever, 0.0f, paused, key);
}

void Scheduler::scheduleSelector(Selector selector, Object* target, float interval, uint32_t repeat,
                                 float delay, bool paused)
{
    if (!target || !selector)
    {
        AXLOGE("{}Scheduler::scheduleSelector: refused timer for target {}: a timer needs a target and a "
               "selector\n",
               fmt::ptr(target));
        return;
    }
    TimerElement* element = findOrCreateElement(target, paused);
    // One live timer per selector and target: a repeated call retimes it, while an exhausted one
    // does not count and gets a successor.
    const size_t live =
        schedulerFindTimer<TimerTargetSelector>(element->timers, [selector](const TimerTargetSelector& t)
                                                { return t.getSelector() == selector && !t.isExhausted(); });
    if (live != kSchedulerNoTimer)
    {
        element->timers[live]->setupTimerWithInterval(interval, repeat, delay);
        return;
    }
    auto* timer = new TimerTargetSelector();
    timer->initWithSelector(this, selector, target, interval, repeat, delay);
    element->timers.push_back(timer);
}

void Scheduler::scheduleSelectorForever(Selector selector, Object* target, float interval, bool paused)
{
    scheduleSelector(selector, target, interval, kRepeatForever, 0.0f, paused);
}

void Scheduler::unscheduleByKey(std::string_view key, void* target)
{
    if (!target || key.empty())
        return;
    auto found = _timerIndex.find(target);
    if (found == _timerIndex.end())
        return;
    TimerElement* element = found->second;
    // Exhausted timers match too, or a finished timer could not cancel itself. If its last
    // callback scheduled the key again, the old timer is at the lower index, so the first match
    // removes it and leaves the successor.
    const size_t index = schedulerFindTimer<TimerTargetCallback>(
        element->timers, [key](const TimerTargetCallback& t) { return t.getKey() == key; });
    if (index != kSchedulerNoTimer)
        removeTimerAt(element, index);
}

void Scheduler::unscheduleSelector(Selector selector, Object* target)
{
    if (!target || !selector)
        return;
    auto found = _timerIndex.find(target);
    if (found == _timerIndex.end())
        return;
    TimerElement* element = found->second;
    const size_t index = schedulerFindTimer<TimerTargetSelector>(
        element->timers, [selector](const TimerTargetSelector& t) { return t.getSelector() == selector; });
    if (index != kSchedulerNoTimer)
        removeTimerAt(element, index);
}

bool Scheduler::isScheduled(std::string_view key, const void* target) const
{
    if (!target || key.empty())
        return false;
    auto found = _timerIndex.find(target);
    if (found == _timerIndex.end())
        return false;
    // False during a timer's last firing, as an exhausted timer does not count; a paused one still
    // does.
    return schedulerFindLiveKey(found->second->timers, key) != kSchedulerNoTimer;
}

// Targets and everything

void Scheduler::unscheduleAllForTarget(void* target)
{
    if (!target)
        return;
    auto found = _timerIndex.find(target);
    if (found != _timerIndex.end())
    {
        TimerElement* element = found->second;
        Timer* current = element->currentTimer;
        // The same hand-over as in removeTimerAt. A current timer that is already aborted holds
        // its extra reference and must not get another.
        if (current && !current->isAborted() &&
            std::find(element->timers.begin(), element->timers.end(), current) != element->timers.end())
        {
            current->retain();
            current->setAborted();
        }
        // Moved out first, so that a release reaching back into the scheduler meets an empty list
        // and not one being iterated.
        std::vector<Timer*> timers = std::move(element->timers);
        element->timers.clear();
        if (element == _currentElement)
            _currentElementSalvaged = true;
        else
            removeElement(element);
        for (Timer* timer : timers)
            timer->release();
    }
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAll()
{
    // Targets are collected beforehand because unscheduling punches holes, compacts and erases in
    // the containers it would otherwise be iterating.
    std::vector<void*> targets;
    targets.reserve(_timerElements.size());
    for (TimerElement* element : _timerElements)
    {
        if (element)
            targets.push_back(element->target);
    }
    for (void* target : targets)
        unscheduleAllForTarget(target);

    targets.clear();
    for (const UpdateList* list : {&_updatesPending, &_updatesNegative, &_updatesZero, &_updatesPositive})
    {
        for (const UpdateEntry* entry : *list)
            targets.push_back(entry->target);
    }
    // A target can be listed twice, once through a marked entry and once through its replacement;
    // the second call finds nothing in the index and returns.
    for (void* target : targets)
        unscheduleUpdate(target);

    if (_walkingScriptEntries)
    {
        // The walk in update is still stepping these entries: it drops them itself.
        for (SchedulerScriptHandlerEntry* entry : _scriptHandlerEntries)
            entry->markForDeletion();
        return;
    }
    std::vector<SchedulerScriptHandlerEntry*> entries = std::move(_scriptHandlerEntries);
    _scriptHandlerEntries.clear();
    _scriptHandlerEntries.reserve(20);
    for (SchedulerScriptHandlerEntry* entry : entries)
        entry->release();
}

// Stops both the timers and the per-frame callback of the target. Paused timers gain no elapsed
// time, so resuming causes no burst of missed firings. A target paused by one of its own timers
// still has its remaining timers stepped in that frame.
void Scheduler::pauseTarget(void* target)
{
    if (!target)
        return;
    auto element = _timerIndex.find(target);
    if (element != _timerIndex.end())
        element->second->paused = true;
    auto entry = _updateIndex.find(target);
    if (entry != _updateIndex.end())
        entry->second->paused = true;
}

void Scheduler::resumeTarget(void* target)
{
    if (!target)
        return;
    auto element = _timerIndex.find(target);
    if (element != _timerIndex.end())
        element->second->paused = false;
    auto entry = _updateIndex.find(target);
    if (entry != _updateIndex.end())
        entry->second->paused = false;
}

// Script timers

int Scheduler::scheduleScriptFunc(int handler, float interval, bool paused)
{
    SchedulerScriptHandlerEntry* entry = SchedulerScriptHandlerEntry::create(handler, interval, paused);
    // The scheduler's own reference, given back when update drops the entry or unscheduleAll
    // clears the list.
    entry->retain();
    _scriptHandlerEntries.push_back(entry);
    return entry->getEntryId();
}

void Scheduler::unscheduleScriptEntry(int entryId)
{
    // Only marks the entry; the script walk in update later erases and releases it. An unknown id
    // does nothing.
    for (auto at = _scriptHandlerEntries.rbegin(); at != _scriptHandlerEntries.rend(); ++at)
    {
        if ((*at)->getEntryId() == entryId)
        {
            (*at)->markForDeletion();
            return;
        }
    }
}

// Main-thread hand-off

void Scheduler::runOnAxonThread(std::function<void()> function)
{
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(std::move(function));
    // Set under the lock together with the push; the flag lets update skip the mutex in frames
    // with nothing queued.
    _hasFunctionsToPerform.store(true, std::memory_order_release);
}

// Drops what is still queued. Functions that a running update has already taken out are not
// affected and still run.
void Scheduler::removeAllPendingActions()
{
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        dropped.swap(_functionsToPerform);
        _functionsToPerform.reserve(30);
        _hasFunctionsToPerform.store(false, std::memory_order_release);
    }
    // Destroyed outside the lock: a function's captures may queue more work.
}

// The frame

void Scheduler::update(float dt)
{
    // Merged before the walk starts, so entries registered during the last one take their place by
    // priority.
    if (!_updatesPending.empty())
    {
        UpdateList pending = std::move(_updatesPending);
        _updatesPending.clear();
        for (UpdateEntry* entry : pending)
            insertUpdateEntry(entry);
    }

    // The scale reaches per-frame callbacks, timers and script timers alike: at 0.5 a frame of
    // 0.016 counts as 0.008.
    if (_timeScale != 1.0f)
        dt *= _timeScale;

    _updateLocked = true;

    // Registrations wait in the pending list and removals only mark, so these lists keep
    // their shape during the walk.
    for (UpdateList* list : {&_updatesNegative, &_updatesZero, &_updatesPositive})
    {
        for (size_t i = 0; i < list->size(); ++i)
        {
            // Both flags are read when the entry's turn comes, so a callback can still pause or
            // remove a later one in the same frame.
            UpdateEntry* entry = (*list)[i];
            if (!entry->paused && !entry->markedForDeletion)
                entry->callback(dt);
        }
    }

    // Done before the loop takes any position; from here until the lock is lifted, removals leave
    // holes.
    compactTimerElements();
    // Elements added during the walk are appended and walked in this frame too.
    for (size_t i = 0; i < _timerElements.size(); ++i)
    {
        TimerElement* element = _timerElements[i];
        if (!element)
            continue;
        _currentElementSalvaged = false;
        _currentElement = element;
        if (!element->paused)
        {
            for (element->timerIndex = 0; element->timerIndex < static_cast<int32_t>(element->timers.size());
                 ++element->timerIndex)
            {
                Timer* timer = element->timers[static_cast<size_t>(element->timerIndex)];
                element->currentTimer = timer;
                timer->update(dt);
                // Drops the extra reference taken when the timer was removed during its own step;
                // this may destroy it.
                if (timer->isAborted())
                    timer->release();
                element->currentTimer = nullptr;
            }
        }
        // Emptiness is tested again because a later callback may have scheduled a new timer on the
        // flagged element, which then stays.
        if (_currentElementSalvaged && element->timers.empty())
        {
            // Cleared first, as the element is deleted next and the pointer must not outlive it.
            _currentElement = nullptr;
            removeElement(element);
        }
    }
    _currentElement = nullptr;
    _currentElementSalvaged = false;

    // Destroying an entry may remove others; those join the list and go in this loop.
    while (!_updateDeleteList.empty())
    {
        UpdateList doomed = std::move(_updateDeleteList);
        _updateDeleteList.clear();
        for (UpdateEntry* entry : doomed)
            destroyUpdateEntry(entry);
    }

    _updateLocked = false;

    // Last to first by position: entries added by the walk sit beyond it and wait for
    // the next frame, and removals during it only mark.
    _walkingScriptEntries = true;
    for (size_t i = _scriptHandlerEntries.size(); i-- > 0;)
    {
        SchedulerScriptHandlerEntry* entry = _scriptHandlerEntries[i];
        if (entry->isMarkedForDeletion())
        {
            // Walking backwards, the erase shifts only entries already passed or added meanwhile,
            // so the positions still to visit stay valid.
            _scriptHandlerEntries.erase(_scriptHandlerEntries.begin() + static_cast<std::ptrdiff_t>(i));
            entry->release();
        }
        else if (!entry->isPaused())
        {
            entry->getTimer()->update(dt);
        }
    }
    _walkingScriptEntries = false;

    if (_hasFunctionsToPerform.load(std::memory_order_acquire))
    {
        std::vector<std::function<void()>> functions;
        {
            std::lock_guard<std::mutex> lock(_performMutex);
            // Taking the whole queue lets the functions run without the lock: one that calls
            // runOnAxonThread does not deadlock, and its function runs in the next frame.
            functions.swap(_functionsToPerform);
            _functionsToPerform.reserve(30);
            _hasFunctionsToPerform.store(false, std::memory_order_release);
        }
        for (const auto& function : functions)
            function();
    }
}

} // namespace ax
