#pragma once

// What the generated UtilEx table needs beyond the binding frame.

#include "game/shell/UtilEx.h"

struct lua_State;

// The remembered window size as the table {width, height}, like the engine's sizes.
void size_to_luaval(lua_State* L, const UtilEx::WinSize& size);
