// Lua functions behind the engine's event listeners.
//
// - A slot set here holds only the listener and the kind: at every event the Lua engine
//   finds the function stored for (listener, kind), so replacing or removing it in the
//   handler registry takes effect at once, and an event without one is dropped.
// - A clone references the source's function under a handler id of its own.
// - A kind outside the listener's range changes nothing and references nothing.
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerMouse.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventMouse.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/LuaEventListenerAcceleration.h"
#include "scripting/bindings/LuaEventListenerCustom.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include <string>

namespace
{

using axmanual::CountText;
using axmanual::raiseCount;
using HandlerType = ax::ScriptHandlerMgr::HandlerType;

// Every plain listener slot ends here. The record pairs the listener, which is the lookup key,
// with a pointer to the event data. The result is whatever handleEvent returns, and only the
// touch-began slot uses it.
int listenerManualSend(ax::Object* listener, HandlerType kind, void* value)
{
    // Looked up at every event instead of being captured in the slot, so a callback that fires
    // while there is no Lua engine gives 0 and touches nothing else.
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    if (engine == nullptr)
        return 0;
    // Holds the caller's pointer only. The slots pass the address of a local payload, so the value
    // is good until handleEvent returns and must not be kept longer.
    ax::ScriptObjectData record{listener, value};
    return engine->handleEvent(kind, &record);
}

// Any kind other than LISTENER_KEY_PRESSED lands in onKeyReleased. That holds only because callers
// keep the kind inside the range given in the class's row; the setter itself checks nothing.
void setKeyboardSlot(ax::EventListenerKeyboard* listener, HandlerType kind)
{
    // The closure is stored in a member of the very listener it captures, so it takes a plain
    // pointer. A counted reference here would make the listener keep itself alive.
    auto send = [listener, kind](int32_t keyCode, ax::Event* event)
    {
        ax::LuaEventKeyboardData payload{keyCode, event};
        listenerManualSend(listener, kind, &payload);
    };
    if (kind == HandlerType::LISTENER_KEY_PRESSED)
        listener->onKeyPressed = send;
    else
        listener->onKeyReleased = send;
}

void setTouchOneByOneSlot(ax::EventListenerTouchOneByOne* listener, HandlerType kind)
{
    // Began is handled apart from the other kinds because its callback must return a bool, while
    // moved, ended and cancelled share one void closure.
    if (kind == HandlerType::LISTENER_TOUCH_BEGAN)
    {
        listener->onTouchBegan = [listener](ax::Touch* touch, ax::Event* event) -> bool
        {
            ax::LuaEventTouchData payload{touch, event};
            // The number from Lua becomes the claim on the touch: 1 gives true, 0 gives false.
            // Without a Lua engine the result is 0, so the touch stays unclaimed and the later
            // callbacks do not follow for it.
            return listenerManualSend(listener, HandlerType::LISTENER_TOUCH_BEGAN, &payload) != 0;
        };
        return;
    }
    auto send = [listener, kind](ax::Touch* touch, ax::Event* event)
    {
        ax::LuaEventTouchData payload{touch, event};
        listenerManualSend(listener, kind, &payload);
    };
    if (kind == HandlerType::LISTENER_TOUCH_MOVED)
        listener->onTouchMoved = send;
    else if (kind == HandlerType::LISTENER_TOUCH_ENDED)
        listener->onTouchEnded = send;
    else
        listener->onTouchCancelled = send;
}

// One closure type fits all four slots, since none of them returns a value. The final else serves
// LISTENER_TOUCHES_CANCELLED, so a kind added to the row needs a branch of its own before it.
void setTouchAllAtOnceSlot(ax::EventListenerTouchAllAtOnce* listener, HandlerType kind)
{
    auto send = [listener, kind](const std::vector<ax::Touch*>& touches, ax::Event* event)
    {
        ax::LuaEventTouchesData payload{touches, event};
        listenerManualSend(listener, kind, &payload);
    };
    if (kind == HandlerType::LISTENER_TOUCHES_BEGAN)
        listener->onTouchesBegan = send;
    else if (kind == HandlerType::LISTENER_TOUCHES_MOVED)
        listener->onTouchesMoved = send;
    else if (kind == HandlerType::LISTENER_TOUCHES_ENDED)
        listener->onTouchesEnded = send;
    else
        listener->onTouchesCancelled = send;
}

void setMouseSlot(ax::EventListenerMouse* listener, HandlerType kind)
{
    // A mouse event goes over as it is, with no payload struct around it, so the value in the
    // record is the EventMouse pointer itself.
    auto send = [listener, kind](ax::EventMouse* event) { listenerManualSend(listener, kind, event); };
    if (kind == HandlerType::LISTENER_MOUSE_DOWN)
        listener->onMouseDown = send;
    else if (kind == HandlerType::LISTENER_MOUSE_UP)
        listener->onMouseUp = send;
    else if (kind == HandlerType::LISTENER_MOUSE_MOVE)
        listener->onMouseMove = send;
    else
        listener->onMouseScroll = send;
}

// The source's function under a new id for the new listener, and the new listener's slot.
template <typename Listener>
void cloneListenerHandler(Listener* source, Listener* target, HandlerType kind,
                          void (*setSlot)(Listener*, HandlerType))
{
    // Runs once per kind during a clone. Each early return leaves that one kind unset on the
    // target and lets the caller's loop go on with the next.
    if (source == nullptr || target == nullptr)
        return;
    auto* handlers = ax::ScriptHandlerMgr::getInstance();
    // Zero means the source has no function for this kind. A keyboard listener with only a pressed
    // handler gets its pressed slot cloned, then returns below for released, so the clone's
    // onKeyReleased is not assigned.
    const int handler = handlers->getObjectHandler(source, kind);
    if (handler == 0)
        return;
    ax::ScriptEngineProtocol* engine = ax::ScriptEngineManager::getInstance()->getScriptEngine();
    if (engine == nullptr)
        return;
    // A result of zero or less stops before the registry entry and the slot, so the target does
    // not get a slot for a function that was not duplicated.
    const int copy = engine->reallocateScriptHandler(handler);
    if (copy <= 0)
        return;
    // Stored under the target, not the source, because the slot set next captures the target and
    // looks its function up by that key.
    handlers->addObjectHandler(target, copy, kind);
    setSlot(target, kind);
}

// One listener class with slots: its Lua names, kind range and slot setter.
template <typename Listener>
struct ListenerRows
{
    // Serves three uses: the type receivers are checked against, the type new objects are pushed
    // as, and the Lua class the functions are added to.
    static const char* luaType;
    // The three names with a colon go into argument count errors. The two Function strings below
    // are passed to the receiver check instead.
    static const char* createName;
    static const char* registerName;
    static const char* cloneName;
    static const char* registerFunction;
    static const char* cloneFunction;
    // Both ends are inclusive. Registration rejects kinds outside them and clone steps through
    // every integer between them, so the kinds of one class must be consecutive and each must be
    // handled by its slot setter.
    static HandlerType first;
    static HandlerType last;
    // Has no general definition, like the names and the range. A class passed to listenerManualAdd
    // without a row therefore fails to link instead of running with blanks.
    static void setSlot(Listener* listener, HandlerType kind);
    // Called at the end of a clone for settings other than handlers. Empty by default, and
    // specialised below for the class that has something to carry over.
    static void copyExtra(Listener* /*source*/, Listener* /*target*/) {}
};

// Fills in one class from its bare name: #Class turns it into text that joins the neighbouring
// literals. For EventListenerMouse this gives "ax.EventListenerMouse",
// "ax.EventListenerMouse:clone" and "axlua_EventListenerMouse_clone". First and Last are given
// without the HandlerType prefix, which the macro adds.
#define LISTENER_MANUAL_ROWS(Class, SetSlot, First, Last)                                                    \
    template <>                                                                                              \
    const char* ListenerRows<ax::Class>::luaType = "ax." #Class;                                             \
    template <>                                                                                              \
    const char* ListenerRows<ax::Class>::createName = "ax." #Class ":create";                                \
    template <>                                                                                              \
    const char* ListenerRows<ax::Class>::registerName = "ax." #Class ":registerScriptHandler";               \
    template <>                                                                                              \
    const char* ListenerRows<ax::Class>::cloneName = "ax." #Class ":clone";                                  \
    template <>                                                                                              \
    const char* ListenerRows<ax::Class>::registerFunction = "axlua_" #Class "_registerScriptHandler";        \
    template <>                                                                                              \
    const char* ListenerRows<ax::Class>::cloneFunction = "axlua_" #Class "_clone";                           \
    template <>                                                                                              \
    HandlerType ListenerRows<ax::Class>::first = HandlerType::First;                                         \
    template <>                                                                                              \
    HandlerType ListenerRows<ax::Class>::last = HandlerType::Last;                                           \
    template <>                                                                                              \
    void ListenerRows<ax::Class>::setSlot(ax::Class* listener, HandlerType kind)                             \
    {                                                                                                        \
        SetSlot(listener, kind);                                                                             \
    }

// These specialisations, and copyExtra below, have to stand before the code that instantiates the
// templates; C++ does not allow a member to be specialised after it has been implicitly
// instantiated.
LISTENER_MANUAL_ROWS(EventListenerKeyboard, setKeyboardSlot, LISTENER_KEY_PRESSED, LISTENER_KEY_RELEASED)
LISTENER_MANUAL_ROWS(EventListenerTouchOneByOne, setTouchOneByOneSlot, LISTENER_TOUCH_BEGAN,
                     LISTENER_TOUCH_CANCELLED)
LISTENER_MANUAL_ROWS(EventListenerTouchAllAtOnce, setTouchAllAtOnceSlot, LISTENER_TOUCHES_BEGAN,
                     LISTENER_TOUCHES_CANCELLED)
LISTENER_MANUAL_ROWS(EventListenerMouse, setMouseSlot, LISTENER_MOUSE_DOWN, LISTENER_MOUSE_WHEEL)

#undef LISTENER_MANUAL_ROWS

// A one-by-one clone also swallows when its source does.
template <>
void ListenerRows<ax::EventListenerTouchOneByOne>::copyExtra(ax::EventListenerTouchOneByOne* source,
                                                             ax::EventListenerTouchOneByOne* target)
{
    target->setSwallowTouches(source->isSwallowTouches());
}

template <typename Listener>
int listenerManualCreate(lua_State* L)
{
    using Rows = ListenerRows<Listener>;
    // Index 1 is the class table of a colon call, hence the minus one. A dot call without
    // arguments has a top of 0, so argc is -1 and the count check rejects it too.
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W2, Rows::createName, argc, 0);
    Listener* listener = Listener::create();
    // Gives the script no value at all, whereas the custom and acceleration creators push an
    // explicit nil.
    if (listener == nullptr)
        return 0;
    axbind::pushObject(L, listener, Rows::luaType);
    return 1;
}

