// The studio members that take Lua functions.
//
// - Members take their receiver first (the cobj text names the binding), then count; the
//   statics only count.
// - An armature callback registers its function under a new LuaArmatureWrapper (kind 35);
//   the animation's callback keeps the wrapper, so a new callback releases the old wrapper,
//   whose destructor releases the old function. A background load's wrapper lives until the
//   data manager lets it go at the end of the load.
// - The timeline's frame callback owns its function: the last copy of the callback to go
//   (replaced, cleared, the timeline destroyed) releases it.
// - Every callback reaches Lua only while the Lua engine exists and restores the stack top it
//   found; a progress call made at once for a file queued before runs inside the binding.
#include "scripting/bindings/studio/StudioManual.h"

#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/Bone.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/ActionTimelineCache.h"
#include "engine/studio/timeline/Frame.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/bindings/ScriptFunctionHandle.h"
#include "scripting/bindings/studio/LuaArmatureWrapper.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace
{

using ArmatureKind = ax::ScriptHandlerMgr::HandlerType;
constexpr ArmatureKind kArmatureEvent = ArmatureKind::ARMATURE_EVENT;

// A path argument: a string or a number as its text, anything else the empty path.
std::string studioPathArgument(lua_State* L, int narg)
{
    std::string path;
    if (!luaval_to_std_string(L, narg, &path))
        path.clear();
    return path;
}

// The callback's hold on its wrapper: copies of the callback share it, the last one releases
// the wrapper.
using WrapperHold = std::shared_ptr<LuaArmatureWrapper>;

WrapperHold holdWrapper(LuaArmatureWrapper* wrapper)
{
    wrapper->retain();
    return WrapperHold(wrapper, [](LuaArmatureWrapper* held) { held->release(); });
}

// A new autoreleased wrapper carrying the function at narg as its kind-35 handler; the id,
// 0 when the value is no function (then nothing is registered).
LuaArmatureWrapper* newArmatureWrapper(lua_State* L, int narg, int* handler)
{
    *handler = axluafix_ref_function(L, narg, 0);
    auto* wrapper = new LuaArmatureWrapper();
    wrapper->autorelease();
    if (*handler != 0)
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(static_cast<ax::Object*>(wrapper), *handler,
                                                              kArmatureEvent);
    return wrapper;
}

void dispatchArmatureEvent(LuaArmatureWrapper* wrapper, int32_t type, void* data)
{
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    if (engine == nullptr)
        return;
    ax::LuaArmatureWrapperEventData event{type, data};
    ax::ScriptObjectData record{wrapper, &event};
    engine->handleEvent(kArmatureEvent, &record);
}

int axlua_ArmatureAnimation_setMovementEventCallFunc(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<axstudio::ArmatureAnimation*>(
            axlua_checkself(L, "axs.ArmatureAnimation", "axlua_ArmatureAnimation_setMovementEventCallFunc"));
        const int argc = lua_gettop(L) - 1;
        if (argc != 1)
            luaL_error(L,
                       "'setMovementEventCallFunc' function of ArmatureAnimation has wrong number of "
                       "arguments: %d, was expecting %d\n",
                       argc, 1);
        int handler = 0;
        LuaArmatureWrapper* wrapper = newArmatureWrapper(L, 2, &handler);
        cobj->setMovementEventCallFunc(
            [hold = holdWrapper(wrapper), handler](axstudio::Armature* armature,
                                                   axstudio::MovementEventType type, std::string_view id)
            {
                if (handler == 0)
                    return;
                // The function may replace this callback: the wrapper stays until it returns.
                const WrapperHold keep = hold;
                ax::LuaArmatureMovementEventData data{armature, static_cast<int32_t>(type), std::string(id)};
                dispatchArmatureEvent(keep.get(), 0, &data);
            });
        return 0;
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

int axlua_ArmatureAnimation_setFrameEventCallFunc(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<axstudio::ArmatureAnimation*>(
            axlua_checkself(L, "axs.ArmatureAnimation", "axlua_ArmatureAnimation_setFrameEventCallFunc"));
        const int argc = lua_gettop(L) - 1;
        if (argc != 1)
            luaL_error(L,
                       "'setFrameEventCallFunc' function of ArmatureAnimation has wrong number of arguments: "
                       "%d, was expecting %d\n",
                       argc, 1);
        int handler = 0;
        LuaArmatureWrapper* wrapper = newArmatureWrapper(L, 2, &handler);
        cobj->setFrameEventCallFunc(
            [hold = holdWrapper(wrapper), handler](axstudio::Bone* bone, std::string_view name, int origin,
                                                   int current)
            {
                if (handler == 0)
                    return;
                const WrapperHold keep = hold;
                ax::LuaArmatureFrameEventData data{bone, std::string(name), origin, current};
                dispatchArmatureEvent(keep.get(), 1, &data);
            });
        return 0;
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// - (config, function) or (image, sprite sheet, config, function); paths read as texts.
int axlua_ArmatureDataManager_addArmatureFileInfoAsync(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<axstudio::ArmatureDataManager*>(axlua_checkself(
            L, "axs.ArmatureDataManager", "axlua_ArmatureDataManager_addArmatureFileInfoAsync"));
        const int argc = lua_gettop(L) - 1;
        if (argc != 2 && argc != 4)
            luaL_error(L,
                       "'addArmatureFileInfoAsync' function of ArmatureDataManager has wrong number of "
                       "arguments: %d, was expecting %d\n",
                       argc, 1);
        const auto selector =
            static_cast<ax::Selector>(&LuaArmatureWrapper::addArmatureFileInfoAsyncCallback);
        int handler = 0;
        if (argc == 2)
        {
            const std::string config = studioPathArgument(L, 2);
            LuaArmatureWrapper* wrapper = newArmatureWrapper(L, 3, &handler);
            cobj->addArmatureFileInfoAsync(config, wrapper, selector);
        }
        else
        {
            const std::string image = studioPathArgument(L, 2);
            const std::string sheet = studioPathArgument(L, 3);
            const std::string config = studioPathArgument(L, 4);
            LuaArmatureWrapper* wrapper = newArmatureWrapper(L, 5, &handler);
            cobj->addArmatureFileInfoAsync(image, sheet, config, wrapper, selector);
        }
        return 0;
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// - The argument's truth value (nil and false are false, 0 is true); no value is returned.
int axlua_Bone_setIgnoreMovementBoneData(lua_State* L)
{
    auto* cobj =
        static_cast<axstudio::Bone*>(axlua_checkself(L, "axs.Bone", "axlua_Bone_setIgnoreMovementBoneData"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        luaL_error(L,
                   "'setIgnoreMovementBoneData' function of Bone  has wrong number of arguments: %d, was "
                   "expecting %d\n",
                   argc, 1);
    cobj->setIgnoreMovementBoneData(axlua_toboolean(L, 2, 0) != 0);
    return 0;
}

int axlua_ActionTimelineCache_getInstance(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n ",
                   "axs.ActionTimelineCache:getInstance", argc, 0);
    axlua_pushusertype(L, axstudio::timeline::ActionTimelineCache::getInstance(), "axs.ActionTimelineCache");
    return 1;
}

// - The frame arrives under its class's Lua type ("axs.Frame" for a class without one).
int axlua_ActionTimeline_setFrameEventCallFunc(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<axstudio::timeline::ActionTimeline*>(
            axlua_checkself(L, "axs.ActionTimeline", "axlua_ActionTimeline_setFrameEventCallFunc"));
        const int argc = lua_gettop(L) - 1;
        if (argc != 1)
            luaL_error(
                L,
                "'setFrameEventCallFunc' function of ActionTimeline has wrong number of arguments: %d, "
                "was expecting %d\n",
                argc, 1);
        auto handle = std::make_shared<axmanual::ScriptFunctionHandle>(axluafix_ref_function(L, 2, 0));
        cobj->setFrameEventCallFunc(
            [handle](axstudio::timeline::Frame* frame)
            {
                const std::shared_ptr<axmanual::ScriptFunctionHandle> keep = handle;
                if (keep->id() == 0 || !axmanual::ScriptFunctionHandle::hasLua())
                    return;
                ax::LuaEngine::getExistingInstance()->getLuaStack()->pushObject(frame, "axs.Frame");
                keep->call(1);
            });
        return 0;
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

} // namespace

void register_studio_manual(lua_State* L)
{
    axmanual::addFunctions(
        L, "axs.ArmatureAnimation",
        {
            {"setMovementEventCallFunc", axrow::guarded<axlua_ArmatureAnimation_setMovementEventCallFunc>},
            {"setFrameEventCallFunc", axrow::guarded<axlua_ArmatureAnimation_setFrameEventCallFunc>},
        });
    axmanual::addFunctions(
        L, "axs.ArmatureDataManager",
        {{"addArmatureFileInfoAsync", axrow::guarded<axlua_ArmatureDataManager_addArmatureFileInfoAsync>}});
    axmanual::addFunctions(
        L, "axs.Bone", {{"setIgnoreMovementBoneData", axrow::guarded<axlua_Bone_setIgnoreMovementBoneData>}});
    axmanual::addFunctions(L, "axs.ActionTimelineCache",
                           {{"getInstance", axrow::guarded<axlua_ActionTimelineCache_getInstance>}});
    axmanual::addFunctions(
        L, "axs.ActionTimeline",
        {{"setFrameEventCallFunc", axrow::guarded<axlua_ActionTimeline_setFrameEventCallFunc>}});
}
