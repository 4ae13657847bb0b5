#pragma once

// The game classes' Lua modules: each registers one class as a global table and returns 1.
// registerAppLuaFunctions calls them in their fixed order.

struct lua_State;

int register_all_VK_PlatformAdapter(lua_State* L);
int register_all_VKUserConfig(lua_State* L);
