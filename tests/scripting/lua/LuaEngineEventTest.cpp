/*
 * Drives the Lua engine's event side inside a running headless scene: lifecycle callbacks, timers,
 * message records, binding events and the dropping of boxes at a restart. Most tests attach a Lua
 * function to a node, send a record through the engine, and compare what the function noted in the
 * Lua table "calls". Reading that table through calls() also empties it, so each check covers just
 * the events since the last one. Many tests end by checking the Lua stack, because a dispatch must
 * leave it as it found it.
 */
#include "scripting/lua/LuaEngine.h"

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/EventAcceleration.h"
#include "engine/base/EventCustom.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Touch.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "tests/scripting/lua/LuaEngineTestSupport.h"
#include "tests/support/HeadlessGLView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

using HandlerType = ax::ScriptHandlerMgr::HandlerType;

using LuaEngineEventTest = vorn::test::LuaSceneFixture;

// Registers through the Lua-side ScriptHandlerMgr, where most other tests use the C++ one. The
// fixture's own reference keeps the node alive after removeFromParent, so the pointer stays valid
// until TearDown.
TEST_F(LuaEngineEventTest, NodeInARunningSceneGetsItsLifecycle)
{
    ax::Node* node = makeNode();
    vorn::test::pushObject(L, node, "ax.Node");
    lua_setglobal(L, "node");
    EXPECT_EQ(eval("ScriptHandlerMgr:getInstance():registerScriptHandler(node, "
                   "function(name) calls[#calls + 1] = name end, 0)"),
              "");
    scene->addChild(node);
    director->mainLoop(0.1f);
    node->removeFromParent();
    EXPECT_EQ(calls(), "enter;enterTransitionFinish;exitTransitionStart;exit;cleanup");
    EXPECT_EQ(lua_gettop(L), 0);
}

// An interval of 0 asks for a call on each frame, so each later frame passes its own delta: the
// frames of 0.125 and 0.5 seconds give "0.125;0.500", and the first one of 0.25 leaves no entry.
TEST_F(LuaEngineEventTest, ScriptTimerGetsItsDeltaTime)
{
    const int handler = ref("return function(dt) calls[#calls + 1] = string.format('%.3f', dt) end");
    const int entry = director->getScheduler()->scheduleScriptFunc(handler, 0.0f, false);
    // The scheduler's first frame after scheduling only starts the timer's clock.
    director->mainLoop(0.25f);
    director->mainLoop(0.125f);
    director->mainLoop(0.5f);
    director->getScheduler()->unscheduleScriptEntry(entry);
    EXPECT_EQ(calls(), "0.125;0.500");
}

// A binding that removes a node from the running scene reaches Lua again through the
// node's synchronous "exit" and "cleanup" handlers, which collect garbage: its receiver
// and arguments stay on its own stack and stay alive.
ax::Node* nodeToRemove = nullptr;

// Returns true when the stack is unchanged after the removal. The text pointer belongs to Lua and
// is valid while the string is reachable, so its bytes are copied beforehand. The order of the
// conditions matters: the slot must still hold the same pointer before the bytes behind it are
// read again.
int removeAndCheck(lua_State* L)
{
    const int top = lua_gettop(L);
    size_t length = 0;
    const char* text = lua_tolstring(L, 2, &length);
    const std::string copy(text, length);
    nodeToRemove->removeFromParent();
    const bool kept = lua_gettop(L) == top && lua_type(L, 2) == LUA_TSTRING && lua_tostring(L, 2) == text &&
                      std::string(text, length) == copy && lua_touserdata(L, 1) != nullptr;
    lua_pushboolean(L, kept);
    return 1;
}

