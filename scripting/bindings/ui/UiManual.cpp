// Lua functions behind the widgets' callbacks, the margin table, the edit box's handler and
// the focus listener.
//
// - A receiver is checked before the count: a bad self gets the cobj text first.
// - Each addEventListener-style call stores its function as a handler id, hands the widget
//   a callback that holds only that id, and appends a custom pair for the widget in the
//   script handler registry, which releases the id when the widget leaves Lua. The widget
//   keeps only its newest callback. A value that is no function gives id 0: the callback
//   then calls nothing and no pair is added.
// - Callbacks reach Lua only while the Lua engine exists; every call restores the stack top
//   it found, so a callback run from inside a binding (slider:setPercent) leaves that
//   binding's arguments and results in place.
#include "scripting/bindings/ui/UiManual.h"

#include "engine/base/EventListenerFocus.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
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
#include "engine/ui/Widget.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

namespace
{

using axmanual::CountText;
using axmanual::raiseCount;
using HandlerType = ax::ScriptHandlerMgr::HandlerType;

// Pushes the sender under its registered class ("ax.Object" when it has none) and the
// event numbers as integers, then calls the handler.
template <typename... Events>
void uiManualCall(int handler, ax::Object* sender, const char* senderType, Events... events)
{
    if (handler == 0)
        return;
    ax::LuaStack* stack = axmanual::luaStack("ui widget callback");
    if (stack == nullptr)
        return;
    lua_State* L = stack->getLuaState();
    axbind::pushObject(L, sender, senderType);
    (lua_pushinteger(L, static_cast<lua_Integer>(events)), ...);
    axmanual::callHandler("ui widget callback", handler, 1 + static_cast<int>(sizeof...(events)));
}

// One callback row: its class, the native name of the cobj text and the count text.
struct UiListenerRow
{
    const char* type;
    const char* function;
    const char* countText;
};

template <typename Widget, void (*Install)(Widget*, int), const UiListenerRow& Row>
int uiManualAddListener(lua_State* L)
{
    auto* widget = static_cast<Widget*>(axlua_checkself(L, Row.type, Row.function));
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        luaL_error(L, Row.countText, argc, 1);
    const int handler = axluafix_ref_function(L, 2, 0);
    Install(widget, handler);
    if (handler != 0)
        ax::ScriptHandlerMgr::getInstance()->addCustomHandler(widget, handler);
    return 0;
}

void installTouch(ax::ui::Widget* widget, int handler)
{
    widget->addTouchEventListener([handler](ax::Object* sender, ax::ui::Widget::TouchEventType type)
                                  { uiManualCall(handler, sender, "ax.Object", static_cast<int>(type)); });
}

void installClick(ax::ui::Widget* widget, int handler)
{
    widget->addClickEventListener([handler](ax::Object* sender)
                                  { uiManualCall(handler, sender, "ax.Object"); });
}

void installStudio(ax::ui::Widget* widget, int handler)
{
    widget->addStudioEventListener([handler](ax::Object* sender, int event)
                                   { uiManualCall(handler, sender, "ax.Object", event); });
}

// The widgets whose callback takes the sender and the widget's own event enumeration.
template <typename Widget, typename Callback>
void installSenderEvent(Widget* widget, int handler)
{
    widget->addEventListener(
        Callback([handler](ax::Object* sender, auto type)
                 { uiManualCall(handler, sender, "ax.Object", static_cast<int>(type)); }));
}

void installRadioButton(ax::ui::RadioButton* button, int handler)
{
    button->addEventListener([handler](ax::ui::RadioButton* sender, ax::ui::RadioButton::EventType type)
                             { uiManualCall(handler, sender, "axui.RadioButton", static_cast<int>(type)); });
}

void installRadioButtonGroup(ax::ui::RadioButtonGroup* group, int handler)
{
    group->addEventListener(
        [handler](ax::ui::RadioButton* button, int index, ax::ui::RadioButtonGroup::EventType type)
        { uiManualCall(handler, button, "axui.RadioButton", index, static_cast<int>(type)); });
}

// The scroll view's own listener: virtual, so list and page views answer it too.
void installScrollViewEvent(ax::ui::ScrollView* view, int handler)
{
    view->addEventListener(ax::ui::ScrollView::ccScrollViewCallback(
        [handler](ax::Object* sender, ax::ui::ScrollView::EventType type)
        { uiManualCall(handler, sender, "ax.Object", static_cast<int>(type)); }));
}

void installListViewScrollEvent(ax::ui::ListView* view, int handler)
{
    installScrollViewEvent(view, handler);
}

constexpr UiListenerRow kWidgetTouch{
    "axui.Widget", "axlua_Widget_addTouchEventListener",
    "'addTouchEventListener' function of Widget has wrong number of arguments: %d, was expecting %d\n"};
constexpr UiListenerRow kWidgetClick{
    "axui.Widget", "axlua_Widget_addClickEventListener",
    "'addClickEventListener' function of Widget has wrong number of arguments: %d, was expecting %d\n"};
constexpr UiListenerRow kWidgetStudio{
    "axui.Widget", "axlua_Widget_addStudioEventListener",
    "'addStudioEventListener' function of Widget has wrong number of arguments: %d, was expecting %d\n"};
constexpr UiListenerRow kCheckBox{
    "axui.CheckBox", "axlua_CheckBox_addEventListener",
    "'addEventListener' function of CheckBox has wrong number of arguments: %d, was expecting %d\n"};
constexpr UiListenerRow kRadioButton{
    "axui.RadioButton", "axlua_RadioButton_addEventListener",
    "'addEventListener' function of RadioButton has wrong number of arguments: %d, was expecting %d\n"};
constexpr UiListenerRow kRadioButtonGroup{
    "axui.RadioButtonGroup", "axlua_RadioButtonGroup_addEventListener",
    "'addEventListener' function of RadioButtonGroup has wrong number of arguments: %d, was expecting %d\n"};
constexpr UiListenerRow kSlider{
    "axui.Slider", "axlua_Slider_addEventListener",
    "'addEventListener' function of Slider has wrong number of arguments: %d, was expecting %d\n"};
constexpr UiListenerRow kTextField{
    "axui.TextField", "axlua_TextField_addEventListener",
    "'addEventListener' function of TextField has wrong number of arguments: %d, was expecting %d\n"};
constexpr UiListenerRow kPageView{
    "axui.PageView", "axlua_PageView_addEventListener",
    "'addEventListener' function of PageView has wrong number of arguments: %d, was expecting %d\n"};
constexpr UiListenerRow kScrollView{
    "axui.ScrollView", "axlua_ScrollView_addEventListener",
    "'addEventListener' function of ScrollView has wrong number of arguments: %d, was expecting %d\n"};
constexpr UiListenerRow kListView{
    "axui.ListView", "axlua_ListView_addEventListener",
    "'addEventListener' function of ListView has wrong number of arguments: %d, was expecting %d\n"};
constexpr UiListenerRow kListViewScroll{"axui.ListView", "axlua_ListView_addScrollViewEventListener",
                                        "'addScrollViewEventListener' function of ListView has wrong number "
                                        "of arguments: %d, was expecting %d\n"};

// Margins travel as {left, top, right, bottom}.
int uiManualGetMargin(lua_State* L)
{
    auto* parameter = static_cast<ax::ui::LayoutParameter*>(
        axlua_checkself(L, "axui.LayoutParameter", "axlua_LayoutParameter_getMargin"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        luaL_error(
            L,
            "'getMargin' function of LayoutParameter has wrong number of arguments: %d, was expecting %d\n",
            argc, 0);
    const ax::ui::Margin& margin = parameter->getMargin();
    lua_createtable(L, 0, 4);
    const std::pair<const char*, float> fields[] = {
        {"left", margin.left}, {"top", margin.top}, {"right", margin.right}, {"bottom", margin.bottom}};
    for (const auto& [name, value] : fields)
    {
        lua_pushnumber(L, value);
        lua_setfield(L, -2, name);
    }
    return 1;
}

// A missing key or a value that is no number reads 0; a value that is not a table raises
// Lua's own indexing error.
int uiManualSetMargin(lua_State* L)
{
    auto* parameter = static_cast<ax::ui::LayoutParameter*>(
        axlua_checkself(L, "axui.LayoutParameter", "axlua_LayoutParameter_setMargin"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        luaL_error(
            L,
            "'setMargin' function of LayoutParameter has wrong number of arguments: %d, was expecting %d\n",
            argc, 1);
    float values[4] = {};
    const char* const names[] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i)
    {
        lua_getfield(L, 2, names[i]);
        values[i] = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : 0.0f;
        lua_pop(L, 1);
    }
    parameter->setMargin(ax::ui::Margin(values[0], values[1], values[2], values[3]));
    return 0;
}

int uiManualRegisterEditBoxHandler(lua_State* L)
{
    auto* box = static_cast<ax::ui::EditBox*>(
        axlua_checkself(L, "axui.EditBox", "axlua_EditBox_registerScriptEditBoxHandler"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        luaL_error(L, "%s function of EditBox  has wrong number of arguments: %d, was expecting %d\n",
                   "axui.EditBox:registerScriptEditBoxHandler", argc, 1);
    box->registerScriptEditBoxHandler(axluafix_ref_function(L, 2, 0));
    return 0;
}

int uiManualUnregisterEditBoxHandler(lua_State* L)
{
    auto* box = static_cast<ax::ui::EditBox*>(
        axlua_checkself(L, "axui.EditBox", "axlua_EditBox_unregisterScriptEditBoxHandler"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        luaL_error(L, "%s function of EditBox  has wrong number of arguments: %d, was expecting %d\n",
                   "axui.EditBox:unregisterScriptEditBoxHandler", argc, 0);
    box->unregisterScriptEditBoxHandler();
    return 0;
}

// The widget losing focus, then the one getting it, each under "axui.Widget" (nil for none).
void setFocusCallback(ax::EventListenerFocus* listener, int handler)
{
    listener->onFocusChanged = [handler](ax::ui::Widget* lost, ax::ui::Widget* got)
    {
        if (handler == 0)
            return;
        ax::LuaStack* stack = axmanual::luaStack("focus listener callback");
        if (stack == nullptr)
            return;
        lua_State* L = stack->getLuaState();
        axbind::pushObject(L, lost, "axui.Widget");
        axbind::pushObject(L, got, "axui.Widget");
        axmanual::callHandler("focus listener callback", handler, 2);
    };
}

int uiManualFocusCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W2, "ax.EventListenerFocus:create", argc, 0);
    ax::EventListenerFocus* listener = ax::EventListenerFocus::create();
    if (listener == nullptr)
        return 0;
    axbind::pushObject(L, listener, "ax.EventListenerFocus");
    return 1;
}

int uiManualFocusRegisterScriptHandler(lua_State* L)
{
    auto* listener = static_cast<ax::EventListenerFocus*>(
        axlua_checkself(L, "ax.EventListenerFocus", "axlua_EventListenerFocus_registerScriptHandler"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        raiseCount(L, CountText::W2, "ax.EventListenerFocus:registerScriptHandler", argc, 1);
    const int handler = axluafix_ref_function(L, 2, 0);
    ax::ScriptHandlerMgr::getInstance()->addObjectHandler(listener, handler, HandlerType::LISTENER_FOCUS);
    setFocusCallback(listener, handler);
    return 0;
}

// The clone calls the source's function under an id of its own, so it keeps calling after
// the source (and the source's id) is gone.
int uiManualFocusClone(lua_State* L)
{
    auto* source = static_cast<ax::EventListenerFocus*>(
        axlua_checkself(L, "ax.EventListenerFocus", "axlua_EventListenerFocus_clone"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W2, "ax.EventListenerFocus:clone", argc, 0);
    ax::EventListenerFocus* copy = ax::EventListenerFocus::create();
    if (copy == nullptr)
        return 0;
    auto* handlers = ax::ScriptHandlerMgr::getInstance();
    const int handler = handlers->getObjectHandler(source, HandlerType::LISTENER_FOCUS);
    ax::ScriptEngineProtocol* engine = ax::ScriptEngineManager::getInstance()->getScriptEngine();
    if (handler != 0 && engine != nullptr)
    {
        const int own = engine->reallocateScriptHandler(handler);
        if (own > 0)
        {
            handlers->addObjectHandler(copy, own, HandlerType::LISTENER_FOCUS);
            setFocusCallback(copy, own);
        }
    }
    axbind::pushObject(L, copy, "ax.EventListenerFocus");
    return 1;
}

} // namespace

void registerUiManual(lua_State* L)
{
    using namespace ax::ui;
    axmanual::addFunctions(L, "axui.Widget",
                           {
                               {"addTouchEventListener",
                                axrow::guarded<uiManualAddListener<Widget, installTouch, kWidgetTouch>>},
                               {"addClickEventListener",
                                axrow::guarded<uiManualAddListener<Widget, installClick, kWidgetClick>>},
                               {"addStudioEventListener",
                                axrow::guarded<uiManualAddListener<Widget, installStudio, kWidgetStudio>>},
                           });
    axmanual::addFunctions(
        L, "axui.CheckBox",
        {{"addEventListener",
          axrow::guarded<uiManualAddListener<
              CheckBox, installSenderEvent<CheckBox, CheckBox::ccCheckBoxCallback>, kCheckBox>>}});
    axmanual::addFunctions(
        L, "axui.RadioButton",
        {{"addEventListener",
          axrow::guarded<uiManualAddListener<RadioButton, installRadioButton, kRadioButton>>}});
    axmanual::addFunctions(
        L, "axui.RadioButtonGroup",
        {{"addEventListener",
          axrow::guarded<
              uiManualAddListener<RadioButtonGroup, installRadioButtonGroup, kRadioButtonGroup>>}});
    axmanual::addFunctions(
        L, "axui.Slider",
        {{"addEventListener",
          axrow::guarded<
              uiManualAddListener<Slider, installSenderEvent<Slider, Slider::ccSliderCallback>, kSlider>>}});
    axmanual::addFunctions(
        L, "axui.TextField",
        {{"addEventListener",
          axrow::guarded<uiManualAddListener<
              TextField, installSenderEvent<TextField, TextField::ccTextFieldCallback>, kTextField>>}});
    axmanual::addFunctions(
        L, "axui.PageView",
        {{"addEventListener",
          axrow::guarded<uiManualAddListener<
              PageView, installSenderEvent<PageView, PageView::ccPageViewCallback>, kPageView>>}});
    axmanual::addFunctions(
        L, "axui.ScrollView",
        {{"addEventListener",
          axrow::guarded<uiManualAddListener<ScrollView, installScrollViewEvent, kScrollView>>}});
    axmanual::addFunctions(
        L, "axui.ListView",
        {
            {"addEventListener",
             axrow::guarded<uiManualAddListener<
                 ListView, installSenderEvent<ListView, ListView::ccListViewCallback>, kListView>>},
            {"addScrollViewEventListener",
             axrow::guarded<uiManualAddListener<ListView, installListViewScrollEvent, kListViewScroll>>},
        });
    axmanual::addFunctions(L, "axui.LayoutParameter",
                           {
                               {"setMargin", axrow::guarded<uiManualSetMargin>},
                               {"getMargin", axrow::guarded<uiManualGetMargin>},
                           });
    axmanual::addFunctions(
        L, "axui.EditBox",
        {
            {"registerScriptEditBoxHandler", axrow::guarded<uiManualRegisterEditBoxHandler>},
            {"unregisterScriptEditBoxHandler", axrow::guarded<uiManualUnregisterEditBoxHandler>},
        });
    axmanual::addFunctions(L, "ax.EventListenerFocus",
                           {
                               {"create", axrow::guarded<uiManualFocusCreate>},
                               {"registerScriptHandler", axrow::guarded<uiManualFocusRegisterScriptHandler>},
                               {"clone", axrow::guarded<uiManualFocusClone>},
                           });
}
