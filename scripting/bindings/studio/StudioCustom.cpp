#include "scripting/bindings/studio/StudioCustom.h"

#include "engine/studio/CSLoader.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/ActionTimelineCache.h"
#include "engine/studio/timeline/Frame.h"
#include "engine/studio/timeline/Timeline.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ScriptFunctionHandle.h"

#include <memory>
#include <new>

// - destroyInstance deletes the cache: the boxes of the old cache are voided first, so a
//   kept one raises the cobj text instead of reaching freed memory.
int lua_ax_studio_ActionTimelineCache_destroyInstance(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            axlua_dropboxes(L, "axs.ActionTimelineCache");
            axstudio::timeline::ActionTimelineCache::destroyInstance();
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseStaticCount(L, "axs.ActionTimelineCache:destroyInstance", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// - Exactly one argument: a function becomes the last-frame callback; any other value
//   clears it (handler 0 calls nothing).
int lua_ax_studio_ActionTimeline_setLastFrameCallFunc(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<axstudio::timeline::ActionTimeline*>(
            axlua_checkself(L, "axs.ActionTimeline", "lua_ax_studio_ActionTimeline_setLastFrameCallFunc"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            auto holder = std::make_shared<axmanual::ScriptFunctionHandle>(axluafix_ref_function(L, 2, 0));
            cobj->setLastFrameCallFunc([holder]() { holder->call(0); });
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "axs.ActionTimeline:setLastFrameCallFunc", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// - (frame, position): nil frames and positions outside 0 to the frame count raise the
//   invalid-arguments text and insert nothing.
int lua_ax_studio_Timeline_insertFrame(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<axstudio::timeline::Timeline*>(
            axlua_checkself(L, "axs.Timeline", "lua_ax_studio_Timeline_insertFrame"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 2)
        {
            void* frame = nullptr;
            int32_t index = 0;
            bool ok = axbind::toObject(L, 2, "axs.Frame", true, &frame);
            ok = luaval_to_int32(L, 3, &index, "axs.Timeline:insertFrame") && ok;
            if (!ok || index < 0 || static_cast<size_t>(index) > cobj->getFrames().size())
                axbind::raiseInvalidArguments(L, "lua_ax_studio_Timeline_insertFrame");
            cobj->insertFrame(static_cast<axstudio::timeline::Frame*>(frame), index);
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "axs.Timeline:insertFrame", argc, 2);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// - destroyInstance deletes the shared loader and the timeline cache with it: the boxes of
//   both are voided first. Loaders made by new belong to Lua and keep working.
int lua_ax_csloader_CSLoader_destroyInstance(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            axlua_dropboxes(L, "ax.CSLoader");
            axlua_dropboxes(L, "axs.ActionTimelineCache");
            ax::CSLoader::destroyInstance();
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseStaticCount(L, "ax.CSLoader:destroyInstance", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