// Calls the function above from Lua, so that handlers run nested inside a native call that is
// still using its arguments.
TEST_F(LuaEngineEventTest, HandlersCalledInsideABindingKeepItsStack)
{
    ax::Node* node = makeNode();
    scene->addChild(node);
    director->mainLoop(0.1f);
    nodeToRemove = node;
    // Set after the node has entered the scene, so the record starts with the leaving events. Two
    // full collections in each call give the collector every chance to free an argument that is no
    // longer held.
    setHandler(node, HandlerType::NODE_EVENT,
               ref("return function(name) calls[#calls + 1] = name collectgarbage() collectgarbage() end"));
    lua_register(L, "removeAndCheck", removeAndCheck);
    vorn::test::pushObject(L, makeNode(), "ax.Node");
    lua_setglobal(L, "receiver");
    // The string is built at run time and is longer than 160 characters. Lua does not intern
    // strings of that length, and no variable or constant refers to it, so the argument slot is
    // what keeps it alive.
    EXPECT_EQ(eval("return removeAndCheck(receiver, string.rep('argument', 20) .. tostring(os.clock()))"),
              "true");
    EXPECT_EQ(calls(), "exitTransitionStart;exit;cleanup");
    nodeToRemove = nullptr;
}

// Sends one message type after another with hand-made records and one recording handler. The
// handler looks up the global "record" at each call, so the test can swap that function later and
// keep the same handler id.
TEST_F(LuaEngineEventTest, MessagesWithRecordsCallTheirHandlers)
{
    ax::Node* node = makeNode();
    node->setTag(42);
    ax::Node* target = makeNode();
    const int handler = recorder();

    // Node events by action value; 5 calls nothing.
    setHandler(node, HandlerType::NODE_EVENT, handler);
    // The values are not in lifecycle order: 1 is "exit", while 2 is "enterTransitionFinish",
    // which comes earlier in a node's life.
    for (int action : {0, 1, 2, 3, 4, 5})
    {
        ax::ScriptNodeEventData data{node, &action};
        engine->sendEvent({ax::ScriptEventType::Node, &data});
    }
    EXPECT_EQ(calls(), "enter;exit;enterTransitionFinish;exitTransitionStart;cleanup");

    setHandler(node, HandlerType::MENU_ITEM_TAP, handler);
    ax::ScriptObjectData menu{node, nullptr};
    // The recorder returns the number of calls since the list was emptied, here 1, and sendEvent
    // hands that result back. The tag 42 is passed ahead of the node.
    EXPECT_EQ(engine->sendEvent({ax::ScriptEventType::MenuClicked, &menu}), 1);
    EXPECT_EQ(calls(), "42,ax.Node");

    setHandler(node, HandlerType::CALL_FUNC_ACTION, handler);
    ax::ScriptObjectData withTarget{node, target};
    ax::ScriptObjectData withoutTarget{node, nullptr};
    engine->sendEvent({ax::ScriptEventType::CallFunc, &withTarget});
    engine->sendEvent({ax::ScriptEventType::CallFunc, &withoutTarget});
    // The second call had no target and passed no arguments, so its entry is an empty string. That
    // is why the text ends in a semicolon.
    EXPECT_EQ(calls(), "ax.Node;");

    // This record carries the handler id itself, so nothing has to be registered for a node.
    ax::ScriptTimerEventData timer{handler, 0.5f, nullptr};
    engine->sendEvent({ax::ScriptEventType::ScheduleTimer, &timer});
    EXPECT_EQ(calls(), "0.5");

    // Touches in GL coordinates: y measured from the bottom of the 640-high view.
    setHandler(node, HandlerType::LAYER_TOUCHES, handler);
    ax::RefPtr<ax::Touch> first = ax::RefPtr<ax::Touch>::adopt(new ax::Touch());
    ax::RefPtr<ax::Touch> second = ax::RefPtr<ax::Touch>::adopt(new ax::Touch());
    // The second coordinate counts from the top: 640 - 40 gives 600 in the check below, and 640 -
    // 140 gives 500 for the other touch.
    first->setTouchInfo(3, 10.0f, 40.0f);
    second->setTouchInfo(4, 20.0f, 140.0f);
    // Phase 2 arrives in Lua as "ended"; phase 1, used further down, arrives as "moved".
    ax::ScriptTouchData touch{2, node, first.get(), nullptr};
    eval("record = function(phase, x, y) calls[#calls + 1] = string.format('%s,%.2f,%.2f', phase, x, y) end");
    engine->sendEvent({ax::ScriptEventType::Touch, &touch});
    EXPECT_EQ(calls(), "ended,10.00,600.00");
    // Several touches come as one flat list of x, y and id for each touch. The new function prints
    // floats with two decimals and integers as they are, so an id that turned into a float would
    // show, and it reports the number type of the third item as well.
    eval("record = function(phase, t) local parts = {} for i, v in ipairs(t) do "
         "parts[i] = math.type(v) == 'integer' and tostring(v) or string.format('%.2f', v) end "
         "calls[#calls + 1] = phase .. ':' .. table.concat(parts, ',') .. ':' .. math.type(t[3]) end");
    const std::vector<ax::Touch*> touches{first.get(), second.get()};
    const std::vector<ax::Touch*> none;
    ax::ScriptTouchesData many{1, node, &touches, nullptr};
    ax::ScriptTouchesData empty{1, node, &none, nullptr};
    engine->sendEvent({ax::ScriptEventType::Touches, &many});
    // With no touches in the list the handler is not called, and the result is 0.
    EXPECT_EQ(engine->sendEvent({ax::ScriptEventType::Touches, &empty}), 0);
    EXPECT_EQ(calls(), "moved:10.00,600.00,3,20.00,500.00,4:integer");
}

