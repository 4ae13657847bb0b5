// Action constructors that take Lua functions, argument lists or point tables, and the
// scheduler's script timers.
//
// - CallFunc's handler lives in the handler registry under the action (kind 2); its extra
//   value is referenced from creation to the end of the first run, shared with clones.
// - The spline constructors copy their point table into a new point array.
// - Sequence and Spawn take their actions as arguments or as one array, skipping nils.
// - A script timer entry owns its handler id; unscheduling it releases the id.
#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionTransform.h"
#include "engine/2d/CardinalSplineTo.h"
#include "engine/2d/Node.h"
#include "engine/2d/PointArray.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Vector.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaArrayWalk.h"
#include "scripting/lua/LuaCallFunc.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include "lauxlib.h"

#include <memory>
#include <new>

namespace
{

using axmanual::CountText;
using axmanual::raiseCount;
using HandlerType = ax::ScriptHandlerMgr::HandlerType;

// The extra value of one CallFunc and its clones: a registry reference of the state that
// made it, dropped after the first run (or with the last action when it never ran).
struct CallFuncExtra
{
    // Kept to compare with the engine's current state: a reference number means something only in
    // the registry of the state that issued it.
    lua_State* state = nullptr;
    int ref = LUA_NOREF;

    // Runs when the last action sharing the value lets go of it. The reference is given back only
    // while the engine still runs the same state and is not closing it; otherwise it is left
    // alone, because touching a closed state would be invalid and its registry goes with it.
    ~CallFuncExtra()
    {
        if (ref == LUA_NOREF)
            return;
        ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
        if (engine != nullptr && engine->getLuaStack() != nullptr && !engine->getLuaStack()->isClosing() &&
            engine->getLuaStack()->getLuaState() == state)
            luaL_unref(state, LUA_REGISTRYINDEX, ref);
    }
};

// Runs the handler registered under the action that is executing, so a clone is looked up by its
// own address and not by that of the action it was copied from. The target node is the first
// argument, and a table given at creation follows as the second on the first run only.
void callFuncManualRun(const std::shared_ptr<CallFuncExtra>& extra, void* action, ax::Node* target)
{
    const int handler =
        ax::ScriptHandlerMgr::getInstance()->getObjectHandler(action, HandlerType::CALL_FUNC_ACTION);
    if (handler == 0)
        return;
    ax::LuaStack* stack = axmanual::luaStack("ax.CallFunc");
    if (stack == nullptr)
        return;
    lua_State* L = stack->getLuaState();
    const int top = lua_gettop(L);
    stack->pushObject(target, "ax.Node");
    int arguments = 1;
    // Once the reference has been dropped, ref is LUA_NOREF and later runs, by this action or a
    // clone, pass the target alone.
    const bool first = extra && extra->ref != LUA_NOREF && extra->state == L;
    if (first)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, extra->ref);
        // Only a table reaches the handler. Any other extra value, such as a number or nil, is
        // popped again so that the stack holds exactly as many values as the argument count says.
        if (lua_istable(L, -1))
            arguments = 2;
        else
            lua_pop(L, 1);
    }
    stack->executeFunctionByHandler(handler, arguments);
    lua_settop(L, top);
    // The reference is tested again because the handler itself may have run a clone that shares
    // this extra and already released it. Clearing ref afterwards also keeps the destructor from
    // releasing a number that the registry may have handed out anew.
    if (first && extra->ref != LUA_NOREF)
    {
        luaL_unref(L, LUA_REGISTRYINDEX, extra->ref);
        extra->ref = LUA_NOREF;
    }
}

