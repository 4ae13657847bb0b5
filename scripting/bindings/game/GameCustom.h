#pragma once

// The hand-written bodies of the game class tables: each keeps its generated name and texts.

struct lua_State;

int lua_VK_PlatformAdapter_PlatformAdapter_GetInstance(lua_State* L);
int lua_VK_PlatformAdapter_PlatformAdapter_SetJsonCallback(lua_State* L);
int lua_VK_PlatformAdapter_PlatformAdapter_GetWmicSerialNumber(lua_State* L);
