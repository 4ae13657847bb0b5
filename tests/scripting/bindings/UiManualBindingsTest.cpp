// The hand-written ui and extension members from scripts: the count and receiver texts, the
// widgets' Lua callbacks under touches through the GL view and the dispatcher, the margin
// table, the edit box's handler through the edit-control stand-in, the focus listener and
// its clone, and table and scroll views with Lua delegates and data sources.
#include "engine/2d/Sprite.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerFocus.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/ListView.h"
#include "engine/ui/PageView.h"
#include "engine/ui/RadioButton.h"
#include "engine/ui/RadioButtonGroup.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"
#include "engine/ui/extension/ScrollView.h"
#include "engine/ui/extension/ScrollViewDelegate.h"
#include "engine/ui/extension/TableView.h"
#include "engine/ui/extension/TableViewCell.h"
#include "engine/ui/extension/TableViewDataSource.h"
#include "platform/editcontrol/EditControl.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/extension/ExtensionModule.h"
#include "scripting/bindings/ui/UiModule.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"
#include "tests/scripting/bindings/ManualFixture.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

namespace ec = vorn::editcontrol;
using HandlerType = ax::ScriptHandlerMgr::HandlerType;

void drainPoolForTest()
{
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// The Lua engine installed as the script engine over a running scene in a hidden 480 x 320
// view, with the ui and extension modules registered on its state.
class UiManualBindingsTest : public vorn::test::SimpleWidgetTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SimpleWidgetTest::SetUp());
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        register_ui_module(L);
        register_extension_module(L);
        setGlobal("scene", scene);
    }

    void TearDown() override
    {
        if (ax::ui::Widget* focused = ax::ui::Widget::getCurrentFocusedWidget())
            focused->setFocused(false);
        SimpleWidgetTest::TearDown();
        ax::ScriptEngineManager::destroyInstance();
    }

    std::string run(const std::string& code) const { return vorn::test::evalJoined(L, code); }

    void setGlobal(const char* name, ax::Object* object) const
    {
        axbind::pushObject(L, object, "ax.Object");
        lua_setglobal(L, name);
    }

    // A widget of size w x h with its lower left corner at (x, y) of parent.
    template <class W>
    static W* place(W* widget, ax::Node* parent, float x, float y, float w, float h)
    {
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(ax::Size(w, h));
        widget->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
        widget->setPosition(ax::Vec2(x, y));
        parent->addChild(widget);
        return widget;
    }

    // The object of the box in a global.
    template <class T>
    T* global(const char* name) const
    {
        lua_getglobal(L, name);
        auto* object = static_cast<T*>(axlua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        return object;
    }

    // The Lua "log" table joined by ",".
    std::string journal() const { return run("return table.concat(log, ',')"); }

    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

struct ManualCase
{
    const char* code;
    const char* expected;
};

// Globals: b a button, cb a check box, rb a radio button, rg a radio group, sl a slider, tf a
// text field, pv a page view, usv a ui scroll view, lv a list view, lp a layout parameter, eb
// an edit box, fl a focus listener, sv an extension scroll view, tv a table view, f a
// function, dead a widget box whose object is gone.
const ManualCase kManualCases[] = {
    {"return select(2, pcall(b.addTouchEventListener, b))",
     "'addTouchEventListener' function of Widget has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(b.addClickEventListener, b, f, f))",
     "'addClickEventListener' function of Widget has wrong number of arguments: 2, was expecting 1\n"},
    {"return select(2, pcall(b.addStudioEventListener, b))",
     "'addStudioEventListener' function of Widget has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(cb.addEventListener, cb))",
     "'addEventListener' function of CheckBox has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(rb.addEventListener, rb, f, 1))",
     "'addEventListener' function of RadioButton has wrong number of arguments: 2, was expecting 1\n"},
    {"return select(2, pcall(rg.addEventListener, rg))",
     "'addEventListener' function of RadioButtonGroup has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(sl.addEventListener, sl))",
     "'addEventListener' function of Slider has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(tf.addEventListener, tf))",
     "'addEventListener' function of TextField has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(pv.addEventListener, pv))",
     "'addEventListener' function of PageView has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(usv.addEventListener, usv))",
     "'addEventListener' function of ScrollView has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(lv.addEventListener, lv))",
     "'addEventListener' function of ListView has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(lv.addScrollViewEventListener, lv))",
     "'addScrollViewEventListener' function of ListView has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(lp.getMargin, lp, 1))",
     "'getMargin' function of LayoutParameter has wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(lp.setMargin, lp))",
     "'setMargin' function of LayoutParameter has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(lp.setMargin, lp, 5))", "attempt to index a number value"},
    {"lp:setMargin({left = 5}) local m = lp:getMargin() "
     "return m.left .. ' ' .. m.top .. ' ' .. m.right .. ' ' .. m.bottom",
     "5.0 0.0 0.0 0.0"},
    {"lp:setMargin({left = 'x', top = '2', right = {}, bottom = 4.5}) local m = lp:getMargin() "
     "return m.left .. ' ' .. m.top .. ' ' .. m.right .. ' ' .. m.bottom .. ' ' .. "
     "select('#', lp:setMargin({}))",
     "0.0 2.0 0.0 4.5 0"},
    {"return select(2, pcall(eb.registerScriptEditBoxHandler, eb))",
     "axui.EditBox:registerScriptEditBoxHandler function of EditBox  has wrong number of arguments: 0, was "
     "expecting 1\n"},
    {"return select(2, pcall(eb.unregisterScriptEditBoxHandler, eb, 1))",
     "axui.EditBox:unregisterScriptEditBoxHandler function of EditBox  has wrong number of arguments: 1, was "
     "expecting 0\n"},
    {"eb:registerScriptEditBoxHandler(f) local id = eb:getScriptEditBoxHandler() "
     "local n = select('#', eb:unregisterScriptEditBoxHandler()) "
     "return tostring(id > 0) .. ' ' .. eb:getScriptEditBoxHandler() .. ' ' .. n",
     "true 0.0 0"},
    {"return select(2, pcall(ax.EventListenerFocus.create, ax.EventListenerFocus, 1))",
     "ax.EventListenerFocus:create has wrong number of arguments: 1, was expecting 0\n"},
    {"return getmetatable(ax.EventListenerFocus:create()) == debug.getregistry()['ax.EventListenerFocus']",
     "true"},
    {"return select(2, pcall(fl.registerScriptHandler, fl))",
     "ax.EventListenerFocus:registerScriptHandler has wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(fl.clone, fl, 1))",
     "ax.EventListenerFocus:clone has wrong number of arguments: 1, was expecting 0\n"},
    {"return getmetatable(fl:clone()) == debug.getregistry()['ax.EventListenerFocus'] and fl:clone() ~= fl",
     "true"},
    {"return select(2, pcall(ax.ScrollView.setDelegate, sv, 1))",
     "'setDelegate' function of ScrollView wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(sv.registerScriptHandler, sv, f))",
     "ax.ScrollView:registerScriptHandler function of ScrollView has wrong number of arguments: 1, was "
     "expecting 2\n"},
    {"return select(2, pcall(sv.unregisterScriptHandler, sv))",
     "ax.ScrollView:unregisterScriptHandler function of ScrollView  has wrong number of arguments: 0, was "
     "expecting 1\n"},
    {"return select(2, pcall(ax.TableView.create, ax.TableView))",
     "'create' function of TableView wrong number of arguments: 0, was expecting 1\n"},
    {"return select(2, pcall(ax.TableView.create, ax.TableView, {width = 1, height = 1}, nil, 3))",
     "'create' function of TableView wrong number of arguments: 3, was expecting 1\n"},
    {"return select(2, pcall(tv.setDataSource, tv, 1))",
     "'setDataSource' function of TableView wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(tv.setDelegate, tv, 1))",
     "'setDelegate' function of TableView wrong number of arguments: 1, was expecting 0\n"},
    {"return select(2, pcall(tv.registerScriptHandler, tv, f))",
     "ax.TableView:registerScriptHandler has wrong number of arguments: 1, was expecting 2\n"},
    {"return select(2, pcall(tv.unregisterScriptHandler, tv))",
     "ax.TableView:unregisterScriptHandler has wrong number of arguments: 0, was expecting 1\n"},
    {"local t = ax.TableView:create({width = 100, height = 50}) "
     "return getmetatable(t) == debug.getregistry()['ax.TableView'] and t:cellAtIndex(0) == nil and "
     "t:getViewSize()[1]",
     "100.0"},
    // Receivers are checked before counts.
    {"return select(2, pcall(axui.CheckBox.addEventListener, nil, f))",
     "invalid 'cobj' in function 'axlua_CheckBox_addEventListener'"},
    {"return select(2, pcall(axui.CheckBox.addEventListener, b, f))",
     "invalid 'cobj' in function 'axlua_CheckBox_addEventListener'"},
    {"return select(2, pcall(axui.CheckBox.addEventListener, nil))",
     "invalid 'cobj' in function 'axlua_CheckBox_addEventListener'"},
    {"return select(2, pcall(dead.addTouchEventListener, dead, f))",
     "invalid 'cobj' in function 'axlua_Widget_addTouchEventListener'"},
    {"return select(2, pcall(axui.LayoutParameter.setMargin, b, {}))",
     "invalid 'cobj' in function 'axlua_LayoutParameter_setMargin'"},
    {"return select(2, pcall(axui.EditBox.registerScriptEditBoxHandler, b, f))",
     "invalid 'cobj' in function 'axlua_EditBox_registerScriptEditBoxHandler'"},
    {"return select(2, pcall(ax.EventListenerFocus.clone, b))",
     "invalid 'cobj' in function 'axlua_EventListenerFocus_clone'"},
    {"return select(2, pcall(ax.ScrollView.setDelegate, b))",
     "invalid 'cobj' in function 'axlua_Extension_ScrollView_setDelegate'"},
    {"return select(2, pcall(ax.TableView.setDataSource, sv))",
     "invalid 'cobj' in function 'axlua_Extension_TableView_setDataSource'"},
    {"return select(2, pcall(ax.TableView.unregisterScriptHandler, nil))",
     "invalid 'cobj' in function 'axlua_Extension_TableView_unregisterScriptHandler'"},
    // Every callback row returns no values.
    {"return select('#', b:addTouchEventListener(f)) + select('#', cb:addEventListener(f)) + "
     "select('#', lv:addScrollViewEventListener(f)) + select('#', tv:registerScriptHandler(f, 0)) + "
     "select('#', sv:unregisterScriptHandler(0)) + select('#', fl:registerScriptHandler(f))",
     "0"},
};

TEST_F(UiManualBindingsTest, CountAndReceiverTexts)
{
    ax::ui::Widget* gone = ax::ui::Widget::create();
    setGlobal("dead", gone);
    drainPoolForTest();
    setGlobal("b", ax::ui::Button::create());
    setGlobal("cb", ax::ui::CheckBox::create());
    setGlobal("rb", ax::ui::RadioButton::create());
    setGlobal("rg", ax::ui::RadioButtonGroup::create());
    setGlobal("sl", ax::ui::Slider::create());
    setGlobal("tf", ax::ui::TextField::create());
    setGlobal("pv", ax::ui::PageView::create());
    setGlobal("usv", ax::ui::ScrollView::create());
    setGlobal("lv", ax::ui::ListView::create());
    setGlobal("lp", ax::ui::LinearLayoutParameter::create());
    setGlobal("eb", ax::ui::EditBox::create(ax::Size(100, 30), ""));
    setGlobal("fl", ax::EventListenerFocus::create());
    setGlobal("sv", ax::extension::ScrollView::create(ax::Size(100, 50)));
    setGlobal("tv", ax::extension::TableView::create(nullptr, ax::Size(100, 50)));
    run("f = function() end");
    for (const ManualCase& c : kManualCases)
    {
        const std::string got = run(c.code);
        if (std::string(c.expected) == "attempt to index a number value")
            EXPECT_NE(got.find(c.expected), std::string::npos) << c.code << " gave " << got;
        else
            EXPECT_EQ(got, c.expected) << c.code;
    }
}

// A Lua touch function receives the button under its own class and the touch phases as
// integers; the click function runs on release inside; a second touch function replaces the
// first; each call appends one custom handler pair of the widget.
TEST_F(UiManualBindingsTest, ButtonTouchAndClickFunctions)
{
    auto* button = place(ax::ui::Button::create(), scene, 100, 100, 80, 40);
    setGlobal("b", button);
    ASSERT_EQ(run("log = {} local R = debug.getregistry() "
                  "b:addTouchEventListener(function() log[#log + 1] = 'first' end) "
                  "b:addTouchEventListener(function(s, e) log[#log + 1] = tostring(getmetatable(s) == "
                  "R['axui.Button'] and s == b) .. ' ' .. math.type(e) .. ' ' .. e end) "
                  "b:addClickEventListener(function(s) log[#log + 1] = 'click ' .. tostring(s == b) end) "
                  "return 'ok'"),
              "ok");
    tap(120, 120);
    EXPECT_EQ(journal(), "true integer 0,true integer 2,click true");
    // Moved out and released outside: canceled, no click.
    run("log = {}");
    begin(120, 120);
    move(400, 300);
    end(400, 300);
    EXPECT_EQ(journal(), "true integer 0,true integer 1,true integer 3");

    auto* handlers = ax::ScriptHandlerMgr::getInstance();
    for (int kind : {10000, 10001, 10002})
        EXPECT_NE(handlers->getObjectHandler(button, static_cast<HandlerType>(kind)), 0) << kind;
    EXPECT_EQ(handlers->getObjectHandler(button, static_cast<HandlerType>(10003)), 0);
    // A value that is no function: nothing is called and no pair is added.
    run("b:addTouchEventListener(5) log = {}");
    tap(120, 120);
    EXPECT_EQ(journal(), "click true");
    EXPECT_EQ(handlers->getObjectHandler(button, static_cast<HandlerType>(10003)), 0);
}

// The check box, slider, radio button and radio group functions under taps, and a slider
// function run from inside setPercent.
TEST_F(UiManualBindingsTest, CheckBoxSliderAndRadioFunctions)
{
    setGlobal("cb", place(ax::ui::CheckBox::create(), scene, 10, 10, 40, 40));
    setGlobal("sl", place(ax::ui::Slider::create(), scene, 100, 10, 200, 20));
    auto* group = ax::ui::RadioButtonGroup::create();
    scene->addChild(group);
    setGlobal("rg", group);
    setGlobal("r1", place(ax::ui::RadioButton::create(), scene, 10, 200, 40, 40));
    setGlobal("r2", place(ax::ui::RadioButton::create(), scene, 100, 200, 40, 40));
    ASSERT_EQ(
        run("log = {} local R = debug.getregistry() "
            "local function note(tag) return function(s, e) "
            "log[#log + 1] = tag .. ' ' .. math.type(e) .. ' ' .. e end end "
            "cb:addEventListener(note('cb')) sl:addEventListener(note('slider')) "
            "sl:addStudioEventListener(note('studio')) "
            "r1:addEventListener(function(s, e) log[#log + 1] = 'r1 ' .. "
            "tostring(getmetatable(s) == R['axui.RadioButton'] and s == r1) .. ' ' .. math.type(e) .. ' ' .. "
            "e "
            "end) "
            "rg:addRadioButton(r1) rg:addRadioButton(r2) "
            "rg:addEventListener(function(s, i, e) log[#log + 1] = 'group ' .. "
            "(getmetatable(s) ~= R['axui.RadioButton'] and '?' or s == r1 and 'r1' or s == r2 and 'r2') .. "
            "' ' .. math.type(i) .. ' ' .. i "
            ".. ' ' .. math.type(e) .. ' ' .. e end) "
            "return 'ok'"),
        "ok");
    run("log = {}");
    tap(20, 20);
    tap(20, 20);
    EXPECT_EQ(journal(), "cb integer 0,cb integer 1");

    run("log = {}");
    EXPECT_EQ(
        run("local r = sl:setPercent(50) return tostring(r == sl) .. ' ' .. #log .. ' ' .. sl:getPercent()"),
        "true 2 50.0");
    EXPECT_EQ(journal(), "slider integer 0,studio integer 0");

    run("log = {}");
    tap(110, 210);
    // Selecting the second button deselects the first (1 is the radio button's unselected).
    EXPECT_EQ(journal(), "r1 true integer 1,group r2 integer 1 integer 0");
    run("log = {}");
    tap(20, 210);
    EXPECT_EQ(journal(), "r1 true integer 0,group r1 integer 0 integer 0");
}

// The text field, list view, ui scroll view and page view functions receive their widgets'
// event numbers as integers.
TEST_F(UiManualBindingsTest, TextFieldListScrollAndPageFunctions)
{
    auto* field = ax::ui::TextField::create("type here", "Arial", 20);
    setGlobal("tf", place(field, scene, 10, 260, 150, 40));
    auto* list = place(ax::ui::ListView::create(), scene, 200, 150, 100, 100);
    for (int i = 0; i < 3; ++i)
    {
        auto* item = ax::ui::Widget::create();
        item->ignoreContentAdaptWithSize(false);
        item->setContentSize(ax::Size(100, 60));
        item->setTouchEnabled(true);
        list->pushBackCustomItem(item);
    }
    list->forceDoLayout();
    setGlobal("lv", list);
    ASSERT_EQ(run("log = {} local function note(tag) return function(s, e) "
                  "log[#log + 1] = tag .. ' ' .. math.type(e) .. ' ' .. e end end "
                  "tf:addEventListener(note('tf')) lv:addEventListener(note('list')) "
                  "lv:addScrollViewEventListener(note('scroll')) return 'ok'"),
              "ok");
    tap(50, 280);
    frame();
    EXPECT_EQ(journal(), "tf integer 0");

    run("log = {}");
    tap(250, 230);
    EXPECT_EQ(journal(), "list integer 0,list integer 1");

    // A drag up the list scrolls it: every scroll event is an integer of the scroll view's
    // enumeration, Scrolling (4) among them.
    run("log = {}");
    begin(250, 170);
    move(250, 190);
    move(250, 210);
    end(250, 210);
    EXPECT_EQ(run("local n, scrolling = 0, false for _, e in ipairs(log) do "
                  "local tag, kind, v = e:match('(%a+) (%a+) (%d+)') "
                  "if tag == 'scroll' then n = n + 1 if kind ~= 'integer' then return e end "
                  "if v == '4' then scrolling = true end end end return tostring(n > 0 and scrolling)"),
              "true");
}

TEST_F(UiManualBindingsTest, UiScrollViewAndPageViewFunctions)
{
    auto* view = place(ax::ui::ScrollView::create(), scene, 0, 0, 200, 100);
    view->setInnerContainerSize(ax::Size(200, 400));
    setGlobal("usv", view);
    ASSERT_EQ(
        run("log = {} usv:addEventListener(function(s, e) log[#log + 1] = math.type(e) .. ' ' .. e end) "
            "return 'ok'"),
        "ok");
    begin(100, 20);
    move(100, 40);
    move(100, 60);
    end(100, 60);
    EXPECT_EQ(run("for _, e in ipairs(log) do if e == 'integer 4' then return 'scrolling' end end "
                  "return table.concat(log, ',')"),
              "scrolling");
    view->removeFromParent();

    auto* pages = ax::ui::PageView::create();
    pages->setContentSize(ax::Size(300, 200));
    for (int i = 0; i < 3; ++i)
        pages->addPage(ax::ui::Widget::create());
    int64_t clockMs = 0;
    pages->setClock([&clockMs] { return clockMs; });
    scene->addChild(pages);
    pages->forceDoLayout();
    setGlobal("pv", pages);
    ASSERT_EQ(run("log = {} pv:addEventListener(function(s, e) log[#log + 1] = tostring(s == pv) .. ' ' .. "
                  "math.type(e) .. ' ' .. e end) return 'ok'"),
              "ok");
    // Three fast steps to the left, then the auto-scroll runs out.
    float x = 150;
    begin(x, 100);
    for (int i = 0; i < 3; ++i)
    {
        clockMs += 20;
        x -= 12;
        move(x, 100);
    }
    end(x, 100);
    for (int i = 0; i < 300 && pages->isAutoScrolling(); ++i)
        pages->update(1.0f / 30.0f);
    EXPECT_EQ(pages->getCurrentPageIndex(), 1);
    EXPECT_EQ(journal(), "true integer 0");
}

// A box with return type 2 sends "began", "changed", "ended" and "return" with the box for a
// click, one typed letter and Return.
TEST_F(UiManualBindingsTest, EditBoxHandlerHearsEditingThroughTheEditControl)
{
    auto* box = ax::ui::EditBox::create(ax::Size(200, 40), "");
    box->setAnchorPoint(ax::Vec2(0, 0));
    box->setPosition(ax::Vec2(100, 100));
    box->setInputMode(6);
    box->setReturnType(2);
    scene->addChild(box);
    frame();
    setGlobal("eb", box);
    ASSERT_EQ(
        run("log = {} local R = debug.getregistry() eb:registerScriptEditBoxHandler(function(name, source) "
            "log[#log + 1] = name .. ' ' .. tostring(source == eb and getmetatable(source) == "
            "R['axui.EditBox']) end) return 'ok'"),
        "ok");
    if (!ec::leftButtonDown(150, kHeight - 120))
        tap(150, 120);
    ec::drainPostedMessages();
    ec::character(U'a');
    ec::keyDown(ec::VK_RETURN, false);
    ec::drainPostedMessages();
    EXPECT_EQ(journal(), "began true,changed true,ended true,return true");
    EXPECT_STREQ(box->getText(), "a");

    // Unregistered: the next editing reaches no function.
    run("log = {} eb:unregisterScriptEditBoxHandler()");
    if (!ec::leftButtonDown(150, kHeight - 120))
        tap(150, 120);
    ec::drainPostedMessages();
    ec::keyDown(ec::VK_RETURN, false);
    ec::drainPostedMessages();
    EXPECT_EQ(journal(), "");
    EXPECT_EQ(box->getScriptEditBoxHandler(), 0);
}

// Focus changes reach the Lua function with the losing and the getting widget; a clone keeps
// calling after its source has been removed.
TEST_F(UiManualBindingsTest, FocusListenerAndItsClone)
{
    auto* first = place(ax::ui::Widget::create(), scene, 0, 0, 50, 50);
    auto* second = place(ax::ui::Widget::create(), scene, 100, 0, 50, 50);
    first->setTouchEnabled(true);
    second->setTouchEnabled(true);
    setGlobal("w1", first);
    setGlobal("w2", second);
    ASSERT_EQ(run("log = {} local R = debug.getregistry() "
                  "local function name(w) if w == nil then return 'nil' end "
                  "if getmetatable(w) ~= R['axui.Widget'] then return '?' end "
                  "return w == w1 and 'w1' or w == w2 and 'w2' or 'other' end "
                  "fl = ax.EventListenerFocus:create() "
                  "fl:registerScriptHandler(function(lost, got) log[#log + 1] = name(lost) .. '>' .. "
                  "name(got) end) "
                  "d = scene:getEventDispatcher() d:addEventListenerWithFixedPriority(fl, 1) "
                  "copy = fl:clone() d:addEventListenerWithFixedPriority(copy, 2) return 'ok'"),
              "ok");
    tap(10, 10);
    EXPECT_EQ(journal(), "nil>w1,nil>w1");

    run("log = {} d:removeEventListener(fl) fl = nil collectgarbage()");
    drainPoolForTest();
    tap(110, 10);
    EXPECT_EQ(journal(), "w1>w2");
    run("d:removeEventListener(copy) copy = nil");
}

// A table view from Lua: no cells before handlers; with kinds 27 to 29 the Lua data source
// answers sizes, cells and the count; a size of one value has height 0; nil and a sprite give
// no cell; a touched cell reaches index 2's handler with the view and the cell.
TEST_F(UiManualBindingsTest, TableViewWithALuaDataSource)
{
    vorn::test::LogCapture log;
    ASSERT_EQ(run("tv = ax.TableView:create({width = 200, height = 200}) scene:addChild(tv) "
                  "tv:setVerticalFillOrder(0) return tostring(tv:cellAtIndex(0)) .. ' ' .. "
                  "tostring(getmetatable(tv) == "
                  "debug.getregistry()['ax.TableView'])"),
              "nil true");
    auto* view = global<ax::extension::TableView>("tv");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getDataSource(), nullptr);

    ASSERT_EQ(
        run("asked = {} "
            "tv:registerScriptHandler(function(t, i) asked[#asked + 1] = math.type(i) return 100, 40 end, 6) "
            "tv:registerScriptHandler(function(t, i) return ax.TableViewCell:create() end, 7) "
            "tv:registerScriptHandler(function(t) return 10 end, 8) tv:reloadData() "
            "local c = tv:cellAtIndex(0) "
            "return tostring(getmetatable(c) == debug.getregistry()['ax.TableViewCell']) .. ' ' .. "
            "c:getIdx() "
            ".. ' ' .. asked[1]"),
        "true 0.0 float");
    EXPECT_EQ(view->getDataSource()->tableCellSizeForIndex(view, 3), ax::Size(100, 40));
    EXPECT_FLOAT_EQ(view->getContainer()->getContentSize().height, 400.0f);

    run("tv:registerScriptHandler(function() return 100 end, 6)");
    EXPECT_EQ(view->getDataSource()->tableCellSizeForIndex(view, 3), ax::Size(100, 0));
    run("tv:registerScriptHandler(function() return 'wide', {} end, 6)");
    EXPECT_EQ(view->getDataSource()->tableCellSizeForIndex(view, 3), ax::Size(0, 0));
    run("tv:registerScriptHandler(function(t, i) return 100, 40 end, 6)");

    // Neither nil nor a box of another class is a cell.
    for (const char* cell : {"nil", "ax.Sprite:create()", "ax.Node:create()", "5"})
    {
        SCOPED_TRACE(cell);
        log.clear();
        EXPECT_EQ(run(std::string("tv:registerScriptHandler(function() return ") + cell +
                      " end, 7) tv:reloadData() return tostring(tv:cellAtIndex(0))"),
                  "nil");
        EXPECT_TRUE(log.contains("the data source gave no cell for index 0")) << log.text();
    }

    // A touch on cell 0 (top down: GL 160..200) reaches the delegate's index 2 handler.
    ASSERT_EQ(
        run("tv:registerScriptHandler(function(t, i) return ax.TableViewCell:create() end, 7) "
            "tv:reloadData() "
            "log = {} tv:setDelegate() local R = debug.getregistry() "
            "tv:registerScriptHandler(function(t, c) log[#log + 1] = tostring(t == tv) .. ' ' .. "
            "tostring(getmetatable(c) == R['ax.TableViewCell']) .. ' ' .. c:getIdx() end, 2) return 'ok'"),
        "ok");
    tap(50, 180);
    EXPECT_EQ(journal(), "true true 0.0");

    // Destroyed: one line, with the address of the map that create made.
    const std::string line = fmt::format("deallocing LuaRefMap: {}\n", fmt::ptr(view->getUserObject()));
    log.clear();
    run("tv:removeFromParent() tv = nil collectgarbage()");
    drainPoolForTest();
    EXPECT_EQ(log.count("deallocing LuaRefMap"), 1u) << log.text();
    EXPECT_EQ(log.count(line), 1u) << log.text();
}