template <typename Listener>
int listenerManualRegisterScriptHandler(lua_State* L)
{
    using Rows = ListenerRows<Listener>;
    // The receiver is checked before the arguments are counted, so a wrong receiver is reported
    // first.
    auto* listener = static_cast<Listener*>(axlua_checkself(L, Rows::luaType, Rows::registerFunction));
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        raiseCount(L, CountText::W2, Rows::registerName, argc, 2);
    // In listener:registerScriptHandler(fn, kind) the listener is index 1, the function 2 and the
    // kind 3. The kind is read first because the function may only be referenced once the kind is
    // known to fit.
    const auto kind = axmanual::truncateToInt(axlua_tonumber(L, 3, 0));
    if (kind < static_cast<int>(Rows::first) || kind > static_cast<int>(Rows::last))
        return 0;
    const int handler = axluafix_ref_function(L, 2, 0);
    // Nothing was referenced, so neither the registry nor the slot changes, and a handler
    // registered earlier for this kind stays in place.
    if (handler == 0)
        return 0;
    // The registry entry goes in before the slot, so the slot has a function to find from the
    // moment it is set. Registering the same kind again just assigns an equivalent closure.
    ax::ScriptHandlerMgr::getInstance()->addObjectHandler(listener, handler, static_cast<HandlerType>(kind));
    Rows::setSlot(listener, static_cast<HandlerType>(kind));
    return 0;
}

