#include "engine/2d/ParticleSystem.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/TransitionParticleTileCustom.h"

#include <cstdint>
#include <new>
#include <vector>

// Every form reaches the engine's one operation of five parameters: the forms without the
// leading index and intervals pass 0, 0 and 0 before the list, the forms without the flag
// pass false. Forms are tried in order; a conversion failure moves on to the next one.
int lua_ax_base_ParticleSystem_setAnimationDescriptor(lua_State* L)
{
    constexpr const char* kMessage = "ax.ParticleSystem:setAnimationDescriptor";
    try
    {
        auto* cobj = static_cast<ax::ParticleSystem*>(
            axlua_checkself(L, "ax.ParticleSystem", "lua_ax_base_ParticleSystem_setAnimationDescriptor"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1 || argc == 2)
        {
            std::vector<uint16_t> cells;
            bool reverse = false;
            if (luaval_to_std_vector_ushort(L, 2, &cells, kMessage) &&
                (argc == 1 || luaval_to_boolean(L, 3, &reverse, kMessage)))
            {
                cobj->setAnimationDescriptor(0, 0.0f, 0.0f, cells, reverse);
                lua_settop(L, 1);
                return 1;
            }
        }
        if (argc == 4 || argc == 5)
        {
            uint16_t index = 0;
            double interval = 0.0;
            double intervalVar = 0.0;
            std::vector<uint16_t> cells;
            bool reverse = false;
            if (luaval_to_ushort(L, 2, &index, kMessage) && luaval_to_number(L, 3, &interval, kMessage) &&
                luaval_to_number(L, 4, &intervalVar, kMessage) &&
                luaval_to_std_vector_ushort(L, 5, &cells, kMessage) &&
                (argc == 4 || luaval_to_boolean(L, 6, &reverse, kMessage)))
            {
                cobj->setAnimationDescriptor(index, static_cast<float>(interval),
                                             static_cast<float>(intervalVar), cells, reverse);
                lua_settop(L, 1);
                return 1;
            }
        }
        axbind::raiseMemberCount(L, kMessage, argc, 4);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
