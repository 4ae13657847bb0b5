// Listener bindings through the real dispatcher and the view's touch entry points: which
// slots call which Lua functions, the began handler's claim, clones, swallowing, and the
// keyboard, mouse, custom and acceleration listeners.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/base/EventAcceleration.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListener.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventMouse.h"
#include "engine/base/GLView.h"

namespace
{

// Lets Lua build listeners and attach recording functions to numbered slots, then drives them from
// C++ through the view's touch calls or the dispatcher. The handlers made by rec append a line of
// text to the Lua list calls, and calls() fetches and empties that list, so each check covers just
// what happened since the one before. Listeners must be added to the dispatcher before the event
// is sent, and a test that reuses a global removes the old listener first.
class ListenerManualTest : public vorn::test::ManualFixture
{
protected:
    void SetUp() override
    {
        ManualFixture::SetUp();
        // rec(name, result) makes a handler that notes its name and arguments and returns result.
        // Userdata are written as their type name, other values through tostring, giving for
        // example down(124,ax.EventKeyboard). table.pack keeps the true argument count in n, so
        // nil arguments are noted as well.
        eval("calls = {} rec = function(name, result) return function(...) "
             "local t = table.pack(...) for i = 1, t.n do "
             "t[i] = type(t[i]) == 'userdata' and axlua.type(t[i]) or tostring(t[i]) end "
             "calls[#calls + 1] = name .. '(' .. table.concat(t, ',', 1, t.n) .. ')' return result end end");
    }

    // Joins the entries with blanks in call order and resets the list in the same chunk.
    std::string calls() const { return eval("local all = table.concat(calls, ' ') calls = {} return all"); }

    // Returns a borrowed pointer; the Lua global still holds the object after the stack is popped.
    ax::EventListener* listener(const char* global) const
    {
        lua_getglobal(L, global);
        auto* object = static_cast<ax::EventListener*>(axlua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        return object;
    }

    // Lower priorities are served first, which the swallowing check relies on when it adds its
    // clones with 1 and 2.
    void add(const char* global, int priority = 1) const
    {
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener(global), priority);
    }

    // Begin and end share a signature, so the phase is passed as a member pointer; the single id
    // and coordinates serve as arrays of length 1.
    void touch(void (ax::GLView::*phase)(int, intptr_t[], float[], float[], int32_t), float x, float y) const
    {
        // The same id as in move, so that the view takes all phases as one finger.
        intptr_t id = 7;
        (director->getGLView()->*phase)(1, &id, &x, &y, 0);
    }

    // Needs its own helper because this entry point lacks the final integer argument.
    void move(float x, float y) const
    {
        intptr_t id = 7;
        director->getGLView()->handleTouchesMove(1, &id, &x, &y);
    }