template <typename Listener>
int listenerManualClone(lua_State* L)
{
    using Rows = ListenerRows<Listener>;
    auto* source = static_cast<Listener*>(axlua_checkself(L, Rows::luaType, Rows::cloneFunction));
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W2, Rows::cloneName, argc, 0);
    // Starts from a fresh listener, not a member-wise copy: the source's closures capture the
    // source and would look up its handlers instead of the clone's. If creation fails, no function
    // has been referenced yet.
    Listener* copy = Listener::create();
    if (copy == nullptr)
        return 0;
    for (int kind = static_cast<int>(Rows::first); kind <= static_cast<int>(Rows::last); ++kind)
        cloneListenerHandler<Listener>(source, copy, static_cast<HandlerType>(kind), Rows::setSlot);
    // Only handlers and what copyExtra transfers reach the clone. Another setting that clones
    // should share has to be added there.
    Rows::copyExtra(source, copy);
    axbind::pushObject(L, copy, Rows::luaType);
    return 1;
}

template <typename Listener>
void listenerManualAdd(lua_State* L)
{
    // The handler functions are template arguments of axrow::guarded, so each listener class gets
    // its own wrapped set of three.
    axmanual::addFunctions(
        L, ListenerRows<Listener>::luaType,
        {
            {"create", axrow::guarded<listenerManualCreate<Listener>>},
            {"registerScriptHandler", axrow::guarded<listenerManualRegisterScriptHandler<Listener>>},
            {"clone", axrow::guarded<listenerManualClone<Listener>>},
        });
}

int customListenerManualCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        raiseCount(L, CountText::W2, "ax.EventListenerCustom:create", argc, 2);
    size_t length = 0;
    // Reading the length keeps zero bytes inside the name. A number is accepted as its text, so 5
    // names the event "5"; a table or nil gives null and so an empty name.
    const char* chars = lua_tolstring(L, 2, &length);
    const std::string name = chars != nullptr ? std::string(chars, length) : std::string();
    auto* listener = ax::LuaEventListenerCustom::create(name);
    if (listener == nullptr)
    {
        lua_pushnil(L);
        return 1;
    }
    const int handler = axluafix_ref_function(L, 3, 0);
    if (handler != 0)
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(listener, handler,
                                                              HandlerType::LISTENER_CUSTOM);
    axbind::pushObject(L, listener, "ax.EventListenerCustom");
    return 1;
}

int accelerationListenerManualCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        raiseCount(L, CountText::W2, "ax.EventListenerAcceleration:create", argc, 1);
    auto* listener = ax::LuaEventListenerAcceleration::create();
    if (listener == nullptr)
    {
        lua_pushnil(L);
        return 1;
    }
    // The only argument, at index 2. As with the custom listener, the callback is already in
    // place, so storing the function under this listener is all that is left to do.
    const int handler = axluafix_ref_function(L, 2, 0);
    if (handler != 0)
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(listener, handler,
                                                              HandlerType::LISTENER_ACCELERATION);
    axbind::pushObject(L, listener, "ax.EventListenerAcceleration");
    return 1;
}

} // namespace

namespace axmanual
{

void registerListenerManual(lua_State* L)
{
    listenerManualAdd<ax::EventListenerKeyboard>(L);
    listenerManualAdd<ax::EventListenerTouchOneByOne>(L);
    listenerManualAdd<ax::EventListenerTouchAllAtOnce>(L);
    listenerManualAdd<ax::EventListenerMouse>(L);
}

void registerCustomListenerManual(lua_State* L)
{
    // These two types get only a create of this kind: their function is handed over at creation,
    // so no separate registration by kind is added.
    addFunctions(L, "ax.EventListenerCustom", {{"create", axrow::guarded<customListenerManualCreate>}});
    addFunctions(L, "ax.EventListenerAcceleration",
                 {{"create", axrow::guarded<accelerationListenerManualCreate>}});
}

} // namespace axmanual
