#pragma once

struct lua_State;

// The extension step of the Lua module registration: registers the generated extension
// module into "ax" when the global table exists; the hand-written scroll view, table view
// and updater members join it here. Leaves the stack as it found it and returns 1.
int register_extension_module(lua_State* L);