    // One complete touch: down at (10, 10), moved to (20, 20), lifted there.
    void gesture() const
    {
        touch(&ax::GLView::handleTouchesBegin, 10, 10);
        move(20, 20);
        touch(&ax::GLView::handleTouchesEnd, 20, 20);
    }
};

// The claim does not follow Lua's own truth rule: 0 is true in Lua but does not claim the touch
// here, while 1 does. An unclaimed touch brings no moved or ended call.
TEST_F(ListenerManualTest, BeganHandlerClaimsTheTouchOnlyForATrueResult)
{
    struct Case
    {
        const char* result;
        const char* expected;
    };
    const Case cases[] = {
        {"true", "began(ax.Touch,ax.EventTouch) moved(ax.Touch,ax.EventTouch) ended(ax.Touch,ax.EventTouch)"},
        {"1", "began(ax.Touch,ax.EventTouch) moved(ax.Touch,ax.EventTouch) ended(ax.Touch,ax.EventTouch)"},
        {"false", "began(ax.Touch,ax.EventTouch)"},
        {"nil", "began(ax.Touch,ax.EventTouch)"},
        {"0", "began(ax.Touch,ax.EventTouch)"},
    };
    for (const Case& row : cases)
    {
        // Slots 40, 41 and 42 are began, moved and ended. The result is pasted in as source text,
        // so each case is a Lua literal.
        eval(std::string("l = ax.EventListenerTouchOneByOne:create() "
                         "l:registerScriptHandler(rec('began', ") +
             row.result +
             "), 40) l:registerScriptHandler(rec('moved'), 41) l:registerScriptHandler(rec('ended'), 42)");
        add("l");
        gesture();
        EXPECT_EQ(calls(), row.expected) << row.result;
        // Without this the listener of the previous case would still be in the dispatcher and add
        // its own calls to the next one.
        director->getEventDispatcher()->removeEventListener(listener("l"));
    }
}

// The clones are taken while the source still has its handlers. Stripping the source afterwards
// must not silence them, so they cannot depend on its registrations.
TEST_F(ListenerManualTest, ClonesKeepCallingTheFunctionAfterTheSourceLosesItsHandlers)
{
    eval("src = ax.EventListenerTouchOneByOne:create()");
    // Set before cloning, since the test also checks that the flag is carried over.
    static_cast<ax::EventListenerTouchOneByOne*>(listener("src"))->setSwallowTouches(true);
    ASSERT_EQ(
        eval("src:registerScriptHandler(rec('began', true), 40) src:registerScriptHandler(rec('ended'), 42) "
             "c1 = src:clone() c2 = src:clone()"),
        "");
    ASSERT_NE(listener("c1"), nullptr);
    EXPECT_TRUE(static_cast<ax::EventListenerTouchOneByOne*>(listener("c1"))->isSwallowTouches());
    // The source is never added to the dispatcher; only its registrations matter here.
    ax::ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(listener("src"));
    add("c1", 1);
    gesture();
    EXPECT_EQ(calls(), "began(ax.Touch,ax.EventTouch) ended(ax.Touch,ax.EventTouch)");
    add("c2", 2);
    // The first clone swallows the claimed touch: the second never sees it.
    gesture();
    EXPECT_EQ(calls(), "began(ax.Touch,ax.EventTouch) ended(ax.Touch,ax.EventTouch)");
    // With the first clone gone, the second one answers. This proves that its earlier silence came
    // from swallowing and not from a lost handler.
    director->getEventDispatcher()->removeEventListener(listener("c1"));
    gesture();
    EXPECT_EQ(calls(), "began(ax.Touch,ax.EventTouch) ended(ax.Touch,ax.EventTouch)");
}

// The list is read inside the began handler, while the finger is down. The comparison with t shows
// that both routes hand Lua the same object.
TEST_F(ListenerManualTest, ViewListsTheTouchesThatAreDown)
{
    setGlobal("view", director->getGLView(), "ax.GLView");
    eval("l = ax.EventListenerTouchOneByOne:create() l:registerScriptHandler(function(t) "
         "local all = view:getAllTouches() calls[#calls + 1] = #all .. ':' .. axlua.type(all[1]) .. ':' .. "
         "tostring(all[1] == t) return true end, 40)");
    add("l");
    gesture();
    EXPECT_EQ(calls(), "1:ax.Touch:true");
    // After the gesture has ended, the touch must be off the list.
    EXPECT_EQ(eval("return #view:getAllTouches()"), "0");
}

// Slot 44 gets a table even for a single finger. Slot 52 does not belong to this listener, and its
// handler must stay silent; move and end have no handler and leave no entry.
TEST_F(ListenerManualTest, AllAtOnceListenerGetsATableOfTouches)
{
    eval("l = ax.EventListenerTouchAllAtOnce:create() l:registerScriptHandler(function(ts, e) "
         "calls[#calls + 1] = #ts .. ':' .. axlua.type(ts[1]) .. ':' .. axlua.type(e) end, 44) "
         "l:registerScriptHandler(rec('wrong'), 52)");
    add("l");
    gesture();
    EXPECT_EQ(calls(), "1:ax.Touch:ax.EventTouch");
}

// All four listeners are active together, so each check also shows that an event reaches no
// listener of another kind.
TEST_F(ListenerManualTest, KeyboardMouseCustomAndAccelerationListeners)
{
    // Slots 38 and 39 are key down and key up. Slot 40 is a touch slot, so its function on the
    // keyboard listener must never run.
    eval("kb = ax.EventListenerKeyboard:create() kb:registerScriptHandler(rec('down'), 38) "
         "kb:registerScriptHandler(rec('up'), 39) kb:registerScriptHandler(rec('never'), 40) "
         "ms = ax.EventListenerMouse:create() ms:registerScriptHandler(rec('mdown'), 48) "
         "ms:registerScriptHandler(rec('scroll'), 51) "
         "cu = ax.EventListenerCustom:create('game_tick', rec('custom')) "
         "ac = ax.EventListenerAcceleration:create(rec('acc'))");
    for (const char* name : {"kb", "ms", "cu", "ac"})
        add(name);
    auto* dispatcher = director->getEventDispatcher();
    ax::EventKeyboard pressed(124, true);
    ax::EventKeyboard released(124, false);
    dispatcher->dispatchEvent(&pressed);
    dispatcher->dispatchEvent(&released);
    EXPECT_EQ(calls(), "down(124,ax.EventKeyboard) up(124,ax.EventKeyboard)");
    ax::EventMouse down(ax::EventMouse::MouseEventType::MOUSE_DOWN);
    ax::EventMouse scroll(ax::EventMouse::MouseEventType::MOUSE_SCROLL);
    // Sent between the other two mouse events although no handler is set for it; it must pass
    // without an entry.
    ax::EventMouse up(ax::EventMouse::MouseEventType::MOUSE_UP);
    dispatcher->dispatchEvent(&down);
    dispatcher->dispatchEvent(&up);
    dispatcher->dispatchEvent(&scroll);
    EXPECT_EQ(calls(), "mdown(ax.EventMouse) scroll(ax.EventMouse)");
    dispatcher->dispatchCustomEvent("game_tick");
    // The custom listener is bound to one name, so three dispatches make only two calls.
    dispatcher->dispatchCustomEvent("other");
    dispatcher->dispatchCustomEvent("game_tick");
    EXPECT_EQ(calls(), "custom(ax.EventCustom) custom(ax.EventCustom)");
    ax::Acceleration reading;
    reading.x = 0.5;
    reading.y = -1;
    reading.z = 2;
    reading.timestamp = 42;
    ax::EventAcceleration acceleration(reading);
    dispatcher->dispatchEvent(&acceleration);
    // The handler gets the event first and then the four fields of the reading; whole values print
    // as -1.0 and 42.0 because they arrive as floats.
    EXPECT_EQ(calls(), "acc(ax.EventAcceleration,0.5,-1.0,2.0,42.0)");
    EXPECT_EQ(eval("return axlua.type(cu), axlua.type(ac)"),
              "ax.EventListenerCustom|ax.EventListenerAcceleration");
}

} // namespace