int callFuncManualCreate(lua_State* L)
{
    // The class table of the colon call sits at index 1 and is not counted: create(f, t) has a
    // stack top of 3, so argc is 2, with the function at index 2 and the extra value at 3.
    const int argc = lua_gettop(L) - 1;
    if (argc != 1 && argc != 2)
        raiseCount(L, CountText::W2, "ax.CallFunc:create", argc, 1);
    const int handler = axluafix_ref_function(L, 2, 0);
    std::shared_ptr<CallFuncExtra> extra;
    if (argc == 2)
    {
        extra = std::make_shared<CallFuncExtra>();
        extra->state = L;
        lua_pushvalue(L, 3);
        extra->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    auto* action = new (std::nothrow) ax::LuaCallFunc();
    if (action == nullptr)
    {
        // No action exists to own the handler id yet, so it has to be released here. The extra
        // value needs no such step, as its shared pointer drops it on return.
        axmanual::releaseHandler(handler);
        return 0;
    }
    // The lambda captures the shared pointer by value, so each copy of the function keeps the same
    // extra value alive. The action comes in as self and is not captured, which lets a copied
    // function serve the clone that runs it.
    action->initWithFunction([extra](void* self, ax::Node* target)
                             { callFuncManualRun(extra, self, target); });
    action->autorelease();
    // The registry entry is what callFuncManualRun searches for. An id of 0 means that no function
    // was referenced, so there is nothing to register.
    if (handler != 0)
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(action, handler, HandlerType::CALL_FUNC_ACTION);
    axbind::pushObject(L, action, "ax.CallFunc");
    return 1;
}

// Gives null for whatever is not a userdata of the wanted class, and raises no error. The callers
// skip nulls, which is how nils and stray values in an action list are passed over.
ax::FiniteTimeAction* actionManualToAction(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA)
        return nullptr;
    void* object = nullptr;
    if (!axbind::toObject(L, index, "ax.FiniteTimeAction", false, &object))
        return nullptr;
    return static_cast<ax::FiniteTimeAction*>(object);
}

// Chooses between the two call forms: a single table argument is read as an array, anything else
// as separate arguments. A lone action is a userdata and not a table, so it takes the second path.
ax::Vector<ax::FiniteTimeAction*> actionManualCollect(lua_State* L, int argc)
{
    ax::Vector<ax::FiniteTimeAction*> actions;
    if (argc == 1 && lua_istable(L, 2))
    {
        axlist::walkArray(L, 2,
                          [&](int element)
                          {
                              if (ax::FiniteTimeAction* action = actionManualToAction(L, element))
                                  actions.pushBack(action);
                              // True keeps the walk going, so an element that is not an action
                              // does not cut off those after it.
                              return true;
                          });
        return actions;
    }
    // Arguments begin at index 2, after the class table. With argc 3 the loop reads indexes 2, 3
    // and 4.
    for (int index = 2; index <= argc + 1; ++index)
    {
        if (ax::FiniteTimeAction* action = actionManualToAction(L, index))
            actions.pushBack(action);
    }
    return actions;
}

int sequenceManualCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    // The check counts arguments, not usable actions: create(nil) has argc 1 and passes, and the
    // collected list is then empty.
    if (argc < 1)
        raiseCount(L, CountText::W2, "ax.Sequence:create", argc, 1);
    const ax::Vector<ax::FiniteTimeAction*> actions = actionManualCollect(L, argc);
    axbind::pushObject(L, ax::Sequence::create(actions), "ax.Sequence");
    return 1;
}

int spawnManualCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc < 1)
        raiseCount(L, CountText::W2, "ax.Spawn:create", argc, 1);
    const ax::Vector<ax::FiniteTimeAction*> actions = actionManualCollect(L, argc);
    axbind::pushObject(L, ax::Spawn::create(actions), "ax.Spawn");
    return 1;
}

// Duration and at least three points; false (nothing pushed) when they do not read.
bool bezierManualConfig(lua_State* L, const char* name, float* duration, ax::BezierConfig* config)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        raiseCount(L, CountText::W2, name, argc, 2);
    double seconds = 0;
    if (!luaval_to_number(L, 2, &seconds))
        return false;
    ax::Vec2* points = nullptr;
    int count = 0;
    if (!luaval_to_array_of_vec2(L, 3, &points, &count))
        return false;
    // The conversion hands over an array that the caller must free; holding it here frees it on
    // every return below.
    const std::unique_ptr<ax::Vec2[]> owned(points);
    if (count < 3 || points == nullptr)
        return false;
    *duration = static_cast<float>(seconds);
    // The order of the table is fixed: both control points, then the end position. Points after
    // the third are ignored. The outputs are written only once all checks have passed.
    config->controlPoint1 = points[0];
    config->controlPoint2 = points[1];
    config->endPosition = points[2];
    return true;
}

