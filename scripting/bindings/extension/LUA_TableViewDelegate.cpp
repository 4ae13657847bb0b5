/*
 * Forwards a table view's scroll, zoom and cell events to the Lua handlers registered on that
 * view. Each override only picks a handler kind and says whether a cell is required; one shared
 * function does the checks and the call. No state is kept between events, so a handler registered
 * or removed later counts from the next event on.
 */
#include "scripting/bindings/extension/LUA_TableViewDelegate.h"

#include "engine/ui/extension/TableView.h"
#include "engine/ui/extension/TableViewCell.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"

namespace
{

using HandlerType = ax::ScriptHandlerMgr::HandlerType;

// Takes plain Object pointers so that scroll views, table views and cells share one path. With
// needsCell set, a null cell drops the event; scroll and zoom pass null on purpose and still go
// out.
void tableDelegateSend(ax::Object* view, ax::Object* cell, HandlerType kind, bool needsCell)
{
    if (view == nullptr || (needsCell && cell == nullptr))
        return;
    if (ax::ScriptHandlerMgr::getInstance()->getObjectHandler(view, kind) == 0)
        return;
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    if (engine == nullptr)
        return;
    // Payload and record live on this stack frame, so they are valid only during the call below.
    ax::LuaTableViewEventData payload{cell};
    ax::ScriptObjectData record{view, &payload};
    engine->handleEvent(kind, &record);
}

} // namespace

void LUA_TableViewDelegate::scrollViewDidScroll(ax::extension::ScrollView* view)
{
    tableDelegateSend(view, nullptr, HandlerType::VIEW_MOVED, false);
}

void LUA_TableViewDelegate::scrollViewDidZoom(ax::extension::ScrollView* view)
{
    tableDelegateSend(view, nullptr, HandlerType::VIEW_ZOOM, false);
}

void LUA_TableViewDelegate::onCellTouched(ax::extension::TableView* table, ax::extension::TableViewCell* cell)
{
    tableDelegateSend(table, cell, HandlerType::TABLE_CELL_TOUCHED, true);
}

void LUA_TableViewDelegate::onCellHighlighted(ax::extension::TableView* table,
                                              ax::extension::TableViewCell* cell)
{
    tableDelegateSend(table, cell, HandlerType::TABLE_CELL_HIGHLIGHT, true);
}

void LUA_TableViewDelegate::onCellUnhighlighted(ax::extension::TableView* table,
                                                ax::extension::TableViewCell* cell)
{
    tableDelegateSend(table, cell, HandlerType::TABLE_CELL_UNHIGHLIGHT, true);
}

void LUA_TableViewDelegate::onCellWillRecycle(ax::extension::TableView* table,
                                              ax::extension::TableViewCell* cell)
{
    tableDelegateSend(table, cell, HandlerType::TABLE_CELL_WILL_RECYCLE, true);
}
