#include "scripting/bindings/custom/ActionEventCustom.h"

#include "engine/2d/ActionCoroutine.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/CardinalSplineTo.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/UserDefault.h"
#include "scripting/bindings/BindingFrame.h"

#include <new>
#include <string_view>

// A script value cannot become the function that a coroutine action resumes: the only
// function a binding could hand over is an empty one, which the action cannot run. Both
// bindings count their one argument and answer nil and false without calling the engine.
int lua_ax_base_ActionCoroutine_create(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            lua_pushnil(L);
            return 1;
        }
        axbind::raiseStaticCount(L, "ax.ActionCoroutine:create", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

int lua_ax_base_ActionCoroutine_initWithCoroutine(lua_State* L)
{
    try
    {
        (void)axlua_checkself(L, "ax.ActionCoroutine", "lua_ax_base_ActionCoroutine_initWithCoroutine");
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            axlua_pushboolean(L, 0);
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.ActionCoroutine:initWithCoroutine", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// The engine moves the action's target: an action that was never started has none, so
// the binding logs and leaves it alone instead of reaching a null node.
int lua_ax_base_CardinalSplineTo_updatePosition(lua_State* L)
{
    constexpr const char* function = "lua_ax_base_CardinalSplineTo_updatePosition";
    try
    {
        auto* cobj = static_cast<ax::CardinalSplineTo*>(axlua_checkself(L, "ax.CardinalSplineTo", function));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            ax::Vec2 position;
            if (!luaval_to_vec2(L, 2, &position, "ax.CardinalSplineTo:updatePosition"))
            {
                axbind::raiseInvalidArguments(L, function);
            }
            if (cobj->getTarget() == nullptr)
            {
                AXLOGW("ax.CardinalSplineTo:updatePosition: the action has no target; nothing was moved");
            }
            else
            {
                cobj->updatePosition(position);
            }
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.CardinalSplineTo:updatePosition", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// The shared cache reaches Lua as a plain pointer that Lua does not own: its boxes are
// emptied before the engine deletes it, so a box fetched earlier raises the receiver text.
// Caches made by new are owned by Lua and keep their boxes.
int lua_ax_base_AnimationCache_destroyInstance(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            axlua_dropboxes(L, "ax.AnimationCache");
            ax::AnimationCache::destroyInstance();
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseStaticCount(L, "ax.AnimationCache:destroyInstance", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// User data has no Lua form: with it (and the flag) the binding converts what it can and
// raises the invalid-arguments text; the name alone dispatches with no data, unforced.
int lua_ax_base_EventDispatcher_dispatchCustomEvent(lua_State* L)
{
    constexpr const char* function = "lua_ax_base_EventDispatcher_dispatchCustomEvent";
    try
    {
        auto* cobj = static_cast<ax::EventDispatcher*>(axlua_checkself(L, "ax.EventDispatcher", function));
        const int argc = lua_gettop(L) - 1;
        if (argc >= 1 && argc <= 3)
        {
            std::string_view name;
            bool ok = luaval_to_std_string_view(L, 2, &name, "ax.EventDispatcher:dispatchCustomEvent");
            if (argc == 3)
            {
                bool forced = false;
                ok = luaval_to_boolean(L, 4, &forced, "ax.EventDispatcher:dispatchCustomEvent") && ok;
            }
            if (!ok || argc > 1)
            {
                axbind::raiseInvalidArguments(L, function);
            }
            cobj->dispatchCustomEvent(name, nullptr, false);
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.EventDispatcher:dispatchCustomEvent", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// A script value cannot become the function the scheduler runs: the binding counts its
// argument, queues nothing and answers the scheduler.
int lua_ax_base_Scheduler_runOnAxonThread(lua_State* L)
{
    try
    {
        (void)axlua_checkself(L, "ax.Scheduler", "lua_ax_base_Scheduler_runOnAxonThread");
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.Scheduler:runOnAxonThread", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// As the animation cache: the store's boxes are emptied before the engine deletes it.
int lua_ax_base_UserDefault_destroyInstance(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            axlua_dropboxes(L, "ax.UserDefault");
            ax::UserDefault::destroyInstance();
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseStaticCount(L, "ax.UserDefault:destroyInstance", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
