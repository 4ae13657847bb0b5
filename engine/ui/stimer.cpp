#include "engine/ui/stimer.h"

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ax
{

namespace
{

constexpr size_t kStimerBlockSize = 128;

struct StimerObject
{
    std::function<void()> callback;
    int references = 0;
    StimerObject* nextFree = nullptr;
};

// Allocates timer objects 128 at a time and keeps the returned ones for the next call.
class StimerPool
{
public:
    StimerObject* take()
    {
        if (!_free)
        {
            _blocks.push_back(std::make_unique<StimerObject[]>(kStimerBlockSize));
            StimerObject* block = _blocks.back().get();
            for (size_t i = 0; i < kStimerBlockSize; ++i)
            {
                block[i].nextFree = _free;
                _free = &block[i];
            }
        }
        StimerObject* object = _free;
        _free = object->nextFree;
        object->nextFree = nullptr;
        ++_live;
        return object;
    }

    void give(StimerObject* object)
    {
        // The callback may own things whose destructors call back into the timers.
        std::function<void()> dropped = std::move(object->callback);
        object->callback = nullptr;
        object->nextFree = _free;
        _free = object;
        --_live;
    }

    size_t live() const { return _live; }

private:
    std::vector<std::unique_ptr<StimerObject[]>> _blocks;
    StimerObject* _free = nullptr;
    size_t _live = 0;
};

// Never destroyed: the scheduler may drop its last callbacks during static destruction.
StimerPool& stimerPool()
{
    static auto* pool = new StimerPool();
    return *pool;
}

// A counted reference to a pooled timer object; the last one returns it to the pool.
class StimerRef
{
public:
    explicit StimerRef(StimerObject* object) : _object(object) { ++_object->references; }
    StimerRef(const StimerRef& other) : _object(other._object)
    {
        if (_object)
            ++_object->references;
    }
    StimerRef(StimerRef&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    StimerRef& operator=(const StimerRef&) = delete;
    StimerRef& operator=(StimerRef&&) = delete;
    ~StimerRef()
    {
        if (_object && --_object->references == 0)
            stimerPool().give(_object);
    }

    void run() const
    {
        if (_object && _object->callback)
        {
            // A copy: the callback may kill its own timer, which drops the scheduler's copy.
            StimerRef keep(*this);
            _object->callback();
        }
    }

private:
    StimerObject* _object;
};

uint64_t stimerCounter = 0;

void* stimerTarget(bool global)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(global ? -1 : -2));
}

std::string stimerKey(stimer::TIMER_ID id)
{
    return fmt::format("STMR#{}", id);
}

} // namespace

stimer::TIMER_ID stimer::delay(float delay, std::function<void()> callback, bool global)
{
    if (!(delay > 0.0f))
        return 0;
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (!scheduler)
        return 0;
    StimerObject* object = stimerPool().take();
    object->callback = std::move(callback);
    StimerRef reference(object);
    const TIMER_ID id = ++stimerCounter;
    scheduler->schedule([reference](float) { reference.run(); }, stimerTarget(global), 0.0f, 0, delay, false,
                        stimerKey(id));
    return id;
}

void stimer::kill(TIMER_ID id, bool global)
{
    if (id == 0)
        return;
    if (Scheduler* scheduler = Director::getInstance()->getScheduler())
        scheduler->unscheduleByKey(stimerKey(id), stimerTarget(global));
}

size_t stimer::getLiveTimerCount()
{
    return stimerPool().live();
}

} // namespace ax
