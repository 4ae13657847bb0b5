#pragma once

#include "lua.h"

#include <map>
#include <string>
#include <vector>

// The game shell's functions for the scripts: build facts and constants, time, crash
// reporting and its upload, node screenshots, signed URLs, and the table VKTools (md5,
// parseCustomUI, parseSuitInfo, DownloadFileData). Called once at start-up with the engine's
// Lua state, before "main.lua" runs; returns 1 and leaves the stack as it found it. Main
// thread only.
int registerAppLuaFunctions(lua_State* L);
// The eighteen game class modules, in their fixed order: every class after its Lua base. Part
// of registerAppLuaFunctions; leaves the stack as it found it.
void registerGameClassModules(lua_State* L);

// The kit-item lists of a suit-info text: for every kit item, the suit indices that name it,
// in the order they appear.
std::map<std::string, std::vector<int>> parseSuitInfoText(const std::string& text);
// The same for a file found through the search paths; a missing file gives no entries.
std::map<std::string, std::vector<int>> parseSuitInfoFile(const std::string& fileName);

// "build time:<year>-<month>-<day> <time><rirezo4.0>" from this build's compile date.
const std::string& appBuildTime();
