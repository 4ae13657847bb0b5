#pragma once

#include <string>

// The hand-written rows of the text input and rich text tables, and what their generated
// rows need beyond the binding frame.

struct lua_State;

int lua_ax_ui_EditBox_tabNextEditBox(lua_State* L);
int lua_ax_ui_RichText_setOpenUrlHandler(lua_State* L);

namespace axbind
{
// The edit box takes its texts as character pointers: the binding keeps the copy alive for
// the call.
inline const char* chars(const std::string& text)
{
    return text.c_str();
}
} // namespace axbind
