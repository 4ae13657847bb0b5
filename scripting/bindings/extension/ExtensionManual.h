#pragma once

struct lua_State;

// The hand-written extension members: the package updater's Lua delegate
// (ax.AssetsManager:setDelegate) and the hot-update listener with a Lua function
// (ax.EventListenerAssetsManagerEx:create), the extension scroll view's Lua delegate and
// handler rows, and the table view's create with a Lua data source, its Lua data source and
// delegate and its handler rows. Run by register_extension_module after the generated
// extension module; a class whose table is missing gets nothing. Returns 0 and leaves the
// stack as it found it.
int register_all_ax_extension_manual(lua_State* L);
