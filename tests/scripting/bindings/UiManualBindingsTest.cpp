// The hand-written ui and extension members from scripts: the count and receiver texts, the
// widgets' Lua callbacks under touches through the GL view and the dispatcher, the margin
// table, the edit box's handler through the edit-control stand-in, the focus listener and
// its clone, and table and scroll views with Lua delegates and data sources.
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerFocus.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/2d/Sprite.h"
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
#include "engine/ui/extension/TableView.h"
#include "engine/ui/extension/TableViewCell.h"
#include "platform/editcontrol/EditControl.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/extension/ExtensionModule.h"
#include "scripting/bindings/ui/UiModule.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"
#include "tests/scripting/bindings/ManualFixture.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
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

} // namespace
