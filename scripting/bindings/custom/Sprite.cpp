#include "engine/2d/Sprite.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/CustomBindings.h"

#include <new>

// setGray returns the value the script passed (the stack is left as it is) and raises no
// conversion error: true turns gray mode on, false and nil turn it off, and any other value
// turns it off too rather than handing the engine an undefined flag.
int lua_ax_base_Sprite_setGray(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::Sprite*>(axlua_checkself(L, "ax.Sprite", "lua_ax_base_Sprite_setGray"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            bool gray = false;
            if (!luaval_to_boolean(L, 2, &gray, "ax.Sprite:setGray"))
            {
                gray = false;
            }
            cobj->setGray(gray);
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.Sprite:setGray", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
