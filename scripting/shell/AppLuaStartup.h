#pragma once

#include <cstdint>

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
