#include "scripting/bindings/game/GameCustom.h"

#include "game/resources/VKResourceMgr.h"
#include "game/world/GameMap.h"
#include "game/world/GameScene.h"
#include "game/world/VKAnimationAciton.h"
#include "game/world/VKMiniMap.h"
#include "game/world/VKPlistImageGroup.h"
#include "game/world/VKSceneObject.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/bindings/ScriptFunctionHandle.h"
#include "scripting/lua/LuaStack.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

// The game classes' callback setters and multi-result bindings:
// - a stored function is a handler id; the game objects that keep ids themselves (scene
//   objects, animation sprites, image groups) release them when they go, the callbacks of
//   the resource manager, the map and the scene own theirs (ScriptFunctionHandle);
// - a callback reaches Lua only while the Lua engine exists, and restores the stack top it
//   found, so a callback that runs inside a binding (LoadLocalCacheManifest, LoadResource,
//   CheckRes) leaves that binding's frame as it was;
// - a value that is no function stores handler 0, whose callback calls nothing.

namespace gamebind
{

void pushNames(lua_State* L, const std::set<std::string>& names)
{
    lua_createtable(L, static_cast<int>(names.size()), 0);
    lua_Integer slot = 1;
    for (const std::string& name : names)
    {
        lua_pushinteger(L, slot++);
        lua_pushstring(L, name.c_str());
        lua_rawset(L, -3);
    }
}

} // namespace gamebind

