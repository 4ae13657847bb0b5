#include "engine/base/Object.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"

#include <atomic>
#include <mutex>

namespace ax
{

namespace
{
// Objects are made on the armature reader's worker too, so the id is shared across threads.
std::atomic<uint32_t> nextObjectId{0};

// The live count is kept per thread: only its own thread writes a slot, with a relaxed load and
// store, so retain and release take no locked instruction; getLiveReferenceCount sums the slots.
struct ObjectLiveSlot
{
    std::atomic<int64_t> live{0};
    ObjectLiveSlot* next = nullptr;
};

constinit std::mutex objectLiveSlotsMutex;
constinit ObjectLiveSlot* objectLiveSlots = nullptr;
// What threads that have ended left, plus counts made while a thread's slot is gone.
constinit std::atomic<int64_t> objectRetiredLive{0};

thread_local ObjectLiveSlot* objectThreadSlot = nullptr;
thread_local bool objectThreadEnded = false;

// Folds the thread's slot into the retired total when the thread ends.
struct ObjectLiveSlotRetirer
{
    ~ObjectLiveSlotRetirer()
    {
        ObjectLiveSlot* slot = objectThreadSlot;
        objectThreadSlot = nullptr;
        objectThreadEnded = true;
        if (slot == nullptr)
            return;
        std::lock_guard<std::mutex> lock(objectLiveSlotsMutex);
        objectRetiredLive.fetch_add(slot->live.load(std::memory_order_relaxed), std::memory_order_relaxed);
        for (ObjectLiveSlot** link = &objectLiveSlots; *link != nullptr; link = &(*link)->next)
        {
            if (*link == slot)
            {
                *link = slot->next;
                break;
            }
        }
        delete slot;
    }
};

__attribute__((noinline)) ObjectLiveSlot* registerObjectLiveSlot()
{
    thread_local ObjectLiveSlotRetirer retirer;
    (void)retirer;
    auto* slot = new ObjectLiveSlot();
    std::lock_guard<std::mutex> lock(objectLiveSlotsMutex);
    slot->next = objectLiveSlots;
    objectLiveSlots = slot;
    objectThreadSlot = slot;
    return slot;
}

inline void addLiveReferences(int64_t delta)
{
    ObjectLiveSlot* slot = objectThreadSlot;
    if (slot == nullptr) [[unlikely]]
    {
        // Objects released by other thread-local destructors after the slot was folded.
        if (objectThreadEnded)
        {
            objectRetiredLive.fetch_add(delta, std::memory_order_relaxed);
            return;
        }
        slot = registerObjectLiveSlot();
    }
    slot->live.store(slot->live.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}
} // namespace

Object::Object()
    : _referenceCount(1), _id(nextObjectId.fetch_add(1, std::memory_order_relaxed) + 1), _scriptId(0)
{
    addLiveReferences(1);
}

Object::~Object()
{
    // An object deleted directly still holds its creator's reference.
    addLiveReferences(-static_cast<int64_t>(_referenceCount));
    // Only objects that scripts have seen reach the engine, so the rest never create the
    // engine's holder.
    if (_scriptId != 0)
    {
        if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine())
            engine->removeScriptObjectByObject(this);
    }
}

void Object::retain()
{
    ++_referenceCount;
    addLiveReferences(1);
}

void Object::release()
{
    --_referenceCount;
    addLiveReferences(-1);
    if (_referenceCount == 0)
        delete this;
}

Object* Object::autorelease()
{
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

int32_t Object::getLiveReferenceCount()
{
    std::lock_guard<std::mutex> lock(objectLiveSlotsMutex);
    int64_t total = objectRetiredLive.load(std::memory_order_relaxed);
    for (const ObjectLiveSlot* slot = objectLiveSlots; slot != nullptr; slot = slot->next)
        total += slot->live.load(std::memory_order_relaxed);
    return static_cast<int32_t>(total);
}

} // namespace ax
