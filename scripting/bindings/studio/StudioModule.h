#pragma once

struct lua_State;

// The studio step of the Lua module registration: when the global table exists, registers
// the generated studio module ("axs") and then the studio loader ("ax.CSLoader") into it;
// the hand-written studio members join them here. Leaves the stack as it found it and
// returns 1.
int register_studio_module(lua_State* L);
