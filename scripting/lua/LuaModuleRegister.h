#pragma once

#include "lua.h"

// Registers the modules the Lua stack's init leaves to the application delegate, in this
// order: the network, studio, ui, extension and audio bindings, then the preloaded native
// modules ("socket.core", "mime.core", "cjson", "bit32") and LuaSocket's script modules
// ("ltn12", "mime", "socket.ftp", "socket.headers", "socket.http", "socket.mbox",
// "socket.smtp", "socket.tp", "socket.url", "socket"), each opened on its first require.
// Returns 1.
int lua_module_register(lua_State* L);
