#include "engine/base/Object.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"

namespace ax
{

namespace
{
uint32_t nextObjectId = 0;
int32_t liveReferenceCount = 0;
} // namespace

Object::Object() : _referenceCount(1), _id(++nextObjectId), _scriptId(0)
{
    ++liveReferenceCount;
}

Object::~Object()
{
    // An object deleted directly still holds its creator's reference.
    liveReferenceCount -= static_cast<int32_t>(_referenceCount);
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
    ++liveReferenceCount;
}

void Object::release()
{
    --_referenceCount;
    --liveReferenceCount;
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
    return liveReferenceCount;
}

} // namespace ax
