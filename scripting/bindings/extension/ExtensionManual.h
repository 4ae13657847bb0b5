#pragma once

struct lua_State;

// The hand-written extension members: the extension scroll view's Lua delegate and handler
// rows, and the table view's create with a Lua data source, its Lua data source and
// delegate and its handler rows. Run by register_extension_module after the generated
// extension module; a class whose table is missing gets nothing. Returns 0 and leaves the
// stack as it found it.
int register_all_ax_extension_manual(lua_State* L);
