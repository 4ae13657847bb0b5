#include "scripting/shell/AppLuaStartup.h"

#include "engine/base/ScriptEngineManager.h"
#include "scripting/lua/LuaCrashReport.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "scripting/shell/AppLuaFunctions.h"

namespace
{

lua_State* appLuaStartupState()
{
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    return engine && engine->getLuaStack() ? engine->getLuaStack()->getLuaState() : nullptr;
}

} // namespace

ax::ScriptEngineProtocol* installAppLuaEngine()
{
    ax::LuaEngine* engine = ax::LuaEngine::getInstance();
    ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
    return engine;
}

void registerAppLuaModules()
{
    if (lua_State* L = appLuaStartupState())
    {
        lua_module_register(L);
        registerAppLuaFunctions(L);
    }
}

void registerAppCrashReportFunctions()
{
    if (lua_State* L = appLuaStartupState())
        register_crash_report_functions(L);
}

int64_t appLuaHeapBytes()
{
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    return engine && engine->getLuaStack() ? engine->getLuaStack()->getMemoryUsage() : 0;
}

AppScriptRun runAppScriptFile(const char* fileName)
{
    AppScriptRun run;
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    ax::LuaStack* stack = engine ? engine->getLuaStack() : nullptr;
    if (!stack)
    {
        run.failed = true;
        run.error = "no Lua engine to run \"" + std::string(fileName) + "\"";
        return run;
    }
    run.result = engine->executeScriptFile(fileName);
    run.failed = stack->lastCallFailed();
    if (run.failed)
    {
        run.error = stack->lastErrorText();
        run.logged = stack->lastErrorLogged();
    }
    return run;
}
