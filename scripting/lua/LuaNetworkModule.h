#pragma once

#include "lua.h"

// Registers the scripts' network classes when the global "_G" is a table: ax.WebSocket with
// its two handler functions, ax.XMLHttpRequest and ax.Downloader. Returns 1.
int register_network_module(lua_State* L);
