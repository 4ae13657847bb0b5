#pragma once

struct lua_State;

// The hand-written ui members: the widgets' Lua callbacks, the layout parameter's margin
// table, the edit box's handler pair and the focus listener's create, registerScriptHandler
// and clone. Run by register_ui_module after the generated ui module; a class whose table
// is missing gets nothing. Leaves the stack as it found it.
void registerUiManual(lua_State* L);
