#pragma once

#include "lua.h"

// The package searcher that makes `require` read modules through the engine's file layer
// (search paths, encrypted resource files). Installed at position 2 of package.searchers
// by the Lua stack.
//
// - The module name's dots become "/"; each package.path template in order has a leading
//   "./" dropped and its last "?" replaced once; the first candidate the file layer knows
//   is read whole and the search stops.
// - Returns 1 with the chunk (named "@" + the candidate) or its compile message pushed;
//   0 with nothing pushed when no template matches, the file is empty or package.path is
//   not a string.
int lua_loader(lua_State* L);
