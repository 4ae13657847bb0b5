#include "scripting/bindings/studio/LuaArmatureWrapper.h"

#include "engine/base/ScriptEngineProtocol.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"

LuaArmatureWrapper::~LuaArmatureWrapper()
{
    ax::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(static_cast<ax::Object*>(this));
}

void LuaArmatureWrapper::addArmatureFileInfoAsyncCallback(float percent)
{
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    if (engine == nullptr)
        return;
    const auto kind = ax::ScriptHandlerMgr::HandlerType::ARMATURE_EVENT;
    if (ax::ScriptHandlerMgr::getInstance()->getObjectHandler(static_cast<ax::Object*>(this), kind) == 0)
        return;
    ax::LuaArmatureWrapperEventData event{2, &percent};
    ax::ScriptObjectData record{this, &event};
    engine->handleEvent(kind, &record);
}
