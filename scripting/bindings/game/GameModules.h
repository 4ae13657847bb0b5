#pragma once

// The game classes' Lua modules: each registers one class as a global table (the animation
// sprite as a field of "ax") and returns 1. registerAppLuaFunctions calls them in their fixed
// order.

struct lua_State;
namespace axbind
{
struct ModuleInfo;
}

int register_all_VK_RenderGroup(lua_State* L);
int register_all_VK_GameScene(lua_State* L);
int register_all_VK_GameMap(lua_State* L);
int register_all_VKResourceMgr(lua_State* L);
int register_all_VKMapNameCache(lua_State* L);
int register_all_VK_UtilEx(lua_State* L);
int lua_register_FixUIUtils_FixUIUtils(lua_State* L);
int lua_register_VKSceneObject_VKSceneObject(lua_State* L);
int register_all_VKAnimationAciton(lua_State* L);
int register_all_VKMiniMap(lua_State* L);
int register_all_VK_PlatformAdapter(lua_State* L);
int register_all_VKPlistImageGroup(lua_State* L);
int register_all_VKPlistFramesCache(lua_State* L);
int register_all_VK_JWCustomView(lua_State* L);
int register_all_CustomLabel(lua_State* L);
int register_all_LabelBatchNode(lua_State* L);
int register_all_CustomTexture(lua_State* L);
int register_all_VKUserConfig(lua_State* L);

// The tables' descriptions of the modules, for the tests.
const axbind::ModuleInfo& axbind_manifest_VK_RenderGroup();
const axbind::ModuleInfo& axbind_manifest_VK_GameScene();
const axbind::ModuleInfo& axbind_manifest_VK_GameMap();
const axbind::ModuleInfo& axbind_manifest_VKResourceMgr();
const axbind::ModuleInfo& axbind_manifest_VKMapNameCache();
const axbind::ModuleInfo& axbind_manifest_VK_UtilEx();
const axbind::ModuleInfo& axbind_manifest_FixUIUtils();
const axbind::ModuleInfo& axbind_manifest_VKSceneObject();
const axbind::ModuleInfo& axbind_manifest_VKAnimationAciton();
const axbind::ModuleInfo& axbind_manifest_VKMiniMap();
const axbind::ModuleInfo& axbind_manifest_VK_PlatformAdapter();
const axbind::ModuleInfo& axbind_manifest_VKPlistImageGroup();
const axbind::ModuleInfo& axbind_manifest_VKPlistFramesCache();
const axbind::ModuleInfo& axbind_manifest_VK_JWCustomView();
const axbind::ModuleInfo& axbind_manifest_CustomLabel();
const axbind::ModuleInfo& axbind_manifest_LabelBatchNode();
const axbind::ModuleInfo& axbind_manifest_CustomTexture();
const axbind::ModuleInfo& axbind_manifest_VKUserConfig();
