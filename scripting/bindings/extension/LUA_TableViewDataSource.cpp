/*
 * Answers a table view's questions about cell size, cell and cell count by calling the Lua
 * handlers registered on that view. The three overrides share one path: each sets a default
 * answer, names a handler kind and passes a callback that reads the results off the Lua stack into
 * a local. No answer is cached here, so each question looks up the handler again.
 */
#include "scripting/bindings/extension/LUA_TableViewDataSource.h"

#include "engine/ui/extension/TableView.h"
#include "engine/ui/extension/TableViewCell.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

using HandlerType = ax::ScriptHandlerMgr::HandlerType;

// Asks the table's handler of the kind; false without a table, a handler or an engine.
bool dataSourceAsk(ax::extension::TableView* table, ssize_t idx, HandlerType kind, int results,
                   const ax::LuaStack::ResultCallback& read)
{
    if (table == nullptr)
        return false;
    // Handlers are looked up by the view's Object pointer, the same base pointer the registration
    // functions pass, so both sides must convert to it.
    ax::Object* object = table;
    if (ax::ScriptHandlerMgr::getInstance()->getObjectHandler(object, kind) == 0)
        return false;
    ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance();
    if (engine == nullptr)
        return false;
    // The table holds at most TableView::kMaxCellCount cells: every index fits.
    int32_t index =
        idx < 0 ? -1 : static_cast<int32_t>(std::min<ssize_t>(idx, std::numeric_limits<int32_t>::max()));
    // The payload carries the index by address, so this local has to stay alive until the call
    // below returns.
    ax::LuaTableViewEventData payload{&index};
    ax::ScriptObjectData record{object, &payload};
    return engine->handleEventWithResults(kind, &record, results, read) != 0;
}

} // namespace

ax::Size LUA_TableViewDataSource::tableCellSizeForIndex(ax::extension::TableView* table, ssize_t idx)
{
    ax::Size size(0.0f, 0.0f);
    // The returned flag can be ignored: without an answer the size keeps its initial zeros.
    dataSourceAsk(table, idx, HandlerType::TABLE_CELL_SIZE_FOR_INDEX, 2,
                  [&size](lua_State* L, int)
                  {
                      // Results lie in return order, so a handler returning 100, 40 has the width
                      // at -2 and the height at -1.
                      size.width = static_cast<float>(axlua_tonumber(L, -2, 0));
                      size.height = static_cast<float>(axlua_tonumber(L, -1, 0));
                      lua_pop(L, 2);
                  });
    return size;
}

ax::extension::TableViewCell* LUA_TableViewDataSource::tableCellAtIndex(ax::extension::TableView* table,
                                                                        ssize_t idx)
{
    ax::extension::TableViewCell* cell = nullptr;
    dataSourceAsk(table, idx, HandlerType::TABLE_CELL_AT_INDEX, 1,
                  [&cell](lua_State* L, int)
                  {
                      // Any other box would be taken for a cell that it is not.
                      const int at = lua_absindex(L, -1);
                      axlua_Error err;
                      if (axlua_isusertype(L, at, "ax.TableViewCell", 0, &err))
                          cell = static_cast<ax::extension::TableViewCell*>(axlua_tousertype(L, at, nullptr));
                      lua_pop(L, 1);
                  });
    return cell;
}

ssize_t LUA_TableViewDataSource::numberOfCellsInTableView(ax::extension::TableView* table)
{
    ssize_t count = 0;
    // The index 0 only fills the parameter; a count concerns the whole table, not one cell.
    dataSourceAsk(table, 0, HandlerType::TABLE_VIEW_CELL_COUNT, 1,
                  [&count](lua_State* L, int)
                  {
                      // Truncation goes towards zero: 4.9 gives 4 cells and -0.5 gives 0. A value
                      // such as -3 passes the range check and reaches the table as it is.
                      const lua_Number value = std::trunc(axlua_tonumber(L, -1, 0));
                      // NaN and values past the index range count as none; the table refuses
                      // counts past its own limit.
                      if (value >= -9.0e18 && value <= 9.0e18)
                          count = static_cast<ssize_t>(value);
                      lua_pop(L, 1);
                  });
    return count;
}
