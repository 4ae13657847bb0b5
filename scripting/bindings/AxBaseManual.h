#pragma once

// The hand-written base bindings: members the generated base module cannot express
// (Lua functions as arguments, argument lists, several results, table shapes), a few
// module tables and global functions, and the LuaNode class.
//
// - Called once per Lua state by the Lua stack's init, after the generated base and backend
//   modules, in the order declared here. Each returns 0 (register_LuaNode_draw_handlers 1)
//   and does nothing for a null state.
// - A class table that the generated modules did not register gets no additions.
// - Member bindings check their receiver first (the runtime's "invalid 'cobj'" text), then
//   count their arguments without it.

struct lua_State;

int register_all_ax_base_manual(lua_State* L);
int register_ax_utils_manual(lua_State* L);
int register_ax_math_manual(lua_State* L);
int register_ax_shader_names(lua_State* L);
int register_ax_bytearray(lua_State* L);
int register_LuaNode_class(lua_State* L);
int register_LuaNode_draw_handlers(lua_State* L);
