/*
 * Gives the optional script engine hooks neutral defaults, so a concrete engine must implement
 * only the pure virtual calls.
 */
#include "engine/base/ScriptEngineProtocol.h"

namespace ax
{

ScriptEngineProtocol::~ScriptEngineProtocol() = default;

int ScriptEngineProtocol::getScriptType()
{
    return 0;
}

void ScriptEngineProtocol::removeScriptObjectByObject(Object*) {}

void ScriptEngineProtocol::removePlainScriptObject(const void*) {}

void ScriptEngineProtocol::removeScriptHandler(int) {}

// The given id is not passed through: 7 returns 0.
int ScriptEngineProtocol::reallocateScriptHandler(int)
{
    return 0;
}

void ScriptEngineProtocol::onSceneTransitionEnd() {}

} // namespace ax
