#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/CustomBindings.h"

#include <new>

// destroyInstance never deletes the Director from a script: a script runs inside the
// Director's loop, and the Director's destructor deletes the script engine and the
// autorelease pools under it. The call writes one line and returns the class table;
// endToLua ends the Director at the next frame instead.
int lua_ax_base_Director_destroyInstance(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            AXLOGW("{}Director: destroyInstance refused while a script is running; endToLua ends the "
                   "director\n");
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseStaticCount(L, "ax.Director:destroyInstance", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