int bezierByManualCreate(lua_State* L)
{
    float duration = 0;
    ax::BezierConfig config;
    // Returning 0 tells Lua that there are no results, so the script sees nil in place of an
    // action.
    if (!bezierManualConfig(L, "ax.BezierBy:create", &duration, &config))
        return 0;
    ax::BezierBy* action = ax::BezierBy::create(duration, config);
    if (action == nullptr)
        raiseCount(L, CountText::W2, "ax.BezierBy:create", lua_gettop(L) - 1, 2);
    axbind::pushObject(L, action, "ax.BezierBy");
    return 1;
}

int bezierToManualCreate(lua_State* L)
{
    float duration = 0;
    ax::BezierConfig config;
    if (!bezierManualConfig(L, "ax.BezierTo:create", &duration, &config))
        return 0;
    ax::BezierTo* action = ax::BezierTo::create(duration, config);
    if (action == nullptr)
        raiseCount(L, CountText::W2, "ax.BezierTo:create", lua_gettop(L) - 1, 2);
    axbind::pushObject(L, action, "ax.BezierTo");
    return 1;
}

// Duration and a point array read whole; false (nothing pushed) when they do not read. An
// array that reads as empty raises the row's count text although the count was right.
bool splineManualPoints(lua_State* L, const char* name, int expected, float* duration, ax::PointArray** array)
{
    // The caller passes its own argument count: 3 for the cardinal spline, whose tension follows
    // the points, and 2 for the Catmull-Rom forms. Duration and points sit at indexes 2 and 3 in
    // both cases.
    const int argc = lua_gettop(L) - 1;
    if (argc != expected)
        raiseCount(L, CountText::W2, name, argc, expected);
    double seconds = 0;
    if (!luaval_to_number(L, 2, &seconds))
        return false;
    ax::Vec2* points = nullptr;
    int count = 0;
    if (!luaval_to_array_of_vec2(L, 3, &points, &count))
        return false;
    const std::unique_ptr<ax::Vec2[]> owned(points);
    if (count == 0 || points == nullptr)
        raiseCount(L, CountText::W2, name, argc, expected);
    ax::PointArray* result = ax::PointArray::create(count);
    // The points are copied one by one because the converted array is freed when this function
    // returns, while the action goes on using the PointArray.
    for (int i = 0; i < count; ++i)
        result->addPoint(points[i]);
    *duration = static_cast<float>(seconds);
    *array = result;
    return true;
}

int cardinalSplineByManualCreate(lua_State* L)
{
    float duration = 0;
    ax::PointArray* array = nullptr;
    if (!splineManualPoints(L, "ax.CardinalSplineBy:create", 3, &duration, &array))
        return 0;
    // The count of 3 was checked with the points, so index 4 is present here. A tension that does
    // not read as a number ends the call without a result.
    double tension = 0;
    if (!luaval_to_number(L, 4, &tension))
        return 0;
    ax::CardinalSplineBy* action = ax::CardinalSplineBy::create(duration, array, static_cast<float>(tension));
    if (action == nullptr)
        raiseCount(L, CountText::W2, "ax.CardinalSplineBy:create", lua_gettop(L) - 1, 3);
    axbind::pushObject(L, action, "ax.CardinalSplineBy");
    return 1;
}

int catmullRomByManualCreate(lua_State* L)
{
    float duration = 0;
    ax::PointArray* array = nullptr;
    if (!splineManualPoints(L, "ax.CatmullRomBy:create", 2, &duration, &array))
        return 0;
    ax::CatmullRomBy* action = ax::CatmullRomBy::create(duration, array);
    if (action == nullptr)
        raiseCount(L, CountText::W2, "ax.CatmullRomBy:create", lua_gettop(L) - 1, 2);
    axbind::pushObject(L, action, "ax.CatmullRomBy");
    return 1;
}

