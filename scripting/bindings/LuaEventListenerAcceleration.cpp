/*
 * Builds an acceleration listener that forwards each event to the Lua engine, with the listener
 * itself as the key for finding the script function.
 */
#include "scripting/bindings/LuaEventListenerAcceleration.h"

#include "engine/base/EventAcceleration.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "scripting/lua/LuaEngine.h"

#include <new>

namespace ax
{

LuaEventListenerAcceleration* LuaEventListenerAcceleration::create()
{
    auto* listener = new (std::nothrow) LuaEventListenerAcceleration();
    if (listener == nullptr)
        return nullptr;
    if (!listener->init())
    {
        // Deleted directly because autorelease has not been called yet.
        delete listener;
        return nullptr;
    }
    listener->onAccelerationEvent = [listener](Acceleration* acceleration, Event* event)
    {
        LuaEngine* engine = LuaEngine::getExistingInstance();
        if (engine == nullptr)
            return;
        // Payload and record are locals, valid only until handleEvent returns.
        LuaEventAccelerationData payload{acceleration, event};
        ScriptObjectData record{listener, &payload};
        engine->handleEvent(ScriptHandlerMgr::HandlerType::LISTENER_ACCELERATION, &record);
    };
    listener->autorelease();
    return listener;
}

} // namespace ax
