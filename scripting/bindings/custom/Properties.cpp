#include "engine/base/Properties.h"
#include "engine/base/Mat4.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/CustomBindings.h"

#include <new>
#include <string>

// The engine writes the matrix through its out pointer in every outcome, and only nil passes
// for "ax.Mat4": it parses into a matrix of the binding's own, and the script gets the flag.
int lua_ax_base_Properties_getMat4(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::Properties*>(
            axlua_checkself(L, "ax.Properties", "lua_ax_base_Properties_getMat4"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 2)
        {
            bool ok = true;
            std::string name;
            ok = luaval_to_std_string(L, 2, &name) && ok;
            void* outBox = nullptr;
            ok = axbind::toObject(L, 3, "ax.Mat4", false, &outBox) && ok;
            if (!ok)
            {
                axbind::raiseInvalidArguments(L, "lua_ax_base_Properties_getMat4");
            }
            ax::Mat4 parsed;
            axlua_pushboolean(L, cobj->getMat4(name.c_str(), &parsed) ? 1 : 0);
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.Properties:getMat4", argc, 2);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
