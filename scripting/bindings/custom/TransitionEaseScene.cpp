#include "engine/2d/ActionInterval.h"
#include "engine/2d/TransitionScene.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/TransitionParticleTileCustom.h"

#include <new>

// No Lua class derives from ax.TransitionEaseScene and nothing is pushed under it, so self
// is whatever the script passes explicitly. It must be a transition, and one that has the
// easing part: anything else raises the cobj text before the interface is reached.
int lua_ax_base_TransitionEaseScene_easeActionWithAction(lua_State* L)
{
    constexpr const char* kFunction = "lua_ax_base_TransitionEaseScene_easeActionWithAction";
    try
    {
        auto* transition =
            static_cast<ax::TransitionScene*>(axlua_checkself(L, "ax.TransitionScene", kFunction));
        auto* cobj = dynamic_cast<ax::TransitionEaseScene*>(transition);
        if (cobj == nullptr)
        {
            lua_pushfstring(L, "invalid 'cobj' in function '%s'", kFunction);
            return lua_error(L);
        }
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            void* box = nullptr;
            if (!axbind::toObject(L, 2, "ax.ActionInterval", false, &box))
            {
                axbind::raiseInvalidArguments(L, kFunction);
            }
            ax::ActionInterval* eased = cobj->easeActionWithAction(static_cast<ax::ActionInterval*>(box));
            axbind::pushObject(L, eased, "ax.ActionInterval");
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.TransitionEaseScene:easeActionWithAction", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
