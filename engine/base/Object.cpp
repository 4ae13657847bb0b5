#include "engine/base/Object.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"

#include <atomic>

namespace ax
{

namespace
{
// Shared by every object: the armature reader's worker creates objects off the main thread.
std::atomic<uint32_t> nextObjectId{0};
std::atomic<int32_t> liveReferenceCount{0};
} // namespace

Object::Object()
    : _referenceCount(1), _id(nextObjectId.fetch_add(1, std::memory_order_relaxed) + 1), _scriptId(0)
{
    liveReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

Object::~Object()
{
    // An object deleted directly still holds its creator's reference.
    liveReferenceCount.fetch_sub(static_cast<int32_t>(_referenceCount), std::memory_order_relaxed);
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
    liveReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void Object::release()
{
    --_referenceCount;
    liveReferenceCount.fetch_sub(1, std::memory_order_relaxed);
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
    return liveReferenceCount.load(std::memory_order_relaxed);
}

} // namespace ax