namespace
{

// The text up to its first zero byte, as the scripts' texts are passed on.
void pushGameText(ax::LuaStack* stack, const std::string& text)
{
    stack->pushString(text.c_str(), static_cast<int>(std::strlen(text.c_str())));
}

// The Lua stack for a call of handler, or null (handler 0, or no engine).
ax::LuaStack* gameCallStack(const char* caller, int handler)
{
    if (handler == 0)
        return nullptr;
    return axmanual::luaStack(caller);
}

// A scene object and its resource name; an object whose class has no Lua type arrives as
// nil, so the function still receives two values.
void callSceneObjectHandler(const char* caller, int handler, ax::Object* object, const std::string& name)
{
    ax::LuaStack* stack = gameCallStack(caller, handler);
    if (stack == nullptr)
        return;
    lua_State* L = stack->getLuaState();
    const std::string copy = name;
    const int top = lua_gettop(L);
    axbind::pushObject(L, object, "vx.Ref");
    if (lua_gettop(L) == top)
        lua_pushnil(L);
    pushGameText(stack, copy);
    axmanual::callHandler(caller, handler, 2);
}

int setSceneObjectCall(lua_State* L, const char* function, const char* message, bool ready)
{
    try
    {
        auto* object = static_cast<VKSceneObject*>(axlua_checkself(L, "VKSceneObject", function));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            const int handler = axluafix_ref_function(L, 2, 0);
            auto callback = [handler, message](ax::Object* source, const std::string& name)
            { callSceneObjectHandler(message, handler, source, name); };
            if (ready)
            {
                object->SetReadyCall(callback);
                object->SetLuaReadyHandler(handler);
            }
            else
            {
                object->SetErrorCall(callback);
                object->SetLuaErrorHandler(handler);
            }
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, message, argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

} // namespace

int lua_VKResourceMgr_VKResourceMgr_SetInitCall(lua_State* L)
{
    try
    {
        auto* manager = static_cast<VKResourceMgr*>(
            axlua_checkself(L, "VKResourceMgr", "lua_VKResourceMgr_VKResourceMgr_SetInitCall"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            auto handle = std::make_shared<axmanual::ScriptFunctionHandle>(axluafix_ref_function(L, 2, 0));
            manager->SetInitCall(
                [handle](int32_t code, const std::string& message)
                {
                    // The function may replace this callback: the handle stays until it returns.
                    const std::shared_ptr<axmanual::ScriptFunctionHandle> keep = handle;
                    ax::LuaStack* stack = gameCallStack("VKResourceMgr:SetInitCall", keep->id());
                    if (stack == nullptr)
                        return;
                    stack->pushInt(code);
                    pushGameText(stack, message);
                    axmanual::callHandler("VKResourceMgr:SetInitCall", keep->id(), 2);
                });
            // The script receives the value it passed.
            return 1;
        }
        axbind::raiseMemberCount(L, "VKResourceMgr:SetInitCall", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

int lua_VKSceneObject_VKSceneObject_SetReadyCall(lua_State* L)
{
    return setSceneObjectCall(L, "lua_VKSceneObject_VKSceneObject_SetReadyCall", "VKSceneObject:SetReadyCall",
                              true);
}

int lua_VKSceneObject_VKSceneObject_SetErrorCall(lua_State* L)
{
    return setSceneObjectCall(L, "lua_VKSceneObject_VKSceneObject_SetErrorCall", "VKSceneObject:SetErrorCall",
                              false);
}

// The mini-map keeps no data a script could set: a light userdata or nil is accepted,
// nothing is stored, and the map itself comes back.
int lua_VKMiniMap_VKMiniMap_SetData(lua_State* L)
{
    axlua_checkself(L, "VKMiniMap", "lua_VKMiniMap_VKMiniMap_SetData");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        axbind::raiseMemberCount(L, "VKMiniMap:SetData", argc, 1);
    const int type = lua_type(L, 2);
    if (type != LUA_TLIGHTUSERDATA && type != LUA_TNIL)
        axbind::raiseInvalidArguments(L, "lua_VKMiniMap_VKMiniMap_SetData");
    lua_settop(L, 1);
    return 1;
}

int lua_VKPlistImageGroup_VKPlistImageGroup_create(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            const int handler = axluafix_ref_function(L, 2, 0);
            VKPlistImageGroup* group = VKPlistImageGroup::create(
                [handler](bool ok, int32_t data)
                {
                    ax::LuaStack* stack = gameCallStack("VKPlistImageGroup:create", handler);
                    if (stack == nullptr)
                        return;
                    stack->pushBoolean(ok);
                    stack->pushInt(data);
                    axmanual::callHandler("VKPlistImageGroup:create", handler, 2);
                });
            if (group == nullptr)
            {
                axmanual::releaseHandler(handler);
                lua_pushnil(L);
                return 1;
            }
            group->SetLuaHandler(handler);
            axbind::pushObject(L, group, "VKPlistImageGroup");
            return 1;
        }
        axbind::raiseStaticCount(L, "VKPlistImageGroup:create", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

int lua_VKAnimationAciton_VKAnimationAciton_SetAnimationFinishCall(lua_State* L)
{
    try
    {
        auto* sprite = static_cast<VKAnimationAciton*>(axlua_checkself(
            L, "VKAnimationAciton", "lua_VKAnimationAciton_VKAnimationAciton_SetAnimationFinishCall"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            const int handler = axluafix_ref_function(L, 2, 0);
            sprite->SetAnimationFinishCall(
                [handler](const std::string& text, ax::Node* node)
                {
                    const char* caller = "VKAnimationAciton:SetAnimationFinishCall";
                    ax::LuaStack* stack = gameCallStack(caller, handler);
                    if (stack == nullptr)
                        return;
                    pushGameText(stack, text);
                    axbind::pushObject(stack->getLuaState(), node, "ax.Node");
                    axmanual::callHandler(caller, handler, 2);
                });
            sprite->SetFinishHandler(handler);
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "VKAnimationAciton:SetAnimationFinishCall", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// Seven arguments, none tested: a text that does not convert is empty, an integer 0.
int lua_VK_GameMap_GameMap_load(lua_State* L)
{
    try
    {
        auto* map =
            static_cast<ax::GameMap*>(axlua_checkself(L, "ax.GameMap", "lua_VK_GameMap_GameMap_load"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 7)
        {
            std::string mapName;
            std::string miniMapName;
            luaval_to_std_string(L, 2, &mapName);
            luaval_to_std_string(L, 3, &miniMapName);
            int32_t numbers[4] = {0, 0, 0, 0};
            for (int i = 0; i < 4; ++i)
                luaval_to_int32(L, 4 + i, &numbers[i], "ax.GameMap:load");
            auto handle = std::make_shared<axmanual::ScriptFunctionHandle>(axluafix_ref_function(L, 8, 0));
            const bool started =
                map->load(mapName, miniMapName, numbers[0], numbers[1], numbers[2], numbers[3],
                          [handle](bool ok)
                          {
                              const std::shared_ptr<axmanual::ScriptFunctionHandle> keep = handle;
                              ax::LuaStack* stack = gameCallStack("ax.GameMap:load", keep->id());
                              if (stack == nullptr)
                                  return;
                              stack->pushBoolean(ok);
                              axmanual::callHandler("ax.GameMap:load", keep->id(), 1);
                          });
            axlua_pushboolean(L, started ? 1 : 0);
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.GameMap:load", argc, 7);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// Tile, object and animation byte of a cell, as three Lua integers.
int lua_VK_GameMap_GameMap_getMapNodeInfor(lua_State* L)
{
    auto* map =
        static_cast<ax::GameMap*>(axlua_checkself(L, "ax.GameMap", "lua_VK_GameMap_GameMap_getMapNodeInfor"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        axbind::raiseMemberCount(L, "ax.GameMap:getMapNodeInfor", argc, 2);
    int32_t x = 0;
    int32_t y = 0;
    bool ok = luaval_to_int32(L, 2, &x, "ax.GameMap:getMapNodeInfor");
    ok = luaval_to_int32(L, 3, &y, "ax.GameMap:getMapNodeInfor") && ok;
    if (!ok)
        axbind::raiseInvalidArguments(L, "lua_VK_GameMap_GameMap_getMapNodeInfor");
    const MapNodeInfo info = map->getMapNodeInfor(x, y);
    lua_pushinteger(L, static_cast<lua_Integer>(info.tile));
    lua_pushinteger(L, static_cast<lua_Integer>(info.object));
    lua_pushinteger(L, static_cast<lua_Integer>(info.animation));
    return 3;
}

// A value that is no function clears the update callback.
int lua_VK_GameScene_GameScene_setUpdateCall(lua_State* L)
{
    try
    {
        auto* scene = static_cast<ax::GameScene*>(
            axlua_checkself(L, "ax.GameScene", "lua_VK_GameScene_GameScene_setUpdateCall"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            const int handler = axluafix_ref_function(L, 2, 0);
            if (handler == 0)
            {
                scene->setUpdateCall({});
            }
            else
            {
                auto handle = std::make_shared<axmanual::ScriptFunctionHandle>(handler);
                scene->setUpdateCall(
                    [handle](float dt)
                    {
                        const std::shared_ptr<axmanual::ScriptFunctionHandle> keep = handle;
                        ax::LuaStack* stack = gameCallStack("ax.GameScene:setUpdateCall", keep->id());
                        if (stack == nullptr)
                            return;
                        stack->pushFloat(dt);
                        axmanual::callHandler("ax.GameScene:setUpdateCall", keep->id(), 1);
                    });
            }
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.GameScene:setUpdateCall", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// A value that is no function stores a destroy callback that calls nothing.
int lua_VK_GameScene_GameScene_setDestroyCall(lua_State* L)
{
    try
    {
        auto* scene = static_cast<ax::GameScene*>(
            axlua_checkself(L, "ax.GameScene", "lua_VK_GameScene_GameScene_setDestroyCall"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            auto handle = std::make_shared<axmanual::ScriptFunctionHandle>(axluafix_ref_function(L, 2, 0));
            scene->setDestroyCall(
                [handle]()
                {
                    const std::shared_ptr<axmanual::ScriptFunctionHandle> keep = handle;
                    ax::LuaStack* stack = gameCallStack("ax.GameScene:setDestroyCall", keep->id());
                    if (stack == nullptr)
                        return;
                    axmanual::callHandler("ax.GameScene:setDestroyCall", keep->id(), 0);
                });
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.GameScene:setDestroyCall", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
