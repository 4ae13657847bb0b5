#include "scripting/lua/LuaModuleRegister.h"

#include "engine/base/Log.h"
#include "scripting/bindings/audio/AudioModule.h"
#include "scripting/bindings/extension/ExtensionModule.h"
#include "scripting/bindings/studio/StudioModule.h"
#include "scripting/bindings/ui/UiModule.h"
#include "scripting/lua/LuaNetworkModule.h"
#include "scripting/lua/LuaProtected.h"

#include "lauxlib.h"

#include <cstddef>

// The openers of the preloaded native modules, from the Lua 5.4 archives of lua-socket,
// lua-cjson and lua-bitop (C functions of Lua's own calling convention).
extern "C"
{
    int luaopen_socket_core(lua_State* L);
    int luaopen_mime_core(lua_State* L);
    int luaopen_cjson(lua_State* L);
    int luaopen_bit(lua_State* L);
}

namespace
{

struct LuaModuleSource
{
    const char* name;
    const char* chunkName;
    const unsigned char* source;
    size_t size;
};

#include "LuaSocketSources.inc"

struct LuaModuleOpener
{
    const char* name;
    lua_CFunction opener;
};

// "yasio" has no entry: this platform has no such module.
const LuaModuleOpener luaModulePreloads[] = {
    {"socket.core", luaopen_socket_core},
    {"mime.core", luaopen_mime_core},
    {"cjson", luaopen_cjson},
    {"bit32", luaopen_bit},
};

} // namespace

int lua_module_register(lua_State* L)
{
    // The binding modules register here as their issues land, in this order: network,
    // studio, ui, extension, audio.
    register_network_module(L);
    register_studio_module(L);
    register_ui_module(L);
    register_extension_module(L);
    register_audioengine_module(L);
    auto preload = [](lua_State* state)
    {
        luaL_getsubtable(state, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
        const int preloads = lua_gettop(state);
        for (const LuaModuleOpener& module : luaModulePreloads)
        {
            lua_pushcfunction(state, module.opener);
            lua_setfield(state, preloads, module.name);
        }
        for (const LuaModuleSource& module : luaSocketModules)
        {
            // LuaSocket's own text, compiled once here; require runs it.
            if (luaL_loadbufferx(state, reinterpret_cast<const char*>(module.source), module.size,
                                 module.chunkName, "t") != LUA_OK)
            {
                AXLOGE("{}lua_module_register: can't compile \"{}\": {}\n", module.name,
                       lua_tostring(state, -1) ? lua_tostring(state, -1) : "");
                lua_pop(state, 1);
                continue;
            }
            lua_setfield(state, preloads, module.name);
        }
    };
    if (ax::luaRunProtected(L, preload) != LUA_OK)
        AXLOGE("{}lua_module_register: registering the preloaded modules failed\n");
    return 1;
}
