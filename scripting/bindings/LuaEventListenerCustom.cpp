/*
 * Builds a listener for one named event that hands the event itself to the Lua engine, keyed by
 * the listener.
 */
#include "scripting/bindings/LuaEventListenerCustom.h"

#include "engine/base/EventCustom.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "scripting/lua/LuaEngine.h"

#include <new>

namespace ax
{

LuaEventListenerCustom* LuaEventListenerCustom::create(const std::string& eventName)
{
    auto* listener = new (std::nothrow) LuaEventListenerCustom();
    if (listener == nullptr)
        return nullptr;
    // Made before init, which takes it as an argument. The plain pointer keeps the listener from
    // holding a reference to itself.
    auto callback = [listener](EventCustom* event)
    {
        LuaEngine* engine = LuaEngine::getExistingInstance();
        if (engine == nullptr)
            return;
        ScriptObjectData record{listener, event};
        engine->handleEvent(ScriptHandlerMgr::HandlerType::LISTENER_CUSTOM, &record);
    };
    if (!listener->init(eventName, callback))
    {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

} // namespace ax
