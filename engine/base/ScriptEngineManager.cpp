#include "engine/base/ScriptEngineManager.h"

#include "engine/base/ScriptEngineProtocol.h"

namespace ax
{

namespace
{
ScriptEngineManager* scriptEngineManagerInstance = nullptr;
} // namespace

ScriptEngineManager* ScriptEngineManager::getInstance()
{
    if (!scriptEngineManagerInstance)
        scriptEngineManagerInstance = new ScriptEngineManager();
    return scriptEngineManagerInstance;
}

void ScriptEngineManager::destroyInstance()
{
    // The holder stays reachable while the engine goes, so objects that die with the
    // engine see no engine instead of creating a new holder.
    if (!scriptEngineManagerInstance)
        return;
    scriptEngineManagerInstance->setScriptEngine(nullptr);
    delete scriptEngineManagerInstance;
    scriptEngineManagerInstance = nullptr;
}

ScriptEngineManager::~ScriptEngineManager()
{
    setScriptEngine(nullptr);
}

void ScriptEngineManager::setScriptEngine(ScriptEngineProtocol* engine)
{
    if (engine == _engine)
        return;
    // Objects released by the old engine's destructor must not reach either engine.
    ScriptEngineProtocol* previous = _engine;
    _engine = nullptr;
    delete previous;
    _engine = engine;
}

int ScriptEngineManager::sendEventToScript(const ScriptEvent& event)
{
    ScriptEngineProtocol* engine = getInstance()->getScriptEngine();
    return engine ? engine->sendEvent(event) : 0;
}

void ScriptEngineManager::removePlainScriptObject(const void* pointer)
{
    if (ScriptEngineProtocol* engine = getInstance()->getScriptEngine())
        engine->removePlainScriptObject(pointer);
}

int ScriptEngineManager::sendNodeEventToScript(Node* node, int notification)
{
    ScriptNodeEventData data{node, &notification};
    ScriptEvent event{ScriptEventType::Node, &data};
    return sendEventToScript(event);
}

} // namespace ax
