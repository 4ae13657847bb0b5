#pragma once

#include <cstdint>
#include <string>

namespace ax
{
class ScriptEngineProtocol;
}

// The application delegate's Lua steps, for start-up code that stays clear of the Lua
// headers. Main thread only.
//
// - installAppLuaEngine comes first: it creates the Lua engine with its stack (once) and
//   installs it as the engine's script engine.
// - The others work on that engine's Lua state; before it exists they do nothing and give 0.
ax::ScriptEngineProtocol* installAppLuaEngine();
// lua_module_register, then registerAppLuaFunctions.
void registerAppLuaModules();
// register_crash_report_functions.
void registerAppCrashReportFunctions();
// The Lua heap of the engine's stack in bytes.
int64_t appLuaHeapBytes();

// What running the start-up script came to.
struct AppScriptRun
{
    // The script's own result; a non-zero one fails the launch.
    int result = 0;
    // The file was missing, did not compile or raised an error.
    bool failed = false;
    // Then the message with its traceback,
    std::string error;
    // and whether the stack logged it already.
    bool logged = false;
};
// Runs a script file on the engine's stack, as the start-up script.
AppScriptRun runAppScriptFile(const char* fileName);