// Covers records whose payload is a plain number, a struct or a fixed text field, then the inputs
// that must not reach Lua at all.
TEST_F(LuaEngineEventTest, KeypadAccelerometerControlAndCommonEvents)
{
    ax::Node* node = makeNode();
    const int handler = recorder();

    setHandler(node, HandlerType::LAYER_KEYPAD, handler);
    // Code 6 gives "backClicked" and 18 gives "menuClicked"; 7 has no name and makes no call.
    for (int32_t code : {6, 18, 7})
    {
        ax::ScriptKeypadData key{code, node};
        engine->sendEvent({ax::ScriptEventType::Keypad, &key});
    }
    EXPECT_EQ(calls(), "backClicked;menuClicked");

    setHandler(node, HandlerType::LAYER_ACCELEROMETER, handler);
    ax::Acceleration acceleration{0.5, -0.25, 1.0, 2.0};
    ax::ScriptObjectData accelerometer{node, &acceleration};
    engine->sendEvent({ax::ScriptEventType::Accelerometer, &accelerometer});
    EXPECT_EQ(calls(), "0.5,-0.25,1.0,2.0");

    // Two mask bits: the handlers of kinds 7 and 9, each with the whole mask; the result is
    // the last call's.
    const int second =
        ref("return function(control, mask) calls[#calls + 1] = 'second:' .. mask return 77 end");
    setHandler(node, static_cast<HandlerType>(7), handler);
    setHandler(node, static_cast<HandlerType>(9), second);
    // The mask 5 has bits 0 and 2 set, and each set bit is added to 7 to find the handler kind: 7
    // + 0 and 7 + 2. Bit 1 is clear, so kind 8 is not asked for. The first handler returns a call
    // count and the second 77, which shows whose result is kept.
    int32_t mask = 5;
    ax::ScriptObjectData control{node, &mask};
    EXPECT_EQ(engine->sendEvent({ax::ScriptEventType::ControlEvent, &control}), 77);
    EXPECT_EQ(calls(), "ax.Node,5;second:5");

    ax::ScriptCommonData common{};
    common.handler = handler;
    std::strcpy(common.eventName, "touched");
    common.eventSource = node;
    engine->sendEvent({ax::ScriptEventType::CommonEvent, &common});
    // Without a source the handler receives the name alone, with no nil after it.
    common.eventSource = nullptr;
    engine->sendEvent({ax::ScriptEventType::CommonEvent, &common});
    // A name that fills its whole field is read no further.
    std::memset(common.eventName, 'n', sizeof(common.eventName));
    engine->sendEvent({ax::ScriptEventType::CommonEvent, &common});
    EXPECT_EQ(calls(), "touched,ax.Node;touched;" + std::string(64, 'n'));
    common.handler = 0;
    EXPECT_EQ(engine->sendEvent({ax::ScriptEventType::CommonEvent, &common}), 0);

    // Null records and unknown types call nothing.
    for (auto type : {ax::ScriptEventType::Node, ax::ScriptEventType::MenuClicked, ax::ScriptEventType::Touch,
                      ax::ScriptEventType::CommonEvent, static_cast<ax::ScriptEventType>(10)})
        EXPECT_EQ(engine->sendEvent({type, nullptr}), 0);
    // The payload is valid here and the object is null, which also has to end without a call.
    ax::ScriptObjectData nothing{nullptr, &mask};
    EXPECT_EQ(engine->sendEvent({ax::ScriptEventType::ControlEvent, &nothing}), 0);
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Goes through handleEvent, where the handler kind, and not a message type, decides how the
// payload pointer is read. Each payload must therefore have the type that belongs to its kind.
TEST_F(LuaEngineEventTest, BindingEventsByKind)
{
    ax::Node* view = makeNode();
    ax::Node* cell = makeNode();
    const int handler = recorder();
    // Registers the handler the first time a kind is used, wraps the payload in a record for the
    // view, and returns what the engine returns.
    auto send = [&](HandlerType type, void* payload)
    {
        // Registering the same id again would release it.
        if (ax::ScriptHandlerMgr::getInstance()->getObjectHandler(view, type) == 0)
            setHandler(view, type, handler);
        ax::ScriptObjectData record{view, payload};
        return engine->handleEvent(type, &record);
    };

    int anything = 0;
    send(HandlerType::VIEW_MOVED, &anything);
    ax::LuaTableViewEventData cellRecord{cell};
    ax::LuaTableViewEventData noCell{nullptr};
    send(HandlerType::TABLE_CELL_TOUCHED, &cellRecord);
    send(HandlerType::TABLE_CELL_HIGHLIGHT, &noCell);
    int32_t percent = 30;
    send(HandlerType::ASSETS_MANAGER_PROGRESS, &percent);
    send(HandlerType::ASSETS_MANAGER_SUCCESS, &anything);
    // Five events leave four entries: the highlight without a cell made no call. Progress passes
    // just its number, and success passes nothing, which gives the empty last entry.
    EXPECT_EQ(calls(), "ax.Node;ax.Node,ax.Node;30;");

    // Armature events always give 0, however many arguments they pass.
    ax::LuaArmatureMovementEventData movement{view, 1, "walk"};
    ax::LuaArmatureFrameEventData frame{cell, "hit", 2, 3};
    float progress = 0.75f;
    // The first number selects how the pointer is read: 0 for a movement, 1 for a frame, 2 for a
    // progress value. Kind 3 calls nothing, so four wrappers leave three entries.
    ax::LuaArmatureWrapperEventData wrappers[] = {
        {0, &movement}, {1, &frame}, {2, &progress}, {3, &progress}};
    for (auto& wrapper : wrappers)
        EXPECT_EQ(send(HandlerType::ARMATURE_EVENT, &wrapper), 0);
    EXPECT_EQ(calls(), "ax.Node,1,walk;ax.Node,hit,2,3;0.75");

    // Events and touches are pushed under their declared types (their classes are not in the
    // type maps); one event object per case, as each box keeps the type it was first given.
    // The base module's registration maps the event class: take it out again here.
    g_luaType.erase(reinterpret_cast<uintptr_t>(typeid(ax::EventCustom).name()));
    // Both maps have to forget the class, since one is keyed by the address of the type's name and
    // the other by the name.
    g_typeCast.erase(typeid(ax::EventCustom).name());
    registerDeclaredClasses();
    auto newEvent = [] { return ax::RefPtr<ax::EventCustom>::adopt(new ax::EventCustom("custom")); };
    auto accelerationEvent = newEvent(), customEvent = newEvent(), keyEvent = newEvent(),
         touchEvent = newEvent();
    ax::Acceleration acceleration{0.1, 0.2, 0.3, 4.0};
    ax::LuaEventAccelerationData accelerationRecord{&acceleration, accelerationEvent.get()};
    send(HandlerType::LISTENER_ACCELERATION, &accelerationRecord);
    send(HandlerType::LISTENER_CUSTOM, customEvent.get());
    ax::LuaEventKeyboardData key{12, keyEvent.get()};
    send(HandlerType::LISTENER_KEY_RELEASED, &key);
    // The argument order differs by kind: acceleration passes the event first and then four
    // numbers, while a key passes its code before the event.
    EXPECT_EQ(calls(), "ax.Event,0.1,0.2,0.3,4.0;ax.EventCustom;12,ax.Event");

    ax::RefPtr<ax::Touch> touch = ax::RefPtr<ax::Touch>::adopt(new ax::Touch());
    ax::LuaEventTouchData touchRecord{touch.get(), touchEvent.get()};
    // A touch record without an event makes no call and gives 0.
    ax::LuaEventTouchData noEvent{touch.get(), nullptr};
    send(HandlerType::LISTENER_TOUCH_BEGAN, &touchRecord);
    EXPECT_EQ(send(HandlerType::LISTENER_TOUCH_MOVED, &noEvent), 0);
    // The same touch appears twice, which is enough to see a list of length 2 arrive in Lua.
    ax::LuaEventTouchesData touchesRecord{{touch.get(), touch.get()}, touchEvent.get()};
    ax::LuaEventTouchesData noTouches{{}, touchEvent.get()};
    // Sent before "record" is replaced, because it passes a single event and the new function
    // expects a list as its first argument.
    send(HandlerType::LISTENER_MOUSE_UP, touchEvent.get());
    eval("record = function(t, e) calls[#calls + 1] = #t .. ',' .. axlua.type(t[1]) .. ',' .. axlua.type(e) "
         "end");
    send(HandlerType::LISTENER_TOUCHES_ENDED, &touchesRecord);
    EXPECT_EQ(send(HandlerType::LISTENER_TOUCHES_ENDED, &noTouches), 0);
    EXPECT_EQ(calls(), "ax.Touch,ax.Event;ax.Event;2,ax.Touch,ax.Event");

    EXPECT_EQ(send(static_cast<HandlerType>(34), &anything), 0);
    // send() has registered a handler for this kind, yet handleEvent does not call it: table view
    // questions are answered through handleEventWithResults, which the next test covers.
    EXPECT_EQ(send(HandlerType::TABLE_CELL_SIZE_FOR_INDEX, &anything), 0);
    EXPECT_EQ(engine->handleEvent(HandlerType::VIEW_MOVED, nullptr), 0);
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Checks the calls that bring values back from Lua. The engine leaves the results on the stack and
// passes their number to a callback, which has to pop them.
TEST_F(LuaEngineEventTest, TableViewQuestionsReturnResultsFixedByKind)
{
    ax::Node* view = makeNode();
    int32_t index = 3;
    ax::LuaTableViewEventData payload{&index};
    ax::ScriptObjectData record{view, &payload};
    std::vector<std::string> received;
    // Reads the results from first to last by negative index. luaL_tolstring pushes a string,
    // which is popped at once so that the next index still fits; the results themselves are popped
    // together at the end.
    auto collect = [&](lua_State* state, int count)
    {
        for (int i = -count; i < 0; ++i)
        {
            received.emplace_back(luaL_tolstring(state, i, nullptr));
            lua_pop(state, 1);
        }
        lua_pop(state, count);
    };
    // Returns three values whatever the kind, so the number that reaches the callback shows how
    // many the engine keeps: two for the cell size, one for the other two kinds. The index arrives
    // as a float, hence "3.0".
    const int handler =
        ref("return function(view, index) return index and math.type(index) or axlua.type(view), "
            "index, 'extra' end");
    for (auto type : {HandlerType::TABLE_CELL_SIZE_FOR_INDEX, HandlerType::TABLE_CELL_AT_INDEX,
                      HandlerType::TABLE_VIEW_CELL_COUNT})
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(view, handler, type);

    // The caller's count does not matter, as long as it asks for results at all.
    EXPECT_EQ(engine->handleEventWithResults(HandlerType::TABLE_CELL_SIZE_FOR_INDEX, &record, 1, collect), 1);
    EXPECT_EQ(received, (std::vector<std::string>{"float", "3.0"}));
    received.clear();
    // Five results are asked for and one is delivered, since the kind fixes the number. The return
    // value 1 reports that the handler ran, not how many results there were: the size question
    // above also gives 1 with two.
    EXPECT_EQ(engine->handleEventWithResults(HandlerType::TABLE_CELL_AT_INDEX, &record, 5, collect), 1);
    EXPECT_EQ(received, (std::vector<std::string>{"float"}));
    received.clear();
    EXPECT_EQ(engine->handleEventWithResults(HandlerType::TABLE_VIEW_CELL_COUNT, &record, 1, collect), 1);
    EXPECT_EQ(received, (std::vector<std::string>{"ax.Node"}));
    received.clear();

    // Three ways to get 0 without a call: no results wanted, a kind that asks no question, and a
    // null record.
    EXPECT_EQ(engine->handleEventWithResults(HandlerType::TABLE_VIEW_CELL_COUNT, &record, 0, collect), 0);
    EXPECT_EQ(engine->handleEventWithResults(HandlerType::VIEW_MOVED, &record, 1, collect), 0);
    EXPECT_EQ(engine->handleEventWithResults(HandlerType::TABLE_CELL_AT_INDEX, nullptr, 1, collect), 0);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(lua_gettop(L), 0);
}

// A string of the test's own lies at the bottom of the stack during all the calls, including those
// that fail, and must be the sole item afterwards.
TEST_F(LuaEngineEventTest, EngineWrappersLeaveTheStackAsFound)
{
    lua_pushstring(L, "mine");
    EXPECT_EQ(engine->executeString("return 4"), 4);
    EXPECT_EQ(engine->executeString("syntax error here"), 0);
    dir.write("bad.lua", "local = ");
    EXPECT_EQ(engine->executeScriptFile("bad.lua"), 0);
    const int handler = ref("return function(name, object) return object and 2 or 1 end");
    // The same function gets a second, higher id, and the old id goes on working in the calls
    // below.
    EXPECT_GT(engine->reallocateScriptHandler(handler), handler);
    // The handler returns 2 when it gets a second argument and 1 otherwise, so these results show
    // whether an object was passed along.
    EXPECT_EQ(engine->executeSchedule(handler, 0.5f), 1);
    EXPECT_EQ(engine->executeSchedule(0, 0.5f), 0);
    EXPECT_EQ(engine->executeEventWithObject(handler, "name"), 1);
    EXPECT_EQ(engine->executeEventWithObject(handler, "name", makeNode()), 2);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "mine");
    lua_settop(L, 0);
    EXPECT_EQ(engine->getScriptType(), 1);
}

// The answer comes from a global Lua function. While that function is undefined the result is
// false; afterwards its boolean result is passed on.
TEST_F(LuaEngineEventTest, ParseConfigAsksTheScript)
{
    EXPECT_FALSE(engine->parseConfig(1, "text"));
    eval("__onParseConfig = function(kind, text) seen = kind .. ':' .. text return kind == 2 end");
    EXPECT_FALSE(engine->parseConfig(1, "a"));
    EXPECT_TRUE(engine->parseConfig(2, "b"));
    EXPECT_EQ(eval("return seen"), "\"2:b\"");
}

// The restart's purge deletes plain singletons whose boxes hold bare pointers.
TEST_F(LuaEngineEventTest, RestartDropsTheBoxesOfPurgedSingletons)
{
    registerClasses({"ax.FileUtils", "ax.UserDefault"}, "");
    // The address of a local integer stands in for the singleton, since the test is about the box
    // and not the object behind it.
    int keptValue = 0;
    axlua_pushusertype(L, files, "ax.FileUtils");
    lua_setglobal(L, "fileUtils");
    axlua_pushusertype(L, &keptValue, "ax.UserDefault");
    lua_setglobal(L, "userDefault");
    // This copy is handed over to Lua, so its box has to survive the restart although it has the
    // same class as a box that is dropped.
    void* owned = axlua_copy(L, &keptValue, sizeof(keptValue));
    axlua_pushusertype_and_takeownership(L, owned, "ax.UserDefault");
    lua_setglobal(L, "owned");
    EXPECT_EQ(eval("return axlua.isnull(fileUtils), axlua.isnull(userDefault), axlua.isnull(owned)"),
              "false|false|false");

    EXPECT_EQ(engine->sendEvent({ax::ScriptEventType::Restart, nullptr}), 0);
    EXPECT_EQ(eval("return axlua.isnull(fileUtils), axlua.isnull(userDefault), axlua.isnull(owned)"),
              "true|true|false");
    // Pushing the same address again must make a new box. If the old one were found and reused,
    // Lua would get an object that reads as null.
    axlua_pushusertype(L, files, "ax.FileUtils");
    lua_setglobal(L, "fresh");
    EXPECT_EQ(eval("return axlua.isnull(fresh), rawequal(fresh, fileUtils)"), "false|false");
}

// The engine is about to delete the plain objects of one class it owns (the audio engine's
// profile records at the Director's reset): their boxes go, those of other classes and those
// Lua owns stay.
TEST_F(LuaEngineEventTest, DropPlainObjectsDropsTheBoxesOfThatClassOnly)
{
    registerClasses({"ax.AudioProfile", "ax.UserDefault"}, "");
    int record = 0;
    int other = 0;
    axlua_pushusertype(L, &record, "ax.AudioProfile");
    lua_setglobal(L, "profile");
    axlua_pushusertype(L, &other, "ax.UserDefault");
    lua_setglobal(L, "other");
    void* owned = axlua_copy(L, &record, sizeof(record));
    axlua_pushusertype_and_takeownership(L, owned, "ax.AudioProfile");
    lua_setglobal(L, "owned");

    // The event names the class without its module prefix, while the boxes were registered under
    // "ax.AudioProfile".
    char className[] = "AudioProfile";
    EXPECT_EQ(engine->sendEvent({ax::ScriptEventType::DropPlainObjects, className}), 0);
    EXPECT_EQ(eval("return axlua.isnull(profile), axlua.isnull(other), axlua.isnull(owned)"),
              "true|false|false");
    // A null class name is accepted and gives 0.
    EXPECT_EQ(engine->sendEvent({ax::ScriptEventType::DropPlainObjects, nullptr}), 0);
}

// The Director's own restart: its purge deletes the file utilities, then sends the event.
TEST_F(LuaEngineEventTest, DirectorRestartDropsTheFileUtilitiesBox)
{
    registerClasses({"ax.FileUtils"}, "");
    axlua_pushusertype(L, ax::FileUtils::getInstance(), "ax.FileUtils");
    lua_setglobal(L, "fileUtils");
    director->restart();
    director->mainLoop(0.1f);
    EXPECT_EQ(eval("return axlua.isnull(fileUtils)"), "true");
    // The restart has deleted the object behind this fixture pointer, so it is cleared to keep it
    // from dangling.
    files = nullptr;
}

} // namespace
