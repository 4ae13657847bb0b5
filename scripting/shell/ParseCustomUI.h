#pragma once

#include "lua.h"

// VKTools.parseCustomUI(text) → table: the custom-UI text's elements in order, each a table of
// strings ("typeName", "nodeStr", its items by key with whitespace removed, "showx"/"showy"
// copying "x"/"y"); { { Error = text } } for an unfinished element; an empty table for five
// bytes or fewer. A non-string argument raises the standard argument error.
int parseCustomUI(lua_State* L);
