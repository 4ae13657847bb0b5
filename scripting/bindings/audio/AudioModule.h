#pragma once

struct lua_State;

// The audio step of the Lua module registration: registers the generated audio module into
// "ax" when the global table exists; the hand-written audio members join it here. Leaves
// the stack as it found it and returns 1.
int register_audioengine_module(lua_State* L);
