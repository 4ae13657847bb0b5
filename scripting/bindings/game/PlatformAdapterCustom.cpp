#include "game/shell/PlatformAdapterWin32.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/game/GameCustom.h"

#include <new>
#include <typeinfo>

// The adapter of this platform, pushed under the static type "PlatformAdapter".
int lua_VK_PlatformAdapter_PlatformAdapter_GetInstance(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            PlatformAdapter* adapter = PlatformAdapterWin32::GetInstance();
            axbind::pushPlainObject(L, adapter, typeid(PlatformAdapter), "PlatformAdapter");
            return 1;
        }
        axbind::raiseStaticCount(L, "PlatformAdapter:GetInstance", argc, 0);
    }
    catch (const std::bad_alloc&)
    {
    }
    return axbind::raiseOutOfMemory(L);
}
