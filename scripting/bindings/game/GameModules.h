#pragma once

// The game classes' Lua modules: each registers one class as a global table and returns 1.
// registerAppLuaFunctions calls them in their fixed order.

struct lua_State;
namespace axbind
{
struct ModuleInfo;
}

int register_all_VK_UtilEx(lua_State* L);
int register_all_VK_PlatformAdapter(lua_State* L);
int register_all_VKUserConfig(lua_State* L);

// The tables' descriptions of the three modules, for the tests.
const axbind::ModuleInfo& axbind_manifest_VK_UtilEx();
const axbind::ModuleInfo& axbind_manifest_VK_PlatformAdapter();
const axbind::ModuleInfo& axbind_manifest_VKUserConfig();