// Drawn, then removed and dropped by the script: each view goes, with its map, within two
// frames (the renderer's finished draw steps keep nothing of them). Three views, so that the
// frames' own clears cannot take over every draw step they left.
TEST_F(UiManualBindingsTest, RemovedTableViewsAreDeallocatedWithinTwoFrames)
{
    vorn::test::LogCapture log;
    ASSERT_EQ(run("views = {} for i = 1, 3 do local tv = ax.TableView:create({width = 200, height = 200}) "
                  "scene:addChild(tv) "
                  "tv:registerScriptHandler(function() return 100, 40 end, 6) "
                  "tv:registerScriptHandler(function() return ax.TableViewCell:create() end, 7) "
                  "tv:registerScriptHandler(function() return 20 end, 8) tv:reloadData() "
                  "tv:setContentOffset({x = 0, y = -100}, true) views[i] = tv end return 'ok'"),
              "ok");
    std::vector<std::string> lines;
    for (int i = 1; i <= 3; ++i)
    {
        run("tv = views[" + std::to_string(i) + "]");
        auto* view = global<ax::extension::TableView>("tv");
        ASSERT_NE(view, nullptr);
        lines.push_back(fmt::format("deallocing LuaRefMap: {}\n", fmt::ptr(view->getUserObject())));
    }
    for (int frame = 0; frame < 3; ++frame)
        director->mainLoop(1.0f / 60.0f);
    run("for _, tv in ipairs(views) do tv:removeFromParent() end views = nil tv = nil collectgarbage()");
    director->mainLoop(1.0f / 60.0f);
    director->mainLoop(1.0f / 60.0f);
    for (const std::string& line : lines)
        EXPECT_EQ(log.count(line), 1u) << line << log.text();
}