int catmullRomToManualCreate(lua_State* L)
{
    float duration = 0;
    ax::PointArray* array = nullptr;
    if (!splineManualPoints(L, "ax.CatmullRomTo:create", 2, &duration, &array))
        return 0;
    ax::CatmullRomTo* action = ax::CatmullRomTo::create(duration, array);
    if (action == nullptr)
        raiseCount(L, CountText::W2, "ax.CatmullRomTo:create", lua_gettop(L) - 1, 2);
    axbind::pushObject(L, action, "ax.CatmullRomTo");
    return 1;
}

int schedulerManualScheduleScriptFunc(lua_State* L)
{
    auto* scheduler =
        static_cast<ax::Scheduler*>(axlua_checkself(L, "ax.Scheduler", "axlua_Scheduler_scheduleScriptFunc"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 3)
        raiseCount(L, CountText::W2, "ax.Scheduler:scheduleScriptFunc", argc, 3);
    // The function is referenced before the timer exists. From the scheduling call on, the id
    // belongs to the timer entry, so nothing here releases it.
    const int handler = axluafix_ref_function(L, 2, 0);
    if (handler == 0)
        return 0;
    const auto interval = static_cast<float>(axlua_tonumber(L, 3, 0));
    const bool paused = axlua_toboolean(L, 4, 0) != 0;
    // The number returned is the entry's id, not the handler's. The script has to keep it, since
    // unscheduleScriptEntry takes that id.
    lua_pushinteger(L, scheduler->scheduleScriptFunc(handler, interval, paused));
    return 1;
}

int schedulerManualUnscheduleScriptEntry(lua_State* L)
{
    auto* scheduler = static_cast<ax::Scheduler*>(
        axlua_checkself(L, "ax.Scheduler", "axlua_Scheduler_unscheduleScriptEntry"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        raiseCount(L, CountText::W2, "ax.Scheduler:unscheduleScriptEntry", argc, 1);
    // Scripts pass the entry id as a Lua number, which is converted to the int that the scheduler
    // expects.
    scheduler->unscheduleScriptEntry(axmanual::truncateToInt(axlua_tonumber(L, 2, 0)));
    return 0;
}

} // namespace

namespace axmanual
{

// Adds the two timer methods to the scheduler class. They are called on a scheduler object, which
// each of them checks at index 1, unlike the create functions below, which are called on the
// class.
void registerSchedulerManual(lua_State* L)
{
    addFunctions(L, "ax.Scheduler",
                 {
                     {"scheduleScriptFunc", axrow::guarded<schedulerManualScheduleScriptFunc>},
                     {"unscheduleScriptEntry", axrow::guarded<schedulerManualUnscheduleScriptEntry>},
                 });
}

// Each constructor is wrapped by its own instance of the guard template, since the function is a
// template argument. A new constructor in this file becomes visible to scripts only with a row
// here, under the same class name that its pushObject call uses.
void registerActionManual(lua_State* L)
{
    addFunctions(L, "ax.Sequence", {{"create", axrow::guarded<sequenceManualCreate>}});
    addFunctions(L, "ax.CallFunc", {{"create", axrow::guarded<callFuncManualCreate>}});
    addFunctions(L, "ax.Spawn", {{"create", axrow::guarded<spawnManualCreate>}});
    addFunctions(L, "ax.BezierBy", {{"create", axrow::guarded<bezierByManualCreate>}});
    addFunctions(L, "ax.BezierTo", {{"create", axrow::guarded<bezierToManualCreate>}});
    addFunctions(L, "ax.CardinalSplineBy", {{"create", axrow::guarded<cardinalSplineByManualCreate>}});
    addFunctions(L, "ax.CatmullRomBy", {{"create", axrow::guarded<catmullRomByManualCreate>}});
    addFunctions(L, "ax.CatmullRomTo", {{"create", axrow::guarded<catmullRomToManualCreate>}});
}

} // namespace axmanual
