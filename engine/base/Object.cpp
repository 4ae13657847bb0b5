#include "engine/base/Object.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/base/WeakRef.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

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

// The first weak link of each linked object; the links of one object form a list. Never
// destroyed: objects may go during the process's exit, after static destructors.
std::unordered_map<const Object*, WeakLink*>& objectWeakLinkHeads()
{
    static auto* heads = new std::unordered_map<const Object*, WeakLink*>();
    return *heads;
}
} // namespace

static_assert(sizeof(Object) == sizeof(void*) + 16, "the weak-link flag fills the padding");

void WeakLink::link(Object* object)
{
    if (object == nullptr)
        return;
    WeakLink*& head = objectWeakLinkHeads()[object];
    _next = head;
    _previous = nullptr;
    if (head != nullptr)
        head->_previous = this;
    head = this;
    _object = object;
    object->_weaklyLinked = true;
}

void WeakLink::detach()
{
    if (_previous != nullptr)
    {
        _previous->_next = _next;
    }
    else
    {
        auto& heads = objectWeakLinkHeads();
        if (_next != nullptr)
        {
            heads[_object] = _next;
        }
        else
        {
            heads.erase(_object);
            _object->_weaklyLinked = false;
        }
    }
    if (_next != nullptr)
        _next->_previous = _previous;
    _object = nullptr;
    _previous = nullptr;
    _next = nullptr;
}

void Object::clearWeakLinks()
{
    auto& heads = objectWeakLinkHeads();
    const auto found = heads.find(this);
    WeakLink* link = found != heads.end() ? found->second : nullptr;
    if (found != heads.end())
        heads.erase(found);
    _weaklyLinked = false;
    while (link != nullptr)
    {
        WeakLink* next = link->_next;
        link->_object = nullptr;
        link->_previous = nullptr;
        link->_next = nullptr;
        link = next;
    }
}

Object::Object()
    : _referenceCount(1), _id(nextObjectId.fetch_add(1, std::memory_order_relaxed) + 1), _scriptId(0)
{
    addLiveReferences(1);
}

Object::~Object()
{
    if (_weaklyLinked) [[unlikely]]
        clearWeakLinks();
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
