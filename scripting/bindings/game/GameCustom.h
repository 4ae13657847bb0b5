#pragma once

// The hand-written bodies of the game class tables: each keeps its generated name and texts.

#include <set>
#include <string>

struct lua_State;

int lua_VK_PlatformAdapter_PlatformAdapter_GetInstance(lua_State* L);
int lua_VK_PlatformAdapter_PlatformAdapter_SetJsonCallback(lua_State* L);
int lua_VK_PlatformAdapter_PlatformAdapter_GetWmicSerialNumber(lua_State* L);

int lua_VKResourceMgr_VKResourceMgr_SetInitCall(lua_State* L);
int lua_VKSceneObject_VKSceneObject_SetReadyCall(lua_State* L);
int lua_VKSceneObject_VKSceneObject_SetErrorCall(lua_State* L);
int lua_VKMiniMap_VKMiniMap_SetData(lua_State* L);
int lua_VKPlistImageGroup_VKPlistImageGroup_create(lua_State* L);
int lua_VKAnimationAciton_VKAnimationAciton_SetAnimationFinishCall(lua_State* L);
int lua_VK_GameMap_GameMap_load(lua_State* L);
int lua_VK_GameMap_GameMap_getMapNodeInfor(lua_State* L);
int lua_VK_GameScene_GameScene_setUpdateCall(lua_State* L);
int lua_VK_GameScene_GameScene_setDestroyCall(lua_State* L);

namespace gamebind
{

// The names at the integer keys 1 to n, in the set's order.
void pushNames(lua_State* L, const std::set<std::string>& names);

} // namespace gamebind