// Scripts that make a scroll view its own container, or two views each other's: the refused
// container is not kept, one line says so, and the sizes and offsets answer at once.
TEST_F(UiManualBindingsTest, ScrollViewsThatWouldContainThemselvesKeepTheirContainer)
{
    const struct
    {
        const char* code;
        const char* line;
    } cases[] = {
        {"local s = ax.ScrollView:create() s:setTag(1) local old = s:getContainer() s:setContainer(s) "
         "local m = s:minContainerOffset() return s:getContainer() == old, m.x, m.y",
         "ScrollView::setContainer: refused to add node tag 1 to itself"},
        {"local s = ax.ScrollView:create() s:setTag(1) local t = ax.ScrollView:create() t:setTag(2) "
         "local old = t:getContainer() s:setContainer(t) t:setContainer(s) "
         "local m = t:minContainerOffset() return t:getContainer() == old, m.x, m.y",
         "ScrollView::setContainer: refused child tag 1 named \"\": it is an ancestor of node tag 2"},
        {"local s = ax.ScrollView:create() s:setTag(1) local t = ax.ScrollView:create() t:setTag(2) "
         "local old = t:getContainer() s:setContainer(t) t:removeFromParent() t:setContainer(s) "
         "local m = s:minContainerOffset() return t:getContainer() == old, m.x, m.y",
         "ScrollView::setContainer: refused node tag 1 named \"\" as the container of node tag 2"},
        {"local s = ax.ScrollView:create() s:setTag(1) local old = s:getContainer() "
         "s:initWithViewSize({width = 200, height = 200}, s) "
         "local m = s:minContainerOffset() return s:getContainer() == old, m.x, m.y",
         "ScrollView::initWithViewSize: refused to add node tag 1 to itself"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        vorn::test::LogCapture log;
        // The default container is window-sized (480 x 320) in a view of 200 x 200.
        EXPECT_EQ(run(c.code), "true|-280.0|-120.0");
        EXPECT_EQ(log.count(c.line), 1u) << log.text();
        EXPECT_EQ(log.lines().size(), 1u) << log.text();
        drainPoolForTest();
    }
}

// A Lua data source of many cells of height 0, whose count also changes while it makes a cell:
// an update makes no more cells than the view holds at one point each.
TEST_F(UiManualBindingsTest, ATableOfCellsOfNoHeightMakesOnlyWhatTheViewHolds)
{
    vorn::test::LogCapture log;
    ASSERT_EQ(
        run("made = 0 n = 100000 tv = ax.TableView:create({width = 100, height = 50}) scene:addChild(tv) "
            "tv:registerScriptHandler(function() return 100, 0 end, 6) "
            "tv:registerScriptHandler(function() made = made + 1 return ax.TableViewCell:create() end, 7) "
            "tv:registerScriptHandler(function() return n end, 8) tv:reloadData() local first = made "
            "tv:setContentOffset({x = 0, y = -3}) local shown = 0 for i = 0, n - 1 do "
            "if tv:cellAtIndex(i) then shown = shown + 1 end end return first, tostring(shown >= 1 and shown "
            "<= 52)"),
        "52|true");
    EXPECT_EQ(log.count("are in sight at once, more than the 52 a view holds at one point a cell"), 1u)
        << log.text();
    ASSERT_EQ(run("made = 0 tv:registerScriptHandler(function() made = made + 1 n = (n == 3) and 100000 or 3 "
                  "return ax.TableViewCell:create() end, 7) tv:reloadData() tv:insertCellAtIndex(1) "
                  "tv:removeCellAtIndex(0) return tostring(made <= 60)"),
              "true");
    director->mainLoop(1.0f / 60.0f);
    run("tv:removeFromParent() tv = nil");
}

// The plain extension scroll view's Lua delegate sends index 0's handler "" on every scroll.
TEST_F(UiManualBindingsTest, ScrollViewDelegateSendsTheEmptyName)
{
    ASSERT_EQ(run("log = {} sv = ax.ScrollView:create({width = 100, height = 100}) scene:addChild(sv) "
                  "sv:setDelegate() sv:registerScriptHandler(function(...) "
                  "log[#log + 1] = select('#', ...) .. '[' .. tostring((...)) .. ']' end, 0) "
                  "sv:setContentOffset({x = 0, y = -10}) sv:setContentOffset({x = 0, y = -20}) return 'ok'"),
              "ok");
    EXPECT_EQ(journal(), "1[],1[]");
    auto* view = global<ax::extension::ScrollView>("sv");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(dynamic_cast<ax::extension::ScrollViewDelegate*>(view->getUserObject()), view->getDelegate());
    run("log = {} sv:unregisterScriptHandler(0) sv:setContentOffset({x = 0, y = -5})");
    EXPECT_EQ(journal(), "");
    run("sv:removeFromParent() sv = nil");
}

// Destroying a table view writes one "deallocing LuaRefMap" line with the map's address; a
// script that replaces the view's user object leaves the map, the data source and the
// delegate alive until then, so reloading and scrolling call live objects.
TEST_F(UiManualBindingsTest, TheViewsLuaObjectsLiveAsLongAsTheView)
{
    vorn::test::LogCapture log;
    ASSERT_EQ(run("tv = ax.TableView:create({width = 200, height = 200}) scene:addChild(tv) tv:setDelegate() "
                  "tv:setVerticalFillOrder(0) "
                  "tv:registerScriptHandler(function() return 100, 40 end, 6) "
                  "tv:registerScriptHandler(function() return ax.TableViewCell:create() end, 7) "
                  "tv:registerScriptHandler(function() return 20 end, 8) "
                  "scrolls = 0 tv:registerScriptHandler(function() scrolls = scrolls + 1 end, 0) "
                  "tv:reloadData() return 'ok'"),
              "ok");
    auto* view = global<ax::extension::TableView>("tv");
    ASSERT_NE(view, nullptr);
    const std::string line = fmt::format("deallocing LuaRefMap: {}\n", fmt::ptr(view->getUserObject()));

    // Replaced from Lua twice over: the user object, then the scroll delegate.
    EXPECT_EQ(run("tv:setUserObject(ax.Node:create()) ax.ScrollView.setDelegate(tv) tv:reloadData() "
                  "tv:setContentOffset({x = 0, y = -100}) return tostring(tv:cellAtIndex(0) ~= nil)"),
              "true");
    EXPECT_EQ(log.count("deallocing LuaRefMap"), 0u) << log.text();
    EXPECT_EQ(run("tv:setDataSource() tv:reloadData() return tostring(tv:cellAtIndex(0) ~= nil)"), "true");
    EXPECT_TRUE(log.contains("holds a user object of another class")) << log.text();

    run("tv:removeFromParent() tv = nil collectgarbage()");
    drainPoolForTest();
    // The map made in place of the replaced object, and the one made by create, whose line
    // gives its address as "0x" and lower-case hexadecimal digits, at info level.
    EXPECT_EQ(log.count(line), 1u) << log.text();
    EXPECT_TRUE(log.contains(line, static_cast<int>(ax::LogLevel::Info))) << log.text();
    EXPECT_EQ(line.rfind("deallocing LuaRefMap: 0x", 0), 0u);
    EXPECT_EQ(line.find_first_not_of("0123456789abcdef\n", 24), std::string::npos) << line;
    EXPECT_EQ(log.count("deallocing LuaRefMap"), 2u) << log.text();
}

// Kind indexes past the 32-bit kinds register nothing, with a line; others outside 0 to 8
// are stored and fire nothing.
TEST_F(UiManualBindingsTest, KindIndexesOutsideTheTable)
{
    vorn::test::LogCapture log;
    auto* view = ax::extension::TableView::create(nullptr, ax::Size(100, 100));
    setGlobal("tv", view);
    auto* handlers = ax::ScriptHandlerMgr::getInstance();
    for (const char* k : {"0/0", "1/0", "-1/0", "1e300", "2^31", "-2^31 - 22"})
    {
        SCOPED_TRACE(k);
        log.clear();
        EXPECT_EQ(run(std::string("tv:registerScriptHandler(function() end, ") + k +
                      ") tv:unregisterScriptHandler(" + k + ") return 'ok'"),
                  "ok");
        EXPECT_EQ(log.count("names no handler kind"), 2u) << log.text();
    }
    run("tv:registerScriptHandler(function() end, 9.7) tv:registerScriptHandler(function() end, -21.5)");
    EXPECT_NE(handlers->getObjectHandler(view, static_cast<HandlerType>(30)), 0);
    EXPECT_NE(handlers->getObjectHandler(view, static_cast<HandlerType>(0)), 0);
    run("tv:unregisterScriptHandler(9)");
    EXPECT_EQ(handlers->getObjectHandler(view, static_cast<HandlerType>(30)), 0);
}

// create's container: a node box is taken; any other value is no container (a line unless it
// is nil), and the view makes its own.
TEST_F(UiManualBindingsTest, TableViewCreateTakesOnlyANodeAsContainer)
{
    vorn::test::LogCapture log;
    EXPECT_EQ(
        run("local layer = ax.Layer:create() local t = ax.TableView:create({width = 50, height = 50}, layer) "
            "return tostring(t:getContainer() == layer)"),
        "true");
    EXPECT_EQ(run("local t = ax.TableView:create({width = 50, height = 50}, nil) "
                  "return tostring(t:getContainer() ~= nil)"),
              "true");
    EXPECT_FALSE(log.contains("not an ax.Node")) << log.text();
    for (const char* other : {"ax.EventListenerFocus:create()", "5", "{}"})
    {
        SCOPED_TRACE(other);
        log.clear();
        EXPECT_EQ(run(std::string("local o = ") + other +
                      " local t = ax.TableView:create({width = 50, height = 50}, o) "
                      "local c = t:getContainer() return tostring(c ~= nil and c ~= o and "
                      "getmetatable(c) ~= debug.getregistry()['ax.EventListenerFocus'])"),
                  "true");
        EXPECT_TRUE(log.contains("ax.TableView:create: the container is a")) << log.text();
    }
}

// Hostile values and reentrant handlers from a script, under a capped address space: huge,
// negative and NaN counts and sizes, a size handler that raises, a cell handler that reloads
// its own table, delegates and widget functions that remove their own view or widget,
// hostile margins and kind indexes. Every call returns and nothing allocates without bound.
TEST_F(UiManualBindingsTest, HostileScriptsUnderACappedAddressSpace)
{
    if (std::getenv("VORN_UI_MANUAL_CAP_CHILD") != nullptr)
    {
        if (!vorn::test::capAddressSpace(size_t{512} << 20))
            std::_Exit(2);
        auto* button = place(ax::ui::Button::create(), scene, 300, 10, 80, 40);
        setGlobal("b", button);
        const std::string result = run(
            "local t = ax.TableView:create({width = 0/0, height = 1e30}) scene:addChild(t) "
            "t:setVerticalFillOrder(0) "
            "for _, n in ipairs({1e300, -1e300, 0/0, 2^62, -5, 2^24 + 1}) do "
            "t:registerScriptHandler(function() return n end, 8) t:reloadData() end "
            "t:registerScriptHandler(function() return 100000 end, 8) "
            "t:registerScriptHandler(function() return 0/0, math.huge end, 6) "
            "t:registerScriptHandler(function() return ax.TableViewCell:create() end, 7) t:reloadData() "
            "t:registerScriptHandler(function() error('size') end, 6) t:reloadData() "
            "t:registerScriptHandler(function() return 1e30, -1e30 end, 6) t:reloadData() "
            "t:registerScriptHandler(function() return 10 end, 8) "
            "t:registerScriptHandler(function() return 50, 20 end, 6) "
            "t:registerScriptHandler(function(v) v:reloadData() return ax.TableViewCell:create() end, 7) "
            "t:reloadData() "
            "t:setDelegate() t:registerScriptHandler(function(v) v:removeFromParent() end, 0) "
            "t:setContentOffset({x = 0, y = -10}) t = nil "
            "local sv = ax.ScrollView:create({width = 10, height = 10}) scene:addChild(sv) sv:setDelegate() "
            "sv:registerScriptHandler(function() sv:removeFromParent() sv:setDelegate() end, 0) "
            "sv:setContentOffset({x = 0, y = -3}) "
            "b:addTouchEventListener(function(s, e) if e == 2 then s:removeFromParent() end end) "
            "local lp = axui.LinearLayoutParameter:create() "
            "lp:setMargin({left = 0/0, top = math.huge, right = -1e300, bottom = 2^1000}) "
            "local v = ax.TableView:create({width = 10, height = 10}) "
            "for _, k in ipairs({0/0, math.huge, -math.huge, 2^63, -2^63, 1e308}) do "
            "v:registerScriptHandler(print, k) v:unregisterScriptHandler(k) end "
            "return 'called ' .. lp:getMargin().top");
        tap(310, 20);
        drainPoolForTest();
        for (int i = 0; i < 3; ++i)
            frame();
        std::printf("%s|drawn\n", result.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }
    const auto result = vorn::test::runSelf("VORN_UI_MANUAL_CAP_CHILD=1",
                                            "UiManualBindingsTest.HostileScriptsUnderACappedAddressSpace");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("called inf|drawn"), std::string::npos) << result.output;
}

} // namespace
