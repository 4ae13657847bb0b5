#pragma once

// The module registers of the generated bindings; each opens axlua on the state first and
// returns 1.

struct lua_State;

int register_all_ax_base(lua_State* L);
int register_all_ax_backend(lua_State* L);
int register_all_ax_audioengine(lua_State* L);
int register_all_ax_ui(lua_State* L);
int register_all_ax_extension(lua_State* L);
int register_all_ax_studio(lua_State* L);
int register_all_ax_csloader(lua_State* L);
