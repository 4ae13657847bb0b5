#pragma once

struct lua_State;

// The studio step of the Lua module registration: when the global table exists, registers
// the generated studio module ("axs") and the studio loader ("ax.CSLoader") into it, then the
// hand-written studio members, the loader's createTimeline and createNode, and the class
// "axs.CustomGUIReader". Leaves the stack as it found it and returns 1.
int register_studio_module(lua_State* L);
