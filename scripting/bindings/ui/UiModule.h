#pragma once

struct lua_State;

// The ui step of the Lua module registration: registers the generated ui module into
// "axui" when the global table exists; the hand-written widget members join it here.
// Leaves the stack as it found it and returns 1.
int register_ui_module(lua_State* L);
