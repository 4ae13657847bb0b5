/*
 * Passes an opened link to its Lua handler by pushing two arguments for the shared call helper.
 */
#include "scripting/bindings/custom/RichTextLink.h"

#include "engine/ui/RichText.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaStack.h"

void RichTextLink::operator()(std::string_view url) const
{
    if (_handler == 0)
        return;
    ax::LuaStack* stack = axmanual::luaStack("RichText link handler");
    if (stack == nullptr)
        return;
    lua_State* L = stack->getLuaState();
    // A string_view need not end in a null byte, so the length is passed too.
    lua_pushlstring(L, url.data(), url.size());
    axbind::pushObject(L, _richText, "ax.Node");
    axmanual::callHandler("RichText link handler", _handler, 2);
}
