/*
 * Turns a scroll view's scroll and zoom callbacks into common script events for the handlers
 * registered on the view. Both callbacks differ only in the handler kind they look up.
 */
#include "scripting/bindings/extension/LuaScrollViewDelegate.h"

#include "engine/ui/extension/ScrollView.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"

namespace
{

void scrollDelegateSend(ax::extension::ScrollView* view, ax::ScriptHandlerMgr::HandlerType kind)
{
    if (view == nullptr)
        return;
    ax::Object* object = view;
    const int handler = ax::ScriptHandlerMgr::getInstance()->getObjectHandler(object, kind);
    if (handler == 0)
        return;
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    if (engine == nullptr)
        return;
    // The event carries the handler id found above rather than the kind, and value-initialisation
    // leaves the remaining fields zero or empty.
    ax::ScriptCommonData data{};
    data.handler = handler;
    ax::ScriptEvent event{ax::ScriptEventType::CommonEvent, &data};
    engine->sendEvent(event);
}

} // namespace

void LuaScrollViewDelegate::scrollViewDidScroll(ax::extension::ScrollView* view)
{
    scrollDelegateSend(view, ax::ScriptHandlerMgr::HandlerType::VIEW_MOVED);
}

void LuaScrollViewDelegate::scrollViewDidZoom(ax::extension::ScrollView* view)
{
    scrollDelegateSend(view, ax::ScriptHandlerMgr::HandlerType::VIEW_ZOOM);
}
